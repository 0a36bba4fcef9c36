// A booted stand-in PC on simulated backends, for the pc unit tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pc/machine.h"
#include "support/host_files.h"
#include "support/sim.h"

namespace pctest {

class MachineTest : public ::testing::Test {
protected:
    MachineTest() : clock(sim::LocalTime(2026, 12, 22, 14, 5, 0)), terminal(clock), line(clock) {}
    ~MachineTest() override { pc::ShutdownMachine(); }

    void Boot(bool withTerminal = true, std::string workDirectory = "/") {
        pc::Backends backends;
        backends.clock = &clock;
        backends.terminal = withTerminal ? &terminal : nullptr;
        backends.line = &line;
        backends.files = &sim::HostFileSystem();
        backends.workDirectory = std::move(workDirectory);
        backends.errorOutput = [this](const std::string& text) { errorLines.push_back(text); };
        pc::BootMachine(backends);
    }

    sim::SimClock clock;
    sim::ScriptedTerminal terminal;
    sim::ScriptedLine line;
    std::vector<std::string> errorLines;
};

}  // namespace pctest
