// velora_job_shell PROGRAM [ARGUMENTS...]: stands in for a shell with job control, for the
// end-to-end tests of stopping and continuing. Started as the leader of a session on a
// terminal, it runs the program as a job: in a process group of its own, in the terminal's
// foreground. It tells the job's process id on descriptor 3 (as a pid_t), then only waits for
// the job's end and ends the same way. Unlike a real shell it never sets the terminal's modes,
// so what the terminal shows while the job is stopped is the program's doing alone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kReportFd = 3;

[[noreturn]] void RunJob(char** argv) {
    setpgid(0, 0);
    // Taking the foreground from a background group: SIGTTOU ignored for that one call.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    close(kReportFd);
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t job = fork();
    if (job < 0) return 126;
    if (job == 0) RunJob(argv + 1);
    setpgid(job, job);   // as a shell does, in both, so that neither waits on the other
    ssize_t ignored = write(kReportFd, &job, sizeof job);
    (void)ignored;
    close(kReportFd);
    int raw = 0;
    while (waitpid(job, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(raw)) {
        signal(WTERMSIG(raw), SIG_DFL);
        raise(WTERMSIG(raw));
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 125;
}
