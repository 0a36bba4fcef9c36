// The caller's bytes as keys: a well-formed UTF-8 sequence is one key, every other byte its own.
#include "door/caller_keys.h"

#include <algorithm>
#include <cassert>
#include <array>
#include <iterator>

#include "door/doorio.h"
#include "drivers/serial.h"
#include "pc/timer.h"

namespace door {
namespace {

// The lead bytes of UTF-8 and what each calls for after it: how many continuation bytes, and
// the range the first of them must lie in (the later ones are always 80 to BF).
struct LeadRow {
    uint8_t first, last;
    uint8_t continuations;
    uint8_t secondLow, secondHigh;
};

constexpr LeadRow kLeadRows[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF},
    {0xE0, 0xE0, 2, 0xA0, 0xBF},   // below A0 the letter would fit in two bytes
    {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F},   // A0 and above are the surrogates, no letters
    {0xEE, 0xEF, 2, 0x80, 0xBF},
    {0xF0, 0xF0, 3, 0x90, 0xBF},   // below 90 the letter would fit in three bytes
    {0xF1, 0xF3, 3, 0x80, 0xBF},
    {0xF4, 0xF4, 3, 0x80, 0x8F},   // 90 and above lie past the last code point, 10FFFF
};

constexpr size_t kLongestSequence = 4;

const LeadRow* LeadRowOf(uint8_t byte) {
    const auto row = std::find_if(std::begin(kLeadRows), std::end(kLeadRows),
                                  [byte](const LeadRow& r) { return byte >= r.first && byte <= r.last; });
    return row == std::end(kLeadRows) ? nullptr : row;
}

bool Continues(const LeadRow& lead, size_t position, uint8_t byte) {
    if (position == 1) return byte >= lead.secondLow && byte <= lead.secondHigh;
    return byte >= 0x80 && byte <= 0xBF;
}

// What the held bytes make so far.
enum class Verdict {
    Nothing,    // nothing held, nothing in the driver
    Waiting,    // a lead byte and the start of its sequence: the rest may still come
    Sequence,   // a whole well-formed sequence: one key
    Single,     // the first held byte is a key of its own
};

struct CallerKeysState {
    std::array<uint8_t, kLongestSequence> held{};
    size_t count = 0;
    pc::LocalMicros due = 0;   // while Waiting: when the lead byte stops waiting
    bool dropped = false;      // the first key of the held bytes was swallowed by a line break
};

CallerKeysState keys;

bool DriverHasByte() { return drivers::SerialReceiveEmpty() == 0; }

// One byte from the driver onto the held bytes; false when the driver gave none (a lost
// carrier gives -1 should its exit return).
bool Pull() {
    const int16_t byte = drivers::SerialReceiveByte();
    if (byte < 0) return false;
    // Bytes are pulled only while they may still make a sequence, never past the longest.
    assert(keys.count < keys.held.size());
    keys.held[keys.count++] = uint8_t(byte);
    keys.due = pc::Now() + kSequenceGapMicros;
    return true;
}

Verdict Judge() {
    const LeadRow* lead = LeadRowOf(keys.held[0]);
    if (lead == nullptr) return Verdict::Single;
    for (size_t i = 1; i < keys.count; ++i) {
        if (!Continues(*lead, i, keys.held[i])) return Verdict::Single;
    }
    return keys.count == size_t(1 + lead->continuations) ? Verdict::Sequence : Verdict::Waiting;
}

// Takes bytes from the driver until the held bytes make a key or the driver has no more.
Verdict Settle() {
    for (;;) {
        if (keys.count == 0 && (!DriverHasByte() || !Pull())) return Verdict::Nothing;
        const Verdict verdict = Judge();
        if (verdict != Verdict::Waiting) return verdict;
        if (DriverHasByte() && Pull()) continue;
        // The rest of the sequence has not come in time: the lead byte stands alone.
        if (pc::Now() >= keys.due) return Verdict::Single;
        return Verdict::Waiting;
    }
}

// The first n held bytes are handed out.
void Remove(size_t n) {
    assert(n <= keys.count);
    std::copy(keys.held.begin() + std::ptrdiff_t(n), keys.held.begin() + std::ptrdiff_t(keys.count), keys.held.begin());
    keys.count -= n;
    keys.dropped = false;
}

// The key the settled bytes make, removed from the held bytes.
int16_t Take(Verdict verdict) {
    if (verdict == Verdict::Sequence) {
        Remove(keys.count);
        return kKeyUtf8Character;
    }
    const int16_t byte = keys.held[0];
    Remove(1);
    return byte;
}

}  // namespace

bool CallerKeyReady() {
    for (;;) {
        const Verdict verdict = Settle();
        if (verdict == Verdict::Nothing || verdict == Verdict::Waiting) return false;
        if (!keys.dropped) return true;
        (void)Take(verdict);   // the key a line break swallowed while it was still coming
    }
}

int16_t TakeCallerKey() {
    if (!CallerKeyReady()) return -1;
    return Take(Settle());
}

bool CallerBytesWaiting() { return keys.count > 0 || DriverHasByte(); }

int16_t TakeCallerByte() {
    if (keys.count == 0) return drivers::SerialReceiveByte();
    const int16_t byte = keys.held[0];
    Remove(1);
    return byte;
}

int16_t HeldCallerByte() { return keys.count > 0 ? int16_t(keys.held[0]) : int16_t(-1); }

void DropCallerKey() {
    if (keys.dropped) return;   // one key is already on its way out
    const Verdict verdict = Settle();
    if (verdict == Verdict::Nothing) return;
    if (verdict == Verdict::Waiting) {
        keys.dropped = true;
        return;
    }
    (void)Take(verdict);
}

int64_t CallerKeyDue() { return keys.count > 0 && Judge() == Verdict::Waiting ? keys.due : 0; }

void ResetCallerKeys() { keys = CallerKeysState{}; }

}  // namespace door
