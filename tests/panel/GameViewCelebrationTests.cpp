// The host's new-best celebration and interface sounds: a run that beats the best is celebrated once, in the
// control bar's message, with the world rank of that same run from the real leaderboard service on the
// loopback server; screen changes and control actions make their cues.
#include <gtest/gtest.h>

#include <set>

#include "app/AppSettings.h"
#include "leaderboard/LeaderboardService.h"
#include "GameViewServices.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/DisplayLink.h"
#include "support/Fonts.h"
#include "support/HostGames.h"
#include "support/LoopbackService.h"
#include "support/RecordedSounds.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"

namespace lumetto {
namespace {

using Screen = GameView::Screen;
using testing::runnerOf;
const std::string runsPath = "/api/leaderboards/runs";

class GameViewCelebrationTest : public ::testing::Test, protected testing::GameViewServices {
protected:
    void SetUp() override {
        testing::pinFonts();
        // The provider always has a token, so a finished run is posted at once and does not just
        // wait in the queue.
        service = std::make_unique<LeaderboardService>(server.baseUrl(), defaults,
                                                       [] { return std::optional<std::string>("tok"); }, queue);
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        view->leaderboard = service.get();
        view->tokenProvider = [] { return std::optional<std::string>("tok"); };
        view->setNotchSize(200, 32);
        view->setFocused(true);
        view->setScreen(Screen::runner);
        // The content size depends on the screen, so the frame is set after the screen is chosen.
        // The extra 32 is the notch height given above.
        view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
        frame(0.3);
    }
    void TearDown() override {
        // The view holds a plain pointer to the service, so it has to go first.
        view.reset();
        service.reset();
    }
    // Moves only the manual clock, so simulated seconds cost no real waiting. It does not drain
    // the queue: a leaderboard answer reaches the view only where a test drains the queue itself.
    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        view->tick(clock.monotonicNow());
    }
    void frames(double seconds) {
        for (; seconds > 0; seconds -= 1.0 / 60) frame();
    }
    // Plays a runner run to its end; with `beatBest` the best is lowered first, so the run beats it.
    void playRunToEnd(bool beatBest) {
        // A run that ended earlier is first restarted. If that does not already leave the game
        // running, the next line starts it, so the helper can be called again and again on one
        // view.
        if (runnerOf(*view).state == GameState::dead) view->perform(GameControlAction::restart);
        if (runnerOf(*view).state != GameState::running) view->perform(GameControlAction::start);
        // Lowered after the start and before any frame is played, so any score above zero beats
        // it.
        if (beatBest) runnerOf(*view).best = 0;
        // Nobody steers, so the runner is bound to hit something. The limit is 7200 frames, or 120
        // simulated seconds, and the assertion below reports a run that outlives it.
        for (int i = 0; i < 60 * 120 && runnerOf(*view).state != GameState::dead; ++i) frame();
        ASSERT_EQ(runnerOf(*view).state, GameState::dead);
        ASSERT_EQ(runnerOf(*view).didBeatBest, beatBest);
        // Gives the view one more tick with the run already over.
        frame();
    }
    // The queue key disappears with the last accepted run, so its absence means that every posted
    // run was answered. This needs replies that count as accepted; after a 500 the run would stay
    // queued and the wait would time out. With nothing queued it is true at once.
    bool allRunsAnswered() {
        return test::LoopbackService::waitFor([&] {
            queue.drain();
            return !defaults.contains(LeaderboardService::queueKey);
        });
    }
    std::string barMessage() const { return view->controlBar().messageText(); }

