// DOS file services: text files read line by line, append, delete, replace and the existence
// test.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/dos/path.h"

namespace pc {
namespace {

// A keyword file is read at every answer: large blocks (kTextReadBlock) keep the reads few (a
// 4 MB file in 62 reads), and a line is handed out from the block without a copy.
// Texts carry a 16-bit length: the rest of a longer line is skipped, as a DOS line read into
// a string does, so a file without line ends cannot swallow memory.
constexpr size_t kMaxLineLength = 65535;
// Ctrl-Z: DOS editors end a text file with it, and DOS programs stop reading text there.
constexpr char kEndOfTextMark = 0x1A;

// The host path of a DOS path; the empty path stays empty, so that it names no file.
std::string HostPath(FileSystem& files, const std::string& dosPath) {
    return dosPath.empty() ? std::string() : ResolveDosPath(files, dosPath, CurrentLinuxDirectory());
}

// The failure names the file as the sysop finds it on the host too (velora.log lies in the
// door's directory, a persona file wherever the path layer found it).
RuntimeFailure Failure(const std::string& what, const std::string& dosPath, const std::string& hostPath,
                       const std::string& reason) {
    const std::string where = hostPath.empty() || hostPath == dosPath ? "" : " (" + hostPath + ")";
    return RuntimeFailure(what + " " + dosPath + where + ": " + reason);
}

}  // namespace

struct TextFile::Impl {
    std::unique_ptr<FileReader> reader;
    std::string path;
    std::string hostPath;
    // Left as it comes: only what a read fills is ever looked at, so a short file touches only
    // the pages its text takes.
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kTextReadBlock);
    size_t position = 0;
    size_t length = 0;          // the text in the block; a Ctrl-Z cuts it short
    bool markAtLength = false;  // a Ctrl-Z stands at `length`: nothing after it is read
    bool crEndedBlock = false;  // the block's last byte was a CR that ended a line: an LF
                                // opening the next block belongs to it
    uint64_t blocksRead = 0;
    std::string carried;        // a line that crosses from one block into the next

    // Makes sure a byte of text waits in the block; false at the end of the file or at a
    // Ctrl-Z. Every read of a block is a service point, so no read loop, however long its
    // file, holds off the signals.
    bool Fill() {
        while (position >= length) {
            if (markAtLength) return false;
            ServicePoint();
            std::string reason;
            const long n = reader->Read(buffer.get(), kTextReadBlock, reason);
            if (n < 0) throw Failure("Cannot read", path, hostPath, reason);
            ++blocksRead;
            position = 0;
            length = size_t(n);
            if (length == 0) {
                crEndedBlock = false;
                return false;
            }
            if (const void* mark = std::memchr(buffer.get(), kEndOfTextMark, length)) {
                length = size_t(static_cast<const char*>(mark) - buffer.get());
                markAtLength = true;
            }
            if (crEndedBlock && length > 0 && buffer[0] == '\n') position = 1;
            crEndedBlock = false;
        }
        return true;
    }

    // The first CR or LF at or after the position, or the end of the block's text.
    size_t LineEnd() const {
        const char* text = buffer.get();
        size_t at = position;
        while (at < length && text[at] != '\n' && text[at] != '\r') ++at;
        return at;
    }

    // Past a line end at `at`: CR LF counts as one, also when the LF opens the next block.
    void PassLineEnd(size_t at) {
        position = at + 1;
        if (buffer[at] != '\r') return;
        if (position < length) {
            if (buffer[position] == '\n') ++position;
        } else if (!markAtLength) {
            crEndedBlock = true;
        }
    }

    void Carry(size_t from, size_t to) {
        const size_t room = kMaxLineLength - carried.size();
        carried.append(buffer.get() + from, std::min(to - from, room));
    }

    bool NextLine(std::string_view& line) {
        line = {};
        if (!Fill()) return false;
        size_t end = LineEnd();
        if (end < length) {   // the whole line lies in this block
            line = std::string_view(buffer.get() + position, std::min(end - position, kMaxLineLength));
            PassLineEnd(end);
            return true;
        }
        carried.clear();
        for (;;) {
            Carry(position, end);
            position = end;
            if (!Fill()) break;
            end = LineEnd();
            if (end < length) {
                Carry(position, end);
                PassLineEnd(end);
                break;
            }
        }
        line = carried;
        return true;
    }
};

