// velora --check CONFIG-PATH: reads the configuration file, the drop file it points to and the
// persona files, changes nothing, and reports what the door would do with what it finds.
#pragma once

#include <ostream>
#include <string>

#include "pc/backends.h"

namespace check {

// Checks the configuration file, its DOOR.SYS (in nodeDirOverride when that is not empty, else
// in the directory of configuration line 1) and the persona files and the log in the current
// directory. Writes one line per finding, "FILE:LINE: what the door will do; how to fix it"
// ("FILE: ..." for a finding about a whole file), then the line saying what kind of call the
// drop file and the command line make (callerLineNamed: --line names the caller's line), then
// a summary line. Returns 0 when nothing was found, 1 otherwise. Files are looked up and read
// through the given file system.
int RunCheck(pc::FileSystem& files, const std::string& configPath, const std::string& nodeDirOverride,
             std::ostream& out, bool callerLineNamed = false);

// The same with the door's current directory given: relative paths, the persona files and the
// log are taken from doorDirectory (an absolute path) instead of the process's directory.
int RunCheck(pc::FileSystem& files, const std::string& configPath, const std::string& nodeDirOverride,
             const std::string& doorDirectory, std::ostream& out, bool callerLineNamed = false);

}  // namespace check
