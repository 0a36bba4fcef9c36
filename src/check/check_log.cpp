// The files the door writes in its directory: it appends to velora.log from the start of every
// call, and rebuilds subject.txt at keyword matches. Tested with access(), never touched.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "check/check_parts.h"

namespace check {
namespace {

namespace fs = std::filesystem;

bool Writable(const std::string& path, std::string& reason) {
    if (access(path.c_str(), W_OK) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

}  // namespace

void CheckWrittenFiles(const Place& place, Findings& findings) {
    const std::string log = place.Resolve("velora.log");
    const std::string fix = "; let the user the door runs as write there";
    const std::string endsAtStart = "the door ends every call at its start, with \"Returning to \" and the BBS's name";
    std::error_code error;
    std::string reason;
    const std::string notRegular = NotRegularFile(log);
    if (fs::is_symlink(fs::symlink_status(log, error)) && !fs::exists(log, error)) {
        // The door's append creates the file the link names, where it can.
        const fs::path target = fs::absolute(fs::path(log).parent_path() / fs::read_symlink(log, error), error);
        if (!Writable(target.parent_path().string(), reason)) {
            findings.push_back({place.Shown(log), 0,
                                "a symbolic link to " + target.string() + ", which does not exist and cannot be "
                                "created (" + reason + "): " + endsAtStart + "; point the link at a file or remove it"});
        }
    } else if (fs::exists(log, error)) {
        if (fs::is_directory(log, error)) {
            findings.push_back({place.Shown(log), 0, "a directory, not a file: " + endsAtStart +
                                                         "; remove or rename the directory"});
        } else if (!notRegular.empty()) {
            findings.push_back({place.Shown(log), 0,
                                notRegular + ", not a regular file: the door keeps no log in it, and where it "
                                "cannot write there (a FIFO nobody reads, /dev/full) " + endsAtStart +
                                "; make velora.log a plain file"});
        } else if (!Writable(log, reason)) {
            findings.push_back({place.Shown(log), 0,
                                "the door cannot append to it (" + reason + "): " + endsAtStart + fix});
        }
    } else if (!Writable(place.doorDirectory, reason)) {
        findings.push_back({"velora.log", 0,
                            "the door cannot create it in " + place.doorDirectory + " (" + reason + "): " +
                                endsAtStart + fix});
    }
    // subject.txt is written anew beside itself and renamed into place: that takes the right to
    // write the directory.
    if (!Writable(place.doorDirectory, reason)) {
        findings.push_back({"subject.txt", 0,
                            "the door cannot rebuild it in " + place.doorDirectory + " (" + reason +
                                "): it ends the call at the first keyword match" + fix});
    }
}

}  // namespace check
