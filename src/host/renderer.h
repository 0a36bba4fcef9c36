// Draws the machine's cell screen on a real terminal: code page 437 as UTF-8, PC attributes as
// 16-colour SGR, only the cells that changed, the cursor where the model has it.
#pragma once

#include <optional>
#include <string>

#include "pc/backends.h"

namespace host {

// The SGR sequence for a PC attribute: bits 0 to 3 the foreground (bit 3 bright), bits 4 to 6
// the background, bit 7 blink.
std::string AttributeSgr(uint8_t attribute);

// The bytes that turn a terminal showing previous into one showing next, the screen in the
// terminal's top left 80 x 25 cells. Without a previous screen the terminal is cleared and
// everything drawn. Nothing to do gives an empty string.
std::string RenderFrame(const pc::ScreenState* previous, const pc::ScreenState& next);

// The bytes that leave the terminal usable after the door: colours reset, cursor shown and
// placed on the line below the screen, so the last screen stays readable.
std::string ResetSequence();

// Remembers what the terminal shows, so that each frame sends only the changes.
class Renderer {
public:
    std::string Frame(const pc::ScreenState& next);
    // The next frame draws everything (after the terminal was used by something else).
    void Invalidate() { shown_.reset(); }
private:
    std::optional<pc::ScreenState> shown_;
};

}  // namespace host
