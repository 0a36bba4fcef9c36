// The ANSI console model that DOS console output goes through: the stand-in for an ANSI
// console driver over the video BIOS's cell screen. A byte-at-a-time state machine in the
// shape of the DEC parser diagram: a partial sequence is kept across calls, the number of
// parameters is capped, CAN and SUB abort a sequence and C0 controls inside one are executed.
#pragma once

#include <array>
#include <cstdint>

#include "pc/backends.h"

namespace pc {

class AnsiConsole {
public:
    static constexpr uint8_t kDefaultAttribute = 0x07;
    static constexpr int kMaxParameters = 16;
    static constexpr int kMaxParameterValue = 9999;

    // Interprets one byte against the screen (cells and cursor).
    void Put(uint8_t byte, ScreenState& screen);
    uint8_t Attribute() const;

private:
    enum class State { Ground, Escape, EscapeIntermediate, CsiParameters, CsiIgnore };

    void Execute(uint8_t control, ScreenState& screen);
    void Print(uint8_t glyph, ScreenState& screen);
    void LineFeed(ScreenState& screen);
    void SaveCursor(const ScreenState& screen);
    void RestoreCursor(ScreenState& screen) const;
    void EscapeFinal(uint8_t final, ScreenState& screen);
    void CsiDispatch(uint8_t final, ScreenState& screen);
    void SelectGraphicRendition();
    void EraseInDisplay(int mode, ScreenState& screen);
    void EraseInLine(int mode, ScreenState& screen);
    void StartSequence();
    int Parameter(int index, int fallback) const;

    State state_ = State::Ground;
    std::array<int, kMaxParameters> parameters_{};
    int parameterCount_ = 0;      // parameters started (the one being collected included)
    bool privateMarker_ = false;  // '<' '=' '>' '?' at the start: a sequence of another device
    bool intermediate_ = false;   // an intermediate byte: no sequence we know

    // Graphic rendition (ANSI colour numbers, 0 to 7).
    int foreground_ = 7;
    int background_ = 0;
    bool bold_ = false;
    bool blink_ = false;
    bool reverse_ = false;

    int savedRow_ = 0;
    int savedColumn_ = 0;
};

}  // namespace pc
