// The operator socket's file: made at PATH with mode 0660 and the directory's group, without
// following or changing any name that someone else could have put in the way. Everything is
// done relative to a descriptor of the socket's directory, opened without following a
// symbolic link, so a directory swapped for a link meanwhile is never followed and nothing is
// made or removed in another one. The socket is bound in a fresh directory of the door's own
// in there (nobody else may enter it), given its mode there, and only then moved to its name
// with a rename that never replaces anything.
#pragma once

#include <sys/types.h>

#include <string>

#include "host/system/owned_fd.h"

namespace host {

// Which file the door made, so that only that file is ever removed.
struct SocketFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Where the socket file lies: its directory, held open, and its name there.
struct SocketPlace {
    OwnedFd directory;
    std::string name;
    SocketFileIdentity made;
};

// A listening socket at path, or an invalid descriptor with the one line to say (empty when
// one of the door's signals ended the look, which the door then acts on). Refused: a
// directory that is a symbolic link, or that anyone may write and that is not sticky (another
// user could swap the socket for their own), and anything at the path but a socket nobody
// listens on (a door that was killed leaves one; it is replaced). A listener at the path is
// given a moment to greet as a door, and is never sent a byte. Nothing else is ever deleted
// or changed.
OwnedFd MakeSocketFile(const std::string& path, SocketPlace& place, std::string& error);

// Removes the file at its place when it is still the one the door made.
void RemoveSocketFile(const SocketPlace& place);

}  // namespace host
