/*
 * Checks MinerNumber, an amount held as its base 10 logarithm so that it can grow far beyond a
 * double, with zero as a separate state that has no logarithm. Most tests are tables that build
 * amounts with n() or logged() and compare logarithms, since value() cannot express the largest
 * ones. The formatting table is shared by two tests, one in the current locale and one in a German
 * locale. The JSON and savable() tests belong together: savable() must bring an amount within the
 * bounds that fromJson() accepts.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "games/arcade/ArcadeJson.h"
#include "games/idle/MinerNumber.h"

namespace lumetto {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

MinerNumber n(double amount) { return MinerNumber(amount); }
// Reaches amounts no double can hold: logged(400) is 10^400.
MinerNumber logged(double log) { return MinerNumber::fromLog(log); }

// Bad input becomes zero instead of an error. The amount 1 has logarithm 0, so a logarithm of 0
// must not be mistaken for the amount zero.
TEST(MinerNumber, ConstructionKeepsOnlyPositiveFiniteAmounts) {
    for (double bad : {0.0, -5.0, inf, -inf, nan}) EXPECT_TRUE(n(bad).isZero()) << bad;
    EXPECT_EQ(n(1).logValue(), 0.0);
    EXPECT_EQ(MinerNumber::one().logValue(), 0.0);
    EXPECT_DOUBLE_EQ(*n(1000).logValue(), 3);
    EXPECT_TRUE(logged(inf).isZero());
    EXPECT_TRUE(logged(nan).isZero());
}

TEST(MinerNumber, ArithmeticTable) {
    struct Case {
        const char* name;
        MinerNumber result;
        // Empty when the result must be zero, which has no logarithm to compare.
        std::optional<double> expectedLog;
    };
    // Multiplying adds logarithms, so 10^300 × 10^300 gives 600, although the product would
    // overflow a double. Subtraction stops at zero, as in 5 - 7, and dividing by zero gives zero.
    // Zero to the power 0 stays zero, while 2 to the power 0 is 1, logarithm 0. Flooring forgives
    // rounding error: 2.9999999999 counts as 3, but 7.5 becomes 7.
    const Case cases[] = {
        {"zero + x", MinerNumber().adding(n(7)), std::log10(7.0)},
        {"x + zero", n(7).adding(MinerNumber()), std::log10(7.0)},
        {"2 + 3", n(2).adding(n(3)), std::log10(5.0)},
        {"x - x", n(42).subtracting(n(42)), std::nullopt},
        {"100 - 1", n(100).subtracting(n(1)), std::log10(99.0)},
        {"5 - 7", n(5).subtracting(n(7)), std::nullopt},
        {"zero - 3", MinerNumber().subtracting(n(3)), std::nullopt},
        {"3 - zero", n(3).subtracting(MinerNumber()), std::log10(3.0)},
        {"10^300 × 10^300", logged(300).multiplied(logged(300)), 600},
        {"x × zero", n(3).multiplied(MinerNumber()), std::nullopt},
        {"x / zero", n(3).divided(MinerNumber()), std::nullopt},
        {"zero / x", MinerNumber().divided(n(3)), std::nullopt},
        {"10 / 4", n(10).divided(n(4)), std::log10(2.5)},
        {"zero ^ 0", MinerNumber().power(0), std::nullopt},
        {"2 ^ 0", n(2).power(0), 0},
        {"10 ^ 2.5", n(10).power(2.5), 2.5},
        {"overflowing power", logged(1e300).power(1e300), std::nullopt},
        {"floored 2.9999999999", n(2.9999999999).floored(), std::log10(3.0)},
        {"floored 7.5", n(7.5).floored(), std::log10(7.0)},
        {"floored 0.3", n(0.3).floored(), std::nullopt},
        {"floored zero", MinerNumber().floored(), std::nullopt},
        {"floored 10^16 + 0.5", n(1e16 + 0.5).floored(), std::log10(1e16 + 0.5)},
    };
    for (const Case& c : cases) {
        if (!c.expectedLog) {
            EXPECT_TRUE(c.result.isZero()) << c.name;
        } else {
            // Stops before the next line would dereference an empty optional.
            ASSERT_FALSE(c.result.isZero()) << c.name;
            EXPECT_NEAR(*c.result.logValue(), *c.expectedLog, 1e-12) << c.name;
        }
    }
    // Large amounts are returned as they are, not floored.
    const MinerNumber big = n(1e16 + 0.5);
    EXPECT_EQ(big.floored(), big);
}

// Zero sorts below every other amount and equals itself. The operators compare exactly, while
// isAtMost, used for affordability, forgives a tiny excess.
TEST(MinerNumber, ComparisonAndAffordability) {
    EXPECT_EQ(MinerNumber(), MinerNumber());
    EXPECT_NE(MinerNumber(), n(1));
    EXPECT_LT(MinerNumber(), n(0.001));
    EXPECT_FALSE(MinerNumber() < MinerNumber());
    EXPECT_LE(MinerNumber(), MinerNumber());
    EXPECT_GT(n(3), n(2));
    EXPECT_GE(n(3), n(3));

    EXPECT_TRUE(MinerNumber().isAtMost(MinerNumber()));
    EXPECT_TRUE(MinerNumber().isAtMost(n(5)));
    EXPECT_FALSE(n(1).isAtMost(MinerNumber()));
    EXPECT_TRUE(n(5).isAtMost(n(5)));
    EXPECT_FALSE(n(5.01).isAtMost(n(5)));
    // A relative excess of 1e-13 is rounding error, not a higher price.
    const MinerNumber balance = n(123456789);
    // The price is raised by about 4.3e-14 in the logarithm. Doubles near 8.09 lie about 1.8e-15
    // apart, so the difference survives the addition and the strict comparison below still sees
    // it.
    const MinerNumber price = MinerNumber::fromLog(*balance.logValue() + std::log10(1 + 1e-13));
    EXPECT_GT(price, balance);
    EXPECT_TRUE(price.isAtMost(balance));
}

// Prices go up to the next round figure and stay put if they are one already. The step is 1 below
// 10 (7.2 gives 8), 5 below 100 (11 gives 15), and above that two leading digits are kept (1234
// gives 1300, 98765 gives 99000).
TEST(MinerNumber, RoundedPriceTable) {
    struct Case {
        double amount;
        double price;
    };
    const Case cases[] = {
        {1, 1},   {7.2, 8},     {5, 5},       {9.9999999999, 10}, {10, 10},           {11, 15},
        {12, 15}, {99.99, 100}, {101, 110},   {1234, 1300},       {1200, 1200},       {98765, 99000},
        {0.2, 1}, {1000, 1000}, {1001, 1100}, {150, 150},         {5000000, 5000000},
    };
    for (const Case& c : cases) {
        const MinerNumber price = n(c.amount).roundedPrice();
        // The tolerance grows with the price, because a price rebuilt from its logarithm has a
        // relative error, not a fixed one.
        EXPECT_NEAR(price.value(), c.price, c.price * 1e-12) << c.amount;
    }
    EXPECT_TRUE(MinerNumber().roundedPrice().isZero());
    // Beyond the range of a double the price is built in log space: 1.234 × 10^305 → 1.3 × 10^305.
    const MinerNumber huge = logged(305 + std::log10(1.234)).roundedPrice();
    EXPECT_NEAR(*huge.logValue(), 305 + std::log10(1.3), 1e-12);
    // 10^400 is past the largest double, about 1.8 × 10^308, so only the logarithm can be
    // compared.
    const MinerNumber beyond = logged(400 + std::log10(1.234)).roundedPrice();
    EXPECT_NEAR(*beyond.logValue(), 400 + std::log10(1.3), 1e-12);
}

struct FormatCase {
    MinerNumber amount;
    const char* text;
};

const std::vector<FormatCase>& formatCases() {
    static const std::vector<FormatCase> cases = {
        {MinerNumber(), "0"},    {n(0.4), "0"},
        {n(0.6), "1"},           {n(999), "999"},
        {n(12.4), "12"},         {logged(2.9999999), "1000"},
        {logged(3), "1K"},       {n(1500), "1.5K"},
        {n(12000), "12K"},       {n(100000), "100K"},
        {n(2000000), "2M"},      {n(123456789), "123.46M"},
        {n(3.14159e9), "3.14B"}, {n(7.5e12), "7.5T"},
        {n(1e15), "1Qa"},        {n(4.2e18), "4.2Qi"},
        {n(999999.5), "1000K"},  {logged(21), "1e21"},
        {n(3.16e21), "3.16e21"}, {logged(1234.5), "3.16e1234"},
    };
    return cases;
}

TEST(MinerNumber, FormattedTable) {
    for (const FormatCase& c : formatCases()) EXPECT_EQ(c.amount.formatted(), c.text) << c.text;
    // At most two decimals are kept and unneeded zeros dropped, but the zeros of 100 must stay.
    EXPECT_EQ(MinerNumber::mantissaText(1.5), "1.5");
    EXPECT_EQ(MinerNumber::mantissaText(12), "12");
    EXPECT_EQ(MinerNumber::mantissaText(100), "100");
    EXPECT_EQ(MinerNumber::mantissaText(3.14159), "3.14");
    // The double nearest to 0.05 lies slightly above it and rounds up to 0.1. 2.25 is exact, a
    // true tie, and goes to the even digit, 2.2.
    EXPECT_EQ(fixedText(0.05, 1), "0.1");
    EXPECT_EQ(fixedText(2.25, 1), "2.2");
}

// A German locale writes "1,5": the amounts must not follow it, in the C library or the C++ global locale.
TEST(MinerNumber, FormattedIgnoresAGermanLocale) {
    // With a null name setlocale only reports the current locale. The text is copied because later
    // calls may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* german = nullptr;
    // Systems spell the locale's name differently, so the first one accepted is used. A failed
    // attempt leaves the locale unchanged, so there is nothing to restore before skipping.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if ((german = std::setlocale(LC_ALL, name))) break;
    }
    if (!german) {
        GTEST_SKIP() << "No de_DE locale on this machine; generate it with `localedef -i de_DE -f UTF-8 "
                        "de_DE.UTF-8` to run this case.";
    }
    const std::locale previousGlobal = std::locale::global(std::locale(german));
    // Proves that the C library now writes a decimal comma. Without that the checks below could
    // pass without testing anything.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the locale is active";
    for (const FormatCase& c : formatCases()) EXPECT_EQ(c.amount.formatted(), c.text) << c.text;
    EXPECT_EQ(fixedText(0.1, 1), "0.1");
    // The C++ locale is restored first because setting a named global locale also sets the C one.
    // The C locale comes last and so ends up as it was. Other tests in the process depend on both.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
}

// Zero is saved as null and other amounts as their logarithm, so 1000 becomes 3.0 and -3 reads
// back as 0.001. A logarithm of 1e12 in either direction is the last one accepted.
TEST(MinerNumber, JsonTable) {
    EXPECT_TRUE(MinerNumber().toJson().is_null());
    EXPECT_EQ(n(1000).toJson().get<double>(), 3.0);
    EXPECT_TRUE(MinerNumber::fromJson(nullptr).isZero());
    EXPECT_EQ(MinerNumber::fromJson(1e12).logValue(), 1e12);
    EXPECT_EQ(MinerNumber::fromJson(-1e12).logValue(), -1e12);
    EXPECT_NEAR(MinerNumber::fromJson(-3).value(), 0.001, 1e-15);
    // The exception is caught by hand because its message is checked too. ADD_FAILURE covers a
    // value that is wrongly accepted.
    for (double bad : {1.0000001e12, -1.0000001e12, inf}) {
        try {
            MinerNumber::fromJson(bad);
            ADD_FAILURE() << bad;
        } catch (const SnapshotDecodeError& e) {
            EXPECT_STREQ(e.what(), "Invalid mining amount");
        }
    }
    EXPECT_THROW(MinerNumber::fromJson("3"), SnapshotDecodeError);
    EXPECT_THROW(MinerNumber::fromJson(nlohmann::json::array()), SnapshotDecodeError);
    // Any amount survives a text round trip exactly.
    for (double log : {0.1, -7.25, 123.456789012345678, 1e12, 1.0 / 3.0}) {
        const MinerNumber a = logged(log);
        // The JSON library writes enough digits to read the same double back, so exact equality
        // can be asked for.
        EXPECT_EQ(MinerNumber::fromJson(nlohmann::json::parse(a.toJson().dump())), a) << log;
    }
}

// Amounts too large to save are lowered to the largest savable one, and amounts too small become
// zero. Those in between, the bound included, are unchanged.
TEST(MinerNumber, SavableHoldsAmountsInsideTheSavedBounds) {
    EXPECT_EQ(logged(2e12).savable().logValue(), MinerNumber::maxSavedLog);
    EXPECT_EQ(logged(1e12).savable().logValue(), 1e12);
    EXPECT_EQ(logged(5).savable().logValue(), 5);
    EXPECT_TRUE(logged(-2e12).savable().isZero());
    EXPECT_TRUE(MinerNumber().savable().isZero());
    // Doubling the largest savable amount would leave the savable range.
    const MinerNumber top = logged(MinerNumber::maxSavedLog);
    // Doubling adds log10(2), about 0.3, to the logarithm. Near 1e12 doubles are about 0.0001
    // apart, so the step over the bound is not lost to rounding.
    EXPECT_GT(*top.adding(top).logValue(), MinerNumber::maxSavedLog);
    EXPECT_NO_THROW(MinerNumber::fromJson(top.adding(top).savable().toJson()));
}

}  // namespace
}  // namespace lumetto
