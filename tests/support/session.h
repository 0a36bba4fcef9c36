// A whole-program run in virtual time: a fresh temporary directory with the given files, the
// stand-in PC booted on simulated backends, chat::RunVelora with the command-line tail, and
// what came out of it (exit code, log, what the caller received, the screen, the files).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chat/random.h"
#include "pc/backends.h"
#include "pc/serial/serial_hardware.h"
#include "support/sim.h"

namespace sim {

// 2026-12-22 14:05:00 local.
pc::LocalMicros DefaultStart();

// What a test can reach while the session runs (in beforeRun and the shell action).
struct SessionContext {
    SimClock& clock;
    ScriptedTerminal* terminal;   // null without a terminal
    ScriptedLine* line;           // null without a line
    std::string directory;        // the temporary directory (absolute)
};

struct SessionOptions {
    // Written into a fresh temporary directory (names may contain '/': folders are made).
    std::map<std::string, std::string> files;
    std::string commandTail = "velora.cfg";      // passed to chat::RunVelora
    pc::LocalMicros start = DefaultStart();       // absolute local time at boot
    // The wall clock's local time at each virtual time (see SimClock::SetLocalTime); null:
    // virtual time itself. It should give start at start.
    std::function<pc::LocalMicros(pc::LocalMicros now)> localTime;
    bool withTerminal = true;
    bool withLine = false;                        // a caller line wired to the serial hardware
    // Offsets from start.
    std::vector<std::pair<pc::LocalMicros, std::string>> callerInput;
    std::vector<std::pair<pc::LocalMicros, uint16_t>> keys;
    std::optional<pc::LocalMicros> hangupAt;
    chat::RandomSource* random = nullptr;         // null: the default generator
    pc::LocalMicros timeLimit = Seconds(3600);    // virtual, from start
    bool clearToSend = true;
    pc::SerialHardwareConfig serialConfig{};      // given to InstallSerialHardware
    // The operator's shell: its result and what it does (the directory it was started in).
    bool shellResult = true;
    std::function<void(SessionContext&, const std::string& directory)> onShell;
    // Runs after the machine is booted and before RunVelora.
    std::function<void(SessionContext&)> beforeRun;
    // The file system the machine sees; null: the host's (the temporary directory's files).
    pc::FileSystem* fileSystem = nullptr;
};

struct SessionResult {
    int exitCode = -1;                 // -1 when the time limit stopped the run
    bool timeLimitReached = false;
    std::string timeLimitReason;
    std::string log;                   // velora.log at the end, "" when none
    std::string callerReceived;        // every byte the caller was sent
    pc::ScreenState screen;            // the video BIOS cells at the end
    pc::ScreenState presentedScreen;   // the last screen the terminal was shown
    int presentCount = 0;
    // The machine's current directory at the end, relative to the temporary directory
    // ("" for the directory itself; absolute when outside it).
    std::string directory;
    std::vector<std::string> shellDirectories;   // as given to RunShell (absolute)
    std::vector<std::string> errorLines;         // DosWriteErrorLine texts
    std::vector<pc::LineSettings> lineConfigurations;
    pc::LocalMicros endTime = 0;       // absolute virtual time at the end
    pc::LocalMicros elapsed = 0;       // endTime - start
    std::map<std::string, std::string> filesAfter;   // every regular file at the end, by relative name

    bool HasFile(const std::string& name) const { return filesAfter.count(name) != 0; }
    std::string ReadFile(const std::string& name) const;   // "" when missing
    std::string ScreenRow(int row) const;                  // ScreenRowText of screen
};

SessionResult RunSession(const SessionOptions& options);

// The bytes of a text as key words (character code, scan code 0), all at one time, for
// SessionOptions::keys.
std::vector<std::pair<pc::LocalMicros, uint16_t>> KeysFor(pc::LocalMicros at, const std::string& text);

// --- Standard fixture texts (CR LF line ends) ---

// The 11-line configuration file.
struct ConfigFile {
    std::string dropFileDir = ".";
    std::string bbsName = "Test Board";
    std::string irq = "4";
    std::string baseAddress = "3E8";
    std::string interface = "STANDARD";
    std::string digiWindow = "D000";
    std::string digiIoPort = "320";
    std::string channel = "1";
    std::string line9 = "unused";
    std::string personaName = "Velora";
    std::string typingSpeed = "3000";
    int lineCount = 11;               // fewer cuts the file short
    std::string Text() const;
};
std::string LocalConfig();            // ConfigFile{}.Text()

// DOOR.SYS, 52 lines.
struct DropFile {
    std::string port = "COM0:";       // line 1
    std::string rate = "2400";        // line 2
    std::string node = "1";           // line 4
    std::string lockedRate = "N";     // line 5
    std::string userName = "JOHN SMITH";        // line 10
    std::string city = "SPRINGFIELD, IL";       // line 11
    std::string homePhone = "555-123-4567";     // line 12
    std::string workPhone = "555-765-4321";     // line 13
    std::string password = "SECRET";            // line 14
    std::string level = "30";                   // line 15
    std::string timesOn = "12";                 // line 16
    std::string lastCall = "12-20-26";          // line 17
    std::string minutes = "60";                 // line 19 (line 18 gets minutes * 60)
    std::string graphics = "GR";                // line 20
    std::string pageLength = "24";              // line 21
    std::string expiration = "12-31-27";        // line 25
    std::string uploads = "3";                  // line 28
    std::string downloads = "7";                // line 29
    std::string sysopName = "Jane Doe";         // line 35
    std::string recordLocking = "Y";            // line 40
    int lineCount = 52;                         // fewer cuts the file short
    std::map<int, std::string> overrides;       // any line (1-based) set directly
    std::vector<std::string> Lines() const;
    std::string Text() const;
};
std::string LocalDropFile();          // DropFile{}.Text(): a local session (COM0:)
std::string RemoteDropFile();         // COM1: at 2400, ANSI

// Minimal persona files.
std::string KeywordFile();            // groups for HELLO, LOVE and I LIKE, then a closing keyword line
std::string RandomResponseFile();
std::string PrepositionFile();        // TO and WITH

// The files of a ready local session: velora.cfg, DOOR.SYS and the persona files.
std::map<std::string, std::string> StandardFiles(const DropFile& drop = DropFile{},
                                                 const ConfigFile& config = ConfigFile{});

// A generator that hands out the given values in order, then `fallback` for ever.
class ScriptedRandom : public chat::RandomSource {
public:
    explicit ScriptedRandom(std::vector<double> values = {}, double fallback = 0.0)
        : values_(values.begin(), values.end()), fallback_(fallback) {}
    void Seed(double timeOfDay) override { seeds_.push_back(timeOfDay); }
    double Next() override {
        ++draws_;
        if (values_.empty()) return fallback_;
        double v = values_.front();
        values_.pop_front();
        return v;
    }
    void Push(double value) { values_.push_back(value); }
    // The value that makes a draw from 1 to n come out as k.
    static double For(int k, int n) { return (k - 0.5) / n; }
    const std::vector<double>& Seeds() const { return seeds_; }
    int Draws() const { return draws_; }

private:
    std::deque<double> values_;
    double fallback_;
    std::vector<double> seeds_;
    int draws_ = 0;
};

}  // namespace sim
