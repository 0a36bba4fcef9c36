// The drop file DOOR.SYS.
#pragma once

#include <cstdint>
#include <string>

namespace door {

int16_t ReadDropFile();

// DOOR.SYS in the drop file's directory, as the door opens it.
std::string DropFilePath();

// The door's reading of single lines, shared with the --check tool so that both read alike.
// The lines the file must hold; one that ends before the last of them cannot be read.
constexpr int kDropFileRequiredLines = 35;
// Line 1: the 4th character as a digit ('COM2:' gives 2); anything else gives 0 (a local session).
int16_t DropFilePortNumber(const std::string& line);
// Line 5: which rate it names. "N" takes the connection rate of line 2, "Y" means 19200, and
// anything else is read as a number.
enum class RateChoice { ConnectRate, Rate19200, Number };
RateChoice DropFileRateChoice(const std::string& line);
int32_t DropFilePortRate(const std::string& line, int32_t connectRate);
// Line 20: ANSI colours only for exactly "GR".
bool DropFileAnsiGraphics(const std::string& line);

std::string TrimField(const std::string& text);
std::string Capitalise(const std::string& text);

}  // namespace door
