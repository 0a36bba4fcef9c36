// The input-epoch rule, the same for every serial device that takes the caller's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "pc/bios/bios.h"
#include "pc/serial/digiboard.h"
#include "pc/serial/extended_serial_bios.h"
#include "pc/serial/uart16550.h"

namespace {

// A line that counts its reads and reports an input epoch the test moves.
class EpochLine : public pc::Line {
public:
    size_t Read(uint8_t* buffer, size_t capacity) override {
        ++reads;
        const size_t n = std::min(capacity, pending.size());
        std::copy_n(pending.begin(), n, buffer);
        pending.erase(0, n);
        return n;
    }
    void Write(const uint8_t*, size_t) override {}
    bool Carrier() override { return true; }
    uint64_t InputEpoch() const override { return epoch; }
    std::string pending;
    uint64_t epoch = 1;
    int reads = 0;
};

// One device, listening on the line; Look is what the door's polling does to it.
struct Device {
    std::shared_ptr<void> keep;
    std::function<void()> look;
};

Device ListeningUart(EpochLine& line) {
    using namespace pc::uart;
    auto uart = std::make_shared<pc::Uart16550>(&line);
    uart->Out(0x3F8 + FCR, 0xC1);   // FIFOs on: room for both bytes
    uart->Out(0x3F8 + MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    return {uart, [uart] { uart->Service(); }};
}

Device ListeningDigiBoard(EpochLine& line) {
    using namespace pc::digi;
    auto board = std::make_shared<pc::DigiBoard>(&line);
    // Command: raise DTR on channel 0.
    const uint8_t command[] = {CMD_MODEM_LINES, 0, MODEM_LINE_DTR, 0};
    for (uint16_t i = 0; i < kCommandSize; ++i) board->Write(kCommandArea + i, command[i]);
    board->Write(kCmdHead, uint8_t((kCommandArea + kCommandSize) & 0xFF));
    board->Write(kCmdHead + 1u, uint8_t((kCommandArea + kCommandSize) >> 8));
    return {board, [board] { board->Service(); }};
}

Device ListeningBios(EpochLine& line) {
    auto bios = std::make_shared<pc::ExtendedSerialBios>(&line);
    return {bios, [bios] {
                pc::Regs regs;
                regs.ax = uint16_t(pc::ebios::COUNT_WAITING << 8);
                bios->Call(regs);
            }};
}

// Every register or memory access is a service point, and the BIOS is asked at every poll:
// a line found empty is asked again only once its input epoch has moved, bytes that came with
// the move are taken at once, and a read that came back short counts as finding it empty.
TEST(LineReceiver, EveryDeviceAsksAnEmptyLineAgainOnlyAfterItsEpochMoves) {
    const struct {
        const char* name;
        Device (*make)(EpochLine&);
    } devices[] = {{"UART", ListeningUart}, {"DigiBoard", ListeningDigiBoard}, {"extended BIOS", ListeningBios}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        EpochLine line;
        Device device = d.make(line);
        device.look();
        device.look();
        const int first = line.reads;
        EXPECT_GE(first, 1);
        line.pending = "hi";
        device.look();
        EXPECT_EQ(line.reads, first);   // nothing has said that input may have come
        line.epoch = 2;
        device.look();
        EXPECT_TRUE(line.pending.empty());
        const int afterBytes = line.reads;
        EXPECT_GT(afterBytes, first);
        device.look();
        device.look();
        EXPECT_LE(line.reads, afterBytes + 1);   // found empty again at epoch 2
    }
}

}  // namespace
