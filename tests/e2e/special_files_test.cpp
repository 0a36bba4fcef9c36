// Files the door reads that are no regular files: a FIFO would hold the door in open() and
// /dev/zero would keep it reading for ever. Each is a file that cannot be read: a persona file
// ends the call through the error trap, the configuration file and the drop file stop the
// start-up with their messages, and a log that is a FIFO nobody reads ends the call too.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "e2e/e2e_support.h"
#include "support/session.h"

namespace e2e {
namespace {

const std::string kReturning = "Returning to Test Board.";

enum class Special { Fifo, EndlessDevice };

void MakeSpecial(const TempDir& dir, const std::string& name, Special kind) {
    unlink(dir.PathOf(name).c_str());
    if (kind == Special::Fifo) {
        ASSERT_EQ(mkfifo(dir.PathOf(name).c_str(), 0644), 0);
    } else {
        ASSERT_EQ(symlink("/dev/zero", dir.PathOf(name).c_str()), 0);
    }
}

struct SpecialCase {
    const char* file;
    Special kind;
    const char* callerSees;   // the last thing the caller's line shows, or null: nothing at all
    const char* errorLine;    // what standard error holds (no local screen), or null
};

const SpecialCase kCases[] = {
    {"keyword1.txt", Special::Fifo, "Returning to Test Board.", nullptr},
    {"keyword1.txt", Special::EndlessDevice, "Returning to Test Board.", nullptr},
    {"preposit.dat", Special::Fifo, "Returning to Test Board.", nullptr},
    {"velora.log", Special::Fifo, "Returning to Test Board.", nullptr},
    {"DOOR.SYS", Special::Fifo, nullptr, "Could Not Read DOOR.SYS"},
    {"DOOR.SYS", Special::EndlessDevice, nullptr, "Could Not Read DOOR.SYS"},
    {"velora.cfg", Special::Fifo, nullptr, "Could Not Read VELORA.CFG"},
};

TEST(SpecialFiles, EachIsAFileThatCannotBeReadAndNothingHangs) {
    for (const SpecialCase& row : kCases) {
        SCOPED_TRACE(std::string(row.file) + (row.kind == Special::Fifo ? " as a FIFO" : " as /dev/zero"));
        TempDir dir;
        sim::DropFile drop;
        drop.port = "COM1:";
        sim::ConfigFile config;
        config.typingSpeed = "0";   // the persona types at once
        for (const auto& [name, bytes] : sim::StandardFiles(drop, config)) dir.Write(name, bytes);
        MakeSpecial(dir, row.file, row.kind);

        DoorOnSocket call(dir);
        SocketPair& pair = call.pair;
        Process& door = call.door;
        if (row.callerSees != nullptr) {
            // After the greeting, a line the persona answers: the answer reads the persona files.
            if (pair.ReadUntil("\r\n\r\n\x1b[0;1;37m")) pair.Send("i like you.\r\r");
            EXPECT_TRUE(pair.ReadUntil(row.callerSees)) << pair.received;
        }
        const ExitStatus status = door.Wait();
        EXPECT_FALSE(status.timedOut);
        EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(pair.received.find("Sysop has exited chat."), std::string::npos);
        if (row.errorLine != nullptr) {
            EXPECT_NE(door.err().find(row.errorLine), std::string::npos) << door.err();
        }
    }
}

}  // namespace
}  // namespace e2e
