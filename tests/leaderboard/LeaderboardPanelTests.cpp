// The leaderboard panel against the loopback service: the focus and arrow rules, the board's height and rank
// gaps, the name save that acts only while the page is unchanged, the inline rename's message line, the pages
// without a token or a network, pixel probes of a row and the avatar, and the board's kept picture following
// every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "LeaderboardTestSupport.h"
#include "leaderboard/LeaderboardAvatar.h"
#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/TestViewHost.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {
namespace {

using namespace test;
using Page = LeaderboardPanelView::Page;
using BoardKind = LeaderboardModel::BoardState::Kind;
using lumetto::testing::keyDown;
using lumetto::testing::TestViewHost;

namespace k = keys;

// The panel's window: a plain root with the panel and its two header buttons, as the host arranges them.
class LeaderboardPanelTest : public ::testing::Test, public ServiceFixture {
protected:
    LeaderboardPanelTest() {
        // Several tests compare measured text and exact pixels, so the fonts are fixed before the
        // panel gets its frame.
        lumetto::testing::pinFonts();
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        // The handler reads rows when a request arrives, not when the route is set up, so a test
        // that edits rows sees the edit after the next reload.
        routeBoards(server, [this](const std::string& gameId) { return boardRowsJson(gameId, rows); });
        // "Ann" and "me" also stand in the rank 7 entry of rows, which is how that row comes to be
        // the player's own. Tests that need another answer route the same path again.
        server.route("GET", "/api/profile",
                     [this](const LoopbackRequest&) { return LoopbackReply::json(200, playerProfileJson("Ann", "me")); });
        root.addSubview(&panel);
        // The header buttons are siblings of the panel under the root, not its subviews. A walk of
        // the panel's tree therefore misses them, although they count among its controls.
        root.addSubview(&panel.headerGamesButton());
        root.addSubview(&panel.headerProfileButton());
        panel.setFrame(Rect(0, 0, 340, 340));
        panel.onGoHome = [this] { ++wentHome; };
        panel.onHeightChange = [this] { ++heightChanges; };
    }
    // A destructor's body runs before members and bases are destroyed, so the shared pointers are
    // cleared while the clock and the queue still exist. A later test cannot pick up a stale one.
    ~LeaderboardPanelTest() override {
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }

    // Runs the queue until the model has settled: no board or profile load under way and no save running (the first drain runs the tasks the panel posted).
    void settle() {
        // A failed ASSERT leaves this helper but not the test that called it, so after a timeout
        // the test goes on and its own checks fail too.
        ASSERT_TRUE(drainUntil(queue, [&] {
            return model.boardState().kind != BoardKind::loading &&
                   model.profileState().kind != LeaderboardModel::ProfileState::Kind::loading &&
                   !model.isSavingProfile() && !model.isSavingAvatar();
        }));
    }
    void openBoard() {
        panel.showBoard();
        settle();
        panel.focusSelectedControl();
    }
    // Goes by way of the board, so Escape has a loaded board to return to. Moving the clock and
    // draining once more lets timed work finish before the test looks at the page.
    void openProfile() {
        openBoard();
        panel.showProfile();
        settle();
        clock.advance(1);
        queue.drain();
    }
    // The key goes through the host to whatever holds the focus, as a real key would, so the
    // result depends on the first responder at that moment.
    void press(keys::KeyCode code, keys::ModifierFlags modifiers = 0, bool repeat = false, std::string text = "") {
        host.dispatchKey(keyDown(code, std::move(text), modifiers, repeat));
    }
    // Each character is sent with the key code of "a" and differs in its text alone. This suits
    // text entry and not shortcuts, which go by the code.
    void type(const std::string& text) {
        for (char c : text) press(k::a, 0, false, std::string(1, c));
    }
    // Gives the position of the first responder in controls(), or -1 when the focus is on
    // something outside that list, which makes a comparison with an expected index fail.
    int focusedIndex() const {
        const auto& controls = panel.controls();
        auto at = std::find(controls.begin(), controls.end(), host.firstResponder());
        return at == controls.end() ? -1 : static_cast<int>(at - controls.begin());
    }
    // The index is not range-checked and belongs to the page shown now. The same number can mean
    // another control after a page change: 1 is the profile button on the board and the rename
    // toggle on the profile page.
    void focus(int index) { host.makeFirstResponder(panel.controls()[static_cast<std::size_t>(index)]); }
    // Collects views of type V in depth-first order, parents before children. The container itself
    // is tested too, and the cast also accepts classes derived from V.
    template <class V>
    std::vector<V*> viewsOf(View& container) const {
        std::vector<V*> found;
        // The walk is held in a std::function because a lambda has no name by which to call
        // itself.
        std::function<void(View&)> walk = [&](View& view) {
            if (auto* v = dynamic_cast<V*>(&view)) found.push_back(v);
            for (View* child : view.subviews()) walk(*child);
        };
        walk(container);
        return found;
    }
    // Returns the first label whose text matches exactly, or null. Tests use the null result to
    // show that a text is gone.
    LeaderboardLabel* labelWithText(const std::string& text) {
        for (auto* label : viewsOf<LeaderboardLabel>(panel))
            if (label->text == text) return label;
        return nullptr;
    }

