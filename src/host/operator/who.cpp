// `velora who` (see who.h). Every socket is connected without waiting and all of them are
// watched in one poll under one deadline, so a thousand silent sockets cost the list what one
// does, and a socket that never greets is never written to.
#include "host/operator/who.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "host/operator/door_input.h"
#include "host/operator/door_trust.h"
#include "host/operator/operator_wire.h"
#include "host/system/owned_fd.h"
#include "host/system/steady_clock.h"
#include "host/system/sysop_report.h"
#include "host/system/unix_socket.h"
#include "host/terminal/cp437.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kAnswerMillis = 3000;   // for the whole list
constexpr int kUsageExit = 2;
// Descriptors kept free for everything else while the sockets are asked.
constexpr rlim_t kSpareDescriptors = 16;

// The columns: node, caller, time in the door, minutes left, operator, socket.
constexpr size_t kCallerWidth = 24;
constexpr size_t kStateWidth = 51;    // a line without a door: from the caller's column to the socket's
constexpr size_t kSocketWidth = 22;   // the rest of 79 columns
constexpr std::string_view kCut = "...";

bool IsSocket(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The part of path below the directory it was found under.
std::string Below(const std::string& directory, const std::string& path) {
    std::string rest = path.substr(std::min(directory.size(), path.size()));
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest.empty() ? path : rest;
}

void SocketsIn(const std::string& top, const fs::path& directory, std::vector<FoundSocket>& found,
               std::vector<std::string>* problems, bool descend) {
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) {
        if (problems) problems->push_back(directory.string() + ": " + error.message());
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        if (IsSocket(entry.path())) {
            found.push_back({entry.path().string(), Below(top, entry.path().string())});
        } else if (descend && entry.is_directory(error)) {
            SocketsIn(top, entry.path(), found, nullptr, false);   // a node directory we may not read is no finding
        }
    }
}

// The characters of a UTF-8 text (its lead bytes).
size_t Characters(const std::string& text) {
    size_t count = 0;
    for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// The text cut to width characters, its end then shown as "...".
std::string CutTo(const std::string& text, size_t width) {
    if (Characters(text) <= width) return text;
    size_t kept = 0, at = 0;
    for (; at < text.size(); ++at) {
        if ((uint8_t(text[at]) & 0xC0) != 0x80 && kept++ == width - kCut.size()) break;
    }
    return text.substr(0, at) + std::string(kCut);
}

// A path shown in width columns: its end is what tells sockets apart, so its start goes.
std::string PathIn(const std::string& path, size_t width) {
    const std::string shown = wire::VisibleText(path);
    if (shown.size() <= width) return shown;
    return std::string(kCut) + shown.substr(shown.size() - (width - kCut.size()));
}

std::string Duration(uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 3600, seconds / 60 % 60);
    return text;
}

std::string Padded(std::string text, size_t width) {
    // Width in characters, not bytes: the caller's name may hold UTF-8.
    const size_t shown = Characters(text);
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string StateText(const WhoEntry& entry) {
    using State = WhoEntry::State;
    switch (entry.state) {
    case State::Stale: return "stale: no door listens";
    case State::NoPermission: return "no permission to ask";
    case State::NotADoor: return "not a door: it did not greet as one";
    case State::Untrusted: return "untrusted: served by uid " + std::to_string(entry.listener);
    case State::Ended: return "the door has just ended";
    case State::NoAnswer:
    case State::Running: break;
    }
    return "no answer";
}

// One socket being asked.
struct Asking {
    size_t entry = 0;
    OwnedFd fd;
    wire::Reader reader;
    bool greeted = false;   // it greeted as a door, and was asked
};

// What one message from the socket makes of its entry; false when nothing more is read.
bool Take(Asking& asking, const wire::Message& message, WhoEntry& entry) {
    if (!asking.greeted) {
        if (!wire::IsGreeting(message)) {
            entry.state = WhoEntry::State::NotADoor;
            return false;
        }
        asking.greeted = true;
        // The question, now that a door has said it listens. It is small: it fits at once.
        if (!SendAll(asking.fd.Get(), wire::EncodeStatusQuery(), MSG_DONTWAIT)) return false;
        return true;
    }
    if (message.type == wire::Type::Hello) return true;
    if (message.type == wire::Type::Goodbye) {
        entry.state = WhoEntry::State::Ended;
        return false;
    }
    entry.state = message.type == wire::Type::Status && wire::DecodeStatus(message.payload, entry.status)
                      ? WhoEntry::State::Running
                      : WhoEntry::State::NotADoor;
    return false;
}

// Reads what is there; false when nothing more is read from this socket.
bool ReadFrom(Asking& asking, WhoEntry& entry) {
    uint8_t buffer[512];
    const ssize_t n = recv(asking.fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    asking.reader.Feed(buffer, size_t(n));
    while (true) {
        wire::Message message;
        const wire::Reader::Result result = asking.reader.Next(message);
        if (result == wire::Reader::Result::None) return true;
        if (result == wire::Reader::Result::Malformed) {
            entry.state = WhoEntry::State::NotADoor;
            return false;
        }
        if (!Take(asking, message, entry)) return false;
    }
}

// Connects to the socket; a listener to be asked, or none with the entry's state set.
OwnedFd Reach(const FoundSocket& socket, WhoEntry& entry, int64_t deadlineMillis) {
    int error = 0;
    OwnedFd fd = ConnectUnix(socket.path, deadlineMillis, error);
    if (!fd) {
        if (error == ECONNREFUSED) entry.state = WhoEntry::State::Stale;
        else if (error == EACCES || error == EPERM) entry.state = WhoEntry::State::NoPermission;
        return fd;
    }
    ucred listener{};
    if (!ListenerOf(fd.Get(), listener)) return OwnedFd();
    if (!TrustedListener(listener.uid, socket.path)) {
        entry.state = WhoEntry::State::Untrusted;
        entry.listener = listener.uid;
        return OwnedFd();
    }
    return fd;
}

// Asks the sockets from first to last side by side until the deadline.
void AskBatch(const std::vector<FoundSocket>& sockets, size_t first, size_t last, std::vector<WhoEntry>& entries,
              int64_t deadlineMillis) {
    std::vector<Asking> asking;
    for (size_t i = first; i < last; ++i) {
        OwnedFd fd = Reach(sockets[i], entries[i], deadlineMillis);
        if (fd) asking.push_back({i, std::move(fd), {}, false});
    }
    std::vector<pollfd> fds;
    while (!asking.empty()) {
        const int64_t left = deadlineMillis - SteadyMillis();
        if (left <= 0) break;
        fds.clear();
        for (const Asking& one : asking) fds.push_back({one.fd.Get(), POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), int(left));
        if (ready < 0 && errno != EINTR) break;
        for (size_t k = fds.size(); k-- > 0;) {
            if (fds[k].revents == 0) continue;
            if (!ReadFrom(asking[k], entries[asking[k].entry])) asking.erase(asking.begin() + std::ptrdiff_t(k));
        }
    }
}

// As many descriptors as the hard limit allows, so that one batch asks every socket.
size_t SocketsAtOnce() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur > 2 * kSpareDescriptors ? size_t(limit.rlim_cur - kSpareDescriptors) : kSpareDescriptors;
}

}  // namespace

