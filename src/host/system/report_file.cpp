// The report file.
#include "host/system/report_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

std::string reportPath;
std::string reportNodeDirectory;

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return path;
    std::string directory = here;
    if (directory.back() != '/') directory += '/';
    return directory + path;
}

// Control bytes as ^X, as cat -v shows them; every other byte as it is.
std::string Visible(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20) {
            shown += '^';
            shown += char(c + 0x40);
        } else if (c == 0x7F) {
            shown += "^?";
        } else {
            shown += char(c);
        }
    }
    return shown;
}

}  // namespace

void SetReportFile(const std::string& path, const std::string& nodeDirectory) {
    reportPath = Absolute(path);
    reportNodeDirectory = nodeDirectory.empty() ? "" : Absolute(nodeDirectory);
}

std::string ReportFilePath() { return reportPath; }

std::string ReportLine(const std::string& text, std::time_t when, pid_t pid, const std::string& nodeDirectory) {
    char stamp[32] = "";
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = stamp;
    line.append(" velora[").append(std::to_string(pid)).append("]");
    if (!nodeDirectory.empty()) line.append(" node ").append(Visible(nodeDirectory));
    line.append(": ").append(Visible(text)).append("\n");
    return line;
}

void AppendToReportFile(const std::string& text) {
    if (reportPath.empty()) return;
    const std::string line = ReportLine(text, std::time(nullptr), getpid(), reportNodeDirectory);
    int fd;
    // O_NONBLOCK: a FIFO at the path must not hold the door in open().
    do fd = open(reportPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // One write: a part written is not finished by a second, which could land inside
        // another node's line.
        while (write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
        }
    }
    close(fd);
}

}  // namespace host
