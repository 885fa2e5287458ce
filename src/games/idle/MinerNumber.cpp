/*
 * Does arithmetic on amounts through their base-10 logarithms: products and quotients add and
 * subtract them, powers scale them, and sums and differences work from the ratio of the operands.
 * An absent logarithm stands for zero and is tested for before the logarithm is read. Results are
 * built through `fromLog` or the double constructor, which turn non-finite input into zero, so a
 * present logarithm stays finite. The text and JSON forms start from that same logarithm.
 */
#include "games/idle/MinerNumber.h"

#include <array>
#include <charconv>
#include <cmath>

#include "games/arcade/ArcadeJson.h"

namespace lumetto {

namespace {

constexpr double ln10 = 2.302585092994046;
constexpr double log10Of5 = 0.69897000433601886;

}  // namespace

std::string fixedText(double value, int decimals) {
    // Room for the widest double in fixed notation (309 digits) and its decimals.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    // A text that does not fit the buffer comes back as an error code, and the caller gets an
    // empty string.
    if (result.ec != std::errc()) return {};
    return std::string(buffer.data(), result.ptr);
}

MinerNumber::MinerNumber(double amount) {
    if (amount > 0 && std::isfinite(amount)) log_ = std::log10(amount);
}

const MinerNumber& MinerNumber::one() {
    static const MinerNumber value = fromLog(0);
    return value;
}

MinerNumber MinerNumber::fromLog(double logValue) {
    MinerNumber result;
    if (std::isfinite(logValue)) result.log_ = logValue;
    return result;
}

double MinerNumber::value() const { return log_ ? std::pow(10.0, *log_) : 0.0; }

MinerNumber MinerNumber::multiplied(const MinerNumber& other) const {
    if (isZero() || other.isZero()) return {};
    return fromLog(*log_ + *other.log_);
}

MinerNumber MinerNumber::divided(const MinerNumber& other) const {
    if (isZero() || other.isZero()) return {};
    return fromLog(*log_ - *other.log_);
}

MinerNumber MinerNumber::power(double exponent) const {
    if (isZero()) return {};
    return fromLog(*log_ * exponent);
}

MinerNumber MinerNumber::adding(const MinerNumber& other) const {
    if (isZero()) return other;
    if (other.isZero()) return *this;
    const double m = std::max(*log_, *other.log_);
    const double n = std::min(*log_, *other.log_);
    // The larger amount is factored out, so the power is at most 1 and cannot overflow. For 1000 +
    // 10 this is 3 + log10(1.01), about 3.0043, which is 1010.
    return fromLog(m + std::log10(1 + std::pow(10.0, n - m)));
}

MinerNumber MinerNumber::subtracting(const MinerNumber& other) const {
    if (other.isZero()) return *this;
    // Besides keeping the result from going negative, this keeps the argument of `log10` below
    // above zero.
    if (isZero() || *other.log_ >= *log_) return {};
    // expm1 keeps the precision of nearly equal operands.
    return fromLog(*log_ + std::log10(-std::expm1((*other.log_ - *log_) * ln10)));
}

MinerNumber MinerNumber::floored() const {
    // Amounts this large are returned as they are; below that, the slack turns a 7 stored as
    // 6.9999999999 back into 7.
    if (log_ && *log_ >= 15) return *this;
    return MinerNumber(std::floor(value() + 0.000000001));
}

MinerNumber MinerNumber::roundedPrice() const {
    if (isZero()) return {};
    const double log = *log_;
    // The slack puts a power of ten that carries a rounding error into its own decade.
    const double decade = std::floor(log + 0.000000000001);
    if (decade < 1) return MinerNumber(std::ceil(std::pow(10.0, log) - 0.000000001));
    // The step is 5 for tens and a tenth of the decade above. 42 is 8.4 steps, so 9 and a price of
    // 45; 1234 is 12.34 steps of 100, so 1300.
    const MinerNumber step = decade < 2 ? fromLog(log10Of5) : fromLog(decade - 1);
    const MinerNumber quotient = divided(step);
    const double count = std::ceil(quotient.value() - 0.000000001);
    if (decade < 300) return MinerNumber(std::round(count * step.value()));
    // Ordinary floating point would overflow here.
    return step.multiplied(MinerNumber(count));
}

MinerNumber MinerNumber::savable() const {
    if (isZero()) return {};
    // The bound is the one `fromJson` checks, so an amount held here reads back without an error.
    if (*log_ > maxSavedLog) return fromLog(maxSavedLog);
    if (*log_ < -maxSavedLog) return {};
    return *this;
}

bool MinerNumber::isAtMost(const MinerNumber& other) const {
    if (isZero()) return true;
    if (other.isZero()) return false;
    return *log_ <= *other.log_ + 0.000000000001;
}

bool operator<(const MinerNumber& a, const MinerNumber& b) {
    // Testing `b` first makes zero against zero come out false, as a strict order needs.
    if (b.isZero()) return false;
    if (a.isZero()) return true;
    return *a.log_ < *b.log_;
}

std::string MinerNumber::mantissaText(double value) {
    // Two decimals guarantee a point, which stops the stripping of zeros: 10.00 becomes 10, not 1.
    std::string text = fixedText(value, 2);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string MinerNumber::formatted() const {
    static constexpr std::array<const char*, 6> suffixes{"K", "M", "B", "T", "Qa", "Qi"};
    if (isZero()) return "0";
    const double log = *log_;
    if (log < 3) return fixedText(std::pow(10.0, log), 0);
    if (log < 21) {
        // One suffix per three digits: a logarithm of 8.0915 gives k = 2 and 10^2.0915, so
        // 123.46M. Below 21, k is at most 6, the last suffix.
        const int k = std::max(static_cast<int>(std::trunc(log / 3)), 1);
        return mantissaText(std::pow(10.0, log - 3 * k)) + suffixes[k - 1];
    }
    const double exponent = std::floor(log);
    return mantissaText(std::pow(10.0, log - exponent)) + "e" + fixedText(exponent, 0);
}

nlohmann::ordered_json MinerNumber::toJson() const {
    if (isZero()) return nullptr;
    return *log_;
}

MinerNumber MinerNumber::fromJson(const nlohmann::json& value) {
    if (value.is_null()) return {};
    if (!value.is_number()) throw SnapshotDecodeError("Expected a number or null for a mining amount.");
    const double log = value.get<double>();
    if (!std::isfinite(log) || std::abs(log) > maxSavedLog) throw SnapshotDecodeError("Invalid mining amount");
    return fromLog(log);
}

}  // namespace lumetto
