// The pictures the menu and the pages keep between frames, against the loopback service: after each change, and
// while it still animates, a panel that has drawn every frame shows exactly the picture of a panel in the same
// state that has only just drawn, at 1 and 2 pixels per point.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "leaderboard/LeaderboardAvatar.h"
#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/LeaderboardTestSupport.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "panel/GameView.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/TestViewHost.h"

namespace lumetto {
namespace {

namespace k = keys;
using Stage = OnboardingView::Stage;
using BoardKind = LeaderboardModel::BoardState::Kind;

// One open panel with its own settings file and leaderboard client.
struct Panel {
    Panel(test::ServiceFixture& fixture, int index, double scale)
        : defaults(fixture.temp.path() / ("defaults-" + std::to_string(index) + ".json")),
          settings(defaults),
          service(fixture.server.baseUrl(), defaults, [] { return std::optional<std::string>("tok"); },
                  fixture.queue),
          model(service, [] { return std::optional<std::string>("tok"); }, [&fixture] { return fixture.clock.now(); }),
          view(Rect(0, 0, 340, 32), settings, [] { return 1; }, nullptr, nullptr),
          host(&view) {
        host.scale = scale;
        view.leaderboardModel = &model;
        view.mediaTime = [&fixture] { return fixture.clock.monotonicNow(); };
        view.onboardingServices.isValidName = &LeaderboardModel::isValidPublicName;
        view.onboardingServices.trimmedName = &LeaderboardModel::trimmedName;
        view.onboardingServices.makeAvatarSeed = [] { return std::string("seed-kept"); };
        view.onboardingServices.avatarImage = &LeaderboardAvatar::makeImage;
        view.setNotchSize(200, 32);
        view.setFocused(true);
        host.makeFirstResponder(&view);
    }
    void press(k::KeyCode code, std::string text = "") { host.dispatchKey(lumetto::testing::keyDown(code, std::move(text))); }
    // The panel at the size its screen asks for and laid out, as the window follows it before it paints.
    void fit() {
        view.setFrame(Rect(0, 0, view.contentWidth(), view.contentHeight() + 32));
        view.layoutIfNeeded();
    }
    gfx::ImageSurface render() {
        gfx::ImageSurface surface(view.bounds().size, host.scale);
        auto context = surface.context();
        host.displayRoot(context, view.bounds());
        return surface;
    }

    Defaults defaults;
    AppSettings settings;
    LeaderboardService service;
    LeaderboardModel model;
    GameView view;
    lumetto::testing::TestViewHost host;
};

struct Step {
    const char* name;
    std::function<void(Panel&)> action;
    // Frames between the change and the comparison: a few while it animates, more once it has settled.
    int frames = 60;
};

class KeptPicturesTest : public ::testing::TestWithParam<double>, public test::ServiceFixture {
protected:
    void SetUp() override {
        lumetto::testing::pinFonts();
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        test::routeBoards(server, [](const std::string& gameId) {
            return test::boardRowsJson(gameId, {{1, "a", "Ada", 900}, {2, "b", "Bo", 800}, {3, "c", "Cy", 700},
                                                {7, "me", "Ann", 500}, {8, "d", "Di", 400}});
        });
        server.route("GET", "/api/profile", [](const test::LoopbackRequest&) {
            return test::LoopbackReply::json(200, test::playerProfileJson("Ann", "me"));
        });
    }
    void TearDown() override {
        panels.clear();
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }

