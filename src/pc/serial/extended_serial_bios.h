// The extended serial BIOS of the stand-in PC behind INT 14h: the published functions 0x00
// to 0x05 and the extended ones a driver uses to find, set up and work a port. Every port
// number answers, and every port works the one caller's line.
#pragma once

#include <cstdint>
#include <algorithm>
#include <deque>

#include "pc/backends.h"
#include "pc/bios/bios.h"
#include "pc/serial/line_receiver.h"
#include "pc/serial/modem_look.h"

namespace pc {

namespace ebios {
// Function numbers (AH).
constexpr uint8_t INIT = 0x00;             // AL = rate, parity, stop bits, word length
constexpr uint8_t SEND = 0x01;             // AL = byte; AH bit 7 = time-out
constexpr uint8_t RECEIVE_WAIT = 0x02;     // AL = byte; AH bit 7 = time-out
constexpr uint8_t STATUS = 0x03;           // AH = line status, AL = modem status
constexpr uint8_t EXTENDED_INIT = 0x04;    // BH parity, BL stop bits - 1, CH data bits - 5, CL rate code
constexpr uint8_t MODEM_CONTROL = 0x05;    // AL 0 read (BL = MCR), AL 1 write BL
constexpr uint8_t PRESENCE = 0x06;         // AX changes when an extended BIOS serves the port
constexpr uint8_t LOOK_AHEAD = 0x08;       // AH 0xFF: nothing waits; else AL = the next byte
constexpr uint8_t PURGE_OUTPUT = 0x09;
constexpr uint8_t COUNT_WAITING = 0x0A;    // AX = received bytes waiting
constexpr uint8_t FLOW_CONTROL = 0x1E;
constexpr uint8_t SET_OPTIONS = 0x20;
constexpr uint8_t SECOND_PRESENCE = 0xF4;  // AX changes when an extended BIOS serves the port
constexpr uint8_t SET_TIMEOUTS = 0xFB;
constexpr uint8_t RECEIVE_NO_WAIT = 0xFC;  // AH bit 7: nothing waits; else AL = the byte

constexpr uint16_t kPresenceAnswer = 0x0000;   // what 0x06 and 0xF4 leave in AX

// Status bits as the 8250 reports them.
constexpr uint8_t LINE_DATA_READY = 0x01;
constexpr uint8_t LINE_THR_EMPTY = 0x20;
constexpr uint8_t LINE_TRANSMITTER_EMPTY = 0x40;
constexpr uint8_t LINE_TIMEOUT = 0x80;
constexpr uint8_t MODEM_CTS = 0x10;
constexpr uint8_t MODEM_DSR = 0x20;
constexpr uint8_t MODEM_DCD = 0x80;

constexpr size_t kReceiveBufferSize = 2048;
}  // namespace ebios

class ExtendedSerialBios {
public:
    explicit ExtendedSerialBios(Line* line) : line_(line), receiver_(line), modem_(line) {}

    // The INT 14h handler, for InstallSerialBios (context: the ExtendedSerialBios).
    static void Handle(Regs& regs, void* context);
    void Call(Regs& regs);
    void FlushLine();
    // Whether bytes were handed to the line since its last flush.
    bool OutputHeld() const { return unflushed_; }

private:
    // The functions, one each by AH (Call's table).
    void Init(Regs& regs);
    void Send(Regs& regs);
    void Receive(Regs& regs);
    void Status(Regs& regs);
    void ExtendedInit(Regs& regs);
    void ModemControl(Regs& regs);
    void Presence(Regs& regs);
    void LookAhead(Regs& regs);
    void CountWaiting(Regs& regs);
    void Accept(Regs& regs);

    void PullFromLine();
    uint8_t LineStatus();
    uint8_t ModemStatus();
    void Configure(uint32_t rate, int dataBits, int parity, int stopBits);

    Line* line_;
    LineReceiver receiver_;
    ModemLook modem_;
    std::deque<uint8_t> received_;
    uint8_t modemControl_ = 0x03;   // DTR and RTS as the line was handed over
    bool unflushed_ = false;
};

}  // namespace pc
