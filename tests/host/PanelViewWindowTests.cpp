// The host view in the real panel window on a real X server, with its own frame loop on the window's frame
// clock: the pointer's buttons through XTest, and the panel following its content while the loop rests.
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "app/FocusController.h"
#include "app/desktop/DesktopServices.h"
#include "app/desktop/PanelWindow.h"
#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/LeaderboardService.h"
#include "leaderboard/LeaderboardTestSupport.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "panel/GameView.h"
#include "platform/base/Defaults.h"
#include "platform/host/GLibClock.h"
#include "platform/host/GLibMainQueue.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/XTest.h"
#include "ui/HighlightAnimator.h"
// After gtest: Xlib's None and Bool macros would break its headers.
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace lumetto;
using namespace std::chrono_literals;
using lumetto::testing::pumpUntil;
using PanelScreen = lumetto::Screen;

namespace {

// A board of `count` rows.
std::string boardJson(const std::string& gameId, int count) {
    std::vector<test::BoardRow> rows;
    for (int i = 1; i <= count; ++i) rows.push_back({i, "p" + std::to_string(i), "Player " + std::to_string(i), 1000 - i});
    return test::boardRowsJson(gameId, rows);
}

class PanelViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumetto::testing::application();
        ASSERT_NE(display_, nullptr);
        ASSERT_TRUE(input.isAvailable());
        // Where the pointer is put back at the end.
        ::Window root, child;
        int windowX = 0, windowY = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &pointerX_, &pointerY_, &windowX, &windowY,
                      &mask);
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        Defaults::setShared(&defaults);
        // The panel's springs move on the frame loop only while animations are on.
        setReduceMotionQuery([] { return false; });
        server.route("GET", "/api/leaderboards/*", [this](const test::LoopbackRequest& request) {
            const std::string gameId = request.path.substr(std::string("/api/leaderboards/").size());
            if (gameId == "summary") return test::LoopbackReply::json(200, test::liveSummaryJson);
            return test::LoopbackReply::json(200, boardJson(gameId, boardRows)).after(boardDelay);
        });
        service = std::make_unique<LeaderboardService>(server.baseUrl(), defaults,
                                                       [] { return std::optional<std::string>("tok"); }, queue);
        model = std::make_unique<LeaderboardModel>(
            *service, [] { return std::optional<std::string>("tok"); }, [this] { return clock.now(); });

        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        view->setNotchSize(200, 32);
        view->leaderboardModel = model.get();
        view->onSecondaryClick = [this] { ++statusMenus; };
        view->onQuit = [this] { ++quits; };
        window = std::make_unique<PanelWindow>(*view, Rect(0, 0, 288, 32));
        controller = std::make_unique<FocusController>(desktopPanelDesktop(), &settings);
        controller->setWindow(window.get());
        controller->captureAnchor();
        controller->setView(view.get());
        controller->attach();
        FocusController* focus = controller.get();
        view->panel.open = [focus] { focus->open(); };
        view->panel.close = [focus] { focus->close(); };
        view->panel.isAnimating = [focus] { return focus->isAnimating(); };
        view->panel.step = [focus](double dt) { focus->step(dt); };
        controller->reposition();
        view->startLoop(window->displayLink());
    }
    void TearDown() override {
        // The pointer leaves the panel before it goes, and closing hands the keyboard back, as for the user: on
        // a bare server the keyboard follows the pointer, and the tests after this one type.
        input.movePointer(pointerX_, pointerY_);
        if (controller && view && view->focused()) controller->close();
        lumetto::testing::pumpFor(50ms);
        controller.reset();
        window.reset();
        view.reset();
        model.reset();
        service.reset();
        lumetto::testing::pumpFor(50ms);
        setReduceMotionQuery({});
        Defaults::setShared(nullptr);
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
        if (display_) XCloseDisplay(display_);
    }

    // The window's height as the X server has it, 0 while it is not shown.
    int shownHeight() {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window->windowId(), &attributes) || attributes.map_state != IsViewable)
            return 0;
        return attributes.height;
    }
    // The panel shows the screen at the size it asks for, and its loop rests.
    bool settled() {
        return shownHeight() == static_cast<int>(view->notchHeight() + view->contentHeight()) && view->isResting();
    }
    // Clicks the middle of a view with a button (1 primary, 3 secondary) where the server shows it.
    void click(const View& target, unsigned button) {
        ::Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(display_, window->windowId(), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        const Point middle = target.convertToWindow(Point{target.bounds().midX(), target.bounds().midY()});
        input.movePointer(x + static_cast<int>(middle.x), y + static_cast<int>(view->bounds().height() - middle.y));
        lumetto::testing::pumpFor(50ms);
        input.click(button);
        lumetto::testing::pumpFor(100ms);
    }

    Display* display_ = XOpenDisplay(nullptr);
    int pointerX_ = 0, pointerY_ = 0;
    lumetto::testing::XTestInput input;
    GLibClock clock;
    GLibMainQueue queue;
    TempDir dir;
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    test::LoopbackService server;
    int boardRows = 5;
    double boardDelay = 0;
    std::unique_ptr<LeaderboardService> service;
    std::unique_ptr<LeaderboardModel> model;
    std::unique_ptr<GameView> view;
    std::unique_ptr<PanelWindow> window;
    std::unique_ptr<FocusController> controller;
    int statusMenus = 0;
    int quits = 0;
};

}  // namespace

