// The host's onboarding flow over a real leaderboard service on the loopback test server: stages stored and
// resumed, the keyboard path through every stage, the name join, and a first run that finishes offline.
#include "app/AppSettings.h"
#include "leaderboard/LeaderboardModel.h"
#include "panel/GameView.h"
#include "support/LoopbackService.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"
#include "../leaderboard/LeaderboardTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace lumetto;
using namespace lumetto::test;
using Screen = GameView::Screen;
using Stage = OnboardingView::Stage;
namespace k = keys;

namespace {

// Walks a GameView through onboarding by keyboard against the loopback server and checks what is
// stored, sent and shown. make builds model, view and host anew over the same settings, so a
// second call stands for a restart that finds only what was stored. joinWith goes from the welcome
// to the name stage and submits; the replies arrive through the queue, so tests drain it until
// finished is counted or the page is no longer busy. The function below builds the profile body
// that the scripted replies carry.
std::string profileJson(const std::string& name, const std::string& seed) {
    return nlohmann::json{{"profile",
                           {{"publicName", name},
                            {"avatarSeed", seed},
                            {"createdAt", "2025-01-01T00:00:00Z"},
                            {"updatedAt", "2025-01-01T00:00:00Z"}}}}
        .dump();
}

class OnboardingFlowTest : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        Defaults::setShared(defaults.get());
    }
    void TearDown() override {
        host.reset();
        view.reset();
        model.reset();
        Defaults::setShared(nullptr);
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }

    // Replaces host, view and model, which ends references to the earlier view. Without a base URL
    // the current service stays, including one that an earlier call put in place; with one, a new
    // service takes over.
    GameView& make(std::optional<std::string> baseUrl = std::nullopt) {
        host.reset();
        view.reset();
        model.reset();
        // The model was reset above because it was built on the service that is replaced here.
        if (baseUrl) service = makeService(baseUrl);
        // The token is read from storedToken when the model asks for it, so a test sets that
        // member and need not rebuild the callback.
        model = std::make_unique<LeaderboardModel>(*service, [this] { return storedToken; },
                                                   [this] { return clock.now(); });
        view = std::make_unique<GameView>(Rect(0, 0, 320, 400), settings, [] { return 1; }, nullptr, nullptr);
        // The panel hooks do nothing but set the focus, so focused() tells whether the flow opened
        // or closed the panel.
        view->panel.open = [this] { view->setFocused(true); };
        view->panel.close = [this] { view->setFocused(false); };
        view->leaderboardModel = model.get();
        view->tokenProvider = [this] { return storedToken; };
        view->onboardingServices.isValidName = &LeaderboardModel::isValidPublicName;
        view->onboardingServices.trimmedName = &LeaderboardModel::trimmedName;
        // A fixed seed, so the tests can look for seed-new both in the kept name and in the avatar
        // request.
        view->onboardingServices.makeAvatarSeed = [] { return std::string("seed-new"); };
        // Stays false throughout these tests, so the permission stage is passed without the
        // permission being granted.
        view->onboardingServices.isAccessibilityTrusted = [this] { return trusted; };
        view->onOnboardingFinished = [this] { ++finished; };
        host = std::make_unique<lumetto::testing::TestViewHost>(view.get());
        return *view;
    }
    // A key as the window delivers it: to the first responder (the page), up to the host view.
    void key(k::KeyCode code) {
        host->dispatchKey(lumetto::testing::keyDown(code));
        // Work that the key posted runs before the next key is sent, so a sequence of keys meets
        // the stage the last one led to.
        queue.drain();
    }
    // Reads the stored stage, not the page's, so a check through it also proves that the stage was
    // written. The stored number must be a real stage, as the result is dereferenced unchecked.
    Stage stage() const { return *OnboardingView::stageFromRaw(settings.onboardingStage()); }
    // Walks the keyboard from the welcome to the name stage and submits the name in the field.
    void joinWith(const std::string& name) {
        // Expects a stored stage of 0. Finishing onboarding sets it back to 0, which is what lets
        // the offline test call this helper once per case.
        view->showOnboarding();
        queue.drain();
        key(k::returnKey);
        key(k::returnKey);
        key(k::tab);  // onto Not now
        key(k::returnKey);
        // Two Returns pass the welcome and the stage after it; Tab and Return then choose Not now
        // on the permission stage.
        ASSERT_EQ(stage(), Stage::playerName);
        view->onboardingView()->nameField().setText(name);
        key(k::returnKey);
    }

    AppSettings settings{*defaults};
    std::unique_ptr<LeaderboardModel> model;
    std::unique_ptr<GameView> view;
    std::unique_ptr<lumetto::testing::TestViewHost> host;
    bool trusted = false;
    int finished = 0;
};

