// The I/O port bus and the memory bus. Devices claim ranges; a read nobody answers gives 0xFF
// (a floating bus), a write nobody takes is lost.
#pragma once

#include <cstdint>

namespace pc {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
};

class MemoryDevice {
public:
    virtual ~MemoryDevice() = default;
    // offset counts from the start of the claimed range
    virtual uint8_t Read(uint32_t offset) = 0;
    virtual void Write(uint32_t offset, uint8_t value) = 0;
};

// The device must outlive the machine or be claimed again on the next boot.
void ClaimPorts(uint16_t first, uint16_t count, PortDevice* device);
void ClaimMemory(uint32_t physicalFirst, uint32_t size, MemoryDevice* device);

// Port and memory accesses of the drivers; each is a service point, and so may not return:
// the serial hook's flush can end the program from inside a PortOut (pc::ProgramEnd; see
// ServicePoint).
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
uint8_t MemRead8(uint16_t segment, uint16_t offset);
uint16_t MemRead16(uint16_t segment, uint16_t offset);   // low byte first
void MemWrite8(uint16_t segment, uint16_t offset, uint8_t value);
void MemWrite16(uint16_t segment, uint16_t offset, uint16_t value);

// Optional recorder of every port and memory access, for tests.
struct BusAccess {
    enum class Kind { PortIn, PortOut, MemRead, MemWrite } kind;
    uint32_t address;   // port, or physical address
    uint8_t value;
};
using BusRecorder = void (*)(const BusAccess&, void* context);
void SetBusRecorder(BusRecorder recorder, void* context);

}  // namespace pc
