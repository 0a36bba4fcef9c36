// Wiring: the options decide the console and the line; the real clock, the terminal and the
// line become the stand-in PC's backends; a service hook turns the signals the BBS sends into
// the door's own ways out. Every failure before the door starts is one line on standard
// error and exit code 2.
#include "host/program.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <ostream>

#include <ext/stdio_sync_filebuf.h>
#include <memory>
#include <string>
#include <vector>

#include "chat/velora.h"
#include "door/call_events.h"
#include "door/doorio.h"
#include "door/session.h"
#include "check/checker.h"
#include "host/line/carrier_watch.h"
#include "host/terminal/console_device.h"
#include "host/terminal/cp437.h"
#include "host/operator/attach_client.h"
#include "host/line/lines.h"
#include "host/operator/operator_server.h"
#include "host/operator/operator_terminal.h"
#include "host/operator/socket_path.h"
#include "host/operator/who.h"
#include "host/options.h"
#include "host/system/call_notifier.h"
#include "host/system/inherited_fds.h"
#include "host/system/real_clock.h"
#include "host/system/real_file_system.h"
#include "host/system/report_file.h"
#include "host/system/signal_hook.h"
#include "host/system/signals.h"
#include "host/system/steady_clock.h"
#include "host/system/sysop_report.h"
#include "host/system/syslog_client.h"
#include "host/terminal/terminal.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"

namespace host {
namespace {

constexpr int kUsageExit = 2;

// A failure before the door starts: the BBS's log and the system log get it.
int Fail(const std::string& reason) {
    ReportToSysop(reason);
    return kUsageExit;
}

// An argument as the report shows it: in single quotes when it is empty or holds a blank.
std::string Shown(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t") == std::string::npos) return argument;
    return "'" + argument + "'";
}

// "unknown option --noti (the command line as the door received it, 41 characters: velora
// -l stdio --noti)": a BBS that cuts the command line short (at 78 or 100 characters) does so
// without a word, and the length and the last argument show it at once.
std::string WithTheCommandLine(const std::string& reason, int argc, char** argv) {
    std::string line;
    size_t characters = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i > 0) {
            line += ' ';
            ++characters;
        }
        line += Shown(argument);
        characters += argument.size();
    }
    return reason + " (the command line as the door received it, " + std::to_string(characters) +
           " characters: " + line + ")";
}

// A command line that does not say what to run: the reason and the short usage on standard
// error for whoever typed it, and, for a door's command line, the reason with the command
// line as it came to the system log and the report file, for the sysop of a BBS that started
// it. The options read before the fault count: -q keeps standard error quiet, -r and -n say
// where the report goes.
int UsageFailure(const std::string& reason, const Options& options, int argc, char** argv) {
    if (!options.quietStderr) {
        if (!reason.empty()) WriteErrorLine(reason);
        std::fputs(ShortUsageText().c_str(), stderr);
    }
    // velora attach and who are run by hand, and --check changes nothing.
    if (options.action == Options::Action::Run) {
        SetReportFile(options.reportFile, options.nodeDirectory);
        ReportQuietlyToSysop(WithTheCommandLine(reason, argc, argv));
    }
    return kUsageExit;
}

// Drops the machine before the backends it points to go away, on every way out.
struct MachineGuard {
    ~MachineGuard() {
        if (pc::MachineRunning()) pc::ShutdownMachine();
    }
};

// Whether --line names a line with a caller on it (not the default COM wiring, not none).
bool NamesCallerLine(const LineSpec& line) {
    return line.kind != LineSpec::Kind::Default && line.kind != LineSpec::Kind::None;
}

// The call as the notify command is told of it, from the door's session record.
CallFacts FactsOfTheCall(const Options& options) {
    const door::DoorSession& s = door::session;
    CallFacts facts;
    facts.caller = Cp437AsPlainUtf8(s.userName);
    facts.node = std::to_string(s.nodeNumber);
    // Absolute, so that `velora attach $VELORA_NODE_DIR` works wherever the command runs.
    facts.nodeDirectory = !options.nodeDirectory.empty() ? options.nodeDirectory
                          : s.dropFileDir.empty()      ? ""
                                                       : pc::DosTrueName(s.dropFileDir);
    facts.bbs = Cp437AsPlainUtf8(s.bbsName);
    facts.operatorSocket = options.operatorSocket;
    return facts;
}

// How the call ended, in the words the notify command gets.
std::string EndWords(door::CallEnd how) {
    using End = door::CallEnd;
    switch (how) {
    case End::Bye: return "bye";
    case End::OperatorReturn: return "F8";
    case End::TimeUsedUp: return "time";
    case End::LostCarrier: return "lost carrier";
    case End::Terminated: return "terminated";
    case End::Failure:
    case End::NotEnded: break;
    }
    return "failure";
}

