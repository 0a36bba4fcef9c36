// The serial interface types, as configuration line 5 selects them and the driver opens them.
#pragma once

#include <cstdint>

namespace drivers {

// The values are those of the configuration's interface number.
enum class InterfaceType : int16_t {
    Uart = 0,           // "STANDARD": an 8250-family UART through its registers
    DigiBoard = 1,      // "DIGIBOARD": an intelligent adapter through its memory window
    ExtendedBios = 2,   // "INT14/EBIOS": the BIOS serial service of an extended serial BIOS
};

}  // namespace drivers
