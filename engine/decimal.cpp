/*
 * Holds an exact decimal as a signed 128-bit coefficient times 10^-scale. Each constructor that
 * takes a coefficient and scale runs normalise, which strips trailing zeros, rounds to 38 digits
 * and enforces the exponent range: it throws above the range and turns values below it into zero.
 * Arithmetic aligns scales, works on the coefficients and sheds low digits one at a time while a
 * 128-bit result would overflow, then rebuilds through that constructor. Parsing and the double
 * conversions reach the same form. Because a normalised value has one coefficient and scale, the
 * defaulted == compares the fields directly.
 */
#include "engine/decimal.h"

#include "engine/kdb.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kdb {

namespace {

using Int = Decimal::Coefficient;
using UInt = unsigned __int128;

// A signed 128-bit integer reaches about 1.7E+38, so every 38-digit coefficient fits, with room
// for the carry one rounding step can add.
constexpr int kMaxDigits = 38;
constexpr int kMaxExponent = 125;  // 9.99...E+125 is the largest NUMBER
constexpr int kMinExponent = -130; // 1E-130 the smallest

// Holds 10^0 through 10^38. 10^38 still fits the unsigned 128-bit type, so dropDigits can index
// any k up to kMaxDigits.
constexpr std::array<UInt, 39> kPowers = [] {
    std::array<UInt, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// Every power of ten up to 1e22 is exact as a double, so one multiply or divide by an entry rounds
// only once.
constexpr double kDoublePowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Above 2^53 a double no longer holds every integer, so the coefficient paths that need exact
// integers stop here.
constexpr double kExactIntegers = 9007199254740992.0; // 2^53

UInt magnitude(Int c) {
    // The negation is done in the unsigned type, so even the most negative coefficient gets its
    // true magnitude.
    return c < 0 ? -static_cast<UInt>(c) : static_cast<UInt>(c);
}

Int withSign(UInt m, bool negative) {
    return negative ? -static_cast<Int>(m) : static_cast<Int>(m);
}

// Counts the decimal digits by comparing against successive powers. Zero gives 1, 999 gives 3 and
// 1000 gives 4.
int digitsOf(UInt m) {
    int d = 1;
    while (d < static_cast<int>(kPowers.size()) && m >= kPowers[static_cast<std::size_t>(d)])
        ++d;
    return d;
}

// c / 10^k, rounded half away from zero or truncated.
Int dropDigits(Int c, int k, bool round) {
    if (k <= 0)
        return c;
    // Every magnitude is below 1.7E+38, which is under half of 10^39, so zero is the right result
    // for both rounding and truncation.
    if (k > kMaxDigits)
        return 0;
    UInt m = magnitude(c), p = kPowers[static_cast<std::size_t>(k)];
    UInt q = m / p, r = m % p;
    // Rounding acts on the magnitude before the sign comes back, which makes it half away from
    // zero. For c = -1250 and k = 2: q = 12, r = 50, and 100 >= 100 gives 13, so the result is
    // -13.
    if (round && r * 2 >= p)
        ++q;
    return withSign(q, c < 0);
}

std::string unsignedText(UInt m) {
    if (m == 0)
        return "0";
    std::string s;
    // Values that fit 64 bits go through to_chars. Larger ones are peeled off one digit at a time,
    // lowest first, then reversed.
    if (m <= UINT64_MAX) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(m));
        return std::string(buf, r.ptr);
    }
    while (m > 0) {
        s.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    }
    std::reverse(s.begin(), s.end());
    return s;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

void Decimal::normalise() {
    // Zero always gets scale 0, so every zero compares equal under the defaulted ==.
    if (coefficient_ == 0) {
        scale_ = 0;
        return;
    }
    // Most numbers fit 64 bits: strip their zeros and check the range in 64-bit steps.
    if (coefficient_ >= INT64_MIN && coefficient_ <= INT64_MAX) {
        auto small = static_cast<long long>(coefficient_);
        // The coefficient is nonzero here, so the loop ends. Each zero removed lowers the scale,
        // which leaves the value unchanged.
        while (small % 10 == 0) {
            small /= 10;
            --scale_;
        }
        coefficient_ = small;
        // With at most 19 digits, scale >= -100 keeps the exponent at or below 18 + 100 = 118, and
        // scale <= 110 keeps it at or above -110.
        if (scale_ >= -100 && scale_ <= 110)
            return; // 19 digits at most: the exponent is well inside the range
    }
    int digits = digitsOf(magnitude(coefficient_));
    // The coefficient is cut to its 38 leading digits, rounded, and the scale is lowered by the
    // same count so the magnitude is kept. If rounding carries into a new leading digit, one more
    // digit goes.
    if (digits > kMaxDigits) {
        coefficient_ = dropDigits(coefficient_, digits - kMaxDigits, true);
        scale_ -= digits - kMaxDigits;
        if (digitsOf(magnitude(coefficient_)) > kMaxDigits) {
            coefficient_ = dropDigits(coefficient_, 1, true);
            --scale_;
        }
    }
    // Rounding can leave new trailing zeros (1999 dropped one digit becomes 200), so they are
    // stripped again.
    if (coefficient_ >= INT64_MIN && coefficient_ <= INT64_MAX) {
        auto small = static_cast<long long>(coefficient_);
        while (small % 10 == 0) {
            small /= 10;
            --scale_;
        }
        coefficient_ = small;
    } else {
        while (coefficient_ % 10 == 0) {
            coefficient_ /= 10;
            --scale_;
        }
    }
    // Checked last, on the final digits and scale. Too large throws NumericOverflow; too small
    // becomes zero.
    int exp = exponent();
    if (exp > kMaxExponent)
        throw oraError(ora::NumericOverflow);
    if (exp < kMinExponent) {
        coefficient_ = 0;
        scale_ = 0;
    }
}

int Decimal::significantDigits() const {
    return digitsOf(magnitude(coefficient_));
}

int Decimal::exponent() const {
    // For coefficient 123 and scale 5 (0.00123): 3 - 1 - 5 = -3.
    return significantDigits() - 1 - scale_;
}

std::string Decimal::digitText() const {
    return unsignedText(magnitude(coefficient_));
}

Decimal Decimal::fromDouble(double d) {
    if (!std::isfinite(d))
        throw oraError(ora::NumericOverflow);
    if (d == 0)
        return {};
    // Fast path for the common amounts: the fewest decimals k for which an integer
    // c / 10^k reads back as d. Both are exact doubles, so the division rounds once.
    double a = std::fabs(d);
    if (a < kExactIntegers && a >= 1e-6) {
        // Tries the fewest decimals first. For 0.1: at k = 0, c is 0; at k = 1, 0.1 * 10 gives 1.0
        // and 1 / 10 == 0.1, so the result is coefficient 1, scale 1.
        for (int k = 0; k <= 17; ++k) {
            double scaled = a * kDoublePowers[k];
            // Past 2^53 the nearest integer may itself be inexact, so the search stops.
            if (scaled >= kExactIntegers)
                break;
            double c = std::nearbyint(scaled);
            if (c / kDoublePowers[k] == a)
                return Decimal(withSign(static_cast<UInt>(static_cast<long long>(c)), d < 0), k);
        }
    }
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as d. parse then
    // takes it, exponent form included.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return parse(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::optional<Decimal> Decimal::tryParse(std::string_view text) {
    // Blanks are trimmed from both ends before anything else is read.
    std::size_t i = 0, e = text.size();
    while (i < e && isBlank(text[i]))
        ++i;
    while (e > i && isBlank(text[e - 1]))
        --e;
    bool negative = false;
    if (i < e && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    UInt coefficient = 0;
    // kept counts the stored significant digits. scale counts digit positions after the point.
    // digits counts every digit, so "0" and ".0" are accepted.
    int kept = 0, scale = 0, digits = 0;
    bool point = false, roundUp = false, dropped = false;
    for (; i < e; ++i) {
        char c = text[i];
        if (c == '.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        ++digits;
        // Leading zeros add nothing to the coefficient, but after the point they still move the
        // scale. ".005" gives scale 3 and coefficient 5.
        if (kept == 0 && c == '0') {
            if (point)
                ++scale;
            continue;
        }
        // Only 38 digits are stored. The first digit dropped decides the rounding. Dropped digits
        // before the point lower the scale so the magnitude is kept; those after it are ignored.
        if (kept < kMaxDigits) {
            coefficient = coefficient * 10 + static_cast<unsigned>(c - '0');
            ++kept;
            if (point)
                ++scale;
        } else {
            if (!dropped)
                roundUp = c >= '5';
            dropped = true;
            if (!point)
                --scale;
        }
    }
    if (digits == 0)
        return std::nullopt;
    long long exp = 0;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < e && (text[i] == '+' || text[i] == '-'))
            expNegative = text[i++] == '-';
        if (i == e)
            return std::nullopt;
        for (; i < e; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            // The exponent is clamped at 100000 so long exponent text cannot overflow. Values that
            // far out are thrown or zeroed later.
            exp = std::min<long long>(exp * 10 + (text[i] - '0'), 100000);
        }
        if (expNegative)
            exp = -exp;
    }
    // Anything left after the number and its exponent, such as "12abc", makes the text invalid.
    if (i != e)
        return std::nullopt;
    if (roundUp)
        ++coefficient;
    if (coefficient == 0)
        return Decimal();
    // Scales beyond plus or minus 100000 are far outside the allowed range. The large side becomes
    // zero here; the small side is clamped into int and then throws in normalise.
    long long s = static_cast<long long>(scale) - exp;
    if (s > 100000)
        return Decimal();
    return Decimal(withSign(coefficient, negative), static_cast<int>(std::max<long long>(s, -100000)));
}

Decimal Decimal::parse(std::string_view text) {
    if (auto d = tryParse(text))
        return *d;
    throw oraError(ora::InvalidNumber);
}

double Decimal::toDouble() const {
    if (coefficient_ == 0)
        return 0;
    UInt m = magnitude(coefficient_);
    // A coefficient below 2^53 and a power up to 1e22 are both exact doubles, so the single
    // division or multiplication is correctly rounded. Coefficient 15 with scale 1 gives 15 / 10 =
    // 1.5.
    if (m < static_cast<UInt>(kExactIntegers) && scale_ >= -22 && scale_ <= 22) {
        double c = static_cast<double>(coefficient_);
        return scale_ >= 0 ? c / kDoublePowers[scale_] : c * kDoublePowers[-scale_];
    }
    // Otherwise the text "digits e exponent" goes to from_chars, which rounds correctly.
    // Coefficient 123 with scale -300 becomes "123e300".
    std::string s = (coefficient_ < 0 ? "-" : "") + digitText() + "e" + std::to_string(-scale_);
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

std::optional<double> Decimal::exactDouble() const {
    double d = toDouble();
    // At most 15 digits always read back. Longer values are checked by a round trip, which == can
    // decide because both sides are normalised.
    if (magnitude(coefficient_) < kPowers[15] || fromDouble(d) == *this)
        return d;
    return std::nullopt;
}

std::optional<long long> Decimal::toInt64() const {
    if (scale_ > 0)
        return std::nullopt;
    // significantDigits - scale is the number of integer digits. A value with more than 19 cannot
    // fit in 64 bits.
    if (significantDigits() - scale_ > 19)
        return std::nullopt;
    UInt m = magnitude(coefficient_) * kPowers[static_cast<std::size_t>(-scale_)];
    // The negative side allows one more, because the most negative 64-bit integer has magnitude
    // 2^63.
    if (coefficient_ < 0 ? m > static_cast<UInt>(INT64_MAX) + 1 : m > static_cast<UInt>(INT64_MAX))
        return std::nullopt;
    return static_cast<long long>(withSign(m, coefficient_ < 0));
}

std::string Decimal::toString() const {
    if (coefficient_ == 0)
        return "0";
    std::string digits = digitText();
    int len = static_cast<int>(digits.size());
    std::string out = coefficient_ < 0 ? "-" : "";
    // There are three layouts. Coefficient 123 with scale -2 becomes "12300". Coefficient 12345
    // with scale 2 becomes "123.45". Coefficient 5 with scale 3 becomes ".005".
    if (scale_ <= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(-scale_), '0');
    } else if (scale_ < len) {
        out += digits.substr(0, static_cast<std::size_t>(len - scale_));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(len - scale_));
    } else {
        out += '.';
        out.append(static_cast<std::size_t>(scale_ - len), '0');
        out += digits;
    }
    // Past 40 characters the text switches to one leading digit plus an exponent of at least two
    // digits. Coefficient 1 with scale -50 would take 51 characters, so it becomes "1E+50".
    if (out.size() <= 40)
        return out;
    int exp = exponent();
    out = coefficient_ < 0 ? "-" : "";
    out += digits[0];
    if (len > 1)
        out += "." + digits.substr(1);
    std::string e = std::to_string(std::abs(exp));
    if (e.size() < 2)
        e.insert(e.begin(), '0');
    return out + (exp < 0 ? "E-" : "E+") + e;
}

