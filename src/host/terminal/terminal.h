// The operator's terminal: owns the console device, keeps it in raw mode while the door runs
// and puts its modes back on every way out; draws the cell screen and decodes the keys.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/terminal/key_decoder.h"
#include "host/system/job_control.h"
#include "host/system/owned_fd.h"
#include "host/system/real_clock.h"
#include "host/terminal/renderer.h"
#include "pc/backends.h"

namespace host {

class ConsoleTerminal : public pc::Terminal, public StoppableTerminal {
public:
    // Takes the open console descriptor (closed by the destructor).
    ConsoleTerminal(int fd, RealClock& clock);
    ~ConsoleTerminal() override;
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    // Saves the terminal's modes and switches to raw mode (RawUse::Console: no echo, no line
    // editing, no signals from keys (Ctrl-C arrives as the key 3), no CR/LF translation, reads
    // that never wait). Watches the descriptor for input in the clock.
    bool EnterRawMode(std::string& error);
    // Puts the saved modes back and leaves the last screen readable; safe to call again.
    void Restore();

    int Descriptor() const { return fd_.Get(); }
    // Given back for a stop: the terminal is not read (watch nothing on it).
    bool Suspended() const { return suspended_; }
    // The terminal hung up or failed.
    bool Gone() const { return lost_; }
    // Microseconds until the terminal must be looked at although nothing arrived (a partly
    // received key sequence to finish, a resize to redraw for), negative for none.
    int64_t MicrosUntilKeyDeadline() const;

    void Present(const pc::ScreenState& screen) override;
    bool PollKey(uint16_t& keyWord) override;
    bool RunShell(const std::string& directory) override;

    // Job control: the terminal's own modes while the door is stopped, raw and repainted after.
    void SuspendForStop() override;
    void ResumeAfterStop() override;

private:
    void WriteAll(const std::string& bytes);
    void ReadAvailable();
    void Lost();
    bool SetRaw();
    // The terminal's size (80 x 25 when the terminal does not say).
    TerminalSize MeasureSize() const;
    // Reads the terminal's size into the renderer.
    void ReadSize();
    // The terminal was resized: signalled for the controlling terminal, measured at most
    // once a second for any other.
    bool ResizedSinceLastLook();

    static constexpr int64_t kSizeLookMicros = 1'000'000;

    OwnedFd fd_;
    RealClock& clock_;
    termios saved_{};
    bool raw_ = false;
    bool drawn_ = false;       // a frame has been written since raw mode began
    bool lost_ = false;        // the terminal hung up or failed: no more drawing or reading
    bool controlling_ = false; // the console is the door's controlling terminal
    bool suspended_ = false;   // given back for a stop: neither drawn nor read
    bool sharesErrors_ = false; // standard error writes to this terminal too
    // The screen last presented while suspended, drawn when the terminal is taken again.
    std::optional<pc::ScreenState> heldScreen_;
    int64_t nextSizeLook_ = 0; // steady time of the next size look (not controlling only)
    Renderer renderer_;
    KeyDecoder decoder_;
};

}  // namespace host
