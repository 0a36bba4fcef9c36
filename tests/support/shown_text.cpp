// What a caller's screen shows of one line of typed text.
#include "support/shown_text.h"

namespace sim {

std::string ShownOnOneLine(const std::string& bytes) {
    std::string shown;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\b') {
            if (!shown.empty()) shown.pop_back();
        } else if (bytes.compare(i, 2, "\r\n") == 0) {
            shown.push_back(' ');
            ++i;
        } else {
            shown.push_back(bytes[i]);
        }
    }
    return shown;
}

}  // namespace sim