    // The ranks jump from 3 to 7, so this board has exactly one gap. With back, profile and
    // selector at 0 to 2, the rows are controls 3 to 7 and "me" is control 6.
    std::vector<BoardRow> rows{{1, "a", "Ada", 900}, {2, "b", "Bo", 800}, {3, "c", "Cy", 700},
                               {7, "me", "Ann", 500}, {8, "d", "Di", 400}};
    // Declared before the model, whose callback reads it on demand: resetting the token in a test
    // takes effect without building a new model.
    std::optional<std::string> token = "tok";
    LeaderboardModel model{*service, [this] { return token; }, [this] { return clock.now(); }};
    // Read through the panel's callback, so a test can set it after the panel has been built.
    bool reducesMotion = false;
    LeaderboardPanelView panel{model, [this] { return reducesMotion; }};
    View root{Rect(0, 0, 400, 400)};
    // Declared after the root it points to and therefore destroyed before it.
    TestViewHost host{&root};
    int wentHome = 0;
    int heightChanges = 0;
};

// Table test of keyboard movement. Each case places the focus, sends one key and checks where the
// focus ends and that the page stayed the same.
TEST_F(LeaderboardPanelTest, FocusAndArrowRules) {
    openBoard();
    // back, profile, selector, then the five rows (the player's own at index 6).
    ASSERT_EQ(panel.controls().size(), 8u);
    ASSERT_EQ(panel.controls()[2], panel.gameSelector());
    // from and to are positions in controls() of the case's own page, so they must be updated
    // together with the order of the controls.
    struct Case {
        const char* name;
        Page page;
        int from;
        keys::KeyCode key;
        keys::ModifierFlags modifiers;
        int to;
    } cases[] = {
        {"Tab on the last wraps to the first", Page::board, 7, k::tab, 0, 0},
        {"Shift-Tab on the first wraps to the last", Page::board, 0, k::tab, k::shiftFlag, 7},
        {"Up on the game selector reaches the back button", Page::board, 2, k::up, 0, 0},
        {"Up on the first row reaches the game selector", Page::board, 3, k::up, 0, 2},
        {"Down on the profile button reaches the game selector", Page::board, 1, k::down, 0, 2},
        {"Right on the back button reaches the profile button", Page::board, 0, k::right, 0, 1},
        {"Left on the profile button reaches the back button", Page::board, 1, k::left, 0, 0},
        {"Up in the header stays", Page::board, 0, k::up, 0, 0},
        {"Down walks the rows", Page::board, 4, k::down, 0, 5},
        {"Down on the last row stays", Page::board, 7, k::down, 0, 7},
        {"Left on a row steps back", Page::board, 5, k::left, 0, 4},
        {"Command-Left does nothing", Page::board, 4, k::left, k::commandFlag, 4},
        {"Option-Tab does nothing", Page::board, 4, k::tab, k::optionFlag, 4},
        {"Control-Return does nothing", Page::board, 6, k::returnKey, k::controlFlag, 6},
        {"Right on the back button stays off the board", Page::profile, 0, k::right, 0, 0},
        {"Down from the back button reaches the rename toggle", Page::profile, 0, k::down, 0, 1},
        {"Up on the first body line reaches the back button", Page::profile, 2, k::up, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is opened only when it differs from the current one. The cases are grouped by
        // page, so the profile is opened once, and focus() sets the start again for each case.
        if (c.page != panel.page()) c.page == Page::board ? openBoard() : openProfile();
        focus(c.from);
        press(c.key, c.modifiers);
        EXPECT_EQ(focusedIndex(), c.to);
        // A case can keep its focus index and still be wrong: Control-Return on the player's row
        // at 6 would open the profile if the modifier were ignored, and this check would catch it.
        EXPECT_EQ(panel.page(), c.page);
    }
}

// Left and Right on the selector change the game and load its board, so the test settles after
// each. The second half separates read-only rows from the player's row, which opens the profile.
TEST_F(LeaderboardPanelTest, TheSelectorCyclesBoardsAndTheOwnRowOpensTheProfileOnce) {
    openBoard();
    focus(2);
    press(k::right);
    settle();
    EXPECT_EQ(model.selectedGameId(), "runner");
    EXPECT_EQ(panel.gameSelector()->title(), "Runner");
    EXPECT_EQ(focusedIndex(), 2) << "the rebuilt page keeps the focus on the selector";
    press(k::left);
    settle();
    EXPECT_EQ(model.selectedGameId(), "overall");
    EXPECT_EQ(panel.gameSelector()->title(), "Overall");

    // Control 4 is the second row, "Bo", which is not the player's.
    focus(4);
    press(k::returnKey);
    EXPECT_EQ(panel.page(), Page::board) << "a read-only row does nothing when pressed";
    focus(6);
    // The last argument marks the event as a key repeat. Without that rule, holding Return could
    // press again on whatever page the first press opened.
    press(k::returnKey, 0, true);
    EXPECT_EQ(panel.page(), Page::board) << "a held Return does not press";
    // The page is checked without settling, so the switch must happen at once and not wait for the
    // profile load.
    press(k::space);
    EXPECT_EQ(panel.page(), Page::profile);
    press(k::escape);
    EXPECT_EQ(panel.page(), Page::board);
    // Escape steps back one page at a time: from the profile to the board without calling
    // onGoHome, and from the board to the host through it.
    EXPECT_EQ(wentHome, 0);
    press(k::escape);
    EXPECT_EQ(wentHome, 1);
}

// Checks the height arithmetic through the static functions first, then the same numbers on a
// built page, and last that a reload does not make the panel jump.
TEST_F(LeaderboardPanelTest, BoardHeightAndRankGaps) {
    using State = LeaderboardModel::BoardState;
    // Builds entries that carry a rank and nothing else, enough for the functions under test here.
    auto entries = [](std::vector<std::int64_t> ranks) {
        std::vector<LeaderboardEntry> list;
        for (auto rank : ranks) {
            LeaderboardEntry entry;
            entry.rank = rank;
            list.push_back(entry);
        }
        return list;
    };
    // Rows are 42 apart with no spacing after the last, and a gap marker adds 18. Five rows with
    // one gap give 5 * 42 - 2 + 18 = 226. Loading with nothing yet gives 124, which equals three
    // rows: 3 * 42 - 2.
    struct Case {
        const char* name;
        State::Kind kind;
        std::vector<std::int64_t> ranks;
        int gaps;
        double height;
    } cases[] = {
        {"loading, nothing yet", BoardKind::loading, {}, 0, 124},
        {"loaded, empty", BoardKind::loaded, {}, 0, 52},
        {"failed", BoardKind::failed, {1, 2}, 0, 76},
        {"one gap", BoardKind::loaded, {1, 2, 3, 7, 8}, 1, 5 * 42 - 2 + 18},
        {"reloading five rows", BoardKind::loading, {1, 2, 3, 7, 8}, 1, 5 * 42 - 2 + 18},
        {"two gaps", BoardKind::loaded, {1, 5, 6, 20}, 2, 4 * 42 - 2 + 36},
        {"twelve entries show eight", BoardKind::loaded, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, 8 * 42 - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is cut to what is shown before gaps are counted, so the twelve-entry case gives
        // 8 * 42 - 2 = 334 with no gap.
        const auto shown = LeaderboardPanelView::shownEntries(entries(c.ranks));
        EXPECT_LE(shown.size(), 8u);
        EXPECT_EQ(LeaderboardPanelView::rankGapCount(shown), c.gaps);
        const int gaps = c.kind == BoardKind::failed ? 0 : c.gaps;
        // The state passed in has no entries: the height must follow from the kind, the row count
        // and the gaps. The failed case passes two rows and still expects 76, so a failed board
        // ignores the count.
        EXPECT_EQ(LeaderboardPanelView::boardContentHeight(State{c.kind, {}}, shown.size(), gaps), c.height);
    }
    // The digits are monospaced, so "48" measures the same as "41" and "42". The column is that
    // width rounded up plus 8, but at least 28, which is also the result for an empty list.
    const double twoDigits = std::ceil(gfx::measureText("48", gfx::Font::monospacedDigitSystem(10)).width) + 8;
    EXPECT_EQ(LeaderboardPanelView::rankColumnWidth(entries({41, 42, 48})), std::max(28.0, twoDigits));
    EXPECT_EQ(LeaderboardPanelView::rankColumnWidth({}), 28);

    // The built page: one marker between ranks 3 and 7, trophies on the first three rows, the height the
    // host gives the panel.
    openBoard();
    // The content height of 226 plus 86 for the rest of the panel makes 312.
    EXPECT_EQ(panel.preferredHeight(), 5 * 42 - 2 + 18 + 86);
    std::vector<LeaderboardLabel*> markers;
    for (auto* label : viewsOf<LeaderboardLabel>(panel))
        if (label->text == "\u00B7\u00B7\u00B7") markers.push_back(label);
    ASSERT_EQ(markers.size(), 1u);
    // The omitted range comes from the neighbours, 3 + 1 through 7 - 1.
    EXPECT_EQ(markers[0]->accessibilityLabel, "Ranks 4 through 6 omitted");
    // The marker takes the place where the fourth row would start, at 126. Being 18 high, it
    // pushes that row to 144.
    EXPECT_EQ(markers[0]->frame().minY(), 3 * 42);
    EXPECT_EQ(panel.controls()[6]->frame().minY(), 3 * 42 + 18) << "the row after the marker moves down";
    // Counting from the rows' common superview leaves out icons elsewhere on the panel. Ranks 7
    // and 8 must add none.
    EXPECT_EQ(viewsOf<PhosphorIcon>(*panel.controls()[3]->superview()).size(), 3u);
    // The player's row is a button, while the other rows are LeaderboardReadOnlyRow, so the cast
    // itself tells the two kinds apart.
    auto* own = dynamic_cast<LeaderboardButton*>(panel.controls()[6]);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->currentPlayer);
    EXPECT_EQ(own->accessibilityLabel, "Rank 7, Ann, You, 500");
    ASSERT_NE(labelWithText("3 players live"), nullptr);

    // A reload of the five rows shows five placeholders and keeps the height.
    model.reload();
    // No queue drain comes before this check, so reload() must enter the loading state directly.
    // The checks up to settle() look at the page in that state.
    EXPECT_EQ(model.boardState().kind, BoardKind::loading);
    EXPECT_EQ(viewsOf<LeaderboardFill>(*panel.controls()[2]->superview()).size(), 5u + 1u) << "five rows and the dot";
    // The placeholders are one element that says what the board waits for; loaded rows are elements again.
    auto waiting = accessibilityElements(&panel);
    auto loadingBoard = std::find_if(waiting.begin(), waiting.end(), [](View* view) {
        return view->accessibilityElement()->label == "Loading leaderboard";
    });
    ASSERT_NE(loadingBoard, waiting.end());
    EXPECT_EQ((*loadingBoard)->accessibilityElement()->role, AccessibilityRole::group);
    EXPECT_EQ(panel.preferredHeight(), 5 * 42 - 2 + 18 + 86);
    settle();
    for (View* view : accessibilityElements(&panel))
        EXPECT_NE(view->accessibilityElement()->label, "Loading leaderboard");
}

// The save runs while the user may move on. The three cases check that its result reaches the
// model whichever page is open, while the page changes only if the user stayed.
TEST_F(LeaderboardPanelTest, ANameSaveActsOnlyWhileThePageIsUnchanged) {
    struct Case {
        const char* name;
        bool escapeMeanwhile;
        int readAfterSave;  // status of the fresh profile read after the save
        Page page;
    } cases[] = {
        {"saved", false, 200, Page::profile},
        {"saved, but the fresh read failed", false, 500, Page::profile},
        {"Escape while the save runs", true, 200, Page::board},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round leaves behind a route that answers "Bea" or a failure, so the starting answer
        // is put back before the profile is opened again.
        server.route("GET", "/api/profile",
                     [](const LoopbackRequest&) { return LoopbackReply::json(200, playerProfileJson("Ann", "me")); });
        openProfile();
        focus(1);
        press(k::returnKey);  // the rename toggle
        ASSERT_TRUE(panel.isEditingProfileName());
        ASSERT_EQ(host.firstResponder(), panel.field());
        EXPECT_EQ(panel.field()->text(), "Ann");
        // With the old text selected, typing replaces "Ann" instead of adding to it.
        panel.field()->selectAll();
        type("Bea");
        // The status is copied into the handler, which stays routed after this round of the loop
        // ends.
        const int status = c.readAfterSave;
        // The delay keeps the save under way long enough for the test to see it start and to press
        // Escape in the middle. The 204 has no body, so the new name has to come from what was
        // sent or from the fresh read.
        server.route("PUT", "/api/profile", [](const LoopbackRequest&) { return LoopbackReply::json(204).after(0.3); });
        server.route("GET", "/api/profile", [status](const LoopbackRequest&) {
            return status == 200 ? LoopbackReply::json(200, playerProfileJson("Bea", "me")) : LoopbackReply::json(status);
        });
        press(k::returnKey);
        // Escape must not come before the save has started, or the case would test leaving an
        // unsaved edit.
        ASSERT_TRUE(drainUntil(queue, [&] { return model.isSavingProfile(); }));
        if (c.escapeMeanwhile) press(k::escape);
        settle();
        // This holds for the 500 case too: a failed read after a successful save is not reported
        // as a name error.
        EXPECT_EQ(model.nameError(), std::nullopt) << "the service took the name";
        ASSERT_TRUE(model.profile());
        EXPECT_EQ(model.profile()->publicName, "Bea");
        EXPECT_EQ(panel.page(), c.page) << "the finished save switches pages only on the unchanged page";
        // Cases that stayed on the profile step back here, so the checks below look at the board
        // in each case.
        if (c.page == Page::profile) {
            EXPECT_FALSE(panel.isEditingProfileName()) << "the rename ended as saved";
            press(k::escape);
        }
        // Back on the board, which was not loaded again: the player's row carries the new name.
        ASSERT_EQ(panel.page(), Page::board);
        EXPECT_NE(labelWithText("Bea"), nullptr);
        EXPECT_EQ(labelWithText("Ann"), nullptr);
        EXPECT_NE(labelWithText("Bo"), nullptr) << "the other rows keep theirs";
    }
}

// While the board loads there is no Retry button to hold the focus. The panel itself holds it and
// gives it back when a new Retry appears, unless the user has moved it in the meantime.
TEST_F(LeaderboardPanelTest, RetryKeepsTheFocusThroughTheReload) {
    // Raised in the request handler and read by the test; being atomic, it is right whichever
    // thread the handler runs on.
    std::atomic<int> boardLoads = 0;
    server.route("GET", "/api/leaderboards/*", [&](const LoopbackRequest& request) {
        // The wildcard also matches the summary path. Answering it normally and before the count
        // keeps boardLoads to loads of the board.
        if (request.path.ends_with("/summary")) return LoopbackReply::json(200, liveSummaryJson);
        ++boardLoads;
        // The short delay makes the loading state last long enough to be seen and to take a key.
        return LoopbackReply::json(503).after(0.05);
    });
    openBoard();
    ASSERT_EQ(model.boardState().kind, BoardKind::failed);
    // With a single game, a Return that landed on the selector could change nothing, and the
    // checks of selectedGameId below would prove nothing.
    ASSERT_GT(model.availableGameIds().size(), 1u) << "the selector could change the game";
    // Retry is the last control of a failed board.
    const int retry = static_cast<int>(panel.controls().size()) - 1;
    auto* retryButton = dynamic_cast<LeaderboardButton*>(panel.controls()[static_cast<std::size_t>(retry)]);
    ASSERT_NE(retryButton, nullptr);
    ASSERT_EQ(retryButton->title(), "Retry");
    focus(retry);
    // The second round starts from the focus that the first one gave back, so it shows that this
    // works more than once.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const int loadsBefore = boardLoads;
        press(k::returnKey);
        ASSERT_TRUE(drainUntil(queue, [&] { return model.boardState().kind == BoardKind::loading; }));
        EXPECT_EQ(host.firstResponder(), &panel) << "no other control takes the focus while the board loads";
        press(k::returnKey);
        EXPECT_EQ(model.selectedGameId(), "overall") << "a Return while loading changes nothing";
        settle();
        // Exactly one more load: the Return pressed during loading did not start another.
        EXPECT_EQ(boardLoads, loadsBefore + 1);
        EXPECT_EQ(model.selectedGameId(), "overall");
        EXPECT_EQ(focusedIndex(), retry) << "Retry has the focus again";
    }
    // An arrow while the board loads brings the focus back among the controls.
    press(k::returnKey);
    ASSERT_TRUE(drainUntil(queue, [&] { return model.boardState().kind == BoardKind::loading; }));
    // This arrow moves the focus from the panel to the selector at 2. The index must still be 2
    // after the load fails, so a focus the user chose wins over the return to Retry.
    press(k::up);
    EXPECT_EQ(focusedIndex(), 2);
    settle();
    EXPECT_EQ(focusedIndex(), 2);
}

TEST_F(LeaderboardPanelTest, TheLiveCountExplainsItselfUnderThePointer) {
    openBoard();
    LeaderboardLabel* live = labelWithText("3 players live");
    ASSERT_NE(live, nullptr);
    const Rect b = live->bounds();
    // The host takes window coordinates. The point lies 5 in from the right edge, which shows that
    // the tip covers the label's far end too.
    const auto tip = host.toolTipAt(live->convertToWindow(Point{b.maxX() - 5, b.midY()}));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "Players who submitted a ranked score in the past 5 minutes.");
    EXPECT_FALSE(host.toolTipAt(panel.gameSelector()->convertToWindow(Point{5, 5}))) << "the selector has none";
}

