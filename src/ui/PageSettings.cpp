/*
 * Maps the buddy colours and the display choices to names, titles and body colours through
 * constant tables indexed by the enumerator's value, and maps names back by searching the same
 * tables, so both directions agree.
 */
#include "ui/PageSettings.h"

namespace lumetto {

namespace {

// In the enum's order, since toString() indexes by the enumerator's value. A new colour needs an
// entry here and in buddyColors; a missing name still compiles and reads as empty.
constexpr std::array<std::string_view, allBuddyColors.size()> buddyColorNames{"orange", "red", "blue", "green",
                                                                              "purple"};
constexpr std::array<gfx::Color, allBuddyColors.size()> buddyColors{
    gfx::Color::fromRgb255(224, 85, 39), gfx::Color::rgb(0.85, 0.24, 0.27), gfx::Color::rgb(0.27, 0.55, 0.90),
    gfx::Color::rgb(0.33, 0.70, 0.40), gfx::Color::rgb(0.60, 0.42, 0.85)};
constexpr std::array<std::string_view, allDisplayChoices.size()> displayChoiceNames{"builtIn", "external"};
constexpr std::array<std::string_view, allDisplayChoices.size()> displayChoiceTitles{"Built-in", "External"};

}  // namespace

std::string_view toString(BuddyColor color) { return buddyColorNames[static_cast<std::size_t>(color)]; }

// Matches exactly, case included: "red" gives red, while "Red" or an empty text gives nothing.
std::optional<BuddyColor> buddyColorFromString(std::string_view text) {
    for (auto color : allBuddyColors) {
        if (toString(color) == text) return color;
    }
    return std::nullopt;
}

gfx::Color buddyBodyColor(BuddyColor color) { return buddyColors[static_cast<std::size_t>(color)]; }

std::string_view toString(DisplayChoice choice) { return displayChoiceNames[static_cast<std::size_t>(choice)]; }

std::optional<DisplayChoice> displayChoiceFromString(std::string_view text) {
    for (auto choice : allDisplayChoices) {
        if (toString(choice) == text) return choice;
    }
    return std::nullopt;
}

std::string_view title(DisplayChoice choice) { return displayChoiceTitles[static_cast<std::size_t>(choice)]; }

}  // namespace lumetto
