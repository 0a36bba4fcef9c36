// The operator wire's screen updates: what the door sends an attached client for a change of
// its screen, and that the client's screen comes out as the door's.
#include "host/operator/operator_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace host::wire {
namespace {

// The update for previous -> next, applied to a copy of previous, must give next, and leave
// both sides' pens alike.
std::string UpdateFor(const pc::ScreenState& previous, const pc::ScreenState& next, UpdatePen& pen) {
    UpdatePen clientPen = pen;
    const std::string message = EncodeScreen(&previous, next, pen);
    Reader reader;
    reader.Feed(reinterpret_cast<const uint8_t*>(message.data()), message.size());
    Message decoded;
    EXPECT_EQ(reader.Next(decoded), Reader::Result::Message);
    EXPECT_EQ(decoded.type, Type::Screen);
    pc::ScreenState client = previous;
    EXPECT_TRUE(ApplyScreen(decoded.payload, client, clientPen));
    EXPECT_EQ(clientPen.attribute, pen.attribute);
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

TEST(OperatorWire, TypedRowCostsTwoBytesACharacter) {
    // The first letter comes in a full update (its colour is new); every letter after it, at
    // the next row's start too, is a short frame: its count and itself.
    pc::ScreenState screen;
    screen.cursorRow = 5;
    UpdatePen pen;
    size_t bytes = 0;
    for (const std::string& row : {std::string("Hello there"), std::string("How are you?")}) {
        for (char c : row) {
            pc::ScreenState next = screen;
            next.At(next.cursorRow, next.cursorColumn++) = {uint8_t(c), 0x0A};
            const std::string message = UpdateFor(screen, next, pen);
            if (bytes > 0) {
                EXPECT_EQ(message, std::string("\x81") + c);
            }
            bytes += message.size();
            screen = next;
        }
        pc::ScreenState next = screen;   // the line break: the cursor alone
        next.cursorRow = 6;
        next.cursorColumn = 0;
        UpdateFor(screen, next, pen);
        screen = next;
    }
    EXPECT_EQ(bytes, (3u + 7u + 5u) + 2u * 10u + 2u * 12u);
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
        {"the cursor to the next row", [](pc::ScreenState& s) { s.cursorRow = 6, s.cursorColumn = 0; }},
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
        UpdatePen pen{0x0A};
        EXPECT_GE(UpdateFor(previous, next, pen).size(), kHeaderBytes + 7) << c.name;   // a whole head
    }
}

TEST(OperatorWire, AScrollOfTheConversationCostsOneRow) {
    pc::ScreenState screen;
    for (int row = 0; row < 23; ++row) {
        for (int column = 0; column < 60; ++column) screen.At(row, column) = {uint8_t('a' + (row + column) % 26), 0x0A};
    }
    screen.At(23, 5) = {'S', 0x70};   // the status rows stay
    screen.cursorRow = 22;
    pc::ScreenState next = screen;
    for (int row = 0; row < 22; ++row) {
        for (int column = 0; column < 80; ++column) next.At(row, column) = screen.At(row + 1, column);
    }
    for (int column = 0; column < 80; ++column) next.At(22, column) = {' ', 0x07};
    next.At(22, 0) = {'n', 0x0A};
    next.cursorColumn = 1;
    UpdatePen pen;
    const std::string update = UpdateFor(screen, next, pen);
    EXPECT_LT(update.size(), kHeaderBytes + 8 + 3 + 2 * 80) << "one row of cells at most";
    EXPECT_EQ(update[3 + 2], char(0x03)) << "visible and scrolled";
}

// A conversation area full of alternating text and blank rows, the cursor on its last row.
pc::ScreenState AlternatingRows() {
    pc::ScreenState screen;
    for (pc::Cell& cell : screen.cells) cell = {' ', 0x07};
    for (int row = 0; row < 23; row += 2) {
        for (int column = 0; column < 20; ++column) screen.At(row, column) = {uint8_t('a' + (row + column) % 26), 0x0A};
    }
    screen.At(23, 5) = {'S', 0x70};   // the status rows stay
    screen.cursorRow = 22;
    return screen;
}

TEST(OperatorWire, AScrollOfTwoRowsIsTheBandMovedAndItsBlank) {
    // A line break and a blank line at once: the band moves up two rows, the two it opens are
    // blanks in the attribute given, and only the new text follows.
    const pc::ScreenState screen = AlternatingRows();
    pc::ScreenState next = screen;
    for (int row = 0; row < 21; ++row) {
        for (int column = 0; column < 80; ++column) next.At(row, column) = screen.At(row + 2, column);
    }
    for (int column = 0; column < 80; ++column) next.At(21, column) = next.At(22, column) = {' ', 0x07};
    next.At(22, 0) = {'n', 0x0A};
    next.cursorColumn = 1;
    UpdatePen pen;
    const std::string update = UpdateFor(screen, next, pen);
    const std::string expected = std::string("\x03\x00\x0F", 3) +          // Screen, 15 bytes
                                 std::string("\x16\x01\x07\0\0\0\0", 7) +  // cursor 22,1, shown and scrolled by rows
                                 std::string("\x16\x02\x07", 3) +          // the band 0 to 22 up 2, blanks 0x07
                                 std::string("\x16\x00\x01n\x0A", 5);      // the new text
    EXPECT_EQ(update, expected);
}

TEST(OperatorWire, AMoveOfRowsOutsideItsBandIsMalformed) {
    struct Case {
        const char* name;
        std::string payload;
        bool accepted;
    };
    const std::string head = std::string("\x16\x00", 2);
    const std::string redraw(4, '\0');
    const Case cases[] = {
        {"two rows of a band 0 to 22", head + "\x07" + redraw + std::string("\x16\x02\x07", 3), true},
        {"the whole band but its top row", head + "\x07" + redraw + std::string("\x16\x16\x07", 3), true},
        {"rows without a band", head + "\x05" + redraw + std::string("\x16\x02\x07", 3), false},
        {"one row in the long form", head + "\x07" + redraw + std::string("\x16\x01\x07", 3), false},
        {"more rows than the band has", head + "\x07" + redraw + std::string("\x16\x17\x07", 3), false},
        {"the blank missing", head + "\x07" + redraw + std::string("\x16\x02", 2), false},
        {"an unknown bit", head + "\x0F" + redraw + std::string("\x16\x02\x07", 3), false},
    };
    for (const Case& c : cases) {
        pc::ScreenState screen = AlternatingRows();
        const pc::ScreenState before = screen;
        UpdatePen pen{0x0A};
        EXPECT_EQ(ApplyScreen(c.payload, screen, pen), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(screen.cells, before.cells) << c.name;
        }
    }
}

TEST(OperatorWire, ShortFramesHoldOneToSixCharacters) {
    struct Case {
        std::string bytes;
        Reader::Result result;
    };
    const Case cases[] = {
        {"\x81" "a", Reader::Result::Message},
        {"\x86" "abcdef", Reader::Result::Message},
        {"\x83" "ab", Reader::Result::None},    // the rest is still on its way
        {"\x80", Reader::Result::Malformed},
        {"\x87" "abcdefg", Reader::Result::Malformed},
    };
    for (const Case& c : cases) {
        Reader reader;
        reader.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        Message message;
        EXPECT_EQ(reader.Next(message), c.result) << c.bytes.size();
        if (c.result == Reader::Result::Message) {
            EXPECT_EQ(message.type, Type::Screen);
            EXPECT_EQ(message.payload, c.bytes.substr(1));
        }
    }
}

TEST(OperatorWire, TypedCharactersNeedAColourAndStayOnTheRow) {
    pc::ScreenState screen = Typing();
    UpdatePen pen;
    EXPECT_FALSE(ApplyScreen("a", screen, pen)) << "no update has written a cell yet";
    pen.attribute = 0x1E;
    screen.cursorColumn = 77;
    EXPECT_TRUE(ApplyScreen("ab", screen, pen));
    EXPECT_EQ(screen.At(5, 78), (pc::Cell{'b', 0x1E}));
    EXPECT_EQ(screen.cursorColumn, 79);
    EXPECT_FALSE(ApplyScreen("c", screen, pen));
    EXPECT_FALSE(ApplyScreen("", screen, pen));
}

}  // namespace
}  // namespace host::wire
