// Code page 437 and Unicode: the local screen shows every code as its glyph (UTF-8 on the real
// terminal), and characters the operator types come back as code page 437.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The glyph of a code (control codes as their symbols: 1 a smiling face, 24 an arrow up, ...).
char32_t Cp437Glyph(uint8_t code);
void AppendUtf8(std::string& out, char32_t codePoint);
void AppendCp437AsUtf8(std::string& out, uint8_t code);
// The code for a typed character: ASCII as is, else the code whose glyph it is (codes 128 to
// 255, and a few look-alikes); -1 when code page 437 has no such character.
int Cp437FromCodePoint(char32_t codePoint);
// A code page 437 text for a line of plain output (a list, an environment variable): codes 128
// to 255 as UTF-8, control codes as ?, so nothing in it acts on a terminal.
std::string Cp437AsPlainUtf8(const std::string& text);

}  // namespace host
