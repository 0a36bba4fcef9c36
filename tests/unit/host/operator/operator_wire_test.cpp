// The operator wire's screen updates: what the door sends an attached client for a change of
// its screen, and that the client's screen comes out as the door's.
#include "host/operator/operator_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace host::wire {
namespace {

// The update for previous -> next, applied to a copy of previous, must give next.
std::string UpdateFor(const pc::ScreenState& previous, const pc::ScreenState& next) {
    const std::string message = EncodeScreen(&previous, next);
    Reader reader;
    reader.Feed(reinterpret_cast<const uint8_t*>(message.data()), message.size());
    Message decoded;
    EXPECT_EQ(reader.Next(decoded), Reader::Result::Message);
    EXPECT_EQ(decoded.type, Type::Screen);
    pc::ScreenState client = previous;
    EXPECT_TRUE(ApplyScreen(decoded.payload, client));
    EXPECT_EQ(client.cells, next.cells);
    EXPECT_EQ(client.cursorRow, next.cursorRow);
    EXPECT_EQ(client.cursorColumn, next.cursorColumn);
    return message;
}

pc::ScreenState Typing() {
    pc::ScreenState screen;
    screen.At(5, 0) = {'>', 0x0A};
    screen.cursorRow = 5;
    screen.cursorColumn = 1;
    return screen;
}

TEST(OperatorWire, TypedRowCostsFourBytesACharacter) {
    pc::ScreenState screen = Typing();
    size_t bytes = 0;
    for (char c : std::string("Hello there")) {
        pc::ScreenState next = screen;
        next.At(5, next.cursorColumn++) = {uint8_t(c), 0x0A};
        const std::string message = UpdateFor(screen, next);
        EXPECT_EQ(message, std::string("\x03\x00\x01", 3) + c);
        bytes += message.size();
        screen = next;
    }
    EXPECT_EQ(bytes, 4u * 11u);
}

TEST(OperatorWire, AnythingElseThanTypingAtTheCursorIsAFullUpdate) {
    struct Case {
        const char* name;
        void (*change)(pc::ScreenState&);
    };
    const Case cases[] = {
        {"another colour", [](pc::ScreenState& s) { s.At(5, s.cursorColumn++) = {'x', 0x0F}; }},
        {"a cell elsewhere too",
         [](pc::ScreenState& s) {
             s.At(5, s.cursorColumn++) = {'x', 0x0A};
             s.At(24, 3) = {'9', 0x70};
         }},
        {"at the row's start", [](pc::ScreenState& s) { s.cursorRow = 6, s.cursorColumn = 0; }},
        {"the cursor back", [](pc::ScreenState& s) { s.At(5, 0) = {' ', 0x0A}, s.cursorColumn = 0; }},
        {"seven at once",
         [](pc::ScreenState& s) {
             for (int k = 0; k < 7; ++k) s.At(5, s.cursorColumn++) = {'x', 0x0A};
         }},
        {"a row to redraw", [](pc::ScreenState& s) { s.At(5, s.cursorColumn++) = {'x', 0x0A}, s.redrawRows = 1; }},
    };
    for (const Case& c : cases) {
        const pc::ScreenState previous = Typing();
        pc::ScreenState next = previous;
        c.change(next);
        EXPECT_GT(UpdateFor(previous, next).size(), kHeaderBytes + 6) << c.name;
    }
}

TEST(OperatorWire, TypedCharactersThatWouldLeaveTheRowAreRefused) {
    pc::ScreenState screen = Typing();
    screen.cursorColumn = 77;
    EXPECT_TRUE(ApplyScreen("ab", screen));
    EXPECT_EQ(screen.cursorColumn, 79);
    EXPECT_FALSE(ApplyScreen("c", screen));
    screen.cursorColumn = 0;
    EXPECT_FALSE(ApplyScreen("c", screen)) << "no cell to the left gives the colour";
    EXPECT_FALSE(ApplyScreen("", screen));
}

}  // namespace
}  // namespace host::wire
