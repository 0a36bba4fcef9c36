// DOS file services: text files read line by line, append, delete and the existence test.
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/path.h"

namespace pc {
namespace {

constexpr size_t kReadChunk = 4096;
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
    std::vector<char> buffer = std::vector<char>(kReadChunk);
    size_t position = 0;
    size_t length = 0;
    bool markMet = false;   // a Ctrl-Z ended the text; nothing after it is read

    // Makes sure a byte of text waits in the buffer; false at the end of the file or at a
    // Ctrl-Z. Every read of a chunk is a service point, so no read loop, however long its
    // file, holds off the signals.
    bool Fill() {
        if (markMet) return false;
        if (position >= length) {
            ServicePoint();
            std::string reason;
            const long n = reader->Read(buffer.data(), buffer.size(), reason);
            if (n < 0) throw Failure("Cannot read", path, hostPath, reason);
            position = 0;
            length = size_t(n);
            if (length == 0) return false;
        }
        if (buffer[position] == kEndOfTextMark) markMet = true;
        return !markMet;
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
    Impl& f = *impl_;
    if (!f.Fill()) throw RuntimeFailure("Read past the end of " + f.path);
    std::string line;
    while (f.Fill()) {
        const char c = f.buffer[f.position++];
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF is one line end, also when the LF comes with the next read.
            if (f.Fill() && f.buffer[f.position] == '\n') ++f.position;
            break;
        }
        if (line.size() < kMaxLineLength) line.push_back(c);
    }
    return line;
}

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

bool DosCanOpenForReading(const std::string& dosPath) {
    ServicePoint();
    if (dosPath.empty()) return false;
    FileSystem& files = MachineFiles();
    std::string reason;
    return files.OpenForReading(HostPath(files, dosPath), reason) != nullptr;
}

}  // namespace pc
