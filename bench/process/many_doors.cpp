// 500 doors at once, each in its own directory with a silent caller on its own socket pair:
// their total CPU over a fixed time after every greeting is done, and their memory. The
// reference is as many bare loops of 10 ms polls (velora_bench_idle_cpu --poll-loop 10), the
// least that many processes waking as often as an idle door can cost.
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

// Total CPU per wall time of the processes over the given time, in percent of one core.
double TotalCpu(const std::vector<pid_t>& pids, long seconds) {
    int64_t cpu0 = 0, cpu1 = 0;
    for (pid_t pid : pids) cpu0 += CpuNanos(pid);
    const int64_t wall0 = MonotonicNanos();
    SleepNanos(seconds * 1'000'000'000);
    for (pid_t pid : pids) cpu1 += CpuNanos(pid);
    return 100.0 * double(cpu1 - cpu0) / double(MonotonicNanos() - wall0);
}

// What the reference loops cost: their CPU, and their private memory and PSS per loop (kB).
struct LoopFigures {
    double percent = 0;
    double privateKb = 0;
    double pssKb = 0;
};

LoopFigures PollLoops(const std::string& program, long count, long seconds) {
    std::vector<Spawned> loops;
    std::vector<pid_t> pids;
    for (long i = 0; i < count; ++i) {
        loops.push_back(SpawnOnLine({program, "--poll-loop", "10"}, {3}));
        pids.push_back(loops.back().pid);
    }
    SleepNanos(500'000'000);
    LoopFigures figures;
    figures.percent = TotalCpu(pids, seconds);
    for (pid_t pid : pids) {
        figures.privateKb += double(PrivateKb(pid)) / double(count);
        figures.pssKb += double(ProportionalKb(pid)) / double(count);
    }
    for (auto& loop : loops) {
        rusage usage{};
        HangUpAndReap(loop, usage, 5000);
    }
    return figures;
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

    // The reference loop is the idle benchmark's program, beside this one unless named.
    std::string pollLoop = args.Text("poll-loop");
    if (pollLoop.empty()) {
        const std::string self = argv[0];
        const size_t slash = self.rfind('/');
        pollLoop = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/velora_bench_idle_cpu";
    }
    std::vector<double> cpuPercent, rssMb, pssMb, reference, privateKb, pssKb, loopPrivateKb, loopPssKb;
    for (long run = 0; run < runs; ++run) {
        std::vector<Door> doors(static_cast<size_t>(count));
        for (auto& door : doors) {
            door.directory = std::make_unique<DoorDirectory>(args.Text("examples"), true);
            door.process = SpawnDoor(args.Text("velora"), door.directory->Path());
        }
        if (!WaitForGreetings(doors, 120000)) {
            std::fprintf(stderr, "many: not every door greeted its caller\n");
            return 1;
        }
        std::vector<pid_t> pids;
        for (auto& door : doors) pids.push_back(door.process.pid);
        const double percent = TotalCpu(pids, seconds);
        long rss = 0, pss = 0, own = 0;
        for (auto& door : doors) {
            rss += ResidentKb(door.process.pid);
            pss += ProportionalKb(door.process.pid);
            own += PrivateKb(door.process.pid);
        }
        int endedWell = 0;
        for (auto& door : doors) {
            rusage usage{};
            endedWell += HangUpAndReap(door.process, usage, 10000) ? 1 : 0;
        }
        cpuPercent.push_back(percent);
        rssMb.push_back(double(rss) / 1024.0);
        pssMb.push_back(double(pss) / 1024.0);
        privateKb.push_back(double(own) / double(count));
        pssKb.push_back(double(pss) / double(count));
        const LoopFigures loops = PollLoops(pollLoop, count, seconds);
        reference.push_back(loops.percent);
        loopPrivateKb.push_back(loops.privateKb);
        loopPssKb.push_back(loops.pssKb);
        std::printf("many run %ld: %ld doors, CPU %.2f %% of one core, RSS sum %.0f MB, PSS sum %.0f MB, "
                    "private %.0f kB and PSS %.0f kB a door, %d ended on hang-up; %ld bare 10 ms poll loops "
                    "%.2f %%, private %.0f kB and PSS %.0f kB a loop\n",
                    run + 1, count, cpuPercent.back(), rssMb.back(), pssMb.back(), privateKb.back(), pssKb.back(),
                    endedWell, count, reference.back(), loopPrivateKb.back(), loopPssKb.back());
    }
    const std::string n = std::to_string(count);
    Row(n + " idle doors, total CPU over " + std::to_string(seconds) + " s", "< 10 % of one core",
        MedianAndSpread(cpuPercent, 1, " %") + "; as many bare 10 ms poll loops " +
            MedianAndSpread(reference, 1, " %") + "; ratio " + Fixed(Median(cpuPercent) / Median(reference), 2) + "x",
        Verdict(Median(cpuPercent) < 10.0));
    Row(n + " idle doors, memory (sum of RSS)", "-", MedianAndSpread(rssMb, 0, " MB"), "info");
    Row(n + " idle doors, memory (sum of PSS, shared pages split)", "-", MedianAndSpread(pssMb, 0, " MB"), "info");
    Row(n + " idle doors, private memory a door (smaps_rollup Private_Clean + Private_Dirty)", "<= 222 kB",
        MedianAndSpread(privateKb, 0, " kB") + "; a bare 10 ms poll loop " + MedianAndSpread(loopPrivateKb, 0, " kB"),
        Verdict(Median(privateKb) <= 222));
    Row(n + " idle doors, PSS a door", "-",
        MedianAndSpread(pssKb, 0, " kB") + "; a bare 10 ms poll loop " + MedianAndSpread(loopPssKb, 0, " kB"), "info");
    return 0;
}
