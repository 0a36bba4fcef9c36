// The key decoder: the input is a list of reads, each a header byte and the bytes read. The
// header's low 5 bits are the count of bytes, its top 3 bits how much time passed since the
// previous read (from none to seconds, around the 100 ms of a lone ESC). A read of no bytes
// is the terminal loop's wake-up at the decoder's deadline: Expire at PendingDeadline().
//
// Properties: a sequence split across reads decodes as it does whole (a second decoder is fed
// the same bytes one at a time, at the same times); after Expire at the deadline nothing is
// pending; no read gives more keys than it had bytes, nor an expiry more than one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/terminal/key_decoder.h"

namespace {

constexpr int64_t kGaps[8] = {0, 1'000, 50'000, 99'999, 100'000, 100'001, 250'000, 5'000'000};

size_t Drain(host::KeyDecoder& decoder, std::vector<uint16_t>& keys) {
    size_t n = 0;
    uint16_t key = 0;
    while (decoder.NextKey(key)) {
        keys.push_back(key);
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::KeyDecoder whole;
    host::KeyDecoder split;
    std::vector<uint16_t> wholeKeys;
    std::vector<uint16_t> splitKeys;

    fuzz::ByteReader in(data, size);
    int64_t now = 1'000'000;
    while (!in.AtEnd()) {
        const uint8_t header = in.Byte();
        now += kGaps[header >> 5];
        const std::string bytes = in.Bytes(header & 0x1F);
        if (bytes.empty()) {
            const int64_t deadline = whole.PendingDeadline();
            FUZZ_CHECK(deadline == split.PendingDeadline(), "the two decoders wait for different deadlines");
            if (deadline < 0) continue;
            now = std::max(now, deadline);
            whole.Expire(now);
            split.Expire(now);
            FUZZ_CHECK(whole.PendingDeadline() < 0, "a sequence is still pending after its deadline");
            FUZZ_CHECK(Drain(whole, wholeKeys) <= 1, "one expiry gave more than one key");
        } else {
            whole.Feed(bytes, now);
            for (char c : bytes) split.Feed(std::string(1, c), now);
            // Feed first expires what waited past its time: that may add one key.
            FUZZ_CHECK(Drain(whole, wholeKeys) <= bytes.size() + 1, "a read gave more keys than it had bytes");
        }
        Drain(split, splitKeys);
        FUZZ_CHECK(wholeKeys == splitKeys, "keys differ when the same bytes arrive one at a time");
    }
    return 0;
}
