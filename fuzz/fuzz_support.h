// What the fuzz targets share: a scratch directory kept for the whole process, inputs split
// into sections, a byte reader for operation streams, a check that stops the run with a
// message, and a stand-in PC booted on simulated backends for one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/random.h"
#include "pc/backends.h"
#include "support/sim.h"

namespace fuzz {

// Stops the run (libFuzzer reports it as a crash and keeps the input) when a property fails.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);
#define FUZZ_CHECK(condition, what)                                       \
    do {                                                                   \
        if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, (what));        \
    } while (0)

// The separator between the sections of an input: a line that holds only "%%".
constexpr const char* kSectionSeparator = "\n%%\n";

// Splits the input at the separator into at most maxSections sections; the last one keeps
// whatever follows, separators included. An input without a separator is one section.
std::vector<std::string> Sections(const uint8_t* data, size_t size, size_t maxSections);

// The process's scratch directory: made on first use and removed at exit.
// Every input of a run reuses it, so no input pays for a fresh directory.
const std::string& ScratchDirectory();
void WriteScratchFile(const std::string& name, const std::string& bytes);
void RemoveScratchFile(const std::string& name);

// Reads an operation stream; past the end every read gives 0.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return position_ >= size_; }
    uint8_t Byte() { return AtEnd() ? 0 : data_[position_++]; }
    uint16_t Word() {
        const uint8_t low = Byte();
        return uint16_t(low | (Byte() << 8));
    }
    // Up to n bytes (fewer at the end).
    std::string Bytes(size_t n);

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// The chat engine's generator driven by the input: each draw is the next byte / 256 (the last
// draws come near 1), cycling; with no bytes every draw is 0.
class InputRandom : public chat::RandomSource {
public:
    explicit InputRandom(std::string bytes) : bytes_(std::move(bytes)) {}
    void Seed(double) override {}
    double Next() override;

private:
    std::string bytes_;
    size_t next_ = 0;
};

struct MachineOptions {
    bool withTerminal = true;
    bool withLine = false;
    bool serialHardware = true;   // pc::InstallSerialHardware with the default settings
    // Virtual time the input may use before the run counts as one that never ends.
    pc::LocalMicros timeLimit = sim::Seconds(3600);
};

// A stand-in PC on a virtual clock, a scripted keyboard and (optionally) a scripted caller line,
// whose DOS paths start in the scratch directory. Every door and chat module starts from its
// fresh state; everything comes down again when it goes.
class Machine {
public:
    explicit Machine(const MachineOptions& options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    sim::SimClock clock;
    std::optional<sim::ScriptedTerminal> terminal;
    std::optional<sim::ScriptedLine> line;
    std::vector<std::string> errorLines;   // what DosWriteErrorLine wrote
};

// The lines of a text file as the program reads them: each ends at CR LF, LF or CR (the end is
// not part of the line), a last line may lack its end, and a line keeps at most 65,535
// characters (the rest up to its end is skipped); a Ctrl-Z ends the text. The reference the
// readers are checked against.
std::vector<std::string> TextLines(const std::string& bytes);

// Whether the video BIOS cursor is on the 80 x 25 screen.
bool CursorOnScreen(const pc::ScreenState& screen);

}  // namespace fuzz
