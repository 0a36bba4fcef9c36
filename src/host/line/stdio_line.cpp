// Descriptor lines the BBS hands over: an inherited descriptor (fd:N) or standard input and
// output. Their descriptions are shared with the BBS, so their flags are left alone: poll()
// says when a read or write will not wait, and sockets are read and written without waiting.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/line/line_kinds.h"
#include "host/line/line_terminal.h"
#include "host/line/lines.h"

namespace host {

namespace {

bool IsSocket(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A line on a terminal gives the terminal its settings back before it goes.
class TerminalLine : public FdLine {
public:
    using FdLine::FdLine;
    ~TerminalLine() override {
        Flush();
        RestoreLineTerminal();
    }
};

std::unique_ptr<FdLine> OpenShared(int inFd, int outFd, InputWatch watch, std::string& error) {
    FdLine::Options options;
    options.gatherUntilFlush = true;   // the machine flushes before every wait
    options.access = IsSocket(inFd) && IsSocket(outFd) ? FdLine::Access::Socket : FdLine::Access::Shared;
    if (isatty(inFd)) {
        if (!MakeLineTerminalRaw(inFd)) {
            error = "cannot put the caller's terminal into raw mode: " + std::string(std::strerror(errno));
            return nullptr;
        }
        return std::make_unique<TerminalLine>(inFd, outFd, std::move(watch), options);
    }
    return std::make_unique<FdLine>(inFd, outFd, std::move(watch), options);
}

}  // namespace

bool DescriptorOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) >= 0; }

std::unique_ptr<FdLine> OpenDescriptorLine(int fd, InputWatch watch, std::string& error) {
    if (!DescriptorOpen(fd)) {
        error = "descriptor " + std::to_string(fd) + " is not open";
        return nullptr;
    }
    // The operator's shell and anything else started from the door does not get the caller's
    // connection. This changes only this process's descriptor, not the BBS's.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    return OpenShared(fd, fd, std::move(watch), error);
}

std::unique_ptr<FdLine> OpenStdioLine(InputWatch watch, std::string& error) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        if (!DescriptorOpen(fd)) {
            error = fd == STDIN_FILENO ? "standard input is not open" : "standard output is not open";
            return nullptr;
        }
    }
    return OpenShared(STDIN_FILENO, STDOUT_FILENO, std::move(watch), error);
}

}  // namespace host
