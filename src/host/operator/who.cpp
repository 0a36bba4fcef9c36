// `velora who` (see who.h). Every wait has a limit, so a door that is stopped or busy costs the
// list a second or two and never hangs it.
#include "host/operator/who.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/operator/operator_wire.h"
#include "host/system/unix_socket.h"
#include "host/system/steady_clock.h"
#include "host/system/sysop_report.h"
#include "host/terminal/cp437.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kAnswerMillis = 2000;   // for the whole exchange with one door
constexpr int kUsageExit = 2;

// lstat does not follow links, so a symbolic link to a socket does not count as one.
bool IsSocket(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The caller passes descend as true and the recursion passes false, which limits the search to one
// level below the given directory. With problems null, an unreadable directory is passed over in
// silence.
void SocketsIn(const fs::path& directory, std::vector<std::string>& found, std::vector<std::string>* problems,
               bool descend) {
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) {
        if (problems) problems->push_back(directory.string() + ": " + error.message());
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        if (IsSocket(entry.path())) {
            found.push_back(entry.path().string());
        } else if (descend && entry.is_directory(error)) {
            SocketsIn(entry.path(), found, nullptr, false);   // a node directory we may not read is no finding
        }
    }
}

// Reads one whole message within the deadline (SteadyMillis); false at the end, on a malformed
// one or late.
bool ReadMessage(int fd, wire::Reader& reader, wire::Message& message, int64_t deadline) {
    while (true) {
        // The reader is asked before the socket, because one receive may have brought several
        // messages; waiting for more bytes first could run into the deadline with an answer
        // already in hand.
        const wire::Reader::Result result = reader.Next(message);
        if (result == wire::Reader::Result::Message) return true;
        if (result == wire::Reader::Result::Malformed) return false;
        uint8_t buffer[512];
        const size_t n = ReceiveBefore(fd, buffer, sizeof buffer, deadline);
        if (n == 0) return false;
        reader.Feed(buffer, n);
    }
}

// Hours and minutes, the seconds dropped: 3725 gives 3725 / 3600 = 1 and 62 % 60 = 2, so "1:02".
// Hours are not wrapped into days; 90000 gives "25:00".
std::string Duration(uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 3600, seconds / 60 % 60);
    return text;
}

std::string Padded(std::string text, size_t width) {
    // Width in characters, not bytes: the caller's name may hold UTF-8.
    size_t shown = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
    // letter adds one to the width.
    for (unsigned char c : text) shown += (c & 0xC0) != 0x80;
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

// Counts bytes, which is enough for the digits and colons it is given here; text that is already
// wide enough comes back whole.
std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::vector<std::string> FindOperatorSockets(const std::vector<std::string>& directories,
                                             std::vector<std::string>& problems) {
    std::vector<std::string> found;
    for (const std::string& directory : directories) {
        if (IsSocket(directory)) found.push_back(directory);
        else SocketsIn(directory, found, &problems, true);
    }
    std::sort(found.begin(), found.end());
    // unique drops only equal neighbours, so the sort has to come first. Paths are compared as
    // text: a directory named twice in the same way lists its sockets once.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// The entry starts as NoAnswer, and each early return leaves it so unless the connect's error
// tells more.
WhoEntry AskDoor(const std::string& socketPath) {
    WhoEntry entry;
    entry.socket = socketPath;
    sockaddr_un address;
    if (!UnixAddress(socketPath, address)) return entry;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return entry;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A refused connect means that the socket's file is there but nobody listens on it. errno
        // is read before close, which may change it.
        if (errno == ECONNREFUSED) entry.state = WhoEntry::State::Stale;
        else if (errno == EACCES || errno == EPERM) entry.state = WhoEntry::State::NoPermission;
        close(fd);
        return entry;
    }
    // One deadline covers all the reads below, so a door that sends several messages does not get
    // a fresh wait for each.
    const int64_t deadline = SteadyMillis() + kAnswerMillis;
    wire::Reader reader;
    wire::Message message;
    // The question goes in place of an attach's Hello, at once; the door's Hello (or, with an
    // operator attached, its refusal of an attach) comes before the answer.
    if (SendAll(fd, wire::EncodeStatusQuery())) {
        while (ReadMessage(fd, reader, message, deadline)) {
            if (message.type == wire::Type::Hello || message.type == wire::Type::Refused) continue;
            if (message.type == wire::Type::Status && wire::DecodeStatus(message.payload, entry.status)) {
                // Set only once the payload has decoded; WhoListing reads the status of Running
                // entries alone, so a half-filled one is not shown.
                entry.state = WhoEntry::State::Running;
            }
            // The first message that is neither Hello nor Refused ends the exchange, whether or
            // not it was a usable Status.
            break;
        }
    }
    close(fd);
    return entry;
}

std::string WhoListing(const std::vector<WhoEntry>& entries) {
    constexpr const char* kNone = "no doors are running\n";
    if (entries.empty()) return kNone;
    std::string out = "NODE  CALLER                          IN DOOR  LEFT  OPERATOR  SOCKET\n";
    for (const WhoEntry& entry : entries) {
        if (entry.state != WhoEntry::State::Running) {
            const char* what = entry.state == WhoEntry::State::Stale        ? "stale: no door listens"
                               : entry.state == WhoEntry::State::NoPermission ? "no permission to ask"
                                                                            : "no answer";
            // 57 is the width of the columns from CALLER up to SOCKET with their gaps: 30+2 + 7+2
            // + 4+2 + 8+2. It must change with them, or the socket paths no longer line up.
            out += "   -  " + Padded(what, 57) + entry.socket + "\n";
            continue;
        }
        const wire::DoorStatus& s = entry.status;
        // The name becomes UTF-8 before it is padded, which is why Padded counts characters.
        const std::string caller = s.caller.empty() ? "(starting)" : Cp437AsPlainUtf8(s.caller);
        out += RightAligned(std::to_string(s.node), 4) + "  " + Padded(caller, 30) + "  " +
               RightAligned(Duration(s.secondsInDoor), 7) + "  " + RightAligned(std::to_string(s.minutesLeft), 4) +
               "  " + Padded(s.operatorAttached ? "attached" : "-", 8) + "  " + entry.socket + "\n";
    }
    const bool anyRunning = std::any_of(entries.begin(), entries.end(),
                                        [](const WhoEntry& e) { return e.state == WhoEntry::State::Running; });
    // A list of only stale or silent sockets still ends by saying that no door runs.
    if (!anyRunning) out += kNone;
    return out;
}

int RunWho(const std::vector<std::string>& directories) {
    std::vector<std::string> problems;
    const std::vector<std::string> sockets =
        FindOperatorSockets(directories.empty() ? std::vector<std::string>{"."} : directories, problems);
    for (const std::string& problem : problems) WriteErrorLine("who: cannot read " + problem);
    std::vector<WhoEntry> entries;
    for (const std::string& socketPath : sockets) entries.push_back(AskDoor(socketPath));
    std::fputs(WhoListing(entries).c_str(), stdout);
    // Only an unreadable directory changes the exit code; stale sockets, silent doors or an empty
    // list still give 0.
    return problems.empty() ? 0 : kUsageExit;
}

}  // namespace host
