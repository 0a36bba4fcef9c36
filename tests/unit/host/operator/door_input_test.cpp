// The attach client's reading of a door: nothing is taken from what did not greet as a door,
// texts never reach the terminal raw, a shell is asked for only once per F5 typed here, and
// nothing is taken after the door's last word.
#include "host/operator/door_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::wire {
namespace {

bool HasControlBytes(const std::string& text) {
    for (const char c : text) {
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) return true;
    }
    return false;
}

TEST(VisibleText, ControlBytesAreShownNotSent) {
    struct Case {
        std::string sent, shown;
    };
    const std::vector<Case> cases = {
        {"another operator is attached", "another operator is attached"},
        {"\x1b]0;pwned\x07", "^[]0;pwned^G"},                        // a window title
        {"\x1b]52;c;cm0gLXJm\x07", "^[]52;c;cm0gLXJm^G"},            // a clipboard write
        {"\x1b[2J\x1b[?1049h", "^[[2J^[[?1049h"},                    // a clear, the alternate screen
        {"busy\nvelora: detached", "busy^Jvelora: detached"},         // a forged line
        {"\r\x7f", "^M^?"},
        {std::string("\x9b" "31m\xc3\xa9", 6), "\\x9B31m\\xC3\\xA9"},  // C1 controls and all bytes above
        {"C:\\DOOR", "C:\\\\DOOR"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleText(c.sent), c.shown) << c.shown;
    }
    const std::string flood(5000, '\x1b');
    const std::string shown = VisibleText(flood);
    EXPECT_LE(shown.size(), kMaxShownText);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_FALSE(HasControlBytes(shown));
}

void FeedAll(DoorInput& input, const std::string& bytes) {
    input.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::vector<DoorInput::Event> Drain(DoorInput& input) {
    std::vector<DoorInput::Event> events;
    for (DoorInput::Event event; (event = input.Next()) != DoorInput::Event::None;) events.push_back(event);
    return events;
}

using Events = std::vector<DoorInput::Event>;

TEST(DoorInput, ARefusalIsShownVisiblyAndEndsTheInput) {
    DoorInput input;
    FeedAll(input, EncodeGreeting() + Encode(Type::Refused, "\x1b[2Jbusy\nvelora: ok") + EncodeHello());
    EXPECT_EQ(Drain(input), Events{DoorInput::Event::Refused});
    EXPECT_EQ(input.text(), "^[[2Jbusy^Jvelora: ok");

    // The answer to our Hello while another operator is attached.
    DoorInput later;
    FeedAll(later, EncodeGreeting() + EncodeHello() + Encode(Type::Refused, "another operator is attached"));
    EXPECT_EQ(Drain(later), (Events{DoorInput::Event::Greeted, DoorInput::Event::Refused}));
    EXPECT_EQ(later.text(), "another operator is attached");
}

TEST(DoorInput, AShellIsTakenOncePerF5) {
    DoorInput input;
    FeedAll(input, EncodeGreeting() + EncodeHello() + Encode(Type::RunShell, "/srv"));
    // No F5 typed here: the request ends the attach.
    EXPECT_EQ(Drain(input), (Events{DoorInput::Event::Greeted, DoorInput::Event::Malformed}));
    EXPECT_FALSE(HasControlBytes(input.text()));

    DoorInput asked;
    asked.ShellKeySent();
    FeedAll(asked, EncodeGreeting() + EncodeHello() + Encode(Type::RunShell, "/srv"));
    EXPECT_EQ(Drain(asked), (Events{DoorInput::Event::Greeted, DoorInput::Event::RunShell}));
    EXPECT_EQ(asked.directory(), "/srv");
    FeedAll(asked, Encode(Type::RunShell, "/tmp"));   // the same press asked for again
    EXPECT_EQ(Drain(asked), Events{DoorInput::Event::Malformed});
}

TEST(DoorInput, AGoodbyeIsShownVisiblyAndNothingFollowsIt) {
    DoorInput input;
    pc::ScreenState next;
    next.At(0, 0) = pc::Cell{'A', 7};
    UpdatePen pen;
    FeedAll(input, EncodeGreeting() + EncodeHello() + EncodeScreen(nullptr, next, pen) + Encode(Type::Goodbye, "ended\x1b]0;x\x07") +
                       EncodeScreen(nullptr, pc::ScreenState{}, pen));
    EXPECT_EQ(Drain(input), (Events{DoorInput::Event::Greeted, DoorInput::Event::Screen, DoorInput::Event::Goodbye}));
    EXPECT_EQ(input.text(), "ended^[]0;x^G");
    EXPECT_EQ(input.screen().At(0, 0).ch, 'A');   // the screen after the goodbye was not taken
}

TEST(DoorInput, NothingIsTakenFromWhatDoesNotGreetAsADoor) {
    // The Greeting first, then only a Hello or a refusal.
    const std::vector<std::string> streams = {
        EncodeHello(),
        Encode(Type::Refused, "busy") + EncodeHello(),
        Encode(Type::Greeting, "velora doors") + EncodeHello(),
        std::string("SSH-2.0-OpenSSH_9.2\r\n"),
        EncodeGreeting() + Encode(Type::Goodbye, "x"),
        EncodeGreeting() + Encode(Type::Hello, std::string(1, char(kVersion + 1))),
        EncodeGreeting() + Encode(Type::Keys, ""),
    };
    for (const std::string& stream : streams) {
        DoorInput input;
        FeedAll(input, stream + EncodeHello());
        EXPECT_EQ(Drain(input), Events{DoorInput::Event::Malformed}) << VisibleText(stream);
        EXPECT_FALSE(HasControlBytes(input.text()));
    }
    // A Greeting that trickles in is waited for.
    DoorInput slow;
    const std::string greeted = EncodeGreeting() + EncodeHello();
    for (size_t i = 0; i + 1 < greeted.size(); ++i) {
        FeedAll(slow, greeted.substr(i, 1));
        EXPECT_EQ(Drain(slow), Events{});
    }
    FeedAll(slow, greeted.substr(greeted.size() - 1));
    EXPECT_EQ(Drain(slow), Events{DoorInput::Event::Greeted});
}

}  // namespace
}  // namespace host::wire
