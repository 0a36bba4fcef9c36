// Support for the sysop's-kit tests: any program as a child (on pipes or on a pseudo-terminal,
// with its own environment), reading a stream until a condition holds, the README's fenced
// blocks, the Makefile's install step, and small file and text helpers.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e::kit {

// --- files and texts ---

std::string ReadText(const std::filesystem::path& path);
// Writes the file, making its directory first.
void WriteText(const std::filesystem::path& path, const std::string& content);
// Lines ended by LF or CR LF, without their ends.
std::vector<std::string> SplitLines(const std::string& text);
std::string JoinCrLf(const std::vector<std::string>& lines);
// The regular files of one directory into another (made when missing).
void CopyDirectoryFiles(const std::filesystem::path& from, const std::filesystem::path& to);

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
using Substitutions = std::vector<std::pair<std::string, std::string>>;
// Each pair in turn, every occurrence.
std::string Substitute(std::string text, const Substitutions& substitutions);
int Occurrences(const std::string& text, const std::string& what);

bool HaveProgram(const std::string& name);

// --- streams ---

using Condition = std::function<bool(const std::string&)>;

// Appends what fd delivers to buffer until the condition holds; false at the end of the
// stream or at the limit.
bool ReadUntil(int fd, std::string& buffer, const Condition& done, int seconds = kGenerousSeconds);
Condition Holds(const std::string& text);
void SendAll(int fd, const std::string& bytes);

// --- any program as a child ---

struct ChildOptions {
    std::vector<std::string> argv;   // argv[0]: the program's path
    std::string directory;
    std::map<std::string, std::string> environment;   // added to, or replacing, the test's own
    int inheritFd = -1;                               // given to the child ...
    int inheritAs = -1;                               // ... under this number
    bool stdinPipe = false;                           // else /dev/null
    bool onPty = false;                               // standard input, output and error on a pty
};

// A child in a session of its own (as under a BBS), its output captured. The destructor ends
// the child's whole process group if it is still there.
class Child {
public:
    explicit Child(const ChildOptions& options);

    bool Started() const { return child_.Started(); }
    // Standard output (or the terminal), or standard error, until the condition holds.
    bool ReadOut(const Condition& done, int seconds = kGenerousSeconds);
    bool ReadErr(const Condition& done, int seconds = kGenerousSeconds);
    // To standard input (a pipe) or the terminal.
    void Send(const std::string& bytes);
    void CloseInput();
    // Waits for the end, collecting all output; kills the process group at the limit.
    ExitStatus Wait(int seconds = kGenerousSeconds);

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void Drain(int timeoutMs);

    sim::ChildProcess child_;
    std::string out_, err_;
};

struct ShellResult {
    ExitStatus status;
    std::string out, err;
};
// sh -ec SCRIPT in the directory, to its end (killed at the limit).
ShellResult RunShell(const std::string& script, const std::string& directory,
                     const std::map<std::string, std::string>& environment = {}, int seconds = kGenerousSeconds);

// --- the README ---

struct Block {
    std::string info;      // what follows the opening fence: sh, text, hjson, toml
    std::string text;      // the lines between the fences, each ended by a line feed
    std::string section;   // the title of the heading the block is under ("Synchronet")
};
std::vector<Block> ReadmeBlocks();

// --- make install ---

// The build directory of the binary under test: the Makefile's BUILD.
std::string BuildDirectory();
// Installs with the Makefile's install-files step, which copies the build under test and
// builds nothing. Empty on success, else the command and what make said.
std::string InstallFiles(const std::string& destdir, const std::string& prefix);

}  // namespace e2e::kit
