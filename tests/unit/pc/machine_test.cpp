// The machine: service hooks, the keyboard buffer, presenting the screen, the buses.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/bios.h"
#include "pc/bus.h"
#include "pc/dos/dos.h"
#include "pc/timer.h"
#include "pc_fixture.h"

namespace {

class MachineCoreTest : public pctest::MachineTest {};

TEST_F(MachineCoreTest, HookIsNeverReEntered) {
    Boot();
    int depth = 0, maxDepth = 0, runs = 0;
    pc::AddServiceHook([&] {
        ++runs;
        maxDepth = std::max(maxDepth, ++depth);
        pc::PortIn(0x3FD);   // a device hook touching the bus is itself a service point
        pc::ServicePoint();
        --depth;
    });
    pc::PortIn(0x3F8);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(maxDepth, 1);
    pc::PortOut(0x3F8, 1);
    EXPECT_EQ(runs, 2);
}

TEST_F(MachineCoreTest, HooksGoWithTheMachine) {
    Boot();
    int runs = 0;
    pc::AddServiceHook([&] { ++runs; });
    Boot();
    pc::ServicePoint();
    EXPECT_EQ(runs, 0);
    pc::ShutdownMachine();
    EXPECT_FALSE(pc::MachineRunning());
    pc::ServicePoint();   // harmless without a machine
}

TEST_F(MachineCoreTest, HookThatThrowsLeavesServicePointsWorking) {
    Boot();
    int runs = 0;
    bool fail = true;
    pc::AddServiceHook([&] {
        ++runs;
        if (fail) throw pc::ProgramEnd{0};
    });
    EXPECT_THROW(pc::ServicePoint(), pc::ProgramEnd);
    fail = false;
    pc::ServicePoint();
    EXPECT_EQ(runs, 2);
}

TEST_F(MachineCoreTest, KeyboardBufferTakesSixteenKeysAndLosesNone) {
    Boot();
    for (int i = 0; i < 20; ++i) terminal.AddKey(clock.Now(), uint16_t('a' + i));
    pc::ServicePoint();
    EXPECT_EQ(terminal.KeysPending(), 4u);   // the rest wait in the terminal
    std::string typed;
    for (int i = 0; i < 20; ++i) {
        pc::Regs regs;
        regs.set_ah(0x00);
        pc::Int16(regs);
        typed.push_back(char(regs.al()));
    }
    EXPECT_EQ(typed, "abcdefghijklmnopqrst");
}

// The key test reports a key word of 0 as no key; such a word left in the buffer would keep
// every idle wait from waiting while nothing could ever take it.
TEST_F(MachineCoreTest, KeyWordZeroIsNoKey) {
    Boot();
    terminal.AddKey(clock.Now(), 0);
    pc::ServicePoint();
    const pc::LocalMicros start = clock.Now();
    pc::IdleUntil(start + sim::Millis(10));
    EXPECT_EQ(clock.Now(), start + sim::Millis(10));
}

TEST_F(MachineCoreTest, KeyTestLeavesTheKeyAndReadKeyWaitsForOne) {
    Boot();
    pc::Regs regs;
    regs.set_ah(0x01);
    pc::Int16(regs);
    EXPECT_EQ(regs.ax, 0);

    const pc::LocalMicros start = clock.Now();
    terminal.AddKey(start + sim::Seconds(7), sim::keys::F10);
    regs.set_ah(0x00);
    pc::Int16(regs);
    EXPECT_EQ(regs.ax, sim::keys::F10);
    EXPECT_EQ(clock.Now(), start + sim::Seconds(7));   // idled straight to the key

    terminal.AddKey(clock.Now(), 'q');
    regs.ax = 0x0100;
    pc::Int16(regs);
    EXPECT_EQ(regs.ax, 'q');
    regs.ax = 0x0100;
    pc::Int16(regs);
    EXPECT_EQ(regs.ax, 'q');   // still there
}

TEST_F(MachineCoreTest, PresentsOnlyWhenTheScreenChanged) {
    Boot();
    pc::PresentScreen();
    EXPECT_EQ(terminal.PresentCount(), 1);
    pc::PresentScreen();
    EXPECT_EQ(terminal.PresentCount(), 1);
    pc::DosDirectConsoleOutput('x');
    pc::PresentScreen();
    EXPECT_EQ(terminal.PresentCount(), 2);
    EXPECT_EQ(terminal.LastScreen().At(0, 0).ch, 'x');
    pc::Regs regs;
    regs.set_ah(0x02);
    regs.dx = 0x0505;
    pc::Int10(regs);   // a cursor move alone is a change too
    pc::PresentScreen();
    EXPECT_EQ(terminal.PresentCount(), 3);
    pc::RequestFullPresent();
    pc::PresentScreen();
    EXPECT_EQ(terminal.PresentCount(), 4);
}

TEST_F(MachineCoreTest, ShellGetsTheCurrentDirectoryAndForcesARedraw) {
    Boot(true, "/tmp");
    pc::PresentScreen();
    pc::DosRunCommandInterpreter();
    ASSERT_EQ(terminal.ShellDirectories().size(), 1u);
    EXPECT_EQ(terminal.ShellDirectories()[0], "/tmp");
    pc::PresentScreen();
    EXPECT_EQ(terminal.PresentCount(), 2);

    terminal.SetShellResult(false);
    EXPECT_THROW(pc::DosRunCommandInterpreter(), pc::RuntimeFailure);
    Boot(false);
    EXPECT_THROW(pc::DosRunCommandInterpreter(), pc::RuntimeFailure);
    EXPECT_FALSE(pc::DosHasLocalTerminal());
}

TEST_F(MachineCoreTest, ProgramEndPresentsAndCarriesTheCode) {
    Boot();
    pc::DosDirectConsoleOutput('z');
    try {
        pc::DosProgramEnd(3);
        FAIL();
    } catch (const pc::ProgramEnd& end) {
        EXPECT_EQ(end.code, 3);
    }
    EXPECT_EQ(terminal.LastScreen().At(0, 0).ch, 'z');
    EXPECT_EQ(line.FlushCount(), 1);
}

TEST_F(MachineCoreTest, ErrorLinesGoToTheErrorOutput) {
    Boot();
    pc::DosWriteErrorLine("Lost Carrier!");
    EXPECT_EQ(errorLines, std::vector<std::string>{"Lost Carrier!"});
}

class Latch : public pc::PortDevice, public pc::MemoryDevice {
public:
    uint8_t In(uint16_t port) override { return uint8_t(port & 0xFF); }
    void Out(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
    uint8_t Read(uint32_t offset) override { return memory[offset]; }
    void Write(uint32_t offset, uint8_t value) override { memory[offset] = value; }
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint8_t memory[0x800] = {};
};

TEST_F(MachineCoreTest, BusesAnswerClaimsAndFloatElsewhere) {
    Boot();
    Latch latch;
    pc::ClaimPorts(0x3F8, 8, &latch);
    pc::ClaimMemory(0xD0000, 0x800, &latch);
    EXPECT_EQ(pc::PortIn(0x3FD), 0xFD);
    EXPECT_EQ(pc::PortIn(0x3F7), 0xFF);
    EXPECT_EQ(pc::PortIn(0x400), 0xFF);
    pc::PortOut(0x2F8, 1);   // lost
    pc::PortOut(0x3F9, 0x0F);
    ASSERT_EQ(latch.writes.size(), 1u);
    EXPECT_EQ(latch.writes[0], (std::pair<uint16_t, uint8_t>{0x3F9, 0x0F}));

    pc::MemWrite16(0xD000, 0x7FE, 0xBEEF);   // low byte first
    EXPECT_EQ(latch.memory[0x7FE], 0xEF);
    EXPECT_EQ(latch.memory[0x7FF], 0xBE);
    EXPECT_EQ(pc::MemRead16(0xD000, 0x7FE), 0xBEEF);
    EXPECT_EQ(pc::MemRead16(0xD07F, 0x00E), 0xBEEF);   // same physical address
    EXPECT_EQ(pc::MemRead16(0xD000, 0x7FF), 0xFFBE);   // high byte beyond the window floats
    pc::MemWrite8(0xC000, 0, 1);
    EXPECT_EQ(pc::MemRead8(0xC000, 0), 0xFF);
}

TEST_F(MachineCoreTest, RecorderSeesEveryAccessUntilShutdown) {
    std::vector<pc::BusAccess> seen;
    pc::SetBusRecorder([](const pc::BusAccess& a, void* c) { static_cast<std::vector<pc::BusAccess>*>(c)->push_back(a); },
                       &seen);
    Boot();
    pc::PortOut(0x21, 0xEF);
    pc::PortIn(0x21);
    pc::MemWrite16(0xD000, 0, 0x1234);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, pc::BusAccess::Kind::PortOut);
    EXPECT_EQ(seen[0].address, 0x21u);
    EXPECT_EQ(seen[0].value, 0xEF);
    EXPECT_EQ(seen[1].kind, pc::BusAccess::Kind::PortIn);
    EXPECT_EQ(seen[2].kind, pc::BusAccess::Kind::MemWrite);
    EXPECT_EQ(seen[2].address, 0xD0000u);
    EXPECT_EQ(seen[3].value, 0x12);
    pc::ShutdownMachine();
    Boot();
    pc::PortIn(0x21);
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(MachineCoreTest, SerialBiosAnswersOnlyWhenInstalled) {
    Boot();
    pc::Regs regs;
    regs.ax = 0x0300;
    regs.dx = 0;
    pc::Int14(regs);
    EXPECT_EQ(regs.ax, 0x0300);
    uint16_t answer = 0x6110;
    pc::InstallSerialBios([](pc::Regs& r, void* context) { r.ax = *static_cast<uint16_t*>(context); }, &answer);
    pc::Int14(regs);
    EXPECT_EQ(regs.ax, 0x6110);
}

}  // namespace
