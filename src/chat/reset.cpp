// The chat engine's one reset, over each of its records.
#include "chat/reset.h"

#include "chat/conversation.h"
#include "chat/random.h"
#include "chat/respond.h"
#include "chat/settings.h"
#include "chat/typing.h"
#include "door/session.h"

namespace chat {

void ResetChatLayer() {
    door::ResetDoorLayer();
    settings = ChatSettings{};
    ResetConversation();
    ResetTyping();
    ResetResponses();
    ResetRandom();
}

}  // namespace chat
