// Number conversions of the configuration file and the drop file.
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The decimal number at the start of the line (leading blanks skipped, optional sign, an
// optional fraction), rounded to the nearest whole number with halves to the even neighbour;
// 0 when the line holds none. Values beyond the range saturate.
int32_t DecimalValue32(const std::string& line);
int16_t DecimalValue16(const std::string& line);
// Whether the decimal reading finds a number at the start of the line (a digit before or after
// the point); the values above are 0 when it does not.
bool HoldsDecimalNumber(const std::string& line);
// The longest run of hexadecimal digits at the start of the line as a 16-bit word (0 when
// none); a value that needs more than 16 bits saturates at 0xFFFF.
uint16_t HexValue16(const std::string& line);
// Rounds to the nearest whole number, halves to the even neighbour, saturating at the range.
int32_t RoundHalfEven32(double value);
int16_t RoundHalfEven16(double value);

}  // namespace door
