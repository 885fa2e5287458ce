/*
 * Holds the state of the leaderboard page and changes it as the service's answers come back,
 * reporting through `onChange`. Board loads and profile work draw numbers from one counter but
 * remember their newest number separately, so a board reload does not make a profile answer stale.
 * An answer compares the number it captured with the newest one before it touches the shown state.
 * Name saves, avatar saves and profile loads do not start while a save is running. A successful
 * save edits the rows already shown instead of fetching the board again.
 */
#include "leaderboard/LeaderboardModel.h"

#include <algorithm>
#include <set>

#include "platform/base/Uuid.h"

namespace lumetto {

using net::ServiceResult;

// Built once, on the first call, and handed out by reference. The list fills `availableGameIds_`
// and is also what selectGame checks against, so a board left out here cannot be selected.
const std::vector<std::string>& LeaderboardModel::boardIds() {
    static const std::vector<std::string> ids{"overall",       "runner",  "snake",    "pong",      "breakout",
                                              "fallingBlocks", "shooter", "twenty48", "solitaire", "wordScramble"};
    return ids;
}

// The result becomes part of the board query: "runner" is asked for with "medium", "snake" with
// "normal".
std::string LeaderboardModel::difficultyFor(const std::string& gameId) {
    return gameId == "runner" ? "medium" : "normal";
}

// The service is kept by reference, so it has to outlive the model. Nothing is requested here;
// both states stay at loading until reload and loadProfile are called.
LeaderboardModel::LeaderboardModel(LeaderboardUIService& service, TokenProvider tokenProvider, Now now)
    : service_(service), tokenProvider_(std::move(tokenProvider)), now_(std::move(now)) {}

LeaderboardModel::~LeaderboardModel() = default;

// The continuations hold a plain `this`, which may be gone when an answer arrives. The weak
// pointer to `alive_` expires with the model, and from then on the whole continuation is skipped,
// its `done` included. The return type is deduced, so this definition has to stand above the
// methods that use it.
template <class F>
auto LeaderboardModel::guarded(F f) {
    return [weak = std::weak_ptr<bool>(alive_), f = std::move(f)](auto&&... args) mutable {
        if (weak.lock()) f(std::forward<decltype(args)>(args)...);
    };
}

namespace {

void call(const LeaderboardModel::Done& done) {
    if (done) done();
}

}  // namespace

void LeaderboardModel::reload(Done done) {
    // Taking a number makes the answers to earlier reloads and quiet refreshes stale. If reload 5
    // is still waiting when reload 6 starts, the answer to 5 no longer matches and only calls its
    // own `done`.
    const auto request = boardRequest_ = nextRequest_++;
    boardState_ = {BoardState::Kind::loading, {}};
    changed();
    service_.fetchSummary(guarded([this, request, done](ServiceResult<LeaderboardSummary> summary) {
        if (request != boardRequest_) return call(done);
        if (!summary.ok()) {
            // A failed load clears the count but leaves `entries_` as it was, so it is the state,
            // not an empty list, that tells of the failure.
            activePlayerCount_.reset();
            boardState_ = {BoardState::Kind::failed, loadScoresFailed};
            changed();
            return call(done);
        }
        activePlayerCount_ = std::max<std::int64_t>(summary.value().activePlayerCount, 0);
        activityWindowMinutes_ = summary.value().activityWindowMinutes;
        difficulty_ = difficultyFor(selectedGameId_);
        // The board is asked for only once the summary has succeeded, and under the same number,
        // so a selection made between the two answers drops this one as well.
        service_.fetchBoard(selectedGameId_, "normal", difficulty_,
                            guarded([this, request, done](ServiceResult<LeaderboardResponse> board) {
                                if (request != boardRequest_) return call(done);
                                if (board.ok()) {
                                    entries_ = std::move(board.value().entries);
                                    boardState_ = {BoardState::Kind::loaded, {}};
                                } else {
                                    // The summary had just set this count. Clearing it leaves the
                                    // same state whichever of the two requests failed.
                                    activePlayerCount_.reset();
                                    boardState_ = {BoardState::Kind::failed, loadScoresFailed};
                                }
                                changed();
                                call(done);
                            }));
    }));
}

void LeaderboardModel::selectGame(const std::string& gameId, Done done) {
    const auto& ids = boardIds();
    // An unknown id changes nothing and sends nothing. Choosing the board already selected still
    // reloads it.
    if (std::find(ids.begin(), ids.end(), gameId) == ids.end()) return call(done);
    selectedGameId_ = gameId;
    difficulty_ = difficultyFor(gameId);
    reload(std::move(done));
}

void LeaderboardModel::applyLiveActivity(std::int64_t count) {
    activePlayerCount_ = std::max<std::int64_t>(count, 0);
    // The call brings a count without a window, so the window returns to 2 minutes, the value the
    // model starts with, in place of what the last summary gave.
    activityWindowMinutes_ = 2;
    changed();
}

void LeaderboardModel::refreshIfShowing(const std::vector<std::string>& gameIds, Done done) {
    if (std::find(gameIds.begin(), gameIds.end(), selectedGameId_) == gameIds.end() ||
        boardState_.kind == BoardState::Kind::loading)
        return call(done);
    // The current number is borrowed instead of a new one taken, so a quiet refresh cannot make a
    // reload stale, while a reload started in the meantime makes this answer drop.
    const auto request = boardRequest_;
    const std::string gameId = selectedGameId_;
    service_.fetchBoard(gameId, "normal", difficulty_,
                        guarded([this, request, gameId, done](ServiceResult<LeaderboardResponse> board) {
                            // A quiet refresh shows nothing when it fails.
                            if (board.ok() && request == boardRequest_ && gameId == selectedGameId_) {
                                entries_ = std::move(board.value().entries);
                                // Success here also replaces an earlier failed state, since the
                                // rows are now good to show.
                                boardState_ = {BoardState::Kind::loaded, {}};
                                changed();
                            }
                            call(done);
                        }));
}

void LeaderboardModel::loadProfile(Done done) {
    // A load started during a save would take a new number, and the save's own answer would then
    // be dropped as stale.
    if (isSavingProfile_ || isSavingAvatar_) return call(done);
    // Numbered before the token is looked up, so a load that ends for want of a token still keeps
    // an older answer from putting a profile back.
    const auto request = profileRequest_ = nextRequest_++;
    auto token = tokenProvider_ ? tokenProvider_() : std::nullopt;
    if (!token) {
        profile_.reset();
        profileState_ = {ProfileState::Kind::failed, profileNeedsToken};
        changed();
        return call(done);
    }
    profileState_ = {ProfileState::Kind::loading, {}};
    changed();
    service_.fetchProfile(*token, guarded([this, request, done](ServiceResult<PlayerProfile> result) {
        if (request != profileRequest_) return call(done);
        if (result.ok()) {
            profile_ = std::move(result.value());
            profileState_ = {ProfileState::Kind::loaded, {}};
        } else if (statusCode(result.error()) == 404) {
            profile_.reset();
            profileState_ = {ProfileState::Kind::missing, {}};
        } else {
            // Unlike a 404, other errors do not say that the profile is missing, so the one
            // already held is kept beside the failed state.
            profileState_ = {ProfileState::Kind::failed, loadProfileFailed};
        }
        changed();
        call(done);
    }));
}

// Each path of saveName that has set `isSavingProfile_` ends here; its early returns come before
// the flag and do not. Callers write their results first, because the change report below is what
// announces them.
void LeaderboardModel::finishProfileSave(Done done) {
    isSavingProfile_ = false;
    changed();
    call(done);
}

// Has to run before `profile_` is replaced. Say the profile has no player id and seed "a", and row
// p1 matches by that seed. After an avatar save the profile has seed "b" and p1 no longer matches,
// but its id in this set still marks it as the player's own.
std::set<std::string> LeaderboardModel::ownPlayerIds() const {
    std::set<std::string> ids;
    for (const auto& entry : entries_)
        if (isCurrentPlayer(entry)) ids.insert(entry.playerId);
    return ids;
}

void LeaderboardModel::changeOwnRows(const std::set<std::string>& formerIds,
                                     const std::function<void(LeaderboardEntry&)>& change) {
    for (auto& entry : entries_)
        if (isCurrentPlayer(entry) || formerIds.count(entry.playerId)) change(entry);
}

void LeaderboardModel::saveName(const std::string& name, Done done) {
    if (isSavingProfile_ || isSavingAvatar_) return call(done);
    const std::string trimmed = trimmedName(name);
    if (!isValidPublicName(trimmed)) {
        nameError_ = nameBreaksRule;
        changed();
        return call(done);
    }
    // While the wait runs, only a different name is refused; sending the current name again goes
    // through.
    if (renameUnlockDate() && (!profile_ || trimmed != profile_->publicName)) {
        nameError_ = renameWaitRunning;
        changed();
        return call(done);
    }
    auto token = tokenProvider_ ? tokenProvider_() : std::nullopt;
    if (!token) {
        nameError_ = saveProfileFailed;
        changed();
        return call(done);
    }
    const auto request = profileRequest_ = nextRequest_++;
    isSavingProfile_ = true;
    nameError_.reset();
    changed();

    // A refusal: 409 means taken, or the rename wait the service knows of; a fresh read tells which.
    auto refused = [this, request, token = *token, done](const net::ServiceError& error) {
        auto status = statusCode(error);
        if (status == 409) {
            service_.fetchProfile(token, guarded([this, request, done](ServiceResult<PlayerProfile> again) {
                                      if (request == profileRequest_) {
                                          if (again.ok()) {
                                              profile_ = std::move(again.value());
                                              profileState_ = {ProfileState::Kind::loaded, {}};
                                              // renameUnlockDate reads the profile stored two
                                              // lines above, so a rename this model did not know
                                              // of is noticed here.
                                              nameError_ = renameUnlockDate() ? renameWaitRunning : nameUnavailable;
                                          } else {
                                              // A 404 means there is no profile that could be
                                              // waiting, which leaves the name as the reason.
                                              // Other errors leave the reason open.
                                              nameError_ =
                                                  statusCode(again.error()) == 404 ? nameUnavailable : nameNeedsReload;
                                          }
                                      }
                                      finishProfileSave(done);
                                  }));
            return;
        }
        // An error without a status compares unequal to 400 and gets the general message.
        nameError_ = status == 400 ? nameInvalid : saveProfileFailed;
        finishProfileSave(done);
    };
    // The answer to updateName carries no profile, so a second read fetches what the service now
    // holds. The save counts as running until that read has ended.
    service_.updateName(
        trimmed, *token, guarded([this, request, token = *token, trimmed, refused, done](ServiceResult<std::monostate> saved) {
            if (request != profileRequest_) return finishProfileSave(done);
            if (!saved.ok()) return refused(saved.error());
            service_.fetchProfile(token, guarded([this, request, trimmed, done](ServiceResult<PlayerProfile> read) {
                                      if (request != profileRequest_) return finishProfileSave(done);
                                      const std::set<std::string> formerIds = ownPlayerIds();
                                      if (!read.ok()) {
                                          // The service took the name; only the fresh read failed. The
                                          // profile shown carries the saved name, and a first profile, of
                                          // which nothing else is known yet, is read again later.
                                          if (profile_) {
                                              profile_->publicName = trimmed;
                                              changeOwnRows(formerIds, [&](LeaderboardEntry& entry) {
                                                  entry.publicName = trimmed;
                                              });
                                          } else {
                                              profileState_ = {ProfileState::Kind::failed, loadProfileFailed};
                                          }
                                          return finishProfileSave(done);
                                      }
                                      profile_ = std::move(read.value());
                                      profileState_ = {ProfileState::Kind::loaded, {}};
                                      changeOwnRows(formerIds, [this](LeaderboardEntry& entry) {
                                          entry.publicName = profile_->publicName;
                                      });
                                      finishProfileSave(done);
                                  }));
        }));
}

// The seed is stored first because saveAvatar takes it from there. It stays pending if the save
// cannot start or fails.
void LeaderboardModel::setAvatar(const std::string& seed, Done done) {
    pendingAvatarSeed_ = seed;
    saveAvatar(std::move(done));
}

void LeaderboardModel::saveAvatar(Done done) {
    if (isSavingProfile_ || isSavingAvatar_ || !profile_) return call(done);
    auto token = tokenProvider_ ? tokenProvider_() : std::nullopt;
    if (!token) {
        avatarError_ = saveAvatarFailed;
        changed();
        return call(done);
    }
    // With no seed pending, a new random one is made. It is stored before sending, so a retry
    // after a failure repeats it instead of picking another avatar.
    const std::string seed = pendingAvatarSeed_ ? *pendingAvatarSeed_ : newUuid();
    pendingAvatarSeed_ = seed;
    const auto request = profileRequest_ = nextRequest_++;
    isSavingAvatar_ = true;
    avatarError_.reset();
    changed();
    service_.updateAvatar(seed, *token, guarded([this, request, done](ServiceResult<PlayerProfile> result) {
                              if (request == profileRequest_) {
                                  if (result.ok()) {
                                      const std::set<std::string> formerIds = ownPlayerIds();
                                      profile_ = std::move(result.value());
                                      profileState_ = {ProfileState::Kind::loaded, {}};
                                      changeOwnRows(formerIds, [this](LeaderboardEntry& entry) {
                                          entry.avatarSeed = profile_->avatarSeed;
                                      });
                                      pendingAvatarSeed_.reset();
                                  } else {
                                      // The seed stays pending so the next attempt sends the same one.
                                      avatarError_ = saveAvatarFailed;
                                  }
                              }
                              // Cleared even when the number no longer matches; otherwise later
                              // saves and profile loads would be turned away for good.
                              isSavingAvatar_ = false;
                              changed();
                              call(done);
                          }));
}

namespace {

// Decodes the scalar starting at `at`; nothing for invalid UTF-8.
std::optional<char32_t> scalarAt(std::string_view text, std::size_t at, std::size_t& length) {
    // `at` must lie inside the text, as this byte is read without a check.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // The lead byte gives the length. A continuation byte, 0x80 to 0xBF, cannot start a scalar and
    // yields 0; leads above 0xF4 would go past U+10FFFF.
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
    // The shift keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
    // the bytes C2 A0 this gives 2, and the loop makes (2 << 6) | 0x20 = 0xA0, the no-break space.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    return value;
}

// The white-space and line-break scalars of Unicode.
bool isWhiteSpaceOrNewline(char32_t c) {
    // U+200B lies just past the 0x2000 to 0x200A range, so it is not trimmed, and
    // isValidPublicName then refuses the name.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string LeaderboardModel::trimmedName(std::string_view name) {
    // Scalar boundaries, so a trailing multi-byte space is removed whole.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = 0; at < name.size();) {
        std::size_t length = 1;
        auto scalar = scalarAt(name, at, length);
        if (!scalar) return std::string(name);  // not UTF-8: left as it is, and the name rule refuses it
        spans.push_back({at, length});
        at += length;
    }
    // `first` and `last` bound a half-open range of spans. Each span was decoded once above, so
    // decoding it again in `isSpace` gives a value.
    std::size_t first = 0, last = spans.size();
    auto isSpace = [&](std::size_t i) {
        std::size_t length = 0;
        return isWhiteSpaceOrNewline(*scalarAt(name, spans[i].first, length));
    };
    while (first < last && isSpace(first)) ++first;
    while (last > first && isSpace(last - 1)) --last;
    // A blank or empty name ends here; below, `last - 1` needs at least one span left.
    if (first == last) return {};
    // For a space, "Ann" and a two-byte no-break space, the spans kept start at bytes 1, 2 and 3.
    // The length is 3 + 1 - 1 = 3, which leaves "Ann".
    return std::string(
        name.substr(spans[first].first, spans[last - 1].first + spans[last - 1].second - spans[first].first));
}

bool LeaderboardModel::isValidPublicName(std::string_view name) {
    // Trims for itself, so callers may pass raw input: " Al " counts as 2 characters and fails.
    // Spaces inside the name are allowed.
    const std::string trimmed = trimmedName(name);
    // Every allowed character is one ASCII byte, so bytes count characters here.
    if (trimmed.size() < 3 || trimmed.size() > 16) return false;
    return std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
               c == '_';
    });
}

std::optional<Date> LeaderboardModel::renameUnlockDate() const {
    if (!profile_ || !profile_->renamedAt) return std::nullopt;
    auto renamed = leaderboardwire::parseDate(*profile_->renamedAt, true);
    // A date that cannot be read counts as no wait, which leaves the decision to the service.
    if (!renamed) return std::nullopt;
    const Date unlock = renamed->addingSeconds(renameWaitSeconds);
    // At the exact moment of unlocking the wait is already over. The wait is 30 * 24 * 3600 =
    // 2,592,000 seconds.
    if (!(unlock > now_())) return std::nullopt;
    return unlock;
}

bool LeaderboardModel::isCurrentPlayer(const LeaderboardEntry& entry) const {
    if (!profile_) return false;
    // When the profile has a player id, it alone decides. The avatar seed is only a stand-by for
    // profiles without one, and it matches each row that has the same seed.
    if (profile_->playerId) return entry.playerId == *profile_->playerId;
    return entry.avatarSeed == profile_->avatarSeed;
}

}  // namespace lumetto
