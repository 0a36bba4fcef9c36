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
#include <iostream>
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
#include "host/system/real_clock.h"
#include "host/system/real_file_system.h"
#include "host/system/report_file.h"
#include "host/system/signal_hook.h"
#include "host/system/signals.h"
#include "host/system/steady_clock.h"
#include "host/system/sysop_report.h"
#include "host/system/syslog_client.h"
#include "host/terminal/terminal.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/serial_hardware.h"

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

int RunDoor(const Options& options) {
    InstallFatalSignalHandlers();
    // The notify command is told absolute paths, taken now, which the door's later changes of
    // directory cannot move.
    Options told = options;
    told.nodeDirectory = AbsolutePath(options.nodeDirectory);
    told.operatorSocket = AbsolutePath(options.operatorSocket);
    RealClock clock;
    RealFileSystem files;
    std::string error;

    int consoleFd = OpenConsoleDevice(options.console, options.line, error);
    if (consoleFd < 0 && !error.empty()) return Fail(error);
    std::unique_ptr<ConsoleTerminal> terminal;
    if (consoleFd >= 0) terminal = std::make_unique<ConsoleTerminal>(consoleFd, clock);

    // The line before raw mode: a listening line waits for its caller, and the operator can
    // still break that wait with Ctrl-C.
    std::unique_ptr<pc::Line> line;
    std::array<std::unique_ptr<pc::Line>, 4> comLines;
    if (options.line.kind == LineSpec::Kind::Default) {
        comLines = OpenDefaultComLines(clock);
    } else if (options.line.kind != LineSpec::Kind::None) {
        line = OpenLine(options.line, clock, error);
        if (!line) return Fail(error.empty() ? "the line cannot be opened" : error);
    }

    // The operator socket before raw mode, so that a refusal is a plain line and exit 2.
    std::unique_ptr<OperatorServer> server;
    if (!options.operatorSocket.empty()) {
        server = std::make_unique<OperatorServer>(clock);
        const int64_t startMicros = SteadyMicros();
        server->SetStatusSource([startMicros] { return StatusOfTheCall(startMicros); });
        if (!server->Listen(options.operatorSocket, error)) return Fail(error);
    }
    std::unique_ptr<OperatorTerminals> operatorTerminals;
    if (terminal || server) operatorTerminals = std::make_unique<OperatorTerminals>(terminal.get(), server.get());

    // From here on a stop gives the terminals back first (job_control.h).
    InstallJobControlHandlers();
    if (terminal && !terminal->EnterRawMode(error)) return Fail(error);
    if (terminal) {
        ConsoleTerminal* console = terminal.get();
        clock.SetWakeHint([console] { return console->MicrosUntilKeyDeadline(); });
    }

    std::unique_ptr<CallNotifier> notifier;
    if (!options.notifyCommand.empty()) {
        // A notify command's failure is reported where the sysop looks, never on standard
        // error: under a BBS's pseudo-terminal that is the caller's screen, and the command
        // runs while the call goes on. Its output goes to the report file alone.
        CallNotifier::Sink keepOutput;
        if (!ReportFilePath().empty()) keepOutput = [](const std::string& text) { AppendToReportFile(text); };
        notifier = std::make_unique<CallNotifier>(options.notifyCommand, ReportQuietlyToSysop, keepOutput);
    }

    int code = 0;
    {
        MachineGuard guard;
        pc::Backends backends;
        backends.clock = &clock;
        backends.terminal = operatorTerminals.get();
        backends.line = line.get();
        backends.files = &files;
        // No work directory given: the machine starts in the file system's working directory.
        backends.errorOutput = ReportToSysop;
        pc::BootMachine(backends);

        pc::SerialHardwareConfig serial;
        serial.digiWindowSegment = options.digiWindowSegment;
        serial.digiIoPort = options.digiIoPort;
        for (size_t i = 0; i < comLines.size(); ++i) serial.comLines[i] = comLines[i].get();
        pc::InstallSerialHardware(serial);
        std::vector<pc::Line*> callerLines{line.get()};
        for (auto& comLine : comLines) callerLines.push_back(comLine.get());
        InstallCarrierWatch(callerLines);
        InstallSignalHook();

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
            if (notifier) host.onCallStart = [&] { notifier->CallStarted(FactsOfTheCall(told)); };
            code = chat::RunVelora(options.commandTail, host);
        } catch (const pc::ProgramEnd& end) {
            code = end.code;
        }
        if (notifier && door::CallHasStarted()) {
            notifier->CallEnded(FactsOfTheCall(told), EndWords(door::HowTheCallEnded()));
        }
        // The last screen stays on the terminal; what the door wrote reaches the caller.
        pc::PresentScreen();
        if (line) line->Flush();
        for (auto& comLine : comLines) {
            if (comLine) comLine->Flush();
        }
    }
    clock.SetWakeHint(nullptr);
    if (terminal) terminal->Restore();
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
        std::cout << "velora --check: " << ReportDestinations() << "\n";
        return check::RunCheck(files, options.commandTail, options.nodeDirectory, std::cout,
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
