// Caller key to echo: after the greeting the caller sends one letter at a time, each after a
// pause of its own, and the time from the send to the first echoed byte is taken. The same
// is done with cat(1) on the same kind of socket pair, the least a copy loop can cost; the
// runs alternate, cat then the door, so that both see the same machine. With --busy N, N
// spinning processes at nice 19 keep every core busy meanwhile (a machine under load, where
// every system call and wake-up costs more).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/args.h"
#include "support/door_process.h"
#include "support/stats.h"

namespace {

using namespace bench;

struct RunFigures {
    std::vector<double> medians;   // microseconds, one per run
    std::vector<double> p99s;
    std::vector<double> cpuPerKey;   // microseconds of the process's CPU per echoed key
};

// Returns false when the program stopped answering.
bool MeasureRun(Spawned& child, long keys, std::mt19937& random, std::vector<double>& latencies) {
    std::uniform_int_distribution<int> gapMicros(3000, 13000);
    for (long i = 0; i < keys; ++i) {
        SleepNanos(int64_t(gapMicros(random)) * 1000);
        child.caller.ReadAvailable();   // nothing left over from the key before
        const std::string key(1, char('a' + i % 26));
        const int64_t sentAt = MonotonicNanos();
        if (!child.caller.Send(key)) return false;
        const int64_t echoedAt = child.caller.WaitForNextByte(2000);
        if (echoedAt < 0) return false;
        latencies.push_back(double(echoedAt - sentAt) / 1000.0);
    }
    return true;
}

bool MeasureOne(bool door, const Args& args, long run, std::mt19937& random, RunFigures& figures) {
    const long keys = args.Number("keys", 200);
    {
        DoorDirectory directory(args.Text("examples"), true);
        Spawned child = door ? SpawnDoor(args.Text("velora"), directory.Path()) : SpawnCat();
        if (door && child.caller.WaitFor(kCallerColour, 0, 60000) < 0) {
            std::fprintf(stderr, "echo: the door did not finish its greeting\n");
            return false;
        }
        std::vector<double> latencies;
        const int64_t cpuBefore = CpuNanos(child.pid);
        const bool ok = MeasureRun(child, keys, random, latencies);
        const int64_t cpuAfter = CpuNanos(child.pid);
        rusage usage{};
        HangUpAndReap(child, usage, 5000);
        if (!ok) {
            std::fprintf(stderr, "echo: %s stopped echoing\n", door ? "the door" : "cat");
            return false;
        }
        figures.medians.push_back(Median(latencies));
        figures.p99s.push_back(Percentile(latencies, 99));
        figures.cpuPerKey.push_back(double(cpuAfter - cpuBefore) / 1000.0 / double(keys));
        std::printf("echo %s run %ld: median %.1f us, p99 %.1f us, max %.1f us, CPU %.1f us per key\n",
                    door ? "velora" : "cat", run + 1, figures.medians.back(), figures.p99s.back(), Max(latencies),
                    figures.cpuPerKey.back());
    }
    return true;
}

// Processes that spin at the lowest priority until they are killed.
std::vector<pid_t> StartSpinners(long count) {
    std::vector<pid_t> spinners;
    for (long i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            (void)!nice(19);
            volatile uint64_t n = 0;
            for (;;) {
                n = n + 1;
            }
        }
        if (pid > 0) spinners.push_back(pid);
    }
    return spinners;
}

void StopSpinners(const std::vector<pid_t>& spinners) {
    for (pid_t pid : spinners) kill(pid, SIGKILL);
    for (pid_t pid : spinners) waitpid(pid, nullptr, 0);
}

std::vector<double> InMillis(const std::vector<double>& micros) {
    std::vector<double> out;
    for (double v : micros) out.push_back(v / 1000.0);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const long runs = args.Number("runs", 5);
    const long busy = args.Number("busy", 0);
    RunFigures door, cat;
    std::mt19937 catRandom(12345), doorRandom(12345);
    const std::vector<pid_t> spinners = StartSpinners(busy);
    bool ok = true;
    for (long run = 0; run < runs && ok; ++run) {
        ok = MeasureOne(false, args, run, catRandom, cat) && MeasureOne(true, args, run, doorRandom, door);
    }
    StopSpinners(spinners);
    if (!ok) return 1;
    const std::string load = busy > 0 ? " (" + std::to_string(busy) + " spinners at nice 19)" : "";

    struct Figure {
        const char* name;
        const std::vector<double>& door;
        const std::vector<double>& cat;
    };
    const Figure figures[] = {{"median", door.medians, cat.medians}, {"99th percentile", door.p99s, cat.p99s}};
    for (const Figure& f : figures) {
        const double ratio = Median(f.door) / Median(f.cat);
        const bool met = Median(f.door) < 2000.0 && ratio <= 1.3;
        Row(std::string("Key to echo, idle door") + load + ", " + f.name, "< 2 ms and within 1.3x cat(1)",
            MedianAndSpread(InMillis(f.door), 3, " ms") + "; cat(1) " + MedianAndSpread(InMillis(f.cat), 3, " ms") +
                "; ratio " + Fixed(ratio, 2) + "x",
            Verdict(met));
    }
    Row("Key to echo" + load + ", CPU per echoed key", "-",
        MedianAndSpread(door.cpuPerKey, 1, " us") + "; cat(1) " + MedianAndSpread(cat.cpuPerKey, 1, " us") +
            "; ratio " + Fixed(Median(door.cpuPerKey) / Median(cat.cpuPerKey), 2) + "x",
        "info");
    return 0;
}
