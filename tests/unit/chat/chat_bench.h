// A bench for the chat engine's routines: the stand-in PC booted on a virtual clock and a
// scripted keyboard, a temporary directory with the persona files, a local session with ANSI
// colours, and a scripted generator in place of the engine's own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chat/conversation.h"
#include "chat/random.h"
#include "chat/respond.h"
#include "chat/typing.h"
#include "chat/velora.h"
#include "door/session.h"
#include "door/timing.h"
#include "drivers/console.h"
#include "pc/bios.h"
#include "pc/machine.h"
#include "support/session.h"
#include "support/sim.h"

namespace chattest {

// Lines joined with CR LF after each.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class ChatBench {
public:
    explicit ChatBench(const std::map<std::string, std::string>& files = {})
        : clock_(sim::DefaultStart()), terminal_(clock_) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velora-chat-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
        for (const auto& [name, bytes] : files) WriteFile(name, bytes);

        pc::Backends backends;
        backends.clock = &clock_;
        backends.terminal = &terminal_;
        backends.workDirectory = directory_;
        pc::BootMachine(backends);

        door::ResetDoorLayer();
        door::InitClock();
        door::DoorSession& s = door::session;
        s.localMode = 1;
        s.ansiGraphics = 1;
        s.pageLength = 24;
        s.keepLowerCase = 1;
        s.minutesRemaining = 60;
        s.sessionStart = door::GETTIME();
        s.userName = "JOHN SMITH";
        s.firstName = "John";
        s.lastName = "Smith";
        s.bbsName = "Test Board";
        s.sysopName = "Jane Doe";
        drivers::ConsoleSetLocalFlag(&s.localMode);

        chat::personaName = "Velora";
        chat::typingSpeed = 0;
        chat::ResetConversation();
        chat::ResetTyping();
        chat::ResetResponses();
        chat::SetRandomSource(&random);
        start_ = clock_.Now();
    }

    ~ChatBench() {
        chat::SetRandomSource(nullptr);
        pc::ShutdownMachine();
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
    }

    ChatBench(const ChatBench&) = delete;
    ChatBench& operator=(const ChatBench&) = delete;

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream out(std::filesystem::path(directory_) / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(std::filesystem::path(directory_) / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool HasFile(const std::string& name) const {
        return std::filesystem::exists(std::filesystem::path(directory_) / name);
    }

    // Typing delay steps (100 microseconds each) spent since the bench started.
    int64_t StepsSoFar() { return (clock_.Now() - start_) / 100; }
    // A key from the local keyboard at an offset from the start of the bench.
    void KeyAt(pc::LocalMicros offset, uint16_t keyWord) { terminal_.AddKey(start_ + offset, keyWord); }

    const pc::ScreenState& Screen() const { return pc::VideoScreen(); }
    std::string Row(int row) const { return sim::ScreenRowText(Screen(), row); }

    sim::ScriptedRandom random{{}, 0.0};

private:
    sim::SimClock clock_;
    sim::ScriptedTerminal terminal_;
    std::string directory_;
    pc::LocalMicros start_ = 0;
};

}  // namespace chattest
