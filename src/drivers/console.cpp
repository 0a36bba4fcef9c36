// The local console driver: the output window (rows 0 to 22) and the status area (rows 23 and
// 24) of the 80 x 25 text screen, and the keyboard, over the video BIOS, the keyboard BIOS
// and DOS console output.

#include "drivers/console.h"

#include "drivers/keys.h"
#include "drivers/serial.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/interrupts.h"

namespace drivers {
namespace {

constexpr uint8_t kLastWindowRow = 22;
constexpr uint8_t kFirstStatusRow = 23;
constexpr uint8_t kLastColumn = 79;
constexpr uint8_t kLastRow = 24;
constexpr uint8_t kBlankAttribute = 0x07;   // light grey on black

// Video BIOS (INT 10h) functions.
constexpr uint8_t kSetCursorShape = 0x01;
constexpr uint8_t kSetCursor = 0x02;
constexpr uint8_t kReadCursor = 0x03;
constexpr uint8_t kScrollUp = 0x06;
constexpr uint8_t kWriteCharacter = 0x0A;
constexpr uint8_t kVideoMode = 0x0F;
// Keyboard BIOS (INT 16h) functions.
constexpr uint8_t kReadKey = 0x00;
constexpr uint8_t kTestKey = 0x01;

constexpr uint8_t kMonochromeMode = 7;
constexpr uint16_t kNoCursor = 0x2000;        // start line with bit 5 set
constexpr uint16_t kMonochromeCursor = 0x0C0D;
constexpr uint16_t kColourCursor = 0x0607;
constexpr uint8_t kBreakVector = 0x23;

struct ConsoleState {
    const int16_t* localMode = nullptr;   // the registered local-mode flag
};

ConsoleState console;

uint16_t Position(uint8_t row, uint8_t column) { return uint16_t((row << 8) | column); }

uint16_t ReadCursor() {
    pc::Regs r;
    r.set_ah(kReadCursor);
    r.set_bh(0);
    pc::Int10(r);
    return r.dx;
}

void SetCursor(uint16_t position) {
    pc::Regs r;
    r.set_ah(kSetCursor);
    r.set_bh(0);
    r.dx = position;
    pc::Int10(r);
}

// Scrolls rows topRow to bottomRow up by lines (0 clears them), blanking with the attribute.
void ScrollUp(uint8_t lines, uint8_t bottomRow, uint8_t topRow = 0, uint8_t attribute = kBlankAttribute) {
    pc::Regs r;
    r.set_ah(kScrollUp);
    r.set_al(lines);
    r.set_bh(attribute);
    r.cx = Position(topRow, 0);
    r.dx = Position(bottomRow, kLastColumn);
    pc::Int10(r);
}

// Keeps the cursor out of the status area: from row 23 on, the window scrolls up one line
// and the cursor goes to the start of its last row.
void KeepCursorInWindow() {
    if ((ReadCursor() >> 8) < kFirstStatusRow) return;
    ScrollUp(1, kLastWindowRow);
    SetCursor(Position(kLastWindowRow, 0));
}

void DoNothingOnBreak() {}

}  // namespace

void ConsoleWrite(const std::string& text) {
    for (unsigned char byte : text) {
        KeepCursorInWindow();
        pc::DosDirectConsoleOutput(byte);
    }
    if (!text.empty()) KeepCursorInWindow();
    // Also an empty text reaches the serial driver, which tests the carrier.
    if (console.localMode != nullptr && *console.localMode == 0) SerialSendString(text);
}

void ConsoleWriteAt(const std::string& text) {
    const uint16_t start = ReadCursor();
    const uint8_t row = uint8_t(start >> 8);
    unsigned column = start & 0xFF;
    for (unsigned char byte : text) {
        // Nothing is written past the last column.
        if (column > kLastColumn) break;
        pc::Regs r;
        r.set_ah(kWriteCharacter);
        r.set_al(byte);
        r.set_bh(0);
        r.cx = 1;
        pc::Int10(r);
        ++column;
        SetCursor(Position(row, uint8_t(column > kLastColumn ? kLastColumn : column)));
    }
}

void ConsoleClearWindow() {
    ScrollUp(0, kLastWindowRow);
    SetCursor(Position(0, 0));
}

void ConsoleClearScreen() {
    ScrollUp(0, kLastRow);
    SetCursor(Position(0, 0));
}

void ConsoleClearRows(uint8_t firstRow, uint8_t lastRow, uint8_t attribute) {
    ScrollUp(0, lastRow, firstRow, attribute);
}

uint16_t ConsoleGetCursor() { return ReadCursor(); }

void ConsoleSetCursor(uint16_t position) { SetCursor(position); }

void ConsoleShowCursor(uint16_t flag) {
    uint16_t shape = kNoCursor;
    if ((flag & 0xFF) != 0) {
        pc::Regs mode;
        mode.set_ah(kVideoMode);
        pc::Int10(mode);
        shape = mode.al() == kMonochromeMode ? kMonochromeCursor : kColourCursor;
    }
    pc::Regs r;
    r.set_ah(kSetCursorShape);
    r.cx = shape;
    pc::Int10(r);
}

uint16_t ConsoleReadKey() {
    pc::Regs r;
    r.set_ah(kReadKey);
    pc::Int16(r);
    return KeyCode(r.ax);
}

uint16_t ConsoleKeyWaiting() {
    pc::Regs r;
    r.set_ah(kTestKey);
    pc::Int16(r);
    return r.ax;   // 0 when no key waits; the key stays in the buffer
}

void ConsoleSetLocalFlag(const int16_t* localMode) { console.localMode = localMode; }

void ConsoleIgnoreBreak() { pc::DosSetVector(kBreakVector, DoNothingOnBreak); }

void ResetConsoleDriver() { console = {}; }

}  // namespace drivers