// What `velora who` is told of this door: the call as the session record has it.
wire::DoorStatus StatusOfTheCall(int64_t startMicros) {
    const door::DoorSession& s = door::session;
    wire::DoorStatus status;
    status.node = uint16_t(std::max<int16_t>(s.nodeNumber, 0));
    status.secondsInDoor = uint32_t((SteadyMicros() - startMicros) / 1'000'000);
    status.minutesLeft = s.minutesLeft;
    status.caller = s.userName;
    return status;
}

// What a door's run holds besides the clock and the file system, opened step by step before
// the machine boots and given up in the reverse order.
struct DoorParts {
    std::unique_ptr<ConsoleTerminal> terminal;
    std::unique_ptr<pc::Line> line;
    std::array<std::unique_ptr<pc::Line>, 4> comLines;
    std::unique_ptr<OperatorServer> server;
    std::unique_ptr<OperatorTerminals> operatorTerminals;
    std::unique_ptr<CallNotifier> notifier;
};

// The operator's console, if --console gives one.
bool OpenConsole(const Options& options, RealClock& clock, DoorParts& parts, std::string& error) {
    int consoleFd = OpenConsoleDevice(options.console, options.line, error);
    if (consoleFd < 0 && !error.empty()) return false;
    if (consoleFd >= 0) parts.terminal = std::make_unique<ConsoleTerminal>(consoleFd, clock);
    return true;
}

// The line before raw mode: a listening line waits for its caller, and the operator can
// still break that wait with Ctrl-C.
bool OpenCallerLines(const Options& options, RealClock& clock, DoorParts& parts, std::string& error) {
    if (options.line.kind == LineSpec::Kind::Default) {
        parts.comLines = OpenDefaultComLines(clock);
    } else if (options.line.kind != LineSpec::Kind::None) {
        parts.line = OpenLine(options.line, clock, error);
        if (!parts.line) {
            if (error.empty()) error = "the line cannot be opened";
            return false;
        }
    }
    return true;
}

// The operator socket before raw mode, so that what is said of it is a plain line; the
// console and the socket then make the one operator terminal. A socket that cannot be made
// costs the operator the socket, never the caller the call: the door says why and serves the
// call without it.
void OpenOperatorSide(const Options& options, RealClock& clock, DoorParts& parts) {
    if (!options.operatorSocket.empty()) {
        parts.server = std::make_unique<OperatorServer>(clock);
        const int64_t startMicros = SteadyMicros();
        parts.server->SetStatusSource([startMicros] { return StatusOfTheCall(startMicros); });
        std::string error;
        if (!parts.server->Listen(options.operatorSocket, error)) {
            if (!error.empty()) ReportToSysop(error + "; the call goes on without an operator socket");
            parts.server.reset();
        }
    }
    if (parts.terminal || parts.server) {
        parts.operatorTerminals = std::make_unique<OperatorTerminals>(parts.terminal.get(), parts.server.get());
    }
}

// From here on a stop gives the terminals back first (job_control.h); the console goes raw.
bool TakeTheConsole(RealClock& clock, DoorParts& parts, std::string& error) {
    InstallJobControlHandlers();
    if (parts.terminal && !parts.terminal->EnterRawMode(error)) return false;
    if (parts.terminal) {
        ConsoleTerminal* console = parts.terminal.get();
        clock.SetWakeHint([console] { return console->MicrosUntilKeyDeadline(); });
    }
    return true;
}

// A notify command's failure is reported where the sysop looks, never on standard error:
// under a BBS's pseudo-terminal that is the caller's screen, and the command runs while the
// call goes on. Its output goes to the report file alone.
void PrepareNotifier(const Options& options, DoorParts& parts) {
    if (!options.notifyCommand.empty()) {
        CallNotifier::Sink keepOutput;
        if (!ReportFilePath().empty()) keepOutput = [](const std::string& text) { AppendToReportFile(text); };
        parts.notifier = std::make_unique<CallNotifier>(options.notifyCommand, ReportQuietlyToSysop, keepOutput);
    }
}

// The stand-in PC on the backends, its serial devices on the lines, and the host's hooks.
void BootTheMachine(const Options& options, RealClock& clock, RealFileSystem& files, DoorParts& parts) {
    pc::Backends backends;
    backends.clock = &clock;
    backends.terminal = parts.operatorTerminals.get();
    backends.line = parts.line.get();
    backends.files = &files;
    // No work directory given: the machine starts in the file system's working directory.
    backends.errorOutput = ReportToSysop;
    pc::BootMachine(backends);

    pc::SerialHardwareConfig serial;
    serial.digiWindowSegment = options.digiWindowSegment;
    serial.digiIoPort = options.digiIoPort;
    for (size_t i = 0; i < parts.comLines.size(); ++i) serial.comLines[i] = parts.comLines[i].get();
    pc::InstallSerialHardware(serial);
    std::vector<pc::Line*> callerLines{parts.line.get()};
    for (auto& comLine : parts.comLines) callerLines.push_back(comLine.get());
    InstallCarrierWatch(callerLines);
    InstallSignalHook();
    // The operator socket is served in every state of the door: a status question is
    // answered during a pause and in the last second before the end.
    if (parts.server) pc::AddServiceHook([served = parts.server.get()] { served->Serve(); });
}

