// Panel placement, frame rounding and the open/close springs, against a recording window and content.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/HighlightAnimator.h"
#include "app/AppSettings.h"
#include "app/FocusController.h"
#include "app/NotchGeometry.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/view/View.h"
#include "support/TempDir.h"

using namespace lumetto;

namespace {

// Stands in for the real window: it keeps the last frame and counts the calls, so a test can tell
// a frame that was set again from one left alone.
class RecordingWindow final : public FocusController::Window {
public:
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override {
        frame_ = frame;
        ++frameSets;
    }
    double backingScaleFactor() const override { return scale; }
    bool isVisible() const override { return visible; }
    void orderFront() override {
        visible = true;
        ++frontOrders;
    }
    void orderOut() override {
        visible = false;
        ++outOrders;
    }
    // Shows the window as orderFront does but is counted apart, so a request for the keyboard can
    // be told from merely showing the strip.
    void makeKeyAndOrderFront() override {
        visible = true;
        ++keyRequests;
    }
    // Tests set the active window to 7 to mean the panel itself; 42 stands for another window.
    workspace::WindowId windowId() const override { return 7; }

    Rect frame_;
    double scale = 1;
    bool visible = false;
    int frameSets = 0, frontOrders = 0, outOrders = 0, keyRequests = 0;
};

// Panel content without any real page. It reports the sizes a test gives it and counts the calls
// the controller makes on it.
class TestContent final : public PanelContent {
public:
    View& contentView() override { return view; }
    double notchWidth() const override { return notchWidth_; }
    double notchHeight() const override { return notchHeight_; }
    void setNotchSize(double width, double height) override {
        notchWidth_ = width;
        notchHeight_ = height;
    }
    bool focused() const override { return focused_; }
    void setFocused(bool focused) override { focused_ = focused; }
    double contentWidth() const override { return width; }
    double contentHeight() const override { return height; }
    bool showsNavigationPage() const override { return true; }
    void layoutChrome(double) override { ++layouts; }
    void applySettings() override { ++settingsApplied; }
    void wake() override {}
    void releaseAllKeys() override { ++keysReleased; }
    void pauseAllAndSave() override { ++saves; }
    void dismissCelebration() override {}
    void stopShortcutRecording() override {}
    void focusEmbeddedPage() override { ++pageFocus; }

    // Content sizes change through here, as the host view reports them.
    void resize(double w, double h) {
        // Both sizes are stored before the callback runs, because the controller reads them back
        // through contentWidth and contentHeight. The callback is tested first, since it may not
        // be set.
        width = w;
        height = h;
        if (onContentHeightChange) onContentHeightChange();
    }

    View view;
    double notchWidth_ = 0, notchHeight_ = 0;
    bool focused_ = false;
    // With the default strip of 288 by 32 these sizes open the panel to 520 by 332: the content
    // height is added below the strip, while the width replaces it.
    double width = 520, height = 300;
    int layouts = 0, settingsApplied = 0, keysReleased = 0, saves = 0, pageFocus = 0;
};

// A screen at y 0, 1080 high, with no camera band set, so notchSize gives it the default strip of
// 32 by 200.
ScreenInfo screen(double x, double width, bool builtIn = false, bool primary = false) {
    ScreenInfo info;
    info.frame = Rect(x, 0, width, 1080);
    info.isBuiltIn = builtIn;
    info.isPrimary = primary;
    return info;
}

class FocusControllerTest : public ::testing::Test {
protected:
    // Puts a manual clock and queue in place before the controller is made. The callbacks read the
    // fixture's fields when called, so a test can change the screens, the active window or reduced
    // motion halfway. After reposition the closed strip lies at x 816 on a screen 1920 wide, and
    // the tests start from there.
    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        setReduceMotionQuery([this] { return reduceMotion; });
        PanelDesktop desktop;
        desktop.screens = [this] { return screens; };
        desktop.activeWindow = [this] { return active; };
        desktop.activateWindow = [this](workspace::WindowId id) {
            activated.push_back(id);
            return true;
        };
        desktop.relinquishFocus = [this](workspace::WindowId) { ++relinquished; };
        controller = std::make_unique<FocusController>(desktop, &settings);
        controller->onPanelSound = [this](bool opening) { sounds += opening ? "open " : "close "; };
        controller->setWindow(&window);
        controller->captureAnchor();
        controller->setView(&content);
        controller->attach();
        controller->reposition();
    }
    // The shared clock, the queue and the motion query all point into this fixture. They are
    // cleared here because TearDown runs before the members are destroyed.
    void TearDown() override {
        setReduceMotionQuery({});
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }

    // Steps 60 frames a second until the springs rest (at most ten seconds).
    int settle() {
        // Returns the number of frames taken, so a caller can tell an animation from a jump. The
        // cap of 600 frames keeps a spring that does not rest from hanging the test.
        int frames = 0;
        while (controller->isAnimating() && frames < 600) {
            controller->step(1.0 / 60);
            ++frames;
        }
        return frames;
    }

