// The operator wire format: framing, screen updates and the door's checks of what a client
// sends. Nothing here touches a descriptor, so the door's side can be fuzzed as it is.
#include "host/operator/operator_wire.h"

#include "host/operator/operator_status.h"

namespace host::wire {
namespace {

constexpr size_t kScreenHead = 7;   // cursor row, column, visible, redraw rows (4)
constexpr size_t kRunHead = 3;      // row, column, count

void AppendRun(std::string& out, const pc::ScreenState& screen, int row, int column, int count) {
    out += char(row);
    out += char(column);
    out += char(count);
    for (int k = 0; k < count; ++k) {
        const pc::Cell& cell = screen.At(row, column + k);
        out += char(cell.ch);
        out += char(cell.attr);
    }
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

std::string EncodeKeys(const std::vector<uint16_t>& keys) {
    std::string payload;
    for (uint16_t key : keys) {
        payload += char(key >> 8);
        payload += char(key & 0xFF);
    }
    return Encode(Type::Keys, payload);
}

std::string EncodeScreen(const pc::ScreenState* previous, const pc::ScreenState& next) {
    std::string runs;
    for (int row = 0; row < pc::kScreenRows; ++row) {
        const bool whole = previous == nullptr || (next.redrawRows >> row & 1) != 0;
        int column = 0;
        while (column < pc::kScreenColumns) {
            if (!whole && previous->At(row, column) == next.At(row, column)) {
                ++column;
                continue;
            }
            int end = column + 1;
            while (end < pc::kScreenColumns && (whole || !(previous->At(row, end) == next.At(row, end)))) ++end;
            AppendRun(runs, next, row, column, end - column);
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
    payload += char(next.cursorVisible ? 1 : 0);
    for (int shift = 24; shift >= 0; shift -= 8) payload += char(next.redrawRows >> shift & 0xFF);
    return Encode(Type::Screen, payload + runs);
}

bool ApplyScreen(const std::string& payload, pc::ScreenState& screen) {
    if (payload.size() < kScreenHead) return false;
    const auto byte = [&payload](size_t i) { return uint8_t(payload[i]); };
    pc::ScreenState next = screen;
    if (byte(0) >= pc::kScreenRows || byte(1) >= pc::kScreenColumns || byte(2) > 1) return false;
    next.cursorRow = byte(0);
    next.cursorColumn = byte(1);
    next.cursorVisible = byte(2) == 1;
    next.redrawRows = uint32_t(byte(3)) << 24 | uint32_t(byte(4)) << 16 | uint32_t(byte(5)) << 8 | byte(6);
    size_t at = kScreenHead;
    while (at < payload.size()) {
        if (payload.size() - at < kRunHead) return false;
        const int row = byte(at), column = byte(at + 1), count = byte(at + 2);
        at += kRunHead;
        if (row >= pc::kScreenRows || count == 0 || column + count > pc::kScreenColumns) return false;
        if (payload.size() - at < size_t(count) * 2) return false;
        for (int k = 0; k < count; ++k, at += 2) next.At(row, column + k) = pc::Cell{byte(at), byte(at + 1)};
    }
    screen = next;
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
