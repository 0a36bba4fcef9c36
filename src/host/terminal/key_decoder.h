// Turns what a terminal sends for the operator's keys into BIOS key words (scan code * 256 +
// character code): UTF-8 text as code page 437, and the xterm/VT and Linux-console sequences
// for F1 to F10, Ctrl-F10, Home, End, PgUp, PgDn and the arrows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace host {

// A lone ESC becomes the ESC key when nothing follows within this time.
constexpr int64_t kLoneEscMicros = 100'000;

class KeyDecoder {
public:
    // Bytes read at the time now (microseconds on any steady scale).
    void Feed(const uint8_t* data, size_t length, int64_t now);
    void Feed(const std::string& bytes, int64_t now) {
        Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
    }
    // Ends a sequence that waited past its time: a lone ESC is the ESC key, a partial
    // sequence is dropped.
    void Expire(int64_t now);
    bool NextKey(uint16_t& keyWord);
    // When Expire must run although nothing arrives; negative when nothing is pending.
    int64_t PendingDeadline() const;

private:
    enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

    void Byte(uint8_t byte);
    void GroundByte(uint8_t byte);
    void CsiByte(uint8_t byte);
    void Ss3Byte(uint8_t byte);
    void FinishCsi(uint8_t final);
    void EnterSequence(State state);
    void BeginEscape();
    void Reset() { state_ = State::Ground; }
    void Emit(uint16_t keyWord) { keys_.push_back(keyWord); }
    void EmitCharacter(uint8_t code);

    State state_ = State::Ground;
    int64_t now_ = 0;              // the time of the bytes being fed
    int64_t started_ = 0;          // when the pending sequence began
    bool lastWasCr_ = false;       // a LF right after a CR belongs to the same Enter
    bool crBefore_ = false;
    std::string params_;           // CSI parameter bytes, capped
    bool paramsOverflow_ = false;
    char32_t utf8Value_ = 0;
    int utf8Remaining_ = 0;
    std::deque<uint16_t> keys_;
};

}  // namespace host