// Goes through focus changes, hovering and a page change without moving the clock between an
// action and its check, so a started animation would still be counted.
TEST_F(LeaderboardPanelTest, UnderReduceMotionNoHighlightAnimates) {
    reducesMotion = true;
    openBoard();
    // The list is gathered anew on each call because a page change replaces the views. The header
    // buttons are added by hand, as the walk of the panel does not reach them.
    const auto animating = [&] {
        std::vector<const HighlightAnimator*> all{&panel.headerGamesButton().highlight,
                                                  &panel.headerProfileButton().highlight};
        for (auto* button : viewsOf<LeaderboardButton>(panel)) all.push_back(&button->highlight);
        // Read-only rows are a separate type with a highlight of their own, so the search for
        // buttons does not find them.
        for (auto* row : viewsOf<LeaderboardReadOnlyRow>(panel)) all.push_back(&row->highlight);
        return std::count_if(all.begin(), all.end(), [](const HighlightAnimator* a) { return a->isAnimating(); });
    };
    const auto hover = [&](View& view) {
        host.dispatchMouse(lumetto::testing::mouseEvent(MouseEvent::Type::moved,
                                                        view.convertToWindow(Point{view.bounds().midX(), view.bounds().midY()})));
    };
    focus(4);
    EXPECT_EQ(animating(), 0);
    auto* row = dynamic_cast<LeaderboardReadOnlyRow*>(panel.controls()[4]);
    ASSERT_NE(row, nullptr);
    // Without this check the test would also pass if the focus gave the row no highlight at all.
    EXPECT_EQ(row->highlight.progress(), 1) << "the focused row shows its highlight at once";
    press(k::down);
    EXPECT_EQ(animating(), 0);
    hover(*panel.controls()[6]);
    EXPECT_EQ(animating(), 0);
    hover(panel.headerGamesButton());
    EXPECT_EQ(animating(), 0);
    press(k::up);
    press(k::up);
    EXPECT_EQ(animating(), 0);
    panel.showProfile();
    settle();
    focus(1);
    EXPECT_EQ(animating(), 0);
}