Decimal Decimal::operator-() const {
    Decimal r = *this;
    r.coefficient_ = -coefficient_;
    return r;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.coefficient_ == 0)
        return b;
    if (b.coefficient_ == 0)
        return a;
    Int x = a.coefficient_, y = b.coefficient_;
    int sx = a.scale_, sy = b.scale_;
    // After the swap, x has the smaller scale, which is the coarser operand.
    if (sx > sy) {
        std::swap(x, y);
        std::swap(sx, sy);
    }
    // Bring the coarser operand to the finer scale as far as 38 digits allow; the
    // finer one gives up the digits that still do not fit.
    int up = std::min(sy - sx, kMaxDigits - digitsOf(magnitude(x)));
    // For 5 + 1E-40: up = min(40, 37) = 37, so x = 5E+37 and sx = 37. y rounds away to 0, and the
    // sum is 5.
    x *= static_cast<Int>(kPowers[static_cast<std::size_t>(up)]);
    sx += up;
    y = dropDigits(y, sy - sx, true);
    Int sum;
    // While the 128-bit sum overflows, both operands drop a rounded digit and the scale falls by
    // one.
    while (__builtin_add_overflow(x, y, &sum)) {
        x = dropDigits(x, 1, true);
        y = dropDigits(y, 1, true);
        --sx;
    }
    return Decimal(sum, sx);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    Int x = a.coefficient_, y = b.coefficient_;
    int scale = a.scale_ + b.scale_;
    Int product;
    // While the product overflows, the factor with more digits drops a rounded digit, and each
    // drop lowers the scale by one.
    while (__builtin_mul_overflow(x, y, &product)) {
        if (digitsOf(magnitude(x)) >= digitsOf(magnitude(y)))
            x = dropDigits(x, 1, true);
        else
            y = dropDigits(y, 1, true);
        --scale;
    }
    return Decimal(product, scale);
}

