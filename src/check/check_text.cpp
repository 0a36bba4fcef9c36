// Files as the door finds and reads them: DOS paths looked up without regard to case, lines
// ended by CR LF, LF or CR, and the bytes that plain text files should not hold.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "check/check_parts.h"
#include "pc/dos/path.h"

namespace check {
namespace {

namespace fs = std::filesystem;

// The door keeps at most this much of a line (texts carry a 16-bit length).
constexpr size_t kLongestLine = 65535;
// More than any persona file needs; a larger file is checked as far as this.
constexpr std::streamsize kLargestFile = 16 * 1024 * 1024;

const std::string kByteOrderMark = "\xEF\xBB\xBF";
// Ctrl-Z, with which DOS editors end a text file; the door reads no further.
constexpr char kEndOfTextMark = 0x1A;
// What may follow it without being text the sysop meant to be read.
const std::string kNoText = std::string(" \t\r\n") + kEndOfTextMark;

bool IsControl(unsigned char c) { return (c < 32 && c != '\t') || c == 127; }

std::string Hex2(unsigned char c) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

}  // namespace

std::string Place::Resolve(const std::string& dosPath) const {
    return pc::ResolveDosPath(files, dosPath, doorDirectory);
}

std::string Place::Shown(const std::string& linuxPath) const {
    const fs::path path = fs::path(linuxPath).lexically_normal();
    const fs::path relative = path.lexically_relative(fs::path(doorDirectory).lexically_normal());
    if (!relative.empty() && *relative.begin() != "..") return relative.string();
    return path.string();
}

bool EndsWithBlank(const std::string& text) {
    return !text.empty() && (text.back() == ' ' || text.back() == '\t');
}

std::string NotRegularFile(const std::string& linuxPath) {
    struct Kind {
        fs::file_type type;
        const char* name;
    };
    static constexpr Kind kKinds[] = {
        {fs::file_type::directory, "a directory"},     {fs::file_type::fifo, "a FIFO (named pipe)"},
        {fs::file_type::character, "a character device"}, {fs::file_type::block, "a block device"},
        {fs::file_type::socket, "a socket"},
    };
    std::error_code error;
    const fs::file_type type = fs::status(linuxPath, error).type();
    for (const Kind& kind : kKinds) {
        if (kind.type == type) return kind.name;
    }
    return {};
}

std::string UnreadableText(const TextLines& text) {
    return text.notRegular.empty() ? "missing or unreadable"
                                   : text.notRegular + ", not a regular file, which the door never reads";
}

void ReportUnreadableAtFirstLine(const std::string& file, const TextLines& text, const std::string& fix,
                                 Findings& findings) {
    findings.push_back({file, 0,
                        UnreadableText(text) + "; the door ends the call at the caller's first line, with "
                                               "\"Returning to \" and the BBS's name; " + fix});
}

TextLines ReadTextLines(const std::string& linuxPath) {
    TextLines text;
    std::error_code error;
    // Only a plain file, as the door reads only those: a device or a pipe could keep the check
    // waiting.
    text.notRegular = NotRegularFile(linuxPath);
    if (!fs::is_regular_file(linuxPath, error)) return text;
    std::ifstream file(linuxPath, std::ios::binary);
    if (!file) return text;
    const std::streamsize size = std::min<std::streamsize>(std::streamsize(fs::file_size(linuxPath, error)), kLargestFile);
    std::string bytes(error ? 0 : size_t(size), '\0');
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    if (file.bad()) return text;
    text.readable = true;

    std::string line;
    bool open = false;   // a line has begun and not ended
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == kEndOfTextMark) {
            text.endMarkLine = int(text.lines.size() + 1);
            text.textAfterEndMark = bytes.find_first_not_of(kNoText, i + 1) != std::string::npos;
            break;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text.lines.push_back(line);
            line.clear();
            open = false;
            continue;
        }
        open = true;
        if (line.size() < kLongestLine) line.push_back(c);
    }
    if (open) text.lines.push_back(line);
    return text;
}

void CheckBytes(const std::string& shown, const TextLines& text, bool controls, Findings& findings) {
    if (!text.lines.empty() && text.lines[0].compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        findings.push_back({shown, 1,
                            "the file begins with a UTF-8 byte-order mark, and the door reads its three bytes "
                            "as part of line 1; save the file without it, as plain text"});
    }
    if (text.textAfterEndMark) {
        findings.push_back({shown, text.endMarkLine,
                            "a Ctrl-Z (the DOS end-of-file mark) ends the file for the door, and the text after "
                            "it is never read; remove the Ctrl-Z and save the file as plain text"});
    }
    if (!controls) return;
    int first = 0;
    unsigned char byte = 0;
    int moreLines = 0;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        for (unsigned char c : text.lines[i]) {
            if (!IsControl(c)) continue;
            if (first == 0) {
                first = int(i + 1);
                byte = c;
            } else {
                ++moreLines;
            }
            break;
        }
    }
    if (first == 0) return;
    const std::string what = "byte " + Hex2(byte) + " is a control character";
    std::string more;
    if (moreLines > 0) {
        more = " (" + std::to_string(moreLines) + " more line" + (moreLines == 1 ? " holds" : "s hold") +
               " control bytes)";
    }
    findings.push_back({shown, first,
                        what + ": the door takes it as text of the line and passes it on as it stands" + more +
                            "; remove it and save the file as plain text"});
}

}  // namespace check
