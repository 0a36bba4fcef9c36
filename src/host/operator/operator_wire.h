// The messages between a door that offers its operator side (--operator PATH) and `velora
// attach PATH`. Ours, small and versioned: each message is a type byte, a 16-bit big-endian
// payload length and the payload. The door speaks first on every connection: Greeting
// ["velora door"], which tells a client that a door listens there (a client sends nothing to a
// socket that has not greeted it so), and Hello with its version. The client then opens with
// its own Hello, and the door may answer it with Refused and a reason.
//
//   door to client: Greeting [text], Hello [version], Refused [text], Screen [update],
//                   RunShell [directory], Goodbye [text]
//   client to door: Hello [version], Keys [16-bit key words], ShellEnded [1 started, 0 not]
//   or, instead of Hello, StatusQuery [status version], which the door answers with Status and
//   a close (operator_status.h)
//
// A Screen update is the cursor (row, column, visible), the rows to draw whole (32 bits) and
// runs of cells: row, column, count and count pairs of character and attribute. When the
// visible byte has bit 1 set as well, one more byte follows the head: the last row of a band
// from the top that moved up one row before the runs (the band's last row stays as it was),
// so that a scroll of the conversation costs the cells of one row. When bit 2 is set too, two
// more bytes follow the band's last row: the rows the band moved up (2 up to that last row)
// and the attribute of the blanks that fill the rows it opened at its bottom, so that a
// blank line and a line break scrolled at once cost what they show. An update of
// fewer bytes than that head (1 to 6) is characters typed at the cursor: each written where
// the cursor stands in the attribute of the last cell an update wrote, the cursor moving on
// along its row. Such an update goes in a short frame, a byte 0x80 + count and the characters
// with no length, so that the persona's typing costs 2 bytes a character on the socket
// (version 2).
//
// The door sends its first Screen (the whole frame) once the client's Hello has come, within
// 5 seconds of the connection. RunShell comes only after a Keys message with F5 in it. The
// client detaches by shutting down its sending side; the door closes its end once the slot
// is free again. A Goodbye always ends the door's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "drivers/keys.h"
#include "pc/backends.h"

namespace host::wire {

constexpr uint8_t kVersion = 2;
constexpr size_t kHeaderBytes = 3;
// The first byte of a short frame: characters typed at the cursor (see above).
constexpr uint8_t kTypedFrame = 0x80;
// A whole screen in one update is about 4 KB; nothing either side sends is longer.
constexpr size_t kMaxPayload = 8192;
// The detach key of `velora attach`: Ctrl-], a key the operator's side never uses.
constexpr uint16_t kDetachKey = drivers::kCtrlRightBracketKey.Word();
// The shell key, F5: an attached client runs a shell only for a press of its own.
constexpr uint16_t kShellKey = drivers::kF5.Word();

enum class Type : uint8_t {
    Hello = 1,
    Refused = 2,
    Screen = 3,
    RunShell = 4,
    Goodbye = 5,
    Keys = 6,
    ShellEnded = 7,
    StatusQuery = 8,   // client to door, in place of Hello (operator_status.h)
    Status = 9,        // door to client, the answer
    Greeting = 10,     // door to client, first on every connection
};

// The Greeting's payload: what a door says before anything else.
constexpr const char* kGreetingText = "velora door";

struct Message {
    Type type = Type::Hello;
    std::string payload;
};

std::string Encode(Type type, const std::string& payload = {});
std::string EncodeHello();
// The door's first message on every connection it takes (the Hello follows it).
std::string EncodeGreeting();
bool IsGreeting(const Message& message);
std::string EncodeKeys(const std::vector<uint16_t>& keys);
// What each side keeps beside the client's screen: the attribute of the last cell an update
// wrote (-1 before the first), the one characters typed at the cursor take.
struct UpdatePen {
    int attribute = -1;
};
// The update that turns a client showing previous into one showing next (everything when
// previous is null); empty when nothing changed. The pen is the door's copy of the client's.
std::string EncodeScreen(const pc::ScreenState* previous, const pc::ScreenState& next, UpdatePen& pen);
// Applies an update's payload to the screen; false (screen and pen unchanged) when it is
// malformed.
bool ApplyScreen(const std::string& payload, pc::ScreenState& screen, UpdatePen& pen);

// Cuts a byte stream into messages. A length beyond kMaxPayload is malformed.
class Reader {
public:
    enum class Result { None, Message, Malformed };
    void Feed(const uint8_t* data, size_t length);
    Result Next(Message& message);

private:
    std::string buffer_;
    size_t start_ = 0;
};

// The door's reading of one attached client: Hello with our version first, then keys and the
// shell's end. Anything else is malformed and ends the attach session.
class ClientInput {
public:
    enum class Event { None, Key, ShellEnded, Malformed };
    // Events waiting beyond this are dropped, as a full keyboard buffer drops keys.
    static constexpr size_t kMaxPending = 256;

    // Takes what arrived and reads every whole message in it at once, so that only a partial
    // message is ever kept.
    void Feed(const uint8_t* data, size_t length);
    // The next thing the client said; key holds a key word, started the shell's outcome.
    Event Next(uint16_t& key, bool& started);
    // Why the input was malformed, for the client's Goodbye.
    const std::string& reason() const { return reason_; }
    // The client has said Hello with our version.
    bool Greeted() const { return greeted_; }
    // The client asked for the door's status in place of Hello (operator_status.h); nothing
    // more is read from it.
    bool StatusAsked() const { return statusAsked_; }

private:
    struct Pending {
        Event event;
        uint16_t key;
        bool started;
    };
    void Fail(const std::string& reason);
    void Read(const Message& message);
    void Push(const Pending& pending);
    Reader reader_;
    bool greeted_ = false;
    bool statusAsked_ = false;
    bool failed_ = false;
    std::deque<Pending> pending_;
    std::string reason_;
};

}  // namespace host::wire
