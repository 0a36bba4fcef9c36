// A stand-in PC with its serial hardware on a scripted caller line, a bus recorder and a
// lost-carrier exit that throws, for the serial driver's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/serial.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"
#include "support/host_files.h"
#include "support/sim.h"

namespace serialtest {

struct CarrierLost {};
inline int carrierExits = 0;
inline void ThrowCarrierLost() {
    ++carrierExits;
    throw CarrierLost{};
}

using Kind = pc::BusAccess::Kind;

class SerialMachineTest : public ::testing::Test {
protected:
    SerialMachineTest() : clock(sim::LocalTime(2026, 12, 22, 14, 5, 0)), terminal(clock), line(clock) {
        drivers::ResetSerialDriver();
        drivers::SetCarrierLostExit(&ThrowCarrierLost);
        carrierExits = 0;
    }
    ~SerialMachineTest() override {
        pc::SetBusRecorder(nullptr, nullptr);
        pc::ShutdownMachine();
        drivers::ResetSerialDriver();
        drivers::SetCarrierLostExit(nullptr);
    }

    void Boot(bool withLine = true, pc::SerialHardwareConfig config = {}) {
        pc::Backends backends;
        backends.clock = &clock;
        backends.terminal = &terminal;
        backends.line = withLine ? &line : nullptr;
        backends.files = &sim::HostFileSystem();
        backends.workDirectory = "/";
        pc::BootMachine(backends);
        pc::InstallSerialHardware(config);
    }

    // Records every bus access from now on.
    void Record() {
        accesses.clear();
        pc::SetBusRecorder(
            [](const pc::BusAccess& a, void* self) { static_cast<SerialMachineTest*>(self)->accesses.push_back(a); },
            this);
    }
    void StopRecording() { pc::SetBusRecorder(nullptr, nullptr); }

    // The values written to one port, in order.
    std::vector<uint8_t> PortWrites(uint16_t port) const {
        std::vector<uint8_t> values;
        for (const auto& a : accesses) {
            if (a.kind == Kind::PortOut && a.address == port) values.push_back(a.value);
        }
        return values;
    }
    // Port writes as (port, value) pairs, in order.
    std::vector<std::pair<uint32_t, uint8_t>> AllPortWrites() const {
        std::vector<std::pair<uint32_t, uint8_t>> writes;
        for (const auto& a : accesses) {
            if (a.kind == Kind::PortOut) writes.emplace_back(a.address, a.value);
        }
        return writes;
    }
    size_t Count(Kind kind) const {
        size_t n = 0;
        for (const auto& a : accesses) n += a.kind == kind;
        return n;
    }

    pc::LocalMicros At(pc::LocalMicros offset) const { return clock.Start() + offset; }

    // Lets virtual time pass in steps of 10 ms with a service point after each, so that bytes
    // sent at once come along the line at its rate.
    void LetTheLineDeliver(pc::LocalMicros duration) {
        for (pc::LocalMicros passed = 0; passed < duration; passed += sim::Millis(10)) {
            clock.Advance(sim::Millis(10));
            pc::ServicePoint();
        }
    }

    sim::SimClock clock;
    sim::ScriptedTerminal terminal;
    sim::ScriptedLine line;
    std::vector<pc::BusAccess> accesses;
};

}  // namespace serialtest
