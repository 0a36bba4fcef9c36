// The local console driver: the 80 x 25 text screen with its output window (rows 0 to 22) and
// status area (rows 23 and 24), and the keyboard, over the video BIOS, the keyboard BIOS and
// DOS console output.
#pragma once

#include <cstdint>
#include <string>

namespace drivers {

void ConsoleWrite(const std::string& text);
void ConsoleWriteAt(const std::string& text);
void ConsoleClearWindow();
void ConsoleClearScreen();
uint16_t ConsoleGetCursor();                 // row * 256 + column
void ConsoleSetCursor(uint16_t position);
void ConsoleShowCursor(uint16_t flag);
uint16_t ConsoleReadKey();                   // 1..255, or 256 + scan code; waits
uint16_t ConsoleKeyWaiting();                // 0, or scan code * 256 + character code
void ConsoleSetLocalFlag(const int16_t* localMode);
void ConsoleIgnoreBreak();

// Drops the registered flag (a fresh run).
void ResetConsoleDriver();

}  // namespace drivers