    // The order of the members matters: the queue is built on the clock, the defaults on the
    // folder and the settings on the defaults. The controller comes last and is destroyed first,
    // while the window and content it was given still exist.
    ManualClock clock;
    ManualQueue queue{clock};
    TempDir dir;
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    bool reduceMotion = false;
    std::vector<ScreenInfo> screens{screen(0, 1920)};
    std::optional<workspace::WindowId> active = 42;
    std::vector<workspace::WindowId> activated;
    int relinquished = 0;
    std::string sounds;
    RecordingWindow window;
    TestContent content;
    std::unique_ptr<FocusController> controller;
};

}  // namespace

// Half of the width's growth goes to each side and is rounded there in device pixels. At scale 2
// and reveal 0.5, (520 - 288) × 0.5 / 2 = 58 per side, so x is 816 - 58 = 758 and the width 288 +
// 116 = 404. Rounding the whole width instead could move the panel off its centre by half a pixel.
TEST(PanelFrame, RoundsTheGrowthToWholeDevicePixelsOnEachSide) {
    struct Case {
        double scale, reveal, openWidth, contentHeight;
        Rect expected;
    };
    // A reveal that is not a number has to give the closed frame, as a negative one does, rather
    // than spread into the window's position.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // w0 = 200 + 88 = 288 throughout, anchored at x 960, y 0.
        {2, 0.5, 520, 300, Rect(758, 0, 404, 182)},
        {2, -0.2, 520, 300, Rect(816, 0, 288, 32)},
        {2, nan, 520, 300, Rect(816, 0, 288, 32)},
        {1, 0, 520, 300, Rect(816, 0, 288, 32)},
        {1, 1, 520, 300, Rect(700, 0, 520, 332)},
        // 1.5 px per side rounds away from zero, both when growing and when shrinking.
        {1, 1, 291, 0, Rect(814, 0, 292, 32)},
        {1, 1, 285, 0, Rect(818, 0, 284, 32)},
        // Height: 32 + 0.3 × 101 = 62.3 → 62 at scale 1, 62.5 at scale 2.
        {1, 0.3, 288, 101, Rect(816, 0, 288, 62)},
        {2, 0.3, 288, 101, Rect(816, 0, 288, 62.5)},
    };
    for (const auto& c : cases) {
        Rect frame = panelFrame(Point{960, 0}, c.scale, c.reveal, 200, 32, c.openWidth, c.contentHeight);
        EXPECT_EQ(frame, c.expected) << c.scale << " " << c.reveal << " " << c.openWidth;
        // The panel stays centred on the anchor.
        EXPECT_DOUBLE_EQ(frame.midX(), 960);
    }
}

// The notch is the gap between the two areas beside it: the left one ends at 661 and the right one
// starts at 851, so 190. The margins of 44 on each side make that 278.
TEST(NotchGeometry, CameraBandOrTheDefaultStrip) {
    ScreenInfo laptop = screen(0, 1512);
    laptop.safeAreaTopInset = 38;
    laptop.auxiliaryTopLeftArea = Rect(0, 0, 661, 38);
    laptop.auxiliaryTopRightArea = Rect(851, 0, 661, 38);
    EXPECT_EQ(notchSize(laptop), (NotchSize{38, 190}));
    EXPECT_EQ(notchSize(laptop).width + 2 * panelSideMargin, 278);
    EXPECT_EQ(notchSize(screen(0, 1920)), (NotchSize{32, 200}));
    // With one of the areas missing the gap cannot be measured. The width falls back to 200 while
    // the height still follows the inset of 38.
    ScreenInfo oneSided = laptop;
    oneSided.auxiliaryTopRightArea.reset();
    EXPECT_EQ(notchSize(oneSided), (NotchSize{38, 200}));
}

