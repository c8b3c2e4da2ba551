// Parameter parsing, line lists and value conversions: the parts that need no database.
#include "platform/data/error.h"
#include "platform/data/params.h"
#include "platform/data/string_list.h"
#include "platform/data/variant.h"

#include <gtest/gtest.h>

using namespace data;

// name becomes the test's name and text is parseSql's input. sql is the expected output, where
// only doubled colons outside quotes change. params lists each parameter once, in order of first
// appearance.
struct ParseCase {
    const char* name;
    const char* text;
    const char* sql;
    std::vector<std::string> params;
};

class ParseSql : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSql, FindsParametersAndLiteralColons) {
    const ParseCase& c = GetParam();
    const ParsedSql parsed = parseSql(c.text);
    EXPECT_EQ(parsed.sql, c.sql);
    EXPECT_EQ(parsed.params, c.params);
}

// Doubled colons inside a quoted string stay as written. Outside quotes they turn into one literal
// colon and give no parameter. A marker between tagged comments stays a parameter, := is no
// marker, and a name ends at ')'.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSql,
    testing::Values(
        ParseCase{"NamedParameters",
                  "select * from t where a = :A and b = :b_2",
                  "select * from t where a = :A and b = :b_2",
                  {"A", "b_2"}},
        ParseCase{"NumberedParameterOnce", "where a = :1 and b = :1", "where a = :1 and b = :1", {"1"}},
        ParseCase{"NamesIgnoreCase", "where a = :x and b = :X", "where a = :x and b = :X", {"x"}},
        ParseCase{"QuotedStringIsSkipped",
                  "select '::a :b' from dual where c = :c",
                  "select '::a :b' from dual where c = :c",
                  {"c"}},
        ParseCase{"QuotedIdentifierIsSkipped", "select \"a:b\" from t", "select \"a:b\" from t", {}},
        ParseCase{"DoubledColonIsALiteralColon",
                  "/*API(R) AND U.ID = ::ID API(R)*/",
                  "/*API(R) AND U.ID = :ID API(R)*/",
                  {}},
        ParseCase{"TaggedBlockKeepsItsParameter",
                  "/*API(I)*/ AND U.ID = :ID /*API(F)*/",
                  "/*API(I)*/ AND U.ID = :ID /*API(F)*/",
                  {"ID"}},
        ParseCase{"AssignmentIsNoParameter", "BEGIN x := 1; p(:v); END;", "BEGIN x := 1; p(:v); END;", {"v"}},
        ParseCase{
            "DoubledQuoteStaysInString", "select 'it''s :no' from dual", "select 'it''s :no' from dual", {}},
        ParseCase{"NameEndsAtParenthesis", "a=:p)", "a=:p)", {"p"}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(StringList, TextRoundTripAndValues) {
    StringList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    // Lines end at either "\r\n" or "\n" and keep their spaces. Text joins them with "\n" and a
    // final "\n", so the "\r" is gone.
    list.SetText("A=1\r\n  b = x  \nLANGUAGE=2\n");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "  b = x  ");
    EXPECT_EQ(list.Text(), "A=1\n  b = x  \nLANGUAGE=2\n");
    // Values looks up the key without regard to case and returns "" for a key that is missing.
    EXPECT_EQ(list.Values("language"), "2");
    EXPECT_EQ(list.Values("missing"), "");
    list.BeginUpdate();
    list.Add("x");
    list.Add("y");
    list.EndUpdate();
    // One change from SetText, and one for both Adds, sent by EndUpdate.
    EXPECT_EQ(changes, 2);
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
}

TEST(Params, RebuildKeepsValuesOfRemainingNames) {
    Params params;
    params.Rebuild({"A", "B"});
    params.ParamByName("a").SetAsFloat(7);
    params.ParamByName("B").SetAsString("x");
    // "b" keeps the value set under "B". "C" is new and unbound, and "A" is gone: FindParam
    // returns null and ParamByName throws.
    params.Rebuild({"b", "C"});
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.ParamByName("B").AsString(), "x");
    EXPECT_FALSE(params.ParamByName("C").Bound());
    EXPECT_EQ(params.FindParam("A"), nullptr);
    EXPECT_THROW(params.ParamByName("A"), Error);
}

