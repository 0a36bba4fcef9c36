// The 8259 model: mask, in-service register and end of interrupt; requests taken as levels.
#include "pc/pic8259.h"

#include "pc/interrupts.h"

namespace pc {

uint8_t Pic8259::In(uint16_t port) {
    if (port == pic::kDataPort) return mask_;
    return readInService_ ? inService_ : requests_;
}

void Pic8259::Out(uint16_t port, uint8_t value) {
    if (port == pic::kDataPort) {
        if (initWordsLeft_ == 0) {
            mask_ = value;
            return;
        }
        // ICW2 names the vector of IRQ 0; ICW3 and ICW4 change nothing this model knows.
        if (initWordsLeft_ == 3) vectorBase_ = value & 0xF8;
        --initWordsLeft_;
        if (initWordsLeft_ == 2 && !initNeedsIcw3_) --initWordsLeft_;
        if (initWordsLeft_ == 1 && !initNeedsIcw4_) --initWordsLeft_;
        return;
    }
    if (value & pic::ICW1_INIT) {
        mask_ = 0;
        inService_ = 0;
        readInService_ = false;
        initNeedsIcw3_ = !(value & pic::ICW1_SINGLE);
        initNeedsIcw4_ = (value & pic::ICW1_NEED_ICW4) != 0;
        initWordsLeft_ = 3;
        return;
    }
    if (value & pic::OCW3_SELECT) {
        if (value & pic::OCW3_READ_REGISTER) readInService_ = (value & pic::OCW3_READ_ISR) != 0;
        return;
    }
    if (value & pic::OCW2_EOI) EndOfInterrupt(value);
}

void Pic8259::EndOfInterrupt(uint8_t command) {
    if (command & pic::OCW2_SPECIFIC) {
        inService_ &= uint8_t(~(1u << (command & 7)));
        return;
    }
    // Non-specific: the most urgent level in service ends (IRQ 0 is the most urgent).
    inService_ &= uint8_t(inService_ - 1);
}

void Pic8259::Service() {
    const uint8_t pending = requests_ & uint8_t(~mask_);
    for (int irq = 0; irq < 8; ++irq) {
        const uint8_t bit = uint8_t(1u << irq);
        if (inService_ & bit) return;   // this level and every less urgent one wait
        if (!(pending & bit)) continue;
        // The processor acknowledges only while it takes interrupts; otherwise the request
        // stays pending for a later service point.
        inService_ |= bit;
        if (!DeliverInterrupt(uint8_t(vectorBase_ + irq))) inService_ &= uint8_t(~bit);
        return;
    }
}

}  // namespace pc
