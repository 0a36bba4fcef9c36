// velora --check: every part in the order the door meets the files, then the report.
#include "check/checker.h"

#include <filesystem>

#include "check/check_parts.h"

namespace host {

int RunCheck(const std::string& configPath, const std::string& nodeDirOverride, std::ostream& out,
             bool callerLineNamed) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    return RunCheck(configPath, nodeDirOverride, error ? std::string("/") : directory.string(), out,
                    callerLineNamed);
}

int RunCheck(const std::string& configPath, const std::string& nodeDirOverride, const std::string& doorDirectory,
             std::ostream& out, bool callerLineNamed) {
    using namespace check;
    const Place place{doorDirectory};
    Findings findings;
    const Config config = CheckConfig(configPath, place, findings);
    std::string call;
    if (config.readable || !nodeDirOverride.empty()) {
        const DropFile drop = CheckDropFile(config, nodeDirOverride, place, findings);
        CheckPort(config, drop, findings);
        call = DescribeCall(drop, callerLineNamed);
    }
    CheckKeywordFile(place, findings);
    CheckPrepositionFile(place, findings);
    CheckRandomAnswerFile(place, findings);
    CheckWrittenFiles(place, findings);
    return WriteReport(findings, call, out) == 0 ? 0 : 1;
}

}  // namespace host
