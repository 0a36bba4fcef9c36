// The program's run: DOS's program end caught at the door layer, so the chat engine above it
// sees only the exit code.

#include "door/program_run.h"

#include "pc/dos/dos.h"

namespace door {

int RunToProgramEnd(const std::function<void()>& program) {
    try {
        program();
    } catch (const pc::ProgramEnd& end) {
        return end.code;
    }
    return 0;
}

}  // namespace door
