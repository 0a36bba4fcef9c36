// The telnet filter: the input is a list of chunks, each a header byte and its bytes (count in
// the low 6 bits). A header with its top bit clear is a read from the peer (Receive); with it
// set the chunk is the door's bytes for the wire (Encode). The filter has made its offers
// (Start) before the first read.
//
// Properties: a stream split across reads filters as it does whole (a second filter is fed the
// same bytes one at a time); a read never gives more data bytes than it had; every answer is a
// whole three-byte negotiation; only the door's own options (echo, suppress go-ahead, binary)
// are ever switched on. The wire form of the door's bytes holds no bare 255: every 255 is
// doubled, nothing else changes, and a receiving filter gets the bytes back (CR LF and CR NUL
// as CR).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "host/line/telnet_filter.h"

namespace {

using namespace host::telnet;

bool WellFormedReplies(const std::string& reply) {
    if (reply.size() % 3 != 0) return false;
    for (size_t i = 0; i < reply.size(); i += 3) {
        const uint8_t verb = uint8_t(reply[i + 1]);
        if (uint8_t(reply[i]) != IAC || verb < WILL || verb > DONT) return false;
    }
    return true;
}

bool OnlyOwnOptions(const host::TelnetFilter& filter) {
    for (int option = 0; option < 256; ++option) {
        const bool local = option == OPT_ECHO || option == OPT_SGA || option == OPT_BINARY;
        const bool remote = option == OPT_SGA || option == OPT_BINARY;
        if (filter.LocalEnabled(uint8_t(option)) && !local) return false;
        if (filter.RemoteEnabled(uint8_t(option)) && !remote) return false;
    }
    return true;
}

// The door's bytes as a telnet receiver hands them on: the LF or NUL after a CR is dropped.
std::string AfterCrRule(const std::string& bytes) {
    std::string out;
    bool afterCr = false;
    for (char c : bytes) {
        const bool dropped = afterCr && (c == '\n' || c == '\0');
        afterCr = !dropped && c == '\r';
        if (!dropped) out.push_back(c);
    }
    return out;
}

void CheckEncode(const std::string& bytes) {
    std::string wire;
    host::TelnetFilter::Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wire);
    std::string undoubled;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (uint8_t(wire[i]) == IAC) {
            FUZZ_CHECK(i + 1 < wire.size() && uint8_t(wire[i + 1]) == IAC, "a bare 255 on the wire");
            ++i;
        }
        undoubled.push_back(wire[i]);
    }
    FUZZ_CHECK(undoubled == bytes, "the wire form changes more than the doubled 255s");

    host::TelnetFilter receiver;
    std::string data;
    std::string reply;
    receiver.Receive(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), data, reply);
    FUZZ_CHECK(reply.empty(), "plain data drew an answer");
    FUZZ_CHECK(data == AfterCrRule(bytes), "the door's bytes do not come back through a receiving filter");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::TelnetFilter whole;
    host::TelnetFilter split;
    FUZZ_CHECK(whole.Start() == split.Start(), "two fresh filters offer differently");
    std::string wholeData, wholeReply, splitData, splitReply;

    fuzz::ByteReader in(data, size);
    while (!in.AtEnd()) {
        const uint8_t header = in.Byte();
        const std::string bytes = in.Bytes(header & 0x3F);
        if (header & 0x80) {
            CheckEncode(bytes);
            continue;
        }
        const size_t dataBefore = wholeData.size();
        whole.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wholeData, wholeReply);
        for (char c : bytes) {
            const uint8_t byte = uint8_t(c);
            split.Receive(&byte, 1, splitData, splitReply);
        }
        FUZZ_CHECK(wholeData.size() - dataBefore <= bytes.size(), "a read gave more data than it had bytes");
        FUZZ_CHECK(wholeData == splitData, "data differs when the same bytes arrive one at a time");
        FUZZ_CHECK(wholeReply == splitReply, "answers differ when the same bytes arrive one at a time");
        FUZZ_CHECK(WellFormedReplies(wholeReply), "an answer is not a whole negotiation");
        FUZZ_CHECK(OnlyOwnOptions(whole), "an option the door does not take part in was switched on");
    }
    return 0;
}
