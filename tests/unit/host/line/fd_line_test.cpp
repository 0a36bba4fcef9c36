// The descriptor line over socket pairs and pipes: bytes both ways, end of file and errors as a
// lost carrier that stops the idle wait from watching the descriptor, and output that arrives
// whole however much the door sends at once.
#include "host/line/fd_line.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/line/lines.h"
#include "host/system/real_clock.h"
#include "host/system/signals.h"

namespace host {
namespace {

// Records what the line asks of the idle wait.
struct WatchLog {
    std::vector<int> watched;
    std::vector<int> unwatched;
    InputWatch Hooks() {
        return InputWatch{[this](int fd) { watched.push_back(fd); }, [this](int fd) { unwatched.push_back(fd); }};
    }
};

class SocketPair : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    void TearDown() override {
        CloseDoor();
        ClosePeer();
    }
    void CloseDoor() {
        if (fds_[0] >= 0) close(fds_[0]);
        fds_[0] = -1;
    }
    void ClosePeer() {
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }
    int door() const { return fds_[0]; }
    int peer() const { return fds_[1]; }

    std::unique_ptr<FdLine> MakeLine(FdLine::Options options = {}) {
        options.access = FdLine::Access::Socket;
        return std::make_unique<FdLine>(door(), door(), log_.Hooks(), options);
    }
    std::string ReadAll(size_t capacity = 256) {
        std::string got(capacity, '\0');
        const ssize_t n = recv(peer(), got.data(), got.size(), MSG_DONTWAIT);
        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return got;
    }
    std::string LineRead(pc::Line& line) {
        uint8_t buffer[256];
        const size_t n = line.Read(buffer, sizeof buffer);
        return std::string(reinterpret_cast<char*>(buffer), n);
    }

