// Typed-character echo with word wrap. The conversation's echo and the operator chat share
// one typing state, so each goes on with the column count the other left.
#include "door/echo.h"

#include <cassert>
#include <limits>
#include <string>

#include "door/control_bytes.h"
#include "door/doorio.h"
#include "door/session.h"

namespace door {

namespace {

constexpr int16_t kSpace = 32;

bool IsRubOut(int16_t c) { return c == kBackspace || c == kDelete; }

// Stores a character at a position of the word, counted from 1. The word grows with blanks
// when a position lies beyond its end, so no position can reach outside it.
void StoreInWord(int16_t position, char c) {
    if (position < 1) return;
    const size_t index = size_t(position - 1);
    if (index >= session.chatWord.size()) session.chatWord.resize(index + 1, ' ');
    assert(index < session.chatWord.size());
    session.chatWord[index] = c;
}

void AdvanceWordPos() {
    if (session.chatWordPos < std::numeric_limits<int16_t>::max()) ++session.chatWordPos;
}

void Show(const std::string& text) { WriteBoth(text); }

}  // namespace

void ChatChar(int16_t& c) {
    DoorSession& s = session;
    const int16_t width = s.chatWrapWidth;

    if (width != 0) {
        if (c == kSpace) {
            s.chatWord.assign(kChatWordLength, ' ');
            s.chatWordPos = 1;
            // A space at or beyond the wrap column ends the line instead.
            if (s.chatColumn >= width) {
                s.chatWordPos = 0;
                c = kEnter;
                s.chatColumn = 0;
            }
        }
        if (c != kSpace && s.chatWordPos != 0 && !IsRubOut(c)) {
            StoreInWord(s.chatWordPos, char(uint8_t(c)));
            AdvanceWordPos();
        }
    }

    // Outside the operator chat a rub-out shows nothing and changes nothing.
    if (IsRubOut(c) && s.chatActive != 0 && s.chatColumn > 0) {
        EraseChars(1);
        --s.chatColumn;
        --s.chatWordPos;
        if (s.chatWordPos < 0) s.chatWordPos = 0;
    }

    if (!IsRubOut(c)) {
        if (width != 0 && s.chatColumn >= width) {
            if (s.chatWordPos == 0) {
                StoreInWord(1, char(uint8_t(c)));
                s.chatWordPos = 2;
            }
            WRAPWORD();
        } else {
            Show(std::string(1, char(uint8_t(c))));
        }
        // Counted after a wrap too: the new line wraps one character earlier.
        if (s.chatColumn < std::numeric_limits<int16_t>::max()) ++s.chatColumn;
    }

    if (c == kEnter) {
        Show("\n");
        s.chatColumn = 0;
        s.chatWordPos = 0;
        AfterLine();
    }
}

void WRAPWORD() {
    DoorSession& s = session;
    if (s.chatWordPos <= 0) s.chatWordPos = 1;
    const int16_t pos = s.chatWordPos;

    // The word is what stands before pos; characters beyond it (left over from a word that
    // was rubbed out or ended by Enter) are not part of it.
    const size_t wordLength = size_t(pos - 1);
    if (s.chatWord.size() < wordLength) s.chatWord.resize(wordLength, ' ');
    assert(pos >= 1 && s.chatWord.size() >= wordLength);
    std::string word = s.chatWord.substr(0, wordLength);

    // Rubs out the part of the word already shown and the blank before it.
    std::string rubOut;
    for (int16_t i = 1; i < pos; ++i) rubOut += "\b \b";
    if (!rubOut.empty()) Show(rubOut);

    if (pos != 1) {
        const size_t last = word.find_last_not_of(' ');
        word.erase(last == std::string::npos ? 0 : last + 1);
        Show("\r\n" + word);
    }

    s.chatColumn = int16_t(pos - 1);
    s.chatWordPos = 0;
    s.chatWord.assign(kChatWordLength, ' ');
}

}  // namespace door
