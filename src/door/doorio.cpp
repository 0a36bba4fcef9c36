// DOORIO: writing to both screens, the key poll with the operator's hot-keys, and the two
// waits beside it (typing delay steps and the idle pass of a polling loop).

#include "door/doorio.h"

#include <algorithm>
#include <iterator>

#include "door/ascii_case.h"
#include "door/caller_keys.h"
#include "door/control_bytes.h"
#include "door/hotkeys.h"
#include "door/session.h"
#include "door/status_clock.h"
#include "door/time_left.h"
#include "drivers/console.h"
#include "drivers/keys.h"
#include "drivers/serial.h"
#include "pc/timer.h"

namespace door {
namespace {

constexpr pc::LocalMicros kDelayStep = kDelayStepMicros;   // one typing delay step
constexpr pc::LocalMicros kDelayCatchUp = 50000;       // a deadline further behind starts afresh
constexpr pc::LocalMicros kIdlePass = 10000;           // one empty pass of a polling loop
// A local key that has waited this long behind the caller's bytes goes before them.
constexpr pc::LocalMicros kLocalKeyPatience = 100000;
constexpr pc::LocalMicros kNoKeyWaiting = -1;
constexpr uint16_t kF8KeyWord = drivers::kF8.Word();
// Long work serves the door this often, as a send that waits on the caller does.
constexpr pc::LocalMicros kLongWorkService = 100000;

// Scan codes of the waiting keys that AfterLine serves at once: Home, End, PgDn, PgUp;
// F1 to F10 are tested as a range.
constexpr uint8_t kServedScanCodes[] = {drivers::kHome.scan, drivers::kEnd.scan, drivers::kPgDn.scan,
                                        drivers::kPgUp.scan};

struct DoorIoState {
    pc::LocalMicros delayDeadline = 0;
    bool delayRunning = false;
    pc::LocalMicros localKeySince = kNoKeyWaiting;   // when a caller byte first went before it
    bool polling = false;          // GetKey has run: the door is up
    // The quiet pass under way: when it began, and when the last idle wait ended.
    bool passUnderWay = false;
    pc::LocalMicros passBegan = 0;
    pc::LocalMicros idleEnded = 0;
    bool servingASend = false;     // inside ServeWhileSending
    bool longWorkServed = false;   // longWorkServedAt holds a time
    pc::LocalMicros longWorkServedAt = 0;
};

DoorIoState doorio;

bool ServedAfterLine(uint8_t scan) {
    if (scan >= drivers::kF1.scan && scan <= drivers::kF10.scan) return true;
    return std::find(std::begin(kServedScanCodes), std::end(kServedScanCodes), scan) != std::end(kServedScanCodes);
}

// Letters a to z come out as capitals until the chat engine keeps the case, except in chat.
int16_t CaseRule(int16_t code) {
    if (session.keepLowerCase == 0 && session.chatActive == 0 && IsAsciiLower(code)) return int16_t(AsciiUpper(char(code)));
    return code;
}

// The caller's byte comes before a local key, but not for ever: a caller who sends without a
// pause would otherwise keep the operator from every hot-key. A local key that has waited
// behind caller bytes for kLocalKeyPatience is taken first.
bool LocalKeyOverdue() {
    if (drivers::ConsoleKeyWaiting() == 0) {
        doorio.localKeySince = kNoKeyWaiting;
        return false;
    }
    const pc::LocalMicros now = pc::Now();
    if (doorio.localKeySince == kNoKeyWaiting) doorio.localKeySince = now;
    return now - doorio.localKeySince >= kLocalKeyPatience;
}

// The character code of a waiting local key, else the caller's next byte (one the key poll
// holds back first), else 0; nothing is taken. A local function key (code 0) or a NUL first in
// line makes a line break swallow nothing.
int16_t LookAhead() {
    if (drivers::ConsoleKeyWaiting() == 0) {
        const int16_t held = HeldCallerByte();
        if (held >= 0) return held;
    }
    return drivers::SerialPeekInput();
}

}  // namespace

void WriteBoth(const std::string& text) { drivers::ConsoleWrite(text); }

void WriteAnsi(const std::string& text) {
    if (session.ansiGraphics != 0) WriteBoth(text);
}

void ShowText(const std::string& text, int16_t bell, int16_t lineBreak) {
    WriteBoth(text);
    if (lineBreak == 1) NewLines(1);
    // The bell goes to the caller only; the local screen gets none.
    if (bell == 1 && session.localMode == 0) drivers::SerialSendByte(7);
}

void NewLines(int16_t count) {
    int16_t written = 0;
    do {
        WriteBoth("\r\n");
        AfterLine();
    } while (++written < count);
}

void AfterLine() {
    const uint16_t waiting = drivers::ConsoleKeyWaiting();
    if (waiting != 0 && ServedAfterLine(uint8_t(waiting >> 8))) (void)GetKey();
    if (session.pageLength != 0) return;
    // No paging: a line break swallows one key typed ahead, locally and from the caller.
    if (LookAhead() == 0) return;
    if (drivers::ConsoleKeyWaiting() != 0) (void)drivers::ConsoleReadKey();
    if (session.localMode == 0) DropCallerKey();
}

void EraseChars(int16_t count) {
    const int16_t times = count <= 1 ? int16_t(1) : count;
    std::string erase;
    erase.reserve(size_t(times) * 3);
    for (int16_t i = 0; i < times; ++i) erase += "\b \b";
    WriteBoth(erase);
}

void ClearScreens() {
    drivers::ConsoleClearWindow();
    if (session.localMode != 0) return;
    if (session.ansiGraphics != 0) {
        drivers::SerialSendString(session.clearScreenText);
    } else {
        drivers::SerialSendByte(12);   // form feed
    }
}

namespace {

int16_t PollKey() {
    // The caller's input first; the local keyboard waits for the next poll (unless a local key
    // has waited too long behind a caller who does not pause). A caller's letter whose UTF-8
    // bytes are still coming is not ready yet, and the local key goes first meanwhile.
    if (session.localMode == 0 && CallerKeyReady() && !LocalKeyOverdue()) {
        const int16_t key = TakeCallerKey();
        if (key <= 0) return 0;
        if (key == kDelete) return kBackspace;
        return CaseRule(key);
    }
    if (drivers::ConsoleKeyWaiting() == 0) return 0;
    doorio.localKeySince = kNoKeyWaiting;
    const uint16_t code = drivers::ConsoleReadKey();
    int16_t result = 0;
    if (RunHotKey(code, result)) return result;
    if (code >= 255) return 0;
    return CaseRule(int16_t(code));
}

}  // namespace

int16_t GetKey() {
    doorio.polling = true;
    TickClock();
    CheckTimeLeft();
    const int16_t key = PollKey();
    if (key != 0) doorio.passUnderWay = false;   // the next quiet pass is a pass of its own
    return key;
}

void ServeWhileSending() {
    if (!doorio.polling || doorio.servingASend) return;
    struct Serving {
        Serving() { doorio.servingASend = true; }
        ~Serving() { doorio.servingASend = false; }
    } serving;
    CheckTimeLeft();
    if (drivers::ConsoleKeyWaiting() != kF8KeyWord) return;
    int16_t ignored = 0;
    RunHotKey(drivers::ConsoleReadKey(), ignored);
}

void ServeDuringLongWork() {
    if (!doorio.polling) return;
    const pc::LocalMicros now = pc::Now();
    // A clock set back counts as time gone by.
    const pc::LocalMicros since = now - doorio.longWorkServedAt;
    if (doorio.longWorkServed && since >= 0 && since < kLongWorkService) return;
    doorio.longWorkServed = true;
    doorio.longWorkServedAt = now;
    ServeWhileSending();
}

void DelaySteps(int32_t steps) {
    if (steps <= 0) return;
    const pc::LocalMicros now = pc::Now();
    // The deadline carries over from the last pause, so that the pauses of a text do not add
    // up errors; after a longer break (output, a wait) it starts from now again.
    if (!doorio.delayRunning || doorio.delayDeadline < now - kDelayCatchUp) doorio.delayDeadline = now;
    doorio.delayRunning = true;
    doorio.delayDeadline += pc::LocalMicros(steps) * kDelayStep;
    pc::SleepUntil(doorio.delayDeadline);
}

int32_t IdleWait(int32_t maxPasses) {
    const int32_t most = std::max<int32_t>(maxPasses, 1);
    const pc::LocalMicros start = pc::Now();
    // A wait that follows the last one closely carries on its pass: an early wake-up that
    // brought no key left it unfinished. Time spent on anything else is no quiet.
    if (!doorio.passUnderWay || start - doorio.idleEnded >= kIdlePass) doorio.passBegan = start;
    doorio.passUnderWay = true;
    const pc::LocalMicros began = doorio.passBegan;
    pc::LocalMicros deadline = std::max(start, began + kIdlePass);
    if (most > 1) {
        // Besides input, everything a pass looks at (the status clock, the time left, the Enter
        // hold) counts whole seconds of the clock, so a longer wait ends at the next one.
        const pc::LocalMicros nextSecond = (start / 1000000 + 1) * 1000000;
        deadline = std::max(deadline, std::min(began + kIdlePass * most, nextSecond));
    }
    // A caller's letter whose last UTF-8 bytes have not come stands alone once its gap is over.
    const pc::LocalMicros sequenceDue = CallerKeyDue();
    if (sequenceDue != 0) deadline = std::max(start, std::min(deadline, sequenceDue));
    pc::IdleUntil(deadline);
    const pc::LocalMicros now = pc::Now();
    doorio.idleEnded = now;
    const pc::LocalMicros passes = std::min<pc::LocalMicros>((now - began) / kIdlePass, most);
    // The next pass begins where the counted ones end, and never longer ago than one pass (a
    // wait cut off at maxPasses does not hand its overshoot on).
    doorio.passBegan = std::max(began + passes * kIdlePass, now - kIdlePass + 1);
    return int32_t(passes);
}

void StartDelayRun() { doorio.delayRunning = false; }

void ResetDoorIo() { doorio = {}; }

}  // namespace door
