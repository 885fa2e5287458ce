#include "app/MainMenu.h"

#include "platform/view/Events.h"

namespace lumetto {

std::optional<MainMenuCommand> mainMenuCommand(const KeyEvent& event) {
    if (event.type != KeyEvent::Type::keyDown) return std::nullopt;
    if (!event.has(keys::controlFlag) && !event.has(keys::commandFlag)) return std::nullopt;
    if (event.has(keys::shiftFlag) || event.has(keys::optionFlag)) return std::nullopt;
    // The layout's letter decides, as menus do; a layout without Latin letters falls back to the key's place.
    const std::string& printed = event.charactersIgnoringModifiers;
    char letter = 0;
    if (printed.size() == 1 && printed[0] >= 'A' && printed[0] <= 'Z')
        letter = static_cast<char>(printed[0] - 'A' + 'a');
    if (printed.size() == 1 && printed[0] >= 'a' && printed[0] <= 'z') letter = printed[0];
    for (const auto& entry : mainMenuEntries) {
        if (letter ? letter == entry.letter : event.keyCode == entry.keyCode) return entry.command;
    }
    return std::nullopt;
}

}  // namespace lumetto
