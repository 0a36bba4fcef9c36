// DOS function 0x06, direct console output, through the ANSI console model.
#include "pc/dos/dos.h"
#include "pc/machine_state.h"

namespace pc {

void DosDirectConsoleOutput(uint8_t dl) {
    ServicePoint();
    MachineState& m = Machine();
    // DL = 255 asks DOS for console input instead of showing a character, which loses a key
    // and the byte. Here it is shown as its glyph like any other byte and takes no key.
    m.ansi.Put(dl, m.screen);
}

}  // namespace pc
