// In-process micro-benchmarks of the hot paths: one empty key poll, one answer turn with the
// example persona files, the keyword scan of a large keyword file, and one character to the
// local console with the renderer attached.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "chat/reflect.h"
#include "chat/respond.h"
#include "door/doorio.h"
#include "drivers/console.h"
#include "inprocess/door_fixture.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "support/stats.h"

namespace {

using bench::DoorFixture;
using bench::RenderingTerminal;

// Reads and drops what the door sends its caller, so that the line never fills up.
class Drain {
public:
    explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Drain() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run() {
        char buffer[65536];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) == 0) return;
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_GetKeyEmptyPoll(benchmark::State& state) {
    const bool remote = state.range(0) != 0;
    DoorFixture door(remote, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(door::GetKey());
    state.SetLabel(remote ? "remote caller, silent socket line" : "local session");
}
BENCHMARK(BM_GetKeyEmptyPoll)->Arg(0)->Arg(1)->ArgName("remote");

// Lines as the conversation hands them over: lower-cased, ending with the caller's Enter.
const std::array<std::string, 6> kCallerLines = {
    "i love you\r", "hello there, how are you today?\r", "my name is john\r",
    "i am sad because my dog is sick\r", "what are you doing with my computer\r", "xyzzy plugh\r"};

void BM_AnswerTurn(benchmark::State& state) {
    DoorFixture door(false, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& line = kCallerLines[i++ % kCallerLines.size()];
        const std::string reflected = chat::ReflectLine(line);
        benchmark::DoNotOptimize(chat::ChooseResponse(line, reflected));
    }
    state.SetLabel("ReflectLine + ChooseResponse, example persona files");
}
BENCHMARK(BM_AnswerTurn);

// An answer turn that matches nothing, its time all but the keyword scan's: keyword1.txt is
// the example's file repeated to the size in kB (the line matches none of its keywords).
void BM_KeywordScan(benchmark::State& state) {
    DoorFixture door(false, nullptr);
    const std::string path = pc::CurrentLinuxDirectory() + "/keyword1.txt";
    std::stringstream example;
    example << std::ifstream(path, std::ios::binary).rdbuf();
    const size_t bytes = size_t(state.range(0)) * 1000;
    std::string text;
    while (text.size() + example.str().size() <= bytes) text += example.str();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const std::string line = "zork plugh\r";
    const std::string reflected = chat::ReflectLine(line);
    for (auto _ : state) benchmark::DoNotOptimize(chat::ChooseResponse(line, reflected));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel("ChooseResponse, no keyword matches, " + std::to_string(text.size() / 1000) + " kB keyword file");
}
BENCHMARK(BM_KeywordScan)->Arg(100)->Arg(1000)->Arg(4000)->ArgName("kB")->Unit(benchmark::kMillisecond);

// Characters of a typed answer; every 80th one moves to a new row and the window scrolls.
const std::string kTyped = "Why do you say you love me? Tell me more about it, please. ";

void BM_ConsoleWriteChar(benchmark::State& state) {
    const int mode = int(state.range(0));   // 0 alone, 1 with the screen presented, 2 remote
    RenderingTerminal terminal;
    DoorFixture door(mode == 2, mode == 1 ? &terminal : nullptr);
    std::unique_ptr<Drain> drain;
    if (mode == 2) drain = std::make_unique<Drain>(door.CallerFd());
    size_t i = 0;
    for (auto _ : state) {
        drivers::ConsoleWrite(std::string(1, kTyped[i++ % kTyped.size()]));
        // The screen is drawn at the next wait; a typed character always meets one.
        if (mode == 1) pc::PresentScreen();
    }
    static const char* const labels[] = {"local window only", "local window, rendered frame per character",
                                         "local window + remote caller (socket)"};
    state.SetLabel(labels[mode]);
    if (mode == 1 && terminal.Frames() > 0) {
        state.counters["bytes/frame"] = double(terminal.BytesRendered()) / double(terminal.Frames());
    }
}
BENCHMARK(BM_ConsoleWriteChar)->DenseRange(0, 2)->ArgName("mode");

// The console report as usual, and one results-table row per benchmark: the median time per
// operation over the repetitions, with their spread.
class RowReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            Entry& entry = entries_[run.benchmark_name()];
            if (entry.order == 0) entry.order = ++count_;
            entry.label = run.report_label;
            entry.nanos.push_back(run.GetAdjustedRealTime() * Scale(run.time_unit));
        }
    }
    void PrintRows() const {
        std::vector<std::pair<int, std::string>> order;
        for (const auto& [name, entry] : entries_) order.emplace_back(entry.order, name);
        std::sort(order.begin(), order.end());
        for (const auto& [position, name] : order) {
            const Entry& entry = entries_.at(name);
            const bool micro = bench::Median(entry.nanos) >= 10000;
            std::vector<double> shown;
            for (double v : entry.nanos) shown.push_back(micro ? v / 1000 : v);
            bench::Row(name + " (" + entry.label + ")", "-",
                       bench::MedianAndSpread(shown, micro ? 1 : 0, micro ? " us" : " ns"), "info");
        }
    }

private:
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }
    struct Entry {
        int order = 0;
        std::string label;
        std::vector<double> nanos;
    };
    std::map<std::string, Entry> entries_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRows();
    benchmark::Shutdown();
    return 0;
}