    test::LoopbackService server;
    std::unique_ptr<LeaderboardService> service;
    std::unique_ptr<GameView> view;
};

TEST_F(GameViewCelebrationTest, ANewBestIsCelebratedOnceWithTheWorldRankOfItsRun) {
    server.script("POST", runsPath, {test::LoopbackReply::json(201, R"({"rank": 12, "qualified": true})")});
    playRunToEnd(true);
    const CelebrationOverlay* celebration = view->celebration();
    ASSERT_TRUE(celebration);
    EXPECT_TRUE(celebration->isActive());
    EXPECT_EQ(celebration->superview(), view.get());
    EXPECT_EQ(view->subviews().back(), celebration) << "above every other view";
    EXPECT_EQ(celebration->frame(), view->bounds());
    EXPECT_EQ(barMessage(), "New best!");

    // The rank can arrive only now, since nothing drained the queue before. That is why the bar
    // could be checked for "New best!" alone.
    ASSERT_TRUE(allRunsAnswered());
    EXPECT_EQ(celebration->messages(), (std::vector<std::string>{"New best!", "#12 in the world"}));
    std::set<std::string> shown;
    // 150 frames are 2.5 seconds, enough for both messages to have their turn.
    for (int i = 0; i < 150; ++i) {
        frame();
        shown.insert(barMessage());
    }
    EXPECT_EQ(shown, (std::set<std::string>{"New best!", "#12 in the world"})) << "the two alternate";

    // The next frames on the same over screen do not start it again; it ends after nine seconds.
    frames(8);
    // About 10.5 seconds have passed since the run ended, 2.5 in the loop above and 8 here, which
    // is beyond the nine seconds.
    EXPECT_FALSE(celebration->isActive());
    EXPECT_NE(barMessage(), "#12 in the world") << "the bar shows its own message again";
}

TEST_F(GameViewCelebrationTest, ThePanelUnderTheConfettiShowsEveryChangeMadeUnderIt) {
    server.script("POST", runsPath, {test::LoopbackReply::json(201, R"({"rank": 12, "qualified": true})")});
    playRunToEnd(true);
    ASSERT_TRUE(view->celebration()->isActive());
    // Both scales run within one celebration: at most 4 seconds of frames, half a second between
    // and 4 more make 8.5, still under its nine seconds.
    for (const double scale : {1.0, 2.0}) {
        testing::TestViewHost host(view.get());
        host.scale = scale;
        // Draws the same moment in two ways. Through the host the view may reuse a picture it
        // keeps of the panel; the other way draws everything anew. Any difference means that the
        // kept picture is out of date.
        const auto render = [&](bool throughTheView) {
            gfx::ImageSurface surface(view->bounds().size, scale);
            auto context = surface.context();
            if (throughTheView) {
                host.displayRoot(context, view->bounds());
            } else {
                // What the panel draws without a picture of it: its own drawing, then every view on top.
                context.translate(view->View::frame().minX(), view->View::frame().minY());
                view->draw(context, view->bounds());
                for (View* sub : view->subviews()) sub->displayInSuperviewCoordinates(context, view->bounds());
            }
            return surface;
        };
        // The best's badge counting up, the buddy's blinks, the rank's message taking turns with "New best!" and
        // the bar's layout: each changes the panel under the pieces in flight.
        std::set<std::string> messages;
        for (int i = 0; i < 60 * 4 && view->celebration()->isActive(); ++i) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", frame " << i);
            frame();
            // The rank's answer arrives in real time, so the queue is drained on every frame to
            // let it in during the loop.
            queue.drain();
            messages.insert(barMessage());
            const auto kept = render(true);
            ASSERT_TRUE(testing::samePicture(kept, render(false), 0));
        }
        EXPECT_EQ(messages.size(), 2u) << "both messages showed";
        frames(0.5);
    }
}

