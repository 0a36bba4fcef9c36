// velora --check: a table of small broken files, each with the one finding it must give (file,
// line, a key phrase), files the door reads fine that must give none, the bundled examples,
// and a check that changes nothing on disk.
#include "check/checker.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <tuple>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/session.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

// A keyword file the door reads as meant: two groups of three answers and a closing line.
std::vector<std::string> GoodKeywords() {
    return {"HELLO", " first, never used", " second, never used", " Hello, @f!",
            "LOVE",  " first, never used", " second, never used", " Love is a big word, @f.",
            "XYZZY"};
}

Files GoodFiles() {
    Files files = sim::StandardFiles();
    files["keyword1.txt"] = Lines(GoodKeywords());
    return files;
}

struct Finding {
    std::string file;
    int line = 0;
    std::string text;
};

struct Result {
    int exitCode = -1;
    std::vector<Finding> findings;
    std::string summary;
    std::string output;
};

// Splits "FILE:LINE: text" and "FILE: text".
Finding ParseFinding(const std::string& line) {
    Finding finding;
    const size_t colon = line.find(": ");
    std::string where = line.substr(0, colon);
    finding.text = colon == std::string::npos ? std::string() : line.substr(colon + 2);
    const size_t last = where.rfind(':');
    if (last != std::string::npos && last + 1 < where.size() &&
        where.find_first_not_of("0123456789", last + 1) == std::string::npos) {
        finding.line = std::stoi(where.substr(last + 1));
        where.erase(last);
    }
    finding.file = where;
    return finding;
}

class CheckerTest : public ::testing::Test {
protected:

    void Write(const Files& files) {
        for (const auto& [name, bytes] : files) {
            const fs::path path = fs::path(directory) / name;
            fs::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
    }

    Result Check(const std::string& configPath = "velora.cfg", const std::string& nodeDir = "") {
        std::ostringstream out;
        Result result;
        result.exitCode = check::RunCheck(sim::HostFileSystem(), configPath, nodeDir, directory, out);
        result.output = out.str();
        std::istringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("velora --check: ", 0) == 0) result.summary = line;
            else result.findings.push_back(ParseFinding(line));
        }
        return result;
    }

    sim::TemporaryDirectory temporary{"check"};
    const std::string directory = temporary.path();
};

// One broken file (or a pair that only breaks together) and the one finding it gives.
struct BrokenCase {
    const char* name;
    void (*change)(Files&);
    const char* file;
    int line;
    const char* phrase;
};

void SetConfig(Files& files, void (*edit)(sim::ConfigFile&)) {
    sim::ConfigFile config;
    edit(config);
    files["velora.cfg"] = config.Text();
}

void SetDrop(Files& files, void (*edit)(sim::DropFile&)) {
    sim::DropFile drop;
    edit(drop);
    files["DOOR.SYS"] = drop.Text();
}

// A keyword file: the good one with the lines from index `at` replaced by `lines`.
void SetKeywords(Files& files, size_t at, size_t replaced, const std::vector<std::string>& lines) {
    std::vector<std::string> keywords = GoodKeywords();
    keywords.erase(keywords.begin() + long(at), keywords.begin() + long(at + replaced));
    keywords.insert(keywords.begin() + long(at), lines.begin(), lines.end());
    files["keyword1.txt"] = Lines(keywords);
}

