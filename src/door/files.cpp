// The file test, the drive and directory routines, and the plain file services of the chat
// engine's persona files and log.

#include "door/files.h"

#include "door/ascii_case.h"
#include "door/doorio.h"
#include "door/dos_failure.h"
#include "pc/dos/dos.h"

namespace door {

int16_t ACCESS(const std::string& path) {
    // A read-only, deny-none open and close; the contents do not matter.
    return pc::DosCanOpenForReading(path) ? 0 : 1;
}

std::string GetCurrentDrive() {
    return std::string(1, char('A' + pc::DosGetDefaultDrive())) + ":";
}

std::string GetCurrentDir() {
    const std::string drive = GetCurrentDrive();
    std::string path;
    if (!pc::DosGetCurrentDirectory(drive[0] - 64, path)) return {};
    // The answer ends at its NUL.
    size_t nul = path.find('\0');
    if (nul != std::string::npos) path.erase(nul);
    return drive + "\\" + path;
}

void ChangeDir(const std::string& path) {
    // An empty path comes only from a failed GetCurrentDir: there is nothing to go back to,
    // so the drive and directory stay as they are.
    if (path.empty()) return;
    const int letter = static_cast<unsigned char>(AsciiUpper(path[0]));
    int drive = letter - 'A';
    if (drive < 0) drive = 0;
    pc::DosSelectDrive(drive);
    DosCall([&] { pc::DosChangeDirectory(path); });
}

void AppendLine(const std::string& path, const std::string& text) {
    DosCall([&] { pc::DosAppend(path, text + "\r\n"); });
}

void DeleteFile(const std::string& path) {
    DosCall([&] { pc::DosDelete(path); });
}

void ReplaceLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    DosCall([&] { pc::DosReplace(path, text); });
}

TextFile::TextFile() : file_(std::make_unique<pc::TextFile>()) {}

TextFile::~TextFile() = default;

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    file_.swap(other.file_);
    return *this;
}

void TextFile::Open(const std::string& path) {
    DosCall([&] { file_->Open(path); });
    blocksServed_ = 0;
}

bool TextFile::IsOpen() const { return file_->IsOpen(); }

bool TextFile::AtEnd() {
    const bool atEnd = DosCall([&] { return file_->AtEnd(); });
    ServeAfterNewBlock();
    return atEnd;
}

std::string TextFile::ReadLine() {
    std::string line = DosCall([&] { return file_->ReadLine(); });
    ServeAfterNewBlock();
    return line;
}

bool TextFile::NextLine(std::string_view& line) {
    const bool more = DosCall([&] { return file_->NextLine(line); });
    ServeAfterNewBlock();
    return more;
}

void TextFile::ServeAfterNewBlock() {
    if (file_->BlocksRead() == blocksServed_) return;
    blocksServed_ = file_->BlocksRead();
    ServeDuringLongWork();
}

void TextFile::Close() {
    file_->Close();
    blocksServed_ = 0;
}

}  // namespace door
