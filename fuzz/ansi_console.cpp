// The ANSI console model: every byte of the input goes through DOS direct console output
// (pc::DosDirectConsoleOutput) on a booted machine, after the first two bytes have placed the
// cursor with the video BIOS (row, column; the BIOS keeps them on the screen).
//
// Properties: after every byte the cursor is on the 80 x 25 screen; the screen model never
// reads or writes outside its cells (AddressSanitizer watches that).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MachineOptions options;
    options.withTerminal = false;
    options.serialHardware = false;
    fuzz::Machine machine(options);

    fuzz::ByteReader in(data, size);
    pc::Regs regs;
    regs.set_ah(0x02);
    regs.set_dh(in.Byte());
    regs.set_dl(in.Byte());
    pc::Int10(regs);

    size_t offset = 0;
    while (!in.AtEnd()) {
        const uint8_t byte = in.Byte();
        pc::DosDirectConsoleOutput(byte);
        const pc::ScreenState& screen = pc::VideoScreen();
        FUZZ_CHECK(fuzz::CursorOnScreen(screen),
                   "cursor at row " + std::to_string(screen.cursorRow) + ", column " +
                       std::to_string(screen.cursorColumn) + " after byte " + std::to_string(offset));
        ++offset;
    }
    return 0;
}
