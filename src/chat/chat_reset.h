// The chat engine's one reset: the engine and the layers beneath it back to program start.
#pragma once

namespace chat {

// The door layer (with its drivers) first, then every record of the chat engine: its
// settings, the conversation, the typing, the response memory and the default generator.
// A random source set by a test stays set.
void ResetChatLayer();

}  // namespace chat
