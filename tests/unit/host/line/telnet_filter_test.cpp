// The telnet filter as transcripts: what the peer sends, read by read, against the data the
// door gets and the answers that go back.
#include "host/line/telnet_filter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

// A transcript names bytes: IAC, WILL, WONT, DO, DONT, SB, SE, NOP, GA, ECHO, SGA, BINARY,
// TTYPE, NAWS, CR, LF, NUL, decimal numbers, and 'quoted text'. A | ends one read.
std::vector<std::string> Reads(std::string_view text) {
    static const std::map<std::string, int> kNames = {
        {"IAC", 255}, {"WILL", 251}, {"WONT", 252}, {"DO", 253},   {"DONT", 254},  {"SB", 250},
        {"SE", 240},  {"NOP", 241},  {"GA", 249},   {"ECHO", 1},   {"SGA", 3},     {"BINARY", 0},
        {"TTYPE", 24}, {"NAWS", 31}, {"CR", 13},    {"LF", 10},    {"NUL", 0},
    };
    std::vector<std::string> reads(1);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == '|') {
            reads.emplace_back();
            ++i;
        } else if (c == '\'') {
            const size_t end = text.find('\'', i + 1);
            reads.back() += std::string(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < text.size() && text[end] != ' ' && text[end] != '|') ++end;
            const std::string word(text.substr(i, end - i));
            const auto named = kNames.find(word);
            const int value = named != kNames.end() ? named->second : std::stoi(word);
            reads.back().push_back(static_cast<char>(value));
            i = end;
        }
    }
    return reads;
}

std::string Bytes(std::string_view text) {
    std::string all;
    for (const std::string& read : Reads(text)) all += read;
    return all;
}

struct Result {
    std::string data;
    std::string reply;
};

Result Feed(TelnetFilter& filter, const std::vector<std::string>& reads) {
    Result result;
    for (const std::string& read : reads) {
        filter.Receive(reinterpret_cast<const uint8_t*>(read.data()), read.size(), result.data, result.reply);
    }
    return result;
}

struct Case {
    const char* name;
    bool started;         // the door's offers went out first
    const char* peer;
    const char* data;
    const char* reply;
};

const Case kCases[] = {
    // The caller's data and line ends.
    {"plain text passes", false, "'hello, world'", "'hello, world'", ""},
    {"CR LF becomes CR", false, "'a' CR LF 'b'", "'a' CR 'b'", ""},
    {"CR NUL becomes CR", false, "'a' CR NUL 'b'", "'a' CR 'b'", ""},
    {"CR at end of read, LF in next", false, "'a' CR | LF 'b'", "'a' CR 'b'", ""},
    {"CR at end of read, NUL in next", false, "'a' CR | NUL", "'a' CR", ""},
    {"CR at end of read, text in next", false, "'a' CR | 'b'", "'a' CR 'b'", ""},
    {"CR CR LF keeps both CRs", false, "CR CR LF", "CR CR", ""},
    {"LF and NUL alone pass", false, "'a' LF NUL 'b'", "'a' LF NUL 'b'", ""},
    {"LF after an escaped 255 passes", false, "CR IAC IAC LF", "CR 255 LF", ""},
    // Commands are stripped; IAC IAC is a data byte 255.
    {"IAC IAC is data 255", false, "'a' IAC IAC 'b'", "'a' 255 'b'", ""},
    {"IAC IAC split across reads", false, "IAC | IAC 'x'", "255 'x'", ""},
    {"one-byte commands stripped", false, "'a' IAC NOP 'b' IAC GA IAC 244 'c' IAC SE", "'abc'", ""},
    {"subnegotiation stripped", false, "IAC SB TTYPE 0 'xterm' IAC SE 'ok'", "'ok'", ""},
    {"IAC IAC inside subnegotiation is not data", false, "IAC SB NAWS 0 IAC IAC 0 24 IAC SE 'ok'", "'ok'", ""},
    {"subnegotiation split across reads", false, "IAC | SB NAWS 0 | 80 0 24 IAC | SE 'ok'", "'ok'", ""},
    {"command ends a subnegotiation without SE", false, "IAC SB TTYPE 'junk' IAC DO SGA 'x'", "'x'",
     "IAC WILL SGA"},
    {"command split across reads", false, "'a' IAC | DO | ECHO 'b'", "'ab'", "IAC WILL ECHO"},
    // Requests the peer starts.
    {"DO for the door's options answered WILL once", false,
     "IAC DO ECHO IAC DO SGA IAC DO BINARY | IAC DO ECHO IAC DO SGA", "",
     "IAC WILL ECHO IAC WILL SGA IAC WILL BINARY"},
    {"DO other refused", false, "IAC DO TTYPE IAC DO 200", "", "IAC WONT TTYPE IAC WONT 200"},
    {"WILL SGA and BINARY accepted once", false, "IAC WILL SGA IAC WILL BINARY IAC WILL SGA", "",
     "IAC DO SGA IAC DO BINARY"},
    {"WILL ECHO and other refused", false, "IAC WILL ECHO IAC WILL NAWS", "", "IAC DONT ECHO IAC DONT NAWS"},
    {"DONT and WONT for what is off: no answer", false, "IAC DONT ECHO IAC WONT SGA IAC DONT TTYPE", "", ""},
    {"DONT after DO answered WONT", false, "IAC DO ECHO | IAC DONT ECHO", "", "IAC WILL ECHO IAC WONT ECHO"},
    {"WONT after WILL answered DONT", false, "IAC WILL SGA | IAC WONT SGA", "", "IAC DO SGA IAC DONT SGA"},
    // Answers to the door's own offers.
    {"acknowledgements of the offers get no answer", true,
     "IAC DO ECHO IAC DO SGA IAC WILL SGA IAC DO BINARY IAC WILL BINARY", "", ""},
    {"refusals of the offers get no answer", true, "IAC DONT ECHO IAC WONT SGA IAC DONT BINARY", "", ""},
    {"after the acknowledgement a turn-off is answered", true, "IAC DO ECHO | IAC DONT ECHO", "",
     "IAC WONT ECHO"},
};