TextFile::TextFile() = default;

TextFile::~TextFile() { Close(); }

void TextFile::Open(const std::string& dosPath) {
    ServicePoint();
    Close();
    FileSystem& files = MachineFiles();
    std::string reason;
    const std::string hostPath = HostPath(files, dosPath);
    std::unique_ptr<FileReader> reader = files.OpenForReading(hostPath, reason);
    if (!reader) throw Failure("Cannot open", dosPath, hostPath, reason);
    impl_ = std::make_unique<Impl>();
    impl_->reader = std::move(reader);
    impl_->path = dosPath;
    impl_->hostPath = hostPath;
}

bool TextFile::IsOpen() const { return impl_ != nullptr; }

bool TextFile::AtEnd() {
    ServicePoint();
    if (!impl_) throw RuntimeFailure("End-of-file test on a file that is not open");
    return !impl_->Fill();
}

std::string TextFile::ReadLine() {
    ServicePoint();
    if (!impl_) throw RuntimeFailure("Read from a file that is not open");
    std::string_view line;
    if (!impl_->NextLine(line)) throw RuntimeFailure("Read past the end of " + impl_->path);
    return std::string(line);
}

bool TextFile::NextLine(std::string_view& line) {
    if (!impl_) throw RuntimeFailure("Read from a file that is not open");
    return impl_->NextLine(line);
}

uint64_t TextFile::BlocksRead() const { return impl_ ? impl_->blocksRead : 0; }

void TextFile::Close() { impl_.reset(); }

void DosAppend(const std::string& dosPath, const std::string& bytes) {
    ServicePoint();
    if (dosPath.empty()) throw RuntimeFailure("Cannot append to an empty path");
    FileSystem& files = MachineFiles();
    const std::string hostPath = HostPath(files, dosPath);
    const AppendOutcome outcome = files.Append(hostPath, bytes);
    switch (outcome.failed) {
    case AppendOutcome::Step::None: return;
    case AppendOutcome::Step::Open: throw Failure("Cannot open for appending", dosPath, hostPath, outcome.reason);
    case AppendOutcome::Step::Write: throw Failure("Cannot write", dosPath, hostPath, outcome.reason);
    case AppendOutcome::Step::Close: throw Failure("Cannot close", dosPath, hostPath, outcome.reason);
    }
}

void DosDelete(const std::string& dosPath) {
    ServicePoint();
    FileSystem& files = MachineFiles();
    std::string reason;
    const std::string hostPath = HostPath(files, dosPath);
    switch (files.Delete(hostPath, reason)) {
    case FileSystem::DeleteOutcome::Deleted:
        return;
    case FileSystem::DeleteOutcome::NoSuchFile:
        throw FileNotFound(Failure("Cannot delete", dosPath, hostPath, reason).what());
    case FileSystem::DeleteOutcome::Refused:
        break;
    }
    throw Failure("Cannot delete", dosPath, hostPath, reason);
}

void DosReplace(const std::string& dosPath, const std::string& bytes) {
    ServicePoint();
    if (dosPath.empty()) throw RuntimeFailure("Cannot replace an empty path");
    FileSystem& files = MachineFiles();
    const std::string hostPath = HostPath(files, dosPath);
    const ReplaceOutcome outcome = files.Replace(hostPath, bytes);
    switch (outcome.failed) {
    case ReplaceOutcome::Step::None: return;
    case ReplaceOutcome::Step::Create: throw Failure("Cannot create a file beside", dosPath, hostPath, outcome.reason);
    case ReplaceOutcome::Step::Write: throw Failure("Cannot write", dosPath, hostPath, outcome.reason);
    case ReplaceOutcome::Step::Rename: throw Failure("Cannot replace", dosPath, hostPath, outcome.reason);
    }
}

bool DosCanOpenForReading(const std::string& dosPath) {
    ServicePoint();
    if (dosPath.empty()) return false;
    FileSystem& files = MachineFiles();
    std::string reason;
    return files.OpenForReading(HostPath(files, dosPath), reason) != nullptr;
}

}  // namespace pc
