// A door brought up in-process on the real clock, as the program does it up to the greeting:
// a scratch copy of the example files, the stand-in PC booted, the configuration and drop file
// read, the port opened for a remote caller, the persona's settings taken. The chat engine's
// routines can then be called one by one.
#pragma once

#include <memory>
#include <string>

#include "host/system/real_clock.h"
#include "pc/backends.h"
#include "support/door_process.h"

namespace bench {

// The example files for in-process benchmarks: $VELORA_EXAMPLES, else the source tree's.
std::string ExamplesDirectory();

class DoorFixture {
public:
    // remote: DOOR.SYS names COM1: and the line is one end of a socket pair (CallerFd() is the
    // other); otherwise a local session without a line. terminal may be null.
    DoorFixture(bool remote, pc::Terminal* terminal);
    ~DoorFixture();
    DoorFixture(const DoorFixture&) = delete;
    DoorFixture& operator=(const DoorFixture&) = delete;

    int CallerFd() const { return callerFd_; }
    host::RealClock& Clock() { return clock_; }

private:
    DoorDirectory directory_;
    host::RealClock clock_;
    std::unique_ptr<pc::Line> line_;
    int lineFd_ = -1;
    int callerFd_ = -1;
};

// The operator's screen drawn by the real renderer into memory (nothing reaches a terminal).
class RenderingTerminal : public pc::Terminal {
public:
    void Present(const pc::ScreenState& screen) override;
    bool PollKey(uint16_t&) override { return false; }
    bool RunShell(const std::string&) override { return false; }
    size_t BytesRendered() const { return bytes_; }
    size_t Frames() const { return frames_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    size_t bytes_ = 0;
    size_t frames_ = 0;
};

}  // namespace bench
