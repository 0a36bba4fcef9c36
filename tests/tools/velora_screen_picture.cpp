// velora_screen_picture EXAMPLES_DIR OUTPUT.svg: a picture of the local screen in the middle
// of a conversation, for the documentation. It runs the door in virtual time on the persona
// files of EXAMPLES_DIR with a caller on COM1 who types two lines, stops the run once the
// persona has answered the second, and writes the screen's 80 x 25 cells as SVG: a cell is
// 9 x 16 pixels (720 x 400 in all), colours are the CGA's sixteen, characters are the code
// page 437 glyphs the local screen shows, and the cursor is drawn where it stands.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/cp437.h"
#include "pc/backends.h"
#include "support/session.h"
#include "support/sim.h"

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
// Where a row's text stands in its cell (the baseline) and where the cursor's underline is.
constexpr int kBaseline = 12;
constexpr int kCursorTop = 14;

// The CGA's colours, by the attribute's colour number.
constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// The caller's lines and when they are typed, and when the picture is taken (from the start;
// the persona has long finished its answer by then and waits for the next line).
struct Typed {
    pc::LocalMicros at;
    std::string text;
};
const std::vector<Typed> kCaller = {
    {sim::Seconds(25), "I like trains."},
    {sim::Seconds(55), "You remind me of my mother."},
};
constexpr pc::LocalMicros kPictureAt = sim::Seconds(85);
// The caller types at a steady pace and sends each line with two Enters.
constexpr pc::LocalMicros kKeystroke = sim::Millis(180);

std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ok = ok && bool(in);
    return bytes.str();
}

std::string XmlText(const std::string& cp437) {
    std::string out;
    for (unsigned char code : cp437) {
        const char32_t glyph = host::Cp437Glyph(code);
        switch (glyph) {
            case U'&': out += "&amp;"; break;
            case U'<': out += "&lt;"; break;
            case U'>': out += "&gt;"; break;
            default: host::AppendUtf8(out, glyph);
        }
    }
    return out;
}

// The background colour of an attribute (the blink bit is not a colour) and its foreground.
int Background(uint8_t attribute) { return (attribute >> 4) & 0x07; }
int Foreground(uint8_t attribute) { return attribute & 0x0F; }

std::string Svg(const pc::ScreenState& screen) {
    const int width = pc::kScreenColumns * kCellWidth;
    const int height = pc::kScreenRows * kCellHeight;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"" << kPalette[0] << "\"/>\n";
    // Backgrounds: one rectangle per run of cells of one colour other than black.
    for (int row = 0; row < pc::kScreenRows; ++row) {
        for (int column = 0; column < pc::kScreenColumns;) {
            const int colour = Background(screen.At(row, column).attr);
            int end = column + 1;
            while (end < pc::kScreenColumns && Background(screen.At(row, end).attr) == colour) ++end;
            if (colour != 0) {
                svg << "<rect x=\"" << column * kCellWidth << "\" y=\"" << row * kCellHeight << "\" width=\""
                    << (end - column) * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\""
                    << kPalette[colour] << "\"/>\n";
            }
            column = end;
        }
    }
    // Texts: one per run of cells of one foreground colour, blanks at its ends left out; each
    // is stretched to its cells' width, so the columns stand where the screen's do whatever
    // the font.
    svg << "<g font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"15\" xml:space=\"preserve\">\n";
    const auto blank = [&](int row, int column) {
        const uint8_t code = screen.At(row, column).ch;
        return code == 0 || code == ' ' || code == 255;
    };
    for (int row = 0; row < pc::kScreenRows; ++row) {
        for (int column = 0; column < pc::kScreenColumns;) {
            if (blank(row, column)) {
                ++column;
                continue;
            }
            const int colour = Foreground(screen.At(row, column).attr);
            int end = column + 1;
            int last = column;   // the run's last character that is not a blank
            while (end < pc::kScreenColumns &&
                   (blank(row, end) || Foreground(screen.At(row, end).attr) == colour)) {
                if (!blank(row, end)) last = end;
                ++end;
            }
            std::string text;
            for (int c = column; c <= last; ++c) text += char(screen.At(row, c).ch);
            svg << "<text x=\"" << column * kCellWidth << "\" y=\"" << row * kCellHeight + kBaseline
                << "\" textLength=\"" << (last - column + 1) * kCellWidth
                << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" << kPalette[colour] << "\">" << XmlText(text) << "</text>\n";
            column = last + 1;
        }
    }
    svg << "</g>\n";
    if (screen.cursorVisible) {
        const uint8_t attribute = screen.At(screen.cursorRow, screen.cursorColumn).attr;
        svg << "<rect x=\"" << screen.cursorColumn * kCellWidth << "\" y=\""
            << screen.cursorRow * kCellHeight + kCursorTop << "\" width=\"" << kCellWidth << "\" height=\""
            << kCellHeight - kCursorTop << "\" fill=\"" << kPalette[Foreground(attribute)] << "\"/>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: velora_screen_picture EXAMPLES_DIR OUTPUT.svg\n";
        return 2;
    }
    const std::string examples = argv[1];
    sim::SessionOptions options;
    bool read = true;
    for (const char* name : {"velora.cfg", "DOOR.SYS", "keyword1.txt", "randresp.txt", "preposit.dat"}) {
        options.files[name] = ReadFile(examples + "/" + name, read);
    }
    if (!read) {
        std::cerr << "velora_screen_picture: cannot read the example files in " << examples << "\n";
        return 1;
    }
    // The example's caller, on COM1 rather than at the keyboard.
    std::string& dropFile = options.files["DOOR.SYS"];
    dropFile.replace(0, dropFile.find('\r'), "COM1:");
    options.withLine = true;
    for (const Typed& line : kCaller) {
        pc::LocalMicros at = line.at;
        for (char c : line.text) {
            options.callerInput.push_back({at, std::string(1, c)});
            at += kKeystroke;
        }
        options.callerInput.push_back({at, "\r\r"});
    }
    options.timeLimit = kPictureAt;
    const sim::SessionResult result = sim::RunSession(options);
    if (!result.timeLimitReached) {
        std::cerr << "velora_screen_picture: the door ended before the picture was taken (exit code "
                  << result.exitCode << ")\n" << sim::ScreenText(result.screen);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << Svg(result.screen);
    out.close();
    if (!out) {
        std::cerr << "velora_screen_picture: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
