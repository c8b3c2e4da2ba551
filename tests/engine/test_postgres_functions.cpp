// The engine's built-in functions installed on a PostgreSQL server give what the C++
// functions the embedded storage calls back give: for each function a table of
// argument cases runs through both, results and Oracle errors compared exactly. Needs
// a server named by KERAN_PG_URL (scripts/pg-server start DIR prints one); without it
// the tests are skipped with a message saying so.
#include "engine/backend/postgres.h"
#include "engine/backend/postgres_functions.h"
#include "engine/dates.h"
#include "engine/ora_codes.h"
#include "engine/sql/function_table.h"
#include "engine/sql/functions.h"
#include "engine/sql/numbers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kdb;
using namespace kdb::backend;

namespace {

// Returns null both when KERAN_PG_URL is unset and when it is set to an empty string.
// SetUpTestSuite and SetUp both test this, so an empty variable skips the suite just as a missing
// one does.
const char* serverUrl() {
    const char* url = std::getenv("KERAN_PG_URL");
    return url && *url ? url : nullptr;
}

// The admin URL with another database: "postgresql://u@h:p/postgres?passfile=x"
// becomes ".../<database>?passfile=x".
std::string withDatabase(const std::string& url, const std::string& database) {
    // Without "://" the search for the path slash starts at the beginning of the URL. Otherwise it
    // starts just past the scheme, so the slashes of "://" are never taken for the path.
    std::size_t scheme = url.find("://");
    std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::size_t query = url.find('?');
    std::string tail = query == std::string::npos ? "" : url.substr(query);
    std::string head = slash == std::string::npos ? url.substr(0, query) : url.substr(0, slash);
    return head + "/" + database + tail;
}

// Numbers are written as text and go through Decimal::parse rather than a double. This lets the
// cases below hold 38-digit values and exponents such as 1E-120 exactly.
Value n(const char* text) {
    return Value(Decimal::parse(text));
}
Value t(const char* text) {
    return Value(std::string(text));
}
// Used as the NULL argument throughout the cases. Its kind is what describe prints as "NULL".
const Value null;
// A date as the engine holds one: its day serial.
Value d(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // The time parts default to zero, so d(2024, 1, 31) is midnight of that day.
    return Value(serialFromCivil({year, month, day, hour, minute, second}));
}

// A result as text, so that a difference reads plainly: a number by its value (a date
// by its serial), a text quoted, an error by its full Oracle text.
std::string describe(const Value& v) {
    // Both sides of every comparison pass through here, and the strings are compared with
    // EXPECT_EQ. A Date is printed as "number" because onServer sends dates as ::numeric and reads
    // back a number. Printing it the same way makes an embedded date result and the server's
    // numeric serial compare equal.
    switch (v.kind()) {
    case Value::Kind::Null:
        return "NULL";
    case Value::Kind::Number:
        return "number " + v.decimal().toString();
    case Value::Kind::Date:
        return "number " + Decimal::fromDouble(v.dateSerial()).toString();
    case Value::Kind::Text:
        return "text '" + v.text() + "'";
    case Value::Kind::Blob:
        return "bytes " + v.toString();
    }
    // Reached only for a kind outside the five enumerators handled above.
    return "?";
}

// One case: the storage name that both the embedded table and serverFunction are looked up by, and
// the arguments passed to both sides.
struct Call {
    std::string function;
    std::vector<Value> args;
};

// Builds the message shown next to a failed comparison, for example kdb_add(number 1, NULL).
std::string written(const Call& c) {
    std::string out = c.function + "(";
    for (std::size_t i = 0; i < c.args.size(); ++i)
        out += (i ? ", " : "") + describe(c.args[i]);
    return out + ")";
}

// The C++ function the embedded storage calls under this name.
std::string embedded(const Call& c) {
    // The scalar table is searched first, then the table-function table, and the first entry with
    // a matching storageName is called. An Error becomes "error " plus its text, the same form
    // onServer gives, so Oracle errors compare as plain strings.
    try {
        for (const auto& f : sql::builtinFunctions())
            if (f.storageName == c.function)
                return describe(f.call(c.args));
        for (const auto& f : sql::tableFunctions())
            if (f.storageName == c.function)
                return describe(f.call(c.args));
    } catch (const Error& e) {
        return std::string("error ") + e.what();
    }
    // Reached only when neither table has the name. The empty string returned lets the caller
    // carry on with the other cases.
    ADD_FAILURE() << "no C++ function " << c.function;
    return "";
}

// All tests share one scratch database, created once per process, and two connections: admin_ on
// the URL as given, and server_ on the scratch database. These are static, so settings made
// through server_ in one test stay in force for later tests in the same process.
class ServerFunctions : public ::testing::Test {
protected:
    // With no server this returns before anything is opened, leaving both connections null. SetUp
    // then skips every test, so no test body reaches a null connection.
    static void SetUpTestSuite() {
        if (!serverUrl())
            return;
        // The process id keeps concurrent runs on the same server apart. The DROP clears a
        // database left behind by an earlier process that had the same id.
        database_ = "kdbf_" + std::to_string(getpid());
        admin_ = openPostgres({serverUrl(), "", ""});
        admin_->execute("DROP DATABASE IF EXISTS " + database_);
        admin_->execute("CREATE DATABASE " + database_);
        // Installing runs over server_, the connection to the new database. admin_ stays on the
        // database named in the URL, so it can drop the scratch database later.
        server_ = openPostgres({withDatabase(serverUrl(), database_), "", ""});
        // Twice: installing again over an installed database changes nothing.
        installServerFunctions(*server_);
        installServerFunctions(*server_);
    }
    // server_ is closed before the DROP because PostgreSQL will not drop a database while another
    // session is connected to it. When no server was set up, admin_ is null and nothing is
    // dropped.
    static void TearDownTestSuite() {
        server_.reset();
        if (admin_)
            admin_->execute("DROP DATABASE IF EXISTS " + database_);
        admin_.reset();
    }
    void SetUp() override {
        if (!serverUrl())
            GTEST_SKIP() << "KERAN_PG_URL is not set: no PostgreSQL server to test the server functions on";
    }

