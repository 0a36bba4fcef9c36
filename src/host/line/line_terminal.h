// A caller's line that is a terminal the BBS made (its pseudo-terminal, in the normal cooked
// mode) is put into raw mode for the door and given back as it was on every way out.
#pragma once

namespace host {

// Puts the terminal on fd into raw mode (no echo, no line editing, no signals, no CR or LF
// translation either way), keeping its previous settings for RestoreLineTerminal. Does
// nothing for a descriptor that is not a terminal. Returns false when the settings could not
// be changed.
bool MakeLineTerminalRaw(int fd);

}  // namespace host