Decimal Decimal::divide(const Decimal& a, const Decimal& b, bool* exact) {
    if (b.coefficient_ == 0)
        throw oraError(ora::DivisorZero);
    // This is set before the zero-dividend return, so 0 / b counts as exact.
    if (exact)
        *exact = true;
    if (a.coefficient_ == 0)
        return {};
    UInt x = magnitude(a.coefficient_), y = magnitude(b.coefficient_);
    int scale = a.scale_ - b.scale_;
    // A divisor of at most 37 digits keeps every partial remainder times 10 in range.
    int yDigits = digitsOf(y);
    // A 38-digit divisor is rounded to 37 digits and the scale is adjusted. The rounding makes the
    // quotient inexact.
    if (yDigits > kMaxDigits - 1) {
        y = magnitude(dropDigits(static_cast<Int>(y), yDigits - (kMaxDigits - 1), true));
        scale += yDigits - (kMaxDigits - 1);
    }
    // The dividend is widened to 38 digits, so the first quotient already carries most of the
    // precision.
    int up = kMaxDigits - digitsOf(x);
    x *= kPowers[static_cast<std::size_t>(up)];
    scale += up;
    UInt q = x / y, r = x % y;
    // Long division adds one digit per step until the remainder is zero or the quotient reaches 38
    // digits. For 1 / 3: x = 1E+37, q has 37 threes, and one more step gives 38 threes with scale
    // 38.
    while (r != 0 && q < kPowers[kMaxDigits - 1]) {
        r *= 10;
        q = q * 10 + r / y;
        r %= y;
        ++scale;
    }
    if (exact)
        *exact = r == 0 && yDigits <= kMaxDigits - 1;
    // The next quotient digit decides the rounding. The sign is applied afterwards, so ties round
    // away from zero.
    if (r != 0 && (r * 10) / y >= 5)
        ++q;
    return Decimal(withSign(q, (a.coefficient_ < 0) != (b.coefficient_ < 0)), scale);
}

