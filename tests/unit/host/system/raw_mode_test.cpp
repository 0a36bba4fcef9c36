// Raw mode on a real pseudo-terminal: for every use, each of the 256 byte values passes
// unchanged in both directions, and nothing is echoed.
#include "host/system/raw_mode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace host {
namespace {

// Reads what arrives on fd until count bytes have come or nothing more comes for a while.
std::string ReadSome(int fd, size_t count) {
    std::string got;
    while (got.size() < count) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 2000) <= 0) break;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

TEST(RawModes, EveryByteValuePassesUnchangedBothWays) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += char(byte);
    for (RawUse use : {RawUse::Console, RawUse::CallerTerminal, RawUse::SerialDevice}) {
        SCOPED_TRACE(int(use));
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios found{};
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        const termios raw = RawModes(found, use);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
        EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&found));   // what raw mode does not name stays

        ASSERT_EQ(write(master, all.data(), all.size()), ssize_t(all.size()));
        EXPECT_EQ(ReadSome(slave, all.size()), all);
        ASSERT_EQ(write(slave, all.data(), all.size()), ssize_t(all.size()));
        EXPECT_EQ(ReadSome(master, all.size()), all);   // the door's bytes, and no echo among them
        close(master);
        close(slave);
    }
}

}  // namespace
}  // namespace host
