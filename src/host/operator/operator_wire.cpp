// The operator wire format: framing, screen updates and the door's checks of what a client
// sends. Nothing here touches a descriptor, so the door's side can be fuzzed as it is.
#include "host/operator/operator_wire.h"

#include <cstring>
#include <optional>

#include "door/status.h"
#include "host/operator/operator_status.h"

namespace host::wire {
namespace {

constexpr size_t kScreenHead = 7;   // cursor row, column, visible, redraw rows (4)
constexpr uint8_t kVisible = 1;     // in the visible byte
constexpr uint8_t kScrolled = 2;    // in the visible byte: the band's last row follows the head
constexpr uint8_t kScrolledRows = 4;   // with kScrolled: the rows it moved and their blank follow
// The band a scroll moves: the conversation rows above the status area.
constexpr int kScrollBand = door::kFirstStatusRow;
// A scroll pays when it leaves this many rows fewer with changes (it costs a byte, and the
// band's last row is then mostly new).
constexpr int kRowsAScrollSaves = 2;
constexpr size_t kRunHead = 3;      // row, column, count

void AppendRun(std::string& out, const pc::ScreenState& screen, int row, int column, int count, UpdatePen& pen) {
    out += char(row);
    out += char(column);
    out += char(count);
    for (int k = 0; k < count; ++k) {
        const pc::Cell& cell = screen.At(row, column + k);
        out += char(cell.ch);
        out += char(cell.attr);
        pen.attribute = cell.attr;
    }
}

// A cell is its two bytes, so rows compare as memory.
static_assert(sizeof(pc::Cell) == 2);
bool SameCells(const pc::Cell* a, const pc::Cell* b) {
    return std::memcmp(a, b, pc::kScreenColumns * sizeof(pc::Cell)) == 0;
}

bool SameRow(const pc::ScreenState& a, const pc::ScreenState& b, int row) {
    return SameCells(&a.At(row, 0), &b.At(row, 0));
}

// How a band moved: up lines rows (0: not at all); with more than one, the rows it opens are
// blanked in the attribute blank, with one the last row stays as it was.
struct BandMove {
    int lines = 0;
    uint8_t blank = 0;
};

// Moves rows lines to last up by lines rows (see BandMove).
void MoveUp(pc::ScreenState& screen, int last, const BandMove& move) {
    for (int row = 0; row <= last; ++row) {
        const int from = row + move.lines;
        if (from > last && move.lines == 1) continue;
        for (int column = 0; column < pc::kScreenColumns; ++column) {
            screen.At(row, column) = from <= last ? screen.At(from, column) : pc::Cell{' ', move.blank};
        }
    }
}

// Whether next is previous with the conversation rows moved up some rows, as good as: far fewer
// rows differ that way than as they stand. The rows a move of more than one opens count as
// blank in the attribute of the band's last cell.
BandMove ScrolledUp(const pc::ScreenState& previous, const pc::ScreenState& next) {
    int asTheyStand = 0;
    for (int row = 0; row < kScrollBand; ++row) {
        if (!SameRow(previous, next, row)) ++asTheyStand;
    }
    // Typing changes a row or two: not worth looking further.
    if (asTheyStand <= kRowsAScrollSaves + 1) return {};
    const int last = kScrollBand - 1;
    const uint8_t blank = next.At(last, pc::kScreenColumns - 1).attr;
    const pc::Cell blankCell{' ', blank};
    BandMove best;
    int fewest = asTheyStand;
    for (int lines = 1; lines <= last; ++lines) {
        int differ = 0;
        for (int row = 0; row <= last && differ < fewest; ++row) {
            const int from = row + lines;
            bool same = false;
            if (from <= last || lines == 1) {
                same = SameCells(&previous.At(from <= last ? from : row, 0), &next.At(row, 0));
            } else {
                same = true;
                for (int column = 0; column < pc::kScreenColumns && same; ++column) same = next.At(row, column) == blankCell;
            }
            if (!same) ++differ;
        }
        if (differ < fewest) {
            fewest = differ;
            best = BandMove{lines, blank};
        }
    }
    return fewest + kRowsAScrollSaves <= asTheyStand ? best : BandMove{};
}

// The characters typed at the client's cursor in the pen's attribute that make next of
// previous, when that is all that changed (see the header); empty otherwise.
std::string TypedAtCursor(const pc::ScreenState& previous, const pc::ScreenState& next, int attribute) {
    const int row = previous.cursorRow;
    const int from = previous.cursorColumn;
    const int count = next.cursorColumn - from;
    if (next.redrawRows != 0 || next.cursorRow != row || next.cursorVisible != previous.cursorVisible) return {};
    if (attribute < 0 || count < 1 || size_t(count) >= kScreenHead) return {};
    for (int other = 0; other < pc::kScreenRows; ++other) {
        if (other != row && !SameRow(previous, next, other)) return {};
    }
    for (int column = 0; column < pc::kScreenColumns; ++column) {
        if (column >= from && column < from + count) continue;
        if (!(previous.At(row, column) == next.At(row, column))) return {};
    }
    std::string typed;
    for (int column = from; column < from + count; ++column) {
        if (next.At(row, column).attr != attribute) return {};
        typed += char(next.At(row, column).ch);
    }
    return typed;
}

}  // namespace

std::string Encode(Type type, const std::string& payload) {
    std::string out;
    out.reserve(kHeaderBytes + payload.size());
    out += char(type);
    out += char(payload.size() >> 8 & 0xFF);
    out += char(payload.size() & 0xFF);
    out += payload;
    return out;
}

std::string EncodeHello() { return Encode(Type::Hello, std::string(1, char(kVersion))); }

std::string EncodeGreeting() { return Encode(Type::Greeting, kGreetingText); }

bool IsGreeting(const Message& message) { return message.type == Type::Greeting && message.payload == kGreetingText; }

std::string EncodeKeys(const std::vector<uint16_t>& keys) {
    std::string payload;
    for (uint16_t key : keys) {
        payload += char(key >> 8);
        payload += char(key & 0xFF);
    }
    return Encode(Type::Keys, payload);
}

std::string EncodeScreen(const pc::ScreenState* previous, const pc::ScreenState& next, UpdatePen& pen) {
    if (previous != nullptr) {
        const std::string typed = TypedAtCursor(*previous, next, pen.attribute);
        if (!typed.empty()) return char(kTypedFrame | typed.size()) + typed;
    }
    std::optional<pc::ScreenState> scrolled;   // made only for a scroll: a screen is 4 kB
    const BandMove move = previous != nullptr && next.redrawRows == 0 ? ScrolledUp(*previous, next) : BandMove{};
    if (move.lines > 0) {
        scrolled = *previous;
        MoveUp(*scrolled, kScrollBand - 1, move);
        previous = &*scrolled;
    }
    const bool scroll = scrolled.has_value();
    const bool rows = move.lines > 1;
    std::string runs;
    for (int row = 0; row < pc::kScreenRows; ++row) {
        const bool whole = previous == nullptr || (next.redrawRows >> row & 1) != 0;
        if (!whole && SameRow(*previous, next, row)) continue;
        int column = 0;
        while (column < pc::kScreenColumns) {
            if (!whole && previous->At(row, column) == next.At(row, column)) {
                ++column;
                continue;
            }
            int end = column + 1;
            while (end < pc::kScreenColumns && (whole || !(previous->At(row, end) == next.At(row, end)))) ++end;
            AppendRun(runs, next, row, column, end - column, pen);
            column = end;
        }
    }
    const bool cursorSame = previous != nullptr && previous->cursorRow == next.cursorRow &&
                            previous->cursorColumn == next.cursorColumn &&
                            previous->cursorVisible == next.cursorVisible;
    if (runs.empty() && cursorSame && next.redrawRows == 0) return "";
    std::string payload;
    payload += char(next.cursorRow);
    payload += char(next.cursorColumn);
    payload += char((next.cursorVisible ? kVisible : 0) | (scroll ? kScrolled : 0) | (rows ? kScrolledRows : 0));
    for (int shift = 24; shift >= 0; shift -= 8) payload += char(next.redrawRows >> shift & 0xFF);
    if (scroll) payload += char(kScrollBand - 1);
    if (rows) {
        payload += char(move.lines);
        payload += char(move.blank);
    }
    return Encode(Type::Screen, payload + runs);
}

bool ApplyScreen(const std::string& payload, pc::ScreenState& screen, UpdatePen& pen) {
    const auto byte = [&payload](size_t i) { return uint8_t(payload[i]); };
    if (payload.size() < kScreenHead) {
        // Characters typed at the cursor, which stays on its row.
        const int row = screen.cursorRow, from = screen.cursorColumn, count = int(payload.size());
        if (pen.attribute < 0 || count == 0 || from + count >= pc::kScreenColumns) return false;
        const auto attribute = uint8_t(pen.attribute);
        for (int k = 0; k < count; ++k) screen.At(row, from + k) = pc::Cell{byte(size_t(k)), attribute};
        screen.cursorColumn = from + count;
        screen.redrawRows = 0;
        return true;
    }
    pc::ScreenState next = screen;
    if (byte(0) >= pc::kScreenRows || byte(1) >= pc::kScreenColumns || byte(2) > (kVisible | kScrolled | kScrolledRows)) {
        return false;
    }
    if ((byte(2) & kScrolledRows) != 0 && (byte(2) & kScrolled) == 0) return false;
    next.cursorRow = byte(0);
    next.cursorColumn = byte(1);
    next.cursorVisible = (byte(2) & kVisible) != 0;
    next.redrawRows = uint32_t(byte(3)) << 24 | uint32_t(byte(4)) << 16 | uint32_t(byte(5)) << 8 | byte(6);
    size_t at = kScreenHead;
    if ((byte(2) & kScrolled) != 0) {
        if (payload.size() <= at || byte(at) == 0 || byte(at) >= pc::kScreenRows) return false;
        const int last = byte(at);
        BandMove move{1, 0};
        ++at;
        if ((byte(2) & kScrolledRows) != 0) {
            // A move of two rows or more, within the band, and the attribute its opened rows get.
            if (payload.size() - at < 2 || byte(at) < 2 || byte(at) > last) return false;
            move = BandMove{byte(at), byte(at + 1)};
            at += 2;
        }
        MoveUp(next, last, move);
    }
    int lastAttribute = pen.attribute;
    while (at < payload.size()) {
        if (payload.size() - at < kRunHead) return false;
        const int row = byte(at), column = byte(at + 1), count = byte(at + 2);
        at += kRunHead;
        if (row >= pc::kScreenRows || count == 0 || column + count > pc::kScreenColumns) return false;
        if (payload.size() - at < size_t(count) * 2) return false;
        for (int k = 0; k < count; ++k, at += 2) next.At(row, column + k) = pc::Cell{byte(at), byte(at + 1)};
        lastAttribute = byte(at - 1);
    }
    screen = next;
    pen.attribute = lastAttribute;
    return true;
}

void Reader::Feed(const uint8_t* data, size_t length) {
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(reinterpret_cast<const char*>(data), length);
}

Reader::Result Reader::Next(Message& message) {
    const size_t available = buffer_.size() - start_;
    if (available == 0) return Result::None;
    const auto first = uint8_t(buffer_[start_]);
    if ((first & kTypedFrame) != 0) {
        const size_t count = first & ~kTypedFrame;
        if (count == 0 || count >= kScreenHead) return Result::Malformed;
        if (available < 1 + count) return Result::None;
        message.type = Type::Screen;
        message.payload.assign(buffer_, start_ + 1, count);
        start_ += 1 + count;
        return Result::Message;
    }
    if (available < kHeaderBytes) return Result::None;
    const size_t length = size_t(uint8_t(buffer_[start_ + 1])) << 8 | uint8_t(buffer_[start_ + 2]);
    if (length > kMaxPayload) return Result::Malformed;
    if (available < kHeaderBytes + length) return Result::None;
    message.type = Type(uint8_t(buffer_[start_]));
    message.payload.assign(buffer_, start_ + kHeaderBytes, length);
    start_ += kHeaderBytes + length;
    if (start_ > kMaxPayload) {   // keep the buffer from growing with what was read
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return Result::Message;
}

void ClientInput::Feed(const uint8_t* data, size_t length) {
    if (failed_ || statusAsked_) return;   // after a status question nothing more is read
    reader_.Feed(data, length);
    Message message;
    while (!failed_ && !statusAsked_) {
        const Reader::Result result = reader_.Next(message);
        if (result == Reader::Result::None) return;
        if (result == Reader::Result::Malformed) return Fail("a message too long");
        Read(message);
    }
}

void ClientInput::Fail(const std::string& reason) {
    failed_ = true;
    reason_ = reason;
    pending_.clear();
}

void ClientInput::Push(const Pending& pending) {
    if (pending_.size() < kMaxPending) pending_.push_back(pending);
}

void ClientInput::Read(const Message& message) {
    if (!greeted_) {
        if (message.type == Type::StatusQuery) {
            if (!StatusQueryWellFormed(message.payload)) return Fail("another version of velora who");
            statusAsked_ = true;
            return;
        }
        if (message.type != Type::Hello || message.payload.size() != 1) return Fail("no greeting");
        if (uint8_t(message.payload[0]) != kVersion) return Fail("another version of velora attach");
        greeted_ = true;
        return;
    }
    switch (message.type) {
    case Type::Keys:
        if (message.payload.size() % 2 != 0) return Fail("a broken key message");
        for (size_t i = 0; i < message.payload.size(); i += 2) {
            const uint16_t word = uint16_t(uint8_t(message.payload[i]) << 8 | uint8_t(message.payload[i + 1]));
            if (word != 0) Push({Event::Key, word, false});
        }
        return;
    case Type::ShellEnded:
        if (message.payload.size() != 1 || uint8_t(message.payload[0]) > 1) return Fail("a broken shell message");
        Push({Event::ShellEnded, 0, message.payload[0] == 1});
        return;
    default:
        return Fail("an unknown message");
    }
}

ClientInput::Event ClientInput::Next(uint16_t& key, bool& started) {
    if (failed_) return Event::Malformed;
    if (pending_.empty()) return Event::None;
    const Pending next = pending_.front();
    pending_.pop_front();
    key = next.key;
    started = next.started;
    return next.event;
}

}  // namespace host::wire