    // Every panel opens the screen, then takes each step; panel 0 draws every frame, panel i + 2 draws for the
    // first time after step i and must show the same picture.
    void run(const std::function<void(Panel&)>& open, const std::vector<Step>& steps) {
        for (std::size_t i = 0; i <= steps.size() + 1; ++i)
            panels.push_back(std::make_unique<Panel>(*this, static_cast<int>(i), GetParam()));
        for (auto& panel : panels) open(*panel);
        frames(60, 0);
        compare("opened", 1);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            for (std::size_t p = 0; p < panels.size(); ++p)
                if (p == 0 || p > i + 1) steps[i].action(*panels[p]);
            frames(steps[i].frames, i + 2);
            compare(steps[i].name, i + 2);
        }
    }
    // Moves the clock frame by frame; the panels from `fresh` on have not drawn yet and are only ticked.
    void frames(int count, std::size_t fresh) {
        for (int f = 0; f < count; ++f) {
            clock.advance(1.0 / 60);
            for (std::size_t p = 0; p < panels.size(); ++p) {
                if (p != 0 && p < fresh) continue;
                panels[p]->view.tick(clock.monotonicNow());
                panels[p]->fit();
            }
            queue.drain();
            panels[0]->render();
        }
    }
    void compare(const char* name, std::size_t fresh) {
        SCOPED_TRACE(name);
        const auto drawn = panels[0]->render();
        // The first frame paints, the next keeps the pictures: glyphs come out a level or so apart through the
        // panel's rounded clip, so the comparison is with kept pictures made just now.
        panels[fresh]->render();
        const auto first = panels[fresh]->render();
        ASSERT_EQ(drawn.pixelWidth(), first.pixelWidth());
        ASSERT_EQ(drawn.pixelHeight(), first.pixelHeight());
        int differing = 0;
        std::string where;
        for (int y = 0; y < drawn.pixelHeight(); ++y) {
            for (int x = 0; x < drawn.pixelWidth(); ++x) {
                if (drawn.pixel(x, y) == first.pixel(x, y)) continue;
                if (differing++ > 0) continue;
                const auto a = drawn.pixel(x, y), b = first.pixel(x, y);
                where = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.red) + " " +
                        std::to_string(a.green) + " " + std::to_string(a.blue) + " " + std::to_string(a.alpha) +
                        " drawn, " + std::to_string(b.red) + " " + std::to_string(b.green) + " " +
                        std::to_string(b.blue) + " " + std::to_string(b.alpha) + " first";
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << where;
    }
    // Waits for every panel's leaderboard answers.
    void settleBoards() {
        ASSERT_TRUE(test::drainUntil(queue, [&] {
            for (auto& panel : panels) {
                if (panel->model.boardState().kind == BoardKind::loading ||
                    panel->model.profileState().kind == LeaderboardModel::ProfileState::Kind::loading) {
                    return false;
                }
            }
            return true;
        }));
    }

    std::vector<std::unique_ptr<Panel>> panels;
};

INSTANTIATE_TEST_SUITE_P(Scales, KeptPicturesTest, ::testing::Values(1.0, 2.0));

TEST_P(KeptPicturesTest, Menu) {
    auto key = [](k::KeyCode code, std::string text = "") {
        return [code, text](Panel& panel) { panel.press(code, text); };
    };
    run([](Panel& panel) { panel.view.setScreen(Screen::menu); },
        {
            {"the selection moving", key(k::right), 4},
            {"the selection moved", key(k::right)},
            {"a favourite added", key(k::f, "f"), 5},
            {"the favourites shown", key(k::tab)},
            {"the puzzles shown", key(k::tab)},
            {"the category switch focused", key(k::up)},
            {"the settings button focused", key(k::up)},
        });
}

TEST_P(KeptPicturesTest, Settings) {
    auto key = [](k::KeyCode code) { return [code](Panel& panel) { panel.press(code); }; };
    run([](Panel& panel) { panel.view.setScreen(Screen::settings); },
        {
            {"quiet mode turning on", key(k::returnKey), 3},
            {"quiet mode on", key(k::down)},
            {"the shortcut being recorded", key(k::returnKey)},
            {"the recording stopped", key(k::escape)},
            {"the buddy row", [](Panel& panel) {
                 for (int i = 0; i < 3; ++i) panel.press(k::down);
             }},
            {"the buddy colour moving", key(k::right), 6},
            {"the buddy colour blinking", [](Panel&) {}, 20},
            {"the buddy colour chosen", [](Panel&) {}},
        });
}

TEST_P(KeptPicturesTest, Onboarding) {
    auto key = [](k::KeyCode code) { return [code](Panel& panel) { panel.press(code); }; };
    run(
        [](Panel& panel) {
            panel.view.showOnboarding();
            panel.view.onboardingView()->focusFirstControl();
        },
        {
            {"the keyboard stage", key(k::returnKey)},
            {"the permission stage", key(k::returnKey)},
            {"not now focused", key(k::tab), 3},
            {"the name stage",
             [](Panel& panel) {
                 panel.press(k::returnKey);
                 panel.view.onboardingView()->nameField().setText("Kept Name");
             }},
            {"a name refused",
             [](Panel& panel) {
                 panel.view.onboardingView()->nameField().setText("x");
                 panel.press(k::returnKey);
             }},
        });
}

TEST_P(KeptPicturesTest, Leaderboard) {
    auto key = [this](k::KeyCode code) {
        return [this, code](Panel& panel) {
            panel.press(code);
            if (&panel == panels.back().get()) settleBoards();
        };
    };
    run(
        [this](Panel& panel) {
            panel.view.showLeaderboard();
            if (&panel == panels.back().get()) settleBoards();
        },
        {
            {"the game selector", key(k::down)},
            {"a row focused", key(k::down), 4},
            {"the player's row focused", [](Panel& panel) {
                 for (int i = 0; i < 3; ++i) panel.press(k::down);
             }},
            {"the profile", key(k::returnKey)},
            {"back on the board", key(k::escape)},
        });
}

}  // namespace
}  // namespace lumetto
