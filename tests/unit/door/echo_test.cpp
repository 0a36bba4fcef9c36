// Typed-character echo: what ChatChar and WRAPWORD send, and the typing state they leave.
#include "door/echo.h"

#include <gtest/gtest.h>

#include <string>

#include "door/session.h"
#include "operator_machine.h"

namespace {

using door::session;

const std::string kRubOut = "\b \b";

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

class EchoTest : public ::testing::Test {
protected:
    // The state DOCHAT starts an operator chat with.
    void StartChatTyping() {
        session.chatWord.assign(90, ' ');
        session.chatActive = 1;
        session.chatWrapWidth = 76;
        session.chatColumn = 0;
        session.chatWordPos = 0;
    }
    // Echoes each byte; gives the codes as ChatChar left them.
    std::string Type(const std::string& text) {
        std::string after;
        for (unsigned char byte : text) {
            int16_t c = byte;
            door::ChatChar(c);
            after += char(c);
        }
        return after;
    }
    operator_test::OperatorMachine machine{operator_test::Caller::Remote};
};

TEST_F(EchoTest, BeforeAnyChatTheEchoNeverWraps) {
    const std::string text = Repeat("word ", 30);
    EXPECT_EQ(Type(text), text);   // no space came back as 13
    EXPECT_EQ(machine.TakeReceived(), text);
    EXPECT_EQ(session.chatColumn, 150);
    EXPECT_EQ(session.chatWordPos, 0);
    EXPECT_EQ(session.chatWord, "");
}

TEST_F(EchoTest, SpaceAtTheWrapColumnEndsTheLine) {
    StartChatTyping();
    Type(std::string(75, 'a'));
    EXPECT_EQ(Type(" "), " ");   // column 75: still on the line
    machine.TakeReceived();
    EXPECT_EQ(session.chatColumn, 76);

    int16_t c = ' ';
    door::ChatChar(c);
    EXPECT_EQ(c, 13);
    EXPECT_EQ(machine.TakeReceived(), "\r\n");
    EXPECT_EQ(session.chatColumn, 0);
    EXPECT_EQ(session.chatWordPos, 0);
}

TEST_F(EchoTest, WordRunningPastTheMarginIsCarriedWhole) {
    StartChatTyping();
    Type(std::string(70, 'x') + " abcde");
    EXPECT_EQ(session.chatColumn, 76);
    machine.TakeReceived();

    Type("f");

    // The five letters shown and the blank before them are rubbed out; the word shows again
    // with the new letter at the start of the next line.
    EXPECT_EQ(machine.TakeReceived(), Repeat(kRubOut, 6) + "\r\nabcdef");
    EXPECT_EQ(session.chatColumn, 7);   // one more than the characters carried
    EXPECT_EQ(session.chatWordPos, 0);
    EXPECT_EQ(session.chatWord, std::string(90, ' '));
}

TEST_F(EchoTest, LineWithoutSpacesLosesItsLastCharacterAndWrapsOneEarlier) {
    StartChatTyping();
    Type(std::string(76, 'a'));
    machine.TakeReceived();

    Type("b");
    EXPECT_EQ(machine.TakeReceived(), kRubOut + "\r\nb");
    EXPECT_EQ(session.chatColumn, 2);

    // The new line holds 75 characters before the next wrap.
    Type(std::string(74, 'c'));
    machine.TakeReceived();
    Type("d");
    EXPECT_EQ(machine.TakeReceived(), kRubOut + "\r\nd");
}

TEST_F(EchoTest, BackspaceRules) {
    StartChatTyping();
    Type("\b");   // at the start of the line: nothing
    EXPECT_EQ(machine.TakeReceived(), "");
    EXPECT_EQ(session.chatColumn, 0);

    Type("hi yo\x7f");   // delete rubs out like backspace
    EXPECT_EQ(machine.TakeReceived(), "hi yo" + kRubOut);
    EXPECT_EQ(session.chatColumn, 4);
    EXPECT_EQ(session.chatWordPos, 2);

    Type("\b\b");   // back over the word and the blank: collection stops
    EXPECT_EQ(session.chatWordPos, 0);
    Type("zz");
    EXPECT_EQ(session.chatWordPos, 0);

    // Outside the operator chat a backspace shows nothing and changes nothing.
    session.chatActive = 0;
    machine.TakeReceived();
    const int16_t column = session.chatColumn;
    Type("\b");
    EXPECT_EQ(machine.TakeReceived(), "");
    EXPECT_EQ(session.chatColumn, column);
}

TEST_F(EchoTest, EnterWritesALineBreakAndServesAWaitingFunctionKey) {
    session.localMode = 1;   // only the keyboard is looked at after the line break
    machine.terminal.AddKey(machine.clock.Now(), sim::keys::End);
    pc::ServicePoint();
    ASSERT_NE(drivers::ConsoleKeyWaiting(), 0);
    Type("ab");

    Type("\r");

    EXPECT_EQ(session.chatColumn, 0);
    EXPECT_EQ(session.chatWordPos, 0);
    // AfterLine ran: the End key drew the key page.
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), 0);
    EXPECT_EQ(session.clockShown, 0);
    EXPECT_EQ(machine.Row(0), "ab");
    EXPECT_EQ(drivers::ConsoleGetCursor(), 1 * 256 + 0);
}

// A word that Enter ended stays in the word store; the next line's wrap carries only what
// belongs to the word being typed, never letters of the earlier one.
TEST_F(EchoTest, WrapCarriesNothingLeftOverFromAnEarlierWord) {
    StartChatTyping();
    Type("a hello\r");
    Type(std::string(76, 'q'));
    machine.TakeReceived();

    Type("z");

    EXPECT_EQ(machine.TakeReceived(), kRubOut + "\r\nz");
}

// Positions past the 90 characters of the word store cannot reach outside it.
TEST_F(EchoTest, LongWordsStayWithinTheWordStore) {
    StartChatTyping();
    session.chatWrapWidth = 200;
    Type(" " + std::string(150, 'w'));
    EXPECT_EQ(session.chatWordPos, 151);
    session.chatWrapWidth = 76;
    machine.TakeReceived();

    Type("v");

    EXPECT_EQ(machine.TakeReceived(), Repeat(kRubOut, 151) + "\r\n" + std::string(150, 'w') + "v");
    EXPECT_EQ(session.chatWord.size(), 90u);
}

TEST_F(EchoTest, WrapWordWithNoWordBeingCollectedWritesNothing) {
    StartChatTyping();
    Type("abc");
    machine.TakeReceived();
    door::WRAPWORD();
    EXPECT_EQ(machine.TakeReceived(), "");   // position 1: nothing before it to rub out
    EXPECT_EQ(session.chatColumn, 0);
}

}  // namespace
