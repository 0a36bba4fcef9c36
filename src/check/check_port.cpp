// The serial port that the configuration and the drop file name together: with the STANDARD
// interface the door drives COM1 to COM4, and COM3 and COM4 need the IRQ and base address of
// configuration lines 3 and 4.
#include "door/config.h"
#include "door/dropfile.h"
#include "door/numbers.h"
#include "drivers/serial.h"
#include "check/check_parts.h"

namespace check {
namespace {

const char* const kCannotOpen = "the door says \"Could Not Initialize Communications Port\" and ends";

// The interface type 0 is the UART ("STANDARD").
bool IsStandardInterface(const Config& config) {
    return config.HasLine(5) && door::InterfaceTypeOf(config.Line(5)) == drivers::InterfaceType::Uart;
}

int PortNumber(const DropFile& drop) { return drop.lines.empty() ? 0 : door::DropFilePortNumber(drop.lines[0]); }

// A finding on a line that has one already would only say the same again.
void Add(Findings& findings, const std::string& file, int line, const std::string& text) {
    if (!HasFinding(findings, file, line)) findings.push_back({file, line, text});
}

}  // namespace

void CheckPort(const Config& config, const DropFile& drop, Findings& findings) {
    if (!drop.readable || !IsStandardInterface(config)) return;
    const int port = PortNumber(drop);
    if (port == 0) return;   // a local session opens no port
    const std::string com = "COM" + std::to_string(port);
    const drivers::UartPortKind kind = drivers::UartPortKindOf(int16_t(port - 1));
    if (kind == drivers::UartPortKind::None) {
        Add(findings, drop.shown, 1,
            com + " with the STANDARD interface of configuration line 5: " + kCannotOpen +
                "; STANDARD drives COM1 to COM4 only (use DIGIBOARD or INT14/EBIOS for more ports)");
        return;
    }
    if (kind == drivers::UartPortKind::Standard) return;   // COM1 and COM2: their own address and IRQ
    if (config.HasLine(3)) {
        const int16_t irq = door::DecimalValue16(config.Line(3));
        if (!drivers::UartIrqUsable(irq)) {
            Add(findings, config.shown, 3,
                "IRQ " + std::to_string(irq) + " for " + com + " (DOOR.SYS line 1): " + kCannotOpen +
                    "; write the port's IRQ, 2 to 7");
        }
    }
    if (config.HasLine(4) && door::HexValue16(config.Line(4)) == 0) {
        Add(findings, config.shown, 4,
            "base address 0 for " + com + " (DOOR.SYS line 1): the door finds no UART there, and " + kCannotOpen +
                "; write the port's base address in hexadecimal (for example " + (port == 3 ? "3E8" : "2E8") + ")");
    }
}

}  // namespace check
