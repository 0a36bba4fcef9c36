// The notify command's processes (see call_notifier.h). Each event forks a watcher: it leaves
// the door's session and descriptors behind, runs /bin/sh -c COMMAND, turns what the command
// writes into report lines, waits for it and reports a command that could not be run or
// failed. The door reaps a watcher that has finished when it next runs a command and leaves
// any other to finish on its own (its parent becomes init when the door ends), so a command
// that takes a minute never holds up the door's end, and there are never more than the two of
// one call.
#include "host/system/call_notifier.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "host/system/notify_output.h"
#include "host/system/report_file.h"

namespace host {
namespace {

constexpr const char* kShell = "/bin/sh";

// What a BBS or the door's terminal sends the door's whole process group: the hang-up when the
// door (leading its terminal's session) ends, the BBS's SIGTERM to the group, the terminal's
// keys. One that came before the watcher had left the group waits, blocked, and is dropped.
constexpr int kGroupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU};

// The signals a BBS or the door's own handling changed, back to their defaults for the command.
constexpr int kDefaultedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ,
                                     SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH, SIGCONT};

// In the watcher, with every signal blocked since before the fork: out of the door's session
// and process group first, so that nothing sent to the door can end it from here on; only then
// the signals' defaults and none blocked.
void LeaveTheDoorsSession() {
    // A session of its own: no controlling terminal, so /dev/tty is not the caller's or the
    // sysop's screen, and a BBS that ends the door's process group leaves the command be.
    setsid();
    // What the group was sent until now is pending (a blocked signal is kept even while it is
    // ignored); setting it to be ignored drops it, now that no more can come that way.
    for (int number : kGroupSignals) signal(number, SIG_IGN);
    for (int number : kDefaultedSignals) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // None of the door's descriptors: standard input and output may be the caller's line.
    const int input = open("/dev/null", O_RDONLY);
    const int output = open("/dev/null", O_WRONLY);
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

// Reads the command's output until every writer has closed it, into report lines.
void KeepOutput(int fd, const std::string& event, const CallNotifier::Sink& keep) {
    NotifyOutput output(event, keep);
    char bytes[4096];
    for (;;) {
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.Take(bytes, size_t(n));
    }
    output.Finish();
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

CallNotifier::CallNotifier(std::string command, Sink report, Sink keepOutput)
    : command_(std::move(command)), report_(std::move(report)), keepOutput_(std::move(keepOutput)) {}

CallNotifier::~CallNotifier() { ReapFinished(); }

void CallNotifier::CallStarted(const CallFacts& facts) { Run(facts, "start", ""); }

void CallNotifier::CallEnded(const CallFacts& facts, const std::string& how) { Run(facts, "end", how); }

void CallNotifier::ReapFinished() {
    std::erase_if(watchers_, [](pid_t watcher) { return waitpid(watcher, nullptr, WNOHANG) != 0; });
}

void CallNotifier::Run(const CallFacts& facts, const std::string& event, const std::string& ended) {
    ReapFinished();
    const std::vector<std::string> environment = NotifyEnvironment(facts, event, ended);
    const pid_t door = ReportingProcessId();
    // Every signal blocked across the fork: the watcher must not be hung up or ended as a
    // member of the door's process group before it has left it.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    const pid_t watcher = fork();
    if (watcher != 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (watcher < 0) report_("the notify command cannot be started for the " + event + " event");
        else watchers_.push_back(watcher);
        return;
    }
    // The watcher: one thread, a copy of the door; it never returns into the door's code.
    LeaveTheDoorsSession();
    SetReportingProcessId(door);
    for (const std::string& entry : environment) {
        const auto equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    int output[2] = {-1, -1};
    if (keepOutput_ && pipe2(output, O_CLOEXEC) != 0) output[0] = output[1] = -1;
    const pid_t shell = fork();
    if (shell == 0) {
        if (output[1] >= 0) {
            dup2(output[1], 1);
            dup2(output[1], 2);
        }
        execl(kShell, "sh", "-c", command_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (output[1] >= 0) close(output[1]);
    int status = 0;
    if (shell < 0) {
        report_("the notify command cannot be started for the " + event + " event");
        _exit(0);
    }
    if (output[0] >= 0) KeepOutput(output[0], event, keepOutput_);
    pid_t waited;
    do waited = waitpid(shell, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited == shell && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        // The command's text is not repeated: it may hold a token of the sysop's.
        report_("the notify command failed for the " + event + " event (" + ExitText(status) + ")");
    }
    _exit(0);
}

}  // namespace host
