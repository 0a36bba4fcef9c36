// Bytes per character while the persona types: the stand-in PC booted in-process on the real
// clock with a local screen, chat::TypeText of answers at a fast typing speed, and every frame
// the machine presents both drawn by the terminal renderer (what a local or attached terminal
// gets) and encoded as the operator socket's screen update (what `velora attach` gets, header
// included). Counted, not timed: the figures are the same on every machine.
//   - within a row: a 58-character answer typed from the start of a fresh row, no typo (the
//     random source hands out values below 0.9, so no wrong letter is ever made);
//   - whole answers: 40 answers of different lengths one after another, no typo, each ended
//     with a line break, so that the conversation area fills and then scrolls at every answer
//     (the scroll redraws the rows whose text moved);
//   - a conversation: 40 turns of the caller's line and an answer, each followed by a blank
//     line, so that every present after the area is full scrolls two rows.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/random.h"
#include "chat/settings.h"
#include "chat/typing.h"
#include "door/doorio.h"
#include "host/operator/operator_wire.h"
#include "host/terminal/renderer.h"
#include "inprocess/door_fixture.h"
#include "pc/machine.h"
#include "support/stats.h"

namespace {

using namespace bench;

// Draws every frame both ways and counts the bytes.
class CountingTerminal : public pc::Terminal {
public:
    void Present(const pc::ScreenState& screen) override {
        terminalBytes += renderer_.Frame(screen).size();
        socketBytes += host::wire::EncodeScreen(sent_ ? &*sent_ : nullptr, screen, pen_).size();
        sent_ = screen;
        sent_->redrawRows = 0;
    }
    bool PollKey(uint16_t&) override { return false; }
    bool RunShell(const std::string&) override { return false; }

    size_t terminalBytes = 0;
    size_t socketBytes = 0;

private:
    host::Renderer renderer_;
    std::optional<pc::ScreenState> sent_;
    host::wire::UpdatePen pen_;
};

// Values below 0.9, each handed out twice (a character's pause, then its typo test).
class NoTypos : public chat::RandomSource {
public:
    void Seed(double) override {}
    double Next() override { return 0.1 + 0.7 * double(draws_++ / 2 % 7) / 7.0; }

private:
    long draws_ = 0;
};

const std::string kAnswer = "Why do you say you love me? Tell me more about it, please.";
const std::vector<std::string> kAnswers = {
    "Why do you say you love me? Tell me more about it, please.",
    "Hmm.",
    "I'm Velora! I run this chat when the sysop is out.",
    "Same old, same old. What's new with you?",
    "Time is relative. Especially on The Velvet Lounge BBS.",
    "Oh, you like something? Do tell!",
    "That's a deep question.",
};
constexpr int kAnswerCount = 40;

struct Figure {
    double terminal;
    double socket;
};

Figure PerCharacter(CountingTerminal& terminal, size_t characters, size_t terminal0, size_t socket0) {
    return Figure{double(terminal.terminalBytes - terminal0) / double(characters),
                  double(terminal.socketBytes - socket0) / double(characters)};
}

Figure WithinARow(CountingTerminal& terminal) {
    NoTypos random;
    chat::SetRandomSource(&random);
    door::NewLines(1);
    pc::PresentScreen();
    const size_t t0 = terminal.terminalBytes, s0 = terminal.socketBytes;
    chat::TypeText(kAnswer, chat::TypingStyle::Answer);
    pc::PresentScreen();
    chat::SetRandomSource(nullptr);
    return PerCharacter(terminal, kAnswer.size(), t0, s0);
}

// A conversation as the door has it: the caller's line shown at once (a frame of its own) and
// two line breaks, the answer typed and two more, so that each present scrolls two rows.
Figure Conversation(CountingTerminal& terminal) {
    NoTypos random;
    chat::SetRandomSource(&random);
    pc::PresentScreen();
    const size_t t0 = terminal.terminalBytes, s0 = terminal.socketBytes;
    size_t characters = 0;
    for (int i = 0; i < kAnswerCount; ++i) {
        const std::string line = "what is your name";
        door::WriteBoth(line);
        door::NewLines(2);
        pc::PresentScreen();
        const std::string& answer = kAnswers[size_t(i) % kAnswers.size()];
        chat::TypeText(answer, chat::TypingStyle::Answer);
        door::NewLines(2);
        characters += line.size() + answer.size();
    }
    pc::PresentScreen();
    chat::SetRandomSource(nullptr);
    return PerCharacter(terminal, characters, t0, s0);
}

Figure WholeAnswers(CountingTerminal& terminal) {
    NoTypos random;
    chat::SetRandomSource(&random);
    pc::PresentScreen();
    const size_t t0 = terminal.terminalBytes, s0 = terminal.socketBytes;
    size_t characters = 0;
    for (int i = 0; i < kAnswerCount; ++i) {
        const std::string& answer = kAnswers[size_t(i) % kAnswers.size()];
        chat::TypeText(answer, chat::TypingStyle::Answer);
        door::NewLines(1);
        characters += answer.size();
    }
    pc::PresentScreen();
    chat::SetRandomSource(nullptr);
    return PerCharacter(terminal, characters, t0, s0);
}

}  // namespace

int main() {
    try {
        CountingTerminal terminal;
        DoorFixture door(false, &terminal);
        chat::settings.typingSpeed = 10;
        door::ResetDoorIo();
        const Figure row = WithinARow(terminal);
        const Figure whole = WholeAnswers(terminal);
        const Figure talk = Conversation(terminal);
        std::printf("screen bytes per character: within a row %.2f (terminal) %.2f (socket); whole answers %.2f / "
                    "%.2f; conversation %.2f / %.2f\n",
                    row.terminal, row.socket, whole.terminal, whole.socket, talk.terminal, talk.socket);
        Row("Bytes per typed character, terminal, within a row", "<= 4", Fixed(row.terminal, 2), Verdict(row.terminal <= 4));
        Row("Bytes per typed character, operator socket, within a row", "<= 4", Fixed(row.socket, 2),
            Verdict(row.socket <= 4));
        Row("Bytes per typed character, terminal, whole answers with line break and scroll", "-",
            Fixed(whole.terminal, 2), "info");
        Row("Bytes per typed character, operator socket, whole answers with line break and scroll", "-",
            Fixed(whole.socket, 2), "info");
        Row("Bytes per typed character, terminal, a conversation (caller's line, answer, blank lines; two-row scrolls)",
            "<= 4", Fixed(talk.terminal, 2), Verdict(talk.terminal <= 4));
        Row("Bytes per typed character, operator socket, a conversation (two-row scrolls)", "<= 4",
            Fixed(talk.socket, 2), Verdict(talk.socket <= 4));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "screen bytes: %s\n", failure.what());
        return 1;
    }
    return 0;
}
