// The persona's fixed texts: colours, greetings, remarks, nudges and farewells.
#include "chat/texts.h"

namespace chat {

const std::array<GreetingRow, 10> kGreetings = {{
    {"What'cha need, ", true, "?"},
    {"Hey, long time no type, ", true, "."},
    {"Glad ya called, ", true, ". I wanted to chat with ya."},
    {"Where ya been hiding, ", true, "?"},
    {"Well, am I glad you called!", false, ""},
    {"Is there anything I can help you with, ", true, "?"},
    {"Aha! Look who's here... :-)", false, ""},
    {"May I help you?", false, ""},
    {"Yooooohooooo...  are you there, ", true, "?"},
    {"Couldn't live without me, could ya, ", true, "?  :-)"},
}};

std::string GreetingText(int n, const std::string& firstName) {
    const GreetingRow& row = kGreetings.at(static_cast<size_t>(n - 1));
    return std::string(row.before) + (row.namesCaller ? firstName : std::string()) + row.after;
}

const std::array<const char*, 5> kWeirdRemarks = {
    "Hey, is there some reason why you are typing these really weird characters?",
    "These weird characters are a pain to read!",
    "I sure wish you'd quit playing around!",
    "Hohum...  is this a test or what?",
    "Why do you think that these weird characters are gonna help?",
};

// Several end with a blank, so that the caller's reply does not stick to them.
const std::array<const char*, 15> kNudges = {
    "Well? ",
    "ZZzzzz? ",
    "Boring! ",
    "Hey! ",
    "Ho-hum! ",
    "I'm waiting...",
    "Did you fall asleep? ",
    "Did you die or what? ",
    "Hey, wake up! ",
    "WAKE UP!!!! ",
    "Doo-de-dum... You must be sleeping! ",
    "Earth to you!! ",
    "A space cadet, eh? ",
    "Zoned out, hmmmm? ",
    "HEY YOU!!!  WAKE UP!! ",
};

const std::array<const char*, 11> kBlankLineRemarks = {
    "Say what?  ",
    "A blank line?!?  That's it?  ",
    "Nothing to say? ",
    "Pretty rude just pressing ENTER, no? ",
    "I give you my time.  You give me a blank space...",
    "Is this a reflection of your thinking? ",
    "Should I just press a blank space too? ",
    "Do you have a problem? ",
    "Don't you have anything to talk about? ",
    "Why don't you talk about something? ",
    "Why do you want to test me?  Do you think I am a computer? ",
};

const std::array<const char*, 6> kFarewells = {
    "It's been a good chat!  See ya later!",
    "Catch ya later, gator...",
    "L8tr",
    "Hosta la vista!",
    "Adieu!  Aufweidersehen!  Goodbye!",
    "I thought you were never going to leave... :-)",
};

}  // namespace chat
