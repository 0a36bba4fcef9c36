// `velora who [DIR...]`: one line for each door whose operator socket lies in the given
// directories (node directories, or a parent of them; default: the current directory). Each
// door is asked over its socket with the status message, which does not attach; a socket that
// nobody listens on is listed as stale and left where it is.
#pragma once

#include <string>
#include <vector>

#include "host/operator/operator_status.h"

namespace host {

// The sockets in each directory and in its sub-directories (one level down), sorted; a path
// that is itself a socket is taken as it is. Unreadable directories are named in problems.
std::vector<std::string> FindOperatorSockets(const std::vector<std::string>& directories,
                                             std::vector<std::string>& problems);

// What asking one socket found.
struct WhoEntry {
    enum class State { Running, Stale, NoAnswer, NoPermission } state = State::NoAnswer;
    wire::DoorStatus status;
    std::string socket;
};

WhoEntry AskDoor(const std::string& socket);

// The list as printed: a heading and one line per entry, or that no door is running.
std::string WhoListing(const std::vector<WhoEntry>& entries);

int RunWho(const std::vector<std::string>& directories);

}  // namespace host