namespace {

// a and b on one scale (x, y, scale) when both fit in 38 digits.
bool align(Int ac, int as, Int bc, int bs, Int& x, Int& y, int& scale) {
    scale = std::max(as, bs);
    int ux = scale - as, uy = scale - bs;
    // Returns false without touching x or y when raising either coefficient to the common scale
    // would need more than 38 digits.
    if (digitsOf(magnitude(ac)) + ux > kMaxDigits || digitsOf(magnitude(bc)) + uy > kMaxDigits)
        return false;
    x = ac * static_cast<Int>(kPowers[static_cast<std::size_t>(ux)]);
    y = bc * static_cast<Int>(kPowers[static_cast<std::size_t>(uy)]);
    return true;
}

} // namespace

Decimal Decimal::mod(const Decimal& b) const {
    // Dividing by zero is allowed here and returns the dividend unchanged.
    if (b.coefficient_ == 0)
        return *this;
    if (coefficient_ == 0)
        return {};
    Int x, y;
    int scale;
    // % truncates toward zero, so the result takes the dividend's sign. 7.5 mod 2 aligns to 75 %
    // 20 = 15 at scale 1, which is 1.5.
    if (align(coefficient_, scale_, b.coefficient_, b.scale_, x, y, scale))
        return Decimal(x % y, scale);
    // A dividend far larger than the divisor: its coefficient times a power of ten,
    // reduced one power at a time, stays exact.
    if (scale_ < b.scale_ && digitsOf(magnitude(b.coefficient_)) < kMaxDigits) {
        UInt m = magnitude(b.coefficient_);
        UInt r = magnitude(coefficient_) % m;
        // The dividend's coefficient is scaled to the divisor's scale.
        for (int i = scale_; i < b.scale_; ++i)
            r = (r * 10) % m;
        return Decimal(withSign(r, coefficient_ < 0), b.scale_);
    }
    // The general case goes through a rounded quotient, truncated to an integer.
    return *this - b * (*this / b).trunc(0);
}