TEST(TelnetFilter, Transcripts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TelnetFilter filter;
        if (c.started) filter.Start();
        const Result result = Feed(filter, Reads(c.peer));
        EXPECT_EQ(result.data, Bytes(c.data));
        EXPECT_EQ(result.reply, Bytes(c.reply));
    }
}

TEST(TelnetFilter, StartOffersEchoSuppressGoAheadAndBinary) {
    TelnetFilter filter;
    EXPECT_EQ(filter.Start(), Bytes("IAC WILL ECHO IAC WILL SGA IAC DO SGA IAC WILL BINARY IAC DO BINARY"));
    const Result result = Feed(filter, Reads("IAC DO ECHO IAC WILL SGA IAC DONT BINARY"));
    EXPECT_EQ(result.reply, "");
    EXPECT_TRUE(filter.LocalEnabled(telnet::OPT_ECHO));
    EXPECT_TRUE(filter.RemoteEnabled(telnet::OPT_SGA));
    EXPECT_FALSE(filter.LocalEnabled(telnet::OPT_BINARY));
}

// Whatever the reads look like, the door gets the same bytes and the peer the same answers.
TEST(TelnetFilter, EverySplitGivesTheSameResult) {
    const std::string stream = Bytes(
        "'hi' CR LF IAC DO ECHO IAC SB NAWS 0 80 IAC IAC 24 IAC SE 'x' IAC IAC CR NUL IAC WILL TTYPE "
        "IAC NOP 'end' CR");
    TelnetFilter whole;
    const Result expected = Feed(whole, {stream});
    EXPECT_EQ(expected.data, Bytes("'hi' CR 'x' 255 CR 'end' CR"));
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        TelnetFilter split;
        const Result result = Feed(split, {stream.substr(0, cut), stream.substr(cut)});
        EXPECT_EQ(result.data, expected.data);
        EXPECT_EQ(result.reply, expected.reply);
    }
    TelnetFilter byteByByte;
    std::vector<std::string> single;
    for (char c : stream) single.emplace_back(1, c);
    const Result result = Feed(byteByByte, single);
    EXPECT_EQ(result.data, expected.data);
    EXPECT_EQ(result.reply, expected.reply);
}

TEST(TelnetFilter, EncodeDoublesEvery255) {
    const std::string door = Bytes("'a' 255 'b' 255 255 CR LF");
    std::string wire;
    TelnetFilter::Encode(reinterpret_cast<const uint8_t*>(door.data()), door.size(), wire);
    EXPECT_EQ(wire, Bytes("'a' 255 255 'b' 255 255 255 255 CR LF"));
}

}  // namespace
}  // namespace host
