// Where a door's operator socket lies: a path given as a directory (a node directory) means
// the socket of the default name in it.
#pragma once

#include <string>

namespace host {

constexpr const char* kDefaultOperatorSocketName = "velora.sock";

// path itself, or path/velora.sock when path is a directory.
std::string OperatorSocketAt(const std::string& path);

}  // namespace host
