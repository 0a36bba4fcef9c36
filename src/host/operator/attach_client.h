// `velora attach PATH`: the sysop's end of an attached operator. Shows the door's screen on
// this terminal (mapped to its size as the door's own console is), sends the keys, runs the
// operator's shell here when the door asks, and puts the terminal back on every way out.
#pragma once

#include <string>

namespace host {

// Exit code 0 after a detach or the door's end; 2 when the attach could not begin.
int RunAttach(const std::string& path);

}  // namespace host
