// The status message `velora who` asks a door with, and the list it prints: 80 columns
// whatever the caller's name and the socket's path, every text shown visibly.
#include <gtest/gtest.h>

#include "host/operator/operator_status.h"
#include "host/operator/operator_wire.h"
#include "host/operator/who.h"

#include <string>
#include <vector>

namespace host {
namespace {

wire::Message OneMessage(const std::string& bytes) {
    wire::Reader reader;
    reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    wire::Message message;
    EXPECT_EQ(reader.Next(message), wire::Reader::Result::Message);
    return message;
}

TEST(StatusMessage, RoundTripsEveryField) {
    wire::DoorStatus sent;
    sent.node = 513;
    sent.secondsInDoor = 70000;
    sent.minutesLeft = -3;
    sent.operatorAttached = true;
    sent.caller = "J\x81RGEN M\x94LLER";
    const wire::Message message = OneMessage(wire::EncodeStatus(sent));
    EXPECT_EQ(message.type, wire::Type::Status);
    wire::DoorStatus got;
    ASSERT_TRUE(wire::DecodeStatus(message.payload, got));
    EXPECT_EQ(got.node, 513);
    EXPECT_EQ(got.secondsInDoor, 70000u);
    EXPECT_EQ(got.minutesLeft, -3);
    EXPECT_TRUE(got.operatorAttached);
    EXPECT_EQ(got.caller, sent.caller);

    EXPECT_TRUE(wire::StatusQueryWellFormed(OneMessage(wire::EncodeStatusQuery()).payload));
}

TEST(StatusMessage, MalformedPayloadsLeaveTheStatusAlone) {
    const std::string good = OneMessage(wire::EncodeStatus({})).payload;
    std::string otherVersion = good;
    otherVersion[0] = char(wire::kStatusVersion + 1);
    std::string badFlag = good;
    badFlag[9] = 2;
    for (const std::string& payload : {std::string(), good.substr(0, 9), otherVersion, badFlag,
                                       good + std::string(256, 'x')}) {
        wire::DoorStatus status;
        status.node = 7;
        EXPECT_FALSE(wire::DecodeStatus(payload, status)) << payload.size();
        EXPECT_EQ(status.node, 7);
    }
    EXPECT_FALSE(wire::StatusQueryWellFormed(""));
    EXPECT_FALSE(wire::StatusQueryWellFormed(std::string(1, char(wire::kStatusVersion + 1))));
}

TEST(WhoListing, RunningStaleAndNone) {
    EXPECT_EQ(WhoListing({}), "no doors are running\n");

    WhoEntry running;
    running.state = WhoEntry::State::Running;
    running.status.node = 3;
    running.status.secondsInDoor = 3 * 3600 + 7 * 60 + 59;
    running.status.minutesLeft = 42;
    running.status.caller = "ANN\x1b[2J\x84";   // control bytes shown as ?, code page 437 as UTF-8
    running.socket = "node3/velora.sock";
    WhoEntry stale;
    stale.state = WhoEntry::State::Stale;
    stale.socket = "node4/velora.sock";
    const std::string listing = WhoListing({running, stale});
    EXPECT_EQ(listing,
              "NODE  CALLER                    IN DOOR  LEFT  OPERATOR  SOCKET\n"
              "   3  ANN?[2J\u00e4                     3:07    42  -         node3/velora.sock\n"
              "   -  stale: no door listens                             node4/velora.sock\n");
    EXPECT_EQ(WhoListing({stale}).substr(WhoListing({stale}).rfind("no doors")), "no doors are running\n");
}

// The characters of each line (UTF-8 counted as characters).
std::vector<size_t> LineWidths(const std::string& listing) {
    std::vector<size_t> widths(1, 0);
    for (const unsigned char c : listing) {
        if (c == '\n') widths.push_back(0);
        else if ((c & 0xC0) != 0x80) ++widths.back();
    }
    widths.pop_back();
    return widths;
}

TEST(WhoListing, EveryLineFitsEightyColumnsWithItsColumnsInLine) {
    WhoEntry longName;
    longName.state = WhoEntry::State::Running;
    longName.status.node = 12;
    longName.status.minutesLeft = 9999;
    longName.status.secondsInDoor = 99 * 3600;
    longName.status.operatorAttached = true;
    longName.status.caller = std::string(60, 'W') + "\x8E\x99XYZ";   // 65 characters, two of them beyond ASCII
    longName.socket = "bbs/sbbs/node12/a-rather-long-socket-name/velora.sock";
    WhoEntry shortName = longName;
    shortName.status.caller = "BOB";
    shortName.socket = "node1/velora.sock";
    WhoEntry untrusted;
    untrusted.state = WhoEntry::State::Untrusted;
    untrusted.listener = 4294967294u;
    untrusted.socket = longName.socket;
    const std::string listing = WhoListing({longName, shortName, untrusted});
    for (const size_t width : LineWidths(listing)) EXPECT_LE(width, 79u) << listing;
    // The columns after the caller's start where the heading's do, on every line.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        for (size_t at = 0; at < listing.size();) {
            const size_t end = listing.find('\n', at);
            all.push_back(listing.substr(at, end - at));
            at = end + 1;
        }
        return all;
    }();
    ASSERT_EQ(lines.size(), 4u);
    const auto column = [](const std::string& line, const std::string& text) {
        return LineWidths(line.substr(0, line.find(text)) + "\n")[0];
    };
    const size_t socketColumn = column(lines[0], "SOCKET");
    EXPECT_EQ(column(lines[1], "...et-name/velora.sock"), socketColumn) << lines[1];
    EXPECT_EQ(column(lines[2], "node1/velora.sock"), socketColumn) << lines[2];
    EXPECT_EQ(column(lines[3], "...et-name/velora.sock"), socketColumn) << lines[3];
    EXPECT_EQ(column(lines[1], "attached"), column(lines[0], "OPERATOR")) << lines[1];
    EXPECT_NE(lines[1].find("WWWWWWWWWWWWWWWWWWWWW..."), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find("untrusted: served by uid 4294967294"), std::string::npos) << lines[3];
}

TEST(WhoListing, SocketPathsAreShownWithTheirControlBytesVisible) {
    WhoEntry odd;
    odd.state = WhoEntry::State::NoAnswer;
    odd.socket = "\x1b]0;x\x07\x1b[2J/v.sock";
    const std::string listing = WhoListing({odd});
    EXPECT_EQ(listing.find('\x1b'), std::string::npos) << listing;
    EXPECT_EQ(listing.find('\x07'), std::string::npos) << listing;
    EXPECT_NE(listing.find("^[]0;x^G^[[2J/v.sock"), std::string::npos) << listing;
}

}  // namespace
}  // namespace host
