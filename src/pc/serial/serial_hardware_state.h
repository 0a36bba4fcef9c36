// The serial devices one installation put on the machine; the machine record owns them, so
// they live exactly as long as the machine that has claimed their ports and memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "pc/serial/digiboard.h"
#include "pc/serial/extended_serial_bios.h"
#include "pc/pic8259.h"
#include "pc/serial/uart16550.h"

namespace pc {

struct SerialHardware {
    Pic8259 pic;
    std::unique_ptr<Uart16550> uarts[4];   // COM1 to COM4
    std::unique_ptr<DigiBoard> digiBoard;
    std::unique_ptr<ExtendedSerialBios> bios;

    // At a service point: runs the devices, sends what they handed to their lines once it
    // has been held for kLongestHold, and gives the 8259 the UARTs' interrupt lines. A pass
    // changes nothing when nothing changed since the last one began: no device change
    // (pc::NoteDeviceChange), the same clock reading and no line's input epoch moved; such a
    // pass is skipped. A line without an epoch (0) is never known to stand still.
    void Service();
    // Before a wait: sends what the devices handed to their lines.
    void FlushLines();

    LocalMicros heldSince_ = 0;   // when output was first found held (0: none is)

    // The lines the devices work, each once; and what the last pass began with.
    std::array<Line*, 5> lines_{};
    size_t lineCount_ = 0;
    bool passed_ = false;
    uint64_t passChanges_ = 0;
    ElapsedMicros passClock_ = 0;
    std::array<uint64_t, 5> passEpochs_{};

    void AddLine(Line* line);
    // Whether a pass now would change nothing; else notes what it begins with.
    bool StandsStill();
};

}  // namespace pc
