// Support for the sysop's-kit tests (see kit_support.h).
#include "e2e/kit_support.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/descriptor.h"

namespace e2e::kit {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// --- small file helpers ---

std::string ReadText(const fs::path& path) {
    // Binary mode keeps CR LF as it stands on disk. A file that cannot be opened reads as an empty
    // string, so a missing log shows up in the caller's comparison and not here.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Just one CR is taken off before each LF: "bye\r\r\n" gives "bye\r", which is how a test can look
// for the caller's own Enter in the log. A line end at the very end of the text adds no empty last
// line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The last line is ended too, so SplitLines followed by JoinCrLf turns LF files into CR LF and
// ends a last line that had no end.
std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void CopyDirectoryFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        // Subdirectories are skipped, such as the systemd one under examples.
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
    }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement may contain what it replaces:
    // "/usr/local/" can become "/tmp/x/usr/local/" without being found again. The searched text
    // must not be empty, as that matches everywhere.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Substitute(std::string text, const Substitutions& substitutions) {
    // The order of the pairs counts, since a later pair also sees what an earlier one put in.
    for (const auto& [from, to] : substitutions) text = ReplaceAll(text, from, to);
    return text;
}

int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    // Stepping on by one character counts overlapping matches as well: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// --- reading a stream until a condition holds ---

bool ReadUntil(int fd, std::string& buffer, const Condition& done, int seconds) {
    // One deadline covers the whole call, however often bytes arrive, and the steady clock keeps
    // changes of the system time out of it.
    const auto limit = Steady::now() + std::chrono::seconds(seconds);
    // The condition is asked before the first read, so text already in the buffer is enough.
    while (!done(buffer)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Steady::now()).count();
        if (left <= 0) return false;
        // With 1500 ms left a turn waits at most 200 ms, with 150 ms left at most 150.
        const int wait = int(std::min<long long>(left, 200));
        if (sim::ReadAvailable(fd, buffer, wait) == sim::ReadOutcome::Ended) return done(buffer);
    }
    return true;
}

Condition Holds(const std::string& text) {
    // The lambda holds its own copy of the text, so the condition may outlive the argument it was
    // made from.
    return [text](const std::string& buffer) { return buffer.find(text) != std::string::npos; };
}

void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; the loop goes on from there and repeats a call
        // that a signal interrupted. Any other failure ends the sending silently, and the test
        // notices by the answer that does not come.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// --- any program as a child ---

namespace {
sim::ChildSpec ChildSpecOf(const ChildOptions& options) {
    sim::ChildSpec spec;
    spec.argv = options.argv;
    spec.directory = options.directory;
    spec.environment = options.environment;
    spec.onPty = options.onPty;
    spec.in = options.stdinPipe ? sim::ChildStream::Pipe() : sim::ChildStream::Null();
    spec.out = sim::ChildStream::Pipe();
    spec.err = sim::ChildStream::Pipe();
    if (options.inheritFd >= 0) spec.inherit = {{options.inheritFd, options.inheritAs}};
    return spec;
}
}  // namespace

Child::Child(const ChildOptions& options) : child_(ChildSpecOf(options)) {}

bool Child::ReadOut(const Condition& done, int seconds) {
    return child_.OutputFd() >= 0 && ReadUntil(child_.OutputFd(), out_, done, seconds);
}

bool Child::ReadErr(const Condition& done, int seconds) {
    return child_.ErrorFd() >= 0 && ReadUntil(child_.ErrorFd(), err_, done, seconds);
}

void Child::Send(const std::string& bytes) {
    if (child_.InputFd() >= 0) SendAll(child_.InputFd(), bytes);
}

void Child::CloseInput() { child_.CloseInput(); }

ExitStatus Child::Wait(int seconds) {
    // A child that never started or was already waited for just gives its status, so a second Wait
    // does no harm.
    if (!child_.Started() || child_.Reaped()) return child_.status();
    // The output is read during the wait: a child writing more than a pipe holds would otherwise
    // block and never end.
    child_.Wait(int64_t(seconds) * 1000, [this](int timeoutMs) { Drain(timeoutMs); });
    // One more pass, without waiting, picks up output that came after the last callback.
    Drain(0);
    return child_.status();
}

void Child::Drain(int timeoutMs) {
    for (auto [fd, buffer] : {std::pair{child_.OutputFd(), &out_}, std::pair{child_.ErrorFd(), &err_}}) {
        if (fd < 0) continue;
        pollfd readable{fd, POLLIN, 0};
        // Each stream is polled in turn, so a pass with both quiet can last twice timeoutMs.
        // Reading only after POLLIN, and once, keeps read from blocking.
        if (poll(&readable, 1, timeoutMs) > 0 && (readable.revents & POLLIN)) {
            char bytes[4096];
            const ssize_t n = read(fd, bytes, sizeof bytes);
            if (n > 0) buffer->append(bytes, size_t(n));
        }
    }
}

ShellResult RunShell(const std::string& script, const std::string& directory,
                     const std::map<std::string, std::string>& environment, int seconds) {
    ChildOptions options;
    // With -e the script stops at its first failing command, and that command's exit code becomes
    // the result.
    options.argv = {"/bin/sh", "-ec", script};
    options.directory = directory;
    options.environment = environment;
    Child child(options);
    ShellResult result;
    result.status = child.Wait(seconds);
    result.out = child.out();
    result.err = child.err();
    return result;
}

// --- the README ---

std::vector<Block> ReadmeBlocks() {
    std::vector<Block> blocks;
    bool inside = false;
    std::string section;
    for (const std::string& line : SplitLines(ReadText(fs::path(SourceDir()) / "README.md"))) {
        if (line.rfind("```", 0) == 0) {
            if (inside) {
                inside = false;
            } else {
                inside = true;
                // What follows the three backticks is the info: "```sh" gives "sh". The section is
                // the last heading seen so far.
                blocks.push_back({line.substr(3), "", section});
            }
        } else if (inside) {
            blocks.back().text += line + "\n";
        } else if (line.rfind("#", 0) == 0) {
            // Headings count only outside a fence, so a shell comment in a block does not change
            // the section. "## Synchronet" loses its marks here and its leading space in the next
            // step.
            section = line.substr(line.find_first_not_of('#'));
            section.erase(0, section.find_first_not_of(' '));
        }
    }
    return blocks;
}

// --- make install ---

std::string BuildDirectory() { return fs::path(BinaryPath()).parent_path().string(); }

std::string InstallFiles(const std::string& destdir, const std::string& prefix) {
    const std::string command = "make -s -C " + ShellQuote(SourceDir()) + " install-files BUILD=" +
                                ShellQuote(BuildDirectory()) + " DESTDIR=" + ShellQuote(destdir) +
                                " PREFIX=" + ShellQuote(prefix);
    ShellResult result = RunShell(command, "/");
    // Both tests are needed: a make that was killed has not exited, whatever its code says.
    if (result.status.exited && result.status.code == 0) return "";
    return command + "\n" + result.out + result.err;
}

}  // namespace e2e::kit
