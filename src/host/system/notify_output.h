// What the notify command writes (standard output and standard error), made into report
// lines: each line of it marked as the command's output, its control bytes made visible, and
// no more than a bounded amount per event, so that a command that clears the screen or
// prints megabytes neither fools whoever reads the report file nor fills the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

class NotifyOutput {
public:
    // The report text kept per event, markings included; what comes beyond is counted only.
    static constexpr size_t kKeptBytes = 64 * 1024;
    // A longer stretch without a line end is kept as lines of this many bytes.
    static constexpr size_t kLongestLine = 4096;

    // keep: where each report text goes ("notify output (start): ..."), in order.
    NotifyOutput(const std::string& event, std::function<void(const std::string&)> keep);

    // The next bytes the command wrote.
    void Take(const char* bytes, size_t size);
    // The command's output has ended: its last line if it had no line end, and a line that
    // says how many bytes were not kept, if any.
    void Finish();

private:
    // A line without its end; endBytes: how many bytes its end took (counted if not kept).
    void KeepLine(std::string line, size_t endBytes);

    std::string marker_;
    std::function<void(const std::string&)> keep_;
    std::string partial_;
    size_t kept_ = 0;
    uint64_t notKept_ = 0;
};

}  // namespace host
