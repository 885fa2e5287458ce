#include "panel/KeyRouting.h"

#include <array>
#include <cctype>
#include <string>

namespace lumetto {

namespace {

namespace k = keys;
using C = KeyCommand;

constexpr k::ModifierFlags commandControlOption = k::commandFlag | k::controlFlag | k::optionFlag;
// On Linux the program's Command shortcuts answer to Ctrl as well as to Super.
constexpr k::ModifierFlags commandLike = k::commandFlag | k::controlFlag;

// Arrows move whatever the modifiers and also on repeats (the window drops repeats on this screen).
constexpr std::array menuRoutes{
    KeyRoute{.key = k::left, .command = C::menuLeft, .onRepeat = C::menuLeft},
    KeyRoute{.key = k::right, .command = C::menuRight, .onRepeat = C::menuRight},
    KeyRoute{.key = k::down, .command = C::menuDown, .onRepeat = C::menuDown},
    KeyRoute{.key = k::up, .command = C::menuUp, .onRepeat = C::menuUp},
    KeyRoute{.key = k::escape, .command = C::closePanel, .onRepeat = C::closePanel},
    KeyRoute{.key = k::returnKey, .command = C::menuActivate, .whenRefused = C::menuActivate},
    KeyRoute{.key = k::space, .command = C::menuActivate, .whenRefused = C::menuActivate},
    KeyRoute{.key = k::tab, .anyOf = k::shiftFlag, .refused = commandControlOption, .command = C::menuPreviousCategory},
    KeyRoute{.key = k::tab, .refused = commandControlOption, .command = C::menuNextCategory},
    KeyRoute{.key = k::f, .refused = commandControlOption, .command = C::menuToggleFavorite},
};

// The settings page's navigation, and the ways out of it. Return and Space act once per press.
constexpr std::array settingsRoutes{
    KeyRoute{.key = k::up, .command = C::settingsUp, .onRepeat = C::settingsUp},
    KeyRoute{.key = k::down, .command = C::settingsDown, .onRepeat = C::settingsDown},
    KeyRoute{.key = k::left, .command = C::settingsLeft, .onRepeat = C::settingsLeft},
    KeyRoute{.key = k::right, .command = C::settingsRight, .onRepeat = C::settingsRight},
    KeyRoute{.key = k::returnKey, .command = C::settingsActivate},
    KeyRoute{.key = k::space, .command = C::settingsActivate},
    KeyRoute{.key = k::escape, .command = C::closePanel, .onRepeat = C::closePanel},
    KeyRoute{.key = k::backtick, .refused = commandControlOption, .command = C::toMenu},
    KeyRoute{.key = k::deleteKey, .refused = commandControlOption, .command = C::toMenu},
    KeyRoute{.key = k::forwardDelete, .refused = commandControlOption, .command = C::toMenu},
};

// Only the page's keys and Escape: a game's keys must not start a game that is not shown.
constexpr std::array onboardingRoutes{
    KeyRoute{.key = k::escape, .command = C::closePanel, .onRepeat = C::closePanel},
    KeyRoute{.command = C::toPage, .onRepeat = C::toPage},
};

constexpr std::array arcadeRoutes{
    KeyRoute{.key = k::backtick, .refused = commandControlOption, .command = C::toMenu},
    KeyRoute{.key = k::deleteKey, .refused = commandControlOption, .command = C::toMenu},
    KeyRoute{.key = k::forwardDelete, .refused = commandControlOption, .command = C::toMenu},
    KeyRoute{.key = k::escape, .command = C::closePanel, .onRepeat = C::closePanel, .whenRefused = C::closePanel},
    KeyRoute{.key = k::r, .refused = commandControlOption, .command = C::restart},
    KeyRoute{.key = k::p, .refused = commandControlOption, .command = C::togglePause},
};

constexpr std::array puzzleRoutes{
    KeyRoute{.key = k::escape, .command = C::closePanel, .onRepeat = C::closePanel},
    KeyRoute{.key = k::backtick, .command = C::toMenu, .onRepeat = C::toMenu},
    KeyRoute{.characters = "p", .anyOf = commandLike, .command = C::togglePause, .onRepeat = C::passOn},
    KeyRoute{.characters = "r", .anyOf = commandLike, .command = C::restart, .onRepeat = C::passOn},
    // Other Command keys travel on to the next responder.
    KeyRoute{.anyOf = commandLike, .command = C::passOn, .onRepeat = C::passOn},
};


// Escape first leaves a control of the game's own (the farm's bar or Back), then closes the panel.
constexpr std::array idleRoutes{
    KeyRoute{.key = k::backtick, .command = C::toMenu, .onRepeat = C::toMenu},
    KeyRoute{.key = k::escape, .command = C::toGameThenClose, .onRepeat = C::toGameThenClose},
};


// The page takes its keys first (the focused control hands them on); what it leaves reaches these routes.
// Backtick and Delete leave for the menu as on the settings page; a name being typed keeps them.
constexpr std::array leaderboardRoutes{
    KeyRoute{.key = k::backtick, .refused = commandControlOption, .command = C::toMenu, .whenRefused = C::toPage},
    KeyRoute{.key = k::deleteKey, .refused = commandControlOption, .command = C::toMenu, .whenRefused = C::toPage},
};

// A game screen whose game has no row in this version: only the ways out work there.
constexpr std::array withoutGameRoutes{
    KeyRoute{.key = k::escape, .command = C::closePanel, .onRepeat = C::closePanel, .whenRefused = C::closePanel},
    KeyRoute{.key = k::backtick, .refused = commandControlOption, .command = C::toMenu},
    KeyRoute{.key = k::deleteKey, .refused = commandControlOption, .command = C::toMenu},
    KeyRoute{.key = k::forwardDelete, .refused = commandControlOption, .command = C::toMenu},
};

std::string lowered(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool takes(const KeyRoute& route, const KeyEvent& event) {
    if (!route.characters.empty()) {
        if (lowered(event.charactersIgnoringModifiers) != route.characters) return false;
    } else if (route.key != KeyRoute::anyKey && route.key != event.keyCode) {
        return false;
    }
    return route.anyOf == 0 || event.has(route.anyOf);
}

}  // namespace

KeyCommand routeKey(std::span<const KeyRoute> routes, const KeyEvent& event) {
    for (const KeyRoute& route : routes) {
        if (!takes(route, event)) continue;
        if (event.has(route.refused)) return route.whenRefused;
        return event.isRepeat ? route.onRepeat : route.command;
    }
    return KeyCommand::passOn;
}

KeyCommand routeKey(const KeyTable& table, const KeyEvent& event) {
    for (const KeyRoute& route : table.routes) {
        if (takes(route, event)) return routeKey(std::span<const KeyRoute>(&route, 1), event);
    }
    return table.otherwise;
}

std::optional<KeyCommand> routeRowKey(const GameRow& row, const KeyEvent& event) {
    for (const GameKeyBinding& binding : row.keys) {
        if (binding.key != event.keyCode || (event.modifiers & binding.required) != binding.required) continue;
        if (event.has(binding.refused) || (event.isRepeat && !binding.repeats)) return C::none;
        switch (binding.command) {
            case HostCommand::toMenu:
                return C::toMenu;
            case HostCommand::closePanel:
                return C::closePanel;
            case HostCommand::restart:
                return C::restart;
            case HostCommand::togglePause:
                return C::togglePause;
        }
    }
    return std::nullopt;
}

KeyTable pageKeyTable(Screen screen) {
    switch (screen) {
        case Screen::menu:
            return {menuRoutes, C::none};
        case Screen::settings:
            return {settingsRoutes, C::none};
        case Screen::onboarding:
            return {onboardingRoutes, C::none};
        case Screen::leaderboard:
            return {leaderboardRoutes, C::toPage};
        default:
            return {{}, C::none};
    }
}

KeyTable gameKeyTable(ArcadeGame game, const GameRow* row) {
    // A game screen whose game has no row (none in this version) keeps only its ways out.
    if (!row) return {withoutGameRoutes, C::none};
    switch (kindOf(game)) {
        case GameKind::arcade:
            return {arcadeRoutes, C::toGame};
        case GameKind::puzzle:
            return {puzzleRoutes, C::toGame};
        case GameKind::idle:
            return {idleRoutes, C::toGame};
    }
    return {withoutGameRoutes, C::none};
}

}  // namespace lumetto
