// The caller's bytes as keys: which UTF-8 sequences make one key, what comes of the bytes of
// sequences that are not well formed, and a letter whose bytes arrive apart. Run in virtual
// time on a UART at 2400 bit/s.
#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/doorio.h"
#include "door/session.h"
#include "door/timing.h"
#include "door_machine.h"
#include "drivers/console.h"
#include "drivers/serial.h"

namespace {

using door::kKeyUtf8Character;
using door::session;
using sim::Millis;

constexpr int16_t U = kKeyUtf8Character;

class CallerKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        door::InitClock();
        session.minutesRemaining = 60;
        session.sessionStart = door::GETTIME();
        session.pageLength = 0;   // no paging: a line break swallows a key typed ahead
        drivers::SetCarrierLostExit(door::CARRIER);
        drivers::ConsoleSetLocalFlag(&session.localMode);
        ASSERT_EQ(drivers::SerialOpenUart(0, 2400, 0, 0), 0);
        ASSERT_EQ(drivers::SerialSetLine(0, 8), 0);
        session.localMode = 0;
        start_ = machine.clock.Now();
    }
    void TearDown() override { drivers::SerialClose(); }

    void CallerAt(pc::LocalMicros offset, const std::string& bytes) { machine.line->AddInput(start_ + offset, bytes); }

    // The keys the caller's bytes make over the next three seconds, as a polling loop gets
    // them, each with the offset at which it came out.
    struct Key {
        int16_t key;
        pc::LocalMicros at;
    };
    std::vector<Key> KeysOverThreeSeconds() {
        std::vector<Key> got;
        while (machine.clock.Now() - start_ < sim::Seconds(3)) {
            if (door::CallerKeyReady()) {
                got.push_back({door::TakeCallerKey(), machine.clock.Now() - start_});
                continue;
            }
            door::IdleWait(door::kMostIdlePasses);
        }
        return got;
    }
    static std::vector<int16_t> Codes(const std::vector<Key>& keys) {
        std::vector<int16_t> codes;
        for (const Key& k : keys) codes.push_back(k.key);
        return codes;
    }

    doortest::DoorMachine machine{{.withLine = true}};
    pc::LocalMicros start_ = 0;
};

struct BytesCase {
    const char* name;
    std::string bytes;
    std::vector<int16_t> keys;
};

// Every sequence is followed by a letter, so that a sequence cut short is told at once.
const BytesCase kBytesCases[] = {
    {"two-byte letter", "\xC3\xA9z", {U, 'z'}},
    {"three-byte letter", "\xE2\x82\xACz", {U, 'z'}},
    {"four-byte letter", "\xF0\x9F\x98\x80z", {U, 'z'}},
    {"highest and lowest of their kind", "\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBFz", {U, U, U, U, 'z'}},
    {"lone byte 200", "\xC8z", {200, 'z'}},
    {"lone continuation byte", "\x80\xBFz", {0x80, 0xBF, 'z'}},
    {"lead followed by a letter", "\xC3z", {0xC3, 'z'}},
    {"three-byte letter cut short", "\xE2\x82z", {0xE2, 0x82, 'z'}},
    {"lead followed by a lead", "\xC3\xC3\xA9z", {0xC3, U, 'z'}},
    {"overlong two-byte forms", "\xC0\xAF\xC1\xBFz", {0xC0, 0xAF, 0xC1, 0xBF, 'z'}},
    {"overlong three-byte form", "\xE0\x9F\xBFz", {0xE0, 0x9F, 0xBF, 'z'}},
    {"surrogate", "\xED\xA0\x80z", {0xED, 0xA0, 0x80, 'z'}},
    {"overlong four-byte form", "\xF0\x8F\xBF\xBFz", {0xF0, 0x8F, 0xBF, 0xBF, 'z'}},
    {"past the last code point", "\xF4\x90\x80\x80z", {0xF4, 0x90, 0x80, 0x80, 'z'}},
    {"bytes that never lead", "\xF5\x80\xFFz", {0xF5, 0x80, 0xFF, 'z'}},
};