    // The server function under the same name, each argument cast to its type: a
    // number to numeric, a text to text, bytes to bytea, NULL to the declared type.
    // A number given to a Text parameter goes through kdb_text, as the printer writes it.
    static std::string onServer(const Call& c) {
        // Builds one statement such as "SELECT kdb_add(?1::numeric, ?2::numeric)". Each
        // placeholder is cast by the argument's kind, and by the declared type for NULLs and for
        // numbers given to Text. The values are bound afterwards, not spliced into the text.
        const ServerFunction* f = serverFunction(c.function);
        if (!f) {
            ADD_FAILURE() << "no server function " << c.function;
            return "";
        }
        std::string sql = "SELECT " + c.function + "(";
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            // A signature with no parameters treats every argument as Any. Past the end of the
            // list the last declared type repeats. For example, with parameters {Text, Numeric},
            // arguments 2, 3 and 4 are all taken as Numeric, which covers calls with more
            // arguments than the list names.
            ServerType declared = f->parameters.empty()      ? ServerType::Any
                                  : i < f->parameters.size() ? f->parameters[i]
                                                             : f->parameters.back();
            std::string type;
            switch (c.args[i].kind()) {
            case Value::Kind::Number:
            case Value::Kind::Date:
                type = "::numeric";
                break;
            case Value::Kind::Text:
                // Text given to a Numeric parameter is sent as text and converted with a cast on
                // the server. A bare ::text would not match a numeric parameter.
                type = declared == ServerType::Numeric ? "::text::numeric" : "::text";
                break;
            case Value::Kind::Blob:
                type = "::bytea";
                break;
            case Value::Kind::Null:
                // Uncast under Any: the server takes the type of the other arguments.
                type = declared == ServerType::Numeric ? "::numeric"
                       : declared == ServerType::Bytea ? "::bytea"
                       : declared == ServerType::Text  ? "::text"
                                                       : "";
                break;
            }
            // Placeholders count from 1 while bind below counts from 0, so argument i = 0 is
            // written "?1" and bound at index 0.
            std::string argument = "?" + std::to_string(i + 1) + type;
            // A number given to a text parameter is written as the engine writes it.
            if (type == "::numeric" && declared == ServerType::Text)
                argument = "kdb_text(" + argument + ")";
            sql += (i ? ", " : "") + argument;
        }
        sql += ")";
        // The Error form matches embedded's exactly. A Failure gets its own "storage failure "
        // prefix, which neither describe nor embedded ever produces, so such a case always shows
        // as a difference.
        try {
            auto cursor = server_->prepare(sql);
            for (std::size_t i = 0; i < c.args.size(); ++i)
                cursor->bind(static_cast<int>(i), c.args[i]);
            // A statement that yields no row gives "no row". This never equals an embedded result,
            // since those all start with NULL, number, text, bytes or error.
            if (!cursor->step())
                return "no row";
            return describe(cursor->column(0, false));
        } catch (const Error& e) {
            return std::string("error ") + e.what();
        } catch (const Failure& e) {
            return std::string("storage failure ") + e.what();
        }
    }

    // Each call gets its own EXPECT_EQ, so one case that differs does not hide the others. The
    // message names the call through written.
    static void same(const std::vector<Call>& calls) {
        for (const Call& c : calls)
            EXPECT_EQ(embedded(c), onServer(c)) << written(c);
    }

    // Every function called with each argument list.
    static void same(const std::vector<std::string>& functions,
                     const std::vector<std::vector<Value>>& argLists) {
        // Every function is paired with every argument list. In Arithmetic, 7 functions and 25
        // lists give 175 comparisons, each a separate Call.
        for (const auto& f : functions)
            for (const auto& args : argLists)
                same({{f, args}});
    }

    // These are static inline so the static SetUpTestSuite, TearDownTestSuite and onServer can use
    // them. They stay empty and null when no server is given.
    static inline std::string database_;
    static inline std::unique_ptr<Connection> admin_;
    static inline std::unique_ptr<Connection> server_;
};

// Names are gathered from all three embedded tables plus five session functions that have no C++
// entry in them. Every name must have a server signature. kdb_call and kdb_listagg are the two
// checked to have none.
TEST_F(ServerFunctions, EveryStorageFunctionButStoredCallsHasAServerSignature) {
    std::vector<std::string> names;
    for (const auto& f : sql::builtinFunctions())
        names.push_back(f.storageName);
    for (const auto& f : sql::tableFunctions())
        names.push_back(f.storageName);
    for (const auto& a : sql::builtinAggregates())
        names.push_back(a.storageName);
    for (const char* session : {"kdb_sysdate", "kdb_user", "kdb_date_language", "kdb_nextval", "kdb_currval"})
        names.push_back(session);
    for (const auto& name : names)
        EXPECT_NE(serverFunction(name), nullptr) << name;
    EXPECT_EQ(serverFunction("kdb_call"), nullptr);
    EXPECT_EQ(serverFunction("kdb_listagg"), nullptr);
    // Each is on the server under its name.
    for (const auto& f : serverFunctions()) {
        // The catalog check counts rows rather than testing for one. A name installed with several
        // argument lists has several rows in pg_proc, and any count above zero passes. Only the
        // public schema is searched.
        auto c =
            server_->prepare("SELECT count(*) FROM pg_proc p JOIN pg_namespace s ON s.oid = p.pronamespace "
                             "WHERE s.nspname = 'public' AND p.proname = ?1");
        c->bind(0, Value(f.name));
        ASSERT_TRUE(c->step());
        EXPECT_GT(c->column(0, false).number(), 0) << f.name;
    }
}

// The pairs reach the edges of 38-digit precision and of the exponent range. They include a zero
// divisor, a zero dividend, negative bases with fractional exponents, and a NULL on each side, so
// rounding, overflow and error texts must agree for every operator.
TEST_F(ServerFunctions, Arithmetic) {
    same({"kdb_add", "kdb_sub", "kdb_mul", "kdb_div", "kdb_mod", "kdb_remainder", "kdb_power"},
         {{n("1"), n("3")},
          {n("2"), n("3")},
          {n("-7"), n("2")},
          {n("7.5"), n("-2")},
          {n("0.1"), n("0.2")},
          {n("10"), n("4")},
          {n("5"), n("0")},
          {n("0"), n("5")},
          {n("12345678901234567890.123456789"), n("98765.4321")},
          {n("99999999999999999999999999999999999999"), n("99999999999999999999")},
          {n("1E-120"), n("1E-20")},
          {n("1E+100"), n("1E+30")},
          {n("1"), n("1E-37")},
          {n("12345678901234567890123456789012345678"), n("0.5")},
          {n("99999999999999999999999999999999999999"), n("99999999999999999999999999999999999999")},
          {n("-99999999999999999999999999999999999999"), n("1.5")},
          {n("1.0000000000000000000000000000000000001"), n("1.0000000000000000000000000000000000001")},
          {n("3.1415926535897932384626433832795028842"), n("2.7182818284590452353602874713526624978")},
          {n("9E+125"), n("2")},
          {n("1E-125"), n("1E-10")},
          {n("2"), n("-3")},
          {n("-8"), n("0.5")},
          {n("2.5"), n("1.5")},
          {null, n("1")},
          {n("1"), null}});
}

