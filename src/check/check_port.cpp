// The serial port that the configuration and the drop file name together: with the STANDARD
// interface the door drives COM1 to COM4, and COM3 and COM4 need the IRQ and base address of
// configuration lines 3 and 4.
#include "door/numbers.h"
#include "check/check_parts.h"

namespace host::check {
namespace {

const char* const kCannotOpen = "the door says \"Could Not Initialize Communications Port\" and ends";

bool IsStandardInterface(const Config& config) {
    if (!config.HasLine(5) || config.Line(5).empty()) return false;
    return Upper(config.Line(5).substr(0, 1)) == "S";
}

// The drop file's port as the door reads it: the 4th character of line 1 as a digit.
int PortNumber(const DropFile& drop) {
    if (drop.lines.empty() || drop.lines[0].size() < 4) return 0;
    const char c = drop.lines[0][3];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

// A finding on a line that has one already would only say the same again.
void Add(Findings& findings, const std::string& file, int line, const std::string& text) {
    if (!HasFinding(findings, file, line)) findings.push_back({file, line, text});
}

}  // namespace

void CheckPort(const Config& config, const DropFile& drop, Findings& findings) {
    if (!drop.readable || !IsStandardInterface(config)) return;
    const int port = PortNumber(drop);
    const std::string com = "COM" + std::to_string(port);
    if (port > 4) {
        Add(findings, drop.shown, 1,
            com + " with the STANDARD interface of configuration line 5: " + kCannotOpen +
                "; STANDARD drives COM1 to COM4 only (use DIGIBOARD or INT14/EBIOS for more ports)");
        return;
    }
    if (port < 3) return;   // COM1 and COM2 always use their standard address and IRQ
    if (config.HasLine(3)) {
        const int16_t irq = door::DecimalValue16(config.Line(3));
        if (irq < 2 || irq > 7) {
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

}  // namespace host::check
