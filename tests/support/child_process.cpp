// The one launcher of child processes (see child_process.h).
#include "support/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace sim {
namespace {

// Copies of the parent's descriptors are taken up here before the spawn, so that no dup2 of
// the child's file actions overwrites a descriptor a later one reads from.
constexpr int kFirstCopy = 100;

int64_t MonotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

ExitStatus Decode(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

// What the spawn needs and the parent closes after it: the child's ends and the copies.
class SpawnPlan {
public:
    SpawnPlan() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnPlan() {
        posix_spawn_file_actions_destroy(&actions_);
        for (int& fd : closeAfter_) CloseFd(fd);
    }
    SpawnPlan(const SpawnPlan&) = delete;
    SpawnPlan& operator=(const SpawnPlan&) = delete;

    posix_spawn_file_actions_t* actions() { return &actions_; }
    // The child gets the parent's descriptor fd as number target (close-on-exec off).
    void Give(int fd, int target) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, kFirstCopy);
        if (copy < 0) return;
        closeAfter_.push_back(copy);
        posix_spawn_file_actions_adddup2(&actions_, copy, target);
    }
    void GiveNull(int target) {
        posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // A pipe for the child's standard descriptor target; the parent's end, or -1.
    int GivePipe(int target) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        const bool childReads = target == 0;
        Give(ends[childReads ? 0 : 1], target);
        closeAfter_.push_back(ends[childReads ? 0 : 1]);
        return ends[childReads ? 1 : 0];
    }
    // Owned by the plan: closed after the spawn.
    void CloseAfter(int fd) { closeAfter_.push_back(fd); }

private:
    posix_spawn_file_actions_t actions_;
    std::vector<int> closeAfter_;
};

// The parent's environment with the additions; empty when there are none (environ is used).
std::vector<std::string> Environment(const std::map<std::string, std::string>& added) {
    std::vector<std::string> environment;
    if (added.empty()) return environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!added.count(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : added) environment.push_back(name + "=" + value);
    return environment;
}

// The file-size limit and the ignored SIGXFSZ are inherited at the spawn: the parent carries
// them just for its length (its hard limit stays as it was).
class FileSizeLimitForSpawn {
public:
    explicit FileSizeLimitForSpawn(std::optional<rlim_t> limit) : active_(limit.has_value()) {
        if (!active_) return;
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = *limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
        savedAction_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimitForSpawn() {
        if (!active_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedAction_);
    }
    FileSizeLimitForSpawn(const FileSizeLimitForSpawn&) = delete;
    FileSizeLimitForSpawn& operator=(const FileSizeLimitForSpawn&) = delete;

private:
    bool active_;
    rlimit saved_{};
    sighandler_t savedAction_ = SIG_DFL;
};

}  // namespace

ChildProcess::ChildProcess(const ChildSpec& spec) {
    if (spec.argv.empty()) return;
    SpawnPlan plan;
    if (spec.onPty) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        int master = -1;
        if (openpty(&master, &slaveFd_, nullptr, nullptr, &size) != 0) return;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slaveFd_, F_SETFD, FD_CLOEXEC);
        tcgetattr(slaveFd_, &slaveModesBefore_);
        // The master's own number names the slave; ttyname() scans /dev/pts when /proc does
        // not tell, and can name another test's terminal while ones come and go.
        char name[64];
        if (ptsname_r(master, name, sizeof name) != 0) {
            close(master);
            CloseFd(slaveFd_);
            return;
        }
        slavePath_ = name;
        inFd_ = outFd_ = master;
        // Opened by the session leader, the terminal becomes its controlling terminal.
        posix_spawn_file_actions_addopen(plan.actions(), 0, slavePath_.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(plan.actions(), 0, 1);
        posix_spawn_file_actions_adddup2(plan.actions(), 0, 2);
        if (!spec.holdSlave) {
            plan.CloseAfter(slaveFd_);
            slaveFd_ = -1;
        }
    } else {
        int* parentEnds[] = {&inFd_, &outFd_, &errFd_};
        const ChildStream* streams[] = {&spec.in, &spec.out, &spec.err};
        for (int target = 0; target < 3; ++target) {
            const ChildStream& stream = *streams[target];
            switch (stream.kind) {
            case ChildStream::Kind::Null: plan.GiveNull(target); break;
            case ChildStream::Kind::Pipe: *parentEnds[target] = plan.GivePipe(target); break;
            case ChildStream::Kind::Descriptor: plan.Give(stream.fd, target); break;
            }
        }
    }
    for (const auto& [fd, as] : spec.inherit) {
        if (fd >= 0) plan.Give(fd, as);
    }
    if (!spec.directory.empty()) posix_spawn_file_actions_addchdir_np(plan.actions(), spec.directory.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    group_ = spec.newSession || spec.onPty;
    if (group_) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> arguments = spec.argv;
    for (std::string& argument : arguments) {
        if (spec.onPty && argument == ChildSpec::kPtyPath) argument = slavePath_;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = Environment(spec.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char** childEnvironment = environment.empty() ? environ : envp.data();

    const bool searchPath = arguments[0].find('/') == std::string::npos;
    int error = 0;
    {
        FileSizeLimitForSpawn limit(spec.fileSizeLimit);
        startedAt_ = MonotonicNanos();
        error = searchPath
                    ? posix_spawnp(&pid_, argv[0], plan.actions(), &attributes, argv.data(), childEnvironment)
                    : posix_spawn(&pid_, argv[0], plan.actions(), &attributes, argv.data(), childEnvironment);
    }
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        pid_ = -1;
        CloseInput();
        CloseOutput();
        CloseError();
        CloseFd(slaveFd_);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) KillAndReap();
    CloseInput();
    CloseOutput();
    CloseError();
    CloseFd(slaveFd_);
}

void ChildProcess::CloseInput() {
    if (inFd_ != outFd_) CloseFd(inFd_);
    inFd_ = -1;
}

void ChildProcess::CloseOutput() {
    if (outFd_ != inFd_) CloseFd(outFd_);
    outFd_ = -1;
}

void ChildProcess::CloseError() { CloseFd(errFd_); }

void ChildProcess::Signal(int signalNumber) {
    if (pid_ > 0 && !reaped_) kill(pid_, signalNumber);
}

bool ChildProcess::TryReap() {
    if (reaped_) return true;
    if (pid_ <= 0) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = Decode(raw);
    reaped_ = true;
    return true;
}

const ExitStatus& ChildProcess::KillAndReap() {
    if (pid_ <= 0 || reaped_) return status_;
    kill(group_ ? -pid_ : pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = Decode(raw);
    status_.timedOut = true;
    reaped_ = true;
    return status_;
}

const ExitStatus& ChildProcess::Wait(int64_t limitMs, const std::function<void(int timeoutMs)>& meanwhile) {
    const int64_t limit = MonotonicNanos() + limitMs * 1'000'000;
    while (pid_ > 0 && !TryReap()) {
        if (MonotonicNanos() >= limit) return KillAndReap();
        meanwhile(100);
    }
    return status_;
}

pid_t ChildProcess::Release() {
    const pid_t pid = pid_;
    reaped_ = true;   // no longer this object's to end
    return pid;
}

}  // namespace sim
