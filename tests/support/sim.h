// Simulated backends for the stand-in PC: a virtual clock, a scripted operator terminal and a
// scripted caller line, all driven by virtual time, plus helpers to read the cell screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drivers/keys.h"
#include "pc/backends.h"

namespace sim {

// Virtual time helpers.
constexpr pc::LocalMicros Micros(int64_t n) { return n; }
constexpr pc::LocalMicros Millis(int64_t n) { return n * 1000; }
constexpr pc::LocalMicros Seconds(int64_t n) { return n * 1000000; }
constexpr pc::LocalMicros Minutes(int64_t n) { return n * 60000000; }
// Local date and time of day as LocalMicros (counted as if local time were UTC).
pc::LocalMicros LocalTime(int year, int month, int day, int hour, int minute, int second,
                          int microsecond = 0);

// Thrown by SimClock when virtual time would pass its limit, or when waits stop advancing
// time (a run that never ends). Deliberately not derived from std::exception, so that no
// catch-all for run-time failures inside the program swallows it.
struct TimeLimitReached {
    std::string reason;
};

// Anything that delivers input at virtual times: an idle wait stops at its next event.
struct EventSource {
    virtual ~EventSource() = default;
    // The time of the next thing this source will deliver, if any.
    virtual std::optional<pc::LocalMicros> NextEvent() = 0;   // the next one after now
};

class SimClock : public pc::Clock {
public:
    explicit SimClock(pc::LocalMicros start, pc::LocalMicros limit = Seconds(3600));
    // Virtual time, which runs steadily from start on.
    pc::LocalMicros Now() override;
    // The wall clock's local time: virtual time itself, or what SetLocalTime's function makes
    // of it (a wall clock stepped by hand, a zone's change of summer time).
    pc::LocalMicros LocalTime() override;
    void SetLocalTime(std::function<pc::LocalMicros(pc::LocalMicros now)> localTime) {
        localTime_ = std::move(localTime);
    }
    // Jumps to the deadline (never backwards).
    void SleepUntil(pc::LocalMicros deadline) override;
    // Jumps to the deadline or to the earliest event after now of any source, whichever is first.
    void IdleUntil(pc::LocalMicros deadline) override;

    void AddEventSource(EventSource* source);
    void RemoveEventSource(EventSource* source);
    // The time after which SleepUntil / IdleUntil throw TimeLimitReached (absolute).
    void SetLimit(pc::LocalMicros absoluteLimit) { limit_ = absoluteLimit; }
    pc::LocalMicros Limit() const { return limit_; }
    pc::LocalMicros Start() const { return start_; }
    // Moves time forward directly (tests; never backwards).
    void Advance(pc::LocalMicros by);
    uint64_t SleepCalls() const { return sleepCalls_; }
    uint64_t IdleCalls() const { return idleCalls_; }

private:
    void MoveTo(pc::LocalMicros target);
    pc::LocalMicros start_;
    pc::LocalMicros now_;
    pc::LocalMicros limit_;
    std::function<pc::LocalMicros(pc::LocalMicros now)> localTime_;
    std::vector<EventSource*> sources_;
    uint64_t sleepCalls_ = 0;
    uint64_t idleCalls_ = 0;
    uint64_t stalledWaits_ = 0;   // consecutive waits that did not move time
};

// The operator's terminal: keys at virtual times, captured screens, a scripted shell.
class ScriptedTerminal : public pc::Terminal, public EventSource {
public:
    explicit ScriptedTerminal(SimClock& clock);
    ~ScriptedTerminal() override;

    // A BIOS key word (scan code * 256 + character code) that arrives at the absolute time.
    void AddKey(pc::LocalMicros at, uint16_t keyWord);
    // Each byte of the text as a key word with scan code 0, all arriving at the time.
    void AddText(pc::LocalMicros at, const std::string& text);
    size_t KeysPending() const;   // keys not yet taken by PollKey

    void Present(const pc::ScreenState& screen) override;
    bool PollKey(uint16_t& keyWord) override;
    bool RunShell(const std::string& directory) override;
    std::optional<pc::LocalMicros> NextEvent() override;

    int PresentCount() const { return presentCount_; }
    const pc::ScreenState& LastScreen() const { return lastScreen_; }
    // Directories RunShell was called with, in order.
    const std::vector<std::string>& ShellDirectories() const { return shellDirectories_; }
    void SetShellResult(bool result) { shellResult_ = result; }
    // Runs inside RunShell (before it returns), given the directory.
    void SetShellAction(std::function<void(const std::string&)> action) { shellAction_ = std::move(action); }

private:
    SimClock& clock_;
    std::vector<std::pair<pc::LocalMicros, uint16_t>> keys_;   // sorted by time, stable
    size_t nextKey_ = 0;
    int presentCount_ = 0;
    pc::ScreenState lastScreen_;
    std::vector<std::string> shellDirectories_;
    bool shellResult_ = true;
    std::function<void(const std::string&)> shellAction_;
};

// The caller's line: input at virtual times, a hang-up at a virtual time, everything written.
class ScriptedLine : public pc::Line, public EventSource {
public:
    explicit ScriptedLine(SimClock& clock);
    ~ScriptedLine() override;

