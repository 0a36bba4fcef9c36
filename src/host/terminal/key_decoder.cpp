// The key decoder: a small state machine in the shape of the DEC parser. A partial sequence
// carries over from one read to the next; CAN and SUB abort a sequence, ESC starts a new one,
// and other control codes inside a sequence count as keys of their own.
#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <iterator>

#include "drivers/keys.h"
#include "host/terminal/cp437.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr size_t kMaxParamBytes = 16;

constexpr uint16_t kEscKey = drivers::kEscapeKey.Word();
constexpr uint16_t kEnterKey = drivers::kEnterKey.Word();
constexpr uint16_t kBackspaceKey = drivers::kBackspaceKey.Word();

// US keyboard scan code of each ASCII code, as the BIOS reports it with the character
// (control codes are the Ctrl combinations: 1 is Ctrl-A, 8 Backspace, 9 Tab, 13 Enter, 27 Esc).
constexpr uint8_t kAsciiScan[128] = {
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18,  // 00
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,  // 10
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 20
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 30
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 40
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 50
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 60
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,  // 70
};

using drivers::Key;

struct NumberedKey {
    int number;     // CSI number before "~"
    Key key;
};
// VT220, xterm, Linux console and rxvt: ESC [ n ~.
constexpr NumberedKey kTildeKeys[] = {
    {1, drivers::kHome}, {2, drivers::kInsert}, {3, drivers::kDelete}, {4, drivers::kEnd},
    {5, drivers::kPgUp}, {6, drivers::kPgDn}, {7, drivers::kHome}, {8, drivers::kEnd},
    {11, drivers::kF1}, {12, drivers::kF2}, {13, drivers::kF3}, {14, drivers::kF4}, {15, drivers::kF5},
    {17, drivers::kF6}, {18, drivers::kF7}, {19, drivers::kF8}, {20, drivers::kF9}, {21, drivers::kF10},
};

struct LetterKey {
    char final;     // final byte of ESC [ ... or ESC O ...
    Key key;
};
// Cursor keys in normal (ESC [) and application (ESC O) form, and xterm's F1 to F4.
constexpr LetterKey kLetterKeys[] = {
    {'A', drivers::kUp}, {'B', drivers::kDown}, {'C', drivers::kRight}, {'D', drivers::kLeft},
    {'H', drivers::kHome}, {'F', drivers::kEnd},
    {'P', drivers::kF1}, {'Q', drivers::kF2}, {'R', drivers::kF3}, {'S', drivers::kF4},
};

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
constexpr char kLinuxFunctionFirst = 'A';
constexpr char kLinuxFunctionLast = 'E';

// 1 for F1 to 10 for F10, 0 for any other key.
int FunctionKeyNumber(Key key) {
    const int number = key.scan - drivers::kF1.scan + 1;
    return number >= 1 && number <= drivers::kFunctionKeys ? number : 0;
}

// xterm's modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4). Function keys move to their
// modified rows, Ctrl first; other keys stay as they are.
uint16_t WithModifier(Key key, int modifier) {
    const int number = FunctionKeyNumber(key);
    if (number == 0 || modifier < 2) return key.Word();
    int bits = modifier - 1;
    if (bits & 4) return drivers::CtrlFunctionKey(number).Word();
    if (bits & 2) return drivers::AltFunctionKey(number).Word();
    if (bits & 1) return drivers::ShiftFunctionKey(number).Word();
    return key.Word();
}

const LetterKey* FindLetter(uint8_t final) {
    auto found = std::find_if(std::begin(kLetterKeys), std::end(kLetterKeys),
                              [final](const LetterKey& row) { return uint8_t(row.final) == final; });
    return found == std::end(kLetterKeys) ? nullptr : found;
}

// Parameters "n;m": the first and second number, 1 when absent. False for anything else.
bool ParseParams(const std::string& params, int& first, int& second) {
    first = 1;
    second = 1;
    int* target = &first;
    int fields = 0;
    bool digits = false;
    int value = 0;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            value = std::min(value * 10 + (c - '0'), 9999);
            digits = true;
        } else if (c == ';') {
            if (digits) *target = value;
            if (++fields > 1) return false;
            target = &second;
            value = 0;
            digits = false;
        } else {
            return false;   // private markers and sub-parameters name no key here
        }
    }
    if (digits) *target = value;
    return true;
}

}  // namespace

void KeyDecoder::Feed(const uint8_t* data, size_t length, int64_t now) {
    Expire(now);
    now_ = now;
    for (size_t i = 0; i < length; ++i) Byte(data[i]);
}

void KeyDecoder::Expire(int64_t now) {
    if (state_ == State::Ground || now - started_ < kLoneEscMicros) return;
    if (state_ == State::Escape) Emit(kEscKey);
    Reset();
}

bool KeyDecoder::NextKey(uint16_t& keyWord) {
    if (keys_.empty()) return false;
    keyWord = keys_.front();
    keys_.pop_front();
    return true;
}

int64_t KeyDecoder::PendingDeadline() const {
    return state_ == State::Ground ? -1 : started_ + kLoneEscMicros;
}