std::vector<FoundSocket> FindOperatorSockets(const std::vector<std::string>& directories,
                                             std::vector<std::string>& problems) {
    std::vector<FoundSocket> found;
    for (const std::string& directory : directories) {
        if (IsSocket(directory)) found.push_back({directory, directory});
        else SocketsIn(directory, directory, found, &problems, true);
    }
    const auto byPath = [](const FoundSocket& a, const FoundSocket& b) { return a.path < b.path; };
    std::sort(found.begin(), found.end(), byPath);
    found.erase(std::unique(found.begin(), found.end(),
                            [](const FoundSocket& a, const FoundSocket& b) { return a.path == b.path; }),
                found.end());
    return found;
}

std::vector<WhoEntry> AskDoors(const std::vector<FoundSocket>& sockets, int64_t deadlineMillis) {
    std::vector<WhoEntry> entries(sockets.size());
    for (size_t i = 0; i < sockets.size(); ++i) entries[i].socket = sockets[i].shown;
    const size_t atOnce = SocketsAtOnce();
    for (size_t first = 0; first < sockets.size(); first += atOnce) {
        // A batch after the first (a low descriptor limit) gets a deadline of its own.
        const int64_t deadline = first == 0 ? deadlineMillis : SteadyMillis() + kAnswerMillis;
        AskBatch(sockets, first, std::min(sockets.size(), first + atOnce), entries, deadline);
    }
    return entries;
}

std::string WhoListing(const std::vector<WhoEntry>& entries) {
    constexpr const char* kNone = "no doors are running\n";
    if (entries.empty()) return kNone;
    std::string out = "NODE  " + Padded("CALLER", kCallerWidth) + "  IN DOOR  LEFT  OPERATOR  SOCKET\n";
    for (const WhoEntry& entry : entries) {
        const std::string socket = PathIn(entry.socket, kSocketWidth);
        if (entry.state != WhoEntry::State::Running) {
            out += "   -  " + Padded(StateText(entry), kStateWidth) + socket + "\n";
            continue;
        }
        const wire::DoorStatus& s = entry.status;
        const std::string caller = s.caller.empty() ? "(starting)" : CutTo(Cp437AsPlainUtf8(s.caller), kCallerWidth);
        out += RightAligned(std::to_string(s.node), 4) + "  " + Padded(caller, kCallerWidth) + "  " +
               RightAligned(Duration(s.secondsInDoor), 7) + "  " + RightAligned(std::to_string(s.minutesLeft), 4) +
               "  " + Padded(s.operatorAttached ? "attached" : "-", 8) + "  " + socket + "\n";
    }
    const bool anyRunning = std::any_of(entries.begin(), entries.end(),
                                        [](const WhoEntry& e) { return e.state == WhoEntry::State::Running; });
    if (!anyRunning) out += kNone;
    return out;
}

int RunWho(const std::vector<std::string>& directories) {
    std::vector<std::string> problems;
    const std::vector<FoundSocket> sockets =
        FindOperatorSockets(directories.empty() ? std::vector<std::string>{"."} : directories, problems);
    for (const std::string& problem : problems) WriteErrorLine("who: cannot read " + wire::VisibleText(problem));
    const std::vector<WhoEntry> entries = AskDoors(sockets, SteadyMillis() + kAnswerMillis);
    std::fputs(WhoListing(entries).c_str(), stdout);
    return problems.empty() ? 0 : kUsageExit;
}

}  // namespace host