const BrokenCase kBrokenCases[] = {
    // The configuration file.
    {"ConfigEndsBeforeChannel", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.lineCount = 7; }); },
     "velora.cfg", 8, "\"Line 8 of Configuration File is Invalid. Need DigiBoard Channel #.\""},
    {"ConfigEndsBeforeLine4StopsAtLine5", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.lineCount = 3; }); },
     "velora.cfg", 4, "\"Line 5 of Configuration File is Invalid. Need COM Interface.\""},
    {"ConfigEndsBeforeTypingSpeed", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.lineCount = 10; }); },
     "velora.cfg", 11, "add line 11, the typing speed"},
    {"InterfaceWithUnknownLetter", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.interface = "X25"; }); },
     "velora.cfg", 5, "Need Interface."},
    {"InterfaceAfterABlank", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.interface = " STANDARD"; }); },
     "velora.cfg", 5, "begins with a blank"},
    {"BaseAddressWithPrefix", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.baseAddress = "0x3E8"; }); },
     "velora.cfg", 4, "the door reads 0 as the base address"},
    {"WindowOfMoreThan16Bits", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.digiWindow = "D0000"; }); },
     "velora.cfg", 6, "the door reads FFFF"},
    {"IoPortWithWords", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.digiIoPort = "port 320"; }); },
     "velora.cfg", 7, "does not begin with a hexadecimal digit"},
    {"IrqNotANumber", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.irq = "four"; }); },
     "velora.cfg", 3, "the door reads 0 as the IRQ"},
    {"ChannelBeyond16Bits", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.channel = "99999"; }); },
     "velora.cfg", 8, "the door reads 32767"},
    {"TypingSpeedInWords", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.typingSpeed = "fast"; }); },
     "velora.cfg", 11, "never nudges a silent caller"},
    {"TypingSpeedNegative", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.typingSpeed = "-7"; }); },
     "velora.cfg", 11, "typing speed -7 is not positive"},
    {"TypingSpeedTooShortASilence", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.typingSpeed = "50"; }); },
     "velora.cfg", 11, "only 500 ms"},
    // The pause before a typo is rubbed out lasts up to typing speed steps of 0.1 ms, and the
    // operator's F8 waits for it.
    {"TypingSpeedWithPausesOfMinutes", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.typingSpeed = "2500000"; }); },
     "velora.cfg", 11, "last up to 250 seconds (before it rubs out a typo), and the operator's keys, F8 included"},
    {"TypingSpeedJustPastTheLimit", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.typingSpeed = "50001"; }); },
     "velora.cfg", 11, "up to 5.0001 seconds (before it rubs out a typo), and the operator's keys, F8 included, wait until the pause is over; write at most 50000"},
    {"TypingSpeedBeyond32Bits", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.typingSpeed = "99999999999"; }); },
     "velora.cfg", 11, "typing speed 2147483647 makes one pause"},

    // The drop file.
    {"DropFileMissing", [](Files& f) { f.erase("DOOR.SYS"); }, "velora.cfg", 1, "\"Could Not Read DOOR.SYS\""},
    {"DropFileMissingMayBeWrittenOnlyDuringACall", [](Files& f) { f.erase("DOOR.SYS"); }, "velora.cfg", 1,
     "a BBS may write the file only during a call (WWIV writes DOOR.SYS into its temp directory before each chain "
     "and empties it at logon and logoff)"},
    {"DropFileEndsBeforeLine35", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.lineCount = 34; }); },
     "DOOR.SYS", 35, "ends after line 34"},
    {"PortOfTwoDigits", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.port = "COM10:"; }); },
     "DOOR.SYS", 1, "reads port 1"},
    {"PortWrittenAsLocal", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.port = "LOCAL"; }); },
     "DOOR.SYS", 1, "local session"},
    {"LockedRateInLowerCase", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.lockedRate = "y"; }); },
     "DOOR.SYS", 5, "read as a number, not as Y"},
    {"LockedRateInWords", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.lockedRate = "fixed"; }); },
     "DOOR.SYS", 5, "neither Y, N nor a number"},
    {"MinutesNotANumber", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.minutes = "lots"; }); },
     "DOOR.SYS", 19, "\"Your Time Has Expired!\""},
    {"GraphicsInLowerCase", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.graphics = "gr"; }); },
     "DOOR.SYS", 20, "no ANSI colours"},
    {"GraphicsWithTrailingBlank", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.graphics = "GR "; }); },
     "DOOR.SYS", 20, "not exactly GR"},
    // A layout of 31 lines padded with blank lines to 52, as one BBS's older DOOR.SYS type writes.
    {"DropFileOf31LinesPaddedTo52",
     [](Files& f) {
         SetDrop(f, [](sim::DropFile& d) {
             for (int line = 32; line <= 52; ++line) d.overrides[line] = "";
         });
     },
     "DOOR.SYS", 35, "line 35, the sysop's name, is empty; the door shows no name in operator chat's"},
    {"SysopNameOfBlanks", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.sysopName = "   "; }); },
     "DOOR.SYS", 35, "\"GAP (original)\" writes 31 lines padded with blank lines to 52"},
    {"SysopNameNotYetKnown", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.sysopName = "N/A"; }); },
     "DOOR.SYS", 35, "is \"N/A\"; the door shows it as the sysop's name"},
    {"DropFileOfExactly35Lines", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.lineCount = 35; }); },
     "DOOR.SYS", 36, "the file ends after line 35 of the 52 of DOOR.SYS"},
    {"DropFileOf51Lines", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.lineCount = 51; }); },
     "DOOR.SYS", 52, "set the BBS's drop-file type to the full 52-line DOOR.SYS"},
    {"StandardPortBeyondCom4",
     [](Files& f) {
         SetDrop(f, [](sim::DropFile& d) { d.port = "COM5:"; });
     },
     "DOOR.SYS", 1, "COM1 to COM4 only"},
    {"Com3WithoutIrq",
     [](Files& f) {
         SetDrop(f, [](sim::DropFile& d) { d.port = "COM3:"; });
         SetConfig(f, [](sim::ConfigFile& c) { c.irq = "9"; });
     },
     "velora.cfg", 3, "\"Could Not Initialize Communications Port\""},
    {"Com4WithoutBaseAddress",
     [](Files& f) {
         SetDrop(f, [](sim::DropFile& d) { d.port = "COM4:"; });
         SetConfig(f, [](sim::ConfigFile& c) { c.baseAddress = "0"; });
     },
     "velora.cfg", 4, "finds no UART there"},

    // The keyword file.
    {"KeywordFileMissing", [](Files& f) { f.erase("keyword1.txt"); }, "keyword1.txt", 0, "ends the call"},
    {"GroupOfTwoAnswers", [](Files& f) { SetKeywords(f, 3, 1, {}); }, "keyword1.txt", 1,
     "answers with the next line instead, \"OVE.\""},
    {"GroupOfTwoAnswersBeforeAOneLetterKeyword", [](Files& f) { SetKeywords(f, 3, 2, {"X"}); }, "keyword1.txt", 1,
     "the persona says the reflected sentence instead"},
    {"GroupOfOneAnswer", [](Files& f) { SetKeywords(f, 2, 2, {}); }, "keyword1.txt", 1, "the group gives no answer"},
    {"FileEndsInsideAGroup", [](Files& f) { SetKeywords(f, 8, 1, {}); }, "keyword1.txt", 8,
     "add a last keyword line"},
    {"KeywordWithTrailingBlank", [](Files& f) { SetKeywords(f, 4, 1, {"LOVE "}); }, "keyword1.txt", 5,
     "ends with a blank"},
    {"EmptyLineBetweenGroups", [](Files& f) { SetKeywords(f, 4, 0, {""}); }, "keyword1.txt", 5,
     "an empty line is a keyword line"},
    {"AnswerIndentedWithATab", [](Files& f) { SetKeywords(f, 8, 0, {"\tbye"}); }, "keyword1.txt", 9,
     "begins with a tab"},
    {"AnswersBeforeTheFirstKeyword", [](Files& f) { SetKeywords(f, 0, 0, {" stray answer"}); }, "keyword1.txt", 1,
     "passes over them"},
    {"MisspeltMarker", [](Files& f) { SetKeywords(f, 3, 1, {" Hello, @x!"}); }, "keyword1.txt", 4,
     "\"@x\" is no marker"},
    {"MarkerInCapitals", [](Files& f) { SetKeywords(f, 3, 1, {" Hello, @F!"}); }, "keyword1.txt", 4,
     "write \"@f\" (markers are lower case)"},
    {"MarkerTwiceInOneAnswer", [](Files& f) { SetKeywords(f, 3, 1, {" Hello, @f! Hi, @f!"}); }, "keyword1.txt", 4,
     "the second \"@f\" is shown as it stands"},
    {"TildeWithText", [](Files& f) { SetKeywords(f, 3, 1, {" ~ really"}); }, "keyword1.txt", 4,
     "the rest is never shown"},
    {"KeywordsWithByteOrderMark", [](Files& f) { f["keyword1.txt"] = "\xEF\xBB\xBF" + f["keyword1.txt"]; },
     "keyword1.txt", 1, "byte-order mark"},
    {"TextAfterCtrlZ", [](Files& f) { f["keyword1.txt"] += "\x1A" + Lines({"HATE", " Why?"}); }, "keyword1.txt", 10,
     "the text after it is never read"},
    {"CtrlZInsideARandomAnswer", [](Files& f) { f["randresp.txt"] = Lines({"Really?", "I \x1Asee."}); }, "randresp.txt",
     2, "the text after it is never read"},

    // The prepositions and the random answers.
    {"PrepositionFileMissing", [](Files& f) { f.erase("preposit.dat"); }, "preposit.dat", 0, "ends the call"},
    {"PrepositionInLowerCase", [](Files& f) { f["preposit.dat"] = Lines({"to", "WITH"}); }, "preposit.dat", 1,
     "write it in capitals, \"TO\""},
    {"EmptyPreposition", [](Files& f) { f["preposit.dat"] = Lines({"TO", "", "WITH"}); }, "preposit.dat", 2,
     "\"Met is\""},
    {"PrepositionWithTrailingBlank", [](Files& f) { f["preposit.dat"] = Lines({"TO ", "WITH"}); }, "preposit.dat", 1,
     "ends with a blank"},
    {"RandomAnswersMissing", [](Files& f) { f.erase("randresp.txt"); }, "randresp.txt", 0, "no keyword matches"},
    {"RandomAnswersEmpty", [](Files& f) { f["randresp.txt"] = ""; }, "randresp.txt", 0, "the file is empty"},
    {"EmptyRandomAnswer", [](Files& f) { f["randresp.txt"] = Lines({"Really?", "", "I see."}); }, "randresp.txt", 2,
     "answer with nothing"},

    // The log.
    {"LogIsADirectory", [](Files& f) { f["velora.log/keep"] = ""; }, "velora.log", 0, "a directory"},
};

