// The I/O port bus and the memory bus.
#include "pc/bus.h"

#include "pc/machine_state.h"

namespace pc {
namespace {

constexpr uint8_t kFloatingBus = 0xFF;
constexpr uint32_t kAddressMask = 0xFFFFF;   // 20 address lines

BusRecorder recorder = nullptr;
void* recorderContext = nullptr;

PortClaim* FindPort(MachineState& m, uint16_t port) {
    for (auto it = m.ports.rbegin(); it != m.ports.rend(); ++it) {
        if (port >= it->first && uint32_t(port - it->first) < it->count) return &*it;
    }
    return nullptr;
}

MemoryClaim* FindMemory(MachineState& m, uint32_t address) {
    for (auto it = m.memory.rbegin(); it != m.memory.rend(); ++it) {
        if (address >= it->first && address - it->first < it->size) return &*it;
    }
    return nullptr;
}

uint32_t Physical(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & kAddressMask;
}

uint8_t Read8(uint32_t address) {
    MachineState& m = Machine();
    MemoryClaim* claim = FindMemory(m, address);
    const uint8_t value = claim ? claim->device->Read(address - claim->first) : kFloatingBus;
    RecordBusAccess(BusAccess::Kind::MemRead, address, value);
    return value;
}

void Write8(uint32_t address, uint8_t value) {
    MachineState& m = Machine();
    if (MemoryClaim* claim = FindMemory(m, address)) {
        claim->device->Write(address - claim->first, value);
        ++m.deviceChanges;
    }
    RecordBusAccess(BusAccess::Kind::MemWrite, address, value);
}

}  // namespace

void RecordBusAccess(BusAccess::Kind kind, uint32_t address, uint8_t value) {
    if (recorder != nullptr) recorder(BusAccess{kind, address, value}, recorderContext);
}

void DropBusRecorder() {
    recorder = nullptr;
    recorderContext = nullptr;
}

void SetBusRecorder(BusRecorder newRecorder, void* context) {
    recorder = newRecorder;
    recorderContext = context;
}

void ClaimPorts(uint16_t first, uint16_t count, PortDevice* device) {
    Machine().ports.push_back(PortClaim{first, count, device});
}

void ClaimMemory(uint32_t physicalFirst, uint32_t size, MemoryDevice* device) {
    Machine().memory.push_back(MemoryClaim{physicalFirst & kAddressMask, size, device});
}

uint8_t PortIn(uint16_t port) {
    ServicePoint();
    MachineState& m = Machine();
    PortClaim* claim = FindPort(m, port);
    const uint8_t value = claim ? claim->device->In(port) : kFloatingBus;
    RecordBusAccess(BusAccess::Kind::PortIn, port, value);
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    ServicePoint();
    MachineState& m = Machine();
    if (PortClaim* claim = FindPort(m, port)) {
        claim->device->Out(port, value);
        ++m.deviceChanges;
    }
    RecordBusAccess(BusAccess::Kind::PortOut, port, value);
}

uint8_t MemRead8(uint16_t segment, uint16_t offset) {
    ServicePoint();
    return Read8(Physical(segment, offset));
}

uint16_t MemRead16(uint16_t segment, uint16_t offset) {
    ServicePoint();
    const uint8_t low = Read8(Physical(segment, offset));
    const uint8_t high = Read8(Physical(segment, uint16_t(offset + 1)));
    return uint16_t(low | (high << 8));
}

void MemWrite8(uint16_t segment, uint16_t offset, uint8_t value) {
    ServicePoint();
    Write8(Physical(segment, offset), value);
}

void MemWrite16(uint16_t segment, uint16_t offset, uint16_t value) {
    ServicePoint();
    Write8(Physical(segment, offset), uint8_t(value & 0xFF));
    Write8(Physical(segment, uint16_t(offset + 1)), uint8_t(value >> 8));
}

}  // namespace pc