TEST_F(LeaderboardPanelTest, AFirstNameIsSetUpAndTheSetupHandsOverWhenSaved) {
    // A 404 stands for a player without a profile, so control 1 on the profile page is "Create
    // profile" instead of the rename toggle.
    server.route("GET", "/api/profile", [](const LoopbackRequest&) { return LoopbackReply::json(404); });
    openBoard();
    panel.showProfile();
    settle();
    focus(1);
    press(k::space);  // "Create profile"
    ASSERT_EQ(panel.page(), Page::name);
    EXPECT_EQ(host.firstResponder(), panel.field()) << "the name page opens in the field";
    // Two characters are one short of the minimum of three; the "c" typed below makes the name
    // valid.
    type("ab");
    ASSERT_NE(panel.validationLabel(), nullptr);
    EXPECT_EQ(panel.validationLabel()->text, "Use 3\u201316 allowed characters.");
    // Looks the button up by title on each call, so no pointer is held across a rebuild of the
    // page. The cast on the last return gives both returns the same type, which the lambda's
    // deduced result needs.
    auto saveButton = [&] {
        for (View* control : panel.controls())
            if (auto* button = dynamic_cast<LeaderboardButton*>(control); button && button->title() == "Save name")
                return button;
        return static_cast<LeaderboardButton*>(nullptr);
    };
    ASSERT_NE(saveButton(), nullptr);
    EXPECT_FALSE(saveButton()->isEnabled());
    EXPECT_EQ(saveButton()->alpha(), 0.4);
    // Return is pressed in the field, not on the disabled button, so the field's own path to
    // saving must check the name as well.
    press(k::returnKey);
    EXPECT_FALSE(model.isSavingProfile()) << "an invalid name is never sent";
    type("c");
    EXPECT_EQ(panel.validationLabel()->text, "");
    EXPECT_TRUE(saveButton()->isEnabled());

    // The service takes the name but the fresh read fails: the setup still hands over to the games.
    server.route("PUT", "/api/profile", [](const LoopbackRequest&) { return LoopbackReply::json(204); });
    server.route("GET", "/api/profile", [](const LoopbackRequest&) { return LoopbackReply::json(500); });
    press(k::returnKey);
    settle();
    EXPECT_EQ(model.nameError(), std::nullopt);
    // Unlike a rename, which stays on the profile, a finished setup calls onGoHome.
    EXPECT_EQ(wentHome, 1);
}

