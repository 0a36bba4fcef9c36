// INT 14h: handed to the extended serial BIOS when one is installed.
#include "pc/bios/bios.h"
#include "pc/machine_state.h"

namespace pc {

void InstallSerialBios(SerialBiosHandler handler, void* context) {
    MachineState& m = Machine();
    m.serialBios = handler;
    m.serialBiosContext = context;
}

void Int14(Regs& regs) {
    ServicePoint();
    MachineState& m = Machine();
    if (m.serialBios == nullptr) return;
    m.serialBios(regs, m.serialBiosContext);
    ++m.deviceChanges;
}

}  // namespace pc