TEST_F(GameViewCelebrationTest, BetweenBurstsTheLoopRestsAndTheNextBurstStartsFromTheCorners) {
    server.script("POST", runsPath, {test::LoopbackReply::json(201, R"({"qualified": false})")});
    playRunToEnd(true);
    const CelebrationOverlay& celebration = *view->celebration();
    ASSERT_TRUE(celebration.isActive());
    ManualDisplayLink link;
    // From here the frames come from the display link and not from frame(), because the test is
    // about when the loop pauses itself and when it starts again.
    view->startLoop(link);
    int fired = 0;
    double frameTime = 1.0 / 60;
    // The clock moves first, then the queue runs what is due by then, and only then does the link
    // fire. The count tells how many frames the view was really given.
    const auto step = [&] {
        clock.advance(frameTime);
        queue.drain();
        fired += link.fire(clock.monotonicNow());
    };
    // The first round lets the celebration wake by itself, the second disturbs its rest with a
    // wake from outside.
    for (int wakes : {0, 1}) {
        // The pieces in flight keep the loop running; once they are gone it rests.
        for (int i = 0; i < 600 && !link.isPaused(); ++i) step();
        ASSERT_TRUE(link.isPaused()) << "no rest while the celebration is on";
        ASSERT_TRUE(celebration.isActive());
        EXPECT_TRUE(celebration.particles().empty());
        // The due time is fixed as the rest begins, so a wake during the rest cannot shift what
        // the burst is measured against.
        const double burstAt = clock.monotonicNow() + celebration.restFor();
        fired = 0;
        // Without a wake, the first frame after the rest comes late.
        frameTime = wakes ? 1.0 / 60 : 2.5 / 60;
        bool woken = false;
        // Gives up one second after the burst was due, so a burst that never comes fails the count
        // below instead of looping on.
        while (celebration.particles().empty() && celebration.isActive() && clock.monotonicNow() < burstAt + 1) {
            step();
            // A wake in the middle of the rest (the pointer moving over the panel) keeps the celebration's time.
            if (wakes && !woken && clock.monotonicNow() > burstAt - 0.5) {
                view->wake();
                woken = true;
            }
        }
        ASSERT_EQ(celebration.particles().size(), 140u) << "the next burst";
        // The clock moves in whole steps, so the burst may be noticed up to one step after it was
        // due: 1/60 of a second in the disturbed round, 2.5/60 in the other.
        EXPECT_NEAR(clock.monotonicNow(), burstAt, frameTime) << "at its time";
        if (!wakes) {
            EXPECT_LE(fired, 2) << "the gap between the bursts took a frame or two";
        }
        for (const auto& piece : celebration.particles()) {
            // If the time spent resting were counted as one long step, the new pieces would begin
            // old and already far along their way.
            EXPECT_LT(piece.age, frameTime) << "a frame's step, not the rest's";
            // y grows downwards, so fresh pieces lie within 30 points of the bottom edge.
            EXPECT_GT(piece.position.y, celebration.bounds().height() - 30) << "fresh from the bottom corners";
        }
        // Back to normal frames, so that the next round's pieces fly at the usual rate until the
        // loop rests.
        frameTime = 1.0 / 60;
    }
}

TEST_F(GameViewCelebrationTest, ScreenChangesRestartsAndClosingEndTheCelebration) {
    server.script("POST", runsPath, {test::LoopbackReply::json(201, R"({"rank": 4, "qualified": true})")});
    const std::vector<std::function<void(GameView&)>> endings{
        [](GameView& v) { v.goToMenu(); },
        [](GameView& v) { v.perform(GameControlAction::restart); },
        [](GameView& v) { v.setFocused(false); },
    };
    for (const auto& end : endings) {
        // Puts focus and screen back on every pass, so an ending that closed the panel or left the
        // game does not affect the next one.
        view->setFocused(true);
        view->setScreen(Screen::runner);
        frame(0.3);
        playRunToEnd(true);
        ASSERT_TRUE(view->celebration()->isActive());
        end(*view);
        EXPECT_FALSE(view->celebration()->isActive());
        // The celebration has to stay over on the frame after the ending as well, when the view is
        // ticked again.
        frame();
        EXPECT_FALSE(view->celebration()->currentMessage());
    }
}

