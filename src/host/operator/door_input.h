// The attach client's reading of what a door sends: its Greeting and Hello (or a refusal)
// first, then screen updates, shell requests and a goodbye, or a refusal of our Hello. Nothing here touches a descriptor, so the client's
// side can be fuzzed as it is. Whatever listens at the path might not be a door at all, so
// nothing it sends reaches the terminal raw: texts come out with their control bytes shown,
// and a shell request is taken only in answer to an F5 the operator typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/operator/operator_wire.h"
#include "pc/backends.h"

namespace host::wire {

// The text with every byte outside printable ASCII made visible: C0 controls and DEL as ^@
// to ^_ and ^?, the rest as \xNN (and a backslash as \\), cut to at most kMaxShownText bytes
// (its end then shown as "...").
constexpr size_t kMaxShownText = 300;
std::string VisibleText(std::string_view text);

class DoorInput {
public:
    enum class Event {
        None,
        Greeted,    // the door's Greeting, then its Hello of our version
        Refused,    // text(): the reason; nothing follows
        Screen,     // screen() has changed
        RunShell,   // directory(): where the door runs
        Goodbye,    // text(): the door's farewell; nothing follows
        Malformed,  // text(): what was wrong; nothing follows
    };

    void Feed(const uint8_t* data, size_t length);
    // The next thing the door said, or None until more arrives.
    Event Next();

    // The operator typed F5: the door may ask once more for a shell.
    void ShellKeySent() { ++shellKeys_; }

    const pc::ScreenState& screen() const { return screen_; }
    pc::ScreenState& screen() { return screen_; }
    // Shown as it is safe to show (VisibleText).
    const std::string& text() const { return text_; }
    // As the door sent it: only compared with the door's own directory, never shown.
    const std::string& directory() const { return directory_; }

private:
    Event End(Event event, std::string text);
    Event Read(const Message& message);

    Reader reader_;
    bool identified_ = false;   // the door's Greeting has come
    bool greeted_ = false;
    bool ended_ = false;
    size_t shellKeys_ = 0;
    pc::ScreenState screen_;
    UpdatePen pen_;   // as the door's updates left it
    std::string text_;
    std::string directory_;
};

}  // namespace host::wire
