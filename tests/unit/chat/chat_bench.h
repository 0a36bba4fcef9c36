// A bench for the chat engine's routines: the stand-in PC booted on a virtual clock and a
// scripted keyboard, a temporary directory with the persona files, a local session with ANSI
// colours, and a scripted generator in place of the engine's own.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chat/conversation.h"
#include "chat/random.h"
#include "chat/respond.h"
#include "chat/chat_reset.h"
#include "chat/settings.h"
#include "chat/typing.h"
#include "chat/velora.h"
#include "door/session.h"
#include "door/timing.h"
#include "drivers/console.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "support/host_files.h"
#include "support/session.h"
#include "support/sim.h"
#include "support/temporary_directory.h"

namespace chattest {

// Lines joined with CR LF after each.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The log's lines without their CR LF (a line's own CR stays).
inline std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", from)) {
        lines.push_back(log.substr(from, at - from));
        from = at + 2;
    }
    if (from < log.size()) lines.push_back(log.substr(from));
    return lines;
}

// What the caller types at the local keyboard: each text's characters at one offset.
struct Typed {
    pc::LocalMicros at;
    std::string text;
};

// A local session with the standard files, the typing speed, the keys and the generator.
inline sim::SessionOptions ChatSession(const std::string& typingSpeed, const std::vector<Typed>& typed,
                                       chat::RandomSource* random) {
    sim::ConfigFile config;
    config.typingSpeed = typingSpeed;
    sim::SessionOptions options;
    options.files = sim::StandardFiles(sim::DropFile{}, config);
    for (const Typed& t : typed) {
        for (unsigned char c : t.text) options.keys.push_back({t.at, uint16_t(c)});
    }
    options.random = random;
    options.timeLimit = sim::Seconds(120);
    return options;
}

// The five lines every call's log begins with, for the standard files at the default start.
inline std::vector<std::string> LogHeader(const std::string& greeting = "What'cha need, John?") {
    return {"", "", "12-22-2026 14:05:00 JOHN SMITH", "Hi, This is Velora... *<{:-)", greeting};
}

class ChatBench {
public:
    explicit ChatBench(const std::map<std::string, std::string>& files = {})
        : clock_(sim::DefaultStart()), terminal_(clock_) {
        for (const auto& [name, bytes] : files) WriteFile(name, bytes);

        pc::Backends backends;
        backends.clock = &clock_;
        backends.terminal = &terminal_;
        backends.files = &sim::HostFileSystem();
        backends.workDirectory = directory_;
        pc::BootMachine(backends);

        chat::ResetChatLayer();   // the engine, the door layer and its drivers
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

        chat::settings.personaName = "Velora";
        chat::settings.typingSpeed = 0;
        chat::SetRandomSource(&random);
        start_ = clock_.Now();
    }

    ~ChatBench() {
        chat::SetRandomSource(nullptr);
        pc::ShutdownMachine();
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
    // Time passing outside the engine (output on its way, another routine's work).
    void Advance(pc::LocalMicros by) { clock_.Advance(by); }
    // A key from the local keyboard at an offset from the start of the bench.
    void KeyAt(pc::LocalMicros offset, uint16_t keyWord) { terminal_.AddKey(start_ + offset, keyWord); }

    const pc::ScreenState& Screen() const { return pc::VideoScreen(); }
    std::string Row(int row) const { return sim::ScreenRowText(Screen(), row); }

    sim::ScriptedRandom random{{}, 0.0};

private:
    sim::SimClock clock_;
    sim::ScriptedTerminal terminal_;
    sim::TemporaryDirectory temporary_{"chat"};
    const std::string& directory_ = temporary_.path();
    pc::LocalMicros start_ = 0;
};

}  // namespace chattest
