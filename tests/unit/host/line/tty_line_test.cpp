// The serial device line on a pseudo-terminal pair: the door's end is the slave, the caller's
// the master. A pseudo-terminal reports no modem lines, so its carrier is "not hung up".
#include "host/line/tty_line.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace host {
namespace {

class PtyLine : public ::testing::Test {
protected:
    void SetUp() override {
        int slave = -1;
        char name[256];
        ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
        path_ = name;
        slave_ = slave;  // kept open so the pair lives while the test opens the device by name
    }
    void TearDown() override {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    std::unique_ptr<TtyLine> Open(bool setUpNow) {
        std::string error;
        auto line = TtyLine::Open(path_, Hooks(), setUpNow, error);
        EXPECT_TRUE(line) << error;
        return line;
    }
    InputWatch Hooks() {
        return InputWatch{[this](int fd) { watched_.push_back(fd); }, [this](int fd) { unwatched_.push_back(fd); }};
    }
    termios Settings() {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    std::string ReadMaster() {
        std::string got(256, '\0');
        const ssize_t n = read(master_, got.data(), got.size());
        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return got;
    }
    std::string LineRead(pc::Line& line) {
        uint8_t buffer[256];
        return std::string(reinterpret_cast<char*>(buffer), line.Read(buffer, sizeof buffer));
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::vector<int> watched_;
    std::vector<int> unwatched_;
};

TEST_F(PtyLine, RawBytesBothWaysWithoutTranslation) {
    auto line = Open(true);
    ASSERT_TRUE(line);
    const termios t = Settings();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & HUPCL, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);

    ASSERT_EQ(write(master_, "a\rb\x03\xff", 5), 5);
    EXPECT_EQ(LineRead(*line), "a\rb\x03\xff");
    EXPECT_EQ(watched_.size(), 1u);
    EXPECT_EQ(LineRead(*line), "");
    line->Write(reinterpret_cast<const uint8_t*>("x\r\ny\xff"), 5);
    line->Flush();
    EXPECT_EQ(ReadMaster(), "x\r\ny\xff");
    EXPECT_TRUE(line->Carrier());
    EXPECT_TRUE(line->ClearToSend());
}

TEST(ApplyLineSettings, RateAndFrame) {
    struct Row {
        pc::LineSettings settings;
        speed_t speed;
        tcflag_t size;
        tcflag_t parity;
        tcflag_t stop;
    };
    const Row rows[] = {
        {{2400, 8, 0, 1}, B2400, CS8, 0, 0},
        {{9600, 7, 1, 2}, B9600, CS7, PARENB | PARODD, CSTOPB},
        {{19200, 5, 2, 1}, B19200, CS5, PARENB, 0},
        {{38461, 8, 0, 1}, B38400, CS8, 0, 0},   // near a usual rate: that rate
        {{49664, 8, 0, 1}, B1200, CS8, 0, 0},    // no usual rate near it: the rate stays
        {{0, 6, 0, 1}, B1200, CS6, 0, 0},        // 0: the rate stays
        {{300, 9, 0, 1}, B300, CS7, 0, 0},       // data bits out of range: left as they are
    };
    termios settings{};
    cfsetospeed(&settings, B1200);
    settings.c_cflag |= CS7 | PARENB | CSTOPB | CLOCAL;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings.rate);
        termios t = settings;
        ApplyLineSettings(t, row.settings);
        EXPECT_EQ(cfgetospeed(&t), row.speed);
        EXPECT_EQ(cfgetispeed(&t), row.speed == B1200 ? cfgetispeed(&settings) : row.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, row.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), row.parity);
        EXPECT_EQ(t.c_cflag & CSTOPB, row.stop);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    }
}

// A pseudo-terminal keeps the rate and stop bits (it forces 8 bits without parity itself).
TEST_F(PtyLine, ConfigureReachesTheDevice) {
    auto line = Open(true);
    ASSERT_TRUE(line);
    line->Configure({9600, 8, 0, 2});
    termios t = Settings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    line->Configure({2400, 8, 0, 1});
    t = Settings();
    EXPECT_EQ(cfgetospeed(&t), B2400);
    EXPECT_EQ(t.c_cflag & (CSTOPB | HUPCL), 0u);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
    line->SetModemLines(true, true);
    EXPECT_TRUE(line->Carrier());
}

TEST_F(PtyLine, HangUpOfTheOtherSideIsLostCarrier) {
    auto line = Open(true);
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->HasModemControl());
    EXPECT_EQ(LineRead(*line), "");
    close(master_);
    master_ = -1;
    EXPECT_EQ(LineRead(*line), "");
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(unwatched_, watched_);
}

// A default COM port is only opened: its settings and its waiting input are left alone until
// the driver programs it.
TEST_F(PtyLine, PortNotSetUpUntilTheDriverUsesIt) {
    const termios before = Settings();
    auto line = Open(false);
    ASSERT_TRUE(line);
    ASSERT_EQ(write(master_, "early", 5), 5);
    EXPECT_EQ(LineRead(*line), "");
    EXPECT_TRUE(watched_.empty());
    EXPECT_EQ(Settings().c_lflag, before.c_lflag);
    line->SetModemLines(true, true);
    EXPECT_EQ(Settings().c_lflag & ICANON, 0u);
    EXPECT_EQ(LineRead(*line), "early");
    EXPECT_EQ(watched_.size(), 1u);
}

TEST(TtyLineOpen, MissingDeviceAndNonTerminalAreRefused) {
    std::string error;
    EXPECT_FALSE(TtyLine::Open("/nonexistent/ttyS9", InputWatch{}, true, error));
    EXPECT_EQ(error, "cannot open /nonexistent/ttyS9: No such file or directory");
    EXPECT_FALSE(TtyLine::Open("/dev/null", InputWatch{}, true, error));
    EXPECT_EQ(error, "/dev/null is not a terminal device");
}

}  // namespace
}  // namespace host
