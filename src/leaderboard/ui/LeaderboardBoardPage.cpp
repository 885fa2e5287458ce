// The board page: the title, the live player count, the game selector and up to eight rows of the selected
// board around the player, with markers where ranks are left out.
#include <algorithm>
#include <cmath>

#include "games/GameCatalogue.h"
#include "leaderboard/LeaderboardAvatar.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "platform/assets/GameAssets.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {

namespace {

using BoardKind = LeaderboardModel::BoardState::Kind;

// A pitch is the row height plus 2 of spacing. boardContentHeight and buildBoardPage both count in
// these units, so a change to either calculation has to be made in both.
constexpr double rowHeight = 40;
constexpr double rowPitch = 42;
constexpr double gapHeight = 18;
constexpr gfx::Color liveGreen = gfx::Color::rgb(0.43, 0.77, 0.56);

const gfx::Font rankFont = gfx::Font::monospacedDigitSystem(10);
// Only measures the player's name to place the "You" pill. The name label gets its own font from
// makeLabel, so the two must match or the pill drifts away from the text.
const gfx::Font nameFont = gfx::Font::system(12, gfx::FontWeight::medium);

struct TrophyTint {
    std::int64_t rank;
    gfx::Color color;
};
// Matched by rank, not by position on the page: entries tied at rank 1 all get the first tint, and
// a board that starts at rank 4 shows none.
constexpr std::array<TrophyTint, 3> trophyTints{{
    {1, gfx::Color::rgb(0.95, 0.76, 0.29)},
    {2, gfx::Color::white(0.76)},
    {3, gfx::Color::rgb(0.78, 0.49, 0.30)},
}};

bool isOverall(const std::string& gameId) { return gameId == "overall"; }

// The title of a board: a game's own title, or "Overall" for the overall board and any id that names no game.
std::string boardTitle(const std::string& gameId) {
    if (auto game = arcadeGameFromString(gameId); game && !isOverall(gameId)) return std::string(title(*game));
    return "Overall";
}

// The identifier becomes part of the image name only when it names a known game; the overall board
// and unknown ids share the trophy, just as they share a title in boardTitle.
std::string boardIconName(const std::string& gameId) {
    const bool named = arcadeGameFromString(gameId) && !isOverall(gameId);
    return "MenuIcons/" + (named ? gameId : std::string("trophy"));
}

}  // namespace

