// File test, directory routines, and the plain file services that the chat engine's persona
// files and log use.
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

// The run-time failure of a file service; the chat engine's error trap catches it.
using RuntimeFailure = pc::RuntimeFailure;
// A text file read line by line (lines end at CR LF, LF or CR).
using TextFile = pc::TextFile;
// Opens for appending in shared mode, writes text + CR LF in one write, closes.
void AppendLine(const std::string& path, const std::string& text);
void DeleteFile(const std::string& path);

}  // namespace door