// Each one-argument function gets the same ten values: 23 functions and 10 values give 230 cases.
// kdb_round and kdb_trunc come back below with a second argument, which covers both of their
// forms.
TEST_F(ServerFunctions, NumberFunctions) {
    same({"kdb_neg",   "kdb_abs",    "kdb_sign",      "kdb_floor", "kdb_ceil",     "kdb_round",
          "kdb_trunc", "kdb_number", "kdb_number_in", "kdb_sqrt",  "kdb_ln",       "kdb_exp",
          "kdb_sin",   "kdb_cos",    "kdb_tan",       "kdb_asin",  "kdb_acos",     "kdb_atan",
          "kdb_sinh",  "kdb_cosh",   "kdb_tanh",      "kdb_lnnvl", "kdb_to_number"},
         {{n("0")},
          {n("1")},
          {n("-1")},
          {n("2.5")},
          {n("-2.5")},
          {n("0.5")},
          {n("123456789.987654321")},
          {n("-1E-30")},
          {n("400")},
          {null}});
    // The second argument varies in sign, is zero, and is fractional (2.9). This checks that
    // rounding positions, log bases, atan2 quadrants and bitand agree even when the argument is
    // not a whole number.
    same({"kdb_round", "kdb_trunc", "kdb_log", "kdb_atan2", "kdb_bitand"}, {{n("1234.5678"), n("2")},
                                                                            {n("1234.5678"), n("-2")},
                                                                            {n("-1234.5"), n("0")},
                                                                            {n("0.5"), n("0")},
                                                                            {n("-0.5"), n("0")},
                                                                            {n("10"), n("100")},
                                                                            {n("2"), n("0")},
                                                                            {n("1"), n("5")},
                                                                            {n("-2"), n("8")},
                                                                            {n("12"), n("10")},
                                                                            {n("1234.5678"), n("2.9")},
                                                                            {null, n("1")}});
    // The arguments are large and small enough to push exponentials and logarithms past the number
    // range, in both directions.
    same({"kdb_exp", "kdb_sinh", "kdb_cosh", "kdb_tanh", "kdb_ln", "kdb_sqrt"},
         {{n("300")}, {n("-800")}, {n("1000")}, {n("1E-120")}, {n("1E+125")}});
    // The cases cover zero raised to negative and to zero powers, a negative base with a
    // fractional or large odd exponent, and results near 1E+400. These are where power's errors
    // and overflow must match.
    same({"kdb_power"}, {{n("10"), n("400")},
                         {n("10"), n("400.5")},
                         {n("10"), n("-400.5")},
                         {n("0"), n("-1.5")},
                         {n("0"), n("-1")},
                         {n("0"), n("0")},
                         {n("-2"), n("1001")},
                         {n("1.1"), n("999")},
                         {n("-0.5"), n("-3")}});
    // The texts sit just inside and just past the largest and smallest magnitudes, one has 41
    // significant digits, and one is a single blank.
    same({"kdb_number", "kdb_number_in", "kdb_to_number"}, {{t("1e126")},
                                                            {t("9.99e125")},
                                                            {t("1e-131")},
                                                            {t("12345678901234567890123456789012345678901")},
                                                            {t(" ")}});
    // The texts have surrounding blanks, a bare sign or point, and malformed forms such as two
    // points or a comma as the separator.
    same({"kdb_number", "kdb_number_in", "kdb_to_number"},
         {{t("  12.5 ")}, {t("-.5")}, {t("1e3")}, {t("+7")}, {t("abc")}, {t("1.2.3")}, {t(".")}, {t("1,5")}});
}

// Each of 8 numbers is formatted with each of 21 models, giving 168 to_char cases. The list
// includes invalid models such as "9.9.9" and "99A", so the errors must match as well as the
// texts.
TEST_F(ServerFunctions, NumberFormatModels) {
    std::vector<Call> calls;
    const char* numbers[] = {"0", "1234.567", "-1234.567", "0.5", "-0.04", "1E+20", "255", "1994"};
    const char* models[] = {"9999",   "9,999.99",  "FM9,990.00", "0000.0",   "S9999",    "9999MI", "9999PR",
                            "$9,999", "L9G999D99", "B9999",      "9.99EEEE", "FM9.9999", "XXXX",   "0XXXXX",
                            "RN",     "fmrn",      "99",         "9S",       "9.9.9",    "99A",    ".99"};
    for (const char* number : numbers)
        for (const char* model : models)
            calls.push_back({"kdb_to_char", {n(number), t(model)}});
    // A third argument carries the NLS setting. The case with ",," gives the same character for
    // decimal and group.
    calls.push_back({"kdb_to_char", {n("1234.5"), t("9G999D99"), t("NLS_NUMERIC_CHARACTERS = ',.'")}});
    calls.push_back({"kdb_to_char", {n("1234.5"), t("L9999"), t("NLS_CURRENCY = 'R$'")}});
    calls.push_back({"kdb_to_char", {n("1234.5"), t("9999D9"), t("NLS_NUMERIC_CHARACTERS = ',,'")}});
    // A number's own text, around the bounds of its shorter ways on the server: whole
    // numbers, under 1E+20, 18 decimals, 40 characters.
    for (const char* number :
         {"1234.5", "7", "-7", "0.5", "-0.5", "99999999999999999999", "-99999999999999999999", "1E+20",
          "-1E+20", "12345678901234567890.5", "-12345678901234567890.123456789012345678",
          "123456789012345678.123456789012345678", "1.0000000000000000001", "1.5E+50", "-1.5E-50",
          "0.000000000000000000000000000000000000000012"})
        calls.push_back({"kdb_to_char", {n(number)}});
    // A NULL format, a text in place of the number, and text that does not read as a number. These
    // check how to_char treats arguments that are not plain numbers.
    calls.push_back({"kdb_to_char", {n("0.5"), null}});
    calls.push_back({"kdb_to_char", {t("12.5"), t("999.99")}});
    calls.push_back({"kdb_to_char", {t("twelve")}});
    // 9 texts against 6 models give 54 to_number cases. Signs are written as leading, trailing and
    // angle brackets, with currency and group marks, an empty text, and a value wider than the
    // model.
    for (const char* text : {"1,234.50", "-12", "12-", "<12>", "$1,234", "1.234,5", "12x", "", "1234567"})
        for (const char* model : {"9,999.99", "9999MI", "9999PR", "$9,999", "9G999D9", "999999"})
            calls.push_back({"kdb_to_number", {t(text), t(model)}});
    calls.push_back({"kdb_to_number", {t("1.234,5"), t("9G999D9"), t("NLS_NUMERIC_CHARACTERS = ',.'")}});
    calls.push_back({"kdb_to_number", {t("12"), null}});
    calls.push_back({"kdb_to_number", {n("12"), t("99")}});
    // The cast functions take the value and then two numbers. Both sides get exactly the same
    // three, including a negative first number and text with a leading blank.
    calls.push_back({"kdb_cast_number", {n("123.456"), n("5"), n("2")}});
    calls.push_back({"kdb_cast_number", {n("12345.6"), n("5"), n("2")}});
    calls.push_back({"kdb_cast_number", {t(" 9.5"), n("-1"), n("0")}});
    calls.push_back({"kdb_cast_number", {n("-999.995"), n("5"), n("2")}});
    calls.push_back({"kdb_cast_text", {t("abc"), n("5"), n("1")}});
    calls.push_back({"kdb_cast_text", {t("abcdef"), n("5"), n("0")}});
    calls.push_back({"kdb_cast_text", {n("0.5"), n("5"), n("0")}});
    calls.push_back({"kdb_cast_text", {t("ação"), n("4"), n("0")}});
    same(calls);
}

