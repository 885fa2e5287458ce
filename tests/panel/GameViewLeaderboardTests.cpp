// The host's leaderboard screen against the loopback service: reached from the menu by keyboard and mouse, its
// header buttons in the band, boards switched from the keyboard, and every way out (Escape, backtick, Delete,
// the Games button), also when the service cannot be reached.
#include <gtest/gtest.h>

#include <functional>

#include "app/AppSettings.h"
#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/LeaderboardTestSupport.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "panel/GameView.h"
#include "support/Fonts.h"
#include "support/TestViewHost.h"

namespace lumetto {
namespace {

using Screen = GameView::Screen;
using Page = LeaderboardPanelView::Page;
using BoardKind = LeaderboardModel::BoardState::Kind;
using lumetto::testing::keyDown;
using lumetto::testing::mouseEvent;
namespace k = keys;

// Opens the leaderboard screen of a real GameView and checks which screen, page and control are
// current after keys and clicks sent through a TestViewHost. The fixture puts its own clock, queue
// and defaults in the shared slots, lets the loopback server answer with two fixed rows and a
// profile, and builds model, view and host in start. The tests move the clock through frame and
// take in server replies by draining the queue in settle. A test therefore opens the page,
// settles, and only then reads heights, frames and focus.
class GameViewLeaderboardTest : public ::testing::Test, public test::ServiceFixture {
protected:
    void SetUp() override {
        lumetto::testing::pinFonts();
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        Defaults::setShared(defaults.get());
        test::routeBoards(server, [](const std::string& gameId) {
            return test::boardRowsJson(gameId, {{1, "a", "Ada", 90}, {2, "me", "Ann", 80}});
        });
        server.route("GET", "/api/profile", [](const test::LoopbackRequest&) {
            return test::LoopbackReply::json(200, test::playerProfileJson("Ann", "me"));
        });
        start(*service);
    }
    void TearDown() override {
        // Reverse of the building order, because the host points at the view and the view at the
        // model. The shared slots are cleared last, so teardown code still finds the test's clock
        // and queue.
        host.reset();
        view.reset();
        model.reset();
        Defaults::setShared(nullptr);
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }
    // Can run twice in one test: SetUp starts on the fixture's service, and the offline test
    // starts again on its own. Host and view go first, since the view holds a raw pointer to the
    // model that is about to be replaced.
    void start(LeaderboardService& on) {
        host.reset();
        view.reset();
        model = std::make_unique<LeaderboardModel>(on, [] { return std::string("tok"); }, [this] { return clock.now(); });
        view = std::make_unique<GameView>(Rect(0, 0, 340, 32), settings, [] { return 1; }, nullptr, nullptr);
        view->leaderboardModel = model.get();
        view->setNotchSize(200, 32);
        view->setFocused(true);
        host = std::make_unique<lumetto::testing::TestViewHost>(view.get());
        host->makeFirstResponder(view.get());
        openFully();
    }
    // The panel at the screen's size, past the cross-fade (a frame counts at most 0.1 s).
    void openFully() {
        // The 32 is the notch height that start passes to setNotchSize. The content height follows
        // the page shown, so settle calls this again once the rows or the error are in.
        view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
        for (int i = 0; i < 4; ++i) frame(0.1);
    }
    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        view->tick(clock.monotonicNow());
        // Drained after the tick, so work that the frame posted, or that the new time makes due,
        // has run before the test looks.
        queue.drain();
    }
    void press(k::KeyCode code, std::string text = "") { host->dispatchKey(keyDown(code, std::move(text))); }
    // The menu's header: up to the category switch, up to the settings button, left to the leaderboard button.
    void openByKeyboard() {
        // A failed ASSERT returns from this helper only, not from the test, which is why callers
        // check the screen again themselves.
        ASSERT_EQ(view->screen(), Screen::menu);
        for (k::KeyCode code : {k::up, k::up, k::left, k::returnKey}) press(code);
        settle();
    }
    void settle() {
        // Waits for the load to end in either way, with rows or with an error, so the same helper
        // serves the offline test.
        ASSERT_TRUE(test::drainUntil(queue, [&] { return model->boardState().kind != BoardKind::loading; }));
        openFully();
    }
    LeaderboardPanelView& page() { return *view->leaderboardPanel(); }

