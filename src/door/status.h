// The local status area (rows 23 and 24).
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The status area's rows on the local screen; the conversation has the rows above.
constexpr uint16_t kFirstStatusRow = 23;
constexpr uint16_t kLastStatusRow = 24;

// Draws a page on the local screen through the console driver, whose calls are service points:
// it may end the program (a signal) and not return.
void STATUS(int16_t page);

// The two rows of a page as drawn (80 columns at most), for the status area and its tests.
struct StatusRows {
    std::string row23;
    std::string row24;
};
StatusRows StatusPageRows(int16_t page);

}  // namespace door
