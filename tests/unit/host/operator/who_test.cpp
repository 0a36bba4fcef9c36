// The status message `velora who` asks a door with, and the list it prints.
#include <gtest/gtest.h>

#include "host/operator/operator_status.h"
#include "host/operator/operator_wire.h"
#include "host/operator/who.h"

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
    running.socket = "/bbs/node3/velora.sock";
    WhoEntry stale;
    stale.state = WhoEntry::State::Stale;
    stale.socket = "/bbs/node4/velora.sock";
    const std::string listing = WhoListing({running, stale});
    EXPECT_EQ(listing,
              "NODE  CALLER                          IN DOOR  LEFT  OPERATOR  SOCKET\n"
              "   3  ANN?[2Jä                           3:07    42  -         /bbs/node3/velora.sock\n"
              "   -  stale: no door listens                                   /bbs/node4/velora.sock\n");
    EXPECT_EQ(WhoListing({stale}).substr(WhoListing({stale}).rfind("no doors")), "no doors are running\n");
}

}  // namespace
}  // namespace host
