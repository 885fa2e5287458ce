// The shooter's and the snake's keys, clicks and pointer through the game seam, and their table rows.
#include <gtest/gtest.h>

#include "games/GameTable.h"
#include "games/arcade/shooter/ShooterSession.h"
#include "games/arcade/snake/SnakeSession.h"

namespace lumetto {
namespace {

// The type is left at the KeyEvent default, which the sessions take as a key going down; lift()
// changes it for releases.
KeyEvent press(keys::KeyCode code, bool repeat = false) {
    KeyEvent e;
    e.keyCode = code;
    e.isRepeat = repeat;
    return e;
}

// Built from press() so that the released code is set the same way as the pressed one, which is
// how a session matches the two.
KeyEvent lift(keys::KeyCode code) {
    KeyEvent e = press(code);
    e.type = KeyEvent::Type::keyUp;
    return e;
}

TEST(ShooterSnakeSession, ShooterHeldKeysStartMoveAndFire) {
    ShooterSession s(1);
    // A repeat is still reported as handled although it changes nothing, so the result alone does
    // not tell whether a game started.
    EXPECT_TRUE(s.keyDown(press(keys::left, true)));
    EXPECT_EQ(s.state(), GameState::idle) << "a repeat does not start a game";
    EXPECT_TRUE(s.keyDown(press(keys::left)));
    EXPECT_EQ(s.state(), GameState::running);
    EXPECT_EQ(s.game().moveDirection, -1);
    EXPECT_TRUE(s.keyDown(press(keys::d)));
    // Left counts as -1 and d as +1, and with both down they cancel to 0. Lifting left leaves only
    // d, so the direction becomes 1 without a new press.
    EXPECT_EQ(s.game().moveDirection, 0) << "both directions held";
    s.keyUp(lift(keys::left));
    EXPECT_EQ(s.game().moveDirection, 1);
    EXPECT_TRUE(s.keyDown(press(keys::space)));
    EXPECT_TRUE(s.game().isFiring);
    EXPECT_TRUE(s.keyDown(press(keys::returnKey)));
    // Return was pressed after space and never lifted. Firing still ends with space, so Return
    // must not enter the set of held fire keys.
    s.keyUp(lift(keys::space));
    EXPECT_FALSE(s.game().isFiring) << "Return fires but is not held";
    // Paused: a fire key resumes and nothing more.
    s.perform(GameControlAction::pause);
    EXPECT_TRUE(s.keyDown(press(keys::w)));
    EXPECT_EQ(s.state(), GameState::running);
    EXPECT_FALSE(s.game().isFiring);
    // Running past the freeze: a press fires at once.
    while (s.game().spawnTimer > 0) s.tick(1.0 / 60, true);
    // No tick runs between the press and the count, so the single shot has to come from keyDown
    // itself.
    EXPECT_TRUE(s.keyDown(press(keys::up)));
    EXPECT_EQ(s.game().playerShots.size(), 1u);
    // Neither d nor up was sent a keyUp, and after this call neither may go on steering or firing.
    s.releaseAllKeys();
    EXPECT_EQ(s.game().moveDirection, 0);
    EXPECT_FALSE(s.game().isFiring);
    // A key without a binding returns false, which leaves it to the caller.
    EXPECT_FALSE(s.keyDown(press(keys::x)));
}

TEST(ShooterSnakeSession, ShooterPointerAndClicks) {
    ShooterSession s(1);
    s.setLayoutWidth(300);
    s.tick(1.0 / 60, true);
    const Size area{400, 152};
    s.mouseDown(Point{200, 140}, area);
    EXPECT_EQ(s.state(), GameState::idle) << "the strip under the band is the control bar's";
    s.mouseDown(Point{200, 60}, area);
    EXPECT_EQ(s.state(), GameState::running);
    // The court is 300 wide in an area of 400, so it begins at (400 - 300) / 2 = 50, and x 90
    // becomes 90 - 50 = 40 in court points.
    s.mouseMoved(Point{90, 60}, area);
    EXPECT_EQ(s.game().pointerTarget, 40.0) << "the court is centred: 50 points in";
    s.perform(GameControlAction::pause);
    // A click on the band resumes a paused game just as it started the idle one.
    s.mouseDown(Point{200, 60}, area);
    EXPECT_EQ(s.state(), GameState::running);
    // The height is the court's 120 plus 32 for the strip.
    EXPECT_EQ(s.preferredSize(), (Size{300, 152}));
    s.tick(1.0 / 60, true);
    EXPECT_EQ(s.game().court, (Size{300, 120}));
    // Written straight into the model to show that the phase is read from the waves cleared, with
    // no wave played.
    s.game().wavesCleared = 4;
    EXPECT_EQ(s.phase(), 4);
}

TEST(ShooterSnakeSession, SnakeKeysTurnAndClicksSteer) {
    SnakeSession s(1);
    EXPECT_TRUE(s.keyDown(press(keys::space, true)));
    EXPECT_EQ(s.state(), GameState::idle) << "a repeat does not start";
    EXPECT_TRUE(s.keyDown(press(keys::up)));
    EXPECT_EQ(s.state(), GameState::running);
    // The model drops turns while it is not running, so the session has to start the game before
    // it passes the turn on.
    EXPECT_EQ(s.game().turnQueue, std::vector{SnakeGame::Direction::up}) << "started, then turned";
    // Left is the reverse of the opening heading, but the turn is judged against the queued up, so
    // it is accepted as the second entry.
    EXPECT_TRUE(s.keyDown(press(keys::a)));
    EXPECT_EQ(s.game().turnQueue.size(), 2u);
    EXPECT_TRUE(s.keyDown(press(keys::returnKey)));
    EXPECT_EQ(s.state(), GameState::running) << "Return does nothing while running";
    s.perform(GameControlAction::pause);
    EXPECT_TRUE(s.keyDown(press(keys::returnKey)));
    EXPECT_EQ(s.state(), GameState::running);
    EXPECT_FALSE(s.keyDown(press(keys::x)));

    SnakeSession c(1);
    const Size area{400, 132};
    // The board is 30 cells of 10 points, 300 wide, so x loses (400 - 300) / 2 = 50; y loses 6.
    EXPECT_EQ(SnakeSession::boardPoint(Point{250, 56}, area), (Point{200, 50}));
    c.mouseDown(Point{250, 56}, area);
    EXPECT_EQ(c.state(), GameState::running);
    // With the same offsets the click lands at (155, 74), in the head's own column and well above
    // its centre, so it steers up.
    c.mouseDown(Point{205, 80}, area);  // above the head (155, 45) on the board
    EXPECT_EQ(c.game().turnQueue, std::vector{SnakeGame::Direction::up});
    EXPECT_EQ(c.preferredSize().height, 132);
    // The phase goes up once per five foods, rounded down: 14 / 5 gives 2.
    c.game().foodsEaten = 14;
    EXPECT_EQ(c.phase(), 2);
}

TEST(ShooterSnakeSession, TableRows) {
    for (auto [game, key] : {std::pair{ArcadeGame::shooter, "shooter"}, std::pair{ArcadeGame::snake, "snake"}}) {
        const GameRow* row = findGameRow(game);
        // ASSERT rather than EXPECT, because the row is dereferenced right after.
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row->slotKey, key);
        // The lambda below captures word by reference, so word has to outlive the session and is
        // declared before it. A counter and a fixed clock keep the session independent of real
        // randomness and time.
        std::uint64_t word = 5;
        GameEnvironment environment;
        environment.randomWord = [&] { return word++; };
        environment.now = [] { return Date::fromUnix(1'700'000'000); };
        const auto session = row->make(environment);
        EXPECT_EQ(session->state(), GameState::idle);
        EXPECT_EQ(session->difficulty(), "normal");
    }
}

}  // namespace
}  // namespace lumetto
