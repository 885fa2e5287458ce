// The program's item in the desktop's status area and its menu, described without toolkit types.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumetto {

struct StatusMenuEntry {
    enum class Kind { item, separator };
    Kind kind = Kind::item;
    std::string title{};
    // A Phosphor icon name ("gear-fill"), drawn beside the title; "" for none.
    std::string iconName{};
    bool enabled = true;
    bool hidden = false;
    // A checkable entry shows a check mark while `checked`.
    bool checkable = false;
    bool checked = false;
    // A lowercase letter shown beside the title as Ctrl plus that key ("q" shows "Ctrl+Q"); 0 for none.
    char keyEquivalent = 0;
    std::function<void()> onActivate{};

    static StatusMenuEntry separator() { return StatusMenuEntry{.kind = Kind::separator}; }
};

class StatusItem {
public:
    struct Options {
        // Stable across runs: desktops remember the item's place by it.
        std::string identifier;
        // The accessible name of the item (the display name).
        std::string title;
        // The Phosphor icon the item shows.
        std::string iconName;
    };

    virtual ~StatusItem() = default;

    // Shows these entries. When only their state changed (same kinds in the same order) the shown menu is
    // updated in place, so a tray host that holds the menu sees the change at once.
    virtual void setMenu(const std::vector<StatusMenuEntry>& entries) = 0;
    // Opens the same menu at the pointer: the way in where no tray host shows the item.
    virtual void popUpMenu() = 0;
    // Whether a tray host (StatusNotifier watcher) has taken the item.
    virtual bool isShownByHost() const = 0;

    // Called just before the menu opens, from the tray host's request or a pop-up, so its owner can refresh it.
    std::function<void()> onMenuWillOpen;
    // Called when a tray host takes the item or lets it go.
    std::function<void(bool shown)> onHostChange;

    // The desktop's item (StatusNotifierItem with an exported menu; a system-tray icon where only an XEmbed
    // tray runs). Needs the toolkit started.
    static std::unique_ptr<StatusItem> create(const Options& options);
};

}  // namespace lumetto
