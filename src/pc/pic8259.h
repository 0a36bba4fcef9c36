// The master 8259 programmable interrupt controller of the stand-in PC: interrupt mask
// register on port 0x21, end of interrupt (and the other commands) on port 0x20, IRQ n on
// vector 8 + n as the BIOS programs it.
#pragma once

#include <cstdint>

#include "pc/bus.h"

namespace pc {

namespace pic {
constexpr uint16_t kCommandPort = 0x20;   // ICW1, OCW2, OCW3; reads IRR or ISR
constexpr uint16_t kDataPort = 0x21;      // IMR (OCW1); ICW2 to ICW4 during initialisation
constexpr uint8_t kBiosVectorBase = 0x08; // IRQ 0 is INT 08h
// The BIOS leaves the timer, the keyboard, the cascade and the floppy unmasked; the serial
// IRQs 3 and 4 are masked until a driver unmasks them.
constexpr uint8_t kPowerOnMask = 0xB8;

constexpr uint8_t ICW1_INIT = 0x10;       // command port: start of the initialisation words
constexpr uint8_t ICW1_NEED_ICW4 = 0x01;
constexpr uint8_t ICW1_SINGLE = 0x02;     // no ICW3
constexpr uint8_t OCW3_SELECT = 0x08;     // command port: OCW3 rather than OCW2
constexpr uint8_t OCW3_READ_REGISTER = 0x02;
constexpr uint8_t OCW3_READ_ISR = 0x01;
constexpr uint8_t OCW2_EOI = 0x20;        // end of interrupt
constexpr uint8_t OCW2_SPECIFIC = 0x40;   // with EOI: the level in bits 0-2
}  // namespace pic

class Pic8259 : public PortDevice {
public:
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

    // The request lines as the devices drive them now, bit n for IRQ n. Requests are taken as
    // levels: the devices are looked at only at service points, and a level cannot be missed
    // the way an edge between two looks could.
    void SetRequestLines(uint8_t lines) { requests_ = lines; }
    // At a service point: the most urgent unmasked request above everything in service is
    // handed to the processor; it stays in service until its end of interrupt.
    void Service();

    uint8_t Mask() const { return mask_; }
    uint8_t InService() const { return inService_; }

private:
    void EndOfInterrupt(uint8_t command);

    uint8_t mask_ = pic::kPowerOnMask;
    uint8_t inService_ = 0;
    uint8_t requests_ = 0;
    uint8_t vectorBase_ = pic::kBiosVectorBase;
    bool readInService_ = false;
    int initWordsLeft_ = 0;   // ICW2 to ICW4 still expected on the data port
    bool initNeedsIcw3_ = false;
    bool initNeedsIcw4_ = false;
};

}  // namespace pc
