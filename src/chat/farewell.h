// The farewell: the persona's goodbye and the end of the call.
#pragma once

#include <string>

namespace chat {

[[noreturn]] void Farewell();

}  // namespace chat