class CheckerBrokenTest : public CheckerTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(CheckerBrokenTest, GivesItsOneFinding) {
    const BrokenCase& c = GetParam();
    Files files = GoodFiles();
    c.change(files);
    Write(files);
    const Result result = Check();
    ASSERT_EQ(result.findings.size(), 1u) << result.output;
    EXPECT_EQ(result.findings[0].file, c.file) << result.output;
    EXPECT_EQ(result.findings[0].line, c.line) << result.output;
    EXPECT_NE(result.findings[0].text.find(c.phrase), std::string::npos) << result.output;
    EXPECT_EQ(result.summary, "velora --check: 1 finding");
    EXPECT_EQ(result.exitCode, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckerBrokenTest, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// Files written differently from the fixtures that the door still reads as meant.
struct FineCase {
    const char* name;
    void (*change)(Files&);
};

const FineCase kFineCases[] = {
    {"InterfaceInLowerCase", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.interface = "digi"; }); }},
    {"HexadecimalWithLeadingZeros", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.digiWindow = "0000d000"; }); }},
    {"NumbersWithTrailingBlanks",
     [](Files& f) {
         SetConfig(f, [](sim::ConfigFile& c) {
             c.baseAddress = "3E8 ";
             c.irq = " 4 ";
             c.typingSpeed = "2500.5";
         });
     }},
    {"TypingSpeedAtTheLimit", [](Files& f) { SetConfig(f, [](sim::ConfigFile& c) { c.typingSpeed = "50000.4"; }); }},
    {"CtrlZEndsTheFileAsADosEditorSavesIt", [](Files& f) { f["keyword1.txt"] += "\x1A"; }},
    {"CtrlZThenLineEnds", [](Files& f) { f["randresp.txt"] += "\x1A\r\n"; }},
    {"PortWithoutColon", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.port = "COM1"; }); }},
    {"PortInLowerCase", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.port = "com2:"; }); }},
    {"Com3WithItsIrqAndAddress", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.port = "COM3:"; }); }},
    {"NoGraphicsOnPurpose", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.graphics = "NG"; }); }},
    {"LockedRateAsNumber", [](Files& f) { SetDrop(f, [](sim::DropFile& d) { d.lockedRate = "38400"; }); }},
    {"DropFileInLowerCase",
     [](Files& f) {
         f["door.sys"] = f["DOOR.SYS"];
         f.erase("DOOR.SYS");
     }},
    {"LineFeedLineEnds",
     [](Files& f) {
         for (auto& [name, text] : f) std::erase(text, '\r');
     }},
    {"CarriageReturnLineEnds",
     [](Files& f) {
         for (auto& [name, text] : f) std::erase(text, '\n');
     }},
    {"LastLinesWithoutLineEnd",
     [](Files& f) {
         for (auto& [name, text] : f) text.resize(text.size() - 2);
     }},
    {"GroupOfManyAnswersWithEveryMarker",
     [](Files& f) { SetKeywords(f, 3, 0, {" ~", " Why do you like* ?", " @f @l @w @b @s"}); }},
    {"PersonaFilesInCapitals",
     [](Files& f) {
         for (const char* name : {"keyword1.txt", "randresp.txt", "preposit.dat"}) {
             f[Upper(name)] = f[name];
             f.erase(name);
         }
     }},
    {"CodePage437Text", [](Files& f) { f["randresp.txt"] = Lines({"Caf\x82 au lait?", "\xAD Qu\x82 tal!"}); }},
};

