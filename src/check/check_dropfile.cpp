// The drop file DOOR.SYS: found where the door looks for it, and the lines the door reads
// differently from what the BBS or the sysop meant.
#include "door/dropfile.h"
#include "door/numbers.h"
#include "check/check_parts.h"

namespace check {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // A line of blanks and tabs only, or an empty one, gives an empty string; past this point a
    // last non-blank character must exist, so the length below cannot go wrong. For " GR" and a
    // tab, first is 1, the last is 2 and the length 2.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "COMn" or "COMn:" with one digit, in either case, blanks after it allowed.
bool LooksLikePort(const std::string& line) {
    std::string text = line;
    while (EndsWithBlank(text)) text.pop_back();
    // The colon is dropped only as the fifth character, so "COM1:" becomes "COM1" and passes,
    // while "COM10" keeps its five characters and fails the length test. A leading blank fails
    // too, because only the end was stripped.
    if (text.size() == 5 && text[4] == ':') text.pop_back();
    return text.size() == 4 && Upper(text.substr(0, 3)) == "COM" && IsDigit(text[3]);
}

void CheckPortLine(const DropFile& drop, const std::string& line, Findings& findings) {
    if (LooksLikePort(line)) return;
    // The door's own parser supplies the number, so the finding tells what the call will really
    // use and not what the text suggests.
    const int port = door::DropFilePortNumber(line);
    std::string text = Quote(line) + " is not COMn: with one digit; ";
    if (port == 0) {
        text += "the door reads port 0 and runs a local session, with nobody on a line; write COM0: for a local "
                "session, else COMn: with the caller's port";
    } else {
        text += "the door takes only the 4th character and reads port " + std::to_string(port) +
                "; write COMn: with the caller's port number, 1 to 9";
    }
    findings.push_back({drop.shown, 1, text});
}

void CheckRateLine(const DropFile& drop, const std::string& line, Findings& findings) {
    // Only a line the door takes as a number, yet which holds none, is worth a finding; the letter
    // choices and real numbers leave here.
    if (door::DropFileRateChoice(line) != door::RateChoice::Number || door::HoldsDecimalNumber(line)) return;
    // An empty line has no first character, so a zero byte stands in and falls through to the last
    // case below.
    const char first = line.empty() ? '\0' : line[0];
    std::string what;
    // A small n or y gets its own wording, since the capital was probably meant: "no" is reported
    // as read as a number, not as N.
    if (first == 'n' || first == 'y') what = Quote(line) + " is read as a number, not as " + Upper(line.substr(0, 1));
    else what = (line.empty() ? std::string("line 5 is empty") : Quote(line)) + " is neither Y, N nor a number";
    findings.push_back({drop.shown, 5,
                        what + "; the door reads a port rate of 0 and leaves the port's rate as it is; write N (the "
                               "rate of line 2) or Y (19200) in capitals, or the rate in bit/s"});
}

void CheckMinutesLine(const DropFile& drop, const std::string& line, Findings& findings) {
    const std::string ends = "the door ends the call almost at once with \"Your Time Has Expired!\"; ";
    const std::string fix = "line 19 must hold the minutes the caller has left";
    if (!door::HoldsDecimalNumber(line)) {
        findings.push_back({drop.shown, 19,
                            (line.empty() ? std::string("line 19 is empty") : Quote(line)) +
                                " is not a number, so the caller has 0 minutes: " + ends + fix});
    } else if (door::DecimalValue16(line) <= 0) {
        // The value shown is the one the door computes, not the text of the line, so a result
        // below zero appears as the door sees it.
        findings.push_back({drop.shown, 19,
                            "the caller has " + std::to_string(door::DecimalValue16(line)) + " minutes: " + ends + fix});
    }
}

void CheckGraphicsLine(const DropFile& drop, const std::string& line, Findings& findings) {
    // Only a line that was meant to be GR: anything else says "no colours" on purpose.
    if (door::DropFileAnsiGraphics(line) || Upper(Trimmed(line)) != "GR") return;
    findings.push_back({drop.shown, 20,
                        Quote(line) + " is not exactly GR; the door sends the caller no ANSI colours; write GR in "
                                      "capitals with nothing before or after it"});
}

// Where the door names the sysop, for the findings about line 35.
const std::string kWhereSysopIsNamed =
    "operator chat's \"Hi, This is\", the notice when the sysop leaves to DOS and \"@s\" in an answer";

void CheckSysopNameLine(const DropFile& drop, const std::string& line, Findings& findings) {
    // A name of blanks or tabs counts as empty here, though the line itself has characters.
    if (Trimmed(line).empty()) {
        findings.push_back({drop.shown, 35,
                            "line 35, the sysop's name, is empty; the door shows no name in " + kWhereSysopIsNamed +
                                "; set the BBS to write the 52-line DOOR.SYS with the sysop's name on line 35 "
                                "(Synchronet's DOOR.SYS type \"GAP (original)\" writes 31 lines padded with blank "
                                "lines to 52, which leaves it empty)"});
    } else if (Upper(Trimmed(line)) == "N/A") {
        findings.push_back({drop.shown, 35,
                            "line 35, the sysop's name, is " + Quote(line) + "; the door shows it as the sysop's name "
                                "in " + kWhereSysopIsNamed + "; ENiGMA\u00bd writes N/A until it is restarted after "
                                "the sysop's account is made: restart the BBS"});
    }
}

// The lines with a rule that is easy to get wrong, and their checks.
struct LineRule {
    // Counted from 1 as in the findings; it must never be 0, because CheckDropFile subtracts 1 to
    // index the lines.
    int line;
    void (*check)(const DropFile&, const std::string&, Findings&);
};

// A new rule needs only a row here and a function with the same parameters; the line may lie
// beyond a short file, as the loop in CheckDropFile skips it then.
constexpr LineRule kLineRules[] = {
    {1, CheckPortLine},
    {5, CheckRateLine},
    {19, CheckMinutesLine},
    {20, CheckGraphicsLine},
    {35, CheckSysopNameLine},
};

// The standard layout's length: lines 36 to 52 carry nothing the door uses, but a file that
// stops short of them is seldom the layout the BBS was meant to write.
constexpr int kStandardLines = 52;

void ReportMissing(const Config& config, const std::string& dropFileDir, const std::string& shown,
                   const std::string& notRegular, bool fromConfig, Findings& findings) {
    std::string text = "no readable DOOR.SYS in " + Quote(dropFileDir) + " (looked for " + Quote(shown) + ")";
    if (!notRegular.empty()) text += ", which is " + notRegular + ", not a regular file";
    if (EndsWithBlank(dropFileDir)) text += ", and the directory's name ends with a blank or tab";
    text += "; the door says \"Could Not Read DOOR.SYS\" and ends; ";
    if (fromConfig) {
        text += "put the BBS's DOOR.SYS there, or write its directory on line 1";
    } else {
        text += "put the BBS's DOOR.SYS there";
    }
    // The hint about timing is left out when something other than a regular file stands at the
    // path, since waiting for a call does not explain that.
    if (notRegular.empty()) {
        text += "; a BBS may write the file only during a call (WWIV writes DOOR.SYS into its temp directory "
                "before each chain and empties it at logon and logoff): check again while a call runs the door";
    }
    findings.push_back({fromConfig ? config.shown : shown, fromConfig ? 1 : 0, text});
}

}  // namespace

