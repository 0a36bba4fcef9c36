// The fuzz targets' shared pieces (see fuzz_support.h).
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "chat/random.h"
#include "chat/chat_reset.h"
#include "chat/respond.h"
#include "door/session.h"
#include "host/system/real_file_system.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// The fuzzed machines read and write their scratch directory on the real file system.
host::RealFileSystem realFiles;

// 2026-12-22 14:05:00, the day the fixtures of the tests use too.
pc::LocalMicros StartTime() { return sim::LocalTime(2026, 12, 22, 14, 5, 0); }

// Where the scratch directory goes: in memory (/dev/shm) when the system has it, since every
// input rewrites its files and a disk's file system would flush them at every close after a
// truncation; else the temporary directory. VELORA_FUZZ_SCRATCH names another place.
fs::path ScratchParent() {
    if (const char* named = std::getenv("VELORA_FUZZ_SCRATCH"); named != nullptr && *named != '\0') return named;
    std::error_code ignored;
    if (fs::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (ScratchParent() / "velora-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

void Fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "==%d== FUZZ CHECK FAILED at %s:%d: %s\n", int(::getpid()), file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::vector<std::string> Sections(const uint8_t* data, size_t size, size_t maxSections) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string separator = kSectionSeparator;
    std::vector<std::string> sections;
    size_t start = 0;
    while (sections.size() + 1 < maxSections) {
        const size_t at = input.find(separator, start);
        if (at == std::string::npos) break;
        sections.push_back(input.substr(start, at - start));
        start = at + separator.size();
    }
    sections.push_back(input.substr(start));
    return sections;
}

const std::string& ScratchDirectory() {
    static Scratch scratch;
    return scratch.path;
}

void WriteScratchFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(fs::path(ScratchDirectory()) / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the scratch file " + name);
}

void RemoveScratchFile(const std::string& name) {
    std::error_code ignored;
    fs::remove(fs::path(ScratchDirectory()) / name, ignored);
}

std::string ByteReader::Bytes(size_t n) {
    std::string bytes;
    while (n-- > 0 && !AtEnd()) bytes.push_back(char(Byte()));
    return bytes;
}

double InputRandom::Next() {
    if (bytes_.empty()) return 0.0;
    const uint8_t b = uint8_t(bytes_[next_++ % bytes_.size()]);
    // 255 stands for the largest value below 1, where a draw from 1 to n is n.
    return b == 255 ? 0.9999999999 : b / 256.0;
}

Machine::Machine(const MachineOptions& options) : clock(StartTime(), options.timeLimit) {
    if (options.withTerminal) terminal.emplace(clock);
    if (options.withLine) line.emplace(clock);
    pc::Backends backends;
    backends.clock = &clock;
    backends.terminal = terminal ? &*terminal : nullptr;
    backends.line = line ? &*line : nullptr;
    backends.files = &realFiles;
    backends.workDirectory = ScratchDirectory();
    backends.errorOutput = [this](const std::string& text) { errorLines.push_back(text); };
    pc::BootMachine(backends);
    if (options.serialHardware) pc::InstallSerialHardware(pc::SerialHardwareConfig{});
    chat::ResetChatLayer();
}

Machine::~Machine() {
    chat::ResetChatLayer();
    chat::SetRandomSource(nullptr);
    pc::ShutdownMachine();
}

std::vector<std::string> TextLines(const std::string& whole) {
    constexpr size_t kMaxLineLength = 65535;
    // A Ctrl-Z ends the text.
    const std::string bytes = whole.substr(0, whole.find('\x1a'));
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t end = std::min(bytes.find_first_of("\r\n", i), bytes.size());
        lines.push_back(bytes.substr(i, std::min(end - i, kMaxLineLength)));
        i = end;
        if (i < bytes.size()) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            ++i;
        }
    }
    return lines;
}

bool CursorOnScreen(const pc::ScreenState& screen) {
    return screen.cursorRow >= 0 && screen.cursorRow < pc::kScreenRows && screen.cursorColumn >= 0 &&
           screen.cursorColumn < pc::kScreenColumns;
}

}  // namespace fuzz
