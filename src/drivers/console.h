// The local console driver: the 80 x 25 text screen with its output window (rows 0 to 22) and
// status area (rows 23 and 24), and the keyboard, over the video BIOS, the keyboard BIOS and
// DOS console output.
#pragma once

#include <cstdint>
#include <string>

namespace drivers {

// Every function here calls the video BIOS, the keyboard BIOS or DOS, and each such call is a
// service point (pc/machine.h): it may end the program (a signal, a lost line) and not return.

// Writes to the local window and, unless the registered flag says local mode, sends the same
// text to the caller: the serial driver tests the carrier first, so a lost carrier ends the
// program here (CARRIER), and a send that waits on a slow caller serves F8 and the time limit,
// which end it too (LEAVE).
void ConsoleWrite(const std::string& text);
void ConsoleWriteAt(const std::string& text);
void ConsoleClearWindow();
void ConsoleClearScreen();
// Blanks rows firstRow to lastRow, all 80 columns, to the given attribute, through the video
// BIOS's window scroll with 0 lines (the status area is painted black on light grey this way).
void ConsoleClearRows(uint8_t firstRow, uint8_t lastRow, uint8_t attribute);
uint16_t ConsoleGetCursor();                 // row * 256 + column
void ConsoleSetCursor(uint16_t position);
void ConsoleShowCursor(uint16_t flag);
uint16_t ConsoleReadKey();                   // 1..255, or 256 + scan code (KeyCode); waits
uint16_t ConsoleKeyWaiting();                // 0, or the BIOS key word (drivers/keys.h)
void ConsoleSetLocalFlag(const int16_t* localMode);
void ConsoleIgnoreBreak();

// Drops the registered flag (a fresh run).
void ResetConsoleDriver();

}  // namespace drivers
