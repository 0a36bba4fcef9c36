// A 16550 UART of the stand-in PC, working one caller's line. The driver sees the eight
// registers at its base address; the line sees bytes, line settings and modem lines.
#pragma once

#include <array>
#include <cstdint>

#include "pc/backends.h"
#include "pc/bus.h"
#include "pc/serial/line_receiver.h"
#include "pc/serial/modem_look.h"

namespace pc {

namespace uart {
// Register offsets from the base address.
constexpr uint16_t RBR = 0;   // receiver buffer (read)
constexpr uint16_t THR = 0;   // transmitter holding (write)
constexpr uint16_t DLL = 0;   // divisor latch low byte (while LCR_DLAB)
constexpr uint16_t IER = 1;   // interrupt enable
constexpr uint16_t DLM = 1;   // divisor latch high byte (while LCR_DLAB)
constexpr uint16_t IIR = 2;   // interrupt identification (read)
constexpr uint16_t FCR = 2;   // FIFO control (write)
constexpr uint16_t LCR = 3;   // line control
constexpr uint16_t MCR = 4;   // modem control
constexpr uint16_t LSR = 5;   // line status
constexpr uint16_t MSR = 6;   // modem status
constexpr uint16_t SCR = 7;   // scratch

constexpr uint8_t IER_RDI = 0x01;    // received data available
constexpr uint8_t IER_THRI = 0x02;   // transmitter holding register empty
constexpr uint8_t IER_RLSI = 0x04;   // receiver line status
constexpr uint8_t IER_MSI = 0x08;    // modem status

constexpr uint8_t IIR_NO_INT = 0x01;
constexpr uint8_t IIR_MSI = 0x00;
constexpr uint8_t IIR_THRI = 0x02;
constexpr uint8_t IIR_RDI = 0x04;
constexpr uint8_t IIR_ID_MASK = 0x0E;
constexpr uint8_t IIR_FIFO_ENABLED = 0xC0;   // bits 4 and 5 always read 0

constexpr uint8_t FCR_ENABLE_FIFO = 0x01;
constexpr uint8_t FCR_CLEAR_RCVR = 0x02;
constexpr uint8_t FCR_CLEAR_XMIT = 0x04;

constexpr uint8_t LCR_WORD_LENGTH = 0x03;   // data bits - 5
constexpr uint8_t LCR_STOP_BITS = 0x04;     // two stop bits
constexpr uint8_t LCR_PARITY = 0x08;        // parity enable
constexpr uint8_t LCR_EVEN_PARITY = 0x10;
constexpr uint8_t LCR_DLAB = 0x80;          // divisor latch access

constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08;   // connects the interrupt output to the IRQ line
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MCR_MASK = 0x1F;

constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t LSR_TRANSMITTER_EMPTY = 0x40;

constexpr uint8_t MSR_DCTS = 0x01;   // delta clear to send
constexpr uint8_t MSR_DDSR = 0x02;   // delta data set ready
constexpr uint8_t MSR_TERI = 0x04;   // trailing edge of the ring indicator
constexpr uint8_t MSR_DDCD = 0x08;   // delta data carrier detect
constexpr uint8_t MSR_DELTAS = 0x0F;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;

constexpr size_t kFifoSize = 16;
// The divisor latch counts from the UART's 1.8432 MHz clock divided by 16.
constexpr uint32_t kDivisorClock = 115200;
}  // namespace uart

class Uart16550 : public PortDevice {
public:
    explicit Uart16550(Line* line) : line_(line), receiver_(line), modem_(line) {}

    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

    // At a service point: takes from the line what the receiver has room for, and looks at the
    // modem lines when their interrupt is enabled.
    void Service();
    // The interrupt output as the IRQ line sees it (gated by MCR_OUT2).
    bool IrqLevel() const { return irqLevel_; }
    // Sends what the transmitter has handed to the line since the last flush.
    void FlushLine();
    // Whether bytes were handed to the line since its last flush.
    bool OutputHeld() const { return unflushed_; }

    uint16_t Divisor() const { return uint16_t((dlm_ << 8) | dll_); }
    uint8_t LineControl() const { return lcr_; }
    uint8_t ModemControl() const { return mcr_; }
    uint8_t InterruptEnable() const { return ier_; }
    uint8_t FifoControl() const { return fcr_; }
    size_t ReceiveFifoCount() const { return rxCount_; }

private:
    size_t ReceiveCapacity() const { return (fcr_ & uart::FCR_ENABLE_FIFO) ? uart::kFifoSize : 1; }
    uint8_t TakeReceived();
    void ClearReceiveFifo();
    void Transmit(uint8_t value);
    uint8_t LineStatus() const;
    uint8_t ReadModemStatus();
    void RefreshModemStatus();
    // The status inputs: the line's, or in loopback the chip's own control outputs.
    uint8_t ModemInputs();
    // DTR and RTS as the line sees them: held inactive in loopback.
    uint8_t LineModemOutputs() const;
    uint8_t InterruptIdentification() const;
    // Asserts (in debug and sanitizer builds) the receive FIFO's invariants: the head is a
    // position in it and it holds no more than its capacity (1 byte while the FIFOs are off).
    void CheckReceiveFifo() const;
    void ApplyLineSettings();
    void UpdateIrq();

    Line* line_;
    LineReceiver receiver_;
    ModemLook modem_;
    uint8_t dll_ = 0, dlm_ = 0;   // 0: no rate programmed yet
    uint8_t ier_ = 0;
    uint8_t fcr_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t msr_ = 0;
    uint8_t scr_ = 0;
    bool modemStatusKnown_ = false;
    bool thrInterruptPending_ = false;
    bool irqLevel_ = false;
    std::array<uint8_t, uart::kFifoSize> rxFifo_{};
    size_t rxHead_ = 0, rxCount_ = 0;
    uint8_t lastReceived_ = 0;
    LineSettings applied_{};
    bool settingsApplied_ = false;
    bool unflushed_ = false;
};

}  // namespace pc
