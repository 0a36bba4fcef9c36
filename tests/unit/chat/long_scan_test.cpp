// A keyword scan long enough to be felt (a large keyword1.txt on a slow disk, in virtual time)
// still serves the operator's F8 and the time limit, as a send that waits on the caller does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/host_files.h"
#include "support/session.h"

namespace {

using sim::Millis;
using sim::Seconds;

// The host's files, with every read of keyword1.txt taking `perRead` of virtual time.
class SlowKeywordFile : public pc::FileSystem {
public:
    pc::LocalMicros perRead = 0;
    sim::SimClock* clock = nullptr;
    std::function<void()> atFirstRead;   // runs once, at the scan's first read
    int reads = 0;

    bool Exists(const std::string& path) override { return host_.Exists(path); }
    bool IsDirectory(const std::string& path) override { return host_.IsDirectory(path); }
    bool ListDirectory(const std::string& path, std::vector<std::string>& names) override {
        return host_.ListDirectory(path, names);
    }
    std::unique_ptr<pc::FileReader> OpenForReading(const std::string& path, std::string& reason) override {
        std::unique_ptr<pc::FileReader> reader = host_.OpenForReading(path, reason);
        const std::string name = "keyword1.txt";
        if (!reader || path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) {
            return reader;
        }
        return std::make_unique<SlowReader>(std::move(reader), *this);
    }
    pc::AppendOutcome Append(const std::string& path, const std::string& bytes) override {
        return host_.Append(path, bytes);
    }
    DeleteOutcome Delete(const std::string& path, std::string& reason) override { return host_.Delete(path, reason); }
    std::string WorkingDirectory() override { return host_.WorkingDirectory(); }

private:
    class SlowReader : public pc::FileReader {
    public:
        SlowReader(std::unique_ptr<pc::FileReader> inner, SlowKeywordFile& files)
            : inner_(std::move(inner)), files_(files) {}
        long Read(char* buffer, size_t capacity, std::string& reason) override {
            if (files_.reads++ == 0 && files_.atFirstRead) files_.atFirstRead();
            files_.clock->Advance(files_.perRead);
            return inner_->Read(buffer, capacity, reason);
        }

    private:
        std::unique_ptr<pc::FileReader> inner_;
        SlowKeywordFile& files_;
    };
    pc::FileSystem& host_ = sim::HostFileSystem();
};

// About 1 MB of groups the caller's line matches none of: 16 reads.
std::string LargeKeywordFile() {
    const std::string group = "CAT\r\n unused one\r\n unused two\r\n A cat!\r\n";
    std::string text;
    while (text.size() + group.size() <= 1'000'000) text += group;
    return text + "END\r\n";
}

constexpr int kReadsOfTheWholeFile = 17;   // 16 blocks, and the read that finds the end

struct LongScanCase {
    const char* name;
    const char* minutes;         // DOOR.SYS's minutes left
    pc::LocalMicros perRead;
    bool pressF8;                // 250 ms into the scan
    const char* shown;           // on the screen at the end
    int mostReads;               // of the 17 the whole file takes
};

const LongScanCase kCases[] = {
    // The F8 comes after the third read and acts at the next.
    {"F8 during the scan", "60", Millis(100), true, "Returning to Test Board.", 4},
    // Two minutes are up 90 s into the call (the minutes left round to 0), 4 or 5 reads on.
    {"time running out during the scan", "2", Seconds(20), false, "Your Time Has Expired!", 6},
};

TEST(LongKeywordScan, F8AndTheTimeLimitActDuringIt) {
    for (const LongScanCase& c : kCases) {
        SlowKeywordFile files;
        files.perRead = c.perRead;
        sim::DropFile drop;
        drop.minutes = c.minutes;
        sim::SessionOptions options;
        options.files = sim::StandardFiles(drop);
        options.files["keyword1.txt"] = LargeKeywordFile();
        options.fileSystem = &files;
        options.keys = sim::KeysFor(Seconds(10), "zork plugh\r");
        options.timeLimit = sim::Minutes(30);
        options.beforeRun = [&files, &c](sim::SessionContext& context) {
            files.clock = &context.clock;
            if (!c.pressF8) return;
            files.atFirstRead = [&context] { context.terminal->AddKey(context.clock.Now() + Millis(250), sim::keys::F8); };
        };
        const sim::SessionResult result = sim::RunSession(options);
        EXPECT_FALSE(result.timeLimitReached) << c.name << ": " << result.timeLimitReason;
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_LE(files.reads, c.mostReads) << c.name << " (" << kReadsOfTheWholeFile << " for the whole file)";
        EXPECT_NE(sim::ScreenText(result.presentedScreen).find(c.shown), std::string::npos)
            << c.name << "\n" << sim::ScreenText(result.presentedScreen);
    }
}

}  // namespace
