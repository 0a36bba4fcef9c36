// A read of a persona file long enough to be felt (a large keyword1.txt, preposit.dat or
// randresp.txt on a slow disk, in virtual time) still serves the operator's F8 and the time
// limit, as a send that waits on the caller does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/host_files.h"
#include "support/session.h"

namespace {

using sim::Millis;
using sim::Seconds;

// The host's files, with every read of the file `name` taking `perRead` of virtual time.
class SlowPersonaFile : public pc::FileSystem {
public:
    std::string name;
    pc::LocalMicros perRead = 0;
    sim::SimClock* clock = nullptr;
    int openingWatched = 1;              // which opening of the file atFirstRead waits for
    std::function<void()> atFirstRead;   // runs once, at that opening's first read
    int openings = 0;
    int reads = 0;                       // of the watched opening and those after it

    bool Exists(const std::string& path) override { return host_.Exists(path); }
    bool IsDirectory(const std::string& path) override { return host_.IsDirectory(path); }
    bool ListDirectory(const std::string& path, std::vector<std::string>& names) override {
        return host_.ListDirectory(path, names);
    }
    std::unique_ptr<pc::FileReader> OpenForReading(const std::string& path, std::string& reason) override {
        std::unique_ptr<pc::FileReader> reader = host_.OpenForReading(path, reason);
        if (!reader || path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) {
            return reader;
        }
        ++openings;
        return std::make_unique<SlowReader>(std::move(reader), *this, openings >= openingWatched);
    }
    pc::AppendOutcome Append(const std::string& path, const std::string& bytes) override {
        return host_.Append(path, bytes);
    }
    DeleteOutcome Delete(const std::string& path, std::string& reason) override { return host_.Delete(path, reason); }
    pc::ReplaceOutcome Replace(const std::string& path, const std::string& bytes) override {
        return host_.Replace(path, bytes);
    }
    std::string WorkingDirectory() override { return host_.WorkingDirectory(); }

private:
    class SlowReader : public pc::FileReader {
    public:
        SlowReader(std::unique_ptr<pc::FileReader> inner, SlowPersonaFile& files, bool watched)
            : inner_(std::move(inner)), files_(files), watched_(watched) {}
        long Read(char* buffer, size_t capacity, std::string& reason) override {
            if (watched_ && files_.reads++ == 0 && files_.atFirstRead) files_.atFirstRead();
            files_.clock->Advance(files_.perRead);
            return inner_->Read(buffer, capacity, reason);
        }

    private:
        std::unique_ptr<pc::FileReader> inner_;
        SlowPersonaFile& files_;
        bool watched_;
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

// About 1 MB of prepositions that stand in no caller's line: 16 reads.
std::string LargePrepositionFile() {
    std::string text;
    while (text.size() < 1'000'000) text += "QUUXWARD\r\n";
    return text;
}

// About 1 MB of answers: the count reads 16 blocks, and so does the pass that fetches the last
// answer.
std::string LargeRandomFile() {
    std::string text;
    while (text.size() < 1'000'000) text += std::string(998, 'z') + "\r\n";
    return text;
}

constexpr int kReadsOfTheWholeFile = 17;   // 16 blocks, and the read that finds the end

struct LongScanCase {
    const char* name;
    const char* file;            // the large, slow one
    std::string (*text)();
    int openingWatched;          // the F8 comes during this opening of the file
    const char* minutes;         // DOOR.SYS's minutes left
    pc::LocalMicros perRead;
    bool pressF8;                // 250 ms into the scan
    const char* shown;           // on the screen at the end
    int mostReads;               // of the 17 the whole file takes
    bool lastRandomAnswer = false;   // every draw at its top: randresp.txt's last answer is fetched
};

const LongScanCase kCases[] = {
    // The F8 comes after the third read and acts at the next.
    {"F8 during the keyword scan", "keyword1.txt", LargeKeywordFile, 1, "60", Millis(100), true,
     "Returning to Test Board.", 4},
    // Two minutes are up 90 s into the call (the minutes left round to 0), 4 or 5 reads on.
    {"time running out during the keyword scan", "keyword1.txt", LargeKeywordFile, 1, "2", Seconds(20), false,
     "Your Time Has Expired!", 6},
    {"F8 during the preposition read", "preposit.dat", LargePrepositionFile, 1, "60", Millis(100), true,
     "Returning to Test Board.", 4},
    {"time running out during the preposition read", "preposit.dat", LargePrepositionFile, 1, "2", Seconds(20),
     false, "Your Time Has Expired!", 6},
    // The count of randresp.txt's answers is read in the style of the keyword scan; the pass
    // that fetches the answer line by line must serve the keys as well.
    {"F8 during the random answer's count", "randresp.txt", LargeRandomFile, 1, "60", Millis(100), true,
     "Returning to Test Board.", 4, true},
    {"F8 during the pass that fetches the random answer", "randresp.txt", LargeRandomFile, 2, "60", Millis(100),
     true, "Returning to Test Board.", 4, true},
};

TEST(LongPersonaFileRead, F8AndTheTimeLimitActDuringIt) {
    for (const LongScanCase& c : kCases) {
        SlowPersonaFile files;
        files.name = c.file;
        files.openingWatched = c.openingWatched;
        files.perRead = c.perRead;
        sim::DropFile drop;
        drop.minutes = c.minutes;
        sim::SessionOptions options;
        options.files = sim::StandardFiles(drop);
        options.files[c.file] = c.text();
        options.fileSystem = &files;
        sim::ScriptedRandom topDraws({}, 0.9999);
        if (c.lastRandomAnswer) options.random = &topDraws;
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
