// The conversation loop and its input screening.
#pragma once

#include <cstdint>
#include <string>

namespace chat {

struct ConversationState {
    std::string lineBuffer;
    int32_t inputColumn = 0;
    int16_t inputWrapPending = 0;
    int16_t enterCount = 0;
    int32_t holdDeadline = 0;
    int32_t idlePolls = 0;
    int32_t nudgeCount = 0;
    // The quiet pass under way has had its silence step (a pass lasts 10 ms of the clock).
    int16_t passCounted = 0;
};

extern ConversationState conversation;

[[noreturn]] void ConversationLoop();

// One pass of the loop: exactly one GetKey poll and what follows from its result. May end the
// program and not return, as GetKey and the door's output may (door/doorio.h).
void ConversationPass();

// The state back to its start (every field 0 or empty).
void ResetConversation();

}  // namespace chat
