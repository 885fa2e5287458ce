// What the leaderboard page shows and edits: the selected board and its rows, the live player count, the
// player's profile, and the progress and messages of the name and avatar changes. Main thread only; results
// that arrive after a newer request of the same kind are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/LeaderboardService.h"
#include "leaderboard/LeaderboardWire.h"
#include "platform/base/Clock.h"

namespace lumetto {

class LeaderboardModel {
public:
    struct BoardState {
        enum class Kind { loading, loaded, failed };
        Kind kind = Kind::loading;
        std::string message;  // for failed
    };
    struct ProfileState {
        enum class Kind { loading, missing, loaded, failed };
        Kind kind = Kind::loading;
        std::string message;  // for failed
    };
    using TokenProvider = std::function<std::optional<std::string>()>;
    using Now = std::function<Date()>;
    using Done = std::function<void()>;

    static constexpr const char* loadScoresFailed = "Cannot load scores. Try again.";
    static constexpr const char* profileNeedsToken = "Your profile needs a service access token.";
    static constexpr const char* loadProfileFailed = "Cannot load your profile. Try again.";
    static constexpr const char* nameBreaksRule = "Use 3 to 16 letters, numbers, spaces, underscores, or hyphens.";
    static constexpr const char* renameWaitRunning = "You can rename your profile after the date shown.";
    static constexpr const char* saveProfileFailed = "Cannot save your profile. Try again.";
    static constexpr const char* nameInvalid = "This name is invalid. Choose another name.";
    static constexpr const char* nameUnavailable = "This name is unavailable. Choose another name.";
    static constexpr const char* nameNeedsReload = "Cannot save this name. Reload your profile and try again.";
    static constexpr const char* saveAvatarFailed = "Cannot save your avatar. Try again.";

    static constexpr double renameWaitSeconds = 30 * 24 * 3600;

    // "overall" and the nine scored games in catalogue order.
    static const std::vector<std::string>& boardIds();
    // "medium" for the runner's board, "normal" for every other.
    static std::string difficultyFor(const std::string& gameId);

    LeaderboardModel(LeaderboardUIService& service, TokenProvider tokenProvider, Now now);
    ~LeaderboardModel();
    LeaderboardModel(const LeaderboardModel&) = delete;
    LeaderboardModel& operator=(const LeaderboardModel&) = delete;

    std::function<void()> onChange;

    const BoardState& boardState() const { return boardState_; }
    const ProfileState& profileState() const { return profileState_; }
    const std::optional<PlayerProfile>& profile() const { return profile_; }
    const std::vector<LeaderboardEntry>& entries() const { return entries_; }
    const std::string& selectedGameId() const { return selectedGameId_; }
    const std::string& difficulty() const { return difficulty_; }
    const std::vector<std::string>& availableGameIds() const { return availableGameIds_; }
    std::optional<std::int64_t> activePlayerCount() const { return activePlayerCount_; }
    std::int64_t activityWindowMinutes() const { return activityWindowMinutes_; }
    bool isSavingProfile() const { return isSavingProfile_; }
    const std::optional<std::string>& nameError() const { return nameError_; }
    bool isSavingAvatar() const { return isSavingAvatar_; }
    const std::optional<std::string>& avatarError() const { return avatarError_; }
    const std::optional<std::string>& pendingAvatarSeed() const { return pendingAvatarSeed_; }

    // Each operation below calls `done` (when given) once its work has ended, whatever the outcome.
    void reload(Done done = {});
    void selectGame(const std::string& gameId, Done done = {});
    void applyLiveActivity(std::int64_t count);
    void refreshIfShowing(const std::vector<std::string>& gameIds, Done done = {});
    void loadProfile(Done done = {});
    void saveName(const std::string& name, Done done = {});
    void setAvatar(const std::string& seed, Done done = {});
    void saveAvatar(Done done = {});

    // After trimming white space and line breaks: 3 to 16 characters, each an ASCII letter, digit, space,
    // "-" or "_".
    static bool isValidPublicName(std::string_view name);
    // The name with Unicode white space and line breaks removed from both ends.
    static std::string trimmedName(std::string_view name);
    // When the 30-day rename wait ends, while it still runs.
    std::optional<Date> renameUnlockDate() const;
    bool isCurrentPlayer(const LeaderboardEntry& entry) const;
    static std::optional<long> statusCode(const net::ServiceError& error) { return net::statusCode(error); }

private:
    void changed() {
        if (onChange) onChange();
    }
    // Wraps a continuation so that it does nothing once the model is gone.
    template <class F>
    auto guarded(F f);
    void finishProfileSave(Done done);
    // The player ids of the shown rows that are the player's own under the current profile.
    std::set<std::string> ownPlayerIds() const;
    // Changes the player's own rows (by the current profile, or by an id in `formerIds`), so the board shows a
    // saved name or avatar without being loaded again.
    void changeOwnRows(const std::set<std::string>& formerIds, const std::function<void(LeaderboardEntry&)>& change);

    LeaderboardUIService& service_;
    TokenProvider tokenProvider_;
    Now now_;
    BoardState boardState_;
    ProfileState profileState_;
    std::optional<PlayerProfile> profile_;
    std::vector<LeaderboardEntry> entries_;
    std::string selectedGameId_ = "overall";
    std::string difficulty_ = "normal";
    std::vector<std::string> availableGameIds_ = boardIds();
    std::optional<std::int64_t> activePlayerCount_;
    std::int64_t activityWindowMinutes_ = 2;
    bool isSavingProfile_ = false;
    std::optional<std::string> nameError_;
    bool isSavingAvatar_ = false;
    std::optional<std::string> avatarError_;
    std::optional<std::string> pendingAvatarSeed_;
    std::uint64_t boardRequest_ = 0;
    std::uint64_t profileRequest_ = 0;
    std::uint64_t nextRequest_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetto
