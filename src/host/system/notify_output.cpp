// The notify command's output as report lines.
#include "host/system/notify_output.h"

#include <utility>

#include "host/system/report_file.h"

namespace host {

NotifyOutput::NotifyOutput(const std::string& event, std::function<void(const std::string&)> keep)
    : marker_("notify output (" + event + "): "), keep_(std::move(keep)) {}

void NotifyOutput::KeepLine(std::string line, size_t endBytes) {
    const size_t bytes = line.size() + endBytes;   // as the command wrote them
    if (!line.empty() && line.back() == '\r') line.pop_back();   // a CR LF line end is a line end
    if (line.empty()) {   // an empty line tells nothing
        if (notKept_ > 0) notKept_ += bytes;
        return;
    }
    if (notKept_ == 0) {
        std::string text = marker_ + VisibleControlBytes(line);
        if (kept_ + text.size() <= kKeptBytes) {
            kept_ += text.size();
            keep_(text);
            return;
        }
    }
    // From the first line that does not fit on, nothing more is kept: a line is never cut.
    notKept_ += bytes;
}

void NotifyOutput::Take(const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n') {
            KeepLine(std::exchange(partial_, {}), 1);
            continue;
        }
        partial_ += bytes[i];
        if (partial_.size() == kLongestLine) KeepLine(std::exchange(partial_, {}), 0);
    }
}

void NotifyOutput::Finish() {
    if (!partial_.empty()) KeepLine(std::exchange(partial_, {}), 0);
    if (notKept_ > 0) keep_(marker_ + "... " + std::to_string(notKept_) + " more bytes of output not kept");
    notKept_ = 0;
}

}  // namespace host
