// The "STANDARD" interface: an 8250-family UART through its registers, the master 8259 and
// a receive ring filled by the UART's interrupt.
#include <algorithm>
#include <cassert>

#include "drivers/serial.h"
#include "drivers/serial_state.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/timer.h"

namespace drivers {
namespace {

// UART register offsets and bits.
constexpr uint16_t RBR = 0, THR = 0, DLL = 0, IER = 1, DLM = 1, IIR = 2, FCR = 2, LCR = 3, MCR = 4, LSR = 5,
                   MSR = 6;
constexpr uint8_t IER_RECEIVED_DATA = 0x01;
constexpr uint8_t IIR_NOT_A_UART = 0x30;        // bits 4 and 5 read 0 on a UART
constexpr uint8_t FCR_FIFO_TRIGGER_14 = 0xC1;   // FIFOs on, receive trigger at 14 bytes
constexpr uint8_t LCR_WORD_LENGTH = 0x03;
constexpr uint8_t LCR_PARITY_EVEN = 0x18;       // parity on, even
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR_RTS_OUT2 = 0x0B;
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t MSR_CTS = 0x10;

// The master 8259.
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kNonSpecificEoi = 0x20;

constexpr uint32_t kDivisorClock = 115200;
constexpr int64_t kWaitStep = 10'000;   // microseconds between looks while waiting to send

// The two standard ports; indexes 2 and 3 take their base and IRQ from the configuration.
struct StandardPort {
    uint16_t base;
    int16_t irq;
};
constexpr StandardPort kStandardPorts[] = {{0x3F8, 4}, {0x2F8, 3}};
constexpr int16_t kLowestIrq = 2, kHighestIrq = 7;

uint16_t NextRingPosition(uint16_t position) {
    return uint16_t(position + 1 == kRingEnd ? kRingStart : position + 1);
}

bool UartPresent() {
    SerialDriverState& s = SerialState();
    const uint8_t kept = pc::PortIn(s.lcr);
    pc::PortOut(s.lcr, kept | LCR_WORD_LENGTH);
    const uint8_t second = pc::PortIn(s.lcr);
    pc::PortOut(s.lcr, kept);
    if ((second & LCR_WORD_LENGTH) == 0) return false;
    return (pc::PortIn(s.iir) & IIR_NOT_A_UART) == 0;
}

// Waits until the status port shows the bit, idling in short steps, while the send's budget
// lasts. False when the budget ran out.
bool WaitForStatus(uint16_t port, uint8_t bit, SendBudget& budget) {
    if (pc::PortIn(port) & bit) return true;
    if (!budget.started) {
        budget.started = true;
        budget.deadline = pc::Now() + kSendWaitLimit;
    }
    while (true) {
        const pc::LocalMicros now = pc::Now();
        if (now >= budget.deadline) return false;
        pc::SleepUntil(std::min(now + kWaitStep, budget.deadline));
        if (pc::PortIn(port) & bit) return true;
    }
}

void UartReceiveInterrupt() {
    SerialDriverState* s = &SerialState();
    if (s->handlerArmed) {
        do {
            const uint8_t byte = pc::PortIn(s->rbr);
            // A full ring keeps its oldest bytes; what arrives beyond them is dropped.
            assert(s->ringWrite < kRingEnd && s->ringRead < kRingEnd);
            const uint16_t next = NextRingPosition(s->ringWrite);
            if (next != s->ringRead) {
                s->ringBuffer[s->ringWrite] = byte;
                s->ringWrite = next;
            }
        } while (pc::PortIn(s->lsr) & LSR_DATA_READY);
    }
    pc::PortOut(kPicCommand, kNonSpecificEoi);
}

}  // namespace

UartPortKind UartPortKindOf(int16_t portIndex) {
    if (portIndex == 0 || portIndex == 1) return UartPortKind::Standard;
    if (portIndex == 2 || portIndex == 3) return UartPortKind::Configured;
    return UartPortKind::None;
}

bool UartIrqUsable(int16_t irq) { return irq >= kLowestIrq && irq <= kHighestIrq; }

int16_t SerialOpenUart(int16_t portIndex, uint16_t rate, int16_t irq, uint16_t base) {
    SerialDriverState& s = SerialState();
    pc::DisableInterrupts();
    s.handlerArmed = true;
    pc::EnableInterrupts();

    s.interfaceType = InterfaceType::Uart;
    s.portIndex = portIndex;
    s.baudRate = rate;
    s.irq = irq;
    s.customBase = base;
    s.ringRead = kRingStart;
    s.ringWrite = kRingStart;

    uint16_t uartBase = 0;
    int16_t portIrq = 0;
    const UartPortKind kind = UartPortKindOf(portIndex);
    if (kind == UartPortKind::Standard) {
        uartBase = kStandardPorts[portIndex].base;
        portIrq = kStandardPorts[portIndex].irq;
    } else if (kind == UartPortKind::Configured && UartIrqUsable(irq)) {
        uartBase = base;
        portIrq = irq;
    } else {
        return 1;
    }
    s.vector = uint8_t(portIrq + 8);
    s.picMask = uint8_t(1u << portIrq);

    s.uartBase = uartBase;
    s.rbr = uint16_t(uartBase + RBR);
    s.ier = uint16_t(uartBase + IER);
    s.iir = uint16_t(uartBase + IIR);
    s.lcr = uint16_t(uartBase + LCR);
    s.mcr = uint16_t(uartBase + MCR);
    s.lsr = uint16_t(uartBase + LSR);
    s.msr = uint16_t(uartBase + MSR);

    if (!UartPresent()) return 1;

    s.savedVector = pc::DosGetVector(s.vector);
    pc::DosSetVector(s.vector, UartReceiveInterrupt);

    pc::PortOut(uint16_t(uartBase + FCR), FCR_FIFO_TRIGGER_14);
    pc::PortOut(s.mcr, MCR_DTR_RTS_OUT2);
    pc::PortOut(s.ier, IER_RECEIVED_DATA);

    pc::PortOut(kPicMask, pc::PortIn(kPicMask) & uint8_t(~s.picMask));

    ++s.isOpen;
    return 0;
}

int16_t SerialSetLine(int16_t parity, int16_t dataBits) {
    SerialDriverState& s = SerialState();
    if (s.isOpen == 0) return 1;   // no port to set up
    if (parity > 1 || dataBits > 8) return 2;
    if (!UartPresent()) return 1;
    const uint8_t lineValue = uint8_t((parity != 0 ? LCR_PARITY_EVEN : 0) + (dataBits - 5));
    // The divisor needs a rate of at least 2; below that it stays as it is.
    // While the divisor latch is open, offset 0 reads DLL instead of the received byte: the
    // receive interrupt must not run then, or its loop on data ready never ends.
    pc::DisableInterrupts();
    if (s.baudRate >= 2) {
        const uint16_t divisor = uint16_t(kDivisorClock / s.baudRate);
        pc::PortOut(s.lcr, LCR_DLAB);
        pc::PortOut(uint16_t(s.uartBase + DLL), uint8_t(divisor & 0xFF));
        pc::PortOut(uint16_t(s.uartBase + DLM), uint8_t(divisor >> 8));
    }
    pc::PortOut(s.lcr, lineValue);
    pc::EnableInterrupts();
    return 0;
}

uint8_t UartModemStatus() { return pc::PortIn(SerialState().msr); }

void UartSendByte(uint8_t value, SendBudget& budget) {
    SerialDriverState& s = SerialState();
    // CTS is the only flow control; a byte that cannot leave within the budget is dropped.
    if (!WaitForStatus(s.msr, MSR_CTS, budget)) return;
    if (!WaitForStatus(s.lsr, LSR_THR_EMPTY, budget)) return;
    pc::PortOut(uint16_t(s.uartBase + THR), value);
}

int16_t UartReceiveEmpty() {
    const SerialDriverState& s = SerialState();
    return s.ringRead == s.ringWrite ? 1 : 0;
}

int16_t UartReceiveByte() {
    SerialDriverState& s = SerialState();
    if (s.ringRead == s.ringWrite) return -1;
    assert(s.ringRead < kRingEnd);
    const uint8_t byte = s.ringBuffer[s.ringRead];
    s.ringRead = NextRingPosition(s.ringRead);
    return byte;
}

int16_t UartLookAhead() {
    const SerialDriverState& s = SerialState();
    if (s.ringRead == s.ringWrite) return 0;
    assert(s.ringRead < kRingEnd);
    return s.ringBuffer[s.ringRead];
}

void UartClose() {
    SerialDriverState& s = SerialState();
    pc::PortOut(s.ier, 0x00);
    pc::PortOut(uint16_t(s.uartBase + FCR), 0x00);
    pc::PortOut(kPicMask, pc::PortIn(kPicMask) | s.picMask);
    pc::DosSetVector(s.vector, s.savedVector);
}

}  // namespace drivers
