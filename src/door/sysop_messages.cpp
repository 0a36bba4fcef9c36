// The sysop's copy of the messages that end a call, for the BBS's log and the system log.
#include "door/sysop_messages.h"

#include "door/session.h"
#include "drivers/serial_interface.h"
#include "pc/dos/dos.h"

namespace door {
namespace {

// The message's text lines, joined with single blanks: one line for the log.
std::string OneLine(const std::string& message) {
    std::string line;
    bool gap = false;
    for (char c : message) {
        if (c == '\r' || c == '\n') {
            gap = !line.empty();
            continue;
        }
        if (gap) line += ' ';
        gap = false;
        line += c;
    }
    return line;
}

// What each interface calls its ports, with the number the door uses for it.
struct PortName {
    drivers::InterfaceType interfaceType;
    const char* name;
};

constexpr PortName kPortNames[] = {
    {drivers::InterfaceType::Uart, "port COM"},
    {drivers::InterfaceType::DigiBoard, "DigiBoard channel "},
    {drivers::InterfaceType::ExtendedBios, "INT14/EBIOS port "},
};

// The message as one line with what it concerns and the node directory, to the error output.
void SendToErrorOutput(const std::string& message, const std::string& concerned) {
    std::string line = OneLine(message);
    std::string about = concerned;
    if (!session.dropFileDir.empty()) {
        if (!about.empty()) about += ", ";
        about += "node directory " + pc::DosTrueName(session.dropFileDir);
    }
    if (!about.empty()) line += " (" + about + ")";
    pc::DosWriteErrorLine(line);
}

}  // namespace

void ReportCallEndToSysop(const std::string& message, const std::string& concerned) {
    if (pc::DosHasLocalTerminal()) return;
    SendToErrorOutput(message, concerned);
}

void ReportFailureToSysop(const std::string& message) { SendToErrorOutput(message, ""); }

std::string FileConcerned(const std::string& dosPath) { return "file " + pc::DosTrueName(dosPath); }

std::string PortConcerned() {
    for (const PortName& row : kPortNames) {
        if (row.interfaceType != session.interfaceType) continue;
        const int16_t number =
            session.interfaceType == drivers::InterfaceType::Uart ? session.comPort : session.channelNumber;
        return row.name + std::to_string(number);
    }
    return {};
}

}  // namespace door
