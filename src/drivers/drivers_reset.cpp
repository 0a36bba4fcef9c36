// The drivers layer's one reset, over each driver's record; each is assigned a fresh record, so
// a field added to one is reset with it.
#include "drivers/drivers_reset.h"

#include "drivers/console.h"
#include "drivers/serial.h"

namespace drivers {

void ResetDriverLayer() {
    ResetConsoleDriver();
    ResetSerialDriver();
}

}  // namespace drivers
