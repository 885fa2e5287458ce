// A StatusNotifier watcher on the test's session bus, so a test sees the tray items that register and reads and
// clicks their exported menus (com.canonical.dbusmenu) as a tray host would.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace lumetto::testing {

class FakeStatusNotifierWatcher {
public:
    struct Item {
        std::string busName;
        std::string objectPath;
        friend bool operator==(const Item&, const Item&) = default;
    };

    struct MenuEntry {
        int id = 0;
        std::string type;  // "separator" or ""
        std::string label;
        bool enabled = true;
        bool visible = true;
        std::string toggleType;  // "checkmark", "radio" or ""
        int toggleState = -1;    // 1 checked, 0 not, -1 none
        bool hasIcon = false;    // icon-data or icon-name
        std::string iconName;    // icon-name, for the host to look up in the item's icon theme path
    };

    // Owns org.kde.StatusNotifierWatcher on a connection of its own, served from its own thread.
    // Throws std::runtime_error when there is no session bus or the name is taken.
    FakeStatusNotifierWatcher();
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Items registered and still on the bus.
    std::vector<Item> items() const;
    // Waits for a registered item other than `except`, running the calling thread's main context meanwhile (an
    // item in this process answers from there).
    std::optional<Item> waitForItem(double timeoutSeconds, const std::optional<Item>& except = std::nullopt);
    // The item whose "Id" is `id`: an earlier test's item of the same process may still be registered.
    std::optional<Item> waitForItem(double timeoutSeconds, const std::string& id);
    // Waits until the item's owner left the bus.
    bool waitForItemGone(const Item& item, double timeoutSeconds);

    // A string or object-path property of org.kde.StatusNotifierItem ("Id", "Title", "IconName",
    // "IconThemePath", "Menu", "Status"); nothing when missing.
    std::optional<std::string> itemProperty(const Item& item, const std::string& name);
    // The top-level entries of the item's exported menu, in order.
    std::vector<MenuEntry> menu(const Item& item);
    // Tells the menu it is about to open, as a host does before drawing it.
    void aboutToShow(const Item& item);
    // Sends a "clicked" event to the menu entry.
    void click(const Item& item, int entryId);

    // The first entry with this label in the item's menu, or nothing.
    static std::optional<MenuEntry> entryLabelled(const std::vector<MenuEntry>& entries, const std::string& label);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::testing