TEST(NotchGeometry, ScreenChoice) {
    ScreenInfo builtIn = screen(0, 1512, true);
    ScreenInfo left = screen(-1920, 1920);
    ScreenInfo primaryRight = screen(1512, 2560, false, true);
    // Both built-in and primary, so a choice that looked at the primary flag alone would take it
    // for an external screen.
    ScreenInfo secondBuiltIn = screen(4072, 1000, true, true);
    struct Case {
        const char* what;
        DisplayChoice choice;
        std::vector<ScreenInfo> screens;
        std::optional<ScreenInfo> expected;
    };
    // The order of preference for external is the primary external screen, then the first external
    // one, then the built-in. A missing built-in screen falls back by the same order, and an empty
    // list gives no screen.
    const Case cases[] = {
        {"built-in present", DisplayChoice::builtIn, {left, builtIn, primaryRight}, builtIn},
        {"external prefers the primary", DisplayChoice::external, {left, builtIn, primaryRight}, primaryRight},
        {"external without a primary takes the first", DisplayChoice::external, {builtIn, left}, left},
        {"external with only the built-in", DisplayChoice::external, {builtIn}, builtIn},
        {"built-in missing: primary external", DisplayChoice::builtIn, {left, primaryRight}, primaryRight},
        {"built-in missing: first external", DisplayChoice::builtIn, {left, screen(1920, 1920)}, left},
        {"a second built-in is never external", DisplayChoice::external, {builtIn, secondBuiltIn}, builtIn},
        {"no screens", DisplayChoice::builtIn, {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(screenForChoice(c.choice, c.screens), c.expected) << c.what;
}

// The number and the dash may vary, and so may the case, as edp-2 shows. DP-1 must not match
// although eDP-1 contains it.
TEST(NotchGeometry, BuiltInConnectorNames) {
    for (const char* name : {"eDP-1", "eDP1", "LVDS-1", "LVDS1", "DSI-1", "edp-2"})
        EXPECT_TRUE(isBuiltInConnector(name)) << name;
    for (const char* name : {"HDMI-1", "DP-1", "DVI-I-1", "VGA-1", "screen", "", "XWAYLAND0"})
        EXPECT_FALSE(isBuiltInConnector(name)) << name;
}

// The strip is 200 + 2 × 44 = 288 wide and centred on 960, which puts its left edge at 960 - 144 =
// 816. The content's frame starts at 0, 0 because it is relative to the window.
TEST_F(FocusControllerTest, ClosedStripSitsAtTheTopCentreOfTheChosenScreen) {
    EXPECT_EQ(window.frame(), Rect(816, 0, 288, 32));
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(content.notchWidth_, 200);
    EXPECT_EQ(content.notchHeight_, 32);
    EXPECT_EQ(content.view.frame(), Rect(0, 0, 288, 32));
    EXPECT_EQ(content.settingsApplied, 1);
    EXPECT_FALSE(controller->isAnimating());

    // Moving to another screen jumps the size springs; a repeat of the same placement changes nothing.
    screens = {screen(0, 1920), screen(1920, 2560, false, true)};
    settings.setDisplay(DisplayChoice::external);
    controller->reposition();
    EXPECT_EQ(window.frame(), Rect(1920 + 1280 - 144, 0, 288, 32));
    // The count is taken after the move, so the repeat has to leave it unchanged. setPlacement
    // takes the height before the width.
    int sets = window.frameSets;
    controller->setPlacement(*controller->panelAnchor(), 32, 200);
    EXPECT_EQ(window.frameSets, sets);

    // Without any screen the last placement stays.
    screens.clear();
    controller->reposition();
    EXPECT_EQ(window.frame(), Rect(1920 + 1280 - 144, 0, 288, 32));
}

// Follows one full opening and closing, with the order of effects: sound, keyboard and first frame
// at once, page focus from the queue, and the other window activated on close without waiting for
// the springs.
TEST_F(FocusControllerTest, OpensWithTheSpringsAndClosesHandingTheKeyboardBack) {
    controller->open();
    // The first frame of the opening is on the window before any tick.
    const Rect first = window.frame();
    EXPECT_GT(first.height(), 32);
    EXPECT_GT(first.width(), 288);
    EXPECT_LT(first.width(), 520);
    EXPECT_EQ(sounds, "open ");
    EXPECT_EQ(window.keyRequests, 1);
    EXPECT_TRUE(content.focused_);
    EXPECT_EQ(controller->previousWindow(), 42u);
    EXPECT_EQ(controller->spring().target, 1);
    // The page gets its focus from a task on the main queue, so the count stays 0 until the queue
    // is drained.
    EXPECT_EQ(content.pageFocus, 0);
    queue.drain();
    EXPECT_EQ(content.pageFocus, 1);

    controller->step(1.0 / 60);
    Rect early = window.frame();
    EXPECT_GT(early.width(), first.width());
    EXPECT_LT(early.width(), 520);
    EXPECT_DOUBLE_EQ(early.midX(), 960);
    // More than ten frames shows that the panel was animated; a jump would have returned 0.
    EXPECT_GT(settle(), 10);
    EXPECT_EQ(window.frame(), Rect(700, 0, 520, 332));

    // Opening again while open keeps the window remembered at the first open.
    active = 7;
    controller->open();
    EXPECT_EQ(controller->previousWindow(), 42u);
    EXPECT_EQ(sounds, "open ");

    controller->close();
    EXPECT_EQ(sounds, "open close ");
    EXPECT_FALSE(content.focused_);
    EXPECT_EQ(content.keysReleased, 1);
    EXPECT_EQ(content.saves, 1);
    // Exactly one activation, of the window remembered at the first open and not of the one active
    // at the second.
    EXPECT_EQ(activated, std::vector<workspace::WindowId>{42});
    settle();
    EXPECT_EQ(window.frame(), Rect(816, 0, 288, 32));
    EXPECT_TRUE(window.visible) << "without quiet mode the strip stays";
}

// The keyboard has already gone elsewhere, so activating the former window would take it away from
// its new holder. The panel heads for closed without a sound and without touching any window.
TEST_F(FocusControllerTest, LosingTheKeyboardClosesSilentlyAndGivesNothingBack) {
    controller->open();
    settle();
    controller->windowResignedKey();
    EXPECT_EQ(sounds, "open ");
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(relinquished, 0);
    EXPECT_EQ(controller->spring().target, 0);
}

TEST_F(FocusControllerTest, WithoutAnotherWindowTheFocusIsReleased) {
    active = std::nullopt;
    controller->open();
    controller->close();
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(relinquished, 1);
    // Our own window counts as no other window.
    active = 7;
    // Opens again while the springs of the last close have not settled, so this also covers
    // reversing a close halfway.
    controller->open();
    controller->close();
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(relinquished, 2);
}

// There is no settle after the close: hiding must not depend on further ticks.
TEST_F(FocusControllerTest, QuietModeHidesTheClosedPanel) {
    settings.setQuietMode(true);
    controller->open();
    settle();
    EXPECT_TRUE(window.visible);
    controller->close();
    // The close jumps in quiet mode, so the window leaves at once.
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(window.outOrders, 1);
    EXPECT_FALSE(controller->isAnimating());
}

// Closed, the width spring jumps to 400 but the window keeps its 288, since nothing of the growth
// is revealed yet. Open, the springs take new targets and keep their values until the next step.
TEST_F(FocusControllerTest, ContentSizeChangesAnimateWhileOpenAndJumpWhileClosed) {
    content.resize(400, 200);
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(controller->widthSpring().value, 400);
    EXPECT_EQ(window.frame(), Rect(816, 0, 288, 32));

    controller->open();
    settle();
    EXPECT_EQ(window.frame(), Rect(760, 0, 400, 232));
    content.resize(600, 100);
    EXPECT_TRUE(controller->isAnimating());
    EXPECT_EQ(controller->widthSpring().value, 400);
    EXPECT_EQ(controller->heightSpring().target, 100);
    settle();
    // The new width of 600 is centred on 960, so x is 660, and the height is 32 + 100.
    EXPECT_EQ(window.frame(), Rect(660, 0, 600, 132));

    // Under reduced motion the sizes jump even while open.
    reduceMotion = true;
    content.resize(500, 150);
    EXPECT_EQ(window.frame(), Rect(710, 0, 500, 182));
}

TEST_F(FocusControllerTest, ReducedMotionAndUnanimatedChangesJump) {
    reduceMotion = true;
    controller->open();
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(window.frame(), Rect(700, 0, 520, 332));
    reduceMotion = false;
    // With both further flags off the panel closes in one jump and no close sound is added, even
    // though motion is allowed again.
    controller->setFocused(false, false, false);
    EXPECT_EQ(window.frame(), Rect(816, 0, 288, 32));
    EXPECT_EQ(sounds, "open ");
}

TEST_F(FocusControllerTest, RetinaScaleKeepsTheGrowthOnDevicePixels) {
    window.scale = 2;
    controller->open();
    // The first 20 frames lie in the middle of the movement, where the spring values are
    // fractions. Checking just the resting frame would say nothing about rounding.
    for (int i = 0; i < 20; ++i) {
        controller->step(1.0 / 60);
        Rect frame = window.frame();
        // Each side grows by whole device pixels: (width − 288) × 2 / 2 is a whole number.
        double perSide = (frame.width() - 288) * 2 / 2;
        // Exact comparison works because whole and half points have exact binary values.
        EXPECT_EQ(perSide, std::round(perSide)) << i;
        EXPECT_EQ(frame.height() * 2, std::round(frame.height() * 2)) << i;
    }
}

// Calls the controller at a stage where it has a window but neither a view nor a screen. Each call
// has to return without setting a frame. Then the window is taken away as well, and the anchor
// must stay unset rather than come from a null pointer.
TEST(FocusControllerAlone, NothingHappensWithoutAnchorOrView) {
    TempDir dir;
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    PanelDesktop desktop;
    desktop.screens = [] { return std::vector<ScreenInfo>{}; };
    FocusController controller(desktop, &settings);
    RecordingWindow window;
    controller.setWindow(&window);
    controller.applyFrame();
    controller.step(0.1);
    controller.open();
    controller.close();
    EXPECT_EQ(window.frameSets, 0);
    controller.setWindow(nullptr);
    controller.captureAnchor();
    EXPECT_EQ(controller.panelAnchor(), std::nullopt);
}
