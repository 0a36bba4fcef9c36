// The 8259 model: mask, delivery at service points, in service until the end of interrupt.
#include <gtest/gtest.h>

#include <vector>

#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/pic8259.h"
#include "support/sim.h"

namespace {

std::vector<int> delivered;
pc::Pic8259* thePic = nullptr;
bool endInHandler = false;

template <int Vector>
void Handler() {
    delivered.push_back(Vector);
    if (endInHandler) thePic->Out(0x20, 0x20);
}

class Pic8259Test : public ::testing::Test {
protected:
    Pic8259Test() : clock(sim::LocalTime(2026, 1, 1, 0, 0, 0)) {
        pc::Backends backends;
        backends.clock = &clock;
        pc::BootMachine(backends);
        delivered.clear();
        thePic = &pic;
        endInHandler = false;
        pc::DosSetVector(0x0B, Handler<0x0B>);
        pc::DosSetVector(0x0C, Handler<0x0C>);
    }
    ~Pic8259Test() override { pc::ShutdownMachine(); }

    sim::SimClock clock;
    pc::Pic8259 pic;
};

TEST_F(Pic8259Test, MaskRegisterReadsBack) {
    EXPECT_EQ(pic.In(0x21), pc::pic::kPowerOnMask);
    EXPECT_EQ(pc::pic::kPowerOnMask & 0x18, 0x18);   // COM IRQs start masked
    pic.Out(0x21, 0x42);
    EXPECT_EQ(pic.In(0x21), 0x42);
}

TEST_F(Pic8259Test, MaskedRequestIsNotDelivered) {
    pic.SetRequestLines(0x10);
    pic.Service();
    EXPECT_TRUE(delivered.empty());
    pic.Out(0x21, pc::pic::kPowerOnMask & ~0x10);
    pic.Service();
    EXPECT_EQ(delivered, std::vector<int>{0x0C});
}

TEST_F(Pic8259Test, InServiceUntilEndOfInterrupt) {
    pic.Out(0x21, 0x00);
    pic.SetRequestLines(0x10);
    pic.Service();
    pic.Service();
    EXPECT_EQ(delivered, std::vector<int>{0x0C});   // still in service: not again
    EXPECT_EQ(pic.InService(), 0x10);
    pic.Out(0x20, 0x20);
    EXPECT_EQ(pic.InService(), 0x00);
    pic.Service();   // the request still stands
    EXPECT_EQ(delivered, (std::vector<int>{0x0C, 0x0C}));
}

TEST_F(Pic8259Test, MoreUrgentIrqFirstAndNonSpecificEoiEndsIt) {
    pic.Out(0x21, 0x00);
    endInHandler = true;
    pic.SetRequestLines(0x18);
    pic.Service();
    pic.SetRequestLines(0x10);   // the handler of IRQ 3 has served its device
    pic.Service();
    EXPECT_EQ(delivered, (std::vector<int>{0x0B, 0x0C}));
    EXPECT_EQ(pic.InService(), 0);
}

TEST_F(Pic8259Test, RequestWaitsWhileInterruptsAreDisabled) {
    pic.Out(0x21, 0x00);
    pic.SetRequestLines(0x08);
    pc::DisableInterrupts();
    pic.Service();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(pic.InService(), 0);
    pc::EnableInterrupts();
    pic.Service();
    EXPECT_EQ(delivered, std::vector<int>{0x0B});
}

TEST_F(Pic8259Test, InitialisationSetsTheVectorBase) {
    pic.Out(0x20, 0x11);   // ICW1: edge, cascade, ICW4 follows
    pic.Out(0x21, 0x08);   // ICW2: IRQ 0 on vector 8
    pic.Out(0x21, 0x04);   // ICW3
    pic.Out(0x21, 0x01);   // ICW4
    EXPECT_EQ(pic.In(0x21), 0x00);
    pic.Out(0x21, 0xE7);
    EXPECT_EQ(pic.In(0x21), 0xE7);
    pic.Out(0x21, 0x00);
    pic.SetRequestLines(0x08);
    pic.Service();
    EXPECT_EQ(delivered, std::vector<int>{0x0B});
}

}  // namespace
