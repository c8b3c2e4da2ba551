// An exact decimal number with the range and precision of Oracle's NUMBER: up to 38
// significant digits, magnitudes from 1E-130 to below 1E+126.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kdb {

class Decimal {
public:
    using Coefficient = __int128;

    Decimal() = default;
    Decimal(long long n) : coefficient_(n) { normalise(); }
    Decimal(long n) : Decimal(static_cast<long long>(n)) {}
    Decimal(int n) : Decimal(static_cast<long long>(n)) {}

    // The shortest decimal that reads back as `d` (0.1 is 0.1, not its binary neighbour).
    // Infinities and NaN are ORA-01426.
    static Decimal fromDouble(double d);
    // A numeric literal: sign, digits, one point, exponent; blanks around are allowed.
    // Anything else is ORA-01722.
    static Decimal parse(std::string_view text);
    static std::optional<Decimal> tryParse(std::string_view text);

    double toDouble() const;
    // The nearest double when it reads back as this very number (every number of up to
    // 15 significant digits does); nothing when the double would change it.
    std::optional<double> exactDouble() const;
    // The value as a 64-bit integer when it is one.
    std::optional<long long> toInt64() const;
    int sign() const { return coefficient_ < 0 ? -1 : coefficient_ > 0 ? 1 : 0; }
    bool isZero() const { return coefficient_ == 0; }
    bool isInteger() const { return scale_ <= 0; }
    int significantDigits() const;
    // Position of the leading digit: 0 for 1..9, -1 for .1, 2 for 100.
    int exponent() const;
    // The decimal digits of the coefficient and the count of them after the point.
    std::string digitText() const;
    int scale() const { return scale_; }

    // Oracle's text of a number: "0.3" is ".3", no exponent unless it needs more than
    // 40 characters ("1E+50").
    std::string toString() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // 38 significant digits, rounded; ORA-01476 for a zero divisor.
    friend Decimal operator/(const Decimal& a, const Decimal& b) { return divide(a, b, nullptr); }
    // As operator/; `exact` tells whether the quotient needed no rounding.
    static Decimal divide(const Decimal& a, const Decimal& b, bool* exact);

    // MOD: the sign of the dividend (a - b * TRUNC(a / b)); a zero divisor gives `a`.
    Decimal mod(const Decimal& b) const;
    // REMAINDER: a - b * N, N the integer nearest a / b (ties to the even one).
    Decimal remainder(const Decimal& b) const;
    // To `places` digits after the point (negative: before it), half away from zero.
    Decimal round(int places) const;
    Decimal trunc(int places) const;
    // To `digits` significant digits, half away from zero.
    Decimal roundSignificant(int digits) const { return round(digits - 1 - exponent()); }
    Decimal floor() const;
    Decimal ceil() const;
    Decimal abs() const { return sign() < 0 ? -*this : *this; }

    friend bool operator==(const Decimal&, const Decimal&) = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    Decimal(Coefficient c, int scale) : coefficient_(c), scale_(scale) { normalise(); }
    // Removes trailing zeros, rounds to 38 digits, checks the range (ORA-01426 above it,
    // zero below it).
    void normalise();

    Coefficient coefficient_ = 0; // value = coefficient_ * 10^-scale_
    int scale_ = 0;
};

} // namespace kdb