TEST_F(ServerFunctions, Strings) {
    // Every count of parts up to one past the longest the server has a form of its own
    // for, with NULLs and empty texts among them.
    std::vector<Value> parts;
    std::vector<Call> concatenations;
    // For counts 1 to 7 the parts are "1", "2", "3", "4", NULL, "6" and "". Multiples of 5 give
    // NULL, multiples of 7 give the empty text, and the rest give the count's digits. Every list
    // from 2 parts up to 17 is pushed, 16 calls in all.
    for (int count = 1; count <= 17; ++count) {
        parts.push_back(count % 5 == 0 ? null : count % 7 == 0 ? t("") : t(std::to_string(count).c_str()));
        // Each Call copies the vector as it stands when pushed. Growing parts later does not
        // change earlier calls.
        if (count >= 2)
            concatenations.push_back({"kdb_concat", parts});
    }
    concatenations.push_back({"kdb_concat", {t(""), null}});
    same(concatenations);
    // The cases cover text outside ASCII in case mapping, length, chr and ascii, NULL in each
    // position, and replace with its third argument left out. Bytes are passed both to the hex
    // functions and through them.
    same({{"kdb_concat", {t("a"), null, t("b")}},
          {"kdb_concat", {null, null}},
          {"kdb_concat", {t("x"), n("0.5"), n("-1.10")}},
          {"kdb_length", {t("ação")}},
          {"kdb_upper", {t("ação ÿ ß straße")}},
          {"kdb_lower", {t("AÇÃO ÀÉÎÕÜ")}},
          {"kdb_initcap", {t("hELLO wORLD-foo 3rd ação ÉCOLE")}},
          {"kdb_initcap", {t("a_b c.d")}},
          {"kdb_translate", {t("ação 123"), t("ãç1"), t("ac")}},
          {"kdb_translate", {t("abc"), t("abc"), t("x")}},
          {"kdb_translate", {t("abc"), t("abc"), t("xyz")}},
          {"kdb_translate", {t("abc"), null, t("x")}},
          {"kdb_replace", {t("banana"), t("an"), t("AN")}},
          {"kdb_replace", {t("banana"), t("an")}},
          {"kdb_replace", {t("banana"), null, t("x")}},
          {"kdb_replace", {t("an"), t("an")}},
          {"kdb_chr", {n("65")}},
          {"kdb_chr", {n("321")}},
          {"kdb_ascii", {t("A")}},
          {"kdb_ascii", {t("ção")}},
          {"kdb_hextoraw", {t("0A1b")}},
          {"kdb_hextoraw", {t("ABC")}},
          {"kdb_hextoraw", {t("XYZ")}},
          {"kdb_hextoraw", {Value(Blob{1, 2, 255})}},
          {"kdb_rawtohex", {Value(Blob{1, 2, 255})}},
          {"kdb_rawtohex", {t("aç")}},
          {"kdb_rawtohex", {n("12.5")}},
          {"kdb_trim_from", {t("BOTH"), t("xxabcxx"), t("x")}},
          {"kdb_trim_from", {t("LEADING"), t("xxabcxx"), t("x")}},
          {"kdb_trim_from", {t("TRAILING"), t("xxabcxx"), t("x")}},
          {"kdb_trim_from", {t("BOTH"), t("xxxx"), t("x")}},
          {"kdb_trim_from", {t("BOTH"), t("abc"), t("xy")}},
          {"kdb_trim_from", {t("BOTH"), null, t("x")}}});
    // The start values are 0, negative, past the end, and fractional. The lengths are zero and
    // fractional, which is where substring rules most often differ.
    same({"kdb_substr"}, {{t("hello"), n("2")},
                          {t("hello"), n("2"), n("3")},
                          {t("hello"), n("0"), n("2")},
                          {t("hello"), n("-3"), n("2")},
                          {t("hello"), n("-9")},
                          {t("hello"), n("6")},
                          {t("hello"), n("2"), n("0")},
                          {t("hello"), n("2.9"), n("1.9")},
                          {t("ação"), n("2"), n("2")},
                          {t("hello"), null},
                          {null, n("1")}});
    // The cases cover occurrence counts, negative starts that search backwards, a zero start or
    // occurrence, repeated matches in accented text, and empty strings on either side.
    same({"kdb_instr"}, {{t("banana"), t("an")},
                         {t("banana"), t("an"), n("3")},
                         {t("banana"), t("an"), n("1"), n("2")},
                         {t("banana"), t("an"), n("1"), n("3")},
                         {t("banana"), t("an"), n("-1")},
                         {t("banana"), t("an"), n("-1"), n("2")},
                         {t("banana"), t("a"), n("-2"), n("1")},
                         {t("banana"), t("an"), n("0")},
                         {t("banana"), t("an"), n("1"), n("0")},
                         {t("ação ação"), t("ção"), n("1"), n("2")},
                         {t("banana"), null},
                         {null, t("a")},
                         {t("ação"), t("o")},
                         {t("banana"), t("")},
                         {t(""), t("a")},
                         {t(""), t("")}});
    // The target lengths are shorter than the text, zero and negative, and a pad of more than one
    // character gets cut.
    same({"kdb_lpad", "kdb_rpad"}, {{t("ab"), n("5")},
                                    {t("ab"), n("5"), t("xy")},
                                    {t("abcdef"), n("3")},
                                    {t("ab"), n("0")},
                                    {t("ab"), n("-1")},
                                    {t("ação"), n("6"), t("é")},
                                    {t("ab"), n("5"), null},
                                    {null, n("3")}});
    same({"kdb_trim", "kdb_ltrim", "kdb_rtrim"},
         {{t("  ab  ")}, {t("xxabxx"), t("x")}, {t("xyabyx"), t("yx")}, {t("   ")}, {t("ab"), null}, {null}});
}

