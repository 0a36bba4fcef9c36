// The default wiring without --line: COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3.
#include "host/line/lines.h"
#include "host/line/tty_line.h"

namespace host {

std::array<std::unique_ptr<pc::Line>, 4> OpenDefaultComLines(RealClock& clock) {
    std::array<std::unique_ptr<pc::Line>, 4> lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        // A port without a device behind it (no such file, or the kernel's EIO for a port with
        // no UART) is left out, as a PC without that port.
        std::string ignored;
        lines[i] = TtyLine::Open(kDefaultComDevices[i], WatchWith(clock), /*setUpNow=*/false, ignored);
    }
    return lines;
}

}  // namespace host
