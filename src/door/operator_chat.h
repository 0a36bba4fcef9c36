// The operator's chat (F10): operator and caller type to each other until ESC or Ctrl-X.
#pragma once

namespace door {

void DOCHAT();

}  // namespace door
