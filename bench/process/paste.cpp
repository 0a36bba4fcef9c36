// A caller pastes 64 kB at once on a line at 57600 bit/s (the fastest rate the driver can
// program): the time from the first byte sent to the last one echoed, and whether the echo was
// whole, in the conversation and in the operator's chat. The chat needs an operator: the door's
// console is then a pseudo-terminal the benchmark holds, and F10 is typed on it. The line
// itself takes 65536 x 10 / 57600 = 11.4 s for the bytes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/args.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/stats.h"

namespace {

using namespace bench;

// Line `number` (from 1) of a CR LF file replaced.
void ReplaceLine(const std::string& path, int number, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    for (int i = 1; i < number; ++i) start = all.find("\r\n", start) + 2;
    all.replace(start, all.find("\r\n", start) - start, text);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << all;
}

std::string Paste() {
    std::string paste;
    for (int i = 0; paste.size() < 65536; ++i) paste += "word" + std::to_string(i) + " ";
    return paste.substr(0, 65536);
}

// What the caller's screen shows, blanks and line ends left out: colour sequences dropped, a
// backspace takes back the character before it (the chat's word wrap rubs a word out and
// writes it again on the next row).
std::string ShownLetters(const std::string& bytes) {
    std::string shown;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1b') {
            const size_t end = bytes.find('m', i);
            if (end == std::string::npos) break;
            i = end;
        } else if (c == '\b') {
            if (!shown.empty()) shown.pop_back();
        } else {
            shown.push_back(c);
        }
    }
    std::string letters;
    for (char c : shown) {
        if (c != ' ' && c != '\r' && c != '\n' && c != '\a') letters.push_back(c);
    }
    return letters;
}

struct Door {
    pid_t pid = -1;
    int caller = -1;
    int console = -1;   // the pseudo-terminal's master side, or -1
};

Door Start(const std::string& velora, const std::string& directory, bool withConsole) {
    Door door;
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    door.caller = fds[0];
    int slave = -1;
    std::string console = "none";
    if (withConsole) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        openpty(&door.console, &slave, nullptr, nullptr, &size);
        fcntl(door.console, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        console = ttyname(slave);
    }
    sim::ChildSpec spec;
    spec.argv = {velora, "--line", "fd:3", "--console", console, "velora.cfg"};
    spec.directory = directory;
    spec.inherit = {{fds[1], 3}};
    door.pid = sim::ChildProcess(spec).Release();
    close(fds[1]);
    if (slave >= 0) close(slave);
    fcntl(door.caller, F_SETFL, fcntl(door.caller, F_GETFL) | O_NONBLOCK);
    return door;
}

// Reads both sides (the console's drawing is thrown away) for up to timeoutMs.
void Pump(const Door& door, std::string& received, int timeoutMs) {
    pollfd fds[2] = {{door.caller, POLLIN, 0}, {door.console, POLLIN, 0}};
    if (poll(fds, door.console >= 0 ? 2 : 1, timeoutMs) <= 0) return;
    char buffer[65536];
    if (fds[0].revents & POLLIN) {
        const ssize_t n = read(door.caller, buffer, sizeof buffer);
        if (n > 0) received.append(buffer, size_t(n));
    }
    if (door.console >= 0 && (fds[1].revents & POLLIN)) (void)!read(door.console, buffer, sizeof buffer);
}

bool WaitFor(const Door& door, std::string& received, const std::string& marker, size_t from, int seconds) {
    const int64_t deadline = MonotonicNanos() + int64_t(seconds) * 1'000'000'000;
    while (received.find(marker, from) == std::string::npos) {
        if (MonotonicNanos() > deadline) return false;
        Pump(door, received, 50);
    }
    return true;
}

struct Outcome {
    bool whole = false;
    double seconds = 0;
};

Outcome PasteOnce(const std::string& velora, const std::string& examples, bool chat) {
    Outcome outcome;
    DoorDirectory directory(examples, true);
    ReplaceLine(directory.Path() + "/DOOR.SYS", 2, "57600");
    ReplaceLine(directory.Path() + "/velora.cfg", 11, "0");
    Door door = Start(velora, directory.Path(), chat);
    std::string received;
    if (WaitFor(door, received, kCallerColour, 0, 30)) {
        size_t from = received.size();
        if (chat) {
            const std::string f10 = "\x1b[21~";
            (void)!write(door.console, f10.data(), f10.size());
            if (!WaitFor(door, received, "\r\n\r\n\a", from, 30)) from = std::string::npos;
            else from = received.find("\r\n\r\n\a", from) + 5;
        }
        if (from != std::string::npos) {
            const std::string paste = Paste();
            const std::string letters = ShownLetters(paste);
            const int64_t start = MonotonicNanos();
            size_t sent = 0;
            const int64_t deadline = start + 120'000'000'000;
            while (MonotonicNanos() < deadline) {
                if (sent < paste.size()) {
                    const ssize_t n = send(door.caller, paste.data() + sent, paste.size() - sent, MSG_NOSIGNAL);
                    if (n > 0) sent += size_t(n);
                }
                Pump(door, received, sent < paste.size() ? 1 : 50);
                const std::string shown = ShownLetters(received.substr(from));
                if (shown.size() >= letters.size()) {
                    outcome.seconds = double(MonotonicNanos() - start) / 1e9;
                    outcome.whole = shown == letters;
                    break;
                }
            }
        }
    }
    close(door.caller);
    if (door.console >= 0) close(door.console);
    kill(door.pid, SIGHUP);
    waitpid(door.pid, nullptr, 0);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const long runs = args.Number("runs", 3);
    const std::string velora = std::filesystem::absolute(args.Text("velora")).string();
    for (bool chat : {false, true}) {
        std::vector<double> seconds;
        long whole = 0;
        for (long run = 0; run < runs; ++run) {
            const Outcome outcome = PasteOnce(velora, args.Text("examples"), chat);
            if (outcome.whole) ++whole;
            if (outcome.seconds > 0) seconds.push_back(outcome.seconds);
            std::printf("paste run %ld, %s: %s in %.2f s\n", run + 1, chat ? "operator chat" : "conversation",
                        outcome.whole ? "echoed whole" : "NOT echoed whole", outcome.seconds);
        }
        const std::string where = chat ? "in the operator chat" : "in the conversation";
        Row("64 kB paste at 57600 bit/s, " + where + ", to the last byte echoed",
            "echoed whole (the line itself takes 11.4 s)",
            (seconds.empty() ? std::string("no run finished") : MedianAndSpread(seconds, 2, " s")) + "; whole in " +
                std::to_string(whole) + " of " + std::to_string(runs) + " runs",
            Verdict(whole == runs));
    }
    return 0;
}