TEST_F(LeaderboardPanelTest, TheInlineRenamesMessageLineShows) {
    openProfile();
    EXPECT_EQ(panel.preferredHeight(), 86);
    focus(1);
    press(k::returnKey);
    panel.field()->selectAll();
    // Taken before the bad text is typed, so a later rise in the count can be put down to the
    // message line.
    const int before = heightChanges;
    type("x");
    ASSERT_NE(panel.validationLabel(), nullptr);
    EXPECT_EQ(panel.validationLabel()->text, "Use 3\u201316 allowed characters.");
    // The message line adds 38 to the page's 86. The height goes back to 86 once "xyz" is valid.
    EXPECT_EQ(panel.preferredHeight(), 124);
    EXPECT_LE(panel.validationLabel()->frame().maxY(), panel.preferredHeight()) << "the line lies inside the page";
    EXPECT_GT(heightChanges, before) << "the host hears that the page grew";
    type("yz");
    EXPECT_EQ(panel.validationLabel()->text, "");
    EXPECT_EQ(panel.preferredHeight(), 86);
    // A model change while typing keeps the text, the caret and the field's focus.
    panel.field()->setSelection(1, 1);
    // The live count goes from 3 to 4, a change that has nothing to do with the name. The caret
    // was put at 1, not at the end, so refilling the field would show as a moved caret.
    model.applyLiveActivity(4);
    EXPECT_EQ(host.firstResponder(), panel.field());
    EXPECT_EQ(panel.field()->text(), "xyz");
    EXPECT_EQ(panel.field()->caret(), 1u);
}

