// The local status area: rows 23 and 24 of the operator's screen, in one of three pages.
// Nothing of it goes to the caller.
#include "door/status.h"

#include <string>

#include "door/session.h"
#include "door/timing.h"
#include "drivers/console.h"

namespace door {

namespace {

// A status row holds columns 0 to 79; the console writer would run past the row otherwise.
constexpr size_t kRowWidth = 80;
// Black on light grey.
constexpr uint8_t kStatusAttribute = 0x70;

// A value in a field of fixed width: cut to the width, or filled with blanks on the right.
std::string LeftAligned(const std::string& value, size_t width) {
    std::string text = value.substr(0, width);
    text.resize(width, ' ');
    return text;
}

// A value in a field of fixed width: cut to the width, or blanks put in front of it.
std::string RightAligned(const std::string& value, size_t width) {
    if (value.size() >= width) return value.substr(0, width);
    return std::string(width - value.size(), ' ') + value;
}

// A counter as the main page shows it: a blank before a value of 0 or more, the minus sign
// before a negative one.
std::string Counter(int32_t value) {
    std::string text = value < 0 ? std::string() : std::string(" ");
    return text += std::to_string(value);
}

std::string FitRow(std::string row) {
    if (row.size() > kRowWidth) row.resize(kRowWidth);
    return row;
}

StatusRows MainPage() {
    const DoorSession& s = session;
    StatusRows rows;
    rows.row23 = RightAligned(std::to_string(s.nodeNumber), 2) + " (" +
                 RightAligned(s.localMode ? std::string("Local") : std::to_string(s.connectRate), 5) +
                 ") " + LeftAligned(s.userName, 30) + std::string(26, ' ') +
                 LeftAligned(s.entryClock, 5) + "  " + LeftAligned(s.statusClock, 5);
    rows.row24 = " " + s.lastCallDate + "  TO =" + Counter(s.timesOn) + "    Level =" +
                 Counter(s.securityLevel) + "    U =" + Counter(s.uploads) + "    D =" +
                 Counter(s.downloads) + "      [End]=Keys";
    return rows;
}

StatusRows KeyPage() {
    StatusRows rows;
    rows.row23 = "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat";
    // Codes 24 and 25 are the up and down arrows of code page 437.
    rows.row24 = "          [Home] = User Info      [CF10] = Answer Page      [\x18\x19] = Time";
    return rows;
}

StatusRows UserPage() {
    const DoorSession& s = session;
    StatusRows rows;
    // Built by appending: GCC 12's optimiser warns falsely (-Wrestrict) on long + chains here.
    rows.row23 = " ";
    rows.row23.append(LeftAligned(s.callerCity, 29)).append("   Home : ").append(s.homePhone);
    rows.row23.append("   Bus : ").append(s.workPhone);
    // The password never shows: one asterisk stands for each of its characters.
    rows.row24 = " Pwrd : ";
    rows.row24.append(LeftAligned(std::string(s.password.size(), '*'), 12)).append("     Subscription : ");
    rows.row24.append(s.expirationDate).append("       Page :").append(Counter(s.pageLength));
    return rows;
}

// Rows 23 and 24 blank, black on light grey.
void PaintStatusArea() { drivers::ConsoleClearRows(kFirstStatusRow, kLastStatusRow, kStatusAttribute); }

uint16_t Position(uint16_t row, uint16_t column) { return uint16_t(row * 256 + column); }

}  // namespace

StatusRows StatusPageRows(int16_t page) {
    StatusRows rows;
    switch (page) {
        case 0: rows = MainPage(); break;
        case 2: rows = KeyPage(); break;
        case 4: rows = UserPage(); break;
        default: break;   // no page: the status area is only blanked
    }
    rows.row23 = FitRow(rows.row23);
    rows.row24 = FitRow(rows.row24);
    return rows;
}

void STATUS(int16_t page) {
    session.statusClock = ClockText().substr(0, 5);
    const uint16_t cursor = drivers::ConsoleGetCursor();
    PaintStatusArea();
    drivers::ConsoleSetCursor(Position(kFirstStatusRow, 0));
    if (page == 0 || page == 2 || page == 4) {
        const StatusRows rows = StatusPageRows(page);
        drivers::ConsoleWriteAt(rows.row23);
        drivers::ConsoleSetCursor(Position(kLastStatusRow, 0));
        drivers::ConsoleWriteAt(rows.row24);
        // Only the main page carries the clock that TickClock keeps up to date.
        session.clockShown = page == 0 ? 1 : 0;
    }
    drivers::ConsoleSetCursor(cursor);
}

}  // namespace door
