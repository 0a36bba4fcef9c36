// The system-log client. Our own rather than the C library's syslog(), so that the socket can
// be named (tests need no system logger) and a message never waits for a busy logger.
#include "host/system/syslog_client.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/system/owned_fd.h"
#include "host/system/unix_socket.h"
#include "host/system/report_file.h"

namespace host {
namespace {

constexpr int kFacilityUser = 1;
constexpr int kSeverityWarning = 4;

// "<12>Mar  5 14:03:09 velora[1234]: text": priority, local time stamp, tag with the door's
// process id (the one the report file names, also from the notify command's watcher).
std::string Datagram(const std::string& text) {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    // Built by appending: GCC 12's optimiser warns falsely (-Wrestrict) on long + chains here.
    std::string datagram = "<";
    datagram.append(std::to_string(kFacilityUser * 8 + kSeverityWarning)).append(">").append(stamp);
    datagram.append(" velora[").append(std::to_string(ReportingProcessId())).append("]: ").append(text);
    return datagram;
}

// A socket of the type connected to the address, or none (errno says why).
OwnedFd ConnectAs(int type, const sockaddr_un& address) {
    OwnedFd fd(socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int reason = errno;
    fd.Reset();
    errno = reason;
    return fd;
}

// Sends on a fresh socket of the type; false when the logger does not take that type.
bool SendAs(int type, const sockaddr_un& address, const std::string& message) {
    const OwnedFd fd = ConnectAs(type, address);
    if (!fd) return errno != EPROTOTYPE;   // any other refusal: no logger to try a second way
    // A stream logger reads messages ended by a NUL byte, as the C library sends them.
    const std::string bytes = type == SOCK_STREAM ? message + '\0' : message;
    send(fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return true;
}

}  // namespace

std::string SyslogSocketPath() {
    const char* named = std::getenv(kSyslogSocketVariable);
    return named != nullptr && *named != '\0' ? named : kDefaultSyslogSocket;
}

bool SyslogListens() {
    sockaddr_un address;
    if (!UnixAddress(SyslogSocketPath(), address)) return false;
    OwnedFd fd = ConnectAs(SOCK_DGRAM, address);
    if (!fd && errno == EPROTOTYPE) fd = ConnectAs(SOCK_STREAM, address);
    return fd.Valid();
}

void SendToSyslog(const std::string& text) {
    const std::string path = SyslogSocketPath();
    sockaddr_un address;
    if (!UnixAddress(path, address)) return;
    const std::string message = Datagram(text);
    if (!SendAs(SOCK_DGRAM, address, message)) SendAs(SOCK_STREAM, address, message);
}

}  // namespace host
