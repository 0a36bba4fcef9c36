// The report of velora --check: one line per finding, "FILE:LINE: text", then the summary.
#include <algorithm>
#include <map>

#include "check/check_parts.h"

namespace check {

// Compares the file name exactly as it was stored, so callers must pass the same shown form;
// CheckPort asks here first and adds nothing to a line that already has a finding.
bool HasFinding(const Findings& findings, const std::string& file, int line) {
    return std::any_of(findings.begin(), findings.end(),
                       [&](const Finding& f) { return f.file == file && f.line == line; });
}

std::string Quote(const std::string& text) {
    const char* digits = "0123456789ABCDEF";
    std::string quoted = "\"";
    // Unsigned, so that bytes above 127 stay positive and c >> 4 indexes within the digits: byte
    // 1B comes out as \x1B.
    for (unsigned char c : text) {
        if (c >= 32 && c < 127) {
            quoted += char(c);
        } else {
            quoted += "\\x";
            quoted += digits[c >> 4];
            quoted += digits[c & 15];
        }
    }
    return quoted + "\"";
}

size_t WriteReport(const Findings& findings, const std::string& call, std::ostream& out) {
    // Files in the order they first came up; lines in order within a file.
    std::map<std::string, size_t> fileOrder;
    // A name already in the map keeps its number, so files coming up as A, B, A get A = 0 and B =
    // 1.
    for (const Finding& f : findings) fileOrder.emplace(f.file, fileOrder.size());
    Findings sorted = findings;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Finding& a, const Finding& b) {
        const size_t fa = fileOrder.at(a.file), fb = fileOrder.at(b.file);
        return fa != fb ? fa < fb : a.line < b.line;
    });
    for (const Finding& f : sorted) {
        out << f.file;
        if (f.line > 0) out << ':' << f.line;
        out << ": " << f.text << '\n';
    }
    if (!call.empty()) out << "velora --check: " << call << '\n';
    out << "velora --check: ";
    if (sorted.empty()) out << "no findings";
    else out << sorted.size() << (sorted.size() == 1 ? " finding" : " findings");
    out << '\n';
    return sorted.size();
}

}  // namespace check
