// velora --check: every part in the order the door meets the files, then the report.
#include "check/checker.h"

#include "check/check_parts.h"

namespace check {

int RunCheck(pc::FileSystem& files, const std::string& configPath, const std::string& nodeDirOverride,
             std::ostream& out) {
    return RunCheck(files, configPath, nodeDirOverride, files.WorkingDirectory(), out);
}

int RunCheck(pc::FileSystem& files, const std::string& configPath, const std::string& nodeDirOverride,
             const std::string& doorDirectory, std::ostream& out) {
    const Place place{doorDirectory, files};
    Findings findings;
    const Config config = CheckConfig(configPath, place, findings);
    if (config.readable || !nodeDirOverride.empty()) {
        const DropFile drop = CheckDropFile(config, nodeDirOverride, place, findings);
        CheckPort(config, drop, findings);
    }
    CheckKeywordFile(place, findings);
    CheckPrepositionFile(place, findings);
    CheckRandomAnswerFile(place, findings);
    CheckWrittenFiles(place, findings);
    return WriteReport(findings, out) == 0 ? 0 : 1;
}

}  // namespace check
