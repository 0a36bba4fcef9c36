// A serial device through termios: 8N1 at the rate the driver programs, DTR and RTS raised and
// left raised, carrier from DCD and clear-to-send from CTS where the device reports its modem
// lines (a pseudo-terminal does not: its carrier is "not hung up", CTS always on).
#pragma once

#include <memory>
#include <string>

#include <termios.h>

#include "host/line/fd_line.h"

namespace host {

// Puts the line settings the driver programmed into termios: the device's rate nearest to the
// one asked for (left as it is for 0, or when no rate is within 5%), data bits, parity and
// stop bits.
void ApplyLineSettings(termios& settings, const pc::LineSettings& line);

// The device's settings are saved when it is opened and put back when the line goes (and by
// the signal handlers, as the console's are), once the door has changed them; only HUPCL stays
// off, so that closing the device does not drop DTR and end the call the BBS carries on.
class TtyLine : public FdLine {
public:
    ~TtyLine() override;

    // Opens the device. With setUpNow the line is made ready at once (the --line tty: device);
    // otherwise the device is only opened and checked, and its settings are left alone until
    // the driver first programs it (the default COM ports, of which the door uses one).
    // Null with a one-line reason when the device cannot be opened or is no terminal.
    static std::unique_ptr<TtyLine> Open(const std::string& path, InputWatch watch, bool setUpNow,
                                         std::string& error);

    size_t Read(uint8_t* buffer, size_t capacity) override;
    void Write(const uint8_t* data, size_t length) override;
    bool Carrier() override;
    bool ClearToSend() override;
    void Configure(const pc::LineSettings& settings) override;
    void SetModemLines(bool dtr, bool rts) override;

    bool HasModemControl() const { return modemControl_; }

private:
    TtyLine(int fd, InputWatch watch, bool modemControl, const termios& found);
    // Raw 8N1 with the receiver on, modem status ignored by the kernel (the door watches DCD
    // itself), no hang-up on close, DTR and RTS raised (RawUse::SerialDevice); from then on
    // input is read.
    void SetUp();
    // The modem status bits, or false when the device gives none.
    bool ModemStatus(int& bits);

    bool modemControl_;
    bool setUp_ = false;
    termios restoreTo_;   // the settings found at open, HUPCL off
    // DCD was up at a look: from then on its drop is a hang-up. A device on which it never
    // rose (a cable without the line) is left to the driver's own carrier test, as before.
    bool carrierSeen_ = false;
};

}  // namespace host
