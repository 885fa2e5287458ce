/*
 * Runs the farm as a session: it turns keys, clicks and scrolling into walking, selection and
 * economy actions, and supplies the texts and cards that get drawn. Input moves targetPosition in
 * whole tiles, and the timed step eases playerPosition after it. The target decides the
 * interaction, which in turn decides the bar's cards, the wanted height and what performAction
 * does. Keyboard focus lies with the map, the bar or Back, held in barFocused and backFocused_.
 * While the bar has focus the interaction is frozen, so code that wants it recomputed must clear
 * barFocused first. A save wraps the economy's own save together with the position and the chosen
 * seed.
 */
#include "games/idle/farm/FarmGame.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "games/arcade/ArcadeJson.h"
#include "games/idle/PictureCache.h"
#include "games/idle/farm/FarmDrawing.h"
#include "platform/assets/GameAssets.h"
#include "platform/base/Base64.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/SvgIcon.h"
#include "platform/assets/InterfaceIcons.h"

namespace lumetto {

namespace {

namespace k = keys;
using Kind = FarmGame::Interaction::Kind;

// In seconds, counted by the dt of the steps.
constexpr double checkpointInterval = 5;
// Several quick purchases of one crop within this time are reported as one run.
constexpr double purchaseRunWindow = 2.5;

// The column is the middle of the building; updateInteraction also accepts one tile to either
// side, so the shop at 3 answers on columns 2 to 4.
struct Building {
    Kind kind;
    double column;
};
constexpr std::array<Building, 3> buildings{{{Kind::shop, 3}, {Kind::silo, 9}, {Kind::workshop, 15}}};

bool isArrow(k::KeyCode code) { return code == k::left || code == k::right || code == k::down || code == k::up; }
bool isActivation(k::KeyCode code) { return code == k::returnKey || code == k::space || code == k::keypadEnter; }

std::string lowercase(std::string text) {
    // std::tolower is undefined for negative values, and char may be signed, hence the detour
    // through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string text(const MinerNumber& amount) { return amount.formatted(); }

// Each name is both the key in the image map and, behind "Farm/", the entry in the asset pack.
const std::array<const char*, 14> farmImageNames{
    "ground", "shop", "silo", "workshop",         "tree",          "plot", "sprout", "hat", "crate",
    "well",   "road", "soil", "fence-horizontal", "fence-vertical"};

}  // namespace

// Tile (10, 6) sits in the middle of the map. Rows count downwards while y grows upwards, so the
// row is subtracted. mouseDown holds the inverse of this formula and must change with it.
Point FarmGame::Layout::tileCenter(Point tile) const {
    return {map.midX() + (tile.x - 10) * tileSize, map.midY() - (tile.y - 6) * tileSize};
}

// Beds stand in four blocks of eight, each two wide and four deep, with a free tile between
// neighbours. Bed 0 is at (3, 5), bed 1 at (5, 5), bed 2 at (3, 7), bed 8 at (7, 5) and bed 31 at
// (17, 11).
Point FarmGame::plotTile(int plot) { return {3.0 + 2 * (plot % 2) + 4 * (plot / 8), 5.0 + 2 * ((plot % 8) / 2)}; }

std::string FarmGame::durationText(double seconds) {
    // Rounding up keeps a bed with 0.2 s left at "1s" instead of showing 0s before it is ripe.
    // Above an hour the seconds are dropped: 3725 gives "1h 2m".
    const auto s = static_cast<std::int64_t>(std::max(std::ceil(seconds), 0.0));
    if (s >= 3600) return std::to_string(s / 3600) + "h " + std::to_string((s % 3600) / 60) + "m";
    if (s >= 60) return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
    return std::to_string(s) + "s";
}

FarmGame::FarmGame(const GameEnvironment& environment) : IdleSession(environment), economy(environment.now()) {}

// The heights differ by what the bar takes, so the map keeps its size: 372 - 42 - 24, 384 - 54 -
// 24 and 322 - 16 all leave 306. A change to the bar height in layout needs the same change here.
Size FarmGame::preferredSize() const {
    switch (interaction.kind) {
        case Kind::workshop:
            return {width, 384};
        case Kind::field:
            return {width, 322};
        default:
            return {width, 372};
    }
}

FarmGame::Layout FarmGame::layout(Size size) const {
    Layout out;
    const bool hasBar = interaction.kind != Kind::field;
    out.barHeight = interaction.kind == Kind::workshop ? 54 : 42;
    const double b = out.barHeight;
    out.bar = Rect(8, 8, size.width - 16, hasBar ? b : 0);
    out.map =
        hasBar ? Rect(8, b + 16, size.width - 16, size.height - b - 24) : Rect(8, 8, size.width - 16, size.height - 16);
    // With three cards or fewer the page buttons keep their default rectangles and the cards use
    // the full width. With more, the strip gives up 32 points on each side for the buttons.
    const bool paging = barItems().size() > 3;
    if (paging) {
        out.previousPage = Rect(8, 8 + b / 2 - 12, 24, 24);
        out.nextPage = Rect(size.width - 32, 8 + b / 2 - 12, 24, 24);
    }
    out.strip = paging ? Rect(out.bar.minX() + 32, out.bar.minY(), out.bar.width() - 64, out.bar.height()) : out.bar;
    if (hasBar) {
        const double itemWidth = (out.strip.width() - 16) / 3;
        // These are the three slots of the visible page, not one rectangle for each card. Callers
        // add the page offset, and on the last page some slots may have no card.
        for (int i = 0; i < 3; ++i)
            out.items.push_back(Rect(out.strip.minX() + i * (itemWidth + 8), out.strip.minY(), itemWidth, b));
    }
    return out;
}

void FarmGame::advanceEconomy() { economy.advance(now()); }

// Tells the caller whether the picture changed, by comparing a text of everything that moves
// before and after the step.
bool FarmGame::update(Date now, double dt) {
    const std::string before = movingPicture();
    step(now, dt);
    return movingPicture() != before;
}

double FarmGame::feedbackOpacity() const {
    if (feedback.empty() || !(feedbackAge < feedbackDuration)) return 0;
    // Full until a third of a second before the end, then falling in a straight line: 0.1 s before
    // the end the opacity is 0.3.
    return std::min((feedbackDuration - feedbackAge) * 3, 1.0);
}

// A step moves only the clock of the economy, so balance and stock are left out of the key.
// Whatever a step newly animates has to be added here, or update would report no change, and
// stillFor must take it into account too.
std::string FarmGame::movingPicture() const {
    idledrawing::PartKey key;
    key << playerPosition.x << playerPosition.y << walkPhase << pageSpring.value << feedbackOpacity()
        << static_cast<int>(interaction.kind) << interaction.plot << selectedItem;
    // A bed has three looks: 2 when ripe, 1 past half its growth, 0 otherwise. The exact progress
    // would change the key on each step although the picture stays the same.
    for (int i = 0; i < FarmEconomy::plotCount; ++i) key << (economy.isReady(i) ? 2 : economy.growthProgress(i) > 0.5);
    if (interaction.kind == Kind::plot && economy.plots[interaction.plot].cropIndex)
        key << economy.growthProgress(interaction.plot) << durationText(economy.remainingTime(interaction.plot));
    return key.text();
}

// Gives the seconds for which the picture will not change by itself: 0 while something moves,
// infinity when nothing is due. It has to agree with movingPicture, because an answer that is too
// long would delay a visible change.
double FarmGame::stillFor() const {
    const bool walking = !heldKeys.empty() || destination || !(playerPosition == targetPosition) || walkPhase != 0;
    // The target is compared with the selection as well, because moveSelection changes the
    // selection without touching the spring.
    if (walking || !pageSpring.isAtRest() || pageSpring.target != selectedItem / 3) return 0;
    double rest = std::numeric_limits<double>::infinity();
    if (feedbackOpacity() > 0) {
        // The feedback stays whole until its last third of a second.
        const double fade = feedbackDuration - 1.0 / 3 - feedbackAge;
        if (!(fade > 0)) return 0;
        rest = fade;
    }
    // The selected bed's growth bar moves while its crop grows.
    const int selected = interaction.kind == Kind::plot ? interaction.plot : -1;
    for (int i = 0; i < FarmEconomy::plotCount; ++i) {
        const FarmEconomy::Plot& bed = economy.plots[i];
        if (!bed.cropIndex || !bed.plantedAt || !bed.readyAt || economy.isReady(i)) continue;
        // A selected bed that is still growing shows a bar and a countdown, so there is no still
        // time at all.
        if (i == selected) return 0;
        // Each growing bed changes its picture halfway and when it ripens.
        const double planted = bed.plantedAt->sinceReference, ready = bed.readyAt->sinceReference;
        // A Carrot bed planted at 0 and ripe at 120 gives 30 s of rest at second 30, up to its
        // halfway picture, and 50 s at second 70.
        const double halfway = planted + (ready - planted) / 2;
        const double next = economy.now.sinceReference < halfway ? halfway : ready;
        rest = std::min(rest, std::max(next - economy.now.sinceReference, 0.0));
    }
    return rest;
}

void FarmGame::step(Date now, double dt) {
    // The clock moves even when dt is unusable, so beds still ripen after a step without a valid
    // duration.
    economy.advance(now);
    if (!std::isfinite(dt) || !(dt > 0)) return;
    // The feedback and the checkpoint keep wall-clock time; motion takes short steps.
    feedbackAge += dt;
    checkpointElapsed += dt;
    // After a long pause the buddy and the page move by a tenth of a second at most instead of
    // leaping. The two timers above have already taken the full time.
    dt = std::min(dt, 0.1);
    pageSpring.target = selectedItem / 3;
    if (reducesMotion()) {
        pageSpring.value = pageSpring.target;
        pageSpring.velocity = 0;
    } else {
        pageSpring.step(dt);
    }

    // Dropping the collected time here means that a new walk starts with a full interval, not with
    // leftovers from before the focus changed.
    if (barFocused || backFocused_ || (heldKeys.empty() && !destination)) {
        stepElapsed = 0;
    } else {
        stepElapsed += dt;
        // The small tolerance stops summed-up rounding from delaying a step by a whole frame. One
        // call takes one tile at most and carries the rest over.
        if (stepElapsed + 1e-9 >= stepInterval) {
            stepElapsed = std::max(stepElapsed - stepInterval, 0.0);
            if (!heldKeys.empty()) {
                // The key pressed last wins; when it is released, an older key that is still held
                // takes over.
                step(heldKeys.back());
            } else {
                const double dx = destination->x - targetPosition.x, dy = destination->y - targetPosition.y;
                // A click is walked sideways first and then up or down. Once both distances are
                // used up the destination is dropped, which also lets stillFor report rest.
                if (std::abs(dx) > 0.1) {
                    step(dx > 0 ? k::right : k::left);
                } else if (std::abs(dy) > 0.1) {
                    step(dy > 0 ? k::down : k::up);
                } else {
                    destination.reset();
                }
            }
        }
    }

    const double distance = std::hypot(targetPosition.x - playerPosition.x, targetPosition.y - playerPosition.y);
    // The exponential makes the speed independent of the frame rate: at 60 frames a second about a
    // third of the remaining distance goes each frame, while a capped step of 0.1 s covers about
    // 91%.
    const double ease = reducesMotion() ? 1 : 1 - std::exp(-24 * dt);
    playerPosition.x += (targetPosition.x - playerPosition.x) * ease;
    playerPosition.y += (targetPosition.y - playerPosition.y) * ease;
    // The easing lands on the tile instead of creeping towards it by ever smaller steps.
    if (std::hypot(targetPosition.x - playerPosition.x, targetPosition.y - playerPosition.y) < 1e-4)
        playerPosition = targetPosition;
    // The distance was measured before the easing. With reduced motion the buddy arrives in one
    // step and the phase still moves on; the next step sets it to 0, which stillFor waits for.
    walkPhase = distance > 0.01 ? walkPhase + 12 * dt : 0;
    // Unless the bar has focus, this also snaps the page to the selection through clampSelection,
    // so pages slide only while the bar is focused.
    updateInteraction();
    if (checkpointElapsed >= checkpointInterval) {
        checkpointElapsed = 0;
        changed();
    }
}

// Moves the target by one tile and keeps it on the map; the buddy follows in the timed step. Other
// keys change nothing.
void FarmGame::step(k::KeyCode direction) {
    Point& t = targetPosition;
    switch (direction) {
        case k::left:
            t.x = std::max(t.x - 1, 1.0);
            break;
        case k::right:
            t.x = std::min(t.x + 1, static_cast<double>(columns));
            break;
        case k::down:
            t.y = std::min(t.y + 1, static_cast<double>(rows));
            break;
        case k::up:
            // Up from the top row moves the keyboard to Back.
            if (t.y <= 1) {
                setBackFocused(true);
                // Without this the held key would keep walking as soon as Back loses the focus.
                stopWalking();
                return;
            }
            t.y = std::max(t.y - 1, 1.0);
            break;
        default:
            return;
    }
    updateInteraction();
}

void FarmGame::stopWalking() {
    heldKeys.clear();
    destination.reset();
}

void FarmGame::updateInteraction() {
    // The bar keeps acting on the place it was opened for until the focus leaves it.
    if (barFocused) return;
    const double x = targetPosition.x, y = targetPosition.y;
    Interaction next{Kind::field, 0};
    bool found = false;
    for (const Building& building : buildings) {
        // Buildings are tested before beds and answer on the top three rows.
        if (y >= 1 && y <= 3 && std::abs(x - building.column) <= 1) {
            next = {building.kind, 0};
            found = true;
            break;
        }
    }
    if (!found) {
        int nearest = 0;
        double best = INFINITY;
        for (int i = 0; i < FarmEconomy::plotCount; ++i) {
            const Point tile = plotTile(i);
            const double d = std::hypot(tile.x - x, tile.y - y);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        // The limit takes in the bed itself and the four tiles directly beside it, at distance 1,
        // but not the corners at about 1.41.
        if (best <= 1.05) {
            int chosen = nearest;
            // The bed on the player's row or just below wins over an equally near one above.
            for (int i = 0; i < FarmEconomy::plotCount; ++i) {
                const Point tile = plotTile(i);
                const double below = tile.y - y;
                // On tile (3, 6), beds 0 above and 2 below are both one tile away. The search
                // keeps bed 0 because it comes first; this test then picks bed 2. Between two beds
                // side by side, the lower index stays.
                if (std::abs(x - tile.x) < 1 && (below == 0 || below == 1)) {
                    chosen = i;
                    break;
                }
            }
            next = {Kind::plot, chosen};
        }
    }
    if (!(next == interaction)) {
        const double before = preferredSize().height;
        interaction = next;
        // The new interaction must be in place before the call, so that a listener asking for
        // preferredSize gets the new height.
        if (preferredSize().height != before && onLayoutChange) onLayoutChange();
        // A bed opens on the seed used last. If it turns out not to be plantable, clampSelection
        // below sets this back to 0.
        selectedItem = interaction.kind == Kind::plot ? selectedSeed : 0;
        jumpPage();
    }
    clampSelection();
}

// Brings the selection back into range after the cards changed, for instance when planting
// replaces the seed cards with a single one. It also ends a running page slide.
void FarmGame::clampSelection() {
    if (interaction.kind == Kind::plot) {
        selectedItem = isPlantableBed() ? selectedSeed : 0;
    } else {
        const int n = static_cast<int>(barItems().size());
        selectedItem = std::min(selectedItem, std::max(n - 1, 0));
    }
    jumpPage();
}

// Puts the page in place without a slide. Clearing the velocity matters, or the spring would swing
// away again.
void FarmGame::jumpPage() {
    pageSpring.target = selectedItem / 3;
    pageSpring.value = pageSpring.target;
    pageSpring.velocity = 0;
}

// With animation only the target is set, and the timed step moves the value there.
void FarmGame::syncPage(bool animated) {
    pageSpring.target = selectedItem / 3;
    if (!animated || reducesMotion()) {
        pageSpring.value = pageSpring.target;
        pageSpring.velocity = 0;
    }
}

bool FarmGame::isPlantableBed() const {
    if (interaction.kind != Kind::plot) return false;
    const int i = interaction.plot;
    return economy.isOwned(i) && !economy.plots[i].cropIndex;
}

void FarmGame::setBackFocused(bool focused) {
    // Listeners hear about real changes only, so callers may set the focus without checking it
    // first.
    if (backFocused_ == focused) return;
    backFocused_ = focused;
    if (onBackSelectionChange) onBackSelectionChange(focused);
}

// Ends a run of seed purchases, so the next purchase counts from its own number again. Callers
// pass false for notify when the action failed and there is nothing to report as changed.
void FarmGame::setFeedback(std::string sentence, bool notify) {
    purchasedSeedCount = 0;
    lastPurchasedCrop.reset();
    feedback = std::move(sentence);
    feedbackAge = 0;
    if (notify) changed();
}

void FarmGame::performAction(std::int64_t count) {
    // Brings the clock up to date first, so that a bed which ripened since the last step can be
    // harvested at once.
    advanceEconomy();
    const auto& crops = FarmEconomy::crops();
    switch (interaction.kind) {
        case Kind::shop: {
            const int c = std::min(selectedItem, FarmEconomy::cropCount - 1);
            // The shop shows one locked crop behind the unlocked ones, and acting on it unlocks it
            // instead of buying seeds.
            if (c >= economy.unlockedCrops) {
                const bool ok = economy.unlockCrop(c);
                setFeedback(ok ? crops[c].name + " unlocked" : "Not enough coins", ok);
            } else if (economy.buySeeds(c, count)) {
                // Buying 1 and then 10 Carrot seeds within 2.5 s reads "Bought 11 seeds". The age
                // restarts with each purchase, so the window counts from the latest one.
                // setFeedback is avoided here because it would end the run.
                const bool joins = lastPurchasedCrop == c && feedbackAge < purchaseRunWindow;
                purchasedSeedCount = static_cast<int>(joins ? purchasedSeedCount + count : count);
                lastPurchasedCrop = c;
                feedback =
                    "Bought " + std::to_string(purchasedSeedCount) + (purchasedSeedCount == 1 ? " seed" : " seeds");
                feedbackAge = 0;
                changed();
            } else {
                setFeedback("Not enough coins", false);
            }
            break;
        }
        case Kind::silo: {
            const std::vector<int> order = siloCrops();
            const int n = static_cast<int>(order.size());
            // The card index goes through the same order that barItems uses. A sold crop then
            // moves behind the stocked ones, so the same index points at the next crop with stock.
            const bool ok = n > 0 && economy.sell(order[std::min(selectedItem, n - 1)]);
            setFeedback(ok ? "Crops sold" : "No crops to sell", ok);
            break;
        }
        case Kind::workshop: {
            const bool ok = economy.buyUpgrade(selectedItem);
            setFeedback(ok ? "Farm upgraded" : "Upgrade is not available", ok);
            break;
        }
        case Kind::field:
            break;
        case Kind::plot: {
            const int i = interaction.plot;
            if (!economy.isOwned(i)) {
                const bool ok = economy.buyPlot(i);
                setFeedback(ok ? "Garden bed added" : "Not enough coins", ok);
            } else if (!economy.plots[i].cropIndex) {
                const bool ok = economy.plant(i, selectedSeed);
                // After planting, the keyboard goes back to walking; after a refusal it stays on
                // the bar so that another seed can be chosen.
                barFocused = !ok;
                setFeedback(ok ? "Planted " + lowercase(crops[selectedSeed].name) : "Buy more seeds at the shop", ok);
            } else {
                const bool ok = economy.harvest(i);
                setFeedback(ok ? "Harvest sent to the silo" : "This crop is still growing", ok);
            }
            break;
        }
    }
    clampSelection();
}

void FarmGame::moveSelection(int delta) {
    const int n = static_cast<int>(barItems().size());
    selectedItem = std::clamp(selectedItem + delta, 0, std::max(n - 1, 0));
    // On a free bed the card index is the crop number, and it is remembered as the seed for the
    // next beds too.
    if (isPlantableBed() && selectedItem < economy.unlockedCrops) selectedSeed = selectedItem;
}

bool FarmGame::keyDown(const KeyEvent& event) {
    // Shortcuts with these modifiers are left to others. Shift is allowed, as it reverses Tab and
    // raises the count for buying seeds.
    if (event.has(k::controlFlag | k::optionFlag | k::commandFlag)) return false;
    const bool shift = event.has(k::shiftFlag);
    const bool hasBar = interaction.kind != Kind::field;
    const k::KeyCode code = event.keyCode;
    // Tab goes from the map to the bar, to Back and to the map again; Shift goes the other way
    // round. On open field there is no bar, so it switches between the map and Back.
    if (code == k::tab && !event.isRepeat) {
        stopWalking();
        if (!shift) {
            if (backFocused_) {
                setBackFocused(false);
            } else if (barFocused) {
                barFocused = false;
                setBackFocused(true);
            } else if (hasBar) {
                barFocused = true;
            } else {
                setBackFocused(true);
            }
        } else {
            if (barFocused) {
                barFocused = false;
            } else if (backFocused_) {
                setBackFocused(false);
                barFocused = hasBar;
            } else {
                setBackFocused(true);
            }
        }
        return true;
    }
    if (code == k::escape) {
        // Returning false while walking leaves Escape to the caller.
        if (!barFocused && !backFocused_) return false;
        barFocused = false;
        setBackFocused(false);
        stopWalking();
        return true;
    }
    if (backFocused_) {
        if (code == k::down) {
            setBackFocused(false);
        } else if (isActivation(code) && !event.isRepeat && onGoHome) {
            onGoHome();
        }
        // Back takes the remaining keys as well, so the buddy does not walk while it is selected.
        return true;
    }
    if (isArrow(code)) {
        if (barFocused) {
            if (code == k::up) {
                barFocused = false;
            } else if (code == k::left || code == k::right) {
                moveSelection(code == k::left ? -1 : 1);
                // Keys change the page at once, whereas scrolling and the page buttons let it
                // slide.
                jumpPage();
            }
            return true;
        }
        // Repeats of a held key are swallowed, because the pace of walking comes from stepInterval
        // and not from the keyboard's repeat rate.
        if (std::find(heldKeys.begin(), heldKeys.end(), code) != heldKeys.end()) return true;
        destination.reset();
        // The key must be in the list before the step: going up from the top row calls
        // stopWalking, which then removes this key as well. The first tile is taken at once, and
        // the next follows after a full interval.
        heldKeys.push_back(code);
        stepElapsed = 0;
        step(code);
        return true;
    }
    if (isActivation(code)) {
        if (event.isRepeat) return true;
        stopWalking();
        const std::int64_t count = shift ? 10 : 1;
        const bool building =
            interaction.kind == Kind::shop || interaction.kind == Kind::silo || interaction.kind == Kind::workshop;
        if (barFocused) {
            // At a building or a free bed the first press only moves the focus to the cards and
            // the second one acts. Other beds have a single card, so they act at once.
            performAction(count);
        } else if (isPlantableBed() || building) {
            barFocused = true;
        } else {
            performAction(count);
        }
        return true;
    }
    return false;
}

// Also works for a key that is no longer in the list, for example after stopWalking.
void FarmGame::keyUp(const KeyEvent& event) { std::erase(heldKeys, event.keyCode); }

void FarmGame::mouseDown(Point point, Size size) {
    setBackFocused(false);
    const Layout l = layout(size);
    if (l.map.contains(point)) {
        stopWalking();
        barFocused = false;
        // Reverses tileCenter and rounds to the nearest tile. A click on the frame of the map is
        // pulled to the outermost tile.
        const Point tile{std::clamp(std::round((point.x - l.map.midX()) / tileSize + 10), 1.0, double(columns)),
                         std::clamp(std::round(6 - (point.y - l.map.midY()) / tileSize), 1.0, double(rows))};
        // A click on the tile the buddy stands on or is heading for acts there; a click elsewhere
        // starts a walk.
        if (tile == targetPosition) {
            performAction(1);
        } else {
            destination = tile;
        }
        return;
    }
    const int n = static_cast<int>(barItems().size());
    const int page = selectedItem / 3;
    const auto turnTo = [&](int item) {
        stopWalking();
        barFocused = true;
        selectedItem = item;
        // The focus is set first, because without it the next step would snap the page instead of
        // letting it slide.
        syncPage(true);
    };
    if (l.previousPage.contains(point) && selectedItem >= 3) return turnTo((page - 1) * 3);
    // With 7 cards the last page is number 2, since 3 × 3 is no longer below 7. Turning selects
    // the first card of the new page.
    if (l.nextPage.contains(point) && (page + 1) * 3 < n) return turnTo((page + 1) * 3);
    for (int i = 0; i < static_cast<int>(l.items.size()); ++i) {
        if (!l.items[i].contains(point)) continue;
        const int index = page * 3 + i;
        // A slot on the last page may have no card behind it.
        if (index >= n) return;
        stopWalking();
        barFocused = true;
        selectedItem = index;
        // performAction plants selectedSeed and not the selected card, so the clicked crop must be
        // stored before the call.
        if (isPlantableBed() && index < economy.unlockedCrops) selectedSeed = index;
        performAction(1);
        return;
    }
}

void FarmGame::scroll(double delta) {
    // Tiny movements are ignored so that a trackpad at rest does not change the selection.
    if (interaction.kind == Kind::field || !std::isfinite(delta) || std::abs(delta) <= 0.1) return;
    stopWalking();
    barFocused = true;
    moveSelection(delta < 0 ? 1 : -1);
    syncPage(true);
}

// Crops with stock come first, each group in crop order. With four crops unlocked and stock of 1
// and 3 the result is 1, 3, 0, 2.
std::vector<int> FarmGame::siloCrops() const {
    std::vector<int> stocked, empty;
    for (int c = 0; c < economy.unlockedCrops; ++c) (economy.harvests[c].isZero() ? empty : stocked).push_back(c);
    stocked.insert(stocked.end(), empty.begin(), empty.end());
    return stocked;
}

std::vector<FarmGame::BarItem> FarmGame::barItems() const {
    const auto& crops = FarmEconomy::crops();
    std::vector<BarItem> items;
    switch (interaction.kind) {
        case Kind::shop:
            // The next locked crop is shown too, until all 24 are open and the limit cuts the
            // extra card off.
            for (int c = 0; c < std::min<int>(economy.unlockedCrops + 1, FarmEconomy::cropCount); ++c) {
                BarItem item{crops[c].name, "", crops[c].imageName, false, "", true, std::nullopt, std::nullopt};
                if (c < economy.unlockedCrops) {
                    item.subtitle = text(crops[c].seedPrice);
                    item.isEnabled = crops[c].seedPrice.isAtMost(economy.balance);
                    item.ownedSeeds = economy.seeds[c];
                } else {
                    item.subtitle = "Unlock · " + text(crops[c].unlockPrice);
                    item.isEnabled = economy.canAfford(crops[c].unlockPrice);
                }
                items.push_back(item);
            }
            break;
        case Kind::silo:
            for (int c : siloCrops()) {
                const MinerNumber& stock = economy.harvests[c];
                // The amount shown is the same product that sell pays out, stock times the current
                // sale value.
                items.push_back({crops[c].name,
                                 "×" + text(stock) + " · " + text(stock.multiplied(economy.saleValue(c))),
                                 crops[c].imageName, !stock.isZero(), "", true, std::nullopt, std::nullopt});
            }
            break;
        case Kind::workshop: {
            static constexpr std::array<std::array<const char*, 3>, 3> upgrades{{
                {"Rich soil", "+10% harvest yield", "plot"},
                {"Growth", "4% faster growth", "sprout"},
                {"Market", "+10% sale value", "crate"},
            }};
            const std::array<std::int64_t, 3> levels{economy.soilLevel, economy.speedLevel, economy.marketLevel};
            // The card index is passed to buyUpgrade as the kind, so the texts above must stay in
            // the order soil, speed, market.
            for (int u = 0; u < 3; ++u) {
                const MinerNumber price = economy.upgradePrice(u);
                BarItem item{upgrades[u][0], text(price), upgrades[u][2], economy.canAfford(price),
                             upgrades[u][1], true,        levels[u],      std::nullopt};
                if (u == 1 && economy.speedLevel >= FarmEconomy::maxSpeedLevel) {
                    item.subtitle = "Max level";
                    item.isEnabled = false;
                    item.showsCoin = false;
                }
                items.push_back(item);
            }
            break;
        }
        case Kind::field:
            break;
        case Kind::plot: {
            const int i = interaction.plot;
            const FarmEconomy::Plot& bed = economy.plots[i];
            if (!economy.isOwned(i)) {
                const MinerNumber price = economy.nextPlotPrice();
                items.push_back({"Add garden bed", text(price), "plot", economy.canAfford(price), "", true,
                                 std::nullopt, std::nullopt});
            } else if (!bed.cropIndex) {
                // One card for each unlocked crop, including those without seeds, so that the card
                // index equals the crop number.
                for (int c = 0; c < economy.unlockedCrops; ++c) {
                    items.push_back({crops[c].name, std::to_string(economy.seeds[c]) + " seeds", crops[c].imageName,
                                     economy.seeds[c] > 0, "", false, std::nullopt, std::nullopt});
                }
            } else {
                const int c = *bed.cropIndex;
                const bool ready = economy.isReady(i);
                items.push_back({crops[c].name,
                                 ready ? "Harvest ×" + text(bed.harvestYield) : durationText(economy.remainingTime(i)),
                                 crops[c].imageName, ready, "", false, std::nullopt, std::nullopt});
            }
            break;
        }
    }
    return items;
}

std::string FarmGame::pageTitle() const {
    switch (interaction.kind) {
        case Kind::shop:
            return "Seed shop";
        case Kind::silo:
            return "Silo";
        case Kind::workshop:
            return "Farm upgrades";
        case Kind::field:
            return "Your farm";
        case Kind::plot:
            break;
    }
    const int i = interaction.plot;
    if (!economy.isOwned(i)) return "Garden beds";
    if (!economy.plots[i].cropIndex) return "Plant seeds";
    return FarmEconomy::crops()[*economy.plots[i].cropIndex].name;
}

std::string FarmGame::pageDetail() const {
    const auto& crops = FarmEconomy::crops();
    switch (interaction.kind) {
        case Kind::shop: {
            const int c = std::min(selectedItem, FarmEconomy::cropCount - 1);
            // Must match the growth formula in plant. Carrot at speed level 20 takes 53.04 s and
            // is shown as "54s".
            const double growth = crops[c].growthSeconds * std::pow(0.96, static_cast<double>(economy.speedLevel));
            return durationText(growth) + " · Sells for " + text(economy.saleValue(c)) + " coins";
        }
        case Kind::silo:
            return "Harvests stay here until you sell them";
        case Kind::workshop: {
            static constexpr std::array<const char*, 3> details{
                "10% more crops per harvest", "4% less growth time · 20 levels", "10% higher crop sale value"};
            return details[std::min(selectedItem, 2)];
        }
        case Kind::field:
            return "Walk to a garden bed, the shop, or the silo";
        case Kind::plot:
            break;
    }
    const int i = interaction.plot;
    if (!economy.isOwned(i)) return std::to_string(economy.ownedPlots) + " of 32 garden beds open";
    if (!economy.plots[i].cropIndex) {
        return std::to_string(economy.seeds[selectedSeed]) + " " + lowercase(crops[selectedSeed].name) + " seeds";
    }
    if (economy.isReady(i)) return "Ready to harvest";
    return durationText(economy.remainingTime(i)) + " to harvest";
}

std::string FarmGame::accessibilitySummary() const {
    return "Farm. " + text(economy.balance) + " coins. " + pageTitle() + ". " + pageDetail() + ". " + feedback +
           ". Arrow keys walk. Space acts. Tab selects the action bar or Back. Escape returns to walking.";
}

files::Bytes FarmGame::saveData() const {
    const files::Bytes data = encodedWith(economy);
    // The beds ripen by their own dates and a restore moves the clock to the later of the saved one and now:
    // the clock alone changes nothing a restore gives.
    if (lastSave) {
        // Encodes the present state with the clock of the last save. If that gives the same bytes,
        // nothing but time has passed, and the earlier save is returned unchanged so that callers
        // see identical data.
        FarmEconomy held = economy;
        held.now = lastSave->clock;
        if (encodedWith(held) == lastSave->bytes) return lastSave->bytes;
    }
    lastSave = ClockedSave{data, economy.now};
    return data;
}

files::Bytes FarmGame::encodedWith(const FarmEconomy& state) const {
    const files::Bytes economyData = state.saveData();
    // Keeps an economy that failed to encode from being wrapped into a save that looks complete.
    if (economyData.empty()) throw std::runtime_error("The farm save could not be encoded.");
    nlohmann::ordered_json j;
    j["version"] = 1;
    j["economy"] = base64::encode(economyData);
    // The target is stored, not the drawn position, which may lie between two tiles in the middle
    // of a walk.
    j["playerX"] = targetPosition.x;
    j["playerY"] = targetPosition.y;
    j["selectedSeed"] = selectedSeed;
    const std::string encoded = j.dump();
    return files::Bytes(encoded.begin(), encoded.end());
}

void FarmGame::restore(const files::Bytes& payload, Date now) {
    // The remembered bytes belong to the state before the restore and must not be handed out for
    // the new one.
    lastSave.reset();
    const nlohmann::json root = nlohmann::json::parse(payload.begin(), payload.end());
    const std::int64_t version = arcadejson::readInt64(root, "version");
    const std::string economyText = arcadejson::stringValue(arcadejson::require(root, "economy"), "economy");
    const double x = arcadejson::readDouble(root, "playerX");
    const double y = arcadejson::readDouble(root, "playerY");
    const std::int64_t seed = arcadejson::readInt64(root, "selectedSeed");
    const auto economyData = base64::decode(economyText);
    if (!economyData) throw SnapshotDecodeError("Expected base64 text for \"economy\".");
    if (version != 1 || x < 1 || x > columns || y < 1 || y > rows || seed < 0 || seed >= FarmEconomy::cropCount)
        throw SaveError();

    // This is the last decoding step that can throw, and it leaves the economy unchanged when it
    // does. Position and seed are assigned after it, so a rejected save does not mix with the
    // running farm.
    economy.load(*economyData, now);
    // Both positions are set, or the buddy would glide across the map from where it stood.
    playerPosition = targetPosition = Point{x, y};
    // A saved seed beyond the unlocked crops falls back to the last unlocked one: with 3 crops
    // open, seed 7 becomes 2.
    selectedSeed = selectedItem = std::min(static_cast<int>(economy.unlockedCrops) - 1, static_cast<int>(seed));
    stopWalking();
    barFocused = false;
    setBackFocused(false);
    // Comes last because it returns early while the bar has focus and reads both the new target
    // and the selected seed.
    updateInteraction();
}

void FarmGame::draw(gfx::Context& context, Size size) const { farmdrawing::draw(context, *this, size); }

// Loads the images ahead of drawing, so the first frame does not have to.
void FarmGame::prepareToDraw() { images(); }

const std::map<std::string, std::shared_ptr<gfx::Image>>& FarmGame::images() const {
    // The map is created even without an asset pack, so the lookup is not repeated. Images that
    // fail to load are left out, and users of the map must expect missing keys.
    if (!images_) {
        images_.emplace();
        if (const GameAssets* pack = environment().pictures) {
            const auto add = [&](const std::string& key, const std::string& entry) {
                if (auto image = pack->image(entry)) (*images_)[key] = image;
            };
            for (const char* name : farmImageNames) add(name, std::string("Farm/") + name);
            for (int c = 0; c < FarmEconomy::cropCount; ++c)
                add("crop-" + std::to_string(c), "Farm/crop-" + std::to_string(c));
            add("coin", "Miner/coin");
        }
    }
    return *images_;
}

const gfx::SvgIcon* FarmGame::pageCaret() const {
    // Loaded on first use and kept by the game; callers get a plain pointer that they must not
    // delete.
    if (!pageCaret_) pageCaret_ = loadPhosphorImage("caret-left-bold");
    return pageCaret_->get();
}

}  // namespace lumetto
