// Whom the operator's tools take for a door. Whoever listens at a socket's path sees what is
// sent to it (an attach's keys, the shell's end among them) and has what it says shown: only a
// process of root, of this user or of the owner of the socket's directory (who could replace
// the socket anyway) is taken for the door. `velora attach` and `velora who` share the rule.
#pragma once

#include <sys/socket.h>

#include <string>

namespace host {

// Who listens on the other end of a connected socket; false when that cannot be told.
bool ListenerOf(int fd, ucred& listener);

// Whether a listener of this user at the socket's path is taken for the door.
bool TrustedListener(uid_t uid, const std::string& socketPath);

}  // namespace host
