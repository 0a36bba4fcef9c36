#include "inprocess/door_fixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "chat/chat_reset.h"
#include "chat/settings.h"
#include "door/config.h"
#include "door/files.h"
#include "door/numbers.h"
#include "door/session.h"
#include "host/line/lines.h"
#include "host/system/real_file_system.h"
#include "host/terminal/renderer.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"

namespace bench {
namespace {

// The door's files are real files in the fixture's directory.
host::RealFileSystem realFiles;

}  // namespace

std::string ExamplesDirectory() {
    if (const char* dir = std::getenv("VELORA_EXAMPLES")) return dir;
    return VELORA_EXAMPLES_DIR;
}

DoorFixture::DoorFixture(bool remote, pc::Terminal* terminal) : directory_(ExamplesDirectory(), remote) {
    if (remote) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
        callerFd_ = fds[0];
        lineFd_ = fds[1];
        host::LineSpec spec;
        spec.kind = host::LineSpec::Kind::Fd;
        spec.fd = lineFd_;
        std::string error;
        line_ = host::OpenLine(spec, clock_, error);
        if (!line_) throw std::runtime_error("the line does not open: " + error);
    }
    pc::Backends backends;
    backends.clock = &clock_;
    backends.terminal = terminal;
    backends.line = line_.get();
    backends.files = &realFiles;
    backends.workDirectory = directory_.Path();
    backends.errorOutput = [](const std::string&) {};
    pc::BootMachine(backends);
    pc::InstallSerialHardware(pc::SerialHardwareConfig{});

    // The start-up of the program up to its greeting.
    chat::ResetChatLayer();
    try {
        door::ReadConfig("VELORA.CFG");
        door::INITDOOR();
        const door::ChatEngineLines lines = door::HandOverChatEngineLines();
        chat::settings.personaName = lines.personaName;
        chat::settings.typingSpeed = door::DecimalValue32(lines.typingSpeed);
    } catch (const pc::ProgramEnd&) {
        pc::ShutdownMachine();
        throw std::runtime_error("the door stopped during start-up");
    }
    door::session.keepLowerCase = 1;
}

DoorFixture::~DoorFixture() {
    pc::ShutdownMachine();
    line_.reset();
    if (lineFd_ >= 0) close(lineFd_);
    if (callerFd_ >= 0) close(callerFd_);
}

struct RenderingTerminal::State {
    host::Renderer renderer;
};

void RenderingTerminal::Present(const pc::ScreenState& screen) {
    if (!state_) state_ = std::make_shared<State>();
    bytes_ += state_->renderer.Frame(screen).size();
    ++frames_;
}

}  // namespace bench
