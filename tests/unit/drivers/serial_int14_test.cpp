// The "INT14/EBIOS" interface: against a scripted INT 14h, and against the extended serial
// BIOS model.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drivers/serial.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "unit/drivers/serial_fixture.h"

namespace {

using namespace drivers;
using serialtest::CarrierLost;

// An INT 14h that records each call and answers as the test says.
struct ScriptedBios {
    // Registers as the driver passed them: Handle stores the copy before the answer changes
    // anything.
    std::vector<pc::Regs> calls;
    // The default leaves the registers alone, as when no extended BIOS picks up the call.
    std::function<void(pc::Regs&)> answer = [](pc::Regs&) {};
    // The handler is a plain function with a context pointer, so the object comes in through self.
    static void Handle(pc::Regs& regs, void* self) {
        auto* bios = static_cast<ScriptedBios*>(self);
        bios->calls.push_back(regs);
        bios->answer(regs);
    }
    // The function numbers (AH) in the order of the calls, which lets a test check the sequence in
    // one comparison.
    std::vector<uint8_t> Functions() const {
        std::vector<uint8_t> f;
        for (const auto& r : calls) f.push_back(r.ah());
        return f;
    }
};

// Presence answers as an extended BIOS gives them.
void Present(pc::Regs& regs) {
    // Both presence functions get AX 0; any other function returns with its registers unchanged.
    if (regs.ah() == 0x06 || regs.ah() == 0xF4) regs.ax = 0;
}

class SerialBiosTest : public serialtest::SerialMachineTest {
protected:
    void BootScripted() {
        // Without a line behind the machine, the script is what answers INT 14h.
        Boot(false);
        pc::InstallSerialBios(&ScriptedBios::Handle, &bios);
    }
    ScriptedBios bios;
};

TEST_F(SerialBiosTest, NoExtendedBiosFailsAfterTheFirstCall) {
    BootScripted();   // registers come back unchanged
    // AH comes back still holding 0x06, which the driver must read as no answer.
    EXPECT_EQ(SerialOpenBios(0, 9600, 0, 8, 1), 1);
    EXPECT_EQ(bios.Functions(), std::vector<uint8_t>{0x06});
    EXPECT_EQ(bios.calls[0].al(), 0x00);
}

TEST_F(SerialBiosTest, PresenceAnswers) {
    // The result tells which presence test failed, 1 for function 0x06 and 2 for 0xF4. The number
    // of calls shows that the open stops right there; a full open makes seven.
    struct Case { const char* name; std::function<void(pc::Regs&)> answer; int16_t result; size_t calls; };
    const std::vector<Case> cases = {
        {"0x06 answers AH 0xFF", [](pc::Regs& r) { if (r.ah() == 0x06) r.ax = 0xFF00; }, 1, 1},
        {"0xF4 unchanged", [](pc::Regs& r) { if (r.ah() == 0x06) r.ax = 0; }, 2, 2},
        {"0xF4 answers AH 0xFF",
         [](pc::Regs& r) { if (r.ah() == 0x06) r.ax = 0x1234; else if (r.ah() == 0xF4) r.ax = 0xFF01; }, 2, 2},
        {"both answer", Present, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSerialDriver();
        // The assignment refreshes the object in place, so the address handed to the machine stays
        // valid. The answer must be set after it, or it would be wiped.
        bios = ScriptedBios{};
        bios.answer = c.answer;
        BootScripted();
        EXPECT_EQ(SerialOpenBios(0, 2400, 0, 8, 1), c.result);
        EXPECT_EQ(bios.calls.size(), c.calls);
    }
}

TEST_F(SerialBiosTest, UnsupportedRateFailsAfterBothPresenceTests) {
    bios.answer = Present;
    BootScripted();
    // The rate is looked at after both presence tests, so an unsupported one costs two calls and
    // gives 3.
    EXPECT_EQ(SerialOpenBios(1, 110, 0, 8, 1), 3);
    EXPECT_EQ(bios.Functions(), (std::vector<uint8_t>{0x06, 0xF4}));
    // The driver stays closed after the failure, and sending adds no call to the two.
    SerialSendString("closed");
    EXPECT_EQ(bios.calls.size(), 2u);
}

TEST_F(SerialBiosTest, OpenInitialisesAndSetsUpThePortInOrder) {
    bios.answer = Present;
    BootScripted();
    ASSERT_EQ(SerialOpenBios(3, 9600, 0, 8, 1), 0);
    ASSERT_EQ(bios.Functions(), (std::vector<uint8_t>{0x06, 0xF4, 0x04, 0x20, 0x1E, 0x09, 0xFB}));
    // DX carries the port number in each of the seven calls.
    for (const auto& r : bios.calls) EXPECT_EQ(r.dx, 3);
    const pc::Regs& init = bios.calls[2];
    EXPECT_EQ(init.al(), 0x00);
    EXPECT_EQ(init.bh(), 0x00);
    EXPECT_EQ(init.bl(), 0x00);
    // Data bits are passed less five: 8 gives 3 here, and 7 gives 2 in the rate test below. Stop
    // bits are passed less one, so 1 gives 0 in BL.
    EXPECT_EQ(init.ch(), 0x03);
    EXPECT_EQ(init.cl(), 0x07);
    EXPECT_EQ(bios.calls[3].al(), 0x00);
    EXPECT_EQ(bios.calls[4].bx, 0x0012);
    EXPECT_EQ(bios.calls[4].cx, 0x0000);
    EXPECT_EQ(bios.calls[6].al(), 0x13);
}

TEST_F(SerialBiosTest, RateCodes) {
    struct Case { uint16_t rate; uint8_t code; };
    // 600 is missing on purpose from this list, between 300 with code 0x02 and 1200 with 0x04; the
    // second loop expects it to be refused.
    for (const Case c : {Case{300, 0x02}, Case{1200, 0x04}, Case{2400, 0x05}, Case{4800, 0x06}, Case{19200, 0x08},
                         Case{38400, 0x09}, Case{57600, 0x0A}}) {
        ResetSerialDriver();
        bios = ScriptedBios{};
        bios.answer = Present;
        BootScripted();
        ASSERT_EQ(SerialOpenBios(0, c.rate, 2, 7, 2), 0);
        EXPECT_EQ(bios.calls[2].cl(), c.code) << c.rate;
        EXPECT_EQ(bios.calls[2].bh(), 2);
        EXPECT_EQ(bios.calls[2].bl(), 1);
        EXPECT_EQ(bios.calls[2].ch(), 2);
    }
    // 49664 is what remains of 115200 in 16 bits. The presence answers from the loop above are
    // still in force, so the result 3 comes from the rate.
    for (uint16_t rate : {uint16_t(600), uint16_t(49664), uint16_t(0)}) {
        ResetSerialDriver();
        BootScripted();
        EXPECT_EQ(SerialOpenBios(0, rate, 0, 8, 1), 3) << rate;
    }
}

TEST_F(SerialBiosTest, SendRetriesTimeOutsThenDropsTheByte) {
    int timeOuts = 3;
    bios.answer = [&](pc::Regs& r) {
        Present(r);
        // AL 0x80 reports the carrier as present; the driver asks for it before it sends.
        if (r.ah() == 0x03) r.set_al(0x80);
        // Bit 7 of AH means the send timed out. With 3 to start from, the first three sends get
        // 0x80 and the fourth gets 0x60, so the driver makes one status call and four sends.
        if (r.ah() == 0x01) r.set_ah(timeOuts-- > 0 ? 0x80 : 0x60);
    };
    BootScripted();
    ASSERT_EQ(SerialOpenBios(0, 2400, 0, 8, 1), 0);
    bios.calls.clear();
    SerialSendByte('A');
    EXPECT_EQ(bios.Functions(), (std::vector<uint8_t>{0x03, 0x01, 0x01, 0x01, 0x01}));
    EXPECT_EQ(bios.calls.back().al(), 'A');

    // Large enough never to run out here, so the driver has to give up by itself.
    timeOuts = 1 << 30;
    bios.calls.clear();
    SerialSendByte('B');
    // One carrier test, then 65536 attempts at the same byte before it is dropped.
    EXPECT_EQ(bios.calls.size(), 1u + 65536u);
}

TEST_F(SerialBiosTest, ReceiveLookAheadAndWaitingTestReadTheirFunctions) {
    std::string waiting = "q";
    bios.answer = [&](pc::Regs& r) {
        Present(r);
        switch (r.ah()) {
        case 0x03: r.set_al(0x80); break;
        case 0x0A: r.ax = uint16_t(waiting.size()); break;
        // Looking ahead leaves the byte in place; AH 0xFF says that none waits.
        case 0x08: if (waiting.empty()) r.set_ah(0xFF); else { r.set_ah(0); r.set_al(uint8_t(waiting[0])); } break;
        // Function 0xFC does take the byte, and AH 0x80 says that there was none.
        case 0xFC:
            if (waiting.empty()) { r.set_ah(0x80); break; }
            r.set_ah(0);
            r.set_al(uint8_t(waiting[0]));
            waiting.erase(0, 1);
            break;
        }
    };
    BootScripted();
    ASSERT_EQ(SerialOpenBios(0, 2400, 0, 8, 1), 0);
    EXPECT_EQ(SerialReceiveEmpty(), 0);
    EXPECT_EQ(SerialPeekInput(), 'q');
    EXPECT_EQ(SerialReceiveByte(), 'q');
    EXPECT_EQ(SerialReceiveEmpty(), 1);
    // With nothing waiting, the look-ahead gives 0 but the receive gives -1, because 0 could be a
    // real byte.
    EXPECT_EQ(SerialPeekInput(), 0);
    EXPECT_EQ(SerialReceiveByte(), -1);
}

TEST_F(SerialBiosTest, WorksTheLineThroughTheExtendedBiosModel) {
    // Here the machine's own model answers INT 14h instead of the script, with the caller's line
    // behind it.
    Boot();
    ASSERT_EQ(SerialOpenBios(7, 9600, 0, 8, 1), 0);
    ASSERT_EQ(line.Configurations().size(), 1u);
    EXPECT_EQ(line.Configurations()[0].rate, 9600u);
    EXPECT_EQ(line.Configurations()[0].dataBits, 8);

    const std::string text("Hello\xFF\x00", 7);
    SerialSendString(text);
    // No service point is needed: the text has reached the line by the time the send returns.
    EXPECT_EQ(line.Received(), text);

    EXPECT_EQ(SerialReceiveByte(), -1);   // nothing waits
    line.AddInput(clock.Now(), std::string("a\xFF", 2));
    EXPECT_EQ(SerialReceiveEmpty(), 0);
    EXPECT_EQ(SerialPeekInput(), 'a');
    EXPECT_EQ(SerialReceiveByte(), 'a');
    // The byte 0xFF must come back as 255 and not be taken for the -1 of an empty port.
    EXPECT_EQ(SerialReceiveByte(), 0xFF);
    EXPECT_EQ(SerialReceiveEmpty(), 1);

    line.HangUpAt(clock.Now());
    EXPECT_THROW(SerialSendByte('x'), CarrierLost);
}

TEST_F(SerialBiosTest, CloseMakesNoCall) {
    bios.answer = Present;
    BootScripted();
    ASSERT_EQ(SerialOpenBios(0, 2400, 0, 8, 1), 0);
    // Drops the seven calls of the open, so that whatever remains would come from the close.
    bios.calls.clear();
    Record();
    SerialClose();
    SerialClose();
    EXPECT_TRUE(bios.calls.empty());
    EXPECT_TRUE(accesses.empty());
}

}  // namespace
