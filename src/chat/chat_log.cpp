// The chat log: one line per call appended to velora.log.
#include "door/files.h"

#include "chat/chat_log.h"

namespace chat {

// One line per call, appended in shared mode and closed again at once, so every line is on
// disk when this returns and the file may be read or written by others meanwhile.
void WriteLog(const std::string& text) { door::AppendLine("velora.log", text); }

std::string MaskedForLog(const std::string& field) {
    std::string masked = field;
    for (char& c : masked) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = '?';
    }
    return masked;
}

}  // namespace chat
