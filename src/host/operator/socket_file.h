// The operator socket's file: made at PATH with mode 0660 and the directory's group, without
// following or changing any name that someone else could have put in the way. The socket is
// bound in a fresh directory of the door's own next to PATH (nobody else may enter it), given
// its mode there, and only then moved to PATH with a rename that never replaces anything.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// Which file the door made, so that only that file is ever removed.
struct SocketFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// A listening socket at path, or -1 with the one line to say. Refused: a directory that anyone
// may write and that is not sticky (another user could swap the socket for their own), and
// anything at the path but a socket nobody listens on (a door that was killed leaves one; it is
// replaced). Nothing else is ever deleted or changed.
int MakeSocketFile(const std::string& path, SocketFileIdentity& made, std::string& error);

// Removes the file at path when it is still the one the door made.
void RemoveSocketFile(const std::string& path, const SocketFileIdentity& made);

}  // namespace host
