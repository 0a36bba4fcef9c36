// The operator's hot-keys, carried out inside GetKey when the local keyboard gives their code.
#include "door/hotkeys.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "door/call_events.h"
#include "door/doorio.h"
#include "door/files.h"
#include "door/operator_chat.h"
#include "door/session.h"
#include "door/status.h"
#include "door/timing.h"
#include "door/dos_failure.h"
#include "drivers/console.h"
#include "drivers/keys.h"
#include "pc/dos/dos.h"

namespace door {

namespace {

enum class Action { DosShell, ReturnToBbs, OperatorChat, AnswerPage, ShowPage, AdjustTime };

struct HotKey {
    uint16_t code;      // as ConsoleReadKey gives it: 256 + the scan code
    Action action;
    int16_t argument;   // the status page, or the minutes to add
};

constexpr HotKey kHotKeys[] = {
    {drivers::kF5.Code(), Action::DosShell, 0},
    {drivers::kF8.Code(), Action::ReturnToBbs, 0},
    {drivers::kF10.Code(), Action::OperatorChat, 0},
    {drivers::kCtrlF10.Code(), Action::AnswerPage, 0},
    {drivers::kHome.Code(), Action::ShowPage, 0},       // the main page
    {drivers::kEnd.Code(), Action::ShowPage, 2},        // the key page
    {drivers::kPgDn.Code(), Action::ShowPage, 4},       // the user page
    {drivers::kUp.Code(), Action::AdjustTime, 5},
    {drivers::kDown.Code(), Action::AdjustTime, -5},
};

// The operator leaves for the command interpreter; the caller waits and is not charged.
// A command interpreter that cannot start is a run-time failure for the error trap.
int16_t DosShell() {
    TIMCRED(1);
    ShowText("\r\n\r\n" + session.sysopName + " Has Exited To Dos, Please Wait ...", 1, 1);
    const std::string directory = GetCurrentDir();
    DosCall([] { pc::DosRunCommandInterpreter(); });
    ChangeDir(directory);
    drivers::ConsoleClearScreen();
    STATUS(0);
    TIMCRED(0);
    ShowText("\r\nI'm Back!", 1, 1);
    return 13;
}

// F8. Ends the program (LEAVE), from GetKey or from inside a send that waits on the caller.
[[noreturn]] void ReturnToBbs() {
    WriteAnsi("\x1b[0;1;31m");
    ShowText("\r\n\r\nReturning You To The BBS", 1, 1);
    NoteCallEnd(CallEnd::OperatorReturn);
    WAIT(2);
    LEAVE();
}

int16_t OperatorChat() {
    if (session.chatActive != 0) return 0;
    DOCHAT();
    return 13;
}

// The minutes stay within the 16-bit field: a press at its limit saturates.
void AdjustTime(int16_t minutes) {
    const int32_t sum = int32_t(session.timeAdjustMinutes) + minutes;
    session.timeAdjustMinutes = int16_t(std::clamp<int32_t>(sum, std::numeric_limits<int16_t>::min(),
                                                            std::numeric_limits<int16_t>::max()));
}

}  // namespace

bool RunHotKey(uint16_t code, int16_t& result) {
    const auto* key = std::find_if(std::begin(kHotKeys), std::end(kHotKeys),
                                   [code](const HotKey& row) { return row.code == code; });
    if (key == std::end(kHotKeys)) return false;
    switch (key->action) {
        case Action::DosShell: result = DosShell(); break;
        case Action::ReturnToBbs: ReturnToBbs();
        case Action::OperatorChat: result = OperatorChat(); break;
        case Action::AnswerPage: result = kKeyAnswerPage; break;
        case Action::ShowPage:
            STATUS(key->argument);
            result = kKeyStatusChanged;
            break;
        case Action::AdjustTime:
            AdjustTime(key->argument);
            result = 0;
            break;
    }
    return true;
}

}  // namespace door
