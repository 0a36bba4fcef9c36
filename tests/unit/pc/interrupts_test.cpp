// Interrupt vectors, the interrupt flag and delivery without nesting.
#include <gtest/gtest.h>

#include "pc/interrupts.h"
#include "pc_fixture.h"

namespace {

int runs = 0;
int nestedRuns = 0;
bool flagInside = true;

void Handler() {
    ++runs;
    flagInside = pc::InterruptsEnabled();
    // A handler that enables interrupts again still cannot be entered twice.
    pc::EnableInterrupts();
    if (pc::DeliverInterrupt(0x0C)) ++nestedRuns;
}

struct Thrown {};
void ThrowingHandler() { throw Thrown{}; }

class InterruptsTest : public pctest::MachineTest {
protected:
    void SetUp() override {
        Boot();
        runs = nestedRuns = 0;
        flagInside = true;
    }
};

TEST_F(InterruptsTest, VectorsStartEmptyAndKeepWhatIsSet) {
    EXPECT_EQ(pc::DosGetVector(0x23), nullptr);
    EXPECT_FALSE(pc::DeliverInterrupt(0x0C));
    pc::DosSetVector(0x0C, Handler);
    EXPECT_EQ(pc::DosGetVector(0x0C), &Handler);
    Boot();   // a fresh machine forgets them
    EXPECT_EQ(pc::DosGetVector(0x0C), nullptr);
}

TEST_F(InterruptsTest, DeliveredOnlyWithTheFlagSetAndNeverNested) {
    pc::DosSetVector(0x0C, Handler);
    pc::DisableInterrupts();
    EXPECT_FALSE(pc::DeliverInterrupt(0x0C));
    EXPECT_EQ(runs, 0);

    pc::EnableInterrupts();
    EXPECT_TRUE(pc::DeliverInterrupt(0x0C));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(flagInside);
    EXPECT_EQ(nestedRuns, 0);
    EXPECT_TRUE(pc::InterruptsEnabled());   // restored by the return
}

TEST_F(InterruptsTest, FlagComesBackWhenTheHandlerThrows) {
    pc::DosSetVector(0x0B, ThrowingHandler);
    EXPECT_THROW(pc::DeliverInterrupt(0x0B), Thrown);
    EXPECT_TRUE(pc::InterruptsEnabled());
    pc::DosSetVector(0x0C, Handler);
    EXPECT_TRUE(pc::DeliverInterrupt(0x0C));
}

}  // namespace