Decimal Decimal::remainder(const Decimal& b) const {
    if (b.coefficient_ == 0)
        throw oraError(ora::DivisorZero);
    Int x, y;
    int scale;
    // When alignment fails, a tie shows as a fraction of exactly .5. There, an odd rounded value
    // is swapped for the truncation: 2.5 rounds to 3, which is odd, so 2 is used.
    if (!align(coefficient_, scale_, b.coefficient_, b.scale_, x, y, scale)) {
        Decimal q = *this / b;
        Decimal n = q.round(0);
        if ((q - q.trunc(0)).abs() == Decimal(5, 1) && n.mod(2) != Decimal())
            n = q.trunc(0);
        return *this - b * n;
    }
    // The truncated quotient gives a remainder with the dividend's sign. If twice it exceeds the
    // divisor, or equals it with an odd q, r moves across by one divisor. For 7 and 2: q = 3, r =
    // 1, a tie with odd q, so r = -1. For 5 and 2: q = 2, so r stays 1.
    Int q = x / y, r = x % y;
    UInt twice = magnitude(r) * 2, divisor = magnitude(y);
    if (twice > divisor || (twice == divisor && q % 2 != 0))
        r += r > 0 ? -static_cast<Int>(divisor) : static_cast<Int>(divisor);
    return Decimal(r, scale);
}

Decimal Decimal::round(int places) const {
    // A value with no more digits than places asked for is already exact.
    if (scale_ <= places)
        return *this;
    // 1.25 rounded to 1 place drops one digit of 125, giving 13 at scale 1, which is 1.3. 1250
    // rounded to -2 places turns coefficient 125 with scale -1 into 13 with scale -2, which is
    // 1300.
    return Decimal(dropDigits(coefficient_, scale_ - places, true), places);
}

Decimal Decimal::trunc(int places) const {
    if (scale_ <= places)
        return *this;
    return Decimal(dropDigits(coefficient_, scale_ - places, false), places);
}

Decimal Decimal::floor() const {
    Decimal t = trunc(0);
    // trunc moves toward zero, so only negative non-integers step down: -1.5 becomes -1, then -2.
    return t != *this && sign() < 0 ? t - Decimal(1) : t;
}

Decimal Decimal::ceil() const {
    Decimal t = trunc(0);
    return t != *this && sign() > 0 ? t + Decimal(1) : t;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Signs are compared first. Between nonzero values of one sign, a higher leading-digit
    // position means a larger magnitude, and that order is reversed for negatives. For example, 99
    // has exponent 1 and 100 has exponent 2.
    if (a.sign() != b.sign())
        return a.sign() <=> b.sign();
    if (a.sign() == 0)
        return std::strong_ordering::equal;
    int ea = a.exponent(), eb = b.exponent();
    if (ea != eb)
        return a.sign() > 0 ? ea <=> eb : eb <=> ea;
    // When the exponents match, the sign of the difference settles the order.
    return (a - b).sign() <=> 0;
}

} // namespace kdb