TEST_F(LeaderboardPanelTest, RenameCooldownShowsTheDateAndLocksTheToggle) {
    const std::string renamedAt = "2024-01-01T00:00:00Z";
    // 1704067200 is the moment in renamedAt, so the clock stands five days after the last rename.
    // It is set before the page opens, because the page compares the two when it is built.
    clock.setDate(Date::fromUnix(1704067200 + 5 * 86400));
    server.route("GET", "/api/profile",
                 [&](const LoopbackRequest&) { return LoopbackReply::json(200, playerProfileJson("Ann", "me", renamedAt)); });
    openProfile();
    ASSERT_NE(panel.validationLabel(), nullptr);
    // rfind with position 0 tests for a prefix; the date that follows is not checked.
    EXPECT_EQ(panel.validationLabel()->text.rfind("You can rename on ", 0), 0u);
    // The notice takes the same 38 as the message line of a rename.
    EXPECT_EQ(panel.preferredHeight(), 124);
    auto* toggle = dynamic_cast<LeaderboardButton*>(panel.controls()[1]);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->title(), "Rename");
    EXPECT_FALSE(toggle->isEnabled());
    ASSERT_NE(labelWithText("Joined on Mar 5"), nullptr);
}

TEST_F(LeaderboardPanelTest, WithoutATokenOrANetworkThePageSaysSoInOneLineAndStillLeaves) {
    // No token: the board still loads; the profile says why it cannot show.
    token.reset();
    openProfile();
    auto* line = labelWithText(LeaderboardModel::profileNeedsToken);
    ASSERT_NE(line, nullptr);
    // A text no wider than its frame fits without wrapping or being cut.
    EXPECT_LE(gfx::measureText(line->text, line->font).width, line->frame().width()) << "one line";
    press(k::escape);
    EXPECT_EQ(panel.page(), Page::board);

    // No network: the board's one-line message and Retry; the back button and Escape still lead home.
    auto offline = makeService("http://127.0.0.1:1");
    // A second model and panel with their own service, so the fixture's working server plays no
    // part. This model has no token either.
    LeaderboardModel offlineModel{*offline, [] { return std::nullopt; }, [this] { return clock.now(); }};
    LeaderboardPanelView page{offlineModel, [] { return false; }};
    root.addSubview(&page);
    root.addSubview(&page.headerGamesButton());
    page.setFrame(Rect(0, 0, 340, 200));
    int home = 0;
    page.onGoHome = [&] { ++home; };
    page.showBoard();
    ASSERT_TRUE(drainUntil(queue, [&] { return offlineModel.boardState().kind == BoardKind::failed; }));
    page.focusSelectedControl();
    // labelWithText searches the fixture's panel, so this page needs a search of its own.
    auto* message = [&]() -> LeaderboardLabel* {
        for (auto* label : viewsOf<LeaderboardLabel>(page))
            if (label->text == LeaderboardModel::loadScoresFailed) return label;
        return nullptr;
    }();
    ASSERT_NE(message, nullptr);
    EXPECT_LE(gfx::measureText(message->text, message->font).width, message->frame().width());
    // The 76 of a failed board plus 86 makes 162.
    EXPECT_EQ(page.preferredHeight(), 76 + 86);
    // With no board to show, the focus starts on the back button, so the Return below leads home
    // at once.
    EXPECT_EQ(host.firstResponder(), &page.headerGamesButton());
    host.dispatchKey(keyDown(k::returnKey));
    EXPECT_EQ(home, 1) << "the back button leads home";
    host.dispatchKey(keyDown(k::escape));
    EXPECT_EQ(home, 2);
    // Keys the page leaves (backtick, Delete) are not taken, so the host's ways out see them.
    EXPECT_FALSE(page.handleKey(keyDown(k::backtick, "`")));
    EXPECT_FALSE(page.handleKey(keyDown(k::deleteKey)));
}

