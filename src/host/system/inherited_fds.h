// Descriptors the door inherits from a BBS that marks nothing close-on-exec.
#pragma once

namespace host {

// Closes every descriptor above standard error that came with the program across exec and
// that it does not use: all but `keep` (the caller's line named by --line fd:N; -1 for none).
// Only descriptors without close-on-exec can have come across exec; one that has the flag was
// opened in this process (a sanitizer's runtime, a preloaded library, the door itself) and
// stays. Call it early at start-up, before the door opens anything of its own.
void CloseInheritedDescriptors(int keep);

}  // namespace host
