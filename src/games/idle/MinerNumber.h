// The amount type of the idle games: a non-negative number kept as its base-10 logarithm, so it never overflows.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace lumetto {

class MinerNumber {
public:
    // The largest logarithm a save accepts either way; amounts kept in a save are held inside it (`savable`).
    static constexpr double maxSavedLog = 1e12;

    // Zero.
    constexpr MinerNumber() = default;
    // From an ordinary amount: zero, negative and non-finite amounts give zero.
    explicit MinerNumber(double amount);

    static MinerNumber zero() { return MinerNumber(); }
    static const MinerNumber& one();
    // From a logarithm; a non-finite one gives zero.
    static MinerNumber fromLog(double logValue);

    // Absent for zero; a present logarithm is always finite.
    std::optional<double> logValue() const { return log_; }
    bool isZero() const { return !log_.has_value(); }
    // The amount as an ordinary number (infinite when it is beyond what a double holds).
    double value() const;

    MinerNumber multiplied(const MinerNumber& other) const;
    // Dividing by zero gives zero.
    MinerNumber divided(const MinerNumber& other) const;
    MinerNumber power(double exponent) const;
    MinerNumber adding(const MinerNumber& other) const;
    void add(const MinerNumber& other) { *this = adding(other); }
    // Never negative: taking away at least as much as there is gives zero.
    MinerNumber subtracting(const MinerNumber& other) const;
    // The whole part of an amount below 10^15, forgiving a rounding error just below a whole number.
    MinerNumber floored() const;
    // A price as charged and shown: whole below 10, multiples of 5 below 100, else two significant digits; up.
    MinerNumber roundedPrice() const;
    // The same amount held inside what a save accepts: above the largest saved logarithm it stops there, and an
    // amount too small for a save to hold is nothing.
    MinerNumber savable() const;

    // At most with a slack of 1e-12 in log space: the affordability test.
    bool isAtMost(const MinerNumber& other) const;

    friend bool operator==(const MinerNumber&, const MinerNumber&) = default;
    friend bool operator<(const MinerNumber& a, const MinerNumber& b);
    friend bool operator>(const MinerNumber& a, const MinerNumber& b) { return b < a; }
    friend bool operator<=(const MinerNumber& a, const MinerNumber& b) { return !(b < a); }
    friend bool operator>=(const MinerNumber& a, const MinerNumber& b) { return !(a < b); }

    // The short display text ("0", "999", "1.5K", "123.46M", "3.16e21"); the same in every locale.
    std::string formatted() const;
    // Two decimals with trailing zeros and a bare point removed.
    static std::string mantissaText(double value);

    // The logarithm as a number, null for zero.
    nlohmann::ordered_json toJson() const;
    // Throws SnapshotDecodeError "Invalid mining amount" for a non-finite logarithm or one beyond ±1e12, and a
    // SnapshotDecodeError for a value that is neither a number nor null.
    static MinerNumber fromJson(const nlohmann::json& value);

private:
    std::optional<double> log_;
};

// printf-style fixed notation that ignores the process locale ("%.Nf" as the C locale writes it).
std::string fixedText(double value, int decimals);

}  // namespace lumetto