// The door's run until its program end; the notify command hears how the call ended, told
// the call's facts with absolute paths.
int RunTheCall(const Options& options, const Options& told, DoorParts& parts) {
    int code = 0;
    try {
        // While the door runs, a send that waits on the caller still serves the door.
        struct ServedSends {
            ServedSends() {
                SetSendWaitService([] {
                    pc::PresentScreen();   // the operator sees what the door is waiting with
                    door::ServeWhileSending();
                });
            }
            ~ServedSends() { SetSendWaitService(nullptr); }
        } servedSends;
        door::HostSettings host{options.nodeDirectory, NamesCallerLine(options.line), {}};
        CallNotifier* notifier = parts.notifier.get();
        if (notifier) host.onCallStart = [&] { notifier->CallStarted(FactsOfTheCall(told)); };
        code = chat::RunVelora(options.commandTail, host);
    } catch (const pc::ProgramEnd& end) {
        code = end.code;
    }
    if (parts.notifier && door::CallHasStarted()) {
        parts.notifier->CallEnded(FactsOfTheCall(told), EndWords(door::HowTheCallEnded()));
    }
    return code;
}

// The last screen stays on the terminal; what the door wrote reaches the caller.
void FlushAtTheEnd(DoorParts& parts) {
    pc::PresentScreen();
    if (parts.line) parts.line->Flush();
    for (auto& comLine : parts.comLines) {
        if (comLine) comLine->Flush();
    }
}

int RunDoor(const Options& options) {
    InstallFatalSignalHandlers();
    // The notify command is told absolute paths, taken now, which the door's later changes of
    // directory cannot move.
    Options told = options;
    told.nodeDirectory = AbsolutePath(options.nodeDirectory);
    told.operatorSocket = AbsolutePath(options.operatorSocket);
    RealClock clock;
    RealFileSystem files;
    DoorParts parts;
    std::string error;

    if (!OpenConsole(options, clock, parts, error)) return Fail(error);
    if (!OpenCallerLines(options, clock, parts, error)) return Fail(error);
    OpenOperatorSide(options, clock, parts);
    if (!TakeTheConsole(clock, parts, error)) return Fail(error);
    PrepareNotifier(options, parts);

    int code = 0;
    {
        MachineGuard guard;
        BootTheMachine(options, clock, files, parts);
        code = RunTheCall(options, told, parts);
        FlushAtTheEnd(parts);
    }
    clock.SetWakeHint(nullptr);
    if (parts.terminal) parts.terminal->Restore();
    return code;
}

}  // namespace

int RunProgram(int argc, char** argv) {
    // Before anything else: a hang-up or SIGTERM that comes while the options are read or the
    // start-up runs is a flag the door acts on at its first service point, never a death by
    // the signal.
    InstallSignalHandlers();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    Options options;
    std::string error;
    const bool parsed = ParseOptions(arguments, options, error);
    if (options.action != Options::Action::Run && options.action != Options::Action::Attach) {
        // --check, who, --help and --version end as any command does on these signals.
        UninstallSignalHandlers();
    }
    if (!parsed) return UsageFailure(error, options, argc, argv);
    if (options.quietStderr) KeepReportsOffStandardError();
    if (options.action == Options::Action::Run) {
        CloseInheritedDescriptors(options.line.kind == LineSpec::Kind::Fd ? options.line.fd : -1);
    }
    SetReportFile(options.reportFile, options.nodeDirectory);
    switch (options.action) {
    case Options::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case Options::Action::Version:
        std::puts("velora " VELORA_VERSION);
        return 0;
    case Options::Action::Check: {
        if (options.commandTail.empty()) {
            return UsageFailure("--check needs the configuration file's path", options, argc, argv);
        }
        RealFileSystem files;
        // Standard output as a stream made here alone: the door itself has no use for the C++
        // standard streams, whose set-up would cost every door its memory.
        __gnu_cxx::stdio_sync_filebuf<char> standardOutput(stdout);
        std::ostream report(&standardOutput);
        report << "velora --check: " << ReportDestinations() << "\n";
        return check::RunCheck(files, options.commandTail, options.nodeDirectory, report,
                               NamesCallerLine(options.line));
    }
    case Options::Action::Attach:
        return RunAttach(OperatorSocketAt(options.operatorSocket));
    case Options::Action::Who:
        return RunWho(options.whoDirectories);
    case Options::Action::Run:
        if (options.commandTail.empty()) {
            return UsageFailure("the configuration file's path is missing", options, argc, argv);
        }
        break;
    }
    try {
        return RunDoor(options);
    } catch (const std::exception& failure) {
        // Unwinding has restored the terminal; say what went wrong where the BBS logs it.
        ReportToSysop(failure.what());
        return 1;
    } catch (const pc::ProgramEnd& end) {
        return end.code;
    }
}

}  // namespace host
