// Start-up and memory: the time from starting the door to the first byte its caller receives,
// and the peak resident memory (ru_maxrss) of a whole short session: start-up, greeting, one
// answer turn from the persona files, then the caller hangs up.
#include <cstdio>
#include <vector>

#include "support/args.h"
#include "support/door_process.h"
#include "support/stats.h"

int main(int argc, char** argv) {
    using namespace bench;
    const Args args(argc, argv);
    const long runs = args.Number("runs", 5);

    std::vector<double> firstByteMs, greetedMs, peakMb;
    for (long run = 0; run < runs; ++run) {
        DoorDirectory directory(args.Text("examples"), true);
        Spawned door = SpawnDoor(args.Text("velora"), directory.Path());
        const int64_t firstAt = door.caller.WaitForNextByte(10000);
        const long greeted = door.caller.WaitFor(kCallerColour, 0, 60000);
        if (firstAt < 0 || greeted < 0) {
            std::fprintf(stderr, "startup: the door did not greet its caller\n");
            return 1;
        }
        const int64_t greetedAt = MonotonicNanos();
        // Two Enters: the second ends the hold of the first at once.
        door.caller.Send("i love you\r\r");
        const bool answered = door.caller.WaitFor(kCallerColour, size_t(greeted), 60000) >= 0;
        rusage usage{};
        const bool ended = HangUpAndReap(door, usage, 5000);
        if (!answered || !ended) {
            std::fprintf(stderr, "startup: %s\n", answered ? "the door did not end on hang-up" : "no answer came");
            return 1;
        }
        firstByteMs.push_back(double(firstAt - door.startedAt) / 1e6);
        greetedMs.push_back(double(greetedAt - door.startedAt) / 1e6);
        peakMb.push_back(double(usage.ru_maxrss) / 1024.0);
        std::printf("startup run %ld: first byte %.2f ms, greeting done %.0f ms, peak RSS %.2f MB\n", run + 1,
                    firstByteMs.back(), greetedMs.back(), peakMb.back());
    }
    Row("Start to the caller's first byte", "< 20 ms", MedianAndSpread(firstByteMs, 2, " ms"),
        Verdict(Median(firstByteMs) < 20.0));
    Row("Peak resident memory (ru_maxrss), start + greeting + one answer", "< 4 MB",
        MedianAndSpread(peakMb, 2, " MB"), Verdict(Median(peakMb) < 4.0));
    Row("Start to the end of the greeting (typed at the example's speed)", "-", MedianAndSpread(greetedMs, 0, " ms"),
        "info");
    return 0;
}
