// Choosing and opening the console device. The controlling terminal is only taken when the
// door is in its foreground (drawing from the background would stop the door) and when the
// caller's line is not that same terminal (the BBS's stdio mode runs the door on the caller's
// pseudo-terminal).
#include "host/console_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {
namespace {

constexpr const char* kControllingTerminal = "/dev/tty";

// True when the descriptor is the door's controlling terminal (Linux answers the session
// only for the caller's own controlling terminal).
bool IsControllingTerminal(int fd) {
    pid_t session = tcgetsid(fd);
    return session != -1 && session == getsid(0);
}

// The device number of the controlling terminal, from /proc/self/stat (0 when none).
dev_t ControllingTerminalDevice() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long ttyNumber = 0;
    if (!(fields >> state >> parent >> group >> session >> ttyNumber)) return 0;
    unsigned int devMajor = (ttyNumber >> 8) & 0xFFF;
    unsigned int devMinor = (ttyNumber & 0xFF) | ((ttyNumber >> 12) & 0xFFF00);
    return ttyNumber == 0 ? 0 : makedev(devMajor, devMinor);
}

bool LineIsControllingTerminal(const LineSpec& line) {
    switch (line.kind) {
    case LineSpec::Kind::Stdio:
        return IsControllingTerminal(0) || IsControllingTerminal(1);
    case LineSpec::Kind::Fd:
        return IsControllingTerminal(line.fd);
    case LineSpec::Kind::Tty: {
        struct stat device {};
        if (stat(line.path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
        dev_t controlling = ControllingTerminalDevice();
        return controlling != 0 && device.st_rdev == controlling;
    }
    default:
        return false;
    }
}

int OpenAuto(const LineSpec& line) {
    int fd = open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (tcgetpgrp(fd) != getpgrp() || LineIsControllingTerminal(line)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool ParseConsoleSpec(const std::string& text, ConsoleSpec& spec, std::string& error) {
    if (text == "auto") {
        spec = ConsoleSpec{ConsoleSpec::Kind::Auto, ""};
    } else if (text == "none") {
        spec = ConsoleSpec{ConsoleSpec::Kind::None, ""};
    } else if (!text.empty()) {
        spec = ConsoleSpec{ConsoleSpec::Kind::Path, text};
    } else {
        error = "--console takes auto, none or the path of a terminal device, not \"" + text + "\"";
        return false;
    }
    return true;
}

int OpenConsoleDevice(const ConsoleSpec& spec, const LineSpec& line, std::string& error) {
    error.clear();
    switch (spec.kind) {
    case ConsoleSpec::Kind::None:
        return -1;
    case ConsoleSpec::Kind::Auto:
        return OpenAuto(line);
    case ConsoleSpec::Kind::Path: {
        int fd = open(spec.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open console " + spec.path + ": " + std::strerror(errno);
            return -1;
        }
        if (!isatty(fd)) {
            close(fd);
            error = "console " + spec.path + " is not a terminal";
            return -1;
        }
        return fd;
    }
    }
    return -1;
}

}  // namespace host
