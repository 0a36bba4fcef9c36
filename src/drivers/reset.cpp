// The drivers layer's one reset, over each driver's record.
#include "drivers/reset.h"

#include "drivers/console.h"
#include "drivers/serial.h"

namespace drivers {

void ResetDriverLayer() {
    ResetConsoleDriver();
    ResetSerialDriver();
}

}  // namespace drivers
