// The operator's chat: operator and caller type to each other, each keystroke echoed on both
// screens with word wrap, until the operator presses ESC or Ctrl-X. The time is credited.
#include "door/operator_chat.h"

#include <string>

#include "door/caller_keys.h"
#include "door/control_bytes.h"
#include "door/doorio.h"
#include "door/echo.h"
#include "door/session.h"
#include "door/timing.h"
#include "drivers/console.h"

namespace door {

namespace {

constexpr int16_t kCtrlX = 24;
constexpr int16_t kChatWrapWidth = 76;

bool EndsChat(int16_t key) { return key == kEscape || key == kCtrlX; }

// The codes the chat shows: characters 32 to 255, backspace and Enter.
bool Echoed(int16_t key) { return (key >= 32 && key <= 255) || key == kBackspace || key == kEnter; }

}  // namespace

void DOCHAT() {
    session.chatWord.assign(kChatWordLength, ' ');
    session.chatActive = 1;
    session.chatWrapWidth = kChatWrapWidth;
    session.chatColumn = 0;
    session.chatWordPos = 0;
    TIMCRED(1);
    WriteAnsi("\x1b[0;1;36m");
    ShowText("\r\n\r\nHi, This is " + session.sysopName + "\r\n", 1, 1);

    int16_t key = 0;
    while (!EndsChat(key)) {
        bool tookInput = false;
        if (drivers::ConsoleKeyWaiting() != 0) {
            tookInput = true;
            WriteAnsi("\x1b[0;1;32m");
            // GetKey serves the operator's other hot-keys meanwhile (F10 does nothing in chat).
            while (drivers::ConsoleKeyWaiting() != 0) {
                key = GetKey();
                if (EndsChat(key)) break;
                if (Echoed(key)) ChatChar(key);
            }
        }
        if (session.localMode == 0 && CallerBytesWaiting()) {
            tookInput = true;
            WriteAnsi("\x1b[0;1;37m");
            // The whole burst is taken, as it came (bytes the key poll held back first); only
            // its last byte can end the chat.
            while (CallerBytesWaiting()) {
                key = TakeCallerByte();
                if (Echoed(key)) ChatChar(key);
            }
        }
        if (!tookInput) IdleWait(kMostIdlePasses);
    }

    session.chatActive = 0;
    TIMCRED(0);
    WriteAnsi("\x1b[0;1;33m");
}

}  // namespace door
