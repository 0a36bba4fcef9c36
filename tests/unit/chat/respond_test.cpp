// Keyword, subject and random responses.
#include "chat/respond.h"

#include <gtest/gtest.h>

#include "chat_bench.h"
#include "door/files.h"

namespace {

using chattest::ChatBench;
using chattest::Lines;
using sim::ScriptedRandom;

const std::string kKeywords = Lines({
    "CAT",
    " unused one",
    " unused two",
    " A cat!",
    "I LIKE",
    " unused",
    " unused",
    " Why do you like* ?",
    "FOUR",
    " unused",
    " unused",
    " Third of four.",
    " Fourth of four.",
    "TILDE",
    " unused",
    " unused",
    " ~",
    "NAMES",
    " unused",
    " unused",
    " @f @l @w @b @s",
    "IS",
    " unused",
    " unused",
    " Is* ?",
    "TWO",
    " unused",
    " unused",
    "ONE",
    " only one",
    "AFTER ONE",
    " unused",
    " unused",
    " Scan went on.",
    "BLANK",
    " unused",
    " unused",
    " ",
    "END",
});

const std::string kRandom = Lines({"Random one.", "Random two.", "Random three.", "Random four."});

std::map<std::string, std::string> Files() {
    return {{"keyword1.txt", kKeywords}, {"randresp.txt", kRandom}};
}

struct ResponseCase {
    const char* name;
    const char* line;
    std::vector<double> draws;   // then 0.5 for ever: g as it falls, x = 5 (the answer alone)
    const char* answer;
};

// Without a keyword, 0.5 draws the third random line alone.
const ResponseCase kCases[] = {
    {"keyword between blanks", "i have a cat\r", {}, "A cat!"},
    {"keyword before a full stop", "cat.\r", {}, "A cat!"},
    {"keyword before a question mark", "is it a cat?\r", {}, "A cat!"},
    {"keyword before a comma", "a cat, you see\r", {}, "A cat!"},
    {"case never matters", "I HAVE A CAT\r", {}, "A cat!"},
    {"plural is another word", "cats\r", {}, "Random three."},
    {"exclamation mark does not count", "cat!\r", {}, "Random three."},
    {"keyword inside a word", "concat\r", {}, "Random three."},
    {"line cut before its comma loses its last character", "oh i like", {}, "Random three."},
    {"first matching group in file order wins", "i like my cat\r", {}, "A cat!"},
    {"group of three always answers its third line", "cat\r", {0.99}, "A cat!"},
    {"group of four: third line two times in three", "four\r", {0.66}, "Third of four."},
    {"group of four: fourth line one time in three", "four\r", {0.67}, "Fourth of four."},
    {"star takes the words after the keyword", "i like cats.\r", {}, "Why do you like cats?"},
    {"star keeps the last letter of a line without a closing mark", "i like my dog\r", {}, "Why do you like my dog?"},
    {"star drops a closing comma", "i like dogs,\r", {}, "Why do you like dogs?"},
    {"star drops a closing question mark", "i like dogs?\r", {}, "Why do you like dogs?"},
    {"star drops a closing exclamation mark", "i like dogs!\r", {}, "Why do you like dogs?"},
    {"star drops only one closing mark", "i like dogs..\r", {}, "Why do you like dogs.?"},
    {"star keeps a comma inside the words", "i like dogs, cats\r", {}, "Why do you like dogs, cats?"},
    {"star on a line cut short without its Enter keeps every letter", "i like dogs", {}, "Why do you like dogs?"},
    {"star with nothing after the keyword", "i like\r", {}, "Why do you like?"},
    {"star tail starts inside a longer word", "this is it.\r", {}, "Is is it?"},
    {"tilde: yes", "tilde\r", {0.5, ScriptedRandom::For(1, 3)}, "Yes, You like cats?"},
    {"tilde: no", "tilde\r", {0.5, ScriptedRandom::For(2, 3)}, "No, You like cats?"},
    {"tilde: maybe", "tilde\r", {0.5, ScriptedRandom::For(3, 3)}, "Maybe You like cats?"},
    {"names of caller, board and operator", "names\r", {}, "John Smith JOHN SMITH Test Board Jane Doe."},
    {"two answer lines answer with the next keyword line", "two\r", {}, "NE."},
    {"one answer line: the scan goes on with the next line", "one after one\r", {}, "Scan went on."},
    {"one time in eight the reflection comes first", "cat\r", {0.5, ScriptedRandom::For(1, 8)},
     "You like cats?  A cat!"},
};

TEST(ChooseResponse, KeywordMatchingAndMarkers) {
    for (const ResponseCase& c : kCases) {
        ChatBench bench(Files());
        bench.random = ScriptedRandom(c.draws, 0.5);
        EXPECT_EQ(chat::ChooseResponse(c.line, "You like cats?"), c.answer) << c.name;
    }
}

TEST(ChooseResponse, MarkersArrivingWithTheReflectionAreFilledIn) {
    ChatBench bench(Files());
    bench.random = ScriptedRandom({0.5, ScriptedRandom::For(1, 3)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("tilde\r", "Tell @f hi."), "Yes, Tell John hi.");
}

TEST(ChooseResponse, SingleBlankAnswerGivesTheReflectionWithoutARandomDraw) {
    ChatBench bench(Files());
    bench.random = ScriptedRandom({}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("blank\r", "You like cats?"), "You like cats?");
    EXPECT_EQ(bench.random.Draws(), 1);   // the keyword answer's draw only
}

TEST(ChooseResponse, SubjectFileHoldsTheStoredLinesOfTheMatch) {
    ChatBench bench(Files());
    bench.WriteFile("subject.txt", "left from before\r\n");
    chat::ChooseResponse("four\r", "Four.");
    EXPECT_EQ(bench.ReadFile("subject.txt"), Lines({" Third of four.", " Fourth of four.", "TILDE"}));
    // A match that stores nothing leaves the file alone.
    bench.WriteFile("keyword1.txt", Lines({"CAT", " only one", "END"}));
    chat::ChooseResponse("cat\r", "Cat.");
    EXPECT_EQ(bench.ReadFile("subject.txt"), Lines({" Third of four.", " Fourth of four.", "TILDE"}));
}

TEST(ChooseResponse, EmptyKeywordLineMatchesDoubleBlanks) {
    ChatBench bench({{"keyword1.txt", Lines({"", " unused", " unused", " Empty matched.", "END"})},
                     {"randresp.txt", kRandom}});
    bench.random = ScriptedRandom({}, 0.5);
    EXPECT_EQ(chat::ChooseResponse(" well\r", "Well."), "Empty matched.");     // text after a comma
    EXPECT_EQ(chat::ChooseResponse("", "."), "Empty matched.");
    EXPECT_EQ(chat::ChooseResponse("a", "A."), "Empty matched.");
    EXPECT_EQ(chat::ChooseResponse("well .\r", "Well ?"), "Empty matched.");   // blank before a stop
    EXPECT_EQ(chat::ChooseResponse("well\r", "Well."), "Random three.");
}

struct TruncatedCase {
    const char* name;
    std::vector<std::string> keywordLines;
    double g;
    const char* answer;
};

// The file ends inside the matched group: the group ends there, as if a keyword line followed.
const TruncatedCase kTruncated[] = {
    {"matched keyword is the last line", {"CAT"}, 0.5, "Reflected."},
    {"file ends after the first answer line", {"CAT", " unused"}, 0.5, "Reflected."},
    {"file ends after two answer lines", {"CAT", " unused", " unused"}, 0.5, "Reflected."},
    {"four answer lines to the end: third", {"CAT", " u", " u", " Third.", " Fourth."}, 0.66, "Third."},
    {"four answer lines to the end: fourth", {"CAT", " u", " u", " Third.", " Fourth."}, 0.99, "Fourth."},
};

TEST(ChooseResponse, KeywordFileEndingInsideAGroup) {
    for (const TruncatedCase& c : kTruncated) {
        ChatBench bench({{"keyword1.txt", Lines(c.keywordLines)}, {"randresp.txt", kRandom}});
        bench.random = ScriptedRandom({c.g}, 0.5);
        EXPECT_EQ(chat::ChooseResponse("cat\r", "Reflected."), c.answer) << c.name;
    }
}

TEST(ChooseResponse, RandomAnswersAreUsedAsTheyStand) {
    ChatBench bench({{"keyword1.txt", kKeywords}, {"randresp.txt", Lines({"  @f keeps * and ~"})}});
    const std::string reflected = "You said so.";
    bench.random = ScriptedRandom({0.5, 0.5, ScriptedRandom::For(1, 3)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("hello\r", reflected), reflected + "    @f keeps * and ~");
    bench.random = ScriptedRandom({0.5, 0.5, ScriptedRandom::For(2, 3)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("hello\r", reflected), "  @f keeps * and ~");
    bench.random = ScriptedRandom({0.5, 0.5, ScriptedRandom::For(3, 3)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("hello\r", reflected), reflected);
}

TEST(ChooseResponse, LongReflectionIsShortenedBeforeARandomAnswer) {
    ChatBench bench(Files());
    const std::string fifty = "You are the one I like to chat with every day, ok.";
    ASSERT_EQ(fifty.size(), 50u);
    bench.random = ScriptedRandom({0.5, 0.5, ScriptedRandom::For(3, 3)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("hello\r", fifty), fifty);
    EXPECT_EQ(bench.random.Draws(), 3);   // no cut length drawn

    const std::string long63 = "One two three four five six seven eight nine ten eleven twelve.";
    bench.random = ScriptedRandom({0.5, ScriptedRandom::For(20, 63), 0.5, ScriptedRandom::For(3, 3)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("hello\r", long63), "One two three four five six seven eight...");
    // A cut of the whole length finds no blank before it: the first word stays.
    bench.random = ScriptedRandom({0.5, ScriptedRandom::For(63, 63), 0.5, ScriptedRandom::For(3, 3)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("hello\r", long63), "One...");
    // The keyword answers never shorten it.
    bench.random = ScriptedRandom({0.5, ScriptedRandom::For(1, 8)}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("cat\r", long63), long63 + "  A cat!");
}

TEST(ChooseResponse, ShortenedReflectionIsNeverEmpty) {
    ChatBench bench;
    const std::string noBlanks(60, 'x');
    for (int cut : {1, 30, 59, 60}) {
        bench.random = ScriptedRandom({ScriptedRandom::For(cut, 60)}, 0.5);
        const std::string shortened = chat::ShortenReflection(noBlanks);
        EXPECT_GT(shortened.size(), 3u) << cut;
        EXPECT_EQ(shortened.substr(shortened.size() - 3), "...") << cut;
    }
}

TEST(ChooseResponse, MissingOrEmptyFilesAreRunTimeFailures) {
    ChatBench bench({{"randresp.txt", kRandom}});
    EXPECT_THROW(chat::ChooseResponse("cat\r", "Cat."), door::RuntimeFailure);
    bench.WriteFile("keyword1.txt", kKeywords);
    bench.WriteFile("randresp.txt", "");
    EXPECT_THROW(chat::ChooseResponse("hello\r", "Hello."), door::RuntimeFailure);
    // With a keyword answer randresp.txt is not needed.
    bench.random = ScriptedRandom({}, 0.5);
    EXPECT_EQ(chat::ChooseResponse("cat\r", "Cat."), "A cat!");
}

}  // namespace
