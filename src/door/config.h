// The configuration file and the door's start-up (ReadConfig, INITDOOR).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drivers/serial_interface.h"

namespace door {

void ReadConfig(const std::string& path);
void INITDOOR();

// Configuration lines 9 to 11, the chat engine's, as the file holds them.
struct ChatEngineLines {
    std::string line9;   // read, not used
    std::string personaName;
    std::string typingSpeed;
};

// The hand-over to the chat engine: lines 9 to 11 from the configuration file that ReadConfig
// left open, then the file is closed. Reading past the end is an orderly stop: the message
// names the line and what it needs (for example "Line 10 of Configuration File is Invalid.
// Need Persona Name."), the port is released and the program ends with code 0.
ChatEngineLines HandOverChatEngineLines();

// Closes the configuration file if it is still open (every way out).
void CloseConfig();
// The configuration reader's record as at program start, the file closed (the door's reset).
void ResetConfigReader();

// Start-up failure: the message on the local screen only (and reported to the sysop, with what
// it concerns, when there is no local terminal), then the program ends with code 0.
// waitSeconds 0 ends at once.
[[noreturn]] void StartupFailure(const std::string& message, int waitSeconds, const std::string& concerned = "");

// What a configuration line must hold, as the message of a file that ends before it words it
// ("Need BBS Name."); empty for the lines whose absence gives no message of their own (3, 4).
std::string ConfigLineNeed(int line);

// Configuration line 5: the interface its first letter names in either case (S: STANDARD,
// D: DIGIBOARD, I: INT14/EBIOS); none for any other line, which stops the door.
std::optional<drivers::InterfaceType> InterfaceTypeOf(const std::string& line);

}  // namespace door
