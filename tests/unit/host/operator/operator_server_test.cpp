// The door's side of the operator socket with real sockets and the hello limit on a clock of
// the test's own: a connection that never finishes its Hello loses the slot at the limit
// counted from its arrival, a detach frees the slot for a knock right behind it, and a
// terminal that stops reading is told why it was cut, as it is told of the door's end.
#include "host/operator/operator_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/operator/door_input.h"
#include "host/system/unix_socket.h"
#include "support/temporary_directory.h"

namespace host {
namespace {

constexpr int kGenerousMillis = 30'000;

class OperatorServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<OperatorServer>(clock_, [this] { return now_; });
        std::string error;
        ASSERT_TRUE(server_->Listen(path_, error)) << error;
    }

    int Connect() const {
        sockaddr_un address;
        EXPECT_TRUE(UnixAddress(path_, address));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    // One look of the door at its operator socket, as after any wait of the door.
    void Serve() {
        clock_.SleepUntil(clock_.Now());
        uint16_t key = 0;
        server_->PollKey(key);
    }

    static void SendBytes(int fd, const std::string& bytes) {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // What the client reads until the door closes its end (or, with untilEnd false, until
    // nothing more comes for a moment after something came).
    static std::string Receive(int fd, bool untilEnd) {
        std::string received;
        char buffer[65536];
        while (true) {
            pollfd readable{fd, POLLIN, 0};
            const int wait = untilEnd || received.empty() ? kGenerousMillis : 200;
            if (poll(&readable, 1, wait) <= 0) break;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, size_t(n));
        }
        return received;
    }

    // The events a client would take from the bytes.
    static std::vector<wire::DoorInput::Event> Read(const std::string& bytes, std::string& lastText) {
        wire::DoorInput input;
        input.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::vector<wire::DoorInput::Event> events;
        for (wire::DoorInput::Event event; (event = input.Next()) != wire::DoorInput::Event::None;) {
            if (events.empty() || events.back() != event) events.push_back(event);
        }
        lastText = input.text();
        return events;
    }

    sim::TemporaryDirectory dir_{"operator-server"};
    const std::string path_ = dir_.path() + "/op.sock";
    RealClock clock_;
    int64_t now_ = 1'000'000;
    std::unique_ptr<OperatorServer> server_;
};

using Event = wire::DoorInput::Event;

TEST_F(OperatorServerTest, AHelloTrickledInLosesTheSlotAtTheLimitCountedInAll) {
    const int slow = Connect();
    Serve();
    ASSERT_TRUE(server_->Attached());
    const std::string hello = wire::EncodeHello();
    for (size_t i = 0; i + 1 < hello.size(); ++i) {   // a byte now and then, never the last
        now_ += OperatorServer::kHelloMicros / 4;
        SendBytes(slow, hello.substr(i, 1));
        Serve();
        EXPECT_TRUE(server_->Attached()) << "cut after " << i + 1 << " bytes";
    }
    now_ += OperatorServer::kHelloMicros / 4;
    Serve();
    EXPECT_FALSE(server_->Attached());
    std::string text;
    EXPECT_EQ(Read(Receive(slow, true), text), (std::vector<Event>{Event::Greeted, Event::Goodbye}));
    EXPECT_EQ(text, "the door had no greeting in time");
    close(slow);

    // The slot is free: the next operator is greeted and gets the screen once it says Hello.
    const int next = Connect();
    Serve();
    SendBytes(next, wire::EncodeHello());
    Serve();
    EXPECT_EQ(Read(Receive(next, false), text), (std::vector<Event>{Event::Greeted, Event::Screen}));
    now_ += 10 * OperatorServer::kHelloMicros;   // a greeted operator has no limit
    Serve();
    EXPECT_TRUE(server_->Attached());
    close(next);
}

TEST_F(OperatorServerTest, AnAttachRightAfterADetachIsTaken) {
    const int first = Connect();
    Serve();
    SendBytes(first, wire::EncodeHello());
    Serve();
    std::string text;
    ASSERT_EQ(Read(Receive(first, false), text), (std::vector<Event>{Event::Greeted, Event::Screen}));

    // The detach and the next knock arrive together, before the door looks.
    shutdown(first, SHUT_WR);
    const int second = Connect();
    Serve();
    EXPECT_EQ(Receive(first, true), "");   // the first is let go ...
    EXPECT_EQ(Read(Receive(second, false), text), std::vector<Event>{Event::Greeted});   // ... the second taken
    EXPECT_TRUE(server_->Attached());
    close(first);
    close(second);
}

// Screens that differ in every cell, so that each update is a whole frame.
pc::ScreenState Filled(char ch) {
    pc::ScreenState screen;
    for (auto& cell : screen.cells) cell = pc::Cell{uint8_t(ch), 7};
    return screen;
}

TEST_F(OperatorServerTest, ATerminalThatStopsReadingIsToldWhyItsAttachEnded) {
    struct Case {
        bool doorEnds;   // the door ends, rather than the backlog reaching its limit
        std::string farewell;
    };
    for (const Case& c : {Case{false, OperatorServer::kFellBehind}, Case{true, "the door has ended"}}) {
        const int stalled = Connect();
        Serve();
        SendBytes(stalled, wire::EncodeHello());
        Serve();
        ASSERT_TRUE(server_->Attached());
        // Far more than the socket holds; without the door's end, until the door cuts it.
        const int presents = c.doorEnds ? 200 : 100'000;
        for (int i = 0; i < presents && server_->Attached(); ++i) server_->Present(Filled(i % 2 ? 'a' : 'b'));
        EXPECT_EQ(server_->Attached(), c.doorEnds);
        if (c.doorEnds) server_.reset();
        std::string text;
        EXPECT_EQ(Read(Receive(stalled, true), text), (std::vector<Event>{Event::Greeted, Event::Screen, Event::Goodbye}))
            << c.farewell;
        EXPECT_EQ(text, c.farewell);
        close(stalled);
    }
}

}  // namespace
}  // namespace host
