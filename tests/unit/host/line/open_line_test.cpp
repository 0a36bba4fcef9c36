// OpenLine: the kinds that open nothing, the one-line reasons of lines that cannot be opened,
// and the telnet filter on an inherited socket and on the listening line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/line/lines.h"

namespace host {
namespace {

// Takes ints because values above 127 in braces would not fit a signed char, and appends them one
// by one so that zero bytes stay in the string, where a plain literal would end.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Five telnet commands of three bytes each, 15 bytes in all, which the caller must receive in this
// order before any data.
const std::string kOffers = Bytes({255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0});

// A stream may deliver in pieces, so this blocks until at least the wanted count is there. It may
// return more than that, and returns less if the other end closes or recv fails, which then shows
// in the caller's comparison.
std::string RecvSome(int fd, size_t atLeast) {
    std::string got;
    char buffer[512];
    while (got.size() < atLeast) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// One Read of at most 256 bytes. Read fills the buffer while the arguments are evaluated, before
// the string copies from it, and a count of 0 gives an empty string.
std::string LineRead(pc::Line& line) {
    uint8_t buffer[256];
    return std::string(reinterpret_cast<char*>(buffer), line.Read(buffer, sizeof buffer));
}

// A loopback socket that listens on a port the system chose.
int ListenAnywhere(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind choose a free one; getsockname
    // then reads it back. The caller owns the returned descriptor.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

LineSpec Spec(LineSpec::Kind kind, std::string path, int fd, int port) {
    LineSpec spec;
    spec.kind = kind;
    spec.path = std::move(path);
    spec.fd = fd;
    spec.port = port;
    return spec;
}

TEST(OpenLine, DefaultAndNoneOpenNothing) {
    RealClock clock;
    for (LineSpec::Kind kind : {LineSpec::Kind::Default, LineSpec::Kind::None}) {
        LineSpec spec;
        spec.kind = kind;
        // A null line alone does not mean failure: the error must come back empty, even if it held
        // text before the call.
        std::string error = "stale";
        EXPECT_EQ(OpenLine(spec, clock, error), nullptr);
        EXPECT_EQ(error, "");
    }
}

TEST(OpenLine, LinesThatCannotBeOpenedGiveOneLineReasons) {
    RealClock clock;
    int port = 0;
    // Held open until the loop is done, so that the Listen row finds its port taken.
    const int busy = ListenAnywhere(port);
    struct Row {
        LineSpec spec;
        std::string error;
    };
    // The reason tells where opening stopped: /dev/null can be opened and is refused only because
    // it is no terminal.
    const Row rows[] = {
        {Spec(LineSpec::Kind::Fd, "", 987, 0), "descriptor 987 is not open"},
        {Spec(LineSpec::Kind::Tty, "/nonexistent/ttyS0", -1, 0),
         "cannot open /nonexistent/ttyS0: No such file or directory"},
        {Spec(LineSpec::Kind::Tty, "/dev/null", -1, 0), "/dev/null is not a terminal device"},
        {Spec(LineSpec::Kind::Listen, "", -1, port),
         "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        std::string error;
        EXPECT_EQ(OpenLine(row.spec, clock, error), nullptr);
        EXPECT_EQ(error, row.error);
    }
    close(busy);
}

TEST(OpenLine, TelnetFilterOnAnInheritedSocket) {
    RealClock clock;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineSpec spec;
    spec.kind = LineSpec::Kind::Fd;
    spec.fd = fds[0];
    spec.telnet = true;
    std::string error;
    auto line = OpenLine(spec, clock, error);
    ASSERT_TRUE(line) << error;
    // Nothing has been read or written through the line yet, so the offers come from opening it.
    EXPECT_EQ(RecvSome(fds[1], kOffers.size()), kOffers);

    // The first command answers an offer and gets no reply, the last asks for something not
    // offered and is refused. Of 13 and 0 only the carriage return is data, so these 12 bytes read
    // as three.
    const std::string peer = Bytes({255, 253, 1, 'h', 'i', 13, 0, 255, 253, 24});
    ASSERT_EQ(write(fds[1], peer.data(), peer.size()), static_cast<ssize_t>(peer.size()));
    EXPECT_EQ(LineRead(*line), "hi\r");
    // A data byte 255 is doubled on the wire, so two bytes become three, and with the refusal the
    // peer receives six.
    line->Write(reinterpret_cast<const uint8_t*>("\xff!"), 2);
    line->Flush();
    EXPECT_EQ(RecvSome(fds[1], 6), Bytes({255, 252, 24, 255, 255, '!'}));  // WONT TTYPE, then the data
    // The line is destroyed before the test closes the descriptor under it.
    line.reset();
    close(fds[0]);
    close(fds[1]);
}

TEST(OpenLine, ListenTakesOneTelnetCaller) {
    RealClock clock;
    int port = 0;
    close(ListenAnywhere(port));  // a port that was free a moment ago
    int caller = -1;
    // OpenLine waits for its caller, so the dialing needs a thread of its own. Until the port
    // listens each connect is refused; 500 tries 10 ms apart allow about five seconds, each with a
    // new socket, as one whose connect failed should not be used again.
    std::thread dialer([&] {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int attempt = 0; attempt < 500 && caller < 0; ++attempt) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                caller = fd;
            } else {
                close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    LineSpec spec;
    spec.kind = LineSpec::Kind::Listen;
    spec.port = port;
    std::string error;
    ::testing::internal::CaptureStderr();
    auto line = OpenLine(spec, clock, error);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The thread writes caller, so it is read only after the join.
    dialer.join();
    ASSERT_TRUE(line) << error;
    ASSERT_GE(caller, 0);
    EXPECT_EQ(said, "velora: waiting for a telnet caller on 127.0.0.1:" + std::to_string(port) + "\n");
    EXPECT_EQ(RecvSome(caller, kOffers.size()), kOffers);
    ASSERT_EQ(write(caller, "ok\r\n", 4), 4);
    std::string got;
    // The four bytes "ok\r\n" arrive as three, the line end reduced to its carriage return. They
    // may take several reads, and lost carrier ends the wait too.
    while (got.size() < 3 && line->Carrier()) {
        got += LineRead(*line);
        clock.IdleUntil(clock.Now() + 100000);
    }
    EXPECT_EQ(got, "ok\r");
    close(caller);
    // The caller's close may take some rounds to show as lost carrier, so the line is read until
    // it does.
    while (line->Carrier()) {
        LineRead(*line);
        clock.IdleUntil(clock.Now() + 100000);
    }
    EXPECT_FALSE(line->Carrier());
}

}  // namespace
}  // namespace host