class CheckerFineTest : public CheckerTest, public ::testing::WithParamInterface<FineCase> {};

TEST_P(CheckerFineTest, GivesNoFinding) {
    Files files = GoodFiles();
    GetParam().change(files);
    Write(files);
    const Result result = Check();
    EXPECT_TRUE(result.findings.empty()) << result.output;
    EXPECT_EQ(result.summary, "velora --check: no findings");
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckerFineTest, ::testing::ValuesIn(kFineCases),
                         [](const ::testing::TestParamInfo<FineCase>& info) { return std::string(info.param.name); });

TEST_F(CheckerTest, BundledExamplesGiveNoFinding) {
    const fs::path examples = fs::path(VELORA_SOURCE_DIR) / "examples";
    for (const char* name : {"velora.cfg", "DOOR.SYS", "keyword1.txt", "randresp.txt", "preposit.dat"}) {
        ASSERT_TRUE(fs::exists(examples / name)) << name;
        fs::copy_file(examples / name, fs::path(directory) / name);
    }
    const Result result = Check();
    EXPECT_TRUE(result.findings.empty()) << result.output;
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(CheckerTest, GroupOfTwoAnswersBeforeAnEmptyLine) {
    Files files = GoodFiles();
    SetKeywords(files, 3, 1, {""});
    Write(files);
    const Result result = Check();
    ASSERT_EQ(result.findings.size(), 2u) << result.output;
    EXPECT_EQ(result.findings[0].line, 1);
    EXPECT_NE(result.findings[0].text.find("reflected sentence"), std::string::npos) << result.output;
    EXPECT_EQ(result.findings[1].line, 4);
}

TEST_F(CheckerTest, FindingsComeInFileOrderAndAreCounted) {
    Files files = GoodFiles();
    SetDrop(files, [](sim::DropFile& d) { d.graphics = "gr"; });
    SetConfig(files, [](sim::ConfigFile& c) {
        c.typingSpeed = "0";
        c.interface = "modem";
    });
    files["preposit.dat"] = Lines({"to"});
    Write(files);
    const Result result = Check();
    ASSERT_EQ(result.findings.size(), 4u) << result.output;
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')).rfind("velora.cfg:5: ", 0), 0u) << result.output;
    EXPECT_EQ(result.findings[1].line, 11);
    EXPECT_EQ(result.findings[2].file, "DOOR.SYS");
    EXPECT_EQ(result.findings[3].file, "preposit.dat");
    EXPECT_EQ(result.summary, "velora --check: 4 findings");
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CheckerTest, UnreadableConfigurationNamesTheDoorsPath) {
    Write(GoodFiles());
    const Result result = Check("missing.cfg");
    ASSERT_EQ(result.findings.size(), 1u) << result.output;
    EXPECT_EQ(result.findings[0].file, "missing.cfg");
    EXPECT_EQ(result.findings[0].line, 0);
    EXPECT_NE(result.findings[0].text.find("\"Could Not Read MISSING.CFG\""), std::string::npos) << result.output;
}

TEST_F(CheckerTest, ConfigurationPathInLowerCaseIsFoundLikeTheDoorFindsIt) {
    Files files = GoodFiles();
    files["bbs/Node1/Velora.Cfg"] = files["velora.cfg"];
    files.erase("velora.cfg");
    Write(files);
    EXPECT_EQ(Check("bbs/node1/velora.cfg").summary, "velora --check: no findings");
}

TEST_F(CheckerTest, TwoConfigurationsDifferingInCaseAreReported) {
    Files files = GoodFiles();
    files["VELORA.CFG"] = files["velora.cfg"];
    Write(files);
    const Result result = Check("velora.cfg");
    ASSERT_EQ(result.findings.size(), 1u) << result.output;
    EXPECT_EQ(result.findings[0].line, 0);
    EXPECT_NE(result.findings[0].text.find("reads VELORA.CFG instead"), std::string::npos) << result.output;
}

TEST_F(CheckerTest, NodeDirectoryReplacesConfigurationLine1) {
    Files files = GoodFiles();
    files["node2/DOOR.SYS"] = files["DOOR.SYS"];
    files.erase("DOOR.SYS");
    Write(files);
    EXPECT_EQ(Check("velora.cfg", "node2").summary, "velora --check: no findings");

    const Result elsewhere = Check("velora.cfg", "node3");
    ASSERT_EQ(elsewhere.findings.size(), 1u) << elsewhere.output;
    EXPECT_EQ(elsewhere.findings[0].file, "node3/DOOR.SYS");
    EXPECT_NE(elsewhere.findings[0].text.find("\"Could Not Read DOOR.SYS\""), std::string::npos);
}

TEST_F(CheckerTest, DropFileDirectoryWithTrailingBlankIsNamed) {
    Files files = GoodFiles();
    SetConfig(files, [](sim::ConfigFile& c) { c.dropFileDir = ". "; });
    Write(files);
    const Result result = Check();
    ASSERT_EQ(result.findings.size(), 1u) << result.output;
    EXPECT_EQ(result.findings[0].line, 1);
    EXPECT_NE(result.findings[0].text.find("ends with a blank"), std::string::npos) << result.output;
}

TEST_F(CheckerTest, ControlBytesAreReportedOncePerFile) {
    Files files = GoodFiles();
    files["randresp.txt"] = Lines({"Really?", "Bell\x07", std::string("Null\0byte", 9), "Fine."});
    Write(files);
    const Result result = Check();
    ASSERT_EQ(result.findings.size(), 1u) << result.output;
    EXPECT_EQ(result.findings[0].line, 2);
    EXPECT_NE(result.findings[0].text.find("byte 0x07"), std::string::npos);
    EXPECT_NE(result.findings[0].text.find("1 more line holds"), std::string::npos) << result.output;
}

TEST_F(CheckerTest, QuotedFileTextShowsNoRawBytes) {
    Files files = GoodFiles();
    SetDrop(files, [](sim::DropFile& d) { d.port = "\x1B[2J"; });
    Write(files);
    const Result result = Check();
    ASSERT_EQ(result.findings.size(), 1u) << result.output;
    EXPECT_NE(result.findings[0].text.find("\"\\x1B[2J\""), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\x1B'), std::string::npos);
}

TEST_F(CheckerTest, LogThatCannotBeAppendedTo) {
    if (geteuid() == 0) GTEST_SKIP() << "access() grants root every write";
    Files files = GoodFiles();
    files["velora.log"] = "";
    Write(files);
    fs::permissions(fs::path(directory) / "velora.log", fs::perms::owner_read);
    Result result = Check();
    ASSERT_EQ(result.findings.size(), 1u) << result.output;
    EXPECT_EQ(result.findings[0].file, "velora.log");
    EXPECT_NE(result.findings[0].text.find("cannot append"), std::string::npos);

    // Without the file, the directory decides; subject.txt needs it as well.
    fs::remove(fs::path(directory) / "velora.log");
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
    result = Check();
    ASSERT_EQ(result.findings.size(), 2u) << result.output;
    EXPECT_NE(result.findings[0].text.find("cannot create it"), std::string::npos);
    EXPECT_EQ(result.findings[1].file, "subject.txt");
}

// A file the door reads, or its log, that is no regular file: the one finding says what it is.
struct SpecialCase {
    const char* file;
    const char* linkTo;   // a symbolic link to this; null: a FIFO
    const char* findingFile;
    const char* phrase;
};

const SpecialCase kSpecialCases[] = {
    {"keyword1.txt", nullptr, "keyword1.txt", "a FIFO (named pipe), not a regular file"},
    {"preposit.dat", "/dev/zero", "preposit.dat", "a character device, not a regular file"},
    {"randresp.txt", nullptr, "randresp.txt", "a FIFO (named pipe), not a regular file"},
    {"DOOR.SYS", "/dev/zero", "velora.cfg", "a character device, not a regular file"},
    {"velora.log", nullptr, "velora.log", "a FIFO (named pipe), not a regular file"},
    {"velora.log", "/dev/full", "velora.log", "a character device, not a regular file"},
    {"velora.log", "no-such-directory/velora.log", "velora.log", "a symbolic link to"},
};

TEST_F(CheckerTest, SpecialFilesAreReportedForWhatTheyAre) {
    for (const SpecialCase& c : kSpecialCases) {
        SCOPED_TRACE(std::string(c.file) + " as " + (c.linkTo ? c.linkTo : "a FIFO"));
        Files files = GoodFiles();
        files.erase(c.file);
        for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
        Write(files);
        const std::string path = directory + "/" + c.file;
        if (c.linkTo != nullptr) {
            fs::create_symlink(c.linkTo, path);
        } else {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        const Result result = Check();
        ASSERT_EQ(result.findings.size(), 1u) << result.output;
        EXPECT_EQ(result.findings[0].file, c.findingFile) << result.output;
        EXPECT_NE(result.findings[0].text.find(c.phrase), std::string::npos) << result.output;
    }
}

TEST_F(CheckerTest, ChangesNothing) {
    Files files = GoodFiles();
    SetKeywords(files, 3, 1, {});
    files["preposit.dat"] = Lines({"to"});
    Write(files);
    auto snapshot = [&] {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> state;
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            state[entry.path().string()] = {bytes.str(), entry.last_write_time()};
        }
        return state;
    };
    const auto before = snapshot();
    Check();
    EXPECT_EQ(snapshot(), before);
}

// Port 0 is a local session unless --line names the caller's line; any other port is a call.
TEST_F(CheckerTest, SaysWhichKindOfCallTheDropFileAndTheCommandLineMake) {
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"COM0:", false, "DOOR.SYS line 1 gives port 0: a local session"},
        {"LOCAL", false, "DOOR.SYS line 1 gives port 0: a local session"},
        {"COM0:", true, "DOOR.SYS line 1 gives port 0 and --line names the caller's line: a call on that line, served as on COM1"},
        {"COM2:", false, "DOOR.SYS line 1 gives port 2: a call on that port"},
        {"COM2:", true, "DOOR.SYS line 1 gives port 2: a call on the line --line names"},
    };
    for (const auto& [port, lineNamed, said] : cases) {
        SCOPED_TRACE(std::string(port) + (lineNamed ? " with --line" : ""));
        Files files = GoodFiles();
        sim::DropFile drop;
        drop.port = port;
        files["DOOR.SYS"] = drop.Text();
        Write(files);
        std::ostringstream out;
        check::RunCheck(sim::HostFileSystem(), "velora.cfg", "", directory, out, lineNamed);
        EXPECT_NE(out.str().find("velora --check: " + std::string(said)), std::string::npos) << out.str();
    }
}

TEST_F(CheckerTest, ThreeArgumentFormChecksTheCurrentDirectory) {
    Write(GoodFiles());
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    std::ostringstream out;
    const int code = check::RunCheck(sim::HostFileSystem(), "velora.cfg", "", out);
    fs::current_path(previous);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.str().substr(out.str().find("\nvelora --check: ") + 1), "velora --check: no findings\n");
}

}  // namespace