TEST_F(OnboardingFlowTest, StagesAreStoredAsTheyChangeAndARestartResumesThere) {
    // Raw values 3 and 7 name no stage. The page falls back to the welcome and stores 0 over the
    // bad number, so it does not come back at the next start.
    for (int stored : {3, 7}) {
        settings.setOnboardingStage(stored);
        auto& v = make();
        v.showOnboarding();
        EXPECT_EQ(v.onboardingView()->stage(), Stage::welcome) << stored << " is no stage";
        EXPECT_EQ(settings.onboardingStage(), 0);
    }
    auto& v = make();
    v.showOnboarding();
    EXPECT_EQ(v.screen(), Screen::onboarding);
    EXPECT_TRUE(v.focused()) << "onboarding opens the panel";
    EXPECT_EQ(v.contentHeight(), 134);
    // The stage is stored as part of the step itself, before a frame or a drain, so quitting right
    // after it loses nothing.
    v.advanceOnboarding();
    EXPECT_EQ(settings.onboardingStage(), 1);
    EXPECT_EQ(v.contentHeight(), 240);
    v.advanceOnboarding();
    EXPECT_EQ(settings.onboardingStage(), 2);

    // Escape closes the panel and keeps the stage; a new run shows the same stage.
    queue.drain();
    key(k::escape);
    EXPECT_FALSE(v.focused());
    EXPECT_EQ(settings.onboardingStage(), 2);
    // The view behind v is gone after this call. The new one knows the stage only from the
    // settings.
    auto& again = make();
    again.showOnboarding();
    EXPECT_EQ(again.onboardingView()->stage(), Stage::accessibility);
    again.advanceOnboarding();
    EXPECT_EQ(stage(), Stage::playerName) << "Continue on the permission stage goes to the name";
}

TEST_F(OnboardingFlowTest, TheKeyboardAloneFinishesAndTheNameAndAvatarAreSaved) {
    storedToken = "tok";
    // The 204 has no body, so the profile comes from the scripted GET, still with the old seed.
    // The avatar request then answers with seed-new.
    server.script("PUT", "/api/profile", {LoopbackReply::json(204)});
    server.script("GET", "/api/profile", {LoopbackReply::json(200, profileJson("Quick Otter", "seed-old"))});
    server.script("PUT", "/api/profile/avatar", {LoopbackReply::json(200, profileJson("Quick Otter", "seed-new"))});
    make();
    // The blanks around the name are there on purpose: the request body below must hold the
    // trimmed name.
    joinWith("  Quick Otter ");
    ASSERT_TRUE(drainUntil(queue, [&] { return finished == 1; }));
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(settings.onboardingStage(), 0);
    EXPECT_EQ(view->screen(), Screen::menu);
    EXPECT_EQ(view->onboardingView(), nullptr);
    ASSERT_EQ(server.requestsTo("PUT", "/api/profile").size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(server.requestsTo("PUT", "/api/profile")[0].body)["publicName"], "Quick Otter");
    ASSERT_EQ(server.requestsTo("PUT", "/api/profile/avatar").size(), 1u);
    // The service took the name, so nothing is left over for a later start to send.
    EXPECT_FALSE(settings.keptPlayerName());
}

TEST_F(OnboardingFlowTest, ANameTheServiceRefusesKeepsThePlayerOnTheNameStage) {
    storedToken = "tok";
    // The 409 refuses the name and the 404 says that the player has no profile yet, so nothing on
    // the server can stand in for the refused name.
    server.script("PUT", "/api/profile", {LoopbackReply::json(409)});
    server.script("GET", "/api/profile", {LoopbackReply::json(404)});
    make();
    joinWith("Taken Name");
    ASSERT_TRUE(drainUntil(queue, [&] { return !view->onboardingView()->isBusy(); }));
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(view->screen(), Screen::onboarding);
    EXPECT_EQ(view->onboardingView()->validation(), LeaderboardModel::nameUnavailable);
    // The field is usable again, so the player can try another name.
    EXPECT_TRUE(view->onboardingView()->nameField().isEnabled());
    // A refused name is not kept. Only a name that could not be put to the service waits for
    // later, as the offline test shows.
    EXPECT_FALSE(settings.keptPlayerName());
}

