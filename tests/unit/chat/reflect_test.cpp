// Pronoun reflection: the swap, the phrase fix-ups, the prepositions and the clean-up.
#include "chat/reflect.h"
#include "chat/settings.h"

#include <gtest/gtest.h>

#include "chat_bench.h"
#include "door/files.h"

namespace {

using chattest::ChatBench;
using chattest::Lines;

struct ReflectCase {
    const char* line;        // as the conversation loop hands it over
    const char* reflected;
};

// The caller's lines end with the Enter character; preposit.dat holds TO.
const ReflectCase kWorkedExamples[] = {
    {"i am sad.\r", "You are sad?"},
    {"are you a computer?\r", "I am a computer."},          // rows 4 and 12 in turn
    {"i love you\r", "You love me."},                       // "you" as the line's last word
    {"do you like me?\r", "Do I like you."},
    {"i think you are mad\r", "You think I am mad."},
    {"can you help me\r", "Can I help you."},
    {"tell me about yourself\r", "Tell you about myself."},
    {"is it mine?\r", "Is it your's."},
    {"hello. how are you\r", "Hello how I am."},            // row 13
    {"i am sad . you know\r", "I know."},                   // the sentence break keeps the second part
    {"talk to you\r", "Talk to me."},
    {"hello \r", "Hello ."},                                // the trailing blank leaves an empty word
};

TEST(ReflectLine, WorkedExamples) {
    ChatBench bench({{"preposit.dat", Lines({"TO"})}});
    for (const ReflectCase& c : kWorkedExamples) {
        EXPECT_EQ(chat::ReflectLine(c.line), c.reflected) << "line: " << c.line;
    }
}

const ReflectCase kEdgeCases[] = {
    // Only whole words swap, after one end mark is stripped.
    {"yours is better\r", "Yours is better."},
    {"i said wait...\r", "You said wait..?"},
    {"i like cats?!\r", "You like cats?!."},
    // A full stop or comma closes the clause: the first "you" counts as a clause's first word.
    {"you. are you\r", "I am me."},
    {" well, you know\r", "Well I know."},
    {"we saw you there\r", "We saw me here."},               // third word of its clause: "me"
    // The fix-ups are plain text searches, also across and inside words.
    {"hi area\r", "HI ama."},
    // An empty line and a single character without the Enter.
    {"", "."},
    {"a", "A."},
    {"i'll see you'll see\r", "You'll see I'll see."},
};

TEST(ReflectLine, EdgeCases) {
    ChatBench bench({{"preposit.dat", Lines({"TO"})}});
    for (const ReflectCase& c : kEdgeCases) {
        EXPECT_EQ(chat::ReflectLine(c.line), c.reflected) << "line: " << c.line;
    }
}

TEST(ReflectLine, PrepositionsTakeEffectOnlyInCapitalsAndAsWritten) {
    ChatBench bench;
    // "with you" at the start of a clause swaps to "with I"; the preposition turns it into "me".
    bench.WriteFile("preposit.dat", Lines({"WITH"}));
    EXPECT_EQ(chat::ReflectLine("with you, i agree\r"), "WITH me you agree.");
    bench.WriteFile("preposit.dat", Lines({"with"}));
    EXPECT_EQ(chat::ReflectLine("with you, i agree\r"), "With I you agree.");
    // An empty entry turns the first " I" of the sentence into " me".
    bench.WriteFile("preposit.dat", Lines({""}));
    EXPECT_EQ(chat::ReflectLine("so you see\r"), "So me see.");
    // Read afresh on every call: an edit takes effect at once.
    bench.WriteFile("preposit.dat", Lines({"NONE"}));
    EXPECT_EQ(chat::ReflectLine("so you see\r"), "So I see.");
}

TEST(ReflectLine, PersonaNameInCapitalsIsReplaced) {
    ChatBench bench({{"preposit.dat", Lines({"TO"})}});
    chat::settings.personaName = "VELORA";
    EXPECT_EQ(chat::ReflectLine("i talked to velora\r"), "You talked to from me.");
    chat::settings.personaName = "Velora";
    EXPECT_EQ(chat::ReflectLine("i talked to velora\r"), "You talked to velora.");
    // An empty name is nowhere in particular: it does not put "from me" in front of everything.
    chat::settings.personaName = "";
    EXPECT_EQ(chat::ReflectLine("i talked to velora\r"), "You talked to velora.");
}

TEST(ReflectLine, LongLinesDoNotOverflowTheWordTable) {
    ChatBench bench({{"preposit.dat", Lines({"TO"})}});
    std::string line;
    for (int i = 0; i < 700; ++i) line += "me ";
    line += "\r";
    const std::string reflected = chat::ReflectLine(line);
    EXPECT_EQ(reflected.substr(0, 8), "You you ");
    EXPECT_EQ(reflected.substr(reflected.size() - 5), "you .");
}

TEST(ReflectLine, MissingPrepositionFileIsARunTimeFailure) {
    ChatBench bench;
    EXPECT_THROW(chat::ReflectLine("i am sad.\r"), door::RuntimeFailure);
}

}  // namespace
