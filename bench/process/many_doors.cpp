// 500 doors at once, each in its own directory with a silent caller on its own socket pair:
// their total CPU over a fixed time after every greeting is done, and their memory.
#include <poll.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "support/args.h"
#include "support/door_process.h"
#include "support/stats.h"

namespace {

using namespace bench;

struct Door {
    std::unique_ptr<DoorDirectory> directory;
    Spawned process;
    bool greeted = false;
};

// Reads every caller's end until each door has greeted; false on timeout.
bool WaitForGreetings(std::vector<Door>& doors, int timeoutMs) {
    const int64_t deadline = MonotonicNanos() + int64_t(timeoutMs) * 1'000'000;
    size_t left = doors.size();
    std::vector<pollfd> fds(doors.size());
    while (left > 0) {
        if (MonotonicNanos() > deadline) return false;
        for (size_t i = 0; i < doors.size(); ++i) {
            fds[i] = pollfd{doors[i].greeted ? -1 : doors[i].process.caller.Fd(), POLLIN, 0};
        }
        poll(fds.data(), fds.size(), 100);
        for (size_t i = 0; i < doors.size(); ++i) {
            if (doors[i].greeted || fds[i].revents == 0) continue;
            doors[i].process.caller.ReadAvailable();
            if (doors[i].process.caller.Received().find(kCallerColour) != std::string::npos) {
                doors[i].greeted = true;
                --left;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const long runs = args.Number("runs", 3);
    const long count = args.Number("doors", 500);
    const long seconds = args.Number("seconds", 10);
    const long limit = RaiseFileLimit(count * 2 + 64);
    if (limit < count + 32) {
        std::fprintf(stderr, "many: the descriptor limit %ld is too low for %ld doors\n", limit, count);
        return 1;
    }

    std::vector<double> cpuPercent, rssMb, pssMb;
    for (long run = 0; run < runs; ++run) {
        std::vector<Door> doors(size_t(count));
        for (auto& door : doors) {
            door.directory = std::make_unique<DoorDirectory>(args.Text("examples"), true);
            door.process = SpawnDoor(args.Text("velora"), door.directory->Path());
        }
        if (!WaitForGreetings(doors, 120000)) {
            std::fprintf(stderr, "many: not every door greeted its caller\n");
            return 1;
        }
        int64_t cpu0 = 0, cpu1 = 0;
        for (auto& door : doors) cpu0 += CpuNanos(door.process.pid);
        const int64_t wall0 = MonotonicNanos();
        SleepNanos(seconds * 1'000'000'000);
        for (auto& door : doors) cpu1 += CpuNanos(door.process.pid);
        const int64_t wall1 = MonotonicNanos();
        long rss = 0, pss = 0;
        for (auto& door : doors) {
            rss += ResidentKb(door.process.pid);
            pss += ProportionalKb(door.process.pid);
        }
        int endedWell = 0;
        for (auto& door : doors) {
            rusage usage{};
            endedWell += HangUpAndReap(door.process, usage, 10000) ? 1 : 0;
        }
        cpuPercent.push_back(100.0 * double(cpu1 - cpu0) / double(wall1 - wall0));
        rssMb.push_back(double(rss) / 1024.0);
        pssMb.push_back(double(pss) / 1024.0);
        std::printf("many run %ld: %ld doors, CPU %.2f %% of one core, RSS sum %.0f MB, PSS sum %.0f MB, "
                    "%d ended on hang-up\n",
                    run + 1, count, cpuPercent.back(), rssMb.back(), pssMb.back(), endedWell);
    }
    const std::string n = std::to_string(count);
    Row(n + " idle doors, total CPU over " + std::to_string(seconds) + " s", "< 10 % of one core",
        MedianAndSpread(cpuPercent, 2, " %"), Verdict(Median(cpuPercent) < 10.0));
    Row(n + " idle doors, memory (sum of RSS)", "-", MedianAndSpread(rssMb, 0, " MB"), "info");
    Row(n + " idle doors, memory (sum of PSS, shared pages split)", "-", MedianAndSpread(pssMb, 0, " MB"), "info");
    return 0;
}