// Each match flag (i, c, n, m, x) is paired with a subject on which it changes the answer. The set
// also has an unknown flag "q" and unbalanced patterns, so the errors compare too. Backslashes are
// doubled by C++, so "\\d" reaches the functions as \d.
TEST_F(ServerFunctions, RegularExpressions) {
    same({{"kdb_regexp_like", {t("Hello"), t("^h")}},
          {"kdb_regexp_like", {t("Hello"), t("^h"), t("i")}},
          {"kdb_regexp_like", {t("Hello"), t("^h"), t("ic")}},
          {"kdb_regexp_like", {t("a\nb"), t("a.b")}},
          {"kdb_regexp_like", {t("a\nb"), t("a.b"), t("n")}},
          {"kdb_regexp_like", {t("a\nb"), t("^b$")}},
          {"kdb_regexp_like", {t("a\nb"), t("^b$"), t("m")}},
          {"kdb_regexp_like", {t("abc"), t("a b c"), t("x")}},
          {"kdb_regexp_like", {t("a#b"), t("a#b"), t("x")}},
          {"kdb_regexp_like", {t("a\nb"), t("a[^x]b")}},
          {"kdb_regexp_like", {t("a\nb"), t("a\\sb")}},
          {"kdb_regexp_like", {t("a\nb"), t("a.b"), t("nm")}},
          {"kdb_regexp_like", {t("a\nb\n"), t("b$")}},
          {"kdb_regexp_like", {t("a.b"), t("a[.]b")}},
          {"kdb_regexp_count", {t("a\nb\nc"), t("^."), n("1"), t("m")}},
          {"kdb_regexp_substr", {t("one two  three"), t("[^ ]+"), n("1"), n("3")}},
          {"kdb_regexp_substr", {t("aaa"), t("a+?")}},
          {"kdb_regexp_substr", {t("abab"), t("(ab)\\1")}},
          {"kdb_regexp_substr", {t("price: 100USD"), t("[0-9]+(?=USD)")}},
          {"kdb_regexp_substr", {t("cat dog bird"), t("dog|bird"), n("1"), n("2")}},
          {"kdb_regexp_substr", {t("Rua das Flores, 123 - Centro"), t("[[:digit:]]+")}},
          {"kdb_regexp_substr", {t("a1b2"), t("[[:alpha:]][[:digit:]]$")}},
          {"kdb_regexp_substr", {t("x-y_z"), t("[a-z_-]+"), n("2")}},
          {"kdb_regexp_replace", {t("2024-01-31"), t("(\\d{4})-(\\d{2})-(\\d{2})"), t("\\3/\\2/\\1")}},
          {"kdb_regexp_replace", {t("  a   b  "), t(" +"), t(" ")}},
          {"kdb_regexp_replace", {t("ação"), t("[^a-z]"), t("?")}},
          {"kdb_regexp_count", {t("a.b.c"), t(".")}},
          {"kdb_regexp_instr", {t("foo@bar.com"), t("\\w+@\\w+\\.\\w+")}},
          {"kdb_regexp_substr", {t("x1y22z333"), t("\\d{2,}")}},
          {"kdb_regexp_like", {t("123"), t("^\\d+$")}},
          {"kdb_regexp_like", {t("a\\b"), t("[\\]")}},
          {"kdb_regexp_like", {t("abc"), t("[[:alpha:]]+")}},
          {"kdb_regexp_like", {t("abc"), t("a"), t("q")}},
          {"kdb_regexp_like", {t("abc"), t("(a")}},
          {"kdb_regexp_like", {t("abc"), t("[a")}},
          {"kdb_regexp_like", {null, t("a")}},
          {"kdb_regexp_substr", {t("abc123def456"), t("[0-9]+")}},
          {"kdb_regexp_substr", {t("abc123def456"), t("[0-9]+"), n("1"), n("2")}},
          {"kdb_regexp_substr", {t("abc123def456"), t("[0-9]+"), n("7"), n("1")}},
          {"kdb_regexp_substr", {t("abc123def456"), t("[0-9]+"), n("1"), n("3")}},
          {"kdb_regexp_substr", {t("key=value"), t("(\\w+)=(\\w+)"), n("1"), n("1"), null, n("2")}},
          {"kdb_regexp_substr", {t("key=value"), t("(\\w+)=(\\w+)"), n("1"), n("1"), t("i"), n("2")}},
          {"kdb_regexp_substr", {t("abc"), t("b*")}},
          {"kdb_regexp_substr", {t("ação"), t("ç.")}},
          {"kdb_regexp_substr", {t("abc"), t("b"), n("0")}},
          {"kdb_regexp_substr", {t("abc"), t("b"), n("1"), n("0")}},
          {"kdb_regexp_substr", {t("abc"), t("b"), n("1"), n("1"), t("c"), n("10")}},
          {"kdb_regexp_instr", {t("hello world"), t("o")}},
          {"kdb_regexp_instr", {t("hello world"), t("o"), n("1"), n("2")}},
          {"kdb_regexp_instr", {t("hello world"), t("o"), n("1"), n("2"), n("1")}},
          {"kdb_regexp_instr", {t("hello world"), t("(l+)(o)"), n("1"), n("1"), n("0"), t("c"), n("2")}},
          {"kdb_regexp_instr", {t("hello world"), t("z")}},
          {"kdb_regexp_instr", {t("ação ação"), t("ção"), n("3")}},
          {"kdb_regexp_instr", {t("hello"), t("l"), n("1"), n("1"), n("-1")}},
          {"kdb_regexp_replace", {t("a.b.c"), t("\\.")}},
          {"kdb_regexp_replace", {t("a.b.c"), t("\\."), t("-")}},
          {"kdb_regexp_replace", {t("a.b.c"), t("\\."), t("-"), n("3")}},
          {"kdb_regexp_replace", {t("a.b.c"), t("\\."), t("-"), n("1"), n("2")}},
          {"kdb_regexp_replace", {t("John Smith"), t("(\\w+) (\\w+)"), t("\\2, \\1")}},
          {"kdb_regexp_replace", {t("abc"), t("x*"), t("-")}},
          {"kdb_regexp_replace", {t("abc"), t(".*")}},
          {"kdb_regexp_replace", {t("abc"), null, t("-")}},
          {"kdb_regexp_replace", {t("abc"), t("b"), t("\\\\")}},
          {"kdb_regexp_replace", {t("aBc"), t("b"), t("x"), n("1"), n("0"), t("i")}},
          {"kdb_regexp_replace", {t("abc"), t("b"), t("x"), null}},
          {"kdb_regexp_count", {t("banana"), t("a")}},
          {"kdb_regexp_count", {t("banana"), t("an"), n("3")}},
          {"kdb_regexp_count", {t("banana"), t("A"), n("1"), t("i")}},
          {"kdb_regexp_count", {t("banana"), t("x*")}},
          {"kdb_regexp_count", {t("banana"), t("a"), n("0")}}});
}

