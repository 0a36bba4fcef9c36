// The named keys in their two forms: the BIOS key word INT 16h gives and the console driver's
// code, and the conversion from the one to the other.
#include "drivers/keys.h"

#include <gtest/gtest.h>

namespace {

struct NamedKey {
    const char* name;
    drivers::Key key;
    uint16_t word;   // scan code x 256 + character
    uint16_t code;   // the character, or 256 + scan code
};

constexpr NamedKey kNamedKeys[] = {
    {"F1", drivers::kF1, 0x3B00, 315},
    {"F2", drivers::kF2, 0x3C00, 316},
    {"F3", drivers::kF3, 0x3D00, 317},
    {"F4", drivers::kF4, 0x3E00, 318},
    {"F5", drivers::kF5, 0x3F00, 319},
    {"F6", drivers::kF6, 0x4000, 320},
    {"F7", drivers::kF7, 0x4100, 321},
    {"F8", drivers::kF8, 0x4200, 322},
    {"F9", drivers::kF9, 0x4300, 323},
    {"F10", drivers::kF10, 0x4400, 324},
    {"Shift-F1", drivers::ShiftFunctionKey(1), 0x5400, 340},
    {"Ctrl-F1", drivers::CtrlFunctionKey(1), 0x5E00, 350},
    {"Ctrl-F10", drivers::kCtrlF10, 0x6700, 359},
    {"Alt-F1", drivers::AltFunctionKey(1), 0x6800, 360},
    {"Alt-F10", drivers::AltFunctionKey(10), 0x7100, 369},
    {"Home", drivers::kHome, 0x4700, 327},
    {"Up", drivers::kUp, 0x4800, 328},
    {"PgUp", drivers::kPgUp, 0x4900, 329},
    {"Left", drivers::kLeft, 0x4B00, 331},
    {"Right", drivers::kRight, 0x4D00, 333},
    {"End", drivers::kEnd, 0x4F00, 335},
    {"Down", drivers::kDown, 0x5000, 336},
    {"PgDn", drivers::kPgDn, 0x5100, 337},
    {"Insert", drivers::kInsert, 0x5200, 338},
    {"Delete", drivers::kDelete, 0x5300, 339},
    {"Escape", drivers::kEscapeKey, 0x011B, 27},
    {"Backspace", drivers::kBackspaceKey, 0x0E08, 8},
    {"Tab", drivers::kTabKey, 0x0F09, 9},
    {"Enter", drivers::kEnterKey, 0x1C0D, 13},
    {"Ctrl-]", drivers::kCtrlRightBracketKey, 0x1B1D, 29},
};

TEST(Keys, EveryNamedKeyInBothForms) {
    for (const NamedKey& k : kNamedKeys) {
        EXPECT_EQ(k.key.Word(), k.word) << k.name;
        EXPECT_EQ(k.key.Code(), k.code) << k.name;
        EXPECT_EQ(drivers::KeyCode(k.word), k.code) << k.name;
    }
}

TEST(Keys, TheFunctionKeysCountFromOne) {
    for (int n = 1; n <= drivers::kFunctionKeys; ++n) {
        EXPECT_EQ(drivers::FunctionKey(n).Word(), kNamedKeys[n - 1].word) << "F" << n;
    }
}

TEST(Keys, ACharacterKeepsItsCodeWhateverItsScanCode) {
    // A key with a character is that character for ConsoleReadKey; 0xFF has no scan code.
    EXPECT_EQ(drivers::KeyCode(0x1E61), 'a');
    EXPECT_EQ(drivers::KeyCode(0x00FF), 255);
    EXPECT_EQ(drivers::KeyCode(0xE00D), 13);   // the keypad's Enter
}

}  // namespace