TEST_F(CallerKeysTest, WellFormedSequencesAreOneKeyAndEveryOtherByteItsOwn) {
    for (const BytesCase& c : kBytesCases) {
        start_ = machine.clock.Now();
        CallerAt(0, c.bytes);
        const std::vector<Key> got = KeysOverThreeSeconds();
        EXPECT_EQ(Codes(got), c.keys) << c.name;
        // Nothing waited for a gap to run out: every key was there within the bytes' own time on the line.
        for (const Key& k : got) EXPECT_LT(k.at, Millis(100)) << c.name;
    }
}

// At the door the bytes of one letter may arrive apart: in different polls, in different
// groups of a paste at a slow rate, or after a pause of the caller's terminal.
TEST_F(CallerKeysTest, ALetterWhoseBytesArriveApartIsStillOneKey) {
    CallerAt(0, "\xF0");
    CallerAt(Millis(400), "\x9F");
    CallerAt(Millis(1300), "\x98");   // each gap below a second
    CallerAt(Millis(2200), "\x80");
    const std::vector<Key> got = KeysOverThreeSeconds();
    ASSERT_EQ(Codes(got), std::vector<int16_t>{U});
    EXPECT_GE(got[0].at, Millis(2200));
    EXPECT_LT(got[0].at, Millis(2200) + Millis(20)) << "the letter comes out with its last byte";
}

TEST_F(CallerKeysTest, ALeadByteWhoseRestDoesNotComeStandsAloneAfterASecond) {
    CallerAt(0, "\xC3");
    CallerAt(Millis(1500), "\xA9");
    const std::vector<Key> got = KeysOverThreeSeconds();
    ASSERT_EQ(Codes(got), (std::vector<int16_t>{0xC3, 0xA9}));
    EXPECT_GE(got[0].at, door::kSequenceGapMicros);
    EXPECT_LT(got[0].at, door::kSequenceGapMicros + Millis(20)) << "the wait ends when the gap is over";
}

// A line break swallows one key typed ahead: a whole letter, also one still coming.
TEST_F(CallerKeysTest, ALineBreakSwallowsAWholeLetter) {
    CallerAt(0, "\xE2\x82");
    while (!door::CallerBytesWaiting()) door::IdleWait();
    door::NewLines(1);
    CallerAt(Millis(300), "\xAC" "ab");
    EXPECT_EQ(Codes(KeysOverThreeSeconds()), (std::vector<int16_t>{'a', 'b'}));
}

// The operator's chat shows the caller's bytes as they came, the held ones first and in order.
TEST_F(CallerKeysTest, HeldBytesComeOutRawInOrderForTheChat) {
    CallerAt(0, "\xC3");
    while (!door::CallerBytesWaiting()) door::IdleWait();
    EXPECT_FALSE(door::CallerKeyReady());
    CallerAt(Millis(20), "\xA9z");
    while (machine.clock.Now() - start_ < Millis(100)) door::IdleWait();
    std::string raw;
    while (door::CallerBytesWaiting()) raw.push_back(char(door::TakeCallerByte()));
    EXPECT_EQ(raw, "\xC3\xA9z");
}

// GetKey hands the letter on as one key and goes to the local keyboard while it is coming.
TEST_F(CallerKeysTest, GetKeyServesTheLocalKeyWhileALetterIsComing) {
    CallerAt(0, "\xC3");
    while (!door::CallerBytesWaiting()) door::IdleWait();
    machine.terminal->AddKey(machine.clock.Now(), sim::keys::Char('l'));
    EXPECT_EQ(door::GetKey(), 'L');
    CallerAt(Millis(50), "\xA9");
    while (machine.clock.Now() - start_ < Millis(100)) door::IdleWait();
    EXPECT_EQ(door::GetKey(), U);
    EXPECT_EQ(door::GetKey(), 0);
}

}  // namespace
