// A whole-program run in virtual time, and the standard fixture files.
#include "support/session.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "chat/velora.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "support/host_files.h"
#include "support/temporary_directory.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Ends each line JoinLines writes. The files are opened in binary mode, so these two bytes reach
// the disk as they stand here.
const char* const kCrLf = "\r\n";

// Makes the parent folders first, so a name such as "sub/a.txt" works in an empty directory. A
// failed open ends in the same throw as a failed write, because the stream stays in its failed
// state.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that can't be opened reads as "", just as an empty one does.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The slash added to base keeps a sibling from matching: with base "/tmp/s", "/tmp/s/sub" gives
// "sub", while "/tmp/s2" comes back whole.
std::string Relative(const std::string& path, const std::string& base) {
    if (path == base) return "";
    if (path.rfind(base + "/", 0) == 0) return path.substr(base.size() + 1);
    return path;
}

// The last line gets its line end too: "a" and "b" give "a\r\nb\r\n", and an empty list gives "".
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + kCrLf;
    return text;
}

// Everything a run sets up comes down again, in reverse, whatever way the run ends.
// The directory goes last, after the machine that works in it.
struct SessionTeardown {
    // As a member it is destroyed only after the destructor's body has run, which is what puts it
    // behind the shutdown below.
    TemporaryDirectory directory{"session"};
    // Set by RunSession once it has installed the test's generator; while false, the destructor
    // leaves the random source alone.
    bool randomSet = false;
    ~SessionTeardown() {
        // On a normal run this is the third shutdown, after the one at the end of RunSession and
        // its local guard; after an early throw it may come before any boot. It relies on
        // ShutdownMachine accepting both.
        pc::ShutdownMachine();
        // The generator belongs to the test and may not outlive it, so the pointer must not stay
        // behind for the next run.
        if (randomSet) chat::SetRandomSource(nullptr);
        // Only the variable's presence counts; an empty value keeps the directory too.
        if (getenv("VELORA_KEEP_SESSION") != nullptr) directory.Keep();
    }
};

}  // namespace

pc::LocalMicros DefaultStart() { return LocalTime(2026, 12, 22, 14, 5, 0); }

// A missing file and an empty one look the same here; HasFile tells them apart.
std::string SessionResult::ReadFile(const std::string& name) const {
    auto it = filesAfter.find(name);
    return it == filesAfter.end() ? std::string() : it->second;
}

std::string SessionResult::ScreenRow(int row) const { return ScreenRowText(screen, row); }

// The loop variable is unsigned so that a byte above 127 doesn't sign-extend into the scan code
// half: 0xE9 becomes 0x00E9, not 0xFFE9.
std::vector<std::pair<pc::LocalMicros, uint16_t>> KeysFor(pc::LocalMicros at, const std::string& text) {
    std::vector<std::pair<pc::LocalMicros, uint16_t>> keys;
    for (unsigned char c : text) keys.push_back({at, uint16_t(c)});
    return keys;
}

