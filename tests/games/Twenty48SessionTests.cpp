#include <gtest/gtest.h>

#include "games/puzzle/PuzzleSession.h"
#include "games/puzzle/Twenty48Game.h"

namespace lumetto {
namespace {

enum class TestScreen { menu, twenty48, solitaire, wordScramble };

TEST(PuzzleSessionList, FindsTheSessionOfAPuzzleScreenAndNoneElsewhere) {
    Twenty48Game first(1), second(2), third(3);
    const PuzzleSessionList<TestScreen> list{
        {{TestScreen::twenty48, &first}, {TestScreen::solitaire, &second}, {TestScreen::wordScramble, &third}}};
    EXPECT_EQ(puzzleSession(list, TestScreen::twenty48), &first);
    EXPECT_EQ(puzzleSession(list, TestScreen::solitaire), &second);
    EXPECT_EQ(puzzleSession(list, TestScreen::wordScramble), &third);
    EXPECT_EQ(puzzleSession(list, TestScreen::menu), nullptr);
}

TEST(PuzzleSessionList, TheHostDrives2048ThroughTheRole) {
    Twenty48Game game(0);
    PuzzleSession& session = game;
    int changes = 0;
    std::int64_t newBest = 0;
    session.onChange = [&] { ++changes; };
    session.onNewBest = [&](std::int64_t best) { newBest = best; };
    session.setBest(0);
    EXPECT_FALSE(session.supportsPause());
    session.start();
    EXPECT_EQ(session.state(), Game::State::running);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(newBest, 2);
    EXPECT_EQ(session.score(), 2);
    EXPECT_TRUE(session.didBeatBest());
    session.pause();
    EXPECT_EQ(session.state(), Game::State::running);
    session.tick(1.0 / 60);
    EXPECT_FALSE(session.saveData().empty());
}

}  // namespace
}  // namespace lumetto
