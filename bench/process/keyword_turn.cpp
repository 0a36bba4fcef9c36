// CPU of one answer turn whose line matches no keyword, with keyword1.txt grown to a given
// size: the example's keyword file repeated (a caller's "zork plugh" matches none of its
// keywords), the door started on a socket pair as a BBS starts it, and after the greeting the
// door's CPU clock read before the caller's line is sent and again once the answer has ended
// (the persona's colour, its answer, then the caller's colour again). The typing speed is set
// to 300 in the scratch copy so that a run takes seconds, not half a minute; what the turn
// costs besides the scan (the Enter hold, reflection, the random answer, typing it, the log)
// is the row for the example's own small file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/args.h"
#include "support/door_process.h"
#include "support/stats.h"

namespace {

using namespace bench;

// The colour the example persona's answers are typed in.
const std::string kPersonaColour = "\x1b[0;1;32m";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The example's keyword file repeated up to the size (whole copies, the last one cut at a
// line end); 0 keeps the example's file as it is.
std::string KeywordFileOf(const std::string& example, size_t bytes) {
    if (bytes == 0) return example;
    std::string text;
    while (text.size() + example.size() <= bytes) text += example;
    const size_t cut = example.rfind('\n', bytes - text.size());
    if (cut != std::string::npos) text.append(example, 0, cut + 1);
    return text;
}

// The configuration with line 11 (the typing speed) set.
std::string WithTypingSpeed(const std::string& config, const std::string& speed) {
    std::vector<std::string> lines;
    std::istringstream in(config);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (lines.size() < 11) lines.push_back("\r");
    lines[10] = speed + "\r";
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The door's CPU for one turn, in milliseconds; -1 when the door did not answer.
double MeasureTurn(const Args& args, size_t bytes) {
    DoorDirectory directory(args.Text("examples"), true);
    const std::string keywords = directory.Path() + "/keyword1.txt";
    WriteWhole(keywords, KeywordFileOf(ReadWhole(keywords), bytes));
    const std::string config = directory.Path() + "/velora.cfg";
    WriteWhole(config, WithTypingSpeed(ReadWhole(config), "300"));
    Spawned door = SpawnDoor(args.Text("velora"), directory.Path());
    const long greeted = door.caller.WaitFor(kCallerColour, 0, 60000);
    double millis = -1;
    if (greeted >= 0) {
        SleepNanos(200'000'000);   // the greeting's last bytes and the first idle wait
        door.caller.ReadAvailable();
        const size_t from = door.caller.Received().size();
        const int64_t before = CpuNanos(door.pid);
        door.caller.Send("zork plugh\r");
        const long answer = door.caller.WaitFor(kPersonaColour, from, 60000);
        if (answer >= 0 && door.caller.WaitFor(kCallerColour, size_t(answer), 60000) >= 0) {
            millis = double(CpuNanos(door.pid) - before) / 1e6;
        }
    }
    rusage usage{};
    HangUpAndReap(door, usage, 5000);
    return millis;
}

}  // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const long runs = args.Number("runs", 5);
    struct Size {
        size_t bytes;
        const char* name;
    };
    const Size sizes[] = {{0, "example file (6 kB)"}, {100'000, "0.1 MB"}, {1'000'000, "1 MB"}, {4'000'000, "4 MB"}};
    std::vector<double> smallest, largest;
    for (const Size& size : sizes) {
        std::vector<double> turns;
        for (long run = 0; run < runs; ++run) {
            const double millis = MeasureTurn(args, size.bytes);
            if (millis < 0) {
                std::fprintf(stderr, "keyword turn: the door did not answer (%s)\n", size.name);
                return 1;
            }
            turns.push_back(millis);
            std::printf("keyword turn %s run %ld: %.2f ms of CPU\n", size.name, run + 1, millis);
        }
        const bool fourMb = size.bytes == 4'000'000;
        Row(std::string("Answer turn matching nothing, keyword1.txt ") + size.name + ", door CPU",
            fourMb ? "< 15 ms" : "-", MedianAndSpread(turns, 2, " ms"), fourMb ? Verdict(Median(turns) < 15) : "info");
        if (size.bytes == 0) smallest = turns;
        if (fourMb) largest = turns;
    }
    const double perMb = (Median(largest) - Median(smallest)) / 4.0;
    Row("Keyword file, CPU per MB in a whole turn (4 MB turn less the example's, / 4)", "< 3 ms",
        Fixed(perMb, 2) + " ms", Verdict(perMb < 3));
    return 0;
}
