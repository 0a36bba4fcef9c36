// Keyword, subject and random responses.
#pragma once

#include <string>

namespace chat {

std::string ChooseResponse(const std::string& line, const std::string& reflected);

// The last answer ChooseResponse gave, as the log shows it: the drop-file fields it names
// masked (MaskedForLog), the rest as the caller gets it.
const std::string& LoggedResponse();

// A reflected sentence of more than 50 characters, cut short before a random answer.
std::string ShortenReflection(const std::string& reflected);

// The keyword that matched last is kept from one answer turn to the next; back to empty.
void ResetResponses();

}  // namespace chat
