// The signature table of the server functions and their installation. The SQL text of
// each family lives in its own file: postgres_functions_numbers.cpp (exact decimal
// arithmetic, number functions, number format models, aggregates),
// postgres_functions_text.cpp (strings, regular expressions) and
// postgres_functions_dates.cpp (date arithmetic, date formats, the session's clock).
#include "engine/backend/postgres_functions.h"

#include <algorithm>

namespace kdb::backend {

// The SQL of each family, in the order it is installed: later families call the
// helpers of earlier ones.
std::string_view serverNumberFunctionsSql();
std::string_view serverTextFunctionsSql();
std::string_view serverDateFunctionsSql();

namespace {

// One-letter aliases of the server types keep each row of the table below on one line; they are
// used only by makeTable.
constexpr ServerType N = ServerType::Numeric, T = ServerType::Text, A = ServerType::Any,
                     B = ServerType::Bytea;

// Each row gives a function's storage name, its parameter types, a flag and its result type. The
// flag is true only for kdb_concat, kdb_greatest, kdb_least and kdb_rownum_limit, whose rows each
// list a single parameter type. Rows with A take or return a value of any type, such as kdb_nvl
// and kdb_trunc.
std::vector<ServerFunction> makeTable() {
    return {
        // Text helper: a value as the engine writes it.
        {"kdb_text", {A}, false, T},
        // Numbers.
        {"kdb_add", {N, N}, false, N},
        {"kdb_sub", {N, N}, false, N},
        {"kdb_mul", {N, N}, false, N},
        {"kdb_div", {N, N}, false, N},
        {"kdb_mod", {N, N}, false, N},
        {"kdb_remainder", {N, N}, false, N},
        {"kdb_neg", {N}, false, N},
        {"kdb_abs", {N}, false, N},
        {"kdb_sign", {N}, false, N},
        {"kdb_floor", {N}, false, N},
        {"kdb_ceil", {N}, false, N},
        {"kdb_round", {N, N}, false, N},
        {"kdb_trunc", {A, A}, false, N},
        {"kdb_power", {N, N}, false, N},
        {"kdb_sqrt", {N}, false, N},
        {"kdb_ln", {N}, false, N},
        {"kdb_log", {N, N}, false, N},
        {"kdb_exp", {N}, false, N},
        {"kdb_sin", {N}, false, N},
        {"kdb_cos", {N}, false, N},
        {"kdb_tan", {N}, false, N},
        {"kdb_asin", {N}, false, N},
        {"kdb_acos", {N}, false, N},
        {"kdb_atan", {N}, false, N},
        {"kdb_atan2", {N, N}, false, N},
        {"kdb_sinh", {N}, false, N},
        {"kdb_cosh", {N}, false, N},
        {"kdb_tanh", {N}, false, N},
        {"kdb_bitand", {N, N}, false, N},
        {"kdb_number", {A}, false, N},
        {"kdb_number_in", {A}, false, N},
        {"kdb_to_number", {A, T, T}, false, N},
        {"kdb_cast_number", {A, N, N}, false, N},
        {"kdb_cast_text", {A, N, N}, false, T},
        // Strings.
        {"kdb_concat", {T}, true, T},
        {"kdb_substr", {T, N, N}, false, T},
        {"kdb_instr", {T, T, N, N}, false, N},
        {"kdb_length", {T}, false, N},
        {"kdb_upper", {T}, false, T},
        {"kdb_lower", {T}, false, T},
        {"kdb_initcap", {T}, false, T},
        {"kdb_lpad", {T, N, T}, false, T},
        {"kdb_rpad", {T, N, T}, false, T},
        {"kdb_trim", {T, T}, false, T},
        {"kdb_ltrim", {T, T}, false, T},
        {"kdb_rtrim", {T, T}, false, T},
        {"kdb_trim_from", {T, T, T}, false, T},
        {"kdb_replace", {T, T, T}, false, T},
        {"kdb_translate", {T, T, T}, false, T},
        {"kdb_chr", {N}, false, T},
        {"kdb_ascii", {T}, false, N},
        {"kdb_hextoraw", {A}, false, B},
        {"kdb_rawtohex", {A}, false, T},
        {"kdb_regexp_like", {T, T, T}, false, N},
        {"kdb_regexp_substr", {T, T, N, N, T, N}, false, T},
        {"kdb_regexp_instr", {T, T, N, N, N, T, N}, false, N},
        {"kdb_regexp_replace", {T, T, T, N, N, T}, false, T},
        {"kdb_regexp_count", {T, T, N, T}, false, N},
        // Choices and predicates.
        {"kdb_nvl", {A, A}, false, A},
        {"kdb_nvl2", {A, A, A}, false, A},
        {"kdb_greatest", {A}, true, A},
        {"kdb_least", {A}, true, A},
        {"kdb_lnnvl", {N}, false, N},
        // Dates and conversions.
        {"kdb_datetext", {A}, false, T},
        {"kdb_date_in", {A}, false, N},
        {"kdb_to_char", {A, T, T}, false, T},
        {"kdb_to_char_date", {A, T, T}, false, T},
        {"kdb_to_date", {A, T, T}, false, N},
        {"kdb_add_months", {A, N}, false, N},
        {"kdb_months_between", {A, A}, false, N},
        {"kdb_last_day", {A}, false, N},
        {"kdb_next_day", {A, A}, false, N},
        {"kdb_round_date", {A, T}, false, N},
        {"kdb_trunc_date", {A, T}, false, N},
        // The session.
        {"kdb_sysdate", {}, false, N},
        {"kdb_user", {}, false, T},
        {"kdb_date_language", {}, false, T},
        {"kdb_nextval", {T}, false, N},
        {"kdb_currval", {T}, false, N},
        {"kdb_rownum_reset", {T, A}, false, N},
        {"kdb_rownum_next", {T}, false, N},
        {"kdb_rownum_current", {T}, false, N},
        {"kdb_rownum_accept", {T, N}, false, N},
        {"kdb_rownum_limit", {T}, true, N},
        // Aggregates.
        {"kdb_sum", {N}, false, N},
        {"kdb_avg", {N}, false, N},
        {"kdb_median", {N}, false, N},
    };
}

} // namespace

const std::vector<ServerFunction>& serverFunctions() {
    // A function-local static is built by the first call only, and C++ makes that first
    // initialisation thread-safe. It lives until the program ends, so the references and pointers
    // that serverFunctions and serverFunction hand out never dangle.
    static const std::vector<ServerFunction> table = makeTable();
    return table;
}

const ServerFunction* serverFunction(std::string_view storageName) {
    const auto& table = serverFunctions();
    // This is a linear scan that compares each row's name with the given name, exactly and
    // case-sensitively, and stops at the first match. For example, "kdb_add" finds its row, while
    // "KDB_ADD" or "kdb_add " find none.
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const ServerFunction& f) { return f.name == storageName; });
    // The result points into the static table, so callers may keep it. A null pointer tells the
    // caller that the name is no server function of the table.
    return it == table.end() ? nullptr : &*it;
}

// The families run in a fixed order, numbers, then text, then dates, because later families call
// helpers that earlier ones define. If one execute throws, the loop stops and the later families
// are not installed.
void installServerFunctions(Connection& connection) {
    for (std::string_view family :
         {serverNumberFunctionsSql(), serverTextFunctionsSql(), serverDateFunctionsSql()})
        connection.execute(family);
}

} // namespace kdb::backend