void KeyDecoder::EnterSequence(State state) {
    state_ = state;
    params_.clear();
    paramsOverflow_ = false;
}

void KeyDecoder::EmitCharacter(uint8_t code) {
    const uint8_t scan = code < 0x80 ? kAsciiScan[code] : 0;
    Emit(Key{scan, code}.Word());
}

void KeyDecoder::BeginEscape() {
    state_ = State::Escape;
    started_ = now_;
}

void KeyDecoder::Byte(uint8_t byte) {
    crBefore_ = lastWasCr_;
    lastWasCr_ = false;
    switch (state_) {
    case State::Ground:
        GroundByte(byte);
        break;
    case State::Escape:
        if (byte == '[') {
            EnterSequence(State::Csi);
        } else if (byte == 'O') {
            EnterSequence(State::Ss3);
        } else if (byte == kEsc) {
            Emit(kEscKey);      // the ESC key, then a new sequence begins
            BeginEscape();
        } else {
            // ESC and then an ordinary key: both are keys of their own.
            Emit(kEscKey);
            Reset();
            GroundByte(byte);
        }
        break;
    case State::Csi:
        CsiByte(byte);
        break;
    case State::Ss3:
        Ss3Byte(byte);
        break;
    case State::LinuxFunction:
        Reset();
        if (byte >= kLinuxFunctionFirst && byte <= kLinuxFunctionLast) {
            Emit(drivers::FunctionKey(1 + (byte - kLinuxFunctionFirst)).Word());
        } else {
            GroundByte(byte);
        }
        break;
    case State::Utf8:
        if ((byte & 0xC0) != 0x80) {
            Reset();            // a broken character is dropped; the byte starts afresh
            GroundByte(byte);
            break;
        }
        utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
        if (--utf8Remaining_ == 0) {
            Reset();
            int code = Cp437FromCodePoint(utf8Value_);
            if (code >= 0x80) EmitCharacter(uint8_t(code));
        }
        break;
    }
}

void KeyDecoder::GroundByte(uint8_t byte) {
    if (byte == kEsc) {
        BeginEscape();
        return;
    }
    if (byte == '\r') lastWasCr_ = true;
    if (byte == '\n') {
        if (!crBefore_) Emit(kEnterKey);
        return;
    }
    if (byte == 0x7F) {
        Emit(kBackspaceKey);
        return;
    }
    if (byte < 0x80) {
        EmitCharacter(byte);
        return;
    }
    // UTF-8 lead bytes; anything else (a stray continuation byte, C0, C1, F5 to FF) is dropped.
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8Value_ = byte & 0x1F;
        utf8Remaining_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8Value_ = byte & 0x0F;
        utf8Remaining_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8Value_ = byte & 0x07;
        utf8Remaining_ = 3;
    } else {
        return;
    }
    state_ = State::Utf8;
    started_ = now_;
}

void KeyDecoder::CsiByte(uint8_t byte) {
    if (byte == kCan || byte == kSub) {
        Reset();
    } else if (byte == kEsc) {
        BeginEscape();
    } else if (byte < 0x20) {
        GroundByte(byte);   // a control code inside a sequence is a key of its own
    } else if (byte >= 0x40 && byte <= 0x7E) {
        FinishCsi(byte);
    } else if (byte < 0x40) {
        // Parameter and intermediate bytes; a sequence longer than any key's is dropped whole.
        if (params_.size() < kMaxParamBytes) {
            params_ += char(byte);
        } else {
            paramsOverflow_ = true;
        }
    } else {
        Reset();            // DEL or a byte above ASCII ends the sequence and counts afresh
        GroundByte(byte);
    }
}

void KeyDecoder::FinishCsi(uint8_t final) {
    if (final == '[' && params_.empty()) {
        EnterSequence(State::LinuxFunction);
        return;
    }
    Reset();
    int first = 1, modifier = 1;
    if (paramsOverflow_ || !ParseParams(params_, first, modifier)) return;
    if (final == '~') {
        auto found = std::find_if(std::begin(kTildeKeys), std::end(kTildeKeys),
                                  [first](const NumberedKey& row) { return row.number == first; });
        if (found != std::end(kTildeKeys)) Emit(WithModifier(found->key, modifier));
        return;
    }
    if (const LetterKey* key = FindLetter(final)) Emit(WithModifier(key->key, modifier));
}

void KeyDecoder::Ss3Byte(uint8_t byte) {
    if (byte == kCan || byte == kSub) {
        Reset();
    } else if (byte == kEsc) {
        BeginEscape();
    } else if (byte < 0x20) {
        GroundByte(byte);
    } else if (byte >= '0' && byte <= '9' && params_.size() < kMaxParamBytes) {
        params_ += char(byte);      // some terminals send the modifier as ESC O 5 P
    } else {
        Reset();
        int modifier = 1, unused = 1;
        ParseParams(params_, modifier, unused);   // digits only: the modifier, 1 when none
        if (const LetterKey* key = FindLetter(byte)) Emit(WithModifier(key->key, modifier));
    }
}

}  // namespace host