    int fds_[2] = {-1, -1};
    WatchLog log_;
};

TEST_F(SocketPair, BytesBothWaysAndNothingWaitingReadsZero) {
    auto line = MakeLine();
    EXPECT_TRUE(log_.watched.empty());  // until the door first reads
    EXPECT_EQ(LineRead(*line), "");
    EXPECT_EQ(log_.watched, std::vector<int>{door()});
    ASSERT_EQ(write(peer(), "hi\r", 3), 3);
    EXPECT_EQ(LineRead(*line), "hi\r");
    const std::string text = "Hello \xff\x1b[0;1;32m";
    line->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    line->Flush();
    EXPECT_EQ(ReadAll(), text);
    EXPECT_TRUE(line->Carrier());
    EXPECT_TRUE(log_.unwatched.empty());
}

TEST_F(SocketPair, HangUpDeliversWhatCameFirstThenLosesCarrierAndUnwatches) {
    auto line = MakeLine();
    ASSERT_EQ(write(peer(), "bye\r", 4), 4);
    ClosePeer();
    EXPECT_TRUE(line->Carrier());  // input still waits
    EXPECT_EQ(LineRead(*line), "bye\r");
    EXPECT_EQ(LineRead(*line), "");
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(log_.unwatched, std::vector<int>{door()});
    // Writing to a gone caller neither blocks nor kills the program, and nothing is watched again.
    line->Write(reinterpret_cast<const uint8_t*>("x"), 1);
    line->Flush();
    EXPECT_EQ(LineRead(*line), "");
    EXPECT_EQ(log_.unwatched.size(), 1u);
}

// The caller's line raises the same lost-carrier flag as SIGHUP when it finds the caller gone,
// so the door ends at its next service point; a line the door never read from goes quietly.
TEST_F(SocketPair, CallerGoneRaisesTheLostCarrierFlagOnlyOnALineInUse) {
    while (TakeHangupSignal()) {
    }
    auto unused = MakeLine();
    ClosePeer();
    unused->Write(reinterpret_cast<const uint8_t*>("x"), 1);   // fails: the peer is gone
    EXPECT_FALSE(unused->Carrier());
    EXPECT_FALSE(TakeHangupSignal());

    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    FdLine line(fds[0], fds[0], InputWatch{}, FdLine::Options{.access = FdLine::Access::Socket});
    uint8_t buffer[8];
    EXPECT_EQ(line.Read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(TakeHangupSignal());
    close(fds[1]);
    EXPECT_EQ(line.Read(buffer, sizeof buffer), 0u);   // end of file
    EXPECT_TRUE(TakeHangupSignal());
    EXPECT_FALSE(line.Carrier());
    EXPECT_FALSE(TakeHangupSignal());   // raised once
    close(fds[0]);
}

TEST_F(SocketPair, WriteToClosedPeerIsLostCarrierNotSigpipe) {
    auto line = MakeLine();
    LineRead(*line);
    ClosePeer();
    const std::string text(10000, 'a');
    line->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    line->Flush();
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(log_.unwatched, std::vector<int>{door()});
}

TEST_F(SocketPair, HundredKilobyteFloodArrivesWholeAndInOrder) {
    std::string expected;
    for (int i = 0; expected.size() < 100000; ++i) expected += std::to_string(i) + ",";
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(peer(), buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
    });
    {
        auto line = MakeLine();
        // Byte by byte, as the UART model hands them over, then a few large writes.
        const size_t half = expected.size() / 2;
        for (size_t i = 0; i < half; ++i) line->Write(reinterpret_cast<const uint8_t*>(&expected[i]), 1);
        for (size_t i = half; i < expected.size(); i += 30000) {
            const size_t n = std::min<size_t>(30000, expected.size() - i);
            line->Write(reinterpret_cast<const uint8_t*>(&expected[i]), n);
        }
        line->Flush();
        EXPECT_TRUE(line->Carrier());
    }
    shutdown(door(), SHUT_WR);
    reader.join();
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

// A caller who takes nothing does not hold the door for ever: after the stall limit the
// carrier counts as gone.
TEST_F(SocketPair, PeerThatNeverReadsEndsAsLostCarrier) {
    FdLine::Options options;
    options.stallLimitMs = 0;
    auto line = MakeLine(options);
    LineRead(*line);
    const std::string block(65536, 'z');
    for (int i = 0; i < 200 && line->Carrier(); ++i) {
        line->Write(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    }
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(log_.unwatched, std::vector<int>{door()});
}

// A gathering line keeps what the door writes until the flush that comes before every wait,
// and then sends it in one piece; a backlog of flushThreshold goes out at once.
TEST_F(SocketPair, GatheringSendsWhatWasWrittenInOnePieceAtTheFlush) {
    FdLine::Options options;
    options.gatherUntilFlush = true;
    options.flushThreshold = 64;
    auto line = MakeLine(options);
    EXPECT_EQ(LineRead(*line), "");
    for (char c : std::string("echo")) line->Write(reinterpret_cast<const uint8_t*>(&c), 1);
    EXPECT_EQ(ReadAll(), "");
    line->Flush();
    EXPECT_EQ(ReadAll(), "echo");   // one piece: a stream read takes all that came
    const std::string block(64, 'b');
    line->Write(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    EXPECT_EQ(ReadAll(), block);
}

TEST(FdLinePipe, WriterClosingIsLostCarrierAndReaderClosingRaisesNoSigpipe) {
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    WatchLog log;
    {
        FdLine line(input[0], output[1], log.Hooks(), FdLine::Options{});
        ASSERT_EQ(write(input[1], "ab", 2), 2);
        uint8_t buffer[8];
        EXPECT_EQ(line.Read(buffer, sizeof buffer), 2u);
        line.Write(reinterpret_cast<const uint8_t*>("out"), 3);
        char got[8];
        EXPECT_EQ(read(output[0], got, sizeof got), 3);

        close(output[0]);  // the reader of the door's output goes
        line.Write(reinterpret_cast<const uint8_t*>("more"), 4);
        line.Flush();
        EXPECT_FALSE(line.Carrier());
        sigset_t pending;
        sigpending(&pending);
        EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    }
    EXPECT_EQ(log.unwatched, std::vector<int>{input[0]});
    close(input[0]);
    close(input[1]);
    close(output[1]);
}

TEST(FdLinePipe, HangUpWithoutPendingInputIsSeenByCarrierAlone) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    WatchLog log;
    FdLine line(input[0], input[0], log.Hooks(), FdLine::Options{});
    uint8_t buffer[8];
    EXPECT_EQ(line.Read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(line.Carrier());
    close(input[1]);
    EXPECT_FALSE(line.Carrier());
    EXPECT_EQ(log.unwatched, std::vector<int>{input[0]});
    close(input[0]);
}

// A line on a pseudo-terminal shared with the BBS (its descriptor blocks), watched by the real
// clock's idle wait as the door's is.
class SharedTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        termios raw{};
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, &raw, nullptr), 0);
        line_ = std::make_unique<FdLine>(slave_, slave_, WatchWith(clock_), FdLine::Options{});
        uint8_t buffer[8];
        ASSERT_EQ(line_->Read(buffer, sizeof buffer), 0u);   // the first read starts the watch
    }
    void TearDown() override {
        line_.reset();
        if (master_ >= 0) close(master_);
        close(slave_);
    }
    void CallerTypes(const std::string& text) {
        ASSERT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size()));
        pollfd readable{slave_, POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 5000), 1);
    }
    void IdleAWhile() { clock_.IdleUntil(clock_.Now() + 50'000); }
    std::string LineRead() {
        uint8_t buffer[64];
        const size_t n = line_->Read(buffer, sizeof buffer);
        return std::string(reinterpret_cast<char*>(buffer), n);
    }

    RealClock clock_;
    int master_ = -1, slave_ = -1;
    std::unique_ptr<FdLine> line_;
};

TEST_F(SharedTerminal, InputTheWaitFoundIsReadOnceThenLookedForAgain) {
    // The wait saw the input readable, so the first read needs no look of its own; once it has
    // taken the input, another read in the same epoch must look first, or it would block on
    // the BBS's descriptor.
    CallerTypes("ab");
    IdleAWhile();
    EXPECT_EQ(LineRead(), "ab");
    EXPECT_EQ(LineRead(), "");   // returns: nothing waits, and the read did not block
    EXPECT_TRUE(line_->Carrier());
    CallerTypes("c");
    EXPECT_EQ(LineRead(), "c");   // arrived after the wait, within its epoch: found by a look
}

TEST_F(SharedTerminal, AHangUpAfterTheWaitIsSeenAtTheNextWait) {
    CallerTypes("a");
    IdleAWhile();
    EXPECT_EQ(LineRead(), "a");
    EXPECT_TRUE(line_->Carrier());
    close(master_);   // the caller goes
    master_ = -1;
    IdleAWhile();     // ends at once on the hang-up, and the epoch moves
    EXPECT_EQ(LineRead(), "");   // a terminal's hang-up reads as an error
    EXPECT_FALSE(line_->Carrier());
}

// The SIGHUP handler's note is process-wide, so it is tried in a child process.
TEST(FdLineDeathTest, HangUpSignalNoteDropsTheCarrier) {
    EXPECT_EXIT(
        {
            int fds[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
            FdLine line(fds[0], fds[0], InputWatch{}, FdLine::Options{});
            const bool before = line.Carrier();
            InstallSignalHandlers();
            raise(SIGHUP);
            _exit(before && !line.Carrier() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace host
