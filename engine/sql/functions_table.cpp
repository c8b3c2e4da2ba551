// The table of functions the emitter compiles by name, and the functions too small for
// a family of their own: LNNVL, BITAND and the LISTAGG aggregate.
#include "engine/sql/function_table.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kdb::sql {
namespace {

// LNNVL(condition): true when the condition is false or unknown.
Value lnnvl(const FunctionArgs& a) {
    return Value(a[0].isNull() || a[0].number() == 0 ? 1 : 0);
}

Value bitand_(const FunctionArgs& a) {
    if (a[0].isNull() || a[1].isNull())
        return {};
    auto whole = [](const Value& v) { return static_cast<long long>(std::trunc(v.number())); };
    return Value(whole(a[0]) & whole(a[1]));
}

// Sort order of LISTAGG's keys: NULLs last unless asked first, numbers and dates by
// value, texts by their bytes.
int compareValues(const Value& x, const Value& y) {
    if (x.kind() == Value::Kind::Text && y.kind() == Value::Kind::Text)
        return x.text().compare(y.text());
    if (x.kind() == Value::Kind::Text || y.kind() == Value::Kind::Text)
        return x.toString().compare(y.toString());
    double a = x.number(), b = y.number();
    return a < b ? -1 : a > b ? 1 : 0;
}

// kdb_listagg(value, separator, key1, order1, key2, order2, ...); an order is 0 for
// ascending, +1 for descending, +2 when NULLs come first.
Value listagg(const std::vector<FunctionArgs>& rows) {
    std::vector<const FunctionArgs*> kept;
    for (const FunctionArgs& r : rows)
        if (!r[0].isNull())
            kept.push_back(&r);
    if (kept.empty())
        return {};
    std::stable_sort(kept.begin(), kept.end(), [](const FunctionArgs* p, const FunctionArgs* q) {
        for (std::size_t k = 2; k + 1 < p->size(); k += 2) {
            int order = static_cast<int>((*p)[k + 1].number());
            bool descending = order & 1, nullsFirst = order & 2;
            const Value &x = (*p)[k], &y = (*q)[k];
            if (x.isNull() != y.isNull())
                return x.isNull() == nullsFirst;
            if (x.isNull())
                continue;
            int c = compareValues(x, y);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
    const Value& separator = (*kept.front())[1];
    std::string sep = separator.isNull()                      ? ""
                      : separator.kind() == Value::Kind::Text ? separator.text()
                                                              : separator.toString();
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Value& v = (*kept[i])[0];
        if (i)
            out += sep;
        out += v.kind() == Value::Kind::Text ? v.text() : v.toString();
    }
    return Value(std::move(out));
}

// TRIM(LEADING|TRAILING|BOTH c FROM s): kdb_trim_from(mode, s, c), c one character.
Value trimFrom(const FunctionArgs& a) {
    if (a[1].isNull() || a[2].isNull())
        return {};
    std::string s = a[1].kind() == Value::Kind::Text ? a[1].text() : a[1].toString();
    std::string c = a[2].kind() == Value::Kind::Text ? a[2].text() : a[2].toString();
    std::size_t characters = 0;
    for (char b : c)
        characters += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    if (characters != 1)
        throw oraError(ora::TrimSetOneCharacter, "trim set should have only one character");
    const std::string& mode = a[0].text();
    std::size_t b = 0, e = s.size();
    if (mode != "TRAILING")
        while (b < e && s.compare(b, c.size(), c) == 0)
            b += c.size();
    if (mode != "LEADING")
        while (e >= b + c.size() && s.compare(e - c.size(), c.size(), c) == 0)
            e -= c.size();
    if (b == e)
        return {};
    return Value(s.substr(b, e - b));
}

// NVL and NVL2 when an argument is converted: unlike the storage's CASE, a call
// evaluates every argument, so a conversion fails whichever argument is returned, as in
// Oracle.
Value nvl(const FunctionArgs& a) {
    return a[0].isNull() ? a[1] : a[0];
}

Value nvl2(const FunctionArgs& a) {
    return a[0].isNull() ? a[2] : a[1];
}

// ROWNUM in a condition that is not a plain bound: the statement counts the rows that
// passed its condition so far, per execution. kdb_rownum_reset(token) starts a count,
// kdb_rownum_next(token) is the number the row at hand would get, and
// kdb_rownum_accept(token, passed) gives it that number when its condition held. A
// second argument of kdb_rownum_reset only ties the start to the row of an outer query.
std::map<std::string, long long>& rowCounts() {
    thread_local std::map<std::string, long long> counts;
    return counts;
}

Value rownumReset(const FunctionArgs& a) {
    rowCounts()[a[0].text()] = 0;
    return Value(1);
}

Value rownumNext(const FunctionArgs& a) {
    return Value(rowCounts()[a[0].text()] + 1);
}

Value rownumCurrent(const FunctionArgs& a) {
    return Value(rowCounts()[a[0].text()]);
}

Value rownumAccept(const FunctionArgs& a) {
    if (a[1].isNull() || a[1].number() == 0)
        return Value(0);
    ++rowCounts()[a[0].text()];
    return Value(1);
}

// How many rows a plain ROWNUM bound lets through: kdb_rownum_limit(op, value, ...)
// for conditions "ROWNUM op value" joined by AND; -1 when it stops none. Rows are
// numbered as they pass, so the count stops at the first number the condition refuses.
Value rownumLimit(const FunctionArgs& a) {
    long long limit = -1;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        const std::string& op = a[i].text();
        long long m = -1;
        if (a[i + 1].isNull()) {
            m = 0;
        } else {
            double v = a[i + 1].number();
            if (op == "<=")
                m = v < 1 ? 0 : static_cast<long long>(std::floor(v));
            else if (op == "<")
                m = v <= 1 ? 0 : static_cast<long long>(std::ceil(v)) - 1;
            else if (op == "=")
                m = v == 1 ? 1 : 0;
            else if (op == ">=")
                m = v <= 1 ? -1 : 0;
            else if (op == ">")
                m = v < 1 ? -1 : 0;
            else if (v == 1)
                m = 0; // <>
            else if (v > 1 && v == std::floor(v))
                m = static_cast<long long>(v) - 1;
        }
        if (m >= 0 && (limit < 0 || m < limit))
            limit = m;
    }
    return Value(limit);
}

std::vector<TableFunction> makeTable() {
    std::vector<TableFunction> table;
    table.push_back({"LNNVL", "kdb_lnnvl", 1, 1, ColumnType::Number, lnnvl});
    table.push_back({"BITAND", "kdb_bitand", 2, 2, ColumnType::Number, bitand_});
    addRegexFunctions(table);
    addMathFunctions(table);
    table.push_back({"", "kdb_trim_from", 3, 3, ColumnType::Varchar2, trimFrom});
    table.push_back({"", "kdb_nvl", 2, 2, ColumnType::Unknown, nvl});
    table.push_back({"", "kdb_nvl2", 3, 3, ColumnType::Unknown, nvl2});
    table.push_back({"", "kdb_rownum_limit", 2, -1, ColumnType::Number, rownumLimit});
    // Declared deterministic so the storage evaluates it once, before reading rows.
    table.push_back({"", "kdb_rownum_reset", 1, 2, ColumnType::Number, rownumReset});
    table.push_back({"", "kdb_rownum_next", 1, 1, ColumnType::Number, rownumNext, false});
    table.push_back({"", "kdb_rownum_current", 1, 1, ColumnType::Number, rownumCurrent, false});
    table.push_back({"", "kdb_rownum_accept", 2, 2, ColumnType::Number, rownumAccept, false});
    return table;
}

} // namespace

const std::vector<TableFunction>& tableFunctions() {
    static const std::vector<TableFunction> table = makeTable();
    return table;
}

const TableFunction* findTableFunction(std::string_view oracleName) {
    for (const TableFunction& f : tableFunctions())
        if (!f.oracleName.empty() && f.oracleName == oracleName)
            return &f;
    return nullptr;
}

const std::vector<TableAggregate>& tableAggregates() {
    static const std::vector<TableAggregate> aggregates = {{"kdb_listagg", -1, listagg}};
    return aggregates;
}

} // namespace kdb::sql
