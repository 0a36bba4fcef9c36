// The chat engine's one reset, over each of its records; each is assigned a fresh record, so a
// field added to one is reset with it.
#include "chat/chat_reset.h"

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
