// File test, directory routines, and the plain file services that the chat engine's persona
// files and log use.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pc {
class TextFile;
}

namespace door {

int16_t ACCESS(const std::string& path);
std::string GetCurrentDrive();
std::string GetCurrentDir();
void ChangeDir(const std::string& path);

// The run-time failure of a file service; the chat engine's error trap catches it. The door's
// file services and the operator's shell hand the DOS service's failure on as this one, with
// the same text, so nothing above the door layer knows the DOS types.
class RuntimeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The failure of a delete that found no such file.
class FileNotFound : public RuntimeFailure {
public:
    using RuntimeFailure::RuntimeFailure;
};

// A text file read line by line (lines end at CR LF, LF or CR; a Ctrl-Z ends the text), over
// the DOS text file. After each block that AtEnd, ReadLine or NextLine reads, the door is
// served as during long work (ServeDuringLongWork), so a read of a file of any size, in either
// style, leaves F8 and the time limit in force; any of the three may therefore end the program.
class TextFile {
public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    // Takes the other's file; the one this held is closed when the other goes.
    TextFile& operator=(TextFile&& other) noexcept;
    void Open(const std::string& path);    // throws RuntimeFailure
    bool IsOpen() const;
    bool AtEnd();                          // throws RuntimeFailure when not open
    std::string ReadLine();                // throws RuntimeFailure past the end
    // The next line without a copy, valid until the next call on this file; false at the end
    // (see pc::TextFile::NextLine).
    bool NextLine(std::string_view& line);
    void Close();
private:
    void ServeAfterNewBlock();
    std::unique_ptr<pc::TextFile> file_;
    uint64_t blocksServed_ = 0;
};
// Opens for appending in shared mode, writes text + CR LF in one write, closes.
void AppendLine(const std::string& path, const std::string& text);
// Throws FileNotFound when the file is gone, RuntimeFailure when the delete is refused.
void DeleteFile(const std::string& path);
// Makes the lines, each with CR LF, the file's whole content in one step: a reader or another
// node finds the old file or the new one whole (pc::DosReplace). Throws RuntimeFailure.
void ReplaceLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace door