SessionResult RunSession(const SessionOptions& options) {
    SessionResult result;
    // Declared before the clock, terminal and line, so it is destroyed after them and the
    // directory outlasts everything that uses it.
    SessionTeardown teardown;
    const std::string directory = teardown.directory.path();
    for (const auto& [name, bytes] : options.files) WriteFile(fs::path(directory) / name, bytes);

    SimClock clock(options.start, options.timeLimit);
    if (options.localTime) clock.SetLocalTime(options.localTime);
    std::optional<ScriptedTerminal> terminal;
    std::optional<ScriptedLine> line;
    if (options.withTerminal) {
        terminal.emplace(clock);
        // Offsets become absolute times: a key at Seconds(5) with the default start is due at
        // 14:05:05.
        for (const auto& [offset, key] : options.keys) terminal->AddKey(options.start + offset, key);
        terminal->SetShellResult(options.shellResult);
    }
    if (options.withLine) {
        line.emplace(clock);
        for (const auto& [offset, bytes] : options.callerInput) line->AddInput(options.start + offset, bytes);
        // Tests whether an offset was given, not its value, so an offset of 0 hangs up right at
        // the start.
        if (options.hangupAt) line->HangUpAt(options.start + *options.hangupAt);
        line->SetClearToSend(options.clearToSend);
    }
    SessionContext context{clock, terminal ? &*terminal : nullptr, line ? &*line : nullptr, directory};
    if (terminal && options.onShell) {
        // Capturing by reference is enough: context and options both outlive the run that calls
        // this.
        terminal->SetShellAction([&context, &options](const std::string& dir) { options.onShell(context, dir); });
    }

    pc::Backends backends;
    backends.clock = &clock;
    backends.terminal = terminal ? &*terminal : nullptr;
    backends.line = line ? &*line : nullptr;
    backends.files = options.fileSystem != nullptr ? options.fileSystem : &sim::HostFileSystem();
    backends.workDirectory = directory;
    backends.errorOutput = [&result](const std::string& text) { result.errorLines.push_back(text); };
    pc::BootMachine(backends);
    // The machine goes down before the backends it points at.
    struct ShutdownOnExit {
        // Being declared after the backends, this guard is destroyed before them, also when an
        // exception leaves the function. The teardown alone would act too late, once they are
        // gone.
        ~ShutdownOnExit() { pc::ShutdownMachine(); }
    } shutdownOnExit;
    // As the program does: without a line only the interrupt controller is put in.
    pc::InstallSerialHardware(options.serialConfig);
    if (options.random != nullptr) {
        chat::SetRandomSource(options.random);
        teardown.randomSet = true;
    }
    // Runs outside the try below, so a time limit or program end thrown in here goes to the caller
    // of RunSession instead of into the result.
    if (options.beforeRun) options.beforeRun(context);

    try {
        result.exitCode = chat::RunVelora(options.commandTail);
    } catch (const TimeLimitReached& limit) {
        // The assignment of exitCode never happened, so it keeps its -1.
        result.timeLimitReached = true;
        result.timeLimitReason = limit.reason;
    } catch (const pc::ProgramEnd& end) {
        result.exitCode = end.code;   // a program end that got past the program's own catch
    }

    // As the program does at its end: the last screen stays on the terminal.
    pc::PresentScreen();
    // The screen and the current directory are read while the machine is still up.
    result.screen = pc::VideoScreen();
    result.directory = Relative(pc::CurrentLinuxDirectory(), directory);
    result.endTime = clock.Now();
    result.elapsed = result.endTime - options.start;
    if (terminal) {
        // Read after the closing PresentScreen, so what that call shows is included.
        result.presentCount = terminal->PresentCount();
        result.presentedScreen = terminal->LastScreen();
        result.shellDirectories = terminal->ShellDirectories();
    }
    if (line) {
        result.callerReceived = line->Received();
        result.lineConfigurations = line->Configurations();
    }
    // Stopped before the directory is walked, so filesAfter holds what the machine leaves behind.
    pc::ShutdownMachine();

    std::error_code error;
    // With the error code passed in, a failure to open or advance ends the loop with the files
    // found so far instead of throwing.
    for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file()) {
            result.filesAfter[fs::relative(it->path(), directory).string()] = ReadWhole(it->path());
        }
    }
    // Looks in filesAfter, so it has to follow the walk.
    result.log = result.ReadFile("velora.log");
    return result;
}

// --- Fixture texts ---

std::string ConfigFile::Text() const {
    const std::vector<std::string> lines = {dropFileDir, bbsName,   irq,     baseAddress, interface, digiWindow,
                                            digiIoPort,  channel,   line9,   personaName, typingSpeed};
    // The clamp keeps the end iterator inside the list: 3 keeps dropFileDir, bbsName and irq, a
    // negative count gives an empty file, and 20 gives all 11 lines.
    std::vector<std::string> kept(lines.begin(), lines.begin() + std::clamp(lineCount, 0, int(lines.size())));
    return JoinLines(kept);
}

std::string LocalConfig() { return ConfigFile{}.Text(); }

