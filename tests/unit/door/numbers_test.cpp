// Number conversions of the configuration file and the drop file: rounding halves to even,
// signs and fractions, saturation at the field's width, hexadecimal runs.
#include "door/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecimalCase {
    const char* line;
    int32_t expected32;
    int16_t expected16;
};

TEST(DoorNumbersTest, DecimalValuesRoundHalvesToEvenAndSaturateAtTheirWidth) {
    const DecimalCase cases[] = {
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"-7", -7, -7},
        {"-2.5", -2, -2},
        {"-3.5", -4, -4},
        {"0.5", 0, 0},
        {"1.5", 2, 2},
        {"2.51", 3, 3},            // just above the half
        {"2.50000000000000000001", 3, 3},   // a double would call this a tie
        {"2.49999999999999999999", 2, 2},
        {"   42 blanks first", 42, 42},
        {"+17", 17, 17},
        {"3000", 3000, 3000},
        {"12abc", 12, 12},
        {".6", 1, 1},
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"- 5", 0, 0},            // no blank between the sign and the digits
        {"32767", 32767, 32767},
        {"32768", 32768, 32767},
        {"-40000", -40000, -32768},
        {"2147483648", 2147483647, 32767},
        {"-99999999999999999999", -2147483647 - 1, -32768},
        {"32767.5", 32768, 32767},
    };
    for (const DecimalCase& c : cases) {
        EXPECT_EQ(door::DecimalValue32(c.line), c.expected32) << '"' << c.line << '"';
        EXPECT_EQ(door::DecimalValue16(c.line), c.expected16) << '"' << c.line << '"';
    }
}

TEST(DoorNumbersTest, HexValuesTakeTheLongestRunAndSaturateBeyondSixteenBits) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"3E8", 0x3E8},
        {"3e8", 0x3E8},
        {"D000", 0xD000},         // the top bit keeps its pattern
        {"FFFF", 0xFFFF},
        {"0000320", 0x320},       // leading zeros need no bits
        {"10000", 0xFFFF},        // 17 bits
        {"123456789ABCDEF", 0xFFFF},
        {"2F8 COM2", 0x2F8},
        {"G12", 0},
        {"", 0},
        {" 3E8", 0},              // the run starts at the first character
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(door::HexValue16(line), expected) << '"' << line << '"';
    }
}

TEST(DoorNumbersTest, RoundHalfEvenOfComputedValues) {
    const std::pair<double, int32_t> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3},
        {1e12, 2147483647}, {-1e12, -2147483647 - 1},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(door::RoundHalfEven32(value), expected) << value;
    }
    EXPECT_EQ(door::RoundHalfEven16(40000.0), 32767);
    EXPECT_EQ(door::RoundHalfEven16(-40000.0), -32768);
    EXPECT_EQ(door::RoundHalfEven16(32766.5), 32766);
}

}  // namespace