TEST(Variant, ConversionsFollowThePlatform) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits up to 15 significant, exponent form for 1e20 and 1e-6.
    for (const Case& c :
         {Case{1.5, "1.5"}, Case{100000, "100000"}, Case{0.1, "0.1"}, Case{1e20, "1E20"},
          Case{-2.25, "-2.25"}, Case{1e-6, "1E-6"}, Case{123456789012345.0, "123456789012345"}})
        EXPECT_EQ(floatToStr(c.value), c.text) << c.value;

    // The separator is a global setting that both formatting and parsing use. It is put back to
    // '.' because later tests expect it.
    formatSettings().decimalSeparator = ',';
    EXPECT_EQ(floatToStr(2.5), "2,5");
    EXPECT_DOUBLE_EQ(strToFloat("2,5"), 2.5);
    formatSettings().decimalSeparator = '.';

    EXPECT_EQ(Variant(2.5).AsInteger(), 2); // halves go to the even neighbour
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_THROW(Variant("abc").AsFloat(), Error);
    EXPECT_TRUE(Variant("1").AsBoolean());
    // An empty string converts to a null value.
    EXPECT_EQ(Variant(std::string()).ToValue().isNull(), true);
}

TEST(Variant, NumbersTooWideForADoubleKeepTheirDigits) {
    struct Case {
        const char* digits;
        Variant::Type type;
        const char* text;
        long long integer;
    };
    // 0.3 and the 15-digit whole number stay Float. The 19-digit whole number is Integer. The
    // 20-digit values and the long fractions are Decimal, while the tiny negative with three
    // significant digits is Float.
    const Case cases[] = {
        {"0.3", Variant::Type::Float, "0.3", 0},
        {"123456789012345", Variant::Type::Float, "123456789012345", 123456789012345},
        {"1234567890123456789", Variant::Type::Integer, "1234567890123456789", 1234567890123456789},
        {"-12345678901234567890", Variant::Type::Decimal, "-12345678901234567890", 0},
        {"1234567890.1234567895", Variant::Type::Decimal, "1234567890.1234567895", 1234567890},
        {"-.000000000000000000123", Variant::Type::Float, "-0.000000000000000000123", 0},
        {"1234567890123.4500001", Variant::Type::Decimal, "1234567890123.4500001", 1234567890123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        const kdb::Decimal d = kdb::Decimal::parse(c.digits);
        const Variant v = Variant::FromValue(kdb::Value(d));
        EXPECT_EQ(v.VarType(), c.type);
        EXPECT_EQ(v.AsDecimalText(), c.text);
        // ToValue gives back the decimal that was read, with no digit lost.
        EXPECT_EQ(v.ToValue().decimal(), d);
        EXPECT_DOUBLE_EQ(v.AsFloat(), d.toDouble());
        // AsInteger is checked for every Float and Integer, but for a Decimal only below 10^18.
        // 1234567890.1234567895 gives 1234567890.
        if (c.type != Variant::Type::Decimal || d.abs() < kdb::Decimal(1000000000000000000LL)) {
            EXPECT_EQ(v.AsInteger(), c.integer);
        }
    }
    formatSettings().decimalSeparator = ',';
    EXPECT_EQ(Variant(kdb::Decimal::parse("12345678901234567890.5")).AsString(), "12345678901234567890,5");
    // With ',' as separator, text using it parses into decimal text with '.', and "1.5" is
    // refused.
    EXPECT_EQ(Variant("12345678901234567890,5").AsDecimalText(), "12345678901234567890.5");
    EXPECT_THROW(Variant("1.5").AsDecimal(), Error);
    formatSettings().decimalSeparator = '.';
    EXPECT_EQ(Variant(2.5).AsDecimalText(), "2.5");
    EXPECT_EQ(Variant().AsDecimalText(), "");
    EXPECT_THROW(Variant("abc").AsDecimal(), Error);
}

TEST(DateTime, SerialsAndFormats) {
    // Serials count days from 30/12/1899, which gives 2024-02-29 the serial 45351.
    EXPECT_DOUBLE_EQ(encodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(encodeDate(2024, 2, 29), 45351);
    const DateTime t = encodeDateTime(2024, 2, 29, 13, 5, 9);
    const DateTimeParts p = decodeDateTime(t);
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 2);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 13);
    EXPECT_EQ(p.minute, 5);
    EXPECT_EQ(p.second, 9);
    EXPECT_EQ(dateTimeToStr(t), "29/02/2024 13:05:09");
    // A time of midnight is left out of the text, and nn in a format means minutes.
    EXPECT_EQ(dateTimeToStr(encodeDate(2024, 1, 2)), "02/01/2024");
    EXPECT_EQ(formatDateTime("yyyy-mm-dd hh:nn", t), "2024-02-29 13:05");
    EXPECT_DOUBLE_EQ(strToDateTime("29/02/2024 13:05:09"), t);
    DateTime out = 0;
    // Impossible dates and non-dates return false.
    EXPECT_FALSE(tryStrToDateTime("30/02/2024", out));
    EXPECT_FALSE(tryStrToDateTime("hoje", out));
    // 2023 is not a leap year, so 29 February raises Error.
    EXPECT_THROW(encodeDate(2023, 2, 29), Error);
}