// Checks the colour rules as plain functions, then a single button outside the panel, then the
// text cell and the date text.
TEST_F(LeaderboardPanelTest, ButtonLooksAndTheTextCell) {
    using A = LeaderboardButton;
    const auto submit = A::appearanceFor(true, false, false, false, 0);
    // A submit button keeps its background whatever the highlight progress and the fourth flag
    // are.
    for (double p : {0.0, 0.5, 1.0}) EXPECT_EQ(A::appearanceFor(true, false, false, p > 0.7, p).background, submit.background);
    EXPECT_EQ(submit.background, leaderboardAccent);
    const auto hovered = A::appearanceFor(false, true, false, false, 0.5);
    EXPECT_EQ(hovered.background.alpha, 0) << "a hovered header button shows no background";
    // At half progress the icon's red is 0.80 + 0.075 = 0.875: hovering brightens the icon and
    // leaves the background clear.
    EXPECT_DOUBLE_EQ(hovered.icon.red, 0.80 + 0.15 * 0.5);
    EXPECT_DOUBLE_EQ(A::appearanceFor(false, true, false, true, 1).background.alpha, 1);
    EXPECT_DOUBLE_EQ(A::appearanceFor(false, false, true, true, 1).background.red, 0.25);
    // Halfway between 0.17, the resting fill of the player's row, and 0.25 at full progress.
    EXPECT_DOUBLE_EQ(A::appearanceFor(false, false, true, false, 0.5).background.red, 0.21);

    LeaderboardButton button("Go");
    int presses = 0;
    int keysSeen = 0;
    button.onPress = [&] { ++presses; };
    // Returns true, which tells the button that the key was handled.
    button.onKey = [&](const KeyEvent&) { return ++keysSeen > 0; };
    root.addSubview(&button);
    button.setFrame(Rect(0, 350, 40, 20));
    host.makeFirstResponder(&button);
    press(k::space);
    EXPECT_EQ(presses, 0) << "Space reaches the panel through onKey, and presses nothing by itself";
    EXPECT_EQ(keysSeen, 1);
    button.setEnabled(false);
    EXPECT_EQ(button.alpha(), 0.4);
    EXPECT_FALSE(host.makeFirstResponder(&button));
    using lumetto::testing::mouseEvent;
    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, Point{10, 40}));
    host.dispatchMouse(mouseEvent(MouseEvent::Type::up, Point{10, 40}));
    EXPECT_EQ(presses, 0) << "a disabled button ignores clicks";

    const LeaderboardTextCell cell{30};
    // The text is 10 in from both sides and leaves 30 free: 100 - 20 - 30 = 50 wide. It is centred
    // in height, (32 - 18) / 2 = 7.
    EXPECT_EQ(cell.textRect(Rect(0, 0, 100, 32), 18), Rect(10, 7, 50, 18));
    // The same sum gives 25 - 50 = -25 here, so the width has to be held at 0.
    EXPECT_EQ(cell.textRect(Rect(0, 0, 25, 32), 18).width(), 0);
    EXPECT_EQ(LeaderboardPanelView::joinedText("2024-03-05T14:07:09Z"), "Joined on Mar 5");
    // A date that cannot be read gives an empty text, not a wrong date.
    EXPECT_EQ(LeaderboardPanelView::joinedText("yesterday"), "");
}

TEST_F(LeaderboardPanelTest, PixelsOfARowAndTheAvatar) {
    openBoard();
    auto* plainRow = dynamic_cast<LeaderboardReadOnlyRow*>(panel.controls()[4]);
    auto* ownRow = dynamic_cast<LeaderboardButton*>(panel.controls()[6]);
    ASSERT_NE(plainRow, nullptr);
    ASSERT_NE(ownRow, nullptr);
    focus(4);
    // Ends the highlight's tween; otherwise the pixel could show a fill partway to its final
    // value.
    plainRow->highlight.stop();
    // The panel drawn at scale 2; rows are in the board's view at (8, 78) of the flipped panel.
    gfx::ImageSurface surface(panel.bounds().size, 2);
    {
        gfx::Context context = surface.context();
        panel.displayInSuperviewCoordinates(context, panel.frame());
    }
    // Reads the pixel x points from the row's left edge and 3 below its top. Control 4 starts 42
    // down the board, so its probe is in pixel row (78 + 42 + 3) * 2 = 246.
    auto probe = [&](const View& row, double x) {
        const Rect inPanel = row.convertTo(row.bounds(), &panel);
        // The flipped panel's y grows downwards; the surface's pixel rows count from the top as well.
        return surface.pixel(static_cast<int>((inPanel.minX() + x) * 2), static_cast<int>((inPanel.minY() + 3) * 2));
    };
    // The expected values are the white level times 255, rounded: 0.2 gives 51, 0.09 gives 22.95
    // and so 23, 0.17 gives 43.35 and so 43.
    EXPECT_EQ(probe(*plainRow, 150).red, 51) << "a focused row is white 0.2";
    EXPECT_EQ(probe(*panel.controls()[5], 150).red, 23) << "a plain row is white 0.09";
    EXPECT_EQ(probe(*ownRow, 150).red, 43) << "the player's own row is white 0.17";

    // The avatar: the bitmap at two pixels per point, transparent outside the disc.
    LeaderboardAvatar avatar("abc");
    avatar.setFrame(Rect(0, 0, 100, 64));
    gfx::ImageSurface picture(Size{100, 64}, 2);
    {
        gfx::Context context = picture.context();
        avatar.displayInSuperviewCoordinates(context, avatar.frame());
    }
    const int left = (100 - 64);  // the square of the height, centred: 18 points in, 36 pixels
    // The disc is 128 pixels wide and starts at 36, so its centre is at (100, 64).
    EXPECT_EQ(picture.pixel(left + 64, 64), (gfx::Pixel{184, 214, 240, 255}));
    // The corner of the square lies outside the disc.
    EXPECT_EQ(picture.pixel(left, 0).alpha, 0);
    EXPECT_EQ(picture.pixel(left - 4, 64).alpha, 0) << "nothing left of the square";
    EXPECT_EQ(picture.pixel(left + 128 + 4, 64).alpha, 0) << "nothing right of the square";
}

