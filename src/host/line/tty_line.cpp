// The serial device line (see tty_line.h).
#include "host/line/tty_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/system/owned_fd.h"
#include "host/system/raw_mode.h"
#include "host/system/saved_terminals.h"

namespace host {

namespace {

struct RateRow {
    uint32_t rate;
    speed_t code;
};

constexpr RateRow kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// The device's rate nearest to the one asked for; none when even that is more than 5% off
// (a divisor that gives no usual rate leaves the rate as it is).
bool SpeedFor(uint32_t rate, speed_t& code) {
    const RateRow* best = nullptr;
    uint32_t bestDistance = 0;
    for (const RateRow& row : kRates) {
        const uint32_t distance = row.rate > rate ? row.rate - rate : rate - row.rate;
        if (best == nullptr || distance < bestDistance) {
            best = &row;
            bestDistance = distance;
        }
    }
    if (best == nullptr || static_cast<uint64_t>(bestDistance) * 20 > rate) return false;
    code = best->code;
    return true;
}

constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};

}  // namespace

void ApplyLineSettings(termios& settings, const pc::LineSettings& line) {
    speed_t code{};
    if (line.rate != 0 && SpeedFor(line.rate, code)) {
        cfsetispeed(&settings, code);
        cfsetospeed(&settings, code);
    }
    if (line.dataBits >= 5 && line.dataBits <= 8) {
        settings.c_cflag = (settings.c_cflag & ~CSIZE) | kDataBits[line.dataBits - 5];
    }
    settings.c_cflag &= ~(PARENB | PARODD);
    if (line.parity == 1) settings.c_cflag |= PARENB | PARODD;
    if (line.parity == 2) settings.c_cflag |= PARENB;
    if (line.stopBits == 2) {
        settings.c_cflag |= CSTOPB;
    } else {
        settings.c_cflag &= ~CSTOPB;
    }
}

std::unique_ptr<TtyLine> TtyLine::Open(const std::string& path, InputWatch watch, bool setUpNow,
                                       std::string& error) {
    OwnedFd device(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int fd = device.Get();
    if (!device) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    termios settings{};
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
        error = path + " is not a terminal device";
        return nullptr;
    }
    int bits = 0;
    const bool modemControl = ioctl(fd, TIOCMGET, &bits) == 0;
    // The line owns the descriptor from here on.
    std::unique_ptr<TtyLine> line(new TtyLine(device.Release(), std::move(watch), modemControl, settings));
    if (setUpNow) line->SetUp();
    return line;
}

TtyLine::TtyLine(int fd, InputWatch watch, bool modemControl, const termios& found)
    : FdLine(fd, fd, std::move(watch),
             Options{.access = Access::NonBlocking, .ownsDescriptors = true, .gatherUntilFlush = true}),
      modemControl_(modemControl),
      restoreTo_(found) {
    restoreTo_.c_cflag &= ~tcflag_t(HUPCL);
}

TtyLine::~TtyLine() {
    if (!setUp_) return;   // never changed
    Flush();
    // TCSADRAIN: what is still on its way leaves at the door's rate, the settings change after.
    tcsetattr(InputFd(), TCSADRAIN, &restoreTo_);
    ForgetTerminal(InputFd());
}

void TtyLine::SetUp() {
    if (setUp_) return;
    setUp_ = true;
    const int fd = InputFd();
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        const termios raw = RawModes(settings, RawUse::SerialDevice);
        RememberTerminal(fd, restoreTo_, raw, TerminalRole::SerialLine);
        tcsetattr(fd, TCSANOW, &raw);
    }
    if (modemControl_) {
        int raise = TIOCM_DTR | TIOCM_RTS;
        ioctl(fd, TIOCMBIS, &raise);
    }
}

bool TtyLine::ModemStatus(int& bits) {
    bits = 0;
    return modemControl_ && ioctl(InputFd(), TIOCMGET, &bits) == 0;
}

size_t TtyLine::Read(uint8_t* buffer, size_t capacity) {
    // Until the driver has programmed the port its input waits in the device, as a byte waits
    // in a UART nobody reads.
    if (!setUp_) return 0;
    return FdLine::Read(buffer, capacity);
}

void TtyLine::Write(const uint8_t* data, size_t length) {
    SetUp();
    FdLine::Write(data, length);
}

bool TtyLine::Carrier() {
    if (!FdLine::Carrier()) return false;
    if (!modemControl_) return true;
    int bits = 0;
    if (!ModemStatus(bits)) {
        Lose();  // the device stopped answering (unplugged)
        return false;
    }
    const bool carrier = (bits & TIOCM_CD) != 0;
    if (carrier) {
        carrierSeen_ = true;
    } else if (carrierSeen_) {
        Lose();  // DCD dropped: the modem has lost the call
    }
    return carrier;
}

bool TtyLine::ClearToSend() {
    if (!modemControl_) return true;
    int bits = 0;
    return ModemStatus(bits) && (bits & TIOCM_CTS) != 0;
}

void TtyLine::Configure(const pc::LineSettings& settings) {
    SetUp();
    Flush();  // what was sent before goes out in the old settings
    FdLine::Configure(settings);
    termios current{};
    if (tcgetattr(InputFd(), &current) != 0) return;
    ApplyLineSettings(current, settings);
    tcsetattr(InputFd(), TCSANOW, &current);
}

void TtyLine::SetModemLines(bool dtr, bool rts) {
    SetUp();
    if (!modemControl_) return;
    int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int drop = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (raise != 0) ioctl(InputFd(), TIOCMBIS, &raise);
    if (drop != 0) ioctl(InputFd(), TIOCMBIC, &drop);
}

}  // namespace host
