// The farewell: the persona's last words to the caller, then the way back to the BBS.
#include "chat/chat_log.h"
#include "chat/farewell.h"

#include <algorithm>

#include "chat/random.h"
#include "chat/texts.h"
#include "chat/typing.h"
#include "door/call_events.h"
#include "door/doorio.h"
#include "door/timing.h"

namespace chat {

void Farewell() {
    door::NoteCallEnd(door::CallEnd::Bye);
    door::WriteAnsi(kPersonaColour);
    door::NewLines(1);
    Reseed();
    const int32_t n = std::clamp(DrawOneTo(6), 1, 6);
    const std::string farewell = kFarewells[static_cast<size_t>(n - 1)];
    WriteLog(farewell);
    TypeText(farewell, TypingStyle::Farewell);
    door::NewLines(2);
    door::WAIT(1);
    door::WriteAnsi(kIntroColour);
    door::ShowText(kClosingText, 0, 1);
    WriteLog(kClosingText);
    WriteLog("");
    door::LEAVE();
}

}  // namespace chat
