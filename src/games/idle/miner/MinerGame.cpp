/*
 * Runs the miner screen: it turns keys, clicks, scrolling and clock ticks into calls on the
 * economy and keeps the selection, animation and announcement state that goes with them. Strikes
 * and purchases first bring the economy up to the present, then act, refresh the balance shown and
 * report the change through changed(). For redrawing, update() compares a text key of the moving
 * parts before and after a step, and stillFor() predicts how long that key will hold. The row and
 * text methods only read state, and saving works on a copy of the economy.
 */
#include "games/idle/miner/MinerGame.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "games/idle/PictureCache.h"
#include "games/idle/miner/MinerDrawing.h"
#include "games/idle/miner/MinerLayout.h"
#include "platform/assets/GameAssets.h"
#include "platform/gfx/Image.h"

namespace lumetto {

namespace {

namespace k = keys;

// The modulus for Tab, so it has to equal the number of Focus values.
constexpr int focusCount = 5;
// Added to the phase per second; a full turn of 2π takes about 1.14 seconds.
constexpr double pickaxeSpeed = 5.5;
// A strike keeps the pickaxe swinging this long after it.
constexpr double strikeSwingTime = 1.2;
// The running balance text is renewed at most five times a second by the clock, while strikes and
// purchases renew it at once.
constexpr double balanceRefresh = 0.2;
constexpr double checkpointInterval = 5;

constexpr std::array<const char*, 21> spriteNames{
    "coin",  "pickaxe",  "ore",          "support",   "cart",       "crate",       "ground",
    "core",  "helmet",   "drill",        "excavator", "rig",        "furnace",     "magnet",
    "relic", "asteroid", "miner-orange", "miner-red", "miner-blue", "miner-green", "miner-purple",
};

}  // namespace

// Matches MinerEconomy::upgrades() by position. "buddy" is not among the sprite names loaded
// below, so a direct lookup in sprites() does not find it.
const std::array<const char*, MinerEconomy::upgradeCount>& MinerGame::upgradeIcons() {
    static constexpr std::array<const char*, MinerEconomy::upgradeCount> icons{"pickaxe", "buddy",   "ore",
                                                                               "drill",   "furnace", "magnet"};
    return icons;
}

const std::array<const char*, MinerEconomy::producerCount>& MinerGame::producerIcons() {
    static constexpr std::array<const char*, MinerEconomy::producerCount> icons{
        "buddy", "cart",     "drill",     "excavator", "ore",     "drill", "rig",   "furnace", "core",
        "ore",   "asteroid", "excavator", "core",      "furnace", "relic", "drill", "magnet",  "relic"};
    return icons;
}

// The economy's clock starts at creation, so a new game is not paid for any earlier time.
MinerGame::MinerGame(const GameEnvironment& environment) : IdleSession(environment), economy(environment.now()) {}

void MinerGame::advanceEconomy() { economy.advance(now()); }

// Returns whether the step changed anything that movingPicture() covers, so the caller can tell if
// a redraw is needed.
bool MinerGame::update(Date now, double dt) {
    const std::string before = movingPicture();
    step(now, dt);
    return movingPicture() != before;
}

void MinerGame::step(Date now, double dt) {
    // Income follows the clock and not `dt`, so it is credited even when the frame time is
    // unusable and the rest of the step is skipped.
    economy.advance(now);
    if (!std::isfinite(dt) || !(dt > 0)) return;
    balanceDisplayElapsed += dt;
    if (balanceDisplayElapsed >= balanceRefresh) {
        balanceDisplayElapsed = 0;
        refreshDisplayedBalance();
    }
    // Caps only the animations: after a stall of several seconds the spring and pickaxe move on by
    // a tenth of a second, while the balance and checkpoint timers count the full time.
    const double d = std::min(dt, 0.1);
    bulkSpring.target = bulkIndex;
    if (reducesMotion()) {
        bulkSpring.value = bulkSpring.target;
        bulkSpring.velocity = 0;
    } else {
        bulkSpring.step(d);
    }
    strikeAge += d;
    for (ClickIndicator& indicator : clickIndicators) indicator.age += d;
    std::erase_if(clickIndicators, [](const ClickIndicator& i) { return i.age >= indicatorLifetime; });

    const bool active = !economy.incomePerSecond().isZero() || strikeAge < strikeSwingTime;
    if (reducesMotion()) {
        pickaxePhase = 0;
    } else if (pickaxePhase > 0 || active) {
        // At 60 frames a second a phase of 6.25 becomes about 6.34, past 2π: an active pickaxe
        // carries on from about 0.06, an idle one stops at exactly 0, the value that counts as
        // resting.
        const double p = pickaxePhase + pickaxeSpeed * d;
        constexpr double turn = 2 * std::numbers::pi;
        // A swing in progress ends before the pickaxe rests.
        pickaxePhase = p >= turn && !active ? 0 : std::fmod(p, turn);
    }
    sinceCheckpoint += dt;
    if (sinceCheckpoint >= checkpointInterval) {
        sinceCheckpoint = 0;
        changed();
    }
}

// Lists what time alone can change on screen: the balance, the unlocked kinds, the animations, and
// the amounts and affordability of the visible items. Anything new that moves with time must be
// added, or update() will report no change for it.
std::string MinerGame::movingPicture() const {
    idledrawing::PartKey key;
    key << balanceText() << economy.unlockedProducerCount() << pickaxeSway() << bulkSpring.value;
    // First card of the page of three in view: selection 4 gives 3, so cards 3 to 5 are checked.
    const int page = 3 * (selectedUpgrade / 3);
    for (int i = page; i < page + 3; ++i) {
        const MinerNumber price = economy.upgradeCost(i);
        key << (price.isZero() || price.isAtMost(economy.balance));
    }
    const std::int64_t quantity = bulkQuantities[bulkIndex];
    const int unlocked = economy.unlockedProducerCount();
    for (int i = producerOffset; i < std::min(producerOffset + 4, unlocked); ++i) {
        // The same rule as in equipmentRows(), so the key changes together with the rows drawn.
        const std::int64_t n = quantity == 0 ? std::max<std::int64_t>(economy.maxAffordable(i), 1) : quantity;
        const MinerNumber price = economy.producerCost(i, n);
        key << n << (price.isZero() || price.isAtMost(economy.balance));
    }
    for (const ClickIndicator& indicator : clickIndicators) key << indicator.age;
    return key.text();
}

namespace {

// Seconds until an amount growing at `rate` a second reaches `target`: never when it has, 0 when it cannot be
// told.
double secondsUntil(const MinerNumber& target, const MinerNumber& amount, double rate) {
    if (target <= amount) return std::numeric_limits<double>::infinity();
    // Values too large for a double give an infinity or NaN here, which the next line turns into
    // 0. From 10 to 15 at a rate of 2 takes 2.5 seconds.
    const double seconds = (target.value() - amount.value()) / rate;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

}  // namespace

// Seconds the picture will stay as it is without input: 0 means it may change at the next step,
// infinity that time alone will not change it.
double MinerGame::stillFor() const {
    const MinerNumber income = economy.incomePerSecond();
    const bool swings = !reducesMotion() && (!income.isZero() || strikeAge < strikeSwingTime || pickaxePhase != 0);
    if (swings || !clickIndicators.empty() || bulkSpring.value != bulkIndex || bulkSpring.velocity != 0) return 0;
    if (income.isZero()) return std::numeric_limits<double>::infinity();
    // Earning with a still pickaxe: the picture changes when the balance shown reaches its next whole unit (prices
    // are whole amounts, so a price shown turns affordable and a Max count grows only then) and when a machine
    // kind unlocks.
    const MinerNumber& balance = economy.balance;
    const double rate = income.value();
    // Below 1e15 neighbouring doubles are at most 0.125 apart, so the distance to the next whole
    // unit can still be measured; above it no prediction is made.
    if (!(rate > 0) || !std::isfinite(rate) || !(balance.value() < 1e15)) return 0;
    // The text lags behind the balance, so the next change comes when the refresh timer in step()
    // runs out.
    if (balanceText() != balance.floored().formatted()) return std::max(balanceRefresh - balanceDisplayElapsed, 0.0);
    // A balance of 12.4 at 0.2 ore a second reaches 13 after 3 seconds.
    double rest = secondsUntil(MinerNumber(std::floor(balance.value()) + 1), balance, rate);
    // The list grows by one kind once the ore earned reaches the price of the last kind it shows.
    const int next = economy.unlockedProducerCount() - 1;
    if (next + 1 < MinerEconomy::producerCount)
        rest = std::min(rest, secondsUntil(MinerEconomy::producers()[next].cost, economy.lifetime, rate));
    return rest;
}

// Returns whether the key was used. Combinations with Control, Option or Command are left to the
// caller, while Shift is let through because it reverses Tab.
bool MinerGame::keyDown(const KeyEvent& event) {
    if (event.has(k::controlFlag | k::optionFlag | k::commandFlag)) return false;
    // Has a meaning only for the four arrows; other keys leave through the switch before it is
    // used.
    const int d = event.keyCode == k::left || event.keyCode == k::up ? -1 : 1;
    switch (event.keyCode) {
        case k::left:
        case k::right:
        case k::down:
        case k::up:
            break;
        case k::returnKey:
        case k::keypadEnter:
        case k::space:
            // A held key is swallowed but does not act again, so holding Space neither strikes nor
            // buys repeatedly.
            if (!event.isRepeat) activate();
            return true;
        case k::tab: {
            // Four steps forward in a ring of five equal one step back, which keeps the remainder
            // from going negative.
            const int step = event.has(k::shiftFlag) ? focusCount - 1 : 1;
            setFocus(static_cast<Focus>((static_cast<int>(focus) + step) % focusCount));
            return true;
        }
        default:
            return false;
    }
    const bool horizontal = event.keyCode == k::left || event.keyCode == k::right;
    const bool up = event.keyCode == k::up;
    switch (focus) {
        case Focus::mining:
            if (event.keyCode == k::right) setFocus(Focus::upgrades);
            if (up) setFocus(Focus::back);
            break;
        case Focus::upgrades:
            if (event.keyCode == k::left) {
                if (selectedUpgrade == 0) {
                    setFocus(Focus::mining);
                } else {
                    selectedUpgrade -= 1;
                }
            } else if (event.keyCode == k::right) {
                // Right wraps from the last upgrade to the first, whereas Left on the first one
                // leaves for mining.
                selectedUpgrade = (selectedUpgrade + 1) % MinerEconomy::upgradeCount;
            } else {
                setFocus(up ? Focus::back : Focus::quantity);
            }
            break;
        case Focus::equipment:
            if (horizontal) {
                setFocus(event.keyCode == k::left ? Focus::mining : Focus::quantity);
            } else if (up && selectedProducer == 0) {
                setFocus(Focus::quantity);
            } else {
                moveEquipmentSelection(d);
            }
            break;
        case Focus::quantity:
            if (event.keyCode == k::left) {
                if (bulkIndex == 0) {
                    setFocus(Focus::mining);
                } else {
                    bulkIndex -= 1;
                }
            } else if (event.keyCode == k::right) {
                bulkIndex = std::min(bulkIndex + 1, 2);
            } else {
                setFocus(up ? Focus::upgrades : Focus::equipment);
            }
            break;
        case Focus::back:
            if (event.keyCode == k::down) setFocus(Focus::upgrades);
            break;
    }
    return true;
}

// Moves the window of four rows just far enough to hold the selection: with offset 0, reaching row
// 4 sets the offset to 1 and shows rows 1 to 4.
void MinerGame::moveEquipmentSelection(int delta) {
    const int unlocked = economy.unlockedProducerCount();
    selectedProducer = std::clamp(selectedProducer + delta, 0, unlocked - 1);
    if (selectedProducer < producerOffset) producerOffset = selectedProducer;
    if (selectedProducer > producerOffset + 3) producerOffset = selectedProducer - 3;
}

void MinerGame::setFocus(Focus next) {
    focus = next;
    focusDidChange();
}

void MinerGame::focusDidChange() {
    if (onBackSelectionChange) onBackSelectionChange(focus == Focus::back);
}

void MinerGame::activate() {
    // Pays the time up to now at the old rate first, so a purchase can use that ore and a bought
    // machine earns only from here on.
    advanceEconomy();
    switch (focus) {
        case Focus::mining:
            strike();
            break;
        case Focus::upgrades: {
            const auto& upgrade = MinerEconomy::upgrades()[selectedUpgrade];
            const MinerNumber price = economy.upgradeCost(selectedUpgrade);
            if (economy.buyUpgrade(selectedUpgrade)) {
                announcement = std::string("Bought ") + upgrade.name + ".";
                changed();
            } else {
                announcement = "Need " + price.formatted() + " ore.";
            }
            break;
        }
        case Focus::equipment:
            if (economy.buyProducers(selectedProducer, bulkQuantities[bulkIndex])) {
                announcement = "Bought " + MinerEconomy::producers()[selectedProducer].name + ".";
                changed();
            } else {
                announcement = "Not enough ore.";
            }
            break;
        case Focus::quantity:
            // Stops at the last choice instead of wrapping; Left or a click goes back.
            bulkIndex = std::min(bulkIndex + 1, 2);
            break;
        case Focus::back:
            if (onGoHome) onGoHome();
            break;
    }
    refreshDisplayedBalance();
}

// Advances by itself because mouseDown() calls it directly. After activate() the second advance
// adds only the moment in between.
void MinerGame::strike() {
    advanceEconomy();
    economy.strike();
    refreshDisplayedBalance();
    strikeAge = 0;
    // Drops the oldest indicator at the limit, so fast clicking cannot pile them up.
    if (clickIndicators.size() >= maxIndicators) clickIndicators.pop_front();
    clickIndicators.push_back({strikeText(), 0});
    announcement = "+" + strikeText() + " ore";
    changed();
}

// A click on a card or equipment row selects it and buys at once, while a click on a quantity
// segment only selects it.
void MinerGame::mouseDown(Point point, Size size) {
    if (minerlayout::miningRect(size).contains(point)) {
        setFocus(Focus::mining);
        strike();
        return;
    }
    const auto cards = minerlayout::upgradeCardRects(size);
    for (int k = 0; k < 3; ++k) {
        if (!cards[k].contains(point)) continue;
        focus = Focus::upgrades;
        // The cards show the page of three that holds the selection.
        selectedUpgrade = 3 * (selectedUpgrade / 3) + k;
        activate();
        return;
    }
    const auto segments = minerlayout::quantitySegmentRects(size);
    for (int k = 0; k < 3; ++k) {
        if (!segments[k].contains(point)) continue;
        focus = Focus::quantity;
        bulkIndex = k;
        return;
    }
    const auto rows = minerlayout::equipmentRowRects(size);
    for (int k = 0; k < 4; ++k) {
        if (!rows[k].contains(point)) continue;
        const int index = producerOffset + k;
        // With fewer than four kinds unlocked the lower rows are empty, and a click there does
        // nothing.
        if (index < economy.unlockedProducerCount()) {
            focus = Focus::equipment;
            selectedProducer = index;
            activate();
        }
        return;
    }
}

// Moves the list by one row per call, however large the delta; a positive delta moves towards the
// first machine, and tiny ones are ignored.
void MinerGame::scroll(double delta) {
    if (!std::isfinite(delta) || std::abs(delta) <= 0.1) return;
    setFocus(Focus::equipment);
    const int unlocked = economy.unlockedProducerCount();
    const int offset = std::clamp(producerOffset + (delta > 0 ? -1 : 1), 0, std::max(unlocked - 4, 0));
    // Pulls the selection into the four visible rows: at offset 2, a selection of 1 becomes 2 and
    // one of 9 becomes 5.
    selectedProducer = std::min(std::max(offset, selectedProducer), offset + 3);
    producerOffset = offset;
}

// Until the first refresh there is no stored text, so the live balance is used.
std::string MinerGame::balanceText() const {
    return displayedBalance ? *displayedBalance : economy.balance.floored().formatted();
}

std::string MinerGame::rateText() const {
    const MinerNumber rate = economy.incomePerSecond();
    if (rate.isZero()) return "0";
    if (rate < MinerNumber(10)) return fixedText(rate.value(), 1);
    return rate.formatted();
}

// Small values keep one decimal unless they lie within 0.01 of a whole number, so 1.5 keeps its
// decimal while a 2 that is off by a rounding error is not treated as a fraction.
std::string MinerGame::strikeText() const {
    const MinerNumber value = economy.strikeValue();
    const double v = value.value();
    if (value < MinerNumber(10) && std::abs(v - std::round(v)) > 0.01) return fixedText(v, 1);
    return value.formatted();
}

std::string MinerGame::priceText(const MinerNumber& price) {
    if (price.isZero()) return "0";
    // A logarithm below 3 means a price under 1000. The tiny subtraction absorbs log rounding:
    // 15.0000000002 shows as 15 and not 16, while 15.2 still rounds up.
    if (*price.logValue() < 3) return fixedText(std::ceil(price.value() - 0.000000001), 0);
    return price.formatted();
}

std::vector<MinerGame::ShopRow> MinerGame::upgradeRows() const {
    std::vector<ShopRow> rows;
    for (int i = 0; i < MinerEconomy::upgradeCount; ++i) {
        const auto& upgrade = MinerEconomy::upgrades()[i];
        const MinerNumber price = economy.upgradeCost(i);
        rows.push_back({upgrade.name, priceText(price), upgradeIcons()[i],
                        price.isZero() || price.isAtMost(economy.balance), upgrade.description, ""});
    }
    return rows;
}

std::vector<MinerGame::ShopRow> MinerGame::equipmentRows() const {
    std::vector<ShopRow> rows;
    const std::int64_t quantity = bulkQuantities[bulkIndex];
    for (int i = 0; i < economy.unlockedProducerCount(); ++i) {
        // For the Max quantity at least one machine is priced. A count of 0 would give an empty
        // price, which the row would take for affordable.
        const std::int64_t n = quantity == 0 ? std::max<std::int64_t>(economy.maxAffordable(i), 1) : quantity;
        const MinerNumber price = economy.producerCost(i, n);
        std::string priceLine = priceText(price);
        if (quantity == 0) priceLine += " · ×" + std::to_string(n);
        rows.push_back({MinerEconomy::producers()[i].name, priceLine, producerIcons()[i],
                        price.isZero() || price.isAtMost(economy.balance), "",
                        std::to_string(economy.producerCounts[i])});
    }
    return rows;
}

// Swings between −0.24 and 0.24 and is 0 at phase 0, so a resting pickaxe stands straight.
double MinerGame::pickaxeSway() const { return reducesMotion() ? 0 : std::sin(pickaxePhase) * 0.24; }

std::string MinerGame::accessibilitySummary() const {
    return "Miner. " + balanceText() + " ore. " + rateText() +
           " ore per second. Space or Enter activates the focused item. Left returns to mining. Right selects "
           "upgrades. Tab selects mining, upgrades, equipment, purchase quantity, and Back. Up from mining or "
           "upgrades selects Back. " +
           announcement;
}

files::Bytes MinerGame::saveData() const {
    // The host advances the clock before its save pass; a copy keeps this call free of changes.
    MinerEconomy copy = economy;
    const files::Bytes data = copy.saveData(now());
    // Throws so that an empty payload is not handed on as a save.
    if (data.empty()) throw std::runtime_error("The miner save could not be encoded.");
    // With nothing producing, a restore credits nothing for the time since whichever clock the slot holds.
    if (lastSave && copy.incomePerSecond().isZero()) {
        // Encodes the present state with the clock of the previous save. Equal bytes mean that
        // only time has passed, so the earlier save is returned unchanged and the cached one stays
        // in place.
        MinerEconomy held = copy;
        if (held.saveData(lastSave->clock) == lastSave->bytes) return lastSave->bytes;
    }
    lastSave = ClockedSave{data, copy.lastUpdate};
    return data;
}

// If load() throws, the game keeps its economy and selection; only the cached save is gone.
void MinerGame::restore(const files::Bytes& payload) {
    lastSave.reset();
    economy.load(payload, now());
    if (!economy.lastOfflineEarned.isZero())
        announcement = "Earned " + economy.lastOfflineEarned.formatted() + " ore while away.";
    // The loaded game may have fewer kinds unlocked than the one before. With three, the selection
    // is at most 2 and the offset 0.
    const int unlocked = economy.unlockedProducerCount();
    selectedProducer = std::min(selectedProducer, unlocked - 1);
    producerOffset = std::min(producerOffset, std::max(unlocked - 4, 0));
}

void MinerGame::draw(gfx::Context& context, Size size) const { minerdrawing::draw(context, *this, size); }

// Fills the picture cache ahead of drawing, so the loading does not fall into the first frame.
void MinerGame::prepareToDraw() { sprites(); }

// Loads on the first call and keeps the result, even an empty one. Pictures that cannot be found
// are left out of the map, so a lookup has to allow for a missing name.
const std::map<std::string, std::shared_ptr<gfx::Image>>& MinerGame::sprites() const {
    if (!sprites_) {
        sprites_.emplace();
        if (environment().pictures) {
            for (const char* name : spriteNames) {
                if (auto image = environment().pictures->image(std::string("Miner/") + name)) (*sprites_)[name] = image;
            }
        }
    }
    return *sprites_;
}

}  // namespace lumetto
