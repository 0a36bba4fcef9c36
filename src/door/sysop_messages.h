// Messages for the sysop where a BBS keeps them. Without a local screen nobody sees what the
// door shows locally, and under a BBS the caller's screen is wiped by the next menu: each
// message that ends a call also goes to the error output (standard error and the system log),
// one line naming what it concerns and the node directory. A run-time failure, whose reason no
// screen shows, goes there with a local screen too.
#pragma once

#include <string>

namespace door {

// Reports the message (its text lines joined into one) with what it concerns ("file
// /bbs/node1/DOOR.SYS", "port COM1"; empty: nothing in particular) and the node directory, when
// there is no local screen; with one, the local screen has already shown it and nothing is sent.
void ReportCallEndToSysop(const std::string& message, const std::string& concerned);

// A run-time failure that ends the call through the error trap: the local screen shows only
// "Returning to", so the reason is reported whether or not there is a local screen.
void ReportFailureToSysop(const std::string& message);

// "file " and the Linux path a DOS path names.
std::string FileConcerned(const std::string& dosPath);
// "port COM1", "DigiBoard channel 3", "INT14/EBIOS port 0": the caller's port as the
// configuration and the drop file name it.
std::string PortConcerned();

}  // namespace door