// These check the choice and comparison functions on mixed cases, accents and NULL, and rownum
// limits with each comparison operator, including a fractional bound and a pair of conditions.
TEST_F(ServerFunctions, ChoicesAndPredicates) {
    same({{"kdb_nvl", {null, n("2")}},
          {"kdb_nvl", {n("1"), n("2")}},
          {"kdb_nvl", {null, t("x")}},
          {"kdb_nvl2", {null, n("1"), n("2")}},
          {"kdb_nvl2", {t("x"), n("1"), n("2")}},
          {"kdb_greatest", {n("1"), n("10"), n("9.5")}},
          {"kdb_least", {n("1"), n("-10"), n("9.5")}},
          {"kdb_greatest", {t("apple"), t("Banana"), t("banana")}},
          {"kdb_least", {t("apple"), t("Banana"), t("Ábaco")}},
          {"kdb_greatest", {n("1"), null}},
          {"kdb_lnnvl", {n("1")}},
          {"kdb_lnnvl", {n("0")}},
          {"kdb_lnnvl", {null}},
          {"kdb_rownum_limit", {t("<="), n("5")}},
          {"kdb_rownum_limit", {t("<"), n("5.5")}},
          {"kdb_rownum_limit", {t("="), n("1")}},
          {"kdb_rownum_limit", {t("="), n("2")}},
          {"kdb_rownum_limit", {t(">"), n("0")}},
          {"kdb_rownum_limit", {t(">="), n("2")}},
          {"kdb_rownum_limit", {t("<>"), n("3")}},
          {"kdb_rownum_limit", {t("<="), n("10"), t("<"), n("4")}},
          {"kdb_rownum_limit", {t("<="), null}}});
}

TEST_F(ServerFunctions, DateArithmetic) {
    // Three values are built straight from doubles rather than through d. One is just below a
    // day's end, one has a negative serial, and two fall near the edge of a minute, where rounding
    // may not match.
    const std::vector<Value> dates = {
        d(2024, 1, 31),     d(2024, 2, 29, 13, 45, 30), d(2023, 2, 28),      d(2023, 12, 31, 23, 59, 59),
        d(2024, 3, 15, 12), d(1899, 12, 29, 6),         d(2000, 1, 1),       Value(45000.9999999),
        Value(-0.25),       Value(45366.0416663),       Value(45366.0423606)};
    std::vector<Call> calls;
    // Each of the 11 dates gets 71 calls: 6 month shifts, 11 pairings, last_day, datetext, 13
    // next_day, 18 formats each for trunc and round, and 3 more. That gives 781 calls before the
    // text cases.
    for (const Value& date : dates) {
        for (const char* months : {"1", "-1", "12", "0.9", "-13", "25"})
            calls.push_back({"kdb_add_months", {date, n(months)}});
        for (const Value& other : dates)
            calls.push_back({"kdb_months_between", {date, other}});
        calls.push_back({"kdb_last_day", {date}});
        calls.push_back({"kdb_datetext", {date}});
        // The day names are English, Portuguese and numeric, plus an unknown word and the empty
        // text. Each must be accepted or rejected the same way on both sides.
        for (const char* day : {"MONDAY", "mon", "seg", "Sábado", "SAB", "terça-feira", "2", "xyz", ""})
            calls.push_back({"kdb_next_day", {date, t(day)}});
        for (const char* number : {"1", "7", "8", "0"})
            calls.push_back({"kdb_next_day", {date, n(number)}});
        for (const char* format : {"", "MM", "YYYY", "Q", "IW", "WW", "W", "DAY", "HH", "HH24", "hh12", "MI",
                                   "mi", "CC", "IYYY", "DDD", "SS", "XX"}) {
            calls.push_back({"kdb_trunc_date", {date, t(format)}});
            calls.push_back({"kdb_round_date", {date, t(format)}});
        }
        calls.push_back({"kdb_trunc", {date, t("MM")}});
        calls.push_back({"kdb_trunc_date", {date}});
        calls.push_back({"kdb_round_date", {date}});
    }
    // Dates given as text, including an impossible 29/02/2023 and "bad", so both sides must read
    // or reject them alike.
    for (const char* text : {"31/01/2024", "2024-02-29 13:45:30", "29/02/2023", "bad"}) {
        calls.push_back({"kdb_datetext", {t(text)}});
        calls.push_back({"kdb_date_in", {t(text)}});
        calls.push_back({"kdb_last_day", {t(text)}});
        calls.push_back({"kdb_add_months", {t(text), n("1")}});
        calls.push_back({"kdb_months_between", {t(text), d(2024, 1, 1)}});
        calls.push_back({"kdb_trunc", {t(text), t("YYYY")}});
    }
    calls.push_back({"kdb_date_in", {d(2024, 1, 1)}});
    calls.push_back({"kdb_add_months", {null, n("1")}});
    calls.push_back({"kdb_next_day", {d(2024, 1, 1), null}});
    same(calls);
}

