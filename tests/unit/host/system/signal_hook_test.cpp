// The signal hook on a simulated machine: a signal received is acted on at the next service
// point, as the door's own program end (code 0).
#include "host/system/signal_hook.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "host/system/signals.h"
#include "pc/dos/dos.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "support/sim.h"

namespace host {
namespace {

void DoNothing() {}

class SignalHook : public ::testing::Test {
protected:
    void SetUp() override {
        // The handlers of this test binary come back afterwards.
        sigaction(SIGINT, nullptr, &savedInterrupt_);
        sigaction(SIGTERM, nullptr, &savedTerminate_);
        sigaction(SIGHUP, nullptr, &savedHangup_);
        sigaction(SIGPIPE, nullptr, &savedPipe_);
        InstallSignalHandlers();
        while (TakeInterruptSignal() || TakeTerminateSignal() || TakeHangupSignal()) {
        }
        pc::Backends backends;
        backends.clock = &clock_;
        pc::BootMachine(backends);
        InstallSignalHook();
    }
    void TearDown() override {
        pc::ShutdownMachine();
        sigaction(SIGINT, &savedInterrupt_, nullptr);
        sigaction(SIGTERM, &savedTerminate_, nullptr);
        sigaction(SIGHUP, &savedHangup_, nullptr);
        sigaction(SIGPIPE, &savedPipe_, nullptr);
    }

    // The code of the program end that the service point made, or -1 when it went on.
    static int EndCodeAtServicePoint() {
        try {
            pc::ServicePoint();
        } catch (const pc::ProgramEnd& end) {
            return end.code;
        }
        return -1;
    }

    sim::SimClock clock_{sim::LocalTime(2024, 6, 1, 12, 0, 0)};
    struct sigaction savedInterrupt_ {}, savedTerminate_ {}, savedHangup_ {}, savedPipe_ {};
};

TEST_F(SignalHook, NothingHappensWithoutASignal) { EXPECT_EQ(EndCodeAtServicePoint(), -1); }

TEST_F(SignalHook, TerminateEndsTheProgramAtTheNextServicePoint) {
    raise(SIGTERM);
    EXPECT_EQ(EndCodeAtServicePoint(), 0);
    EXPECT_EQ(EndCodeAtServicePoint(), -1);   // taken once
}

TEST_F(SignalHook, InterruptEndsTheProgramWhileCtrlCIsNotYetHarmless) {
    raise(SIGINT);
    EXPECT_EQ(EndCodeAtServicePoint(), 0);
}

TEST_F(SignalHook, InterruptIsHarmlessOnceTheBreakVectorIsReplaced) {
    pc::DosSetVector(0x23, DoNothing);   // what the door's ConsoleIgnoreBreak does
    raise(SIGINT);
    EXPECT_EQ(EndCodeAtServicePoint(), -1);
    // The interrupt was taken, not kept for later.
    pc::DosSetVector(0x23, nullptr);
    EXPECT_EQ(EndCodeAtServicePoint(), -1);
    // And a terminate still ends the program.
    raise(SIGTERM);
    EXPECT_EQ(EndCodeAtServicePoint(), 0);
}

}  // namespace
}  // namespace host
