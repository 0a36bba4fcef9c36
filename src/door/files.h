// File test, directory routines and character output, and the plain file services that the
// chat engine's persona files and log use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/dos.h"

namespace door {

int16_t ACCESS(const std::string& path);
std::string GetCurrentDrive();
std::string GetCurrentDir();
void ChangeDir(const std::string& path);
void PUTCHAR(int16_t code);

// The run-time failure of a file service; the chat engine's error trap catches it.
using RuntimeFailure = pc::RuntimeFailure;
// The failure of a delete that found no such file.
using FileNotFound = pc::FileNotFound;
// A text file read line by line (lines end at CR LF, LF or CR).
using TextFile = pc::TextFile;
// Opens for appending in shared mode, writes text + CR LF in one write, closes.
void AppendLine(const std::string& path, const std::string& text);
// Throws FileNotFound when the file is gone, RuntimeFailure when the delete is refused.
void DeleteFile(const std::string& path);

}  // namespace door
