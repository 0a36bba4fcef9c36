// A caller who reads slowly holds the door's sends. The operator and the time limit must not
// wait for such a caller, and one who takes next to nothing counts as gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kGreetingEnd = "\r\n\r\n\x1b[0;1;37m";

// The example persona typing at once, with its caller on COM1: a socket with as little room as
// the system allows, so that the door's sends soon wait on the caller.
class SlowCaller : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.CopyExamplesForACaller("0");
        const int least = 1;
        setsockopt(pair_.door, SOL_SOCKET, SO_SNDBUF, &least, sizeof least);
        pty_ = std::make_unique<PtySession>(std::vector<std::string>{"--line", "fd:5", "velora.cfg"}, dir_.path(),
                                            pair_.door, 5);
        pair_.CloseDoorEnd();
        ASSERT_TRUE(pair_.ReadUntil(kGreetingEnd)) << pair_.received;
        ASSERT_TRUE(pty_->ReadUntil("[End]=Keys")) << pty_->output();
    }

    // The caller types far more than the line holds of its echo, and reads none of it.
    void TypeWithoutReading() {
        fcntl(pair_.caller, F_SETFL, fcntl(pair_.caller, F_GETFL) | O_NONBLOCK);
        const std::string words(256, 'a');
        for (int i = 0; i < 128; ++i) {
            if (send(pair_.caller, words.data(), words.size(), MSG_NOSIGNAL) < 0) break;
        }
    }

    // Reads one byte of what waits for the caller.
    void ReadOneByte() {
        char byte = 0;
        if (recv(pair_.caller, &byte, 1, MSG_DONTWAIT) == 1) pair_.received.push_back(byte);
    }

    TempDir dir_;
    SocketPair pair_;
    std::unique_ptr<PtySession> pty_;
};

TEST_F(SlowCaller, F8ActsWhileTheCallerReadsOneByteASecond) {
    TypeWithoutReading();
    // Each pass is one byte read and up to a second of looking at the operator's screen; F8 is
    // pressed at the third. The caller's pace must not be the operator's: F8 acts within a few
    // of the caller's bytes, long before the door would give up on the caller.
    constexpr int kPressedAt = 2;
    int actedAt = -1;
    for (int pass = 0; pass < 60 && actedAt < 0; ++pass) {
        ReadOneByte();
        if (pty_->ReadUntil("Returning You To The BBS", 1)) actedAt = pass;
        if (pass == kPressedAt) pty_->Type("\x1b[19~");   // F8
    }
    ASSERT_GE(actedAt, kPressedAt) << pty_->output();
    EXPECT_LE(actedAt, kPressedAt + 3);
    EXPECT_EQ(pty_->output().find("Lost Carrier!"), std::string::npos) << "F8 waited for the caller";
    const ExitStatus status = pty_->Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

TEST_F(SlowCaller, CallerWhoReadsOneByteASecondCountsAsGone) {
    TypeWithoutReading();
    for (int second = 0; second < 60; ++second) {
        ReadOneByte();
        if (pty_->ReadUntil("Lost Carrier!", 1)) break;
    }
    EXPECT_NE(pty_->output().find("Lost Carrier!"), std::string::npos) << pty_->output();
    const ExitStatus status = pty_->Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

TEST_F(SlowCaller, TerminateDoesNotWaitForACallerWhoReadsNothing) {
    TypeWithoutReading();
    // The door's echo now waits on the caller (a second's look at the operator's screen lets it
    // get there); SIGTERM must end it then and there, not when the door gives up on the caller
    // (which would show "Lost Carrier!").
    pty_->ReadUntil("never shown", 1);
    pty_->Signal(SIGTERM);
    const ExitStatus status = pty_->Wait(3);
    EXPECT_TRUE(status.exited) << pty_->output();
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(pty_->output().find("Lost Carrier!"), std::string::npos) << "SIGTERM waited for the caller";
}

}  // namespace
}  // namespace e2e
