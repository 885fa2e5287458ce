// An old-style system tray (XEmbed, the _NET_SYSTEM_TRAY_S<n> selection) on the test's X display, so a test sees
// which windows ask to be docked where no StatusNotifier host runs.
#pragma once

#include <memory>
#include <optional>

namespace lumetto::testing {

class FakeXEmbedTray {
public:
    // Takes the tray selection of the default screen and announces itself. Throws when no display opens.
    FakeXEmbedTray();
    ~FakeXEmbedTray();
    FakeXEmbedTray(const FakeXEmbedTray&) = delete;
    FakeXEmbedTray& operator=(const FakeXEmbedTray&) = delete;

    // The window of the first dock request, waiting while running the calling thread's main context.
    std::optional<unsigned long> waitForDockRequest(double timeoutSeconds);
    // How many dock requests arrived in all, after running the calling thread's main context this long.
    int dockRequestsWithin(double seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::testing
