// The stand-in PC's view of the world outside it. host/ gives the real backends (the Linux
// clock, the operator's terminal, the caller's connection, the file system); tests give
// simulated ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// Local date and time: microseconds since 1970-01-01 00:00:00 of the local date and time,
// counted as if the local time were UTC (no time zone is applied).
using LocalMicros = int64_t;
// Elapsed time: microseconds from an origin of the clock's own choosing.
using ElapsedMicros = int64_t;

// The machine sets its own clock from LocalTime when it boots and from then on runs it on Now,
// as a PC's clock is set at boot and then counts timer ticks: a step of the wall clock or a
// change of summer time during a run moves no deadline of the door.
class Clock {
public:
    virtual ~Clock() = default;
    // Elapsed time: runs steadily and never jumps. Every deadline below is on this clock.
    virtual ElapsedMicros Now() = 0;
    // The wall clock's local date and time now; it may jump. The default is for a clock whose
    // elapsed time is counted from the local time itself.
    virtual LocalMicros LocalTime() { return Now(); }
    // Sleeps until the deadline whatever arrives meanwhile (typing pauses, WAIT).
    virtual void SleepUntil(ElapsedMicros deadline) = 0;
    // Sleeps until the deadline or until an input source (the caller's line, the local keyboard)
    // may have something to deliver; may return early.
    virtual void IdleUntil(ElapsedMicros deadline) = 0;
};

struct LineSettings {
    uint32_t rate = 0;    // bits per second; 0 = leave as is
    int dataBits = 8;     // 5 to 8
    int parity = 0;       // 0 none, 1 odd, 2 even
    int stopBits = 1;     // 1 or 2
};

// One caller connection.
class Line {
public:
    virtual ~Line() = default;
    // Takes what the caller has sent, without waiting; returns the count (0: nothing waits).
    // A count below capacity means that nothing more waited at the time of the read.
    virtual size_t Read(uint8_t* buffer, size_t capacity) = 0;
    // Hands bytes over for the caller. Never loses a byte while the carrier holds; may wait
    // (sleeping, bounded) when the connection cannot take more.
    virtual void Write(const uint8_t* data, size_t length) = 0;
    // Sends whatever Write has buffered. Runs inside a service point (the serial hook); a host
    // line that waits here on a slow caller serves the door meanwhile, which may end the
    // program (pc::ProgramEnd leaves through Flush).
    virtual void Flush() {}
    // False once the caller is gone (end of file, hang-up, socket error, DCD low).
    virtual bool Carrier() = 0;
    virtual bool ClearToSend() { return true; }
    // A count that moves whenever input may have arrived (the host moves it at every wait that
    // can have let something in). A device that found the line empty asks again only once it
    // has moved; 0 means not known, and every look reads.
    virtual uint64_t InputEpoch() const { return 0; }
    virtual void Configure(const LineSettings&) {}
    virtual void SetModemLines(bool /*dtr*/, bool /*rts*/) {}
};

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct ScreenState {
    std::array<Cell, kScreenRows * kScreenColumns> cells{};
    int cursorRow = 0;
    int cursorColumn = 0;
    bool cursorVisible = true;
    // Rows (bit n for row n) to be drawn whole at the next present, changed or not: a window
    // blanked through the video BIOS is repainted whatever the terminal showed before.
    uint32_t redrawRows = 0;
    const Cell& At(int row, int column) const { return cells[row * kScreenColumns + column]; }
    Cell& At(int row, int column) { return cells[row * kScreenColumns + column]; }
};

// The operator's screen and keyboard.
class Terminal {
public:
    virtual ~Terminal() = default;
    // Shows the cell screen (only what changed needs drawing).
    virtual void Present(const ScreenState& screen) = 0;
    // Takes one key without waiting: the BIOS key word, scan code * 256 + character code.
    virtual bool PollKey(uint16_t& keyWord) = 0;
    // Runs the operator's shell in the given Linux directory on this terminal, in its normal
    // mode, and waits for it; afterwards the terminal is the door's again and is redrawn in
    // full at the next Present. Returns false when no shell could be started.
    virtual bool RunShell(const std::string& directory) = 0;
    // False when nobody may be watching this terminal (it only serves operators who attach
    // now and then): the door's messages then also go to standard error.
    virtual bool HasLocalScreen() const { return true; }
};

// A file open for reading; closed when dropped.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Reads up to capacity bytes: the count (0 at the end of the file), or -1 with the reason
    // on failure.
    virtual long Read(char* buffer, size_t capacity, std::string& reason) = 0;
};

// How an append went: the step that failed (none when all went well) and the reason.
struct AppendOutcome {
    enum class Step { None, Open, Write, Close };
    Step failed = Step::None;
    std::string reason;
};

// How a replacement went: the step that failed (none when all went well) and the reason.
struct ReplaceOutcome {
    enum class Step { None, Create, Write, Rename };
    Step failed = Step::None;
    std::string reason;
};

// The host's file system, in the host's own absolute paths. A reason is the host's text for a
// failure ("No such file or directory"); an empty path names no file.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Whether the name is there (a symbolic link counts, even one that leads nowhere).
    virtual bool Exists(const std::string& path) = 0;
    // Whether the path leads to a directory (through links).
    virtual bool IsDirectory(const std::string& path) = 0;
    // The names a directory holds, in no particular order; false when it cannot be read.
    virtual bool ListDirectory(const std::string& path, std::vector<std::string>& names) = 0;
    // Opens a file for reading in shared mode, without waiting; null with the reason when it
    // cannot be opened or is no regular file (a directory, FIFO or device: reading one could
    // wait or never end). The one place where a file is opened for reading.
    virtual std::unique_ptr<FileReader> OpenForReading(const std::string& path, std::string& reason) = 0;
    // Opens for appending in shared mode (creating the file), writes the bytes in one write and
    // closes. When a full disk took only part of the bytes, the part is taken back, so a text is
    // in the file whole or not at all.
    virtual AppendOutcome Append(const std::string& path, const std::string& bytes) = 0;
    // Deletes a file; NoSuchFile when the name was not there (another program may have deleted
    // it first), Refused with the reason for any other failure.
    enum class DeleteOutcome { Deleted, NoSuchFile, Refused };
    virtual DeleteOutcome Delete(const std::string& path, std::string& reason) = 0;
    // Gives the file the bytes as its whole content in one step: they are written to a new file
    // of a name no other program uses, in the same directory, which is then renamed over the
    // path. A reader (another node sharing the directory) finds the old file or the new one,
    // never a part or a mix; after a failure the path is as it was and no new file is left.
    virtual ReplaceOutcome Replace(const std::string& path, const std::string& bytes) = 0;
    // The directory the program was started in ("/" when it cannot be told).
    virtual std::string WorkingDirectory() = 0;
};

}  // namespace pc
