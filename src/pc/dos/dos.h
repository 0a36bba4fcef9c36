// DOS services of the stand-in PC: console output, files, drives and directories, date and
// time, the command interpreter and program end. Paths are DOS paths (see path.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pc {

// Thrown by program end (DosProgramEnd alone), from wherever the door ends: inside a driver's
// port access or a line's flush too. It unwinds every layer to door::RunToProgramEnd, which
// returns the code; it is no std::exception, so no catch of a failure stops it.
struct ProgramEnd {
    int code;
};

// A run-time failure of a DOS service (file not found, read or write refused, ...).
class RuntimeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The failure of a service that found no such file (DOS error 2).
class FileNotFound : public RuntimeFailure {
public:
    using RuntimeFailure::RuntimeFailure;
};

// DOS function 0x06, direct console output: the byte goes through the ANSI console to the
// video BIOS. DL = 255 is a console input request there; see the ANSI console model.
void DosDirectConsoleOutput(uint8_t dl);

// A text file open for reading. Lines end at CR LF, LF or CR; the end is not part of the line.
// A Ctrl-Z (26) ends the text, as DOS editors meant it: what follows it is not read. The file
// is read in blocks of kTextReadBlock bytes, each read a service point.
constexpr size_t kTextReadBlock = 65536;
class TextFile {
public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    void Open(const std::string& dosPath);    // throws RuntimeFailure
    bool IsOpen() const;
    bool AtEnd();                             // end-of-file test
    std::string ReadLine();                   // throws RuntimeFailure past the end
    // The next line without a copy: a view valid until the next call on this file. False at
    // the end of the text (the view then empty). Unlike AtEnd and ReadLine it is no service
    // point of its own: only its block reads are, so a scan of a large file costs no more than
    // its reads and its line ends. Throws RuntimeFailure when not open or a read fails.
    bool NextLine(std::string_view& line);
    // How many blocks have been read from the file so far.
    uint64_t BlocksRead() const;
    void Close();
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens for appending in shared (deny-none) mode, writes the bytes in one write, closes.
void DosAppend(const std::string& dosPath, const std::string& bytes);   // throws RuntimeFailure
// Throws FileNotFound when there is no such file, RuntimeFailure when the delete is refused.
void DosDelete(const std::string& dosPath);
// Makes the bytes the file's whole content in one step (FileSystem::Replace: written beside
// the file under a unique name and renamed over it), creating the file when it is not there.
void DosReplace(const std::string& dosPath, const std::string& bytes);   // throws RuntimeFailure
// The read-only, deny-none open and close: true when the file can be opened for reading.
bool DosCanOpenForReading(const std::string& dosPath);

// Drives and directories: every drive is the root of the host's file system.
int DosGetDefaultDrive();                    // 0 = A
void DosSelectDrive(int drive);
// Current directory of a drive (1 = A): without drive, leading or trailing backslash.
bool DosGetCurrentDirectory(int drive, std::string& path);
void DosChangeDirectory(const std::string& dosPath);                    // throws RuntimeFailure
// The host directory that is the current DOS directory ("/" when no machine runs).
std::string CurrentLinuxDirectory();
// The Linux path a DOS path names, found the way opening it would find it (DOS's true name).
std::string DosTrueName(const std::string& dosPath);

struct DosDate { int year, month, day; };
struct DosTime { int hour, minute, second, microsecond; };
DosDate DosGetDate();
DosTime DosGetTime();

// Starts the command interpreter with no command on the operator's terminal and waits for it.
void DosRunCommandInterpreter();                                        // throws RuntimeFailure

// The error output that a BBS logs (one line per call).
void DosWriteErrorLine(const std::string& text);
// Whether a local terminal shows the screen.
bool DosHasLocalTerminal();

// Ends the program with the code: throws ProgramEnd.
[[noreturn]] void DosProgramEnd(int code);

}  // namespace pc
