// velora --check: every part in the order the door meets the files, then the report.
#include "check/checker.h"

#include <filesystem>

#include "check/check_parts.h"

namespace check {

int RunCheck(const std::string& configPath, const std::string& nodeDirOverride, std::ostream& out) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    return RunCheck(configPath, nodeDirOverride, error ? std::string("/") : directory.string(), out);
}

int RunCheck(const std::string& configPath, const std::string& nodeDirOverride, const std::string& doorDirectory,
             std::ostream& out) {
    const Place place{doorDirectory};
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
