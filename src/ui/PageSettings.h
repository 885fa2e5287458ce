// What the settings and onboarding pages read and write of the user's choices, and the choices' own types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/gfx/Color.h"
#include "platform/keys/OpenShortcut.h"
#include "ui/MenuSettings.h"

namespace lumetto {

// The colour of the companion character.
enum class BuddyColor : std::uint8_t { orange, red, blue, green, purple };
inline constexpr std::array<BuddyColor, 5> allBuddyColors{BuddyColor::orange, BuddyColor::red, BuddyColor::blue,
                                                          BuddyColor::green, BuddyColor::purple};
std::string_view toString(BuddyColor color);
std::optional<BuddyColor> buddyColorFromString(std::string_view text);
// The body colour of the buddy in that colour (sRGB, opaque).
gfx::Color buddyBodyColor(BuddyColor color);

// The screen that carries the panel.
enum class DisplayChoice : std::uint8_t { builtIn, external };
inline constexpr std::array<DisplayChoice, 2> allDisplayChoices{DisplayChoice::builtIn, DisplayChoice::external};
std::string_view toString(DisplayChoice choice);
std::optional<DisplayChoice> displayChoiceFromString(std::string_view text);
// "Built-in", "External".
std::string_view title(DisplayChoice choice);

// The setters that change what the program shows notify the settings' owner, so each takes effect at once.
class PageSettings : public MenuSettings {
public:
    virtual bool quietMode() const = 0;
    virtual void setQuietMode(bool on) = 0;
    virtual bool interfaceSounds() const = 0;
    virtual void setInterfaceSounds(bool on) = 0;
    virtual bool farmNotifications() const = 0;
    virtual void setFarmNotifications(bool on) = 0;
    virtual DisplayChoice display() const = 0;
    virtual void setDisplay(DisplayChoice choice) = 0;
    virtual BuddyColor buddyColor() const = 0;
    virtual void setBuddyColor(BuddyColor color) = 0;
    virtual OpenShortcut openShortcut() const = 0;
    virtual void setOpenShortcut(const OpenShortcut& shortcut) = 0;
};

}  // namespace lumetto
