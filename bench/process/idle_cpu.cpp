// CPU of a door whose caller stays silent: the door is started on a socket pair, greets, and
// is then watched for a fixed time through its CPU clock. Also counts how often it wakes.
#include <cstdio>
#include <vector>

#include "support/args.h"
#include "support/door_process.h"
#include "support/stats.h"

int main(int argc, char** argv) {
    using namespace bench;
    const Args args(argc, argv);
    const std::string velora = args.Text("velora");
    const std::string examples = args.Text("examples");
    const long runs = args.Number("runs", 5);
    const long seconds = args.Number("seconds", 10);

    std::vector<double> percent, wakeups;
    for (long run = 0; run < runs; ++run) {
        DoorDirectory directory(examples, true);
        Spawned door = SpawnDoor(velora, directory.Path());
        const long greeted = door.caller.WaitFor(kCallerColour, 0, 60000);
        if (greeted < 0) {
            std::fprintf(stderr, "idle: the door did not finish its greeting\n");
            return 1;
        }
        const int64_t cpu0 = CpuNanos(door.pid);
        const long switches0 = VoluntarySwitches(door.pid);
        const int64_t wall0 = MonotonicNanos();
        SleepNanos(seconds * 1'000'000'000);
        const int64_t cpu1 = CpuNanos(door.pid);
        const long switches1 = VoluntarySwitches(door.pid);
        const int64_t wall1 = MonotonicNanos();
        door.caller.ReadAvailable();
        const bool silent = door.caller.Received().size() == size_t(greeted);
        rusage usage{};
        HangUpAndReap(door, usage, 5000);

        const double wall = double(wall1 - wall0);
        percent.push_back(100.0 * double(cpu1 - cpu0) / wall);
        wakeups.push_back(double(switches1 - switches0) / (wall / 1e9));
        std::printf("idle run %ld: %.4f %% of a core, %.0f wake-ups/s%s\n", run + 1, percent.back(),
                    wakeups.back(), silent ? "" : " (the door sent something meanwhile)");
    }
    Row("Idle door CPU, silent caller, " + std::to_string(seconds) + " s after the greeting",
        "< 0.1 % of a core", MedianAndSpread(percent, 3, " %"), Verdict(Median(percent) < 0.1));
    Row("Idle door wake-ups (voluntary context switches)", "-", MedianAndSpread(wakeups, 0, " /s"), "info");
    return 0;
}
