// The key decoder as transcripts: what the terminal sends, read by read with its time, against
// the BIOS key words that come out.
#include "host/terminal/key_decoder.h"

#include "drivers/keys.h"
#include "host/terminal/cp437.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr int64_t kMs = 1000;

struct Read {
    std::string bytes;   // empty: no bytes, only the time passes (Expire)
    int64_t at;
};

struct Transcript {
    const char* name;
    std::vector<Read> reads;
    std::vector<uint16_t> keys;
};

std::vector<uint16_t> Decode(const std::vector<Read>& reads) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    for (const Read& read : reads) {
        if (read.bytes.empty()) {
            decoder.Expire(read.at);
        } else {
            decoder.Feed(read.bytes, read.at);
        }
        uint16_t key = 0;
        while (decoder.NextKey(key)) keys.push_back(key);
    }
    return keys;
}

// Keys of the PC keyboard, as the BIOS gives them.
constexpr uint16_t F1 = drivers::kF1.Word(), F2 = drivers::kF2.Word(), F3 = drivers::kF3.Word();
constexpr uint16_t F4 = drivers::kF4.Word(), F5 = drivers::kF5.Word(), F6 = drivers::kF6.Word();
constexpr uint16_t F7 = drivers::kF7.Word(), F8 = drivers::kF8.Word(), F9 = drivers::kF9.Word();
constexpr uint16_t F10 = drivers::kF10.Word(), CtrlF10 = drivers::kCtrlF10.Word();
constexpr uint16_t ShiftF1 = drivers::ShiftFunctionKey(1).Word(), AltF2 = drivers::AltFunctionKey(2).Word();
constexpr uint16_t CtrlF1 = drivers::CtrlFunctionKey(1).Word();
constexpr uint16_t Home = drivers::kHome.Word(), Up = drivers::kUp.Word(), PgUp = drivers::kPgUp.Word();
constexpr uint16_t Left = drivers::kLeft.Word(), Right = drivers::kRight.Word(), End = drivers::kEnd.Word();
constexpr uint16_t Down = drivers::kDown.Word(), PgDn = drivers::kPgDn.Word();
constexpr uint16_t Esc = drivers::kEscapeKey.Word(), Enter = drivers::kEnterKey.Word();
constexpr uint16_t Backspace = drivers::kBackspaceKey.Word(), Tab = drivers::kTabKey.Word();