    AppSettings settings{*defaults};
    std::unique_ptr<LeaderboardModel> model;
    std::unique_ptr<GameView> view;
    std::unique_ptr<lumetto::testing::TestViewHost> host;
};

TEST_F(GameViewLeaderboardTest, ReachedFromTheMenuAndLeftByEveryWayOut) {
    openByKeyboard();
    ASSERT_EQ(view->screen(), Screen::leaderboard);
    EXPECT_EQ(view->contentHeight(), page().preferredHeight());
    // Two rows come from the route in SetUp: 84 - 2 + 86 = 168. The offline test expects 76 + 86 =
    // 162, with the same 86 in both.
    EXPECT_EQ(page().preferredHeight(), 2 * 42 - 2 + 86);
    EXPECT_FALSE(page().isHidden());
    LeaderboardButton& games = page().headerGamesButton();
    LeaderboardButton& profile = page().headerProfileButton();
    EXPECT_FALSE(games.isHidden());
    EXPECT_FALSE(profile.isHidden());
    // Profile takes exactly the settings button's place, so the settings button has to be hidden
    // while the page is up.
    EXPECT_EQ(profile.frame(), view->settingsButton().frame());
    EXPECT_LT(games.frame().maxX(), profile.frame().minX()) << "Games sits left of Profile on the board";
    EXPECT_TRUE(view->settingsButton().isHidden());
    EXPECT_EQ(host->firstResponder(), &games) << "the page takes the keyboard";

    // Down to the game selector, Right to the next board.
    press(k::down);
    ASSERT_EQ(host->firstResponder(), page().gameSelector());
    press(k::right);
    settle();
    EXPECT_EQ(model->selectedGameId(), "runner");
    EXPECT_FALSE(server.requestsTo("GET", "/api/leaderboards/runner").empty());
    press(k::down);
    // The index relies on the order of controls(): a control added ahead of the rows moves the
    // first row away from 3.
    EXPECT_EQ(host->firstResponder(), page().controls()[3]) << "the first row";

    press(k::escape);
    EXPECT_EQ(view->screen(), Screen::menu);
    // The focus must come back to the host view, or the menu keys in the later openByKeyboard
    // would go to a control of the page just left.
    EXPECT_EQ(host->firstResponder(), view.get());

    // By the mouse: the trophy button in the band; then the Profile button, and back.
    openFully();
    const Rect trophy = view->leaderboardButton().frame();
    host->dispatchMouse(mouseEvent(MouseEvent::Type::down, Point{trophy.midX(), trophy.midY()}));
    host->dispatchMouse(mouseEvent(MouseEvent::Type::up, Point{trophy.midX(), trophy.midY()}));
    settle();
    ASSERT_EQ(view->screen(), Screen::leaderboard);
    // Copied before the click, because the button is hidden, and the header laid out anew, once
    // the profile page is up.
    const Rect profileFrame = profile.frame();
    host->dispatchMouse(mouseEvent(MouseEvent::Type::down, Point{profileFrame.midX(), profileFrame.midY()}));
    host->dispatchMouse(mouseEvent(MouseEvent::Type::up, Point{profileFrame.midX(), profileFrame.midY()}));
    ASSERT_EQ(page().page(), Page::profile);
    // The page switches on the click itself; the header buttons are checked only after a frame has
    // laid them out.
    frame();
    EXPECT_TRUE(profile.isHidden());
    EXPECT_EQ(games.frame(), view->settingsButton().frame()) << "Games takes the right-hand place off the board";
    // Escape goes back one level at a time: from the profile to the board here, and from the board
    // to the menu above.
    press(k::escape);
    EXPECT_EQ(page().page(), Page::board);
    EXPECT_EQ(view->screen(), Screen::leaderboard);

    press(k::backtick, "`");
    EXPECT_EQ(view->screen(), Screen::menu);
    openByKeyboard();
    ASSERT_EQ(view->screen(), Screen::leaderboard);
    press(k::deleteKey);
    EXPECT_EQ(view->screen(), Screen::menu);
}

TEST_F(GameViewLeaderboardTest, WithoutTheServiceThePageSaysSoAndEveryWayOutWorks) {
    auto offline = makeService("http://127.0.0.1:1");
    start(*offline);
    // Each key starts from a freshly opened page, so one way out cannot hide that another is
    // broken.
    for (k::KeyCode way : {k::escape, k::backtick, k::deleteKey, k::returnKey}) {
        SCOPED_TRACE(way);
        openByKeyboard();
        ASSERT_EQ(view->screen(), Screen::leaderboard);
        EXPECT_EQ(model->boardState().message, LeaderboardModel::loadScoresFailed);
        EXPECT_EQ(page().preferredHeight(), 76 + 86) << "the message and Retry, nothing else";
        EXPECT_FALSE(page().headerGamesButton().isHidden()) << "the back button shows";
        ASSERT_EQ(host->firstResponder(), &page().headerGamesButton());
        // Return presses the focused Games button.
        press(way, way == k::backtick ? "`" : "");
        EXPECT_EQ(view->screen(), Screen::menu);
    }
}

TEST_F(GameViewLeaderboardTest, KeysReachThePageWhileTheHostHoldsTheFocus) {
    openByKeyboard();
    // Takes the focus off the page by hand. Tab must then still land in the page, on Profile,
    // which follows Games, rather than do something in the host.
    host->makeFirstResponder(view.get());
    press(k::tab);
    EXPECT_EQ(host->firstResponder(), &page().headerProfileButton());
    host->makeFirstResponder(view.get());
    press(k::escape);
    EXPECT_EQ(view->screen(), Screen::menu);
}

TEST_F(GameViewLeaderboardTest, TheLiveCountShowsItsTipThroughThePanel) {
    openByKeyboard();
    ASSERT_EQ(view->screen(), Screen::leaderboard);
    LeaderboardLabel* live = nullptr;
    // A std::function rather than auto, because the lambda calls itself by name to walk the
    // subviews depth first.
    std::function<void(View&)> find = [&](View& v) {
        if (auto* label = dynamic_cast<LeaderboardLabel*>(&v); label && label->text == "3 players live") live = label;
        for (View* child : v.subviews()) find(*child);
    };
    find(page());
    ASSERT_NE(live, nullptr);
    const Rect b = live->bounds();
    // The point lies 5 in from the label's right edge at half its height, and is converted because
    // the host looks tips up in window coordinates.
    const auto tip = host->toolTipAt(live->convertToWindow(Point{b.maxX() - 5, b.midY()}));
    ASSERT_TRUE(tip) << "the chrome and the header let the pointer reach the label";
    EXPECT_EQ(tip->text, "Players who submitted a ranked score in the past 5 minutes.");
}

}  // namespace
}  // namespace lumetto
