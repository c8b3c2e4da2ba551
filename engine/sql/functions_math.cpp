// The transcendental functions: LN, LOG, EXP, the trigonometric and hyperbolic ones.
// They compute in binary floating point and keep 15 significant digits, as a quotient
// that does not end does, so EXP(LN(5)) is 5. An argument outside the function's
// domain is ORA-01428 naming it, a result too large for a NUMBER ORA-01426.
#include "engine/sql/function_table.h"

#include <cmath>

namespace kdb::sql {
namespace {

Error outOfRange(const Value& argument) {
    return oraError(ora::ArgumentOutOfRange, "argument '" + argument.toString() + "' is out of range");
}

Value result(double r) {
    if (!std::isfinite(r))
        throw oraError(ora::NumericOverflow);
    return Value(Decimal::fromDouble(r).roundSignificant(15));
}

// A function of one number defined where `inDomain` holds.
template <double (*F)(double)> FunctionBody unary(bool (*inDomain)(double)) {
    return [inDomain](const FunctionArgs& a) -> Value {
        if (a[0].isNull())
            return {};
        double x = a[0].number();
        if (!inDomain(x))
            throw outOfRange(a[0]);
        return result(F(x));
    };
}

bool anywhere(double) {
    return true;
}
bool positive(double x) {
    return x > 0;
}
bool unitInterval(double x) {
    return x >= -1 && x <= 1;
}

double ln(double x) {
    return std::log(x);
}
double exp_(double x) {
    return std::exp(x);
}
double sin_(double x) {
    return std::sin(x);
}
double cos_(double x) {
    return std::cos(x);
}
double tan_(double x) {
    return std::tan(x);
}
double asin_(double x) {
    return std::asin(x);
}
double acos_(double x) {
    return std::acos(x);
}
double atan_(double x) {
    return std::atan(x);
}
double sinh_(double x) {
    return std::sinh(x);
}
double cosh_(double x) {
    return std::cosh(x);
}
double tanh_(double x) {
    return std::tanh(x);
}

// LOG(base, x): the base positive and not 1, x positive.
Value log_(const FunctionArgs& a) {
    if (a[0].isNull() || a[1].isNull())
        return {};
    double base = a[0].number(), x = a[1].number();
    if (base <= 0 || base == 1)
        throw outOfRange(a[0]);
    if (x <= 0)
        throw outOfRange(a[1]);
    return result(std::log(x) / std::log(base));
}

Value atan2_(const FunctionArgs& a) {
    if (a[0].isNull() || a[1].isNull())
        return {};
    return result(std::atan2(a[0].number(), a[1].number()));
}

} // namespace

void addMathFunctions(std::vector<TableFunction>& table) {
    auto add = [&](const char* name, const char* storage, FunctionBody body) {
        table.push_back({name, storage, 1, 1, ColumnType::Number, std::move(body)});
    };
    add("LN", "kdb_ln", unary<ln>(positive));
    add("EXP", "kdb_exp", unary<exp_>(anywhere));
    add("SIN", "kdb_sin", unary<sin_>(anywhere));
    add("COS", "kdb_cos", unary<cos_>(anywhere));
    add("TAN", "kdb_tan", unary<tan_>(anywhere));
    add("ASIN", "kdb_asin", unary<asin_>(unitInterval));
    add("ACOS", "kdb_acos", unary<acos_>(unitInterval));
    add("ATAN", "kdb_atan", unary<atan_>(anywhere));
    add("SINH", "kdb_sinh", unary<sinh_>(anywhere));
    add("COSH", "kdb_cosh", unary<cosh_>(anywhere));
    add("TANH", "kdb_tanh", unary<tanh_>(anywhere));
    table.push_back({"LOG", "kdb_log", 2, 2, ColumnType::Number, log_});
    table.push_back({"ATAN2", "kdb_atan2", 2, 2, ColumnType::Number, atan2_});
}

} // namespace kdb::sql