TEST_F(ServerFunctions, DateFormatsInBothLanguages) {
    std::vector<Call> calls;
    const std::vector<Value> dates = {d(2024, 1, 1), d(2023, 3, 14, 15, 9, 26), d(2021, 12, 31, 23, 59, 59),
                                      d(1999, 9, 2, 0, 0, 1), d(2024, 2, 29, 12)};
    const char* formats[] = {"DD/MM/YYYY HH24:MI:SS",
                             "fmDay, DD \"de\" Month \"de\" YYYY",
                             "Dy DD-Mon-YY",
                             "DAY MONTH",
                             "day month",
                             "DDTH ddth DdTh",
                             "Q WW IW W DDD D J",
                             "HH12:MI AM",
                             "hh:mi a.m.",
                             "IYYY-IW IYY IY I",
                             "CC SCC",
                             "RM rm fmRM",
                             "SSSSS",
                             "YYY YY Y RR RRRR",
                             "MON mon Mon",
                             "FMDD/FMMM/YYYY",
                             "XX",
                             "TH",
                             ""};
    // Each of 5 dates gets 19 formats three ways: the default language, Brazilian Portuguese
    // through the third argument, and the generic kdb_to_char. That is 285 calls.
    for (const Value& date : dates)
        for (const char* format : formats) {
            calls.push_back({"kdb_to_char_date", {date, t(format)}});
            calls.push_back(
                {"kdb_to_char_date", {date, t(format), t("NLS_DATE_LANGUAGE = 'BRAZILIAN PORTUGUESE'")}});
            calls.push_back({"kdb_to_char", {date, t(format)}});
        }
    // The cases cover an unknown language name, text where a date is expected, and a call with no
    // format.
    calls.push_back({"kdb_to_char_date", {dates[1], t("DD"), t("NLS_DATE_LANGUAGE = KLINGON")}});
    calls.push_back({"kdb_to_char_date", {t("14/03/2023"), t("fmMonth")}});
    calls.push_back({"kdb_to_char_date", {dates[1]}});
    struct Read {
        const char* text;
        const char* format;
        const char* nls;
    };
    // The reads cover out-of-range day, month, hour and minute, RR against YY century choice,
    // Julian days, AM/PM, day names that must agree with the date, trailing text, year zero,
    // leading blanks, and an unknown language.
    const Read reads[] = {{"31/01/2024", "", nullptr},
                          {"2024-01-31 23:59:59", "", nullptr},
                          {"31/01/2024 07:05", "", nullptr},
                          {"15-MAR-2020", "DD-MON-YYYY", nullptr},
                          {"15-march-2020", "DD-MONTH-YYYY", nullptr},
                          {"15-março-2020", "DD-MONTH-YYYY", "NLS_DATE_LANGUAGE = PORTUGUESE"},
                          {"15-marco-2020", "DD-MONTH-YYYY", "NLS_DATE_LANGUAGE = PORTUGUESE"},
                          {"15-FEV-2020", "DD-MON-YYYY", "NLS_DATE_LANGUAGE = PORTUGUESE"},
                          {"15-FEV-2020", "DD-MON-YYYY", nullptr},
                          {"31/02/2024", "DD/MM/YYYY", nullptr},
                          {"13/13/2024", "DD/MM/YYYY", nullptr},
                          {"10:61", "HH24:MI", nullptr},
                          {"25:00", "HH24:MI", nullptr},
                          {"13:00", "HH12:MI", nullptr},
                          {"01/01/24", "DD/MM/RR", nullptr},
                          {"01/01/75", "DD/MM/RR", nullptr},
                          {"01/01/75", "DD/MM/YY", nullptr},
                          {"2459000", "J", nullptr},
                          {"3 PM 01/01/2024", "HH AM DD/MM/YYYY", nullptr},
                          {"12 am 01/01/2024", "HH AM DD/MM/YYYY", nullptr},
                          {"Monday 01/01/2024", "DAY DD/MM/YYYY", nullptr},
                          {"quarta 01/01/2024", "DY DD/MM/YYYY", "NLS_DATE_LANGUAGE = PORTUGUESE"},
                          {"Xday 01/01/2024", "DAY DD/MM/YYYY", nullptr},
                          {"01/01/2024 extra", "DD/MM/YYYY", nullptr},
                          {"ab/01/2024", "DD/MM/YYYY", nullptr},
                          {"14th of 01 2024", "DDTH \"of\" MM YYYY", nullptr},
                          {"01/01/0000", "DD/MM/YYYY", nullptr},
                          {"  1/ 2/2024", "DD/MM/YYYY", nullptr},
                          {"01/01/2024", "DD/MM/YYYY", "NLS_DATE_LANGUAGE = KLINGON"},
                          {"20240131", "YYYYMMDD", nullptr}};
    // A null nls means a two-argument call. Otherwise the setting is passed as a third argument.
    for (const Read& r : reads)
        calls.push_back({"kdb_to_date", r.nls ? std::vector<Value>{t(r.text), t(r.format), t(r.nls)}
                                              : std::vector<Value>{t(r.text), t(r.format)}});
    calls.push_back({"kdb_to_date", {t("31/01/2024")}});
    calls.push_back({"kdb_to_date", {d(2024, 1, 31, 12)}});
    calls.push_back({"kdb_to_date", {null, t("DD/MM/YYYY")}});
    same(calls);
}

// No C++ call is made per row. The embedded side builds a fresh state for each group and steps it
// once per value. The server side gets the same group as a PostgreSQL array literal, unnested into
// rows and aggregated there.
TEST_F(ServerFunctions, Aggregates) {
    const std::vector<std::vector<Value>> groups = {
        {n("1"), n("2"), n("3")},
        {n("1"), n("2"), n("3"), n("4")},
        {n("0.1"), n("0.2"), null},
        {},
        {null},
        {n("1"), n("2"), n("2")},
        {n("-7.5"), n("2.25"), n("1E-20"), n("3")},
        {n("99999999999999999999999999999999999999"), n("1"), n("99999999999999999999999999999999999999")},
        {n("12345678901234567890.5"), n("2")}};
    for (const auto& aggregate : sql::builtinAggregates())
        for (const auto& group : groups) {
            // For example, {0.1, 0.2, NULL} becomes "{0.1,0.2,NULL}" and the empty group becomes
            // "{}". The empty group gives no rows at all, while {null} gives one NULL row.
            std::string list = "{";
            for (std::size_t i = 0; i < group.size(); ++i)
                list += (i ? "," : "") +
                        (group[i].isNull() ? std::string("NULL") : group[i].decimal().toString());
            list += "}";
            std::string expected;
            try {
                auto state = aggregate.factory();
                for (const Value& v : group)
                    state->step({v});
                expected = describe(state->result());
            } catch (const Error& e) {
                expected = std::string("error ") + e.what();
            }
            // The array is bound as text and cast to numeric[] on the server, so each element is
            // parsed there from the Decimal text written above.
            auto c = server_->prepare("SELECT " + aggregate.storageName + "(x) FROM unnest(?1::numeric[]) x");
            c->bind(0, Value(list));
            ASSERT_TRUE(c->step());
            EXPECT_EQ(expected, describe(c->column(0, false))) << aggregate.storageName << " of " << list;
        }
}

