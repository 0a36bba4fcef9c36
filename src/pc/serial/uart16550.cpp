// The 16550 register machine. Register decoding follows the datasheet; the interrupt line is
// derived in UpdateIrq after every side effect, never set directly.
#include "pc/serial/uart16550.h"

#include <cassert>

#include "pc/machine.h"

namespace pc {

using namespace uart;

uint8_t Uart16550::In(uint16_t port) {
    // A read that takes a byte, acknowledges an interrupt or changes the modem status changes
    // the chip (see pc::NoteDeviceChange).
    switch (port & 7) {
    case RBR:
        if (lcr_ & LCR_DLAB) return dll_;
        if (rxCount_ > 0) NoteDeviceChange();
        return TakeReceived();
    case IER:
        if (lcr_ & LCR_DLAB) return dlm_;
        return ier_;
    case IIR: {
        const uint8_t iir = InterruptIdentification();
        // Reading the identification of a transmitter interrupt acknowledges it.
        if ((iir & IIR_ID_MASK) == IIR_THRI && !(iir & IIR_NO_INT)) {
            thrInterruptPending_ = false;
            UpdateIrq();
            NoteDeviceChange();
        }
        return iir;
    }
    case LCR: return lcr_;
    case MCR: return mcr_;
    case LSR: return LineStatus();
    case MSR: return ReadModemStatus();
    default: return scr_;
    }
}

void Uart16550::Out(uint16_t port, uint8_t value) {
    switch (port & 7) {
    case THR:
        if (lcr_ & LCR_DLAB) {
            dll_ = value;
        } else {
            Transmit(value);
        }
        break;
    case IER:
        if (lcr_ & LCR_DLAB) {
            dlm_ = value;
            break;
        }
        // Enabling the transmitter interrupt while the holding register is empty raises it.
        if ((value & IER_THRI) && !(ier_ & IER_THRI)) thrInterruptPending_ = true;
        ier_ = value & 0x0F;
        break;
    case FCR: {
        const bool wasEnabled = (fcr_ & FCR_ENABLE_FIFO) != 0;
        const bool enable = (value & FCR_ENABLE_FIFO) != 0;
        // Switching the FIFOs on or off clears them, as on the 16550.
        if (enable != wasEnabled || (value & FCR_CLEAR_RCVR)) ClearReceiveFifo();
        fcr_ = value & 0xC9;
        break;
    }
    case LCR:
        lcr_ = value;
        // The rate and format reach the line when the divisor latch is closed again, so the
        // half-written divisor between DLL and DLM is never applied.
        if (!(value & LCR_DLAB)) ApplyLineSettings();
        break;
    case MCR: {
        const uint8_t before = LineModemOutputs();
        mcr_ = value & MCR_MASK;
        const uint8_t after = LineModemOutputs();
        if (before != after) line_->SetModemLines((after & MCR_DTR) != 0, (after & MCR_RTS) != 0);
        break;
    }
    case SCR: scr_ = value; break;
    default: break;   // LSR and MSR writes are factory tests
    }
    UpdateIrq();
}

void Uart16550::Service() {
    // Only a port whose DTR is raised takes the caller's bytes: the other UARTs on the same
    // line must not steal them. Whatever the receiver has no room for waits in the line.
    // In loopback the receiver hears only the transmitter.
    if ((mcr_ & MCR_DTR) && !(mcr_ & MCR_LOOP)) {
        const size_t room = ReceiveCapacity() - rxCount_;
        std::array<uint8_t, kFifoSize> incoming{};
        const size_t n = receiver_.Take(incoming.data(), room);
        assert(n <= room);
        for (size_t i = 0; i < n && rxCount_ < ReceiveCapacity(); ++i) {
            rxFifo_[(rxHead_ + rxCount_) % kFifoSize] = incoming[i];
            ++rxCount_;
        }
        CheckReceiveFifo();
    }
    if (ier_ & IER_MSI) RefreshModemStatus();
    UpdateIrq();
}

void Uart16550::FlushLine() {
    if (!unflushed_) return;
    unflushed_ = false;
    line_->Flush();
}

uint8_t Uart16550::TakeReceived() {
    if (rxCount_ > 0) {
        lastReceived_ = rxFifo_[rxHead_];
        rxHead_ = (rxHead_ + 1) % kFifoSize;
        --rxCount_;
        CheckReceiveFifo();
        UpdateIrq();
    }
    return lastReceived_;
}

void Uart16550::ClearReceiveFifo() {
    rxHead_ = 0;
    rxCount_ = 0;
}

void Uart16550::Transmit(uint8_t value) {
    // The byte leaves at once: the holding register is empty again before the next access.
    // In loopback it comes back as received instead (lost, as an overrun, when the receiver
    // is full) and the line hears nothing.
    thrInterruptPending_ = true;
    if (mcr_ & MCR_LOOP) {
        if (rxCount_ < ReceiveCapacity()) {
            rxFifo_[(rxHead_ + rxCount_) % kFifoSize] = value;
            ++rxCount_;
        }
        CheckReceiveFifo();
        return;
    }
    line_->Write(&value, 1);
    unflushed_ = true;
}

uint8_t Uart16550::LineStatus() const {
    uint8_t lsr = LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY;
    if (rxCount_ > 0) lsr |= LSR_DATA_READY;
    return lsr;
}

uint8_t Uart16550::ReadModemStatus() {
    const uint8_t before = msr_;
    RefreshModemStatus();
    const uint8_t value = msr_;
    msr_ &= uint8_t(~MSR_DELTAS);
    UpdateIrq();
    if (value != before || msr_ != value) NoteDeviceChange();
    return value;
}

uint8_t Uart16550::LineModemOutputs() const {
    return (mcr_ & MCR_LOOP) ? 0 : uint8_t(mcr_ & (MCR_DTR | MCR_RTS));
}

uint8_t Uart16550::ModemInputs() {
    uint8_t inputs = 0;
    if (mcr_ & MCR_LOOP) {
        // Loopback wires the control outputs to the status inputs inside the chip.
        if (mcr_ & MCR_RTS) inputs |= MSR_CTS;
        if (mcr_ & MCR_DTR) inputs |= MSR_DSR;
        if (mcr_ & MCR_OUT1) inputs |= MSR_RI;
        if (mcr_ & MCR_OUT2) inputs |= MSR_DCD;
        return inputs;
    }
    const bool carrier = modem_.Carrier();
    // The modem is ready (DSR) while it holds the call.
    if (modem_.ClearToSend()) inputs |= MSR_CTS;
    if (carrier) inputs |= MSR_DSR | MSR_DCD;
    return inputs;
}

void Uart16550::RefreshModemStatus() {
    const uint8_t inputs = ModemInputs();
    uint8_t deltas = msr_ & MSR_DELTAS;
    if (modemStatusKnown_) {
        const uint8_t changed = uint8_t((msr_ ^ inputs) & (MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD));
        if (changed & MSR_CTS) deltas |= MSR_DCTS;
        if (changed & MSR_DSR) deltas |= MSR_DDSR;
        if ((changed & MSR_RI) && !(inputs & MSR_RI)) deltas |= MSR_TERI;   // the trailing edge
        if (changed & MSR_DCD) deltas |= MSR_DDCD;
    }
    modemStatusKnown_ = true;
    msr_ = inputs | deltas;
}

uint8_t Uart16550::InterruptIdentification() const {
    uint8_t id = IIR_NO_INT;
    if ((ier_ & IER_RDI) && rxCount_ > 0) {
        // The trigger level is not modelled: received data interrupts as soon as it is there.
        id = IIR_RDI;
    } else if ((ier_ & IER_THRI) && thrInterruptPending_) {
        id = IIR_THRI;
    } else if ((ier_ & IER_MSI) && (msr_ & MSR_DELTAS)) {
        id = IIR_MSI;
    }
    if (fcr_ & FCR_ENABLE_FIFO) id |= IIR_FIFO_ENABLED;
    return id;
}

void Uart16550::ApplyLineSettings() {
    const uint16_t divisor = Divisor();
    if (divisor == 0) return;   // no rate programmed yet: the line stays as it is
    LineSettings settings;
    settings.rate = kDivisorClock / divisor;
    settings.dataBits = (lcr_ & LCR_WORD_LENGTH) + 5;
    settings.parity = (lcr_ & LCR_PARITY) ? ((lcr_ & LCR_EVEN_PARITY) ? 2 : 1) : 0;
    settings.stopBits = (lcr_ & LCR_STOP_BITS) ? 2 : 1;
    if (settingsApplied_ && settings.rate == applied_.rate && settings.dataBits == applied_.dataBits &&
        settings.parity == applied_.parity && settings.stopBits == applied_.stopBits) {
        return;
    }
    applied_ = settings;
    settingsApplied_ = true;
    line_->Configure(settings);
    receiver_.SetLineSettings(settings);
}

void Uart16550::CheckReceiveFifo() const {
    assert(rxHead_ < kFifoSize);
    assert(rxCount_ <= ReceiveCapacity());
}

void Uart16550::UpdateIrq() {
    const bool pending = !(InterruptIdentification() & IIR_NO_INT);
    irqLevel_ = pending && (mcr_ & MCR_OUT2);
}

}  // namespace pc