TEST_F(GameViewCelebrationTest, ALateRankNeverReachesTheCelebrationOfAnotherRun) {
    // The first run's rank comes late; the second run is not ranked.
    server.script("POST", runsPath,
                  {test::LoopbackReply::json(201, R"({"rank": 12, "qualified": true})").after(0.5),
                   test::LoopbackReply::json(201, R"({"qualified": false})")});
    // Arriving while the next run's celebration is on.
    playRunToEnd(true);
    // Nothing has drained the queue since the first run ended, so its rank is still on its way
    // when the second celebration begins.
    view->perform(GameControlAction::restart);
    playRunToEnd(true);
    ASSERT_TRUE(view->celebration()->isActive());
    ASSERT_TRUE(allRunsAnswered());
    // Both answers are in, yet no rank is shown: 12 belongs to the first run, and the second run's
    // own answer has none.
    EXPECT_EQ(view->celebration()->messages(), std::vector<std::string>{"New best!"});

    // Arriving after its own celebration ended, before the next run's.
    server.script("POST", runsPath,
                  {test::LoopbackReply::json(201, R"({"rank": 7, "qualified": true})").after(0.5),
                   test::LoopbackReply::json(201, R"({"qualified": false})")});
    view->perform(GameControlAction::restart);
    playRunToEnd(true);
    // 9.1 seconds is just past the celebration's nine, so rank 7 arrives with no celebration on.
    // It must be dropped then, not kept for the next one.
    frames(9.1);
    ASSERT_FALSE(view->celebration()->isActive());
    ASSERT_TRUE(allRunsAnswered());
    playRunToEnd(true);
    ASSERT_TRUE(view->celebration()->isActive());
    EXPECT_EQ(view->celebration()->messages(), std::vector<std::string>{"New best!"});
    // The third run's own answer comes in here. It has no rank either, so the list must not
    // change.
    ASSERT_TRUE(allRunsAnswered());
    EXPECT_EQ(view->celebration()->messages(), std::vector<std::string>{"New best!"});
}

TEST_F(GameViewCelebrationTest, ARunThatDoesNotBeatTheBestIsNotCelebrated) {
    server.script("POST", runsPath, {test::LoopbackReply::json(201, R"({"rank": 12, "qualified": true})")});
    // A best that the run cannot reach. playRunToEnd(false) leaves it as it is and checks that it
    // was not beaten.
    runnerOf(*view).best = 1'000'000;
    playRunToEnd(false);
    // Both a view that has never made a celebration and one whose celebration is idle are right
    // here, so the null case comes first.
    EXPECT_TRUE(!view->celebration() || !view->celebration()->isActive());
    ASSERT_TRUE(allRunsAnswered());
    EXPECT_TRUE(!view->celebration() || !view->celebration()->currentMessage()) << "a rank alone shows nothing";
}

TEST_F(GameViewCelebrationTest, ScreenChangesAndControlActionsMakeTheirCues) {
    testing::RecordedSounds sounds;
    testing::TestViewHost host(view.get());
    view->perform(GameControlAction::start);
    view->perform(GameControlAction::pause);
    view->perform(GameControlAction::resume);
    view->perform(GameControlAction::restart);
    // take() hands over the cues recorded so far and clears them, so each later check sees only
    // new ones. Four actions give three clicks: start, pause and resume.
    EXPECT_EQ(sounds.take(), (std::vector<SoundCue>{SoundCue::click, SoundCue::click, SoundCue::click}))
        << "restart makes no cue of its own";
    view->goToMenu();
    view->goToMenu();
    EXPECT_EQ(sounds.take(), std::vector<SoundCue>{SoundCue::navigate}) << "the same screen again is no change";
    view->setFocused(false);
    view->setScreen(Screen::snake);
    // This covers the closing as well as the screen change, since both came after the last take().
    EXPECT_TRUE(sounds.take().empty()) << "the closed panel changes screens silently";
}

}  // namespace
}  // namespace lumetto
