// Choosing and opening the console device. The controlling terminal is only taken when the
// door is in its foreground (drawing from the background would stop the door) and when the
// caller's line is not that same terminal (the BBS's stdio mode runs the door on the caller's
// pseudo-terminal). A console named on the command line that is the caller's line is refused:
// the caller would type the operator's hot-keys (F5 is a shell). Devices are compared, not
// names, since /dev/tty, /dev/stdin, /dev/fd/0 and /dev/pts/N can all be the one terminal.
#include "host/terminal/console_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/system/owned_fd.h"

namespace host {
namespace {

constexpr const char* kControllingTerminal = "/dev/tty";

// True when the descriptor is the door's controlling terminal (Linux answers the session
// only for the caller's own controlling terminal).
bool IsControllingTerminal(int fd) {
    pid_t session = tcgetsid(fd);
    return session != -1 && session == getsid(0);
}

// The kernel's packed form of a device number, as /proc/self/stat and TIOCGDEV give it.
dev_t UnpackDevice(unsigned long packed) {
    unsigned int devMajor = (packed >> 8) & 0xFFF;
    unsigned int devMinor = (packed & 0xFF) | ((packed >> 12) & 0xFFF00);
    return makedev(devMajor, devMinor);
}

// What a file is, beyond its name: a character device by its device number, anything else by
// its file system and inode.
struct DeviceIdentity {
    bool characterDevice = false;
    dev_t device = 0;    // st_rdev of a character device, else st_dev
    ino_t inode = 0;     // 0 for a character device
    bool operator==(const DeviceIdentity&) const = default;
};

// /dev/tty and /dev/console (major 5) stand for another terminal; TIOCGDEV names that one.
constexpr unsigned int kAliasTerminalMajor = 5;

DeviceIdentity IdentityOf(const struct stat& status) {
    if (S_ISCHR(status.st_mode)) return DeviceIdentity{true, status.st_rdev, 0};
    return DeviceIdentity{false, status.st_dev, status.st_ino};
}

bool IdentifyDescriptor(int fd, DeviceIdentity& identity) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    identity = IdentityOf(status);
    unsigned int real = 0;
    if (identity.characterDevice && isatty(fd) && ioctl(fd, TIOCGDEV, &real) == 0) {
        identity.device = UnpackDevice(real);
    }
    return true;
}

bool IdentifyPath(const std::string& path, DeviceIdentity& identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    identity = IdentityOf(status);
    if (identity.characterDevice && major(status.st_rdev) == kAliasTerminalMajor) {
        // Opening an alias has no effect on a modem line; it only asks which terminal it is.
        const OwnedFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (fd) IdentifyDescriptor(fd.Get(), identity);
    }
    return true;
}

// The devices that carry the caller's line (none for a socket the door listens on or makes).
std::vector<DeviceIdentity> LineDevices(const LineSpec& line) {
    std::vector<DeviceIdentity> devices;
    DeviceIdentity identity;
    auto addDescriptor = [&](int fd) {
        if (IdentifyDescriptor(fd, identity)) devices.push_back(identity);
    };
    auto addPath = [&](const std::string& path) {
        if (IdentifyPath(path, identity)) devices.push_back(identity);
    };
    switch (line.kind) {
    case LineSpec::Kind::Stdio:
        addDescriptor(0);
        addDescriptor(1);
        break;
    case LineSpec::Kind::Fd:
        addDescriptor(line.fd);
        break;
    case LineSpec::Kind::Tty:
        addPath(line.path);
        break;
    case LineSpec::Kind::Default:
        for (const char* path : kDefaultComDevices) addPath(path);
        break;
    default:
        break;
    }
    return devices;
}

bool ConsoleIsTheLine(int consoleFd, const LineSpec& line) {
    DeviceIdentity console;
    if (!IdentifyDescriptor(consoleFd, console)) return false;
    for (const DeviceIdentity& device : LineDevices(line)) {
        if (device == console) return true;
    }
    return false;
}

// The device number of the controlling terminal, from /proc/self/stat (0 when none).
// Read with plain calls: a stream here would set up the C++ locale in every door for nothing.
dev_t ControllingTerminalDevice() {
    const OwnedFd fd(open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fd.Get(), buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    char state = 0;
    long parent = 0, group = 0, session = 0;
    unsigned long ttyNumber = 0;
    if (std::sscanf(text.c_str() + end + 1, " %c %ld %ld %ld %lu", &state, &parent, &group, &session, &ttyNumber) != 5) {
        return 0;
    }
    return ttyNumber == 0 ? 0 : UnpackDevice(ttyNumber);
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
    OwnedFd fd(open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd) return -1;
    if (tcgetpgrp(fd.Get()) != getpgrp() || LineIsControllingTerminal(line) || ConsoleIsTheLine(fd.Get(), line)) {
        return -1;
    }
    return fd.Release();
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
        OwnedFd fd(open(spec.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!fd) {
            error = "cannot open console " + spec.path + ": " + std::strerror(errno);
            return -1;
        }
        if (!isatty(fd.Get())) {
            error = "console " + spec.path + " is not a terminal";
            return -1;
        }
        if (ConsoleIsTheLine(fd.Get(), line)) {
            error = "console " + spec.path +
                    " is the caller's line: the caller would have the operator's keys (use --console none)";
            return -1;
        }
        return fd.Release();
    }
    }
    return -1;
}

}  // namespace host