// Takes entries from the front and copes with a list shorter than the limit, an empty one
// included. Heights, gaps and rows must all be worked out from this cut list, not from the full
// one.
std::vector<LeaderboardEntry> LeaderboardPanelView::shownEntries(const std::vector<LeaderboardEntry>& entries) {
    const auto n = std::min<std::size_t>(entries.size(), shownEntryLimit);
    return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Counts the places where the next rank is more than one higher: 1, 2, 5, 6 has one gap. Tied
// ranks make none. Starting at 1 keeps the empty list out of the loop.
int LeaderboardPanelView::rankGapCount(const std::vector<LeaderboardEntry>& shown) {
    int gaps = 0;
    for (std::size_t i = 1; i < shown.size(); ++i) gaps += shown[i - 1].rank + 1 < shown[i].rank;
    return gaps;
}

// Must match what buildBoardPage lays out. A failed board has a fixed height even if entries
// remain. Loading without entries shows three placeholders, 3 * 42 - 2 = 124. Otherwise the 2
// taken off is the spacing after the last row: five rows and one gap give 210 - 2 + 18 = 226.
double LeaderboardPanelView::boardContentHeight(const LeaderboardModel::BoardState& state, std::size_t n, int gaps) {
    if (state.kind == BoardKind::failed) return 76;
    if (n == 0) return state.kind == BoardKind::loading ? 124 : 52;
    return static_cast<double>(n) * rowPitch - 2 + gaps * gapHeight;
}

// One width serves all rows so that avatars and names line up. It is never below 28, and grows to
// the widest rank rounded up plus 8 when that is larger: a text 24.3 wide gives 33.
double LeaderboardPanelView::rankColumnWidth(const std::vector<LeaderboardEntry>& shown) {
    double widest = 28;
    for (const auto& entry : shown) {
        widest = std::max(widest, std::ceil(gfx::measureText(std::to_string(entry.rank), rankFont).width) + 8);
    }
    return widest;
}

double LeaderboardPanelView::currentBoardContentHeight() const {
    const auto shown = shownEntries(model_.entries());
    return boardContentHeight(model_.boardState(), shown.size(), rankGapCount(shown));
}

// An entry without the value that its board ranks by reads as 0, the same as addBoardRow shows.
// The player's own row reads like "Rank 4, Nova, You, 1200".
std::string LeaderboardPanelView::rowAccessibilityLabel(const LeaderboardEntry& entry, bool isCurrentPlayer,
                                                        bool overall) {
    const std::int64_t value = (overall ? entry.rating : entry.score).value_or(0);
    return "Rank " + std::to_string(entry.rank) + ", " + entry.publicName + (isCurrentPlayer ? ", You" : "") + ", " +
           std::to_string(value);
}

// Lays the page out from the top using the model as it stands: header, live count, selector, then
// one document view whose content depends on the board state. It starts no request itself; only
// the Retry action does.
void LeaderboardPanelView::buildBoardPage() {
    const double w = rowWidth();
    buildHeader("Leaderboards");

    if (auto count = model_.activePlayerCount(); count && *count >= 2) {
        auto& live = makeLabel(std::to_string(*count) + " players live", false, nullptr, false,
                               Rect(w - 112, 9, 120, 18), 10);
        live.alignment = gfx::TextAlignment::right;
        live.color = liveGreen;
        live.setToolTip("Players who submitted a ranked score in the past " +
                        std::to_string(model_.activityWindowMinutes()) + " minutes.");
        // The label is right-aligned in a fixed box, so the dot is placed from the measured text.
        // With w = 300 the box ends at 308; a text 70 wide starts at 238 and the dot covers 226 to
        // 230.
        const double textWidth = gfx::measureText(live.text, live.font).width;
        own<LeaderboardFill>(nullptr, Rect(live.frame().maxX() - textWidth - 12, 14, 4, 4), liveGreen, 2);
    }

    const std::string& gameId = model_.selectedGameId();
    const std::string selectorTitle = boardTitle(gameId);
    // Button actions hold this weak handle instead of `this`, and check both that it still locks
    // and that the view pointer in it is not null. A click that arrives after the view is gone
    // then does nothing.
    std::weak_ptr<LeaderboardPanelView*> weak = self_;
    auto& selector = makeButton(selectorTitle, Rect(8, 38, w, 32), !model_.availableGameIds().empty(), nullptr, [weak] {
        if (auto strong = weak.lock(); strong && *strong) (*strong)->changeGame(1);
    });
    selector.setLeadingImage(GameAssets::shared().image(boardIconName(gameId)));
    selector.accessibilityLabel = "Leaderboard game: " + selectorTitle;
    selector.accessibilityHelp = "Use Left and Right to change the game.";
    gameSelector_ = &selector;

    const auto shown = shownEntries(model_.entries());
    const double H = currentBoardContentHeight();
    auto& document = own<LeaderboardDocumentView>(nullptr, Rect(8, 78, w, H));

    switch (model_.boardState().kind) {
        case BoardKind::loading: {
            document.accessibilityLabel = "Loading leaderboard";
            // Entries still in the model while loading set the number of placeholders; the
            // fallback of 3 has to agree with the height of 124 in boardContentHeight.
            const std::size_t placeholders = shown.empty() ? 3 : shown.size();
            for (std::size_t i = 0; i < placeholders; ++i) {
                own<LeaderboardFill>(&document, Rect(0, static_cast<double>(i) * rowPitch, w, rowHeight),
                                     HighlightAnimator::baseFill, 9);
            }
            break;
        }
        case BoardKind::failed: {
            auto& message = makeLabel(model_.boardState().message, false, &document, true, Rect(8, 2, w - 16, 28), 11);
            message.alignment = gfx::TextAlignment::center;
            auto& retry = makeButton("Retry", Rect((w - 68) / 2, 38, 68, 28), true, &document, [weak] {
                if (auto strong = weak.lock(); strong && *strong)
                    (*strong)->runModelTask([](LeaderboardModel& model) { model.reload(); });
            });
            retry.cornerRadius = 14;
            break;
        }
        case BoardKind::loaded: {
            // Leaves the switch before shown.front() is reached, which would be undefined on an
            // empty list.
            if (shown.empty()) {
                auto& empty =
                    makeLabel("No high scores yet, be the first!", false, &document, true, Rect(8, 10, w - 16, 32), 11);
                empty.alignment = gfx::TextAlignment::center;
                break;
            }
            const double rankWidth = rankColumnWidth(shown);
            double y = 0;
            addBoardRow(shown.front(), y, document, rankWidth);
            // `y` is the top of the current row. Ranks 1, 2, 5 put rows at 0 and 42, the marker at
            // 84 and the last row at 102, ending at 142, which is what boardContentHeight gives
            // for three rows and one gap.
            for (std::size_t i = 1; i < shown.size(); ++i) {
                const auto& a = shown[i - 1];
                const auto& b = shown[i];
                y += rowPitch;
                if (a.rank + 1 < b.rank) {
                    auto& gap = makeLabel("\u00B7\u00B7\u00B7", false, &document, false, Rect(0, y, w, 16), 10);
                    gap.alignment = gfx::TextAlignment::center;
                    // Names the ranks strictly between the two rows: 2 followed by 5 reads "Ranks
                    // 3 through 4 omitted".
                    gap.accessibilityLabel = "Ranks " + std::to_string(a.rank + 1) + " through " +
                                             std::to_string(b.rank - 1) + " omitted";
                    y += gapHeight;
                }
                addBoardRow(b, y, document, rankWidth);
            }
            break;
        }
    }
}

// The player's own row is a button that opens the profile, while other rows are read-only views;
// everything after that is added to `row` alike. `c` is the shared width from rankColumnWidth, and
// every later column is placed from it.
void LeaderboardPanelView::addBoardRow(const LeaderboardEntry& entry, double y, View& document, double c) {
    const double w = rowWidth();
    const bool mine = model_.isCurrentPlayer(entry);
    const bool overall = isOverall(model_.selectedGameId());
    const Rect frame(0, y, w, rowHeight);
    View* row = nullptr;
    std::weak_ptr<LeaderboardPanelView*> weak = self_;
    if (mine) {
        auto& button = makeButton("", frame, true, &document, [weak] {
            if (auto strong = weak.lock(); strong && *strong) (*strong)->showProfile();
        });
        button.currentPlayer = true;
        button.updateAppearance();
        button.accessibilityHelp = "Open your public profile.";
        button.accessibilityLabel = rowAccessibilityLabel(entry, true, overall);
        row = &button;
    } else {
        auto& plain = own<LeaderboardReadOnlyRow>(&document, frame);
        plain.onKey = keyForwarder(&plain);
        plain.accessibilityLabel = rowAccessibilityLabel(entry, false, overall);
        controls_.push_back(&plain);
        row = &plain;
    }

    auto tint = std::find_if(trophyTints.begin(), trophyTints.end(),
                             [&](const TrophyTint& t) { return t.rank == entry.rank; });
    // The image is loaded only for a rank in the tint table. If loading fails the number is shown
    // instead, and `tint` is read only where a trophy exists, so it never points past the table.
    auto trophy = tint != trophyTints.end() ? loadPhosphorImage("trophy-fill") : nullptr;
    if (trophy) {
        auto& icon = own<PhosphorIcon>(row, "", tint->color);
        icon.setIcon(trophy);
        // Centres the icon in the rank column, which starts at 6: with c = 28, x is 6.5 + 6 =
        // 12.5.
        icon.setFrame(Rect((c - 15) / 2 + 6, 12.5, 15, 15));
    } else {
        auto& rank = makeLabel(std::to_string(entry.rank), false, row, true, Rect(6, 0, c, rowHeight), 10);
        rank.font = rankFont;
        rank.maxLines = 1;
        rank.alignment = gfx::TextAlignment::center;
    }

    own<LeaderboardAvatar>(row, entry.avatarSeed).setFrame(Rect(c + 10, 10, 20, 20));

    const double x0 = c + 36;
    // 76 keeps the name clear of the value column, which starts at w - 72; 36 more makes room for
    // the pill, 6 of spacing and 30 of width. With w = 300 and c = 28, x0 is 64 and the name gets
    // 160, or 124 in the player's own row.
    const double nw = w - x0 - 76 - (mine ? 36 : 0);
    auto& name = makeLabel(entry.publicName, true, row, true, Rect(x0, 0, nw, rowHeight), 12);
    name.maxLines = 1;

    if (mine) {
        // Capped at the label's width, so a name too long to fit still leaves the pill inside the
        // space kept for it, ending at w - 76 at the latest.
        const double nameWidth = std::min(std::ceil(gfx::measureText(entry.publicName, nameFont).width), nw);
        auto& pill = own<LeaderboardLabel>(row, Rect(x0 + nameWidth + 6, 11.5, 30, 17), "You",
                                           gfx::Font::system(10, gfx::FontWeight::semibold), gfx::Color::black());
        pill.verticallyCentered = true;
        pill.alignment = gfx::TextAlignment::center;
        pill.maxLines = 1;
        pill.background = gfx::Color::white();
        pill.cornerRadius = 8.5;
    }

    // Has to make the same choice as rowAccessibilityLabel, or the spoken value would differ from
    // the one on screen.
    const std::int64_t value = (overall ? entry.rating : entry.score).value_or(0);
    auto& valueLabel = makeLabel(std::to_string(value), true, row, true, Rect(w - 72, 0, 64, rowHeight), 12);
    valueLabel.alignment = gfx::TextAlignment::right;
    valueLabel.maxLines = 1;
}

}  // namespace lumetto