// The board's rows are kept as one picture: after the focus, the pointer or the board's data change, a frame
// shows what painting the board afresh shows.
TEST_F(LeaderboardPanelTest, TheKeptBoardFollowsFocusHoverAndData) {
    openBoard();
    const auto draw = [&] {
        gfx::ImageSurface surface(panel.bounds().size, 2);
        {
            gfx::Context context = surface.context();
            panel.displayInSuperviewCoordinates(context, panel.frame());
        }
        return surface;
    };
    // Past every tween, then three frames: the first may paint, the later ones copy what was kept.
    const auto kept = [&] {
        clock.advance(1);
        queue.drain();
        for (int i = 0; i < 2; ++i) draw();
        return draw();
    };
    const auto fresh = [&] {
        // A change of the board's own size forgets its picture; the size it had comes back at once.
        auto* board = viewsOf<LeaderboardDocumentView>(panel).front();
        const Rect frame = board->frame();
        board->setFrame(Rect(frame.origin, Size{frame.width() + 1, frame.height()}));
        board->setFrame(frame);
        return draw();
    };
    // The same spot as in the row test above: 150 in and 3 down, where the row's fill shows.
    const auto rowFill = [&](const gfx::ImageSurface& surface, int control) {
        const View& row = *panel.controls()[static_cast<std::size_t>(control)];
        const Rect inPanel = row.convertTo(row.bounds(), &panel);
        return surface.pixel(static_cast<int>((inPanel.minX() + 150) * 2), static_cast<int>((inPanel.minY() + 3) * 2))
            .red;
    };
    // Assumes surfaces of equal size, which holds because both come from draw() and the panel's
    // frame stays the same.
    const auto differs = [](const gfx::ImageSurface& a, const gfx::ImageSurface& b) {
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x)
                if (!(a.pixel(x, y) == b.pixel(x, y))) return true;
        return false;
    };
    const auto hover = [&](int control) {
        const View& row = *panel.controls()[static_cast<std::size_t>(control)];
        const Rect b = row.bounds();
        host.dispatchMouse(lumetto::testing::mouseEvent(MouseEvent::Type::moved,
                                                        row.convertToWindow(Point{b.midX(), b.midY()})));
    };
    // The steps build on each other: each starts with the focus, the pointer and the data the one
    // before it left, so their order matters.
    struct Step {
        const char* name;
        std::function<void()> change;
        // The fills of two plain rows (controls 4 and 5) and the player's own (6) afterwards.
        int fill4, fill5, fill6;
    } steps[] = {
        {"the focus on a row", [&] { focus(4); }, 51, 23, 43},
        {"the focus a row down", [&] { press(k::down); }, 23, 51, 43},
        {"the pointer over the player's row", [&] { hover(6); }, 23, 51, 53},
        // The board is built anew: the focused row has the focus again once the board has loaded, and the
        // pointer has not moved since.
        {"a new name on the board",
         [&] {
             // Entry 1 is "Bo", shown as control 4. The route reads rows on the next request, so
             // the reload brings the new name.
             rows[1].name = "Bea";
             model.reload();
             settle();
         },
         23, 51, 43},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Drawing before the change makes sure that a kept picture exists. If the change failed to
        // drop it, the next frames would copy the old one.
        const gfx::ImageSurface before = kept();
        step.change();
        const gfx::ImageSurface after = kept();
        // Without this, a step that changed nothing would pass the comparison with the fresh
        // painting.
        EXPECT_TRUE(differs(before, after)) << "the change shows";
        EXPECT_EQ(rowFill(after, 4), step.fill4);
        EXPECT_EQ(rowFill(after, 5), step.fill5);
        EXPECT_EQ(rowFill(after, 6), step.fill6);
        // fresh() comes last because it discards the kept picture. Comparing whole surfaces also
        // catches stale text or icons that the three probes miss.
        EXPECT_FALSE(differs(after, fresh())) << "the kept board is the board painted afresh";
    }
}

}  // namespace
}  // namespace lumetto
