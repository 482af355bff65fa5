#pragma once
// The game services back end behind the engine's Game Center API: the local player, friends,
// achievements, scores and saved games.
//
// Two back ends exist. The absent one (the default: there is no game service on this
// platform) answers sign-in and saved games with "GameCenter is not supported" and nothing else. The fake
// one, for tests, keeps a player, friends, achievements, scores and saved games (files of a
// sandbox folder) in-process and runs its completions on a thread of its own, as a real
// service would.
//
// Completions may come on any thread: callers hand them to `GameCenterCallbackQueue`, which
// delivers them on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gamecenter
{
    struct PlayerRecord
    {
        std::string alias;
        std::string playerID;
        bool isFriend = false;
    };

    struct AchievementRecord
    {
        std::string identifier;
        double percentComplete = 0;
        bool completed = false;
        bool hidden = false;
        int32_t lastReportedDate = 0;
        // Whether the service shows its banner when the achievement completes (as its last
        // report asked).
        bool showsCompletionBanner = false;
    };

    struct AchievementDescriptionRecord
    {
        std::string identifier;
        std::string title;
        std::string achievedDescription;
        std::string unachievedDescription;
        bool hidden = false;
        int32_t points = 0;
    };

    struct ScoreRecord
    {
        std::string leaderboardIdentifier;
        int64_t value = 0;
        int32_t date = 0;
        std::string formattedValue;
        std::string playerID;
        int32_t rank = 0;
    };

    struct SavedGameRecord
    {
        std::string deviceName;
        std::string name;
        double modificationDate = 0;
    };

    // What the service answered a load with: its records, or the error it failed with (then
    // no records). An empty list is an answer, not a failure.
    template <class Record> struct ServiceAnswer
    {
        std::vector<Record> records;
        std::optional<std::string> error;
    };

    // Whose scores a leaderboard load asks for, and how recent (the service's own values).
    enum class LeaderboardPlayerScope : int32_t
    {
        Global = 0,
        // The local player and the player's friends.
        FriendsOnly = 1,
    };
    enum class LeaderboardTimeScope : int32_t
    {
        Today = 0,
        Week = 1,
        AllTime = 2,
    };
    struct ScoresQuery
    {
        LeaderboardPlayerScope playerScope = LeaderboardPlayerScope::Global;
        LeaderboardTimeScope timeScope = LeaderboardTimeScope::AllTime;
    };

    // A leaderboard's scores, with the leaderboard's title (empty when it has none).
    struct ScoresAnswer : ServiceAnswer<ScoreRecord>
    {
        std::string title;
    };

    // A picture from the service (a player's photo, an achievement's image): its size in points
    // and PNG bytes, or no bytes. A failed load may still bring a picture.
    struct ServiceImage
    {
        bool failed = false;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> png;
    };

    // One call of the sign-in handler. The service first asks for its sign-in view when the
    // player must sign in, then calls again without it once the player has answered.
    struct SignInStep
    {
        bool showsSignInView = false;
        bool authenticated = false;
        std::string error;
    };

    class GameCenterBackend
    {
      public:
        virtual ~GameCenterBackend() = default;

        virtual bool IsSupported() const = 0;
        virtual bool IsAuthenticated() const = 0;
        virtual PlayerRecord LocalPlayer() const = 0;

        // The handler may run several times (see SignInStep), on the service's thread.
        virtual void Authenticate(std::function<void(SignInStep)> handler) = 0;
        // The small photo of a player (the local one included).
        virtual void LoadPhoto(std::string playerID, std::function<void(ServiceImage)> done) = 0;
        // The image of an achievement's description.
        virtual void LoadAchievementImage(std::string identifier, std::function<void(ServiceImage)> done) = 0;
        // Whether the service has its own achievements and leaderboard screens; once one is
        // shown, `closed` runs (any thread) when the player closes it.
        virtual bool HasServiceScreens() const = 0;
        virtual void WatchServiceScreen(std::function<void()> closed) = 0;
        virtual void LoadFriends(std::function<void(std::vector<PlayerRecord>)> done) = 0;
        virtual void LoadAchievements(std::function<void(ServiceAnswer<AchievementRecord>)> done) = 0;
        virtual void
        LoadAchievementDescriptions(std::function<void(ServiceAnswer<AchievementDescriptionRecord>)> done) = 0;
        // The players of those identifiers the service knows, in the order asked; an absent
        // identifier (a script's null) names no player.
        virtual void LoadPlayers(std::vector<std::optional<std::string>> ids,
                                 std::function<void(std::vector<PlayerRecord>)> done) = 0;
        // An absent identifier or leaderboard (a script passed none) is not the empty one: the
        // request fails, as the service refuses it. The service keeps an achievement's highest
        // progress; whether a report is worth sending is the caller's to decide. With
        // `showsCompletionBanner` the service shows its banner if the report completes it.
        virtual void ReportProgress(std::optional<std::string> identifier, double percent, bool showsCompletionBanner,
                                    std::function<void(bool)> done) = 0;
        virtual void ResetAchievements(std::function<void(bool)> done) = 0;
        virtual bool IsUnderage() const = 0;
        virtual void ReportScore(int64_t value, std::optional<std::string> leaderboard,
                                 std::function<void(bool)> done) = 0;
        // The scores of those players, reported in that time, ranked among themselves from 1.
        virtual void LoadScores(std::optional<std::string> leaderboard, ScoresQuery query,
                                std::function<void(ScoresAnswer)> done) = 0;

        // The saved-game requests answer their result, or none (false) and the error they failed
        // with, in the service's words (empty when they succeeded).
        virtual void
        FetchSavedGames(std::function<void(std::optional<std::vector<SavedGameRecord>>, std::string error)> done) = 0;
        virtual void SaveGame(std::string name, std::vector<uint8_t> bytes,
                              std::function<void(std::optional<SavedGameRecord>, std::string error)> done) = 0;
        virtual void LoadGame(SavedGameRecord game,
                              std::function<void(std::optional<std::vector<uint8_t>>, std::string error)> done) = 0;
        virtual void DeleteGame(std::string name, std::function<void(bool, std::string error)> done) = 0;
        // Conflicting versions of one saved game (saved on several devices), and a modified one.
        virtual void SetSavedGameListener(std::function<void(std::vector<SavedGameRecord>)> conflicts,
                                          std::function<void(SavedGameRecord)> modified) = 0;
        // Keeps `bytes` as the one version of the listed games (those of them still current).
        virtual void ResolveConflicts(std::vector<SavedGameRecord> games, std::vector<uint8_t> bytes,
                                      std::function<void(bool, std::string error)> done) = 0;
    };

    // No game service: sign-in fails with "GameCenter is not supported" and saved-game requests
    // fail with that error; friends, other players, achievements, their descriptions and
    // images, progress and score reports, resets and score loads are never answered.
    std::unique_ptr<GameCenterBackend> CreateAbsentBackend();
    // The in-process service of the tests: the player "Kolvi Tester" (G:1000), who signs in
    // through the service's sign-in view the first time; friends Ada (G:1001) and Grace
    // (G:1002); photos for the player and Ada (Grace's fails); two achievements, one with an
    // image; one leaderboard, "board.main" titled "Main board" (loading another fails), holding
    // an old score (800, in 2023) of Noor (G:2000), who is no friend; before
    // sign-in its loads
    // of achievements, their descriptions and scores fail.
    // Saved games are files of `sandboxFolder`; files in its "other-device" folder are versions
    // saved on another device, and saving a game that has one there reports the two as
    // conflicting. Its service screens close as soon as they are shown; its completion banner
    // is the log line "[Service] banner <identifier> completed".
    std::unique_ptr<GameCenterBackend> CreateFakeBackend(std::string sandboxFolder);

    // The back end the engine uses (the absent one until a test installs another). Main thread.
    GameCenterBackend& Backend();
    void SetBackend(std::unique_ptr<GameCenterBackend> backend);
} // namespace gamecenter
