// The conversation loop: the caller's lines screened, answered, and the silences nudged.
#include "chat/conversation.h"

#include <algorithm>
#include <climits>

#include "chat/chat_log.h"
#include "chat/farewell.h"
#include "chat/random.h"
#include "chat/reflect.h"
#include "chat/respond.h"
#include "chat/texts.h"
#include "chat/typing.h"
#include "chat/settings.h"
#include "door/ascii_case.h"
#include "door/control_bytes.h"
#include "door/doorio.h"
#include "door/echo.h"
#include "door/timing.h"

namespace chat {

ConversationState conversation;

namespace {

constexpr int16_t kBlank = 32;
constexpr int32_t kWrapEvery = 68;
constexpr int32_t kHoldSeconds = 6;
constexpr int16_t kBlankLinePauseSeconds = 4;
constexpr int32_t kNudgesBeforeGivingUp = 3;

template <size_t N>
const char* Pick(const std::array<const char*, N>& table) {
    Reseed();
    const int32_t n = std::clamp(DrawOneTo(static_cast<int32_t>(N)), 1, static_cast<int32_t>(N));
    return table[static_cast<size_t>(n - 1)];
}

void StartNewLine() {
    conversation.lineBuffer.clear();
    conversation.inputColumn = 0;
}

void WeirdCharacterRemark() {
    door::NewLines(1);
    door::WriteAnsi(kPersonaColour);
    TypeText(Pick(kWeirdRemarks), TypingStyle::Plain);
    door::WriteAnsi(kCallerColour);
    door::NewLines(2);
    StartNewLine();
}

// Counts the quiet pass under way, once: polls that an early wake-up brings within the same
// pass (a telnet command, a byte that carries no key) are no passes of their own.
void SilenceStep() {
    ConversationState& s = conversation;
    if (s.passCounted != 0) return;
    s.passCounted = 1;
    if (s.idlePolls < INT32_MAX) ++s.idlePolls;   // with a threshold of 0 or less it only counts
    if (s.idlePolls != settings.typingSpeed) return;
    ++s.nudgeCount;
    door::WriteAnsi(kPersonaColour);
    if (s.nudgeCount == kNudgesBeforeGivingUp) {
        door::ShowText(kGiveUpShown, 0, 1);
        WriteLog(kGiveUpLogged);
        Farewell();
    }
    const std::string nudge = Pick(kNudges);
    door::ShowText("", 0, 1);
    WriteLog(nudge);
    TypeText(nudge, TypingStyle::Plain);
    door::WriteAnsi(kCallerColour);
    door::NewLines(2);
    s.idlePolls = 0;
}

void BlankLineRemark() {
    door::WriteAnsi(kPersonaColour);
    const std::string remark = Pick(kBlankLineRemarks);
    door::WAIT(kBlankLinePauseSeconds);
    WriteLog(remark);
    TypeText(remark, TypingStyle::Remark);
    door::NewLines(2);
    StartNewLine();
    door::WriteAnsi(kCallerColour);
}

void AnswerTurn() {
    ConversationState& s = conversation;
    WriteLog(s.lineBuffer);
    const std::string reflected = ReflectLine(s.lineBuffer);
    door::WriteAnsi(kPersonaColour);
    door::NewLines(1);
    const std::string answer = ChooseResponse(s.lineBuffer, reflected);
    WriteLog(LoggedResponse());
    TypeText(answer, TypingStyle::Answer);
    door::NewLines(1);
    door::WriteAnsi(kCallerColour);
    StartNewLine();
    door::NewLines(1);
}


// A comma early in the line keeps what follows it, a later one what precedes it.
void CommaRule(std::string& line) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) return;
    const auto p = comma + 1;
    const auto t = 2 * line.size() / 5;
    line = p < t ? line.substr(comma + 1) : line.substr(0, comma);
}

void EndOfLine() {
    ConversationState& s = conversation;
    if (door::AsciiUpper(s.lineBuffer).find("BYE") != std::string::npos) {
        WriteLog(s.lineBuffer);
        WriteLog("Bye");
        Farewell();
    }
    s.lineBuffer = door::AsciiLower(s.lineBuffer);
    CommaRule(s.lineBuffer);
    if (s.lineBuffer == std::string(1, '\r')) {
        BlankLineRemark();
    } else {
        AnswerTurn();
    }
}

// The Enter that ends a line is held until a second Enter or until the hold runs out; false
// while the pass's key is to be dropped. The deadline is kept on the door's continuous clock
// (seconds since 1970), so a hold that spans midnight ends on time like any other.
bool EnterHold(int16_t& c) {
    ConversationState& s = conversation;
    for (;;) {
        if (c == door::kEnter) ++s.enterCount;
        if (s.enterCount != 1 && s.enterCount != 2) s.holdDeadline = door::GETTIME() + kHoldSeconds;
        if (s.enterCount == 1) {
            if (door::GETTIME() < s.holdDeadline) return false;
            c = door::kEnter;
            continue;
        }
        if (s.enterCount == 2) s.enterCount = 0;
        return true;
    }
}

void Screen(int16_t c) {
    ConversationState& s = conversation;
    if (!EnterHold(c)) return;
    if (c > 126) c = 1;
    if (c < 32 && c != 0 && c != door::kBackspace && c != door::kEnter) {
        WeirdCharacterRemark();
        return;
    }
    if (c == 0) {
        SilenceStep();
        return;
    }
    if (c == door::kBackspace && s.inputColumn >= 2) {
        door::EraseChars(1);
        --s.inputColumn;
        s.lineBuffer.pop_back();
        return;
    }
    ++s.inputColumn;
    if (s.inputColumn % kWrapEvery == 0) s.inputWrapPending = 1;
    if (s.inputWrapPending == 1 && c == kBlank) {
        door::ShowText("", 0, 1);
        s.inputColumn = 0;
        s.inputWrapPending = 0;
        s.lineBuffer += ' ';
        return;
    }
    s.idlePolls = 0;
    s.nudgeCount = 0;
    door::ChatChar(c);   // may turn a blank into an Enter once the operator's chat set a wrap
    s.lineBuffer += static_cast<char>(c);
    if (c == door::kEnter) EndOfLine();
}

}  // namespace

void ResetConversation() { conversation = ConversationState{}; }

void ConversationPass() {
    ConversationState& s = conversation;
    const int16_t key = door::GetKey();
    if (key != 0) s.passCounted = 0;   // the next empty poll begins a pass of its own
    Screen(key);
    if (key != 0) return;
    // Nothing came: idle. Silence is counted by the clock: the wait gives the quiet passes of
    // 10 ms that went by (none when something woke the door before the pass was over), never
    // more than are left before the silence threshold, so the nudge comes at the same pass as
    // ever. Passes are counted as they begin: this poll counted the one under way, the wait's
    // count adds those begun since but the last, and the next poll counts that one.
    const bool silenceCounts = s.enterCount == 0;
    const int32_t speed = settings.typingSpeed;
    const int32_t room = silenceCounts && speed > s.idlePolls ? speed - s.idlePolls : door::kMostIdlePasses;
    const int32_t passes = door::IdleWait(std::min(room, door::kMostIdlePasses));
    if (passes == 0) return;
    s.passCounted = 0;
    if (silenceCounts) s.idlePolls = int32_t(std::min<int64_t>(int64_t(s.idlePolls) + passes - 1, INT32_MAX));
}

void ConversationLoop() {
    for (;;) ConversationPass();
}

}  // namespace chat
