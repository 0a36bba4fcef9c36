// velora --check: every part in the order the door meets the files, then the report.
#include "check/checker.h"

#include "check/check_parts.h"

namespace check {

int RunCheck(pc::FileSystem& files, const std::string& configPath, const std::string& nodeDirOverride,
             std::ostream& out, bool callerLineNamed) {
    return RunCheck(files, configPath, nodeDirOverride, files.WorkingDirectory(), out, callerLineNamed);
}

int RunCheck(pc::FileSystem& files, const std::string& configPath, const std::string& nodeDirOverride,
             const std::string& doorDirectory, std::ostream& out, bool callerLineNamed) {
    const Place place{doorDirectory, files};
    Findings findings;
    const Config config = CheckConfig(configPath, place, findings);
    std::string call;
    // An unreadable configuration names no directory for the drop file, but an override does, so
    // the call can still be checked; otherwise the call text stays empty and WriteReport leaves
    // its line out.
    if (config.readable || !nodeDirOverride.empty()) {
        const DropFile drop = CheckDropFile(config, nodeDirOverride, place, findings);
        // Runs after both checks above because it adds nothing to a line that already has a
        // finding.
        CheckPort(config, drop, findings);
        call = DescribeCall(drop, callerLineNamed);
    }
    CheckKeywordFile(place, findings);
    CheckPrepositionFile(place, findings);
    CheckRandomAnswerFile(place, findings);
    CheckWrittenFiles(place, findings);
    // One finding or twenty, the result is 1; the call line does not count.
    return WriteReport(findings, call, out) == 0 ? 0 : 1;
}

}  // namespace check