// A right click on a control clicks nothing and offers the status menu, as a right click anywhere on the panel
// does; the same place clicked with the primary button works the control.
TEST_F(PanelViewWindowTest, ARightClickOnAControlOpensTheStatusMenuAndClicksNothing) {
    controller->open();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }, 5s)) << "the menu did not open";
    GameTile& pong = view->menuView().tile(ArcadeGame::pong);
    click(pong, 3);
    EXPECT_EQ(statusMenus, 1);
    EXPECT_EQ(view->screen(), PanelScreen::menu) << "the right click opened the tile's game";

    view->setScreen(PanelScreen::settings);
    ASSERT_TRUE(pumpUntil([&] { return settled(); }, 5s)) << "the settings page did not open";
    SettingsView& page = view->settingsView();
    ASSERT_TRUE(page.rowView(SettingsRow::interfaceSounds));
    const bool sounds = settings.interfaceSounds();
    click(*page.rowView(SettingsRow::interfaceSounds), 3);
    click(page.quitButton(), 3);
    EXPECT_EQ(statusMenus, 3);
    EXPECT_EQ(settings.interfaceSounds(), sounds) << "the right click toggled the row";
    EXPECT_EQ(quits, 0) << "the right click on Quit quit";
    EXPECT_TRUE(view->focused());

    // The primary button does work these controls.
    click(*page.rowView(SettingsRow::interfaceSounds), 1);
    EXPECT_NE(settings.interfaceSounds(), sounds);
    click(page.quitButton(), 1);
    EXPECT_EQ(quits, 1);
    view->goToMenu();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }, 5s));
    click(view->menuView().tile(ArcadeGame::pong), 1);
    EXPECT_EQ(view->screen(), PanelScreen::pong);
    EXPECT_EQ(statusMenus, 3);
}

// Rows that arrive while the loop rests make the page taller: the panel grows to show them all.
TEST_F(PanelViewWindowTest, ThePanelGrowsToRowsThatArriveWhileTheLoopRests) {
    boardDelay = 2;
    controller->open();
    view->showLeaderboard();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }, 5s)) << "the leaderboard did not open";
    ASSERT_EQ(model->boardState().kind, LeaderboardModel::BoardState::Kind::loading)
        << "the rows came before the loop rested: the test shows nothing";
    const int loadingHeight = shownHeight();

    ASSERT_TRUE(pumpUntil([&] { return model->boardState().kind != LeaderboardModel::BoardState::Kind::loading; },
                          10s));
    const int wanted = static_cast<int>(view->notchHeight() + view->contentHeight());
    ASSERT_GT(wanted, loadingHeight) << "five rows make the page taller than its loading state";
    EXPECT_TRUE(pumpUntil([&] { return shownHeight() == wanted; }, 3s))
        << "the panel stayed " << shownHeight() << " high; the page asks for " << wanted;
}
