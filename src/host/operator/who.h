// `velora who [DIR...]`: one line for each door whose operator socket lies in the given
// directories (node directories, or a parent of them; default: the current directory). Each
// door is asked over its socket with the status message, which does not attach; a socket that
// nobody listens on is listed as stale and left where it is. Nothing is sent to a socket that
// has not greeted as a door (another program's socket, a BBS's own, gets not a byte), every
// socket is asked side by side under one deadline, and the list fits 80 columns.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/operator/operator_status.h"

namespace host {

// A socket found, with the name it is shown by: relative to the directory it was found under.
struct FoundSocket {
    std::string path;
    std::string shown;
};

// The sockets in each directory and in its sub-directories (one level down), sorted; a path
// that is itself a socket is taken as it is. Unreadable directories are named in problems.
std::vector<FoundSocket> FindOperatorSockets(const std::vector<std::string>& directories,
                                             std::vector<std::string>& problems);

// What asking one socket found.
struct WhoEntry {
    enum class State { Running, Stale, NoAnswer, NoPermission, NotADoor, Untrusted, Ended } state = State::NoAnswer;
    wire::DoorStatus status;
    std::string socket;    // as shown (made visible by WhoListing)
    uid_t listener = 0;    // who listens, for an untrusted listener
};

// Asks every socket at once; each entry's answer, in the order given, by the deadline
// (SteadyMillis) at the latest.
std::vector<WhoEntry> AskDoors(const std::vector<FoundSocket>& sockets, int64_t deadlineMillis);

// The list as printed: a heading and one line per entry, or that no door is running. Every
// line fits 80 columns: a long caller's name and a long socket path are cut, and every text
// has its control bytes made visible.
std::string WhoListing(const std::vector<WhoEntry>& entries);

int RunWho(const std::vector<std::string>& directories);

}  // namespace host
