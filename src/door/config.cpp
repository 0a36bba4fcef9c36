// The configuration file and the door's start-up: ReadConfig, INITDOOR, the chat engine's
// further configuration lines, and the orderly stop of every start-up failure.

#include "door/config.h"

#include "door/ascii_case.h"
#include "door/doorio.h"
#include "door/dropfile.h"
#include "door/files.h"
#include "door/numbers.h"
#include "door/session.h"
#include "door/sysop_messages.h"
#include "door/status.h"
#include "door/timing.h"
#include "drivers/console.h"
#include "drivers/serial.h"
#include "pc/dos/dos.h"

namespace door {
namespace {

constexpr int kMessageWait = 5;   // seconds a configuration message stays before the end

// What each line must hold, for the message of a file that ends before it.
struct LineNeed {
    int line;
    const char* need;
};

constexpr LineNeed kLineNeeds[] = {
    {1, "Need DOOR.SYS Directory."},
    {2, "Need BBS Name."},
    {5, "Need COM Interface."},
    {6, "Need DigiBoard Memory Address."},
    {7, "Need DigiBoard I/O Port."},
    {8, "Need DigiBoard Channel #."},
    {9, "Need Line 9."},
    {10, "Need Persona Name."},
    {11, "Need Typing Speed."},
};

// The first letter of line 5 and the interface it selects.
struct InterfaceLetter {
    char letter;
    drivers::InterfaceType interfaceType;
};

constexpr InterfaceLetter kInterfaceLetters[] = {
    {'S', drivers::InterfaceType::Uart},
    {'D', drivers::InterfaceType::DigiBoard},
    {'I', drivers::InterfaceType::ExtendedBios},
};

const char* const kBadInterface =
    "\r\n\r\nLine 5 of Configuration File is Invalid. Need Interface.\r\n"
    "Must Be : STANDARD, DIGIBOARD, or INT14/EBIOS\r\n\r\n";

// The configuration reader's record: the file, open from ReadConfig until the chat engine
// has its lines (HandOverChatEngineLines), or until a way out closes it.
struct ConfigReader {
    TextFile file;
    std::string path;   // as the command line gave it; the sysop's report names it
};

ConfigReader reader;

std::string MissingLineMessage(int line, const std::string& need) {
    return "\r\n\r\nLine " + std::to_string(line) + " of Configuration File is Invalid. " + need + "\r\n\r\n";
}

// The next line, or an orderly stop when the file ends before it.
std::string LineOrStop(int line) {
    TextFile& file = reader.file;
    if (!file.IsOpen() || file.AtEnd()) StartupFailure(MissingLineMessage(line, ConfigLineNeed(line)), kMessageWait, FileConcerned(reader.path));
    return file.ReadLine();
}

void ReadConfigLines(const std::string& path) {
    CloseConfig();
    TextFile& file = reader.file;
    file.Open(path);
    session.dropFileDir = LineOrStop(1);
    if (!session.host.dropFileDirOverride.empty()) session.dropFileDir = session.host.dropFileDirOverride;
    session.bbsName = LineOrStop(2);

    session.comIrq = 0;
    session.comBaseAddress = 0;
    // Line 3 is one number field: the whole line is read and its value taken, so that every
    // later line is still read from its own line.
    if (!file.AtEnd()) session.comIrq = DecimalValue16(file.ReadLine());
    if (!file.AtEnd()) session.comBaseAddress = HexValue16(file.ReadLine());

    const std::optional<drivers::InterfaceType> interfaceType = InterfaceTypeOf(LineOrStop(5));
    if (!interfaceType) StartupFailure(kBadInterface, kMessageWait, FileConcerned(reader.path));
    session.interfaceType = *interfaceType;

    session.digiWindowSegment = HexValue16(LineOrStop(6));
    session.digiIoPort = HexValue16(LineOrStop(7));
    session.channelNumber = DecimalValue16(LineOrStop(8));
}

// One of the chat engine's lines; a failed read is the same as a file that ends before it.
std::string ChatEngineLine(int line) {
    try {
        return LineOrStop(line);
    } catch (const RuntimeFailure&) {
        StartupFailure(MissingLineMessage(line, ConfigLineNeed(line)), kMessageWait, FileConcerned(reader.path));
    }
}

// Opens the serial port for the configured interface; 0 on success.
int16_t OpenPort() {
    const uint16_t rate = uint16_t(session.portRate);   // the driver uses the low 16 bits
    switch (session.interfaceType) {
        case drivers::InterfaceType::Uart: {
            int16_t result = drivers::SerialOpenUart(int16_t(session.comPort - 1), rate, session.comIrq,
                                                     session.comBaseAddress);
            if (result != 0) return result;
            result = drivers::SerialSetLine(0, 8);
            if (result != 0) drivers::SerialClose();
            return result;
        }
        case drivers::InterfaceType::DigiBoard:
            return drivers::SerialOpenDigiBoard(session.digiWindowSegment, session.digiIoPort,
                                                session.channelNumber, rate, 0, 8, 1);
        case drivers::InterfaceType::ExtendedBios:
            return drivers::SerialOpenBios(session.channelNumber, rate, 0, 8, 1);
        default:
            return 1;
    }
}

}  // namespace

std::string ConfigLineNeed(int line) {
    for (const LineNeed& row : kLineNeeds) {
        if (row.line == line) return row.need;
    }
    return {};
}

std::optional<drivers::InterfaceType> InterfaceTypeOf(const std::string& line) {
    const char capital = AsciiUpper(line.empty() ? '\0' : line[0]);
    for (const InterfaceLetter& row : kInterfaceLetters) {
        if (row.letter == capital) return row.interfaceType;
    }
    return std::nullopt;
}

void ReadConfig(const std::string& path) {
    session.interfaceType = drivers::InterfaceType::Uart;
    session.localMode = 1;
    drivers::ConsoleSetLocalFlag(&session.localMode);
    // Until line 1 is read, the report names the node directory only when it was given.
    session.dropFileDir = session.host.dropFileDirOverride;
    reader.path = path;
    const std::string cannotRead = "\r\n\r\nCould Not Read " + path;
    if (ACCESS(path) != 0) StartupFailure(cannotRead, kMessageWait, FileConcerned(reader.path));
    try {
        ReadConfigLines(path);
    } catch (const RuntimeFailure&) {
        // Refused after the test, or a read that failed: the same as a file that cannot be opened.
        StartupFailure(cannotRead, kMessageWait, FileConcerned(reader.path));
    }
}

void INITDOOR() {
    drivers::SetCarrierLostExit(CARRIER);
    InitClock();
    session.expiredText = "\r\n\r\nYour Time Has Expired!\r\n";
    session.warningText = "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n";
    session.clearScreenText = "\x1b[2J";
    session.fiveMinuteWarning = 0;
    session.keepLowerCase = 0;

    drivers::ConsoleClearScreen();
    drivers::ConsoleWrite("\x1b[0;1;33m");
    drivers::ConsoleShowCursor(1);

    session.sessionStart = GETTIME();
    session.entryClock = ClockText();

    if (ReadDropFile() == 1) StartupFailure("\r\n\r\nCould Not Read DOOR.SYS\r\n", 0, FileConcerned(DropFilePath()));

    if (session.localMode == 0) {
        // COM1 and COM2 always use their standard address and interrupt.
        if (session.comPort < 3) {
            session.comIrq = 0;
            session.comBaseAddress = 0;
        }
        if (OpenPort() != 0) {
            session.localMode = 1;
            StartupFailure("\r\n\r\nCould Not Initialize Communications Port\r\n", 0, PortConcerned());
        }
    }

    STATUS(0);
    drivers::ConsoleIgnoreBreak();
    ClearScreens();
}

ChatEngineLines HandOverChatEngineLines() {
    ChatEngineLines lines;
    lines.line9 = ChatEngineLine(9);
    lines.personaName = ChatEngineLine(10);
    lines.typingSpeed = ChatEngineLine(11);
    CloseConfig();
    return lines;
}

void CloseConfig() {
    TextFile& file = reader.file;
    if (file.IsOpen()) file.Close();
}

void ResetConfigReader() { reader = ConfigReader{}; }

void StartupFailure(const std::string& message, int waitSeconds, const std::string& concerned) {
    // The port is open exactly while a caller is connected (localMode clear).
    const bool portOpen = session.localMode == 0;
    session.localMode = 1;
    drivers::ConsoleSetLocalFlag(&session.localMode);
    drivers::ConsoleWrite(message);
    ReportCallEndToSysop(message, concerned);
    if (waitSeconds > 0) WAIT(int16_t(waitSeconds));
    if (portOpen) drivers::SerialClose();
    CloseConfig();
    pc::DosProgramEnd(0);
}

}  // namespace door
