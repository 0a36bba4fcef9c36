// A caller on a terminal set to UTF-8 types a letter outside ASCII: the built binary on a
// socket answers it with one remark about strange characters and sends none of its bytes
// back, while a lone byte 200 still draws its remark as ever.
#include <gtest/gtest.h>

#include <string>

#include "chat/texts.h"
#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kWhite = "\x1b[0;1;37m";
// Where the greeting ends and the caller's turn begins.
const std::string kCallersTurn = "\r\n\r\n" + kWhite;

size_t RemarksIn(const std::string& text) {
    size_t n = 0;
    for (const char* remark : chat::kWeirdRemarks) {
        for (size_t at = text.find(remark); at != std::string::npos; at = text.find(remark, at + 1)) ++n;
    }
    return n;
}

struct StrangeCase {
    const char* name;
    std::string bytes;   // typed after "caf"
};

TEST(StrangeCharacters, OneRemarkForAUtf8LetterAndForALoneByte200) {
    const StrangeCase cases[] = {
        {"UTF-8 e acute", "\xC3\xA9"},
        {"lone byte 200", "\xC8"},
    };
    for (const StrangeCase& c : cases) {
        TempDir dir;
        dir.CopyExamplesForACaller("500");
        DoorOnSocket call(dir);
        SocketPair& pair = call.pair;
        ASSERT_TRUE(call.door.Started());
        ASSERT_TRUE(pair.ReadUntil(kCallersTurn)) << c.name << ": " << pair.received;
        const size_t greeted = pair.received.size();

        pair.Send("caf" + c.bytes);
        // The remark is whole once the caller's colour and the two line breaks after it came
        // (the greeting ends with the colour alone).
        ASSERT_TRUE(pair.ReadUntil(kWhite + "\r\n\r\n")) << c.name << ": " << pair.received;
        pair.Send("bye\r\r");
        ASSERT_TRUE(pair.ReadUntil("Returning to The Test BBS.")) << c.name << ": " << pair.received;
        call.door.Wait();

        const std::string after = pair.received.substr(greeted);
        EXPECT_EQ(RemarksIn(after), 1u) << c.name << ": " << after;
        EXPECT_EQ(after.find_first_of(c.bytes), std::string::npos) << c.name << ": a byte came back: " << after;
        EXPECT_EQ(after.rfind("caf", 0), 0u) << c.name << ": " << after;
    }
}

}  // namespace
}  // namespace e2e
