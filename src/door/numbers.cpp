// Number conversions of the configuration file and the drop file.
//
// Decimal values are read digit by digit, never through floating point, so that the tie test
// of half-to-even rounding is exact ("2.5" is a true half, whatever a double would make of it).

#include "door/numbers.h"

#include <cmath>
#include <limits>

namespace door {
namespace {

// Large enough that every value beyond it saturates whatever the field's width.
constexpr int64_t kMagnitudeCap = int64_t(1) << 40;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The rounded value of the decimal number at the start of the line, with its magnitude capped;
// found tells whether the line holds a number at all (its value is 0 when not).
int64_t RoundedDecimal(const std::string& line, bool& found) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    int64_t whole = 0;
    bool anyDigit = false;
    for (; i < line.size() && IsDigit(line[i]); ++i) {
        anyDigit = true;
        if (whole < kMagnitudeCap) whole = whole * 10 + (line[i] - '0');
    }
    // The fraction decides only the rounding: above, below or exactly at one half.
    enum class Fraction { Below, Half, Above } fraction = Fraction::Below;
    if (i < line.size() && line[i] == '.') {
        ++i;
        bool first = true;
        for (; i < line.size() && IsDigit(line[i]); ++i) {
            anyDigit = true;
            int digit = line[i] - '0';
            if (first) {
                fraction = digit > 5 ? Fraction::Above : digit == 5 ? Fraction::Half : Fraction::Below;
                first = false;
            } else if (fraction == Fraction::Half && digit != 0) {
                fraction = Fraction::Above;
            }
        }
    }
    found = anyDigit;
    if (!anyDigit) return 0;
    if (whole > kMagnitudeCap) whole = kMagnitudeCap;
    if (fraction == Fraction::Above || (fraction == Fraction::Half && whole % 2 != 0)) ++whole;
    return negative ? -whole : whole;
}

template <typename T>
T Saturate(int64_t value) {
    if (value < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    if (value > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return T(value);
}

template <typename T>
T RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    double below = std::floor(value);
    double rest = value - below;
    int64_t result = int64_t(below);
    if (rest > 0.5 || (rest == 0.5 && result % 2 != 0)) ++result;
    return Saturate<T>(result);
}

int64_t RoundedDecimal(const std::string& line) {
    bool found = false;
    return RoundedDecimal(line, found);
}

}  // namespace

bool HoldsDecimalNumber(const std::string& line) {
    bool found = false;
    RoundedDecimal(line, found);
    return found;
}

int32_t DecimalValue32(const std::string& line) { return Saturate<int32_t>(RoundedDecimal(line)); }

int16_t DecimalValue16(const std::string& line) { return Saturate<int16_t>(RoundedDecimal(line)); }

uint16_t HexValue16(const std::string& line) {
    uint32_t value = 0;
    for (unsigned char c : line) {
        int digit = HexDigitValue(c);
        if (digit < 0) break;
        value = value * 16 + uint32_t(digit);
        if (value > 0xFFFF) return 0xFFFF;   // needs more than 16 bits
    }
    return uint16_t(value);
}

int32_t RoundHalfEven32(double value) { return RoundHalfEven<int32_t>(value); }

int16_t RoundHalfEven16(double value) { return RoundHalfEven<int16_t>(value); }

}  // namespace door
