// The main program: start-up, greeting, and the run that every way out returns from.
#include "chat/velora.h"

#include <algorithm>

#include "chat/conversation.h"
#include "chat/chat_log.h"
#include "chat/farewell.h"
#include "chat/random.h"
#include "chat/chat_reset.h"
#include "chat/settings.h"
#include "chat/texts.h"
#include "chat/typing.h"
#include "door/ascii_case.h"
#include "door/call_events.h"
#include "door/config.h"
#include "door/doorio.h"
#include "door/files.h"
#include "door/numbers.h"
#include "door/program_run.h"
#include "door/session.h"
#include "door/sysop_messages.h"
#include "door/timing.h"

namespace chat {

namespace {

// Leading blanks dropped, letters a to z upper-cased; nothing else is trimmed.
std::string ConfigPath(const std::string& commandTail) {
    const auto first = commandTail.find_first_not_of(' ');
    std::string path = first == std::string::npos ? std::string() : commandTail.substr(first);
    return door::AsciiUpper(path);
}

// Steps 1 to 6: the door layer comes up and the engine takes its three configuration lines.
// There is no error trap yet: a failure here is an orderly stop with a message.
void BringUpDoor(const std::string& commandTail) {
    try {
        door::ReadConfig(ConfigPath(commandTail));
        door::INITDOOR();
        const door::ChatEngineLines lines = door::HandOverChatEngineLines();
        settings.personaName = lines.personaName;
        door::NewLines(2);
        settings.typingSpeed = door::DecimalValue32(lines.typingSpeed);
    } catch (const door::RuntimeFailure& failure) {
        door::StartupFailure("\r\n\r\n" + std::string(failure.what()) + "\r\n", 0);
    }
}

// Steps 8 to 22: log header, introduction, greeting, and the conversation.
[[noreturn]] void Converse() {
    const door::DoorSession& s = door::session;
    door::WriteAnsi(kIntroColour);
    WriteLog("");
    WriteLog("");
    WriteLog(door::DateText() + " " + door::TimeOfDayText() + " " + MaskedForLog(s.userName));
    door::ShowText("Hi,  This is " + settings.personaName + "... *<{:-)", 0, 1);
    WriteLog("Hi, This is " + settings.personaName + "... *<{:-)");
    door::NewLines(1);
    door::WriteAnsi(kPersonaColour);
    Reseed();
    const int32_t n = std::clamp(DrawOneTo(10), 1, 10);
    const std::string greeting = GreetingText(n, s.firstName);
    WriteLog(GreetingText(n, MaskedForLog(s.firstName)));
    door::AnnounceCallStart();
    TypeText(greeting, TypingStyle::Greeting);
    door::NewLines(2);
    door::WriteAnsi(kCallerColour);
    door::session.keepLowerCase = 1;   // from now on the caller's letters come as typed
    ConversationLoop();
}

}  // namespace

int RunVelora(const std::string& commandTail, const door::HostSettings& host) {
    return door::RunToProgramEnd([&] {
        ResetChatLayer();
        door::session.host = host;
        BringUpDoor(commandTail);
        // The error trap: from here on any run-time failure returns the caller to the BBS.
        try {
            Converse();
        } catch (const door::RuntimeFailure& failure) {
            // The caller and the local screen see only "Returning to"; the sysop's logs say why.
            door::NoteCallEnd(door::CallEnd::Failure);
            door::ReportFailureToSysop(failure.what());
            door::LEAVE();
        }
    });
}

}  // namespace chat
