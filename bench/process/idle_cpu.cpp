// CPU of a door whose caller stays silent: the door is started on a socket pair, greets, and
// is then watched for a fixed time through its CPU clock; how often it wakes is counted too.
// The reference is the least a program can spend that wakes as often as the door's idle pass
// does: a loop of nothing but 10 ms polls of the caller's socket (this program itself, started
// with --poll-loop).
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/args.h"
#include "support/door_process.h"
#include "support/stats.h"

namespace {

using namespace bench;

constexpr int kLineFd = 3;

// The reference: waits for input on its line in polls of `millis`, until the line closes.
int PollLoop(long millis) {
    char buffer[256];
    for (;;) {
        pollfd p{kLineFd, POLLIN, 0};
        const timespec timeout{0, millis * 1'000'000};
        if (ppoll(&p, 1, &timeout, nullptr) > 0 && read(kLineFd, buffer, sizeof buffer) <= 0) return 0;
    }
}

struct Idle {
    double percent;
    double wakeups;
};

Idle Watch(Spawned& child, long seconds) {
    const int64_t cpu0 = CpuNanos(child.pid);
    const long switches0 = VoluntarySwitches(child.pid);
    const int64_t wall0 = MonotonicNanos();
    SleepNanos(seconds * 1'000'000'000);
    const int64_t cpu1 = CpuNanos(child.pid);
    const long switches1 = VoluntarySwitches(child.pid);
    const double wall = double(MonotonicNanos() - wall0);
    return Idle{100.0 * double(cpu1 - cpu0) / wall, double(switches1 - switches0) / (wall / 1e9)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--poll-loop") == 0) return PollLoop(std::atol(argv[2]));

    const Args args(argc, argv);
    const long runs = args.Number("runs", 5);
    const long seconds = args.Number("seconds", 10);

    std::vector<double> percent, wakeups, reference;
    for (long run = 0; run < runs; ++run) {
        DoorDirectory directory(args.Text("examples"), true);
        Spawned door = SpawnDoor(args.Text("velora"), directory.Path());
        const long greeted = door.caller.WaitFor(kCallerColour, 0, 60000);
        if (greeted < 0) {
            std::fprintf(stderr, "idle: the door did not finish its greeting\n");
            return 1;
        }
        const Idle idle = Watch(door, seconds);
        door.caller.ReadAvailable();
        const bool silent = door.caller.Received().size() == size_t(greeted);
        rusage usage{};
        HangUpAndReap(door, usage, 5000);
        percent.push_back(idle.percent);
        wakeups.push_back(idle.wakeups);

        Spawned loop = SpawnOnLine({"/proc/self/exe", "--poll-loop", "10"}, {kLineFd});
        const Idle bare = Watch(loop, seconds);
        HangUpAndReap(loop, usage, 5000);
        reference.push_back(bare.percent);
        std::printf("idle run %ld: door %.4f %% of a core, %.0f wake-ups/s%s; bare 10 ms poll loop %.4f %%, %.0f "
                    "wake-ups/s\n",
                    run + 1, idle.percent, idle.wakeups, silent ? "" : " (the door sent something meanwhile)",
                    bare.percent, bare.wakeups);
    }
    Row("Idle door CPU, silent caller, " + std::to_string(seconds) + " s after the greeting", "< 0.1 % of a core",
        MedianAndSpread(percent, 3, " %") + "; bare 10 ms poll loop " + MedianAndSpread(reference, 3, " %") +
            "; ratio " + Fixed(Median(percent) / Median(reference), 2) + "x",
        Verdict(Median(percent) < 0.1));
    Row("Idle door wake-ups (voluntary context switches)", "-", MedianAndSpread(wakeups, 0, " /s"), "info");
    return 0;
}
