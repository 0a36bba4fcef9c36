// Connections to Unix sockets that never wait in connect(): whatever lies at the path (nothing,
// a dead socket, a listener whose queue is full, a listener), the answer comes at once.
#include "host/system/unix_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/system/steady_clock.h"
#include "support/temporary_directory.h"

namespace host {
namespace {

constexpr int64_t kGenerousMillis = 30'000;

OwnedFd Listener(const std::string& path, int backlog) {
    sockaddr_un address;
    EXPECT_TRUE(UnixAddress(path, address));
    OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd.Get(), backlog), 0);
    return fd;
}

TEST(ConnectUnix, AnswersAtOnceWhateverListens) {
    sim::TemporaryDirectory dir("unix-socket");
    const std::string live = dir.path() + "/live.sock", full = dir.path() + "/full.sock",
                      dead = dir.path() + "/dead.sock";
    const OwnedFd liveListener = Listener(live, 4);
    const OwnedFd fullListener = Listener(full, 0);
    Listener(dead, 4);   // closed at once: the socket file stays, nobody listens
    // The full listener's queue, filled by connections it never accepts.
    std::vector<OwnedFd> waiting;
    for (int error = 0; waiting.size() < 8;) {
        OwnedFd fd = ConnectUnix(full, SteadyMillis() + kGenerousMillis, error);
        if (!fd) break;
        waiting.push_back(std::move(fd));
    }
    ASSERT_FALSE(waiting.empty());

    struct Case {
        std::string path;
        int error;   // 0: connected
    };
    const std::vector<Case> cases = {
        {live, 0},
        {full, EAGAIN},
        {dead, ECONNREFUSED},
        {dir.path() + "/missing.sock", ENOENT},
        {dir.path() + "/" + std::string(200, 'x'), ENAMETOOLONG},
        {"", ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        int error = 0;
        const OwnedFd fd = ConnectUnix(c.path, SteadyMillis() + kGenerousMillis, error);
        EXPECT_EQ(fd.Valid(), c.error == 0) << c.path;
        if (c.error != 0) {
            EXPECT_EQ(error, c.error) << c.path;
        } else {
            EXPECT_NE(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0) << "the connection must not block";
        }
    }
}

TEST(ReceiveBefore, GivesNothingFromASilentPeerAtItsDeadline) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const OwnedFd a(ends[0]), b(ends[1]);
    uint8_t buffer[8];
    EXPECT_EQ(ReceiveBefore(a.Get(), buffer, sizeof buffer, SteadyMillis()), 0u);
    ASSERT_TRUE(SendAll(b.Get(), "hi"));
    EXPECT_EQ(ReceiveBefore(a.Get(), buffer, sizeof buffer, SteadyMillis() + kGenerousMillis), 2u);
}

}  // namespace
}  // namespace host
