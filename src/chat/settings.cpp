// The chat engine's one settings record.
#include "chat/settings.h"

namespace chat {

ChatSettings settings;

}  // namespace chat
