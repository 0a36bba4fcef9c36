// BIOS services by register, as a driver calls them with INT 10h, 14h and 16h.
#pragma once

#include <cstdint>

#include "pc/backends.h"

namespace pc {

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint8_t ah() const { return ax >> 8; }
    uint8_t al() const { return ax & 0xFF; }
    uint8_t bh() const { return bx >> 8; }
    uint8_t bl() const { return bx & 0xFF; }
    uint8_t ch() const { return cx >> 8; }
    uint8_t cl() const { return cx & 0xFF; }
    uint8_t dh() const { return dx >> 8; }
    uint8_t dl() const { return dx & 0xFF; }
    void set_ah(uint8_t v) { ax = uint16_t((v << 8) | (ax & 0xFF)); }
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = uint16_t((v << 8) | (bx & 0xFF)); }
    void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = uint16_t((v << 8) | (cx & 0xFF)); }
    void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = uint16_t((v << 8) | (dx & 0xFF)); }
    void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

// Video BIOS: 0x01 cursor shape, 0x02 set cursor, 0x03 read cursor, 0x06 scroll up / clear
// window, 0x0A write character only, 0x0F video mode. Page 0 only.
void Int10(Regs& regs);
// Serial BIOS. Without an extended serial BIOS installed nothing answers: registers stay.
void Int14(Regs& regs);
// Keyboard BIOS: 0x00 read key (waits, idling), 0x01 test for key (AX = 0 when none waits;
// this model returns the key word in AX and 0 when empty, in place of the zero flag).
void Int16(Regs& regs);

// The extended serial BIOS model installs itself here.
using SerialBiosHandler = void (*)(Regs& regs, void* context);
void InstallSerialBios(SerialBiosHandler handler, void* context);

// The cell screen the video BIOS and the ANSI console draw into (tests read it).
const ScreenState& VideoScreen();

}  // namespace pc