// Without a token, or with a service that does not answer, the first run still ends, and the name waits.
TEST_F(OnboardingFlowTest, AFirstRunFinishesOfflineAndTheKeptNameIsSavedOnceTheServiceAnswers) {
    struct Case {
        const char* what;
        std::optional<std::string> token;
        bool serverDown;
    };
    for (const Case& c : {Case{"no token", std::nullopt, false}, Case{"no answer", "tok", true}}) {
        // Clears what the case before left behind. Otherwise the second case could pass on the
        // first one's finished flag, kept name and count.
        defaults->remove(AppSettings::hasCompletedOnboardingKey);
        defaults->remove(AppSettings::keptPlayerNameKey);
        finished = 0;
        storedToken = c.token;
        std::optional<std::string> baseUrl;
        if (c.serverDown) {
            LoopbackService gone;
            baseUrl = gone.baseUrl();  // nothing listens there once it is gone
        }
        // For the first case the URL is empty and the fixture's service stays; there the missing
        // token alone holds the name back.
        make(baseUrl);
        joinWith("Offline Fox");
        ASSERT_TRUE(drainUntil(queue, [&] { return finished == 1; })) << c.what;
        EXPECT_TRUE(settings.hasCompletedOnboarding()) << c.what;
        EXPECT_EQ(view->screen(), Screen::menu) << c.what;
        auto kept = settings.keptPlayerName();
        ASSERT_TRUE(kept) << c.what;
        EXPECT_EQ(kept->name, "Offline Fox");
        EXPECT_EQ(kept->avatarSeed, "seed-new");
    }

    // A later start with a token and a service that answers sends the kept name and avatar.
    storedToken = "tok";
    server.script("PUT", "/api/profile", {LoopbackReply::json(204)});
    server.script("GET", "/api/profile", {LoopbackReply::json(200, profileJson("Offline Fox", "seed-old"))});
    server.script("PUT", "/api/profile/avatar", {LoopbackReply::json(200, profileJson("Offline Fox", "seed-new"))});
    // The URL has to be given, because the last case left the service pointing at the address
    // where nothing listens.
    make(server.baseUrl());
    view->saveKeptPlayerName();
    // The avatar goes out after the name, so once its request has arrived the name's request can
    // be read too.
    ASSERT_TRUE(drainUntil(queue, [&] { return server.requestsTo("PUT", "/api/profile/avatar").size() == 1; }));
    EXPECT_EQ(nlohmann::json::parse(server.requestsTo("PUT", "/api/profile")[0].body)["publicName"], "Offline Fox");
    EXPECT_EQ(nlohmann::json::parse(server.requestsTo("PUT", "/api/profile/avatar")[0].body)["avatarSeed"],
              "seed-new");
    EXPECT_FALSE(settings.keptPlayerName());
}

TEST_F(OnboardingFlowTest, SettingsKeysReachThePageAndLeavingItStopsARecording) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::settings);
    EXPECT_EQ(v.contentHeight(), 306);
    auto& page = v.settingsView();
    // The host holds the focus, not the page, so the keys below arrive only if the host hands them
    // on.
    host->makeFirstResponder(&v);
    key(k::up);
    EXPECT_TRUE(page.isBackSelected());
    EXPECT_TRUE(v.backButton().isSelected());
    // The first Down leaves the back button for the top row, the second reaches the shortcut row,
    // where Return starts recording.
    key(k::down);
    key(k::down);
    key(k::returnKey);
    EXPECT_TRUE(page.isRecording());
    key(k::k);  // refused, and it never reaches the host's keys
    EXPECT_TRUE(page.isRecording());
    EXPECT_EQ(v.screen(), Screen::settings);
    // Leaving the page must end the recording, or the next key typed elsewhere could be taken as
    // the new shortcut.
    v.setScreen(Screen::menu);
    EXPECT_FALSE(page.isRecording());
}

}  // namespace