DropFile CheckDropFile(const Config& config, const std::string& nodeDirOverride, const Place& place,
                       Findings& findings) {
    DropFile drop;
    const bool fromConfig = nodeDirOverride.empty();
    // Without that line there is no directory to look in; the result stays unreadable and no
    // finding is added here.
    if (fromConfig && !config.HasLine(1)) return drop;
    const std::string dropFileDir = fromConfig ? config.Line(1) : nodeDirOverride;
    // No separator is added or removed: an empty directory means the root.
    const std::string linuxPath = place.Resolve(dropFileDir + "\\DOOR.SYS");
    const TextLines text = ReadTextLines(linuxPath);
    if (!text.readable) {
        ReportMissing(config, dropFileDir, place.Shown(linuxPath), text.notRegular, fromConfig, findings);
        return drop;
    }
    // Set only once the lines have been read, so the early returns above hand back a DropFile with
    // readable false and no lines.
    drop.readable = true;
    drop.shown = place.Shown(linuxPath);
    drop.lines = text.lines;
    CheckBytes(drop.shown, text, false, findings);
    if (drop.lines.size() < size_t(door::kDropFileRequiredLines)) {
        const int count = int(drop.lines.size());
        findings.push_back({drop.shown, count + 1,
                            (count == 0 ? std::string("the file is empty")
                                        : "the file ends after line " + std::to_string(count)) +
                                "; the door says \"Could Not Read DOOR.SYS\" and ends; the BBS must write at least "
                                "35 lines (set it to write the DOOR.SYS drop file)"});
    } else if (drop.lines.size() < size_t(kStandardLines)) {
        const int count = int(drop.lines.size());
        findings.push_back({drop.shown, count + 1,
                            "the file ends after line " + std::to_string(count) + " of the 52 of DOOR.SYS; the door "
                                "reads what it needs from lines 1 to 35, but a short file usually means the BBS "
                                "writes another layout under that name; set the BBS's drop-file type to the full "
                                "52-line DOOR.SYS"});
    }
    // The rules run on a short file as well: with 20 lines, those for 1, 5, 19 and 20 still report
    // and the one for 35 is passed over.
    for (const LineRule& rule : kLineRules) {
        if (size_t(rule.line) <= drop.lines.size()) rule.check(drop, drop.lines[size_t(rule.line) - 1], findings);
    }
    return drop;
}

}  // namespace check
