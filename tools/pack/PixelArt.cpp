/*
 * Turns pixel-art text into RGBA bytes and enlarges the result by whole factors. readPixelArt
 * loads a file and passes its text to parsePixelArt, which works in two passes: the first walks
 * the lines from head through palette to grid, collecting colours and rows, and the second looks
 * up every grid character in the palette. A mistake found in either pass throws, so a returned
 * picture has at least one pixel and rows of equal width.
 */
#include "PixelArt.h"

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace lumetto::pack {

namespace {

using Rgba = std::array<std::uint8_t, 4>;

std::string trim(const std::string& line) {
    auto begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    auto end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// On false, colour may already be partly overwritten, so the caller must not use it.
bool parseColour(const std::string& text, Rgba& colour) {
    if (text == "none") {
        colour = {0, 0, 0, 0};
        return true;
    }
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    // Alpha starts at 255, so six digits give an opaque colour; only eight digits reach index 3,
    // as in #FFFFFF80, which ends as 255, 255, 255, 128.
    colour = {0, 0, 0, 255};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int high = hexDigit(text[1 + i * 2]);
        int low = hexDigit(text[2 + i * 2]);
        if (high < 0 || low < 0) return false;
        colour[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace

// Each output pixel copies the source pixel found by integer division: with width 2 and factor 3,
// x 0 to 2 read column 0 and x 3 to 5 read column 1. The factor must be positive, and the scale
// member plays no part unless the caller passes it.
std::vector<std::uint8_t> PixelArt::scaled(int factor) const {
    const int w = width * factor;
    const int h = height * factor;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t from = (static_cast<std::size_t>(y / factor) * width + x / factor) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * w + x) * 4;
            for (int c = 0; c < 4; ++c) out[to + c] = rgba[from + c];
        }
    }
    return out;
}

PixelArt parsePixelArt(const std::string& source, const std::string& fileName) {
    enum class Section { head, palette, grid } section = Section::head;
    std::map<char, Rgba> palette;
    std::vector<std::string> rows;
    bool gridEnded = false;
    PixelArt art;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& message) {
        throw std::runtime_error(fileName + ":" + std::to_string(number) + ": " + message);
    };
    while (std::getline(lines, line)) {
        ++number;
        // A carriage return left on a grid row would count as one more pixel.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (section == Section::grid) {
            // Grid rows are taken literally; blank lines may only trail the grid.
            if (line.empty()) {
                gridEnded = true;
                continue;
            }
            if (gridEnded) fail("blank line inside the grid");
            rows.push_back(line);
            continue;
        }
        std::string content = trim(line);
        // Comments are skipped before palette lines are read, so '#' cannot name a colour. Inside
        // the grid it is an ordinary character.
        if (content.empty() || content[0] == '#') continue;
        if (content == "palette") {
            section = Section::palette;
        } else if (content == "grid") {
            section = Section::grid;
        } else if (section == Section::head && content.rfind("scale ", 0) == 0) {
            art.scale = std::atoi(content.c_str() + 6);
            // atoi yields 0 for text that is not a number, which this range also rejects.
            if (art.scale < 1 || art.scale > 64) fail("scale must be 1 to 64");
        } else if (section == Section::palette) {
            Rgba colour;
            if (content.size() < 3 || content[1] != ' ' || !parseColour(trim(content.substr(2)), colour))
                fail("palette lines read '<char> none' or '<char> #RRGGBB[AA]'");
            if (!palette.emplace(content[0], colour).second) fail(std::string("colour '") + content[0] + "' twice");
        } else {
            fail("unexpected line: " + content);
        }
    }
    if (rows.empty()) fail("no grid");
    // Blank lines are never stored as rows, so the width is at least 1.
    art.width = static_cast<int>(rows.front().size());
    art.height = static_cast<int>(rows.size());
    art.rgba.reserve(static_cast<std::size_t>(art.width) * art.height * 4);
    // From here the counter holds rows within the grid, starting at 1, instead of lines of the
    // source.
    number = 0;
    for (const auto& row : rows) {
        ++number;
        if (static_cast<int>(row.size()) != art.width)
            throw std::runtime_error(fileName + ": grid row " + std::to_string(number) + " is " +
                                     std::to_string(row.size()) + " wide, not " + std::to_string(art.width));
        for (char c : row) {
            auto it = palette.find(c);
            if (it == palette.end())
                throw std::runtime_error(fileName + ": grid row " + std::to_string(number) + " uses '" +
                                         std::string(1, c) + "', which the palette does not name");
            art.rgba.insert(art.rgba.end(), it->second.begin(), it->second.end());
        }
    }
    return art;
}

PixelArt readPixelArt(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parsePixelArt(text.str(), file.string());
}

}  // namespace lumetto::pack
