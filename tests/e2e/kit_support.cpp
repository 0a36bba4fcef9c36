// Support for the sysop's-kit tests (see kit_support.h).
#include "e2e/kit_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/descriptor.h"

extern char** environ;

namespace e2e::kit {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// --- small file helpers ---

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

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

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void CopyDirectoryFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
    }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Substitute(std::string text, const Substitutions& substitutions) {
    for (const auto& [from, to] : substitutions) text = ReplaceAll(text, from, to);
    return text;
}

int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// --- reading a stream until a condition holds ---

bool ReadUntil(int fd, std::string& buffer, const Condition& done, int seconds) {
    const auto limit = Steady::now() + std::chrono::seconds(seconds);
    while (!done(buffer)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Steady::now()).count();
        if (left <= 0) return false;
        const int wait = int(std::min<long long>(left, 200));
        if (sim::ReadAvailable(fd, buffer, wait) == sim::ReadOutcome::Ended) return done(buffer);
    }
    return true;
}

Condition Holds(const std::string& text) {
    return [text](const std::string& buffer) { return buffer.find(text) != std::string::npos; };
}

void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// --- any program as a child ---

Child::Child(const ChildOptions& options) {
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    int slave = -1;
    if (options.onPty) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&outFd_, &slave, nullptr, nullptr, &size) != 0) return;
        fcntl(outFd_, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        inFd_ = outFd_;
    } else {
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        if (options.stdinPipe && pipe2(in, O_CLOEXEC) != 0) return;
    }
    // Everything the child needs is made before the fork: it only duplicates and executes.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!options.environment.count(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    std::vector<std::string> arguments = options.argv;
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        setsid();   // a session of its own, as under a BBS, and one process group to end
        if (options.onPty) {
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
        } else {
            const int input = options.stdinPipe ? in[0] : open("/dev/null", O_RDONLY);
            dup2(input, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
        }
        InheritDescriptor(options.inheritFd, options.inheritAs);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (options.onPty) {
        close(slave);
    } else {
        close(out[1]);
        close(err[1]);
        outFd_ = out[0];
        errFd_ = err[0];
        if (options.stdinPipe) {
            close(in[0]);
            inFd_ = in[1];
        }
    }
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

bool Child::ReadOut(const Condition& done, int seconds) {
    return outFd_ >= 0 && ReadUntil(outFd_, out_, done, seconds);
}

bool Child::ReadErr(const Condition& done, int seconds) {
    return errFd_ >= 0 && ReadUntil(errFd_, err_, done, seconds);
}

void Child::Send(const std::string& bytes) {
    if (inFd_ >= 0) SendAll(inFd_, bytes);
}

void Child::CloseInput() {
    if (inFd_ >= 0 && inFd_ != outFd_) close(inFd_);
    inFd_ = -1;
}

ExitStatus Child::Wait(int seconds) {
    if (pid_ <= 0 || reaped_) return status_;
    const auto limit = Steady::now() + std::chrono::seconds(seconds);
    for (;;) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_.exited = WIFEXITED(raw);
            status_.code = status_.exited ? WEXITSTATUS(raw) : -1;
            status_.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
            break;
        }
        if (Steady::now() >= limit) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            status_.timedOut = true;
            break;
        }
        Drain(100);
    }
    reaped_ = true;
    Drain(0);
    return status_;
}

void Child::Drain(int timeoutMs) {
    for (auto [fd, buffer] : {std::pair{outFd_, &out_}, std::pair{errFd_, &err_}}) {
        if (fd < 0) continue;
        pollfd readable{fd, POLLIN, 0};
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
    for (const std::string& line : SplitLines(ReadText(fs::path(SourceDir()) / "README.md"))) {
        if (line.rfind("```", 0) == 0) {
            if (inside) {
                inside = false;
            } else {
                inside = true;
                blocks.push_back({line.substr(3), ""});
            }
        } else if (inside) {
            blocks.back().text += line + "\n";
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
    if (result.status.exited && result.status.code == 0) return "";
    return command + "\n" + result.out + result.err;
}

}  // namespace e2e::kit
