// Register sequences against the serial hardware models: the input is a list of operations,
// each an operation byte and its arguments, on a machine with pc::InstallSerialHardware and a
// scripted caller line (the UARTs at the four COM addresses, the 8259, the DigiBoard at
// D000:320 and the extended serial BIOS behind INT 14h). Besides plain port and memory reads
// and writes there are the steps a driver takes: write a named DigiBoard control field, post
// an adapter command, map a bank, put a byte in a channel's transmit buffer, install a receive
// interrupt handler; and what the world does: bytes arrive, time passes, clear-to-send
// changes, the carrier drops.
//
// Properties: no model reads or writes outside its memory (AddressSanitizer watches that); a
// UART's receive FIFO never holds more than 16 bytes; its interrupt identification keeps bits
// 4 and 5 clear; its line status shows data ready exactly when the FIFO holds a byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "pc/bios/bios.h"
#include "pc/bus.h"
#include "pc/serial/digiboard.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"
#include "pc/serial/uart16550.h"

namespace {

constexpr uint16_t kComBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t kWindow = 0xD000;
constexpr uint16_t kDigiPort = 0x320;

// The control fields a driver touches, as offsets in the window.
constexpr uint16_t kGlobalFields[] = {pc::digi::kBankRequest, pc::digi::kBankWanted, pc::digi::kCmdHead,
                                      pc::digi::kCmdTail,     pc::digi::kCmdStart,   pc::digi::kCmdLimit};
constexpr uint16_t kChannelFields[] = {pc::digi::TX_HEAD,  pc::digi::TX_TAIL,       pc::digi::TX_START,
                                       pc::digi::TX_LIMIT, pc::digi::RX_HEAD,       pc::digi::RX_TAIL,
                                       pc::digi::RX_START, pc::digi::RX_LIMIT,      pc::digi::BANK,
                                       pc::digi::RX_EMPTY_MARK, pc::digi::MODEM_STATUS};

// The INT 14h functions, so that most calls hit one the BIOS serves.
constexpr uint8_t kBiosFunctions[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08,
                                      0x09, 0x0A, 0x1E, 0x20, 0xF4, 0xFB, 0xFC, 0x07};

uint16_t ChannelBlock(int channel) {
    return uint16_t(pc::digi::kChannelBlocks + pc::digi::kChannelBlockSize * channel);
}

// A receive handler as a driver installs it: it reads what the UARTs on its interrupt line
// have (bounded, as a handler must not loop for ever) and ends the interrupt.
void ServeUarts(int first, int second) {
    for (int com : {first, second}) {
        const uint16_t base = kComBases[com];
        for (int n = 0; n < 32 && (pc::PortIn(uint16_t(base + pc::uart::IIR)) & pc::uart::IIR_NO_INT) == 0; ++n) {
            pc::PortIn(uint16_t(base + pc::uart::LSR));
            pc::PortIn(uint16_t(base + pc::uart::RBR));
            pc::PortIn(uint16_t(base + pc::uart::MSR));
        }
    }
    pc::PortOut(0x20, 0x20);
}
void Irq4Handler() { ServeUarts(0, 2); }
void Irq3Handler() { ServeUarts(1, 3); }

void CheckUarts() {
    const pc::SerialDevices devices = pc::InstalledSerialDevices();
    for (pc::Uart16550* uart : devices.uarts) {
        if (uart == nullptr) continue;
        FUZZ_CHECK(uart->ReceiveFifoCount() <= pc::uart::kFifoSize,
                   "receive FIFO holds " + std::to_string(uart->ReceiveFifoCount()));
    }
}

void UartRead(int com, uint16_t reg) {
    const uint8_t value = pc::PortIn(uint16_t(kComBases[com] + reg));
    pc::Uart16550* uart = pc::InstalledSerialDevices().uarts[com];
    if (uart == nullptr || (uart->LineControl() & pc::uart::LCR_DLAB)) return;
    if (reg == pc::uart::IIR) FUZZ_CHECK((value & 0x30) == 0, "IIR bits 4 and 5 set");
    if (reg == pc::uart::LSR) {
        FUZZ_CHECK(((value & pc::uart::LSR_DATA_READY) != 0) == (uart->ReceiveFifoCount() > 0),
                   "line status data ready disagrees with the FIFO");
    }
}

// Maps a bank the way a driver does: post the request, signal on the I/O port, let the
// adapter's processor run.
void MapBank(uint8_t bank) {
    pc::MemWrite8(kWindow, pc::digi::kBankWanted, bank);
    pc::MemWrite8(kWindow, pc::digi::kBankRequest, 1);
    pc::PortOut(kDigiPort, 0x00);
    pc::PortOut(kDigiPort, 0x80);
    pc::ServicePoint();
}

void PostCommand(fuzz::ByteReader& in) {
    const uint16_t head = pc::MemRead16(kWindow, pc::digi::kCmdHead);
    for (uint16_t i = 0; i < 4; ++i) pc::MemWrite8(kWindow, uint16_t(head + i), in.Byte());
    uint16_t next = uint16_t(head + 4);
    if (next > pc::MemRead16(kWindow, pc::digi::kCmdLimit)) next = pc::MemRead16(kWindow, pc::digi::kCmdStart);
    pc::MemWrite16(kWindow, pc::digi::kCmdHead, next);
}

// Writes a control field: the field's value itself, or (top bit of the selector) the value it
// holds moved by a small signed step, the way heads and tails move.
void WriteField(fuzz::ByteReader& in) {
    const uint8_t selector = in.Byte();
    const uint8_t index = selector & 0x7F;
    uint16_t offset;
    if (index < sizeof kGlobalFields / sizeof kGlobalFields[0]) {
        offset = kGlobalFields[index];
    } else {
        const int channel = (index >> 4) & 7;
        offset = uint16_t(ChannelBlock(channel) + kChannelFields[(index & 15) % 11]);
    }
    uint16_t value;
    if (selector & 0x80) {
        value = uint16_t(pc::MemRead16(kWindow, offset) + int8_t(in.Byte()));
    } else {
        value = in.Word();
    }
    pc::MemWrite16(kWindow, offset, value);
}

// Puts bytes in a channel's transmit buffer at its head, as the driver's send does.
void SendOnChannel(fuzz::ByteReader& in) {
    const uint8_t selector = in.Byte();
    const int channel = selector & 7;
    const uint16_t block = ChannelBlock(channel);
    MapBank(pc::MemRead8(kWindow, uint16_t(block + pc::digi::BANK)));
    const int count = 1 + (selector >> 3);
    uint16_t head = pc::MemRead16(kWindow, uint16_t(block + pc::digi::TX_HEAD));
    const uint16_t start = pc::MemRead16(kWindow, uint16_t(block + pc::digi::TX_START));
    const uint16_t limit = pc::MemRead16(kWindow, uint16_t(block + pc::digi::TX_LIMIT));
    for (int i = 0; i < count && !in.AtEnd(); ++i) {
        pc::MemWrite8(kWindow, head, in.Byte());
        head = uint16_t(head + 1);
        if (head > limit) head = start;
    }
    pc::MemWrite16(kWindow, uint16_t(block + pc::digi::TX_HEAD), head);
}

void CallBios(fuzz::ByteReader& in) {
    pc::Regs regs;
    const uint8_t selector = in.Byte();
    regs.ax = in.Word();
    regs.set_ah((selector & 0x80) ? selector : kBiosFunctions[selector & 15]);
    regs.bx = in.Word();
    regs.cx = in.Word();
    regs.dx = uint16_t(in.Byte());
    pc::Int14(regs);
}

void Vectors(uint8_t selector) {
    switch (selector & 7) {
    case 0: pc::DosSetVector(0x0C, Irq4Handler); break;
    case 1: pc::DosSetVector(0x0B, Irq3Handler); break;
    case 2: pc::DosSetVector(0x0C, nullptr); break;
    case 3: pc::DosSetVector(0x0B, nullptr); break;
    case 4: pc::EnableInterrupts(); break;
    case 5: pc::DisableInterrupts(); break;
    default: pc::ServicePoint(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MachineOptions options;
    options.withTerminal = false;
    options.withLine = true;
    fuzz::Machine machine(options);
    sim::ScriptedLine& line = *machine.line;

    fuzz::ByteReader in(data, size);
    while (!in.AtEnd()) {
        const uint8_t op = in.Byte();
        switch (op % 18) {
        case 0: {
            const uint8_t sel = in.Byte();
            UartRead(sel & 3, uint16_t((sel >> 2) & 7));
            break;
        }
        case 1: {
            const uint8_t sel = in.Byte();
            pc::PortOut(uint16_t(kComBases[sel & 3] + ((sel >> 2) & 7)), in.Byte());
            break;
        }
        case 2: {
            const uint8_t sel = in.Byte();
            const uint16_t port = uint16_t(0x20 + (sel & 1));
            if (sel & 2) pc::PortOut(port, in.Byte());
            else pc::PortIn(port);
            break;
        }
        case 3: {
            const uint8_t sel = in.Byte();
            if (sel & 1) pc::PortOut(kDigiPort, in.Byte());
            else FUZZ_CHECK((pc::PortIn(kDigiPort) & 0xF0) == 0, "DigiBoard port shows more than a bank");
            break;
        }
        case 4: pc::MemRead8(kWindow, in.Word()); break;
        case 5: {
            const uint16_t offset = in.Word();
            pc::MemWrite8(kWindow, offset, in.Byte());
            break;
        }
        case 6: pc::MemRead16(kWindow, in.Word()); break;
        case 7: {
            const uint16_t offset = in.Word();
            pc::MemWrite16(kWindow, offset, in.Word());
            break;
        }
        case 8: WriteField(in); break;
        case 9: PostCommand(in); break;
        case 10: line.AddInput(machine.clock.Now(), in.Bytes(in.Byte() & 0x3F)); break;
        case 11: {
            const uint8_t sel = in.Byte();
            const pc::LocalMicros by = sim::Millis(sel & 0x7F);
            if (sel & 0x80) machine.clock.IdleUntil(machine.clock.Now() + by);
            else machine.clock.Advance(by);
            pc::ServicePoint();
            break;
        }
        case 12: {
            const uint8_t sel = in.Byte();
            if (sel == 0xFF) line.HangUpAt(machine.clock.Now());
            else line.SetClearToSend((sel & 1) != 0);
            break;
        }
        case 13: CallBios(in); break;
        case 14: Vectors(in.Byte()); break;
        case 15: {
            const uint16_t port = in.Word();
            const uint8_t sel = in.Byte();
            if (sel & 1) pc::PortOut(port, in.Byte());
            else pc::PortIn(port);
            break;
        }
        case 16: MapBank(in.Byte()); break;
        default: SendOnChannel(in); break;
        }
        CheckUarts();
    }
    return 0;
}
