// The notify command's processes (see call_notifier.h). Each event forks a watcher: it leaves
// the door's session and descriptors behind, runs /bin/sh -c COMMAND, waits for it and reports
// a command that could not be run or failed. The door reaps a watcher that has finished when it
// next runs a command and leaves any other to finish on its own (its parent becomes init when
// the door ends), so a command that takes a minute never holds up the door's end, and there
// are never more than the two of one call.
#include "host/system/call_notifier.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>


namespace host {
namespace {

constexpr const char* kShell = "/bin/sh";

// The signals a BBS or the door's own handling changed, back to their defaults for the command.
constexpr int kDefaultedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ,
                                     SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH, SIGCONT};

void LeaveTheDoorBehind(const std::string& outputPath) {
    for (int number : kDefaultedSignals) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A session of its own: no controlling terminal, so /dev/tty is not the caller's or the
    // sysop's screen, and a BBS that ends the door's process group leaves the command be.
    setsid();
    const int input = open("/dev/null", O_RDONLY);
    int output = -1;
    if (!outputPath.empty()) output = open(outputPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY, 0644);
    if (output < 0) output = open("/dev/null", O_WRONLY);
    dup2(input, 0);
    dup2(output, 1);
    dup2(output, 2);
    close_range(3, ~0U, 0);   // the caller's line, the operator socket, the log
}

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

std::vector<std::string> NotifyEnvironment(const CallFacts& facts, const std::string& event,
                                           const std::string& ended) {
    std::vector<std::string> entries{
        "VELORA_EVENT=" + event,
        "VELORA_CALLER=" + facts.caller,
        "VELORA_NODE=" + facts.node,
        "VELORA_NODE_DIR=" + facts.nodeDirectory,
        "VELORA_BBS=" + facts.bbs,
        "VELORA_OPERATOR=" + facts.operatorSocket,
    };
    if (!ended.empty()) entries.push_back("VELORA_END=" + ended);
    return entries;
}

CallNotifier::CallNotifier(std::string command, std::string outputPath,
                           std::function<void(const std::string&)> report)
    : command_(std::move(command)), outputPath_(std::move(outputPath)), report_(std::move(report)) {}

CallNotifier::~CallNotifier() { ReapFinished(); }

void CallNotifier::CallStarted(const CallFacts& facts) { Run(facts, "start", ""); }

void CallNotifier::CallEnded(const CallFacts& facts, const std::string& how) { Run(facts, "end", how); }

void CallNotifier::ReapFinished() {
    std::erase_if(watchers_, [](pid_t watcher) { return waitpid(watcher, nullptr, WNOHANG) != 0; });
}

void CallNotifier::Run(const CallFacts& facts, const std::string& event, const std::string& ended) {
    ReapFinished();
    const std::vector<std::string> environment = NotifyEnvironment(facts, event, ended);
    const pid_t watcher = fork();
    if (watcher < 0) {
        report_("the notify command cannot be started for the " + event + " event");
        return;
    }
    if (watcher > 0) {
        watchers_.push_back(watcher);
        return;
    }
    // The watcher: one thread, a copy of the door; it never returns into the door's code.
    LeaveTheDoorBehind(outputPath_);
    for (const std::string& entry : environment) {
        const auto equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    const pid_t shell = fork();
    if (shell == 0) {
        execl(kShell, "sh", "-c", command_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (shell < 0) {
        report_("the notify command cannot be started for the " + event + " event");
    } else if (waitpid(shell, &status, 0) == shell && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        // The command's text is not repeated: it may hold a token of the sysop's.
        report_("the notify command failed for the " + event + " event (" + ExitText(status) + ")");
    }
    _exit(0);
}

}  // namespace host
