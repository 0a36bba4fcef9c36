// PUTCHAR: one character code to both screens, the output step of the persona's typing.
#include "door/putchar.h"

#include <algorithm>
#include <iterator>

#include "door/doorio.h"

namespace door {
namespace {

// The control codes that are shown; every code from 32 to 255 is shown as well.
constexpr int16_t kShownControls[] = {8, 9, 10, 13, 27};

bool Shown(int16_t code) {
    if (code >= 32 && code <= 255) return true;
    return std::find(std::begin(kShownControls), std::end(kShownControls), code) != std::end(kShownControls);
}

}  // namespace

void PUTCHAR(int16_t code) {
    if (!Shown(code)) return;
    WriteBoth(std::string(1, static_cast<char>(code)));
    if (code == 10) AfterLine();
}

}  // namespace door
