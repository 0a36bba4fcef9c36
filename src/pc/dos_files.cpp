// DOS file services: text files read line by line, append, delete and the existence test.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

std::string LinuxPath(const std::string& dosPath) {
    return ResolveDosPath(dosPath, CurrentLinuxDirectory());
}

RuntimeFailure Failure(const std::string& what, const std::string& dosPath, int error) {
    return RuntimeFailure(what + " " + dosPath + ": " + std::strerror(error));
}

int OpenForReading(const std::string& linuxPath, int& error) {
    int fd;
    do fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = errno;
        close(fd);
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct TextFile::Impl {
    int fd = -1;
    std::string path;
    std::vector<char> buffer = std::vector<char>(kReadChunk);
    size_t position = 0;
    size_t length = 0;
    bool markMet = false;   // a Ctrl-Z ended the text; nothing after it is read

    // Makes sure a byte of text waits in the buffer; false at the end of the file or at a
    // Ctrl-Z.
    bool Fill() {
        if (markMet) return false;
        if (position >= length) {
            ssize_t n;
            do n = read(fd, buffer.data(), buffer.size());
            while (n < 0 && errno == EINTR);
            if (n < 0) throw Failure("Cannot read", path, errno);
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
    int error = 0;
    const int fd = dosPath.empty() ? (error = ENOENT, -1) : OpenForReading(LinuxPath(dosPath), error);
    if (fd < 0) throw Failure("Cannot open", dosPath, error);
    impl_ = std::make_unique<Impl>();
    impl_->fd = fd;
    impl_->path = dosPath;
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

void TextFile::Close() {
    if (!impl_) return;
    close(impl_->fd);
    impl_.reset();
}

namespace {

// A full disk took only the first part of a text: the part is cut off again, so that a line is
// in the file whole or not at all. With O_APPEND the offset stands at the end of what this
// write put in; when another program has appended behind it, the part has to stay.
void TakeBackPartialAppend(int fd, size_t written) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat info;
    if (end < off_t(written) || fstat(fd, &info) != 0 || info.st_size != end) return;
    if (ftruncate(fd, end - off_t(written)) != 0) {
        // The piece stays; the failure is reported all the same.
    }
}

}  // namespace

void DosAppend(const std::string& dosPath, const std::string& bytes) {
    ServicePoint();
    if (dosPath.empty()) throw RuntimeFailure("Cannot append to an empty path");
    int fd;
    do fd = open(LinuxPath(dosPath).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw Failure("Cannot open for appending", dosPath, errno);
    // One write for the whole text: with O_APPEND another program appending to the same file
    // never lands inside it. Only a short write (a full disk) needs a second one.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            if (done > 0) TakeBackPartialAppend(fd, done);
            close(fd);
            throw Failure("Cannot write", dosPath, error);
        }
        done += size_t(n);
    }
    if (close(fd) != 0 && errno != EINTR) throw Failure("Cannot close", dosPath, errno);
}

void DosDelete(const std::string& dosPath) {
    ServicePoint();
    const int error = dosPath.empty() ? ENOENT : unlink(LinuxPath(dosPath).c_str()) == 0 ? 0 : errno;
    if (error == ENOENT) throw FileNotFound(Failure("Cannot delete", dosPath, error).what());
    if (error != 0) throw Failure("Cannot delete", dosPath, error);
}

bool DosCanOpenForReading(const std::string& dosPath) {
    ServicePoint();
    if (dosPath.empty()) return false;
    int error = 0;
    const int fd = OpenForReading(LinuxPath(dosPath), error);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace pc
