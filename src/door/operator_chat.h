// The operator's chat (F10): operator and caller type to each other until ESC or Ctrl-X.
#pragma once

namespace door {

// Polls both keyboards and writes to both screens until the chat ends, so it may end the
// program and not return: a lost carrier (CARRIER), the F8 of a waiting send (LEAVE).
void DOCHAT();

}  // namespace door