    // Bytes that become readable at the absolute time.
    void AddInput(pc::LocalMicros at, const std::string& bytes);
    // The carrier drops at the absolute time (Carrier() false from then on).
    void HangUpAt(pc::LocalMicros at);
    // Clear-to-send now, or from an absolute time on.
    void SetClearToSend(bool value);
    void SetClearToSendAt(pc::LocalMicros at, bool value);
    size_t InputPending() const;   // bytes not yet read

    size_t Read(uint8_t* buffer, size_t capacity) override;
    void Write(const uint8_t* data, size_t length) override;
    void Flush() override { ++flushCount_; }
    bool Carrier() override;
    bool ClearToSend() override;
    // Moves whenever what Read, Carrier or ClearToSend give may have changed: virtual time
    // moved, or the script was added to.
    uint64_t InputEpoch() const override;
    void Configure(const pc::LineSettings& settings) override;
    void SetModemLines(bool dtr, bool rts) override;
    std::optional<pc::LocalMicros> NextEvent() override;

    // Everything written while the carrier held.
    const std::string& Received() const { return received_; }
    void ClearReceived() { received_.clear(); }
    // Bytes written after the carrier dropped (they are not in Received()).
    size_t WrittenAfterHangup() const { return writtenAfterHangup_; }
    const std::vector<pc::LineSettings>& Configurations() const { return configurations_; }
    struct ModemLines { bool dtr, rts; };
    const std::vector<ModemLines>& ModemLineCalls() const { return modemLines_; }
    int FlushCount() const { return flushCount_; }

private:
    struct Chunk { pc::LocalMicros at; std::string bytes; };
    SimClock& clock_;
    std::vector<Chunk> input_;    // sorted by time, stable
    size_t nextChunk_ = 0;
    size_t chunkOffset_ = 0;
    std::optional<pc::LocalMicros> hangupAt_;
    bool clearToSend_ = true;
    std::vector<std::pair<pc::LocalMicros, bool>> ctsChanges_;   // sorted by time
    std::string received_;
    size_t writtenAfterHangup_ = 0;
    std::vector<pc::LineSettings> configurations_;
    std::vector<ModemLines> modemLines_;
    int flushCount_ = 0;
    mutable uint64_t epoch_ = 1;
    mutable pc::LocalMicros epochTime_ = 0;   // the virtual time epoch_ was taken at
};

// BIOS key words (scan code * 256 + character code), as the operator's keyboard gives them.
namespace keys {
constexpr uint16_t F1 = drivers::kF1.Word(), F2 = drivers::kF2.Word(), F3 = drivers::kF3.Word();
constexpr uint16_t F4 = drivers::kF4.Word(), F5 = drivers::kF5.Word(), F6 = drivers::kF6.Word();
constexpr uint16_t F7 = drivers::kF7.Word(), F8 = drivers::kF8.Word(), F9 = drivers::kF9.Word();
constexpr uint16_t F10 = drivers::kF10.Word(), CtrlF10 = drivers::kCtrlF10.Word();
constexpr uint16_t Home = drivers::kHome.Word(), Up = drivers::kUp.Word(), PgUp = drivers::kPgUp.Word();
constexpr uint16_t Left = drivers::kLeft.Word(), Right = drivers::kRight.Word(), End = drivers::kEnd.Word();
constexpr uint16_t Down = drivers::kDown.Word(), PgDn = drivers::kPgDn.Word();
constexpr uint16_t Enter = drivers::kEnterKey.Word(), Escape = drivers::kEscapeKey.Word();
constexpr uint16_t Backspace = drivers::kBackspaceKey.Word();
// A key with a character code and no scan code, as AddText gives it.
constexpr uint16_t Char(char c) { return uint16_t(uint8_t(c)); }
}  // namespace keys

// The characters of a screen row with trailing blanks removed.
std::string ScreenRowText(const pc::ScreenState& screen, int row);
// The attributes of a screen row, one byte per column (80 bytes).
std::string ScreenRowAttributes(const pc::ScreenState& screen, int row);
// The attribute of one cell.
inline uint8_t AttributeAt(const pc::ScreenState& screen, int row, int column) {
    return screen.At(row, column).attr;
}
// All 25 rows as ScreenRowText, each followed by '\n' (for failure messages).
std::string ScreenText(const pc::ScreenState& screen);
// The first row (from firstRow on) whose text contains the piece, or -1.
int FindRow(const pc::ScreenState& screen, const std::string& piece, int firstRow = 0);

}  // namespace sim
