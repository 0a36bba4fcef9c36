// The keys of the PC keyboard by name, in the two forms the door meets them: the BIOS key word
// that INT 16h reads and tests (scan code x 256 + character: F8 is 0x4200), and the code that
// the console driver's ConsoleReadKey returns (the character, or 256 + the scan code for a key
// without one: F8 is 322). KeyCode is the one conversion between them.
#pragma once

#include <cstdint>

namespace drivers {

// The console driver's code of a BIOS key word.
constexpr uint16_t KeyCode(uint16_t word) {
    const uint8_t character = uint8_t(word & 0xFF);
    return character != 0 ? uint16_t(character) : uint16_t(256 + (word >> 8));
}

// A key by its PC scan code and its character (0 for the keys that have none).
struct Key {
    uint8_t scan;
    uint8_t character = 0;

    constexpr uint16_t Word() const { return uint16_t(scan << 8 | character); }   // INT 16h
    constexpr uint16_t Code() const { return KeyCode(Word()); }                   // ConsoleReadKey
};

// F1 to F10 have the scan codes 0x3B to 0x44; with Shift, Ctrl or Alt they move to rows of
// their own, ten codes each. FunctionKey(1) is F1.
constexpr uint8_t kFunctionKeys = 10;
constexpr Key FunctionKey(int number) { return Key{uint8_t(0x3B + number - 1)}; }
constexpr Key ShiftFunctionKey(int number) { return Key{uint8_t(0x54 + number - 1)}; }
constexpr Key CtrlFunctionKey(int number) { return Key{uint8_t(0x5E + number - 1)}; }
constexpr Key AltFunctionKey(int number) { return Key{uint8_t(0x68 + number - 1)}; }

constexpr Key kF1 = FunctionKey(1);
constexpr Key kF2 = FunctionKey(2);
constexpr Key kF3 = FunctionKey(3);
constexpr Key kF4 = FunctionKey(4);
constexpr Key kF5 = FunctionKey(5);
constexpr Key kF6 = FunctionKey(6);
constexpr Key kF7 = FunctionKey(7);
constexpr Key kF8 = FunctionKey(8);
constexpr Key kF9 = FunctionKey(9);
constexpr Key kF10 = FunctionKey(10);
constexpr Key kCtrlF10 = CtrlFunctionKey(10);

// The cursor and editing keys.
constexpr Key kHome{0x47};
constexpr Key kUp{0x48};
constexpr Key kPgUp{0x49};
constexpr Key kLeft{0x4B};
constexpr Key kRight{0x4D};
constexpr Key kEnd{0x4F};
constexpr Key kDown{0x50};
constexpr Key kPgDn{0x51};
constexpr Key kInsert{0x52};
constexpr Key kDelete{0x53};

// Keys with a character, as a US keyboard gives them.
constexpr Key kEscapeKey{0x01, 0x1B};
constexpr Key kBackspaceKey{0x0E, 0x08};
constexpr Key kTabKey{0x0F, 0x09};
constexpr Key kEnterKey{0x1C, 0x0D};
constexpr Key kCtrlRightBracketKey{0x1B, 0x1D};   // Ctrl-]

}  // namespace drivers