const Transcript kTranscripts[] = {
    // Characters with the US keyboard's scan codes.
    {"ascii letters digits and blank", {{"aA1 ", 0}}, {0x1E61, 0x1E41, 0x0231, 0x3920}},
    {"punctuation shares keys", {{"!?~`", 0}}, {0x0221, 0x353F, 0x297E, 0x2960}},
    {"ctrl letters", {{"\x01\x03\x1a", 0}}, {0x1E01, 0x2E03, 0x2C1A}},
    {"enter as cr and as lf", {{"\r", 0}, {"\t", kMs}, {"\n", 2 * kMs}}, {Enter, Tab, Enter}},
    {"cr lf is one enter", {{"\r\n", 0}}, {Enter}},
    {"cr lf split across reads is one enter", {{"\r", 0}, {"\n", kMs}}, {Enter}},
    {"two cr are two enters", {{"\r\r", 0}}, {Enter, Enter}},
    {"backspace as del and as ctrl-h", {{"\x7f\x08", 0}}, {Backspace, Backspace}},
    {"tab", {{"\t", 0}}, {Tab}},

    // Function keys: xterm, VT220, Linux console.
    {"f1 to f4 in ss3 form", {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}}, {F1, F2, F3, F4}},
    {"f1 f5 f8 f10 in vt220 form", {{"\x1b[11~\x1b[15~\x1b[19~\x1b[21~", 0}}, {F1, F5, F8, F10}},
    {"f6 to f10 skip 16", {{"\x1b[17~\x1b[18~\x1b[20~", 0}}, {F6, F7, F9}},
    {"linux console f1 and f5", {{"\x1b[[A\x1b[[E", 0}}, {F1, F5}},
    {"ctrl-f10", {{"\x1b[21;5~", 0}}, {CtrlF10}},
    {"modified f keys move rows", {{"\x1b[1;2P\x1b[12;3~\x1bO5P", 0}}, {ShiftF1, AltF2, CtrlF1}},

    // Cursor block, every form.
    {"home in four forms", {{"\x1b[H\x1b[1~\x1b[7~\x1bOH", 0}}, {Home, Home, Home, Home}},
    {"end in four forms", {{"\x1b[F\x1b[4~\x1b[8~\x1bOF", 0}}, {End, End, End, End}},
    {"page keys", {{"\x1b[5~\x1b[6~", 0}}, {PgUp, PgDn}},
    {"arrows normal", {{"\x1b[A\x1b[B\x1b[C\x1b[D", 0}}, {Up, Down, Right, Left}},
    {"arrows application", {{"\x1bOA\x1bOB\x1bOC\x1bOD", 0}}, {Up, Down, Right, Left}},
    {"modified arrow is the arrow", {{"\x1b[1;5A\x1b[1;2B", 0}}, {Up, Down}},

    // Sequences that arrive in pieces.
    {"sequence split in three reads", {{"\x1b", 0}, {"[2", kMs}, {"1;5~", 2 * kMs}}, {CtrlF10}},
    {"utf-8 split across reads", {{"\xc3", 0}, {"\xa9", kMs}}, {0x0082}},

    // The ESC key.
    {"lone esc after the timeout", {{"\x1b", 0}, {"", 100 * kMs}}, {Esc}},
    {"esc not yet a key before the timeout", {{"\x1b", 0}, {"", 99 * kMs}}, {}},
    {"esc then a sequence in one read", {{"\x1b\x1b[A", 0}}, {Esc, Up}},
    {"esc then a letter", {{"\x1bx", 0}}, {Esc, 0x2D78}},
    {"late bytes after a lone esc are keys", {{"\x1b", 0}, {"[A", 200 * kMs}}, {Esc, 0x1A5B, 0x1E41}},
    {"partial sequence times out silently", {{"\x1b[2", 0}, {"", 150 * kMs}, {"a", 151 * kMs}}, {0x1E61}},

    // UTF-8 to code page 437.
    {"accented letters", {{"\xc3\xa9\xc3\xbc\xc3\x87", 0}}, {0x0082, 0x0081, 0x0080}},
    {"box drawing and greek", {{"\xe2\x96\x91\xe2\x95\x94\xc3\x9f\xcf\x80", 0}}, {0x00B0, 0x00C9, 0x00E1, 0x00E3}},
    {"no-break space is 255", {{"\xc2\xa0", 0}}, {0x00FF}},
    {"unmappable character dropped", {{"\xe2\x82\xac" "a", 0}}, {0x1E61}},
    {"four-byte character dropped", {{"\xf0\x9f\x98\x80" "a", 0}}, {0x1E61}},
    {"stray and invalid bytes dropped", {{"\x80\xff\xc0" "a", 0}}, {0x1E61}},
    {"broken character gives way to the next byte", {{"\xc3(", 0}}, {0x0A28}},
    {"overlong encoding dropped", {{"\xe0\x80\xa9" "a", 0}}, {0x1E61}},

    // Sequences that are no key.
    {"unknown tilde number dropped", {{"\x1b[99~x", 0}}, {0x2D78}},
    {"terminal reports dropped", {{"\x1b[?1;2c\x1b[200~a\x1b[201~", 0}}, {0x1E61}},
    {"can aborts a sequence", {{"\x1b[2\x18" "A", 0}}, {0x1E41}},
    {"esc restarts a sequence", {{"\x1b[2\x1b[B", 0}}, {Down}},
    {"control code inside a sequence is a key", {{"\x1b[2\x03" "1~", 0}}, {0x2E03, F10}},
    {"overlong parameters dropped whole",
     {{"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1~a", 0}}, {0x1E61}},
};

void PrintTo(const Transcript& t, std::ostream* os) { *os << t.name; }

class KeyDecoderTranscript : public ::testing::TestWithParam<Transcript> {};

TEST_P(KeyDecoderTranscript, GivesTheKeys) {
    const Transcript& t = GetParam();
    EXPECT_EQ(Decode(t.reads), t.keys) << t.name;
}

std::string CaseName(const ::testing::TestParamInfo<Transcript>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Transcripts, KeyDecoderTranscript, ::testing::ValuesIn(kTranscripts), CaseName);

TEST(KeyDecoder, PendingDeadlineLastsWhileASequenceIsOpen) {
    KeyDecoder decoder;
    EXPECT_LT(decoder.PendingDeadline(), 0);
    decoder.Feed("\x1b", 5000);
    EXPECT_EQ(decoder.PendingDeadline(), 5000 + kLoneEscMicros);
    decoder.Feed("[", 6000);
    EXPECT_EQ(decoder.PendingDeadline(), 5000 + kLoneEscMicros);   // counted from the ESC
    decoder.Feed("A", 7000);
    EXPECT_LT(decoder.PendingDeadline(), 0);
}

TEST(KeyDecoder, EveryUpperHalfGlyphComesBackAsItsCode) {
    // What the renderer shows for codes 128 to 255, typed or pasted back, is the same code.
    for (int code = 0x80; code <= 0xFF; ++code) {
        std::string glyph;
        AppendCp437AsUtf8(glyph, uint8_t(code));
        EXPECT_EQ(Decode({{glyph, 0}}), std::vector<uint16_t>{uint16_t(code)}) << "code " << code;
    }
}

}  // namespace
}  // namespace host
