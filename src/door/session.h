// DoorSession: the one record of session state for the whole run. The configuration reader
// and the drop-file reader fill it at start-up; the door layer and the chat engine read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "drivers/serial_interface.h"

namespace door {

// The operator chat's word buffer (DoorSession::chatWord): the longest word that wraps whole.
constexpr size_t kChatWordLength = 90;

// What the host sets for the run before the door starts (RunVelora's settings).
struct HostSettings {
    // The drop file's directory given on the command line in place of configuration line 1,
    // so that one configuration file serves every node; empty: line 1 holds.
    std::string dropFileDirOverride;
    // Whether the caller's line was named for this run (on the command line): then a drop
    // file whose line 1 gives port 0 (COM0:, which BBS packages write for callers not on a
    // serial port) is a call on that line, served as on COM1; otherwise port 0 is a local
    // session.
    bool portZeroOnCallerLine = false;
    // Run once the greeting is chosen: the call has started (see call_events.h); empty: none.
    std::function<void()> onCallStart;
};

struct DoorSession {
    HostSettings host;

    // From the configuration file.
    std::string dropFileDir;
    std::string bbsName;
    int16_t comIrq = 0;
    uint16_t comBaseAddress = 0;
    drivers::InterfaceType interfaceType = drivers::InterfaceType::Uart;
    uint16_t digiWindowSegment = 0;
    uint16_t digiIoPort = 0;
    int16_t channelNumber = 0;

    // From the drop file.
    int16_t comPort = 0;
    int32_t connectRate = 0;
    int16_t nodeNumber = 0;
    int32_t portRate = 0;
    std::string userName;
    std::string firstName;
    std::string lastName;
    std::string callerCity;
    std::string homePhone;
    std::string workPhone;
    std::string password;
    int16_t securityLevel = 0;
    int32_t timesOn = 0;
    std::string lastCallDate;
    int16_t minutesRemaining = 0;
    int16_t ansiGraphics = 0;
    int16_t pageLength = 0;
    std::string expirationDate;
    int32_t uploads = 0;
    int32_t downloads = 0;
    std::string sysopName;
    int16_t localMode = 0;

    // The running session.
    int16_t keepLowerCase = 0;
    int32_t sessionStart = 0;
    int16_t timeAdjustMinutes = 0;
    int16_t minutesLeft = 0;
    int16_t fiveMinuteWarning = 0;
    std::string entryClock;
    std::string statusClock;
    int16_t clockShown = 0;
    int16_t chatActive = 0;
    int16_t chatWrapWidth = 0;
    int16_t chatColumn = 0;
    std::string chatWord;             // kChatWordLength characters once an operator chat has started
    int16_t chatWordPos = 0;

    // Texts prepared by INITDOOR.
    std::string expiredText;
    std::string warningText;
    std::string clearScreenText;
};

extern DoorSession session;

// Every record of the door layer back to its state at program start (a fresh run), each by
// assigning a fresh record, and the drivers beneath it (drivers::ResetDriverLayer). The host's
// settings are part of the session, so they go too: RunVelora sets them after its reset.
void ResetDoorLayer();

}  // namespace door
