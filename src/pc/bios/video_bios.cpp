// The video BIOS (INT 10h) over the 80 x 25 cell screen, page 0 only, text mode 3.
#include <algorithm>
#include <array>

#include "pc/bios/bios.h"
#include "pc/bios/cell_screen.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

constexpr uint8_t kVideoMode = 3;        // 80 x 25 colour text
constexpr uint8_t kColumns = kScreenColumns;
constexpr uint8_t kCursorHidden = 0x20;  // bit 5 of the start line: no cursor

// 0x01: cursor shape, CH start line, CL end line.
void SetCursorShape(Regs& regs, MachineState& m) {
    m.cursorShape = regs.cx;
    m.screen.cursorVisible = (regs.ch() & kCursorHidden) == 0;
}

// 0x02: set cursor, BH page, DH row, DL column.
void SetCursor(Regs& regs, MachineState& m) {
    if (regs.bh() != 0) return;
    m.screen.cursorRow = std::min<int>(regs.dh(), kScreenRows - 1);
    m.screen.cursorColumn = std::min<int>(regs.dl(), kScreenColumns - 1);
}

// 0x03: read cursor: DH row, DL column, CX shape.
void ReadCursor(Regs& regs, MachineState& m) {
    regs.set_dh(uint8_t(m.screen.cursorRow));
    regs.set_dl(uint8_t(m.screen.cursorColumn));
    regs.cx = m.cursorShape;
}

// 0x06: scroll up AL lines (0 clears) the window CH,CL to DH,DL, blanking with BH.
// A cleared window (AL 0) is drawn whole at the next present: the status pages and the clear
// after the shell show every cell, whatever else has been on the terminal.
void ScrollUp(Regs& regs, MachineState& m) {
    ScrollWindowUp(m.screen, regs.ch(), regs.cl(), regs.dh(), regs.dl(), regs.al(), regs.bh());
    if (regs.al() != 0) return;
    for (int row = regs.ch(); row <= std::min<int>(regs.dh(), kScreenRows - 1); ++row) {
        m.screen.redrawRows |= uint32_t(1) << row;
    }
}

// 0x08: read character (AL) and attribute (AH) at the cursor.
void ReadCharacter(Regs& regs, MachineState& m) {
    const Cell& cell = m.screen.At(m.screen.cursorRow, m.screen.cursorColumn);
    regs.ax = uint16_t((cell.attr << 8) | cell.ch);
}

// 0x09 and 0x0A: CX copies of AL from the cursor on, in reading order, cursor unmoved;
// 0x09 also sets the attribute BL, 0x0A keeps the cells' attributes.
void WriteCells(Regs& regs, MachineState& m, bool withAttribute) {
    int index = m.screen.cursorRow * kScreenColumns + m.screen.cursorColumn;
    for (uint32_t n = regs.cx; n > 0 && index < kScreenRows * kScreenColumns; --n, ++index) {
        Cell& cell = m.screen.cells[index];
        cell.ch = regs.al();
        if (withAttribute) cell.attr = regs.bl();
    }
}
void WriteCharacterAndAttribute(Regs& regs, MachineState& m) { WriteCells(regs, m, true); }
void WriteCharacterOnly(Regs& regs, MachineState& m) { WriteCells(regs, m, false); }

// 0x0F: video mode: AL mode, AH columns, BH page.
void ReadVideoMode(Regs& regs, MachineState&) {
    regs.set_al(kVideoMode);
    regs.set_ah(kColumns);
    regs.set_bh(0);
}

struct VideoFunction {
    uint8_t number;
    void (*run)(Regs&, MachineState&);
};

constexpr std::array<VideoFunction, 8> kVideoFunctions = {{
    {0x01, SetCursorShape},
    {0x02, SetCursor},
    {0x03, ReadCursor},
    {0x06, ScrollUp},
    {0x08, ReadCharacter},
    {0x09, WriteCharacterAndAttribute},
    {0x0A, WriteCharacterOnly},
    {0x0F, ReadVideoMode},
}};

const ScreenState blankScreen{};

}  // namespace

void Int10(Regs& regs) {
    ServicePoint();
    MachineState& m = Machine();
    for (const VideoFunction& function : kVideoFunctions) {
        if (function.number == regs.ah()) {
            function.run(regs, m);
            return;
        }
    }
    // Functions this BIOS does not have leave the registers as they are.
}

const ScreenState& VideoScreen() {
    MachineState* m = MachineIfRunning();
    return m ? m->screen : blankScreen;
}

}  // namespace pc