std::vector<std::string> DropFile::Lines() const {
    std::vector<std::string> lines(52);
    lines[0] = port;
    lines[1] = rate;
    lines[2] = "8";            // data bits
    lines[3] = node;
    lines[4] = lockedRate;
    lines[5] = "Y";            // screen display
    lines[6] = "Y";            // printer
    lines[7] = "Y";            // page bell
    lines[8] = "Y";            // caller alarm
    lines[9] = userName;
    lines[10] = city;
    lines[11] = homePhone;
    lines[12] = workPhone;
    lines[13] = password;
    lines[14] = level;
    lines[15] = timesOn;
    lines[16] = lastCall;
    int minutesValue = 0;
    try {
        minutesValue = std::stoi(minutes);
    } catch (const std::exception&) {
    }
    lines[17] = std::to_string(minutesValue * 60);   // seconds remaining
    lines[18] = minutes;
    lines[19] = graphics;
    lines[20] = pageLength;
    lines[21] = "N";           // expert mode
    lines[22] = "1,2,3";       // conferences
    lines[23] = "1";           // conference exited to
    lines[24] = expiration;
    lines[25] = "42";          // user record number
    lines[26] = "Z";           // default protocol
    lines[27] = uploads;
    lines[28] = downloads;
    lines[29] = "0";           // kilobytes downloaded today
    lines[30] = "9999";        // daily download limit
    lines[31] = "01-01-70";    // birth date
    lines[32] = "C:\\BBS\\MAIN";
    lines[33] = "C:\\BBS\\GEN";
    lines[34] = sysopName;
    lines[35] = "";            // alias
    lines[36] = "00:00";       // event time
    lines[37] = "Y";           // error-correcting connection
    lines[38] = "N";           // ANSI in NG mode
    lines[39] = recordLocking;
    lines[40] = "7";           // default colour
    lines[41] = "0";           // time credits
    lines[42] = "12-20-26";    // last new-files scan
    lines[43] = "14:05";       // time of this call
    lines[44] = "09:30";       // time of last call
    lines[45] = "9999";        // files per day
    lines[46] = "0";           // files downloaded today
    lines[47] = "120";         // kilobytes uploaded
    lines[48] = "480";         // kilobytes downloaded
    lines[49] = "";            // comment
    lines[50] = "0";           // doors opened
    lines[51] = "5";           // messages left
    for (const auto& [number, text] : overrides) {
        if (number >= 1 && number <= 52) lines[number - 1] = text;
    }
    lines.resize(size_t(std::clamp(lineCount, 0, 52)));
    return lines;
}

std::string DropFile::Text() const { return JoinLines(Lines()); }

std::string LocalDropFile() { return DropFile{}.Text(); }

std::string RemoteDropFile() {
    DropFile drop;
    drop.port = "COM1:";
    return drop.Text();
}

std::string KeywordFile() {
    return JoinLines({
        "HELLO",
        " first answer line, never used",
        " second answer line, never used",
        " Hello to you too, @f!",
        "LOVE",
        " first, never used",
        " second, never used",
        " Love is a big word.",
        " Tell me more about love, @f.",
        "I LIKE",
        " first, never used",
        " second, never used",
        " Why do you like* ?",
        "END OF KEYWORDS",
    });
}

std::string RandomResponseFile() {
    return JoinLines({
        "Tell me more.",
        "I see.",
        "Go on...",
        "Really?",
    });
}

std::string PrepositionFile() { return JoinLines({"TO", "WITH"}); }

// DOOR.SYS is placed beside velora.cfg, matching the default dropFileDir of "."; a config naming
// another directory doesn't move it.
std::map<std::string, std::string> StandardFiles(const DropFile& drop, const ConfigFile& config) {
    return {
        {"velora.cfg", config.Text()},
        {"DOOR.SYS", drop.Text()},
        {"keyword1.txt", KeywordFile()},
        {"randresp.txt", RandomResponseFile()},
        {"preposit.dat", PrepositionFile()},
    };
}

}  // namespace sim
