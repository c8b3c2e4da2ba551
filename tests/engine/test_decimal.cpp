// The engine's decimal number: reading, printing, arithmetic at the edges of its 38
// digits and range, and the conversions from and to double.
#include "engine/kdb.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

using kdb::Decimal;

// With no format or precision given, std::to_chars writes the shortest text that reads back as the
// same double, so this serves as the oracle that Decimal's own conversion is checked against. The
// 64-byte buffer is never filled by a double's shortest form, and the result's error code is not
// examined.
std::string shortest(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// The cases pin down how numbers print. A leading zero before the point is dropped, as in "-.5".
// Trailing zeros go. Large or tiny values use the "1E+50" form. A 39-digit input is rounded to 38
// significant digits, so its last digits 789 become 790. 1e-131 underflows to zero.
TEST(Decimal, ReadsAndPrintsAsOracle) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},
        {"  12.50 ", "12.5"},
        {"-0.5", "-.5"},
        {"+.25", ".25"},
        {"1e3", "1000"},
        {"1.5E-3", ".0015"},
        {"000123.4500", "123.45"},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901234567890123456789", "123456789012345678901234567890123456790"},
        {"1e50", "1E+50"},
        {"-1.25e-45", "-1.25E-45"},
        {"1e-131", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decimal::parse(c.in).toString(), c.out) << c.in;
    // tryParse gives a false result for malformed text instead of throwing. The list includes hex,
    // inf and nan, which are all refused.
    for (const char* bad : {"", " ", "-", ".", "1.2.3", "1e", "12a", "0x10", "inf", "nan", "1 2"})
        EXPECT_FALSE(Decimal::tryParse(bad)) << bad;
    // 9.99e125 must still parse. The catch checks only the error code, so FAIL is reached only
    // when neither call throws.
    try {
        Decimal::parse("9.99e125");
        Decimal::parse("1e126");
        FAIL() << "1E+126 is past the range";
    } catch (const kdb::Error& e) {
        EXPECT_EQ(e.code(), kdb::ora::NumericOverflow);
    }
}

// Adding 1 to 38 nines gives 10^38, which still fits because its trailing zeros cost no digits.
// 1e30 plus 1e-30 would need 61 digits, so the small term is rounded away. The product has 40
// digits ending in 00, so it fits in 38 significant digits.
TEST(Decimal, ArithmeticIsExactWithin38Digits) {
    auto d = [](const char* s) { return Decimal::parse(s); };
    EXPECT_EQ((d("0.1") + d("0.2")).toString(), ".3");
    EXPECT_EQ((d("99999999999999999999999999999999999999") + d("1")).toString(),
              "100000000000000000000000000000000000000");
    EXPECT_EQ((d("1e30") + d("1e-30")).toString(), "1000000000000000000000000000000");
    EXPECT_EQ((d("12345678901234567890") * d("98765432109876543210")).toString(),
              "1219326311370217952237463801111263526900");
    EXPECT_EQ((d("1") / d("3")).toString(), "." + std::string(38, '3'));
    EXPECT_EQ((d("2") / d("3")).significantDigits(), 38);
    // divide reports through its out-parameter whether the quotient was exact. 1/8 is exactly
    // .125, while 2/3 had to be rounded.
    bool exact = false;
    EXPECT_EQ(Decimal::divide(d("1"), d("8"), &exact).toString(), ".125");
    EXPECT_TRUE(exact);
    Decimal::divide(d("2"), d("3"), &exact);
    EXPECT_FALSE(exact);
    EXPECT_LT(d("-2"), d("-1.5"));
    EXPECT_LT(d("1e-100"), d("1e100"));
    EXPECT_EQ(d("-1.5") <=> d("-1.50"), std::strong_ordering::equal);
    EXPECT_EQ(d("123.456").roundSignificant(4).toString(), "123.5");
    // toInt64 gives an empty result when the value does not fit. INT64_MAX fits but one more does
    // not. A value held with an exponent, such as 5e18, still converts. INT64_MIN fits even though
    // its magnitude is one past INT64_MAX.
    EXPECT_EQ(d("9223372036854775807").toInt64(), 9223372036854775807LL);
    EXPECT_FALSE(d("9223372036854775808").toInt64());
    EXPECT_FALSE(d("12345678901234567890123456789012345678e18").toInt64());
    EXPECT_EQ(d("5e18").toInt64(), 5000000000000000000LL);
    EXPECT_EQ(d("-9223372036854775808").toInt64(), INT64_MIN);
}

// Every double becomes the shortest decimal that reads back as it, the same text
// the standard library gives, and goes back to the same double.
TEST(Decimal, DoublesRoundTripThroughTheShortestDecimal) {
    // A fixed seed makes any failure repeat. Odd rounds use amounts with two decimals. Even rounds
    // use raw bit patterns, skipping non-finite values and magnitudes outside 1e-120 to 1e120,
    // which stay well inside the decimal's range.
    std::mt19937_64 random(20241216);
    std::uniform_int_distribution<long long> cents(-10000000000LL, 10000000000LL);
    for (int i = 0; i < 200000; ++i) {
        double d;
        if (i % 2) {
            d = static_cast<double>(cents(random)) / 100.0;
        } else {
            std::uint64_t bits = random();
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d) || std::fabs(d) > 1e120 || std::fabs(d) < 1e-120)
                continue;
        }
        Decimal x = Decimal::fromDouble(d);
        ASSERT_EQ(x, Decimal::parse(shortest(d))) << shortest(d);
        ASSERT_EQ(x.toDouble(), d) << shortest(d);
        ASSERT_EQ(x.exactDouble(), d) << shortest(d);
    }
}

// exactDouble gives a value only when that double converts back to the same decimal. Integers and
// fractions with more digits than a double carries fail, while a round value like 1e20 is held
// exactly.
TEST(Decimal, ExactDoubleOnlyWhenTheDoubleReadsBackTheSame) {
    struct Case {
        const char* digits;
        bool exact;
    };
    const Case cases[] = {
        {"0.3", true},
        {"999999999999999", true},
        {"-1234567890.12345", true},
        {"1E-125", true},
        {"9007199254740993", false},
        {"12345678901234567890", false},
        {"0.1234567890123456789", false},
        {"123456789012345678901234567890.12345678", false},
        {"100000000000000000000", true},
    };
    for (const Case& c : cases) {
        Decimal d = Decimal::parse(c.digits);
        EXPECT_EQ(d.exactDouble().has_value(), c.exact) << c.digits;
        if (c.exact) {
            EXPECT_EQ(Decimal::fromDouble(*d.exactDouble()), d) << c.digits;
        }
    }
}

} // namespace