TEST_F(ServerFunctions, SessionUserLanguageAndClock) {
    // Steps a one-row query and returns its first column. A query that yields no row is reported
    // through EXPECT_TRUE.
    auto value = [](const std::string& sql) {
        auto c = server_->prepare(sql);
        EXPECT_TRUE(c->step()) << sql;
        return c->column(0, false);
    };
    // USER is the role in force without the database's prefix; a setting changes nothing.
    server_->execute("SELECT set_config('kdb.user', 'KERAN_MAT', false)");
    EXPECT_TRUE(value("SELECT kdb_user()").isNull());
    // The role name carries a "$" and capitals, so it is double-quoted. With database kdbf_4321
    // the role is kdbf_4321$KERAN_MAT, and kdb_user is expected to give KERAN_MAT.
    std::string role = "\"" + database_ + "$KERAN_MAT\"";
    server_->execute("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + "; SET ROLE " + role);
    EXPECT_EQ(value("SELECT kdb_user()"), Value("KERAN_MAT"));
    // RESET ROLE first returns the session to its login role, then the role is dropped.
    server_->execute("RESET ROLE; DROP ROLE " + role);
    // With kdb.date_language not yet set on the session, AMERICAN is the expected language.
    EXPECT_EQ(value("SELECT kdb_date_language()"), Value("NLS_DATE_LANGUAGE = AMERICAN"));
    server_->execute("SELECT set_config('kdb.date_language', 'NLS_DATE_LANGUAGE = PORTUGUESE', false)");
    EXPECT_EQ(value("SELECT kdb_date_language()"), Value("NLS_DATE_LANGUAGE = PORTUGUESE"));
    EXPECT_EQ(value("SELECT kdb_to_char_date(kdb_to_date('15/03/2023'), 'fmMonth', kdb_date_language())"),
              Value("Março"));
    // server_ is shared by later tests, so the language is cleared here before they run.
    server_->execute("SELECT set_config('kdb.date_language', '', false)");
    // The clock: the engine's local time, to the second.
    double before = currentSerial();
    double now = value("SELECT kdb_sysdate()").number();
    double after = currentSerial();
    EXPECT_GE(now, before - 1.0 / 86400);
    EXPECT_LE(now, after + 1.0 / 86400);
    EXPECT_EQ(Decimal::fromDouble(now), value("SELECT kdb_sysdate()").decimal() * Decimal(1))
        << "a whole second";
}

TEST_F(ServerFunctions, SysdateIsTheEngineLocalTimeInAnyZone) {
    // TZ is changed in this process only, so the server's own zone stays fixed. Each pass opens a
    // new session after the change, and the value must still fall within the engine's readings
    // taken under that same zone.
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    for (const char* zone : {"America/Sao_Paulo", "Asia/Tokyo", "UTC"}) {
        setenv("TZ", zone, 1);
        // tzset makes the C library read the new TZ. Without it, currentSerial could keep using
        // the zone read earlier.
        tzset();
        auto session = openPostgres({withDatabase(serverUrl(), database_), "", ""});
        double before = currentSerial();
        auto c = session->prepare("SELECT kdb_sysdate()");
        ASSERT_TRUE(c->step());
        double now = c->column(0, false).number();
        double after = currentSerial();
        EXPECT_GE(now, before - 1.0 / 86400) << zone;
        EXPECT_LE(now, after + 1.0 / 86400) << zone;
    }
    // An empty saved value is restored by removing TZ, so the process goes back to its default
    // zone.
    if (saved.empty())
        unsetenv("TZ");
    else
        setenv("TZ", saved.c_str(), 1);
    tzset();
}

TEST_F(ServerFunctions, SequencesNumberEachSession) {
    // The schema and sequence are quoted in upper case, matching the unquoted name 'KT_SEQ.ORDERS'
    // that the functions are given. The DROP clears a sequence left by an earlier run before it is
    // recreated.
    server_->execute("CREATE SCHEMA IF NOT EXISTS \"KT_SEQ\"");
    server_->execute("DROP SEQUENCE IF EXISTS \"KT_SEQ\".\"ORDERS\"");
    // Starting at 10 and stepping by 5, the first two NEXTVAL calls give 10 and 15, and CURRVAL
    // then repeats 15.
    server_->execute("CREATE SEQUENCE \"KT_SEQ\".\"ORDERS\" START WITH 10 INCREMENT BY 5");
    // Only Error is caught. Its text is returned with the same prefix as elsewhere, so the whole
    // Oracle message, code included, is compared.
    auto call = [](const std::string& sql) -> std::string {
        try {
            auto c = server_->prepare(sql);
            c->step();
            return describe(c->column(0, false));
        } catch (const Error& e) {
            return std::string("error ") + e.what();
        }
    };
    EXPECT_EQ(call("SELECT kdb_currval('KT_SEQ.ORDERS')"),
              "error ORA-08002: sequence KT_SEQ.ORDERS.CURRVAL is not yet defined in this session");
    EXPECT_EQ(call("SELECT kdb_nextval('KT_SEQ.ORDERS')"), "number 10");
    EXPECT_EQ(call("SELECT kdb_nextval('KT_SEQ.ORDERS')"), "number 15");
    EXPECT_EQ(call("SELECT kdb_currval('KT_SEQ.ORDERS')"), "number 15");
    EXPECT_EQ(call("SELECT kdb_nextval('KT_SEQ.MISSING')"), "error ORA-02289: sequence does not exist");
    EXPECT_EQ(call("SELECT kdb_currval('KT_SEQ.MISSING')"), "error ORA-02289: sequence does not exist");
    // Another session has its own CURRVAL.
    auto other = openPostgres({withDatabase(serverUrl(), database_), "", ""});
    // CURRVAL is per session: the new connection has not called NEXTVAL, so its step must throw
    // with SequenceNotYetDefined. If the step returns normally, ADD_FAILURE records it.
    auto c = other->prepare("SELECT kdb_currval('KT_SEQ.ORDERS')");
    try {
        c->step();
        ADD_FAILURE() << "CURRVAL before NEXTVAL in a new session";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ora::SequenceNotYetDefined);
    }
    // CASCADE drops the sequence together with its schema.
    server_->execute("DROP SCHEMA \"KT_SEQ\" CASCADE");
}

TEST_F(ServerFunctions, RownumCountersRestartWithEachExecution) {
    // ROWNUM <= 3 over the even numbers, counted as rows pass the condition.
    auto c = server_->prepare(
        "SELECT string_agg(x::text, ',' ORDER BY x) FROM generate_series(1, 10) x "
        "WHERE (SELECT kdb_rownum_reset('rn_test')) = 1 AND kdb_rownum_accept('rn_test', CASE WHEN x % 2 = 0 "
        "AND kdb_rownum_next('rn_test') <= 3 THEN 1 ELSE 0 END) = 1");
    // The same prepared statement runs twice. A counter still at 3 from the first run would leave
    // the second run with a different list, so an equal result on run 1 shows the reset.
    for (int run = 0; run < 2; ++run) {
        c->reset();
        ASSERT_TRUE(c->step());
        EXPECT_EQ(c->column(0, false), Value("2,4,6")) << "run " << run;
    }
    // After the runs, 'rn_test' holds 3, its last count. A name never reset reads as 0.
    auto current =
        server_->prepare("SELECT kdb_rownum_current('rn_test'), kdb_rownum_current('never_reset')");
    ASSERT_TRUE(current->step());
    EXPECT_EQ(current->column(0, false), Value(3));
    EXPECT_EQ(current->column(1, false), Value(0));
}

} // namespace
