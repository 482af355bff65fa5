/*
 * Holds the one current service object and two implementations of it. The first refuses requests
 * or leaves them unanswered; the second imitates the service inside the process, with scores and
 * achievements in memory and saved games as files under a folder. Its requests become jobs that a
 * worker thread runs one at a time in the order queued, so their callbacks arrive on that thread,
 * not on the caller's. Authenticate has to come first, because score, progress and saved-game
 * requests are refused until it has signed the player in. SetBackend swaps the current object, and
 * null brings the refusing one back.
 */
#include "Modules/GameCenter/GameCenterBackend.h"

#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/Logging/LogAssert.h"

#include "platform/hostkit/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gamecenter
{
    namespace
    {
        constexpr const char* kNotSupported = "GameCenter is not supported";

        // What this class answers, it answers on the caller's thread before the call returns. The
        // other requests drop their callback, so a caller must not wait for one.
        class AbsentBackend final : public GameCenterBackend
        {
          public:
            bool IsSupported() const override { return false; }
            bool IsAuthenticated() const override { return false; }
            PlayerRecord LocalPlayer() const override { return {}; }
            void Authenticate(std::function<void(SignInStep)> handler) override
            {
                // Sign-in ends in this single step: neither flag is set and the text carries the
                // reason.
                handler({false, false, kNotSupported});
            }
            // The leading true marks an answer without a picture; SolidPicture sets it to false.
            // Size 0 by 0 and no bytes go with it.
            void LoadPhoto(std::string, std::function<void(ServiceImage)> done) override { done({true, 0, 0, {}}); }
            // Achievement and leaderboard requests go to no service at all: none of them
            // is ever answered, as none of the friends and players requests is.
            void LoadAchievementImage(std::string, std::function<void(ServiceImage)>) override {}
            bool HasServiceScreens() const override { return false; }
            void WatchServiceScreen(std::function<void()>) override {}
            void SetSavedGameListener(std::function<void(std::vector<SavedGameRecord>)>,
                                      std::function<void(SavedGameRecord)>) override
            {
            }
            void ResolveConflicts(std::vector<SavedGameRecord>, std::vector<uint8_t>,
                                  std::function<void(bool, std::string)> done) override
            {
                done(false, kNotSupported);
            }
            void LoadFriends(std::function<void(std::vector<PlayerRecord>)>) override {}
            void LoadAchievements(std::function<void(ServiceAnswer<AchievementRecord>)>) override {}
            void ReportProgress(std::optional<std::string>, double, bool, std::function<void(bool)>) override {}
            void LoadAchievementDescriptions(std::function<void(ServiceAnswer<AchievementDescriptionRecord>)>) override
            {
            }
            void LoadPlayers(std::vector<std::optional<std::string>>,
                             std::function<void(std::vector<PlayerRecord>)>) override
            {
            }
            void ResetAchievements(std::function<void(bool)>) override {}
            bool IsUnderage() const override { return false; }
            void ReportScore(int64_t, std::optional<std::string>, std::function<void(bool)>) override {}
            void LoadScores(std::optional<std::string>, ScoresQuery, std::function<void(ScoresAnswer)>) override {}
            void
            FetchSavedGames(std::function<void(std::optional<std::vector<SavedGameRecord>>, std::string)> done) override
            {
                // nullopt means the fetch failed, which a caller can tell from an empty list of
                // games.
                done(std::nullopt, kNotSupported);
            }
            void SaveGame(std::string, std::vector<uint8_t>,
                          std::function<void(std::optional<SavedGameRecord>, std::string)> done) override
            {
                done(std::nullopt, kNotSupported);
            }
            void LoadGame(SavedGameRecord,
                          std::function<void(std::optional<std::vector<uint8_t>>, std::string)> done) override
            {
                done(std::nullopt, kNotSupported);
            }
            void DeleteGame(std::string, std::function<void(bool, std::string)> done) override
            {
                done(false, kNotSupported);
            }
        };

        // A saved game's name becomes a file name: plain names only, so no name reaches
        // outside the sandbox folder.
        bool SafeName(const std::string& name)
        {
            // The leading-dot test refuses "." and ".." along with hidden names, while a dot
            // further in, as in "slot1.dat", passes. A name of 128 characters is accepted, one of
            // 129 is not.
            if (name.empty() || name.size() > 128 || name[0] == '.')
                return false;
            // '/' is not among the accepted characters, so "a/b" fails at its second one. The cast
            // is needed because isalnum is undefined for negative char values, which bytes above
            // 127 can be.
            for (char c : name)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ' '))
                    return false;
            return true;
        }

        constexpr const char* kDeviceName = "Kolvi Test Device";
        // The one leaderboard the test service has.
        constexpr const char* kLeaderboard = "board.main";
        constexpr const char* kLeaderboardTitle = "Main board";

        // The local player's friends, and whether a score answers a load's query: the local
        // player and friends for a friends-only load; reported within a day or a week.
        bool IsFriendOrLocalPlayer(const std::string& playerID)
        {
            // These are the local player's id and the two that LoadFriends answers; the lists have
            // to stay in step. G:2000 is known to LoadPlayers but is no friend, so its score drops
            // out of a friends-only load.
            return playerID == "G:1000" || playerID == "G:1001" || playerID == "G:1002";
        }
        bool InScope(const ScoreRecord& score, const ScoresQuery& query, int32_t now)
        {
            if (query.playerScope == LeaderboardPlayerScope::FriendsOnly && !IsFriendOrLocalPlayer(score.playerID))
                return false;
            // 86400 seconds, held in 64 bits like the differences below, so subtracting a date
            // cannot overflow int32_t.
            constexpr int64_t kDay = 24 * 60 * 60;
            switch (query.timeScope)
            {
            case LeaderboardTimeScope::Today:
                // A rolling window, not a calendar day: a score 86399 seconds old still counts,
                // one of 86400 does not. The week works the same way with 604800 seconds.
                return int64_t(now) - score.date < kDay;
            case LeaderboardTimeScope::Week:
                return int64_t(now) - score.date < 7 * kDay;
            case LeaderboardTimeScope::AllTime:
                break;
            }
            return true;
        }

        ScoresAnswer FailedScores(const char* error)
        {
            ScoresAnswer answer;
            answer.error = error;
            return answer;
        }
        constexpr const char* kNotSignedIn =
            "The requested operation could not be completed because local player has not been authenticated.";
        constexpr const char* kOtherDeviceName = "Kolvi Other Device";
        constexpr const char* kOtherDeviceFolder = "other-device";

        // The encoder's write callback. `user` is the vector SolidPicture hands over, and each
        // piece goes after the earlier ones, so the picture is complete however many calls the
        // encoder makes.
        void AppendPngBytes(void* user, const void* bytes, size_t count)
        {
            auto* out = static_cast<std::vector<uint8_t>*>(user);
            const auto* b = static_cast<const uint8_t*>(bytes);
            out->insert(out->end(), b, b + count);
        }

        // A picture of one colour, as the service would send it.
        ServiceImage SolidPicture(int32_t size, uint8_t r, uint8_t g, uint8_t b)
        {
            // Four bytes per pixel: size 48 gives 48 * 48 * 4 = 9216 bytes. Widening each factor
            // first keeps the product out of 32-bit arithmetic.
            std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
            for (size_t i = 0; i < pixels.size(); i += 4)
            {
                pixels[i] = r;
                pixels[i + 1] = g;
                pixels[i + 2] = b;
                pixels[i + 3] = 255;
            }
            // The record has to exist before encoding, since its own `png` member is what the
            // encoder's output is appended to.
            ServiceImage image{false, size, size, {}};
            WritePngToCallback(pixels.data(), uint32_t(size), uint32_t(size), size_t(size) * 4, 4, &image.png,
                               &AppendPngBytes);
            return image;
        }

        bool IsRegularFile(const std::string& path)
        {
            struct stat st
            {
            };
            // A missing path and a folder both give false. ListGames relies on this:
            // "other-device" passes SafeName, and only this test keeps that folder from being
            // listed as a game.
            return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }

        std::string NotAName(const std::string& name)
        {
            return "'" + name + "' is not a saved game's name";
        }

        // Tells whether a record a caller kept still describes the file there now. Dates are
        // compared with a tolerance of about a hundredth of a second: 100.000 and 100.005 match,
        // 100.000 and 100.020 do not. A file rewritten later than that no longer matches the older
        // record.
        bool SameGame(const SavedGameRecord& a, const SavedGameRecord& b)
        {
            return a.deviceName == b.deviceName && a.name == b.name &&
                   std::fabs(a.modificationDate - b.modificationDate) < double(0.01f);
        }

        // m_Mutex guards the queue, the flags, the listeners, the achievements and the scores.
        // Saved-game files need no lock, because only jobs touch them and jobs run one after
        // another. m_Folder is not changed after construction, so it is read without the lock.
        class FakeBackend final : public GameCenterBackend
        {
          public:
            explicit FakeBackend(std::string folder) : m_Folder(std::move(folder))
            {
                // mkdir makes one level only, so the parent folder must exist already. If the
                // folder is there from an earlier run, its games are kept.
                mkdir(m_Folder.c_str(), 0755);
                // Started in the body rather than the initializer list, because Run uses the
                // mutex, the queue and the flags at once and they must all be initialized by then.
                m_Worker = std::thread([this] { Run(); });
            }
            ~FakeBackend() override
            {
                {
                    // Setting the flag under the mutex closes the gap between the worker's test of
                    // it and its going to sleep; otherwise the wake-up could be lost and join
                    // would wait for ever.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Stopping = true;
                }
                m_Wake.notify_all();
                // Run leaves only once the queue is empty, so this waits for the jobs still queued
                // and their callbacks arrive during destruction. A callback must not destroy the
                // backend itself, since a thread cannot join itself.
                m_Worker.join();
            }

            bool IsSupported() const override { return true; }
            bool IsAuthenticated() const override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                return m_Authenticated;
            }
            PlayerRecord LocalPlayer() const override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // Signed out, the caller gets a default record rather than an error.
                return m_Authenticated ? PlayerRecord{"Kolvi Tester", "G:1000", false} : PlayerRecord{};
            }

            // The handler may be called twice. On the first sign-in it hears {true, false}, the
            // view being shown, and in a later job {false, true}, signed in. Once the view has
            // been shown, a call answers with the second step alone.
            void Authenticate(std::function<void(SignInStep)> handler) override
            {
                Post(
                    [this, handler]
                    {
                        bool firstTime;
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            // Test and mark happen under one lock. Nothing clears the mark, so one
                            // backend shows the view at most once; a second call queued before the
                            // player has answered signs in directly.
                            firstTime = !m_Authenticated && !m_ShownSignInView;
                            m_ShownSignInView = true;
                        }
                        if (firstTime)
                        {
                            // The lock's block has ended, so the handler may call IsAuthenticated
                            // or LocalPlayer, which take the same non-recursive mutex.
                            handler({true, false, {}});
                            // The player answers the sign-in view on a later turn of the service.
                            Post(
                                [this, handler]
                                {
                                    // Signing in comes before the handler, so a handler that asks
                                    // IsAuthenticated already gets true.
                                    SignIn();
                                    handler({false, true, {}});
                                });
                            return;
                        }
                        SignIn();
                        handler({false, true, {}});
                    });
            }
            void LoadPhoto(std::string playerID, std::function<void(ServiceImage)> done) override
            {
                Post(
                    [playerID, done]
                    {
                        if (playerID == "G:1000")
                            return done(SolidPicture(48, 224, 96, 32));
                        if (playerID == "G:1001")
                            return done(SolidPicture(32, 32, 96, 224));
                        // Other ids, the friend G:1002 among them, get the answer without a
                        // picture.
                        done({true, 0, 0, {}});
                    });
            }
            void LoadAchievementImage(std::string identifier, std::function<void(ServiceImage)> done) override
            {
                Post(
                    [identifier, done]
                    {
                        if (identifier == "first.drawing")
                            return done(SolidPicture(24, 64, 192, 64));
                        done({true, 0, 0, {}});
                    });
            }
            bool HasServiceScreens() const override { return true; }
            // No screen is really shown: `closed` is queued straight away and runs when the worker
            // reaches it.
            void WatchServiceScreen(std::function<void()> closed) override { Post(std::move(closed)); }
            void SetSavedGameListener(std::function<void(std::vector<SavedGameRecord>)> conflicts,
                                      std::function<void(SavedGameRecord)> modified) override
            {
                // The new pair replaces the old one, and an empty function turns that notice off.
                // A save that has already copied the listeners still calls the earlier ones.
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_ConflictsListener = std::move(conflicts);
                m_ModifiedListener = std::move(modified);
            }
            void ResolveConflicts(std::vector<SavedGameRecord> games, std::vector<uint8_t> bytes,
                                  std::function<void(bool, std::string)> done) override
            {
                Post(
                    [this, games, bytes = std::move(bytes), done]
                    {
                        if (!IsAuthenticated())
                            return done(false, kNotSignedIn);
                        // The versions asked for that are still current become one, with the bytes.
                        std::vector<std::string> names;
                        // A conflict usually lists one name twice, once per device, and the find
                        // keeps it to one entry: "slot1" from both devices is written once. A
                        // record whose file has changed since it was handed out fails SameGame and
                        // adds no name.
                        for (const SavedGameRecord& g : games)
                            if (SafeName(g.name) && SameGame(g, CurrentVersion(g.name, g.deviceName)) &&
                                std::find(names.begin(), names.end(), g.name) == names.end())
                                names.push_back(g.name);
                        // Keeps the text of the first failed write only; the remaining names are
                        // still tried.
                        std::string failed;
                        for (const std::string& name : names)
                        {
                            if (!WriteWhole(m_Folder + "/" + name, bytes) && failed.empty())
                                failed = "the saved game '" + name + "' could not be written";
                            unlink((m_Folder + "/" + kOtherDeviceFolder + "/" + name).c_str());
                        }
                        done(failed.empty(), failed);
                    });
            }
            void LoadFriends(std::function<void(std::vector<PlayerRecord>)> done) override
            {
                Post([done] { done({{"Ada", "G:1001", true}, {"Grace", "G:1002", true}}); });
            }
            void LoadAchievements(std::function<void(ServiceAnswer<AchievementRecord>)> done) override
            {
                Post(
                    [this, done]
                    {
                        std::lock_guard<std::mutex> lock(m_Mutex);
                        if (!m_Authenticated)
                            return done({{}, kNotSignedIn});
                        // An absent error is what marks success, so a player without achievements
                        // gets an empty list and no error.
                        done({m_Achievements, std::nullopt});
                    });
            }
            void
            LoadAchievementDescriptions(std::function<void(ServiceAnswer<AchievementDescriptionRecord>)> done) override
            {
                Post(
                    [this, done]
                    {
                        if (!IsAuthenticated())
                            return done({{}, kNotSignedIn});
                        // Of these two, only "first.drawing" has a picture in
                        // LoadAchievementImage.
                        done({{{"first.drawing", "First drawing", "You drew a frame.", "Draw a frame.", false, 10},
                               {"first.export", "First film", "You exported a film.", "Export a film.", false, 20}},
                              std::nullopt});
                    });
            }
            void LoadPlayers(std::vector<std::optional<std::string>> ids,
                             std::function<void(std::vector<PlayerRecord>)> done) override
            {
                Post(
                    [this, ids, done]
                    {
                        // Who is a friend is the friend list's answer, not the lookup's.
                        const std::vector<PlayerRecord> known = {
                            {"Kolvi Tester", "G:1000"}, {"Ada", "G:1001"}, {"Grace", "G:1002"}, {"Noor", "G:2000"}};
                        // The result follows the order of `ids`. Null and unknown ids are left out
                        // and a repeated id gives a repeated record, so ["G:1001", null, "G:1001"]
                        // yields two records. Callers must match by playerID, not by position.
                        std::vector<PlayerRecord> found;
                        // Signed out, the answer is an empty list, as this callback has no place
                        // for an error.
                        if (IsAuthenticated())
                            for (const std::optional<std::string>& id : ids)
                                for (const PlayerRecord& p : known)
                                    if (id && p.playerID == *id)
                                        found.push_back(p);
                        done(found);
                    });
            }
            void ReportProgress(std::optional<std::string> given, double percent, bool banner,
                                std::function<void(bool)> done) override
            {
                Post(
                    [this, given, percent, banner, done]
                    {
                        // A report without an identifier is answered false before any state is
                        // looked at.
                        if (!given)
                        {
                            done(false);
                            return;
                        }
                        const std::string& identifier = *given;
                        bool sent = false;
                        bool completedNow = false;
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            // A signed-in player's report is taken; the service keeps the highest.
                            sent = m_Authenticated;
                            // The search runs signed in or not, but `it` is dereferenced only when
                            // `sent` is true, and by then it points at a record.
                            auto it =
                                std::find_if(m_Achievements.begin(), m_Achievements.end(),
                                             [&](const AchievementRecord& a) { return a.identifier == identifier; });
                            if (sent && it == m_Achievements.end())
                            {
                                // A first report creates the record at 0 and lets the test below
                                // raise it. push_back may move the vector's storage, so `it` has
                                // to be taken anew.
                                m_Achievements.push_back({identifier, 0, false, false, 0});
                                it = m_Achievements.end() - 1;
                            }
                            // The banner choice follows the latest report, even one that does not
                            // raise the progress.
                            if (sent)
                                it->showsCompletionBanner = banner;
                            // Strictly greater: 50 after 60 changes neither progress nor date, and
                            // a first report of 0 leaves the new record at 0 with date 0.
                            if (sent && percent > it->percentComplete)
                            {
                                // Has to be worked out before `completed` changes. From 60, a
                                // report of 120 gives completedNow true and stores 100. A second
                                // 120 still exceeds 100 and renews the date, but finds the record
                                // completed, so no banner follows.
                                completedNow = !it->completed && percent >= 100;
                                it->percentComplete = std::min(percent, 100.0);
                                it->completed = it->percentComplete >= 100;
                                it->lastReportedDate = static_cast<int32_t>(std::time(nullptr));
                            }
                        }
                        // Logged after the lock is released, and once per completion: the
                        // achievement must be reset before its banner can come again.
                        if (completedNow && banner)
                            LogString(("[Service] banner " + identifier + " completed").c_str());
                        done(sent);
                    });
            }
            void ResetAchievements(std::function<void(bool)> done) override
            {
                Post(
                    [this, done]
                    {
                        bool ok;
                        {
                            // The result is carried out of this block so that `done` runs without
                            // the lock. A signed-out reset clears nothing and answers false.
                            // Scores are not touched by a reset.
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            ok = m_Authenticated;
                            if (ok)
                                m_Achievements.clear();
                        }
                        done(ok);
                    });
            }
            bool IsUnderage() const override { return false; }
            void ReportScore(int64_t value, std::optional<std::string> leaderboard,
                             std::function<void(bool)> done) override
            {
                Post(
                    [this, value, leaderboard, done]
                    {
                        bool ok = false;
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            // A missing or empty leaderboard name is refused. Other names are
                            // accepted here, although LoadScores answers for kLeaderboard alone.
                            if (m_Authenticated && leaderboard && !leaderboard->empty())
                            {
                                // Each report adds a record and replaces none, so one player can
                                // hold several places on the board. The final 0 is a rank not yet
                                // given; LoadScores fills it in on its copies.
                                m_Scores.push_back({*leaderboard, value, static_cast<int32_t>(std::time(nullptr)),
                                                    std::to_string(value), "G:1000", 0});
                                ok = true;
                            }
                        }
                        done(ok);
                    });
            }
            void LoadScores(std::optional<std::string> leaderboard, ScoresQuery query,
                            std::function<void(ScoresAnswer)> done) override
            {
                Post(
                    [this, leaderboard, query, done]
                    {
                        std::vector<ScoreRecord> scores;
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            if (!m_Authenticated)
                                return done(FailedScores(kNotSignedIn));
                            if (!leaderboard || *leaderboard != kLeaderboard)
                                return done(FailedScores("The requested leaderboard does not exist."));
                            // One clock reading serves the whole pass, so all scores are measured
                            // against the same moment.
                            const int32_t now = static_cast<int32_t>(std::time(nullptr));
                            for (const ScoreRecord& s : m_Scores)
                                if (s.leaderboardIdentifier == *leaderboard && InScope(s, query, now))
                                    scores.push_back(s);
                        }
                        // Sorts the copies, highest first, after the lock is released. Being
                        // stable, it keeps equal values in the order they were reported.
                        std::stable_sort(scores.begin(), scores.end(),
                                         [](const ScoreRecord& a, const ScoreRecord& b) { return a.value > b.value; });
                        // Ranks are places within the filtered list, and ties do not share one:
                        // 900, 800, 800 become 1, 2, 3. The same score can therefore rank
                        // differently under another query.
                        for (size_t i = 0; i < scores.size(); ++i)
                            scores[i].rank = static_cast<int32_t>(i + 1);
                        ScoresAnswer answer;
                        answer.records = scores;
                        answer.title = kLeaderboardTitle;
                        done(answer);
                    });
            }

            void
            FetchSavedGames(std::function<void(std::optional<std::vector<SavedGameRecord>>, std::string)> done) override
            {
                Post(
                    [this, done]
                    {
                        if (!IsAuthenticated())
                            return done(std::nullopt, kNotSignedIn);
                        std::vector<SavedGameRecord> games;
                        // Both folders go into one list, told apart by device name, so a game
                        // saved on both devices appears twice.
                        ListGames(m_Folder, kDeviceName, games);
                        ListGames(m_Folder + "/" + kOtherDeviceFolder, kOtherDeviceName, games);
                        // readdir promises no order. Sorting by name and then by device makes the
                        // answer repeatable and puts two versions of one game side by side.
                        std::sort(games.begin(), games.end(),
                                  [](const SavedGameRecord& a, const SavedGameRecord& b)
                                  { return a.name != b.name ? a.name < b.name : a.deviceName < b.deviceName; });
                        done(games, std::string());
                    });
            }
            void SaveGame(std::string name, std::vector<uint8_t> bytes,
                          std::function<void(std::optional<SavedGameRecord>, std::string)> done) override
            {
                Post(
                    [this, name, bytes = std::move(bytes), done]
                    {
                        if (!IsAuthenticated())
                            return done(std::nullopt, kNotSignedIn);
                        if (!SafeName(name))
                            return done(std::nullopt, NotAName(name));
                        if (!WriteWhole(m_Folder + "/" + name, bytes))
                            return done(std::nullopt, "the saved game '" + name + "' could not be written");
                        // Taken from the file after the write, so the date is the one on disk.
                        // LoadGame and ResolveConflicts later compare the record with that date.
                        SavedGameRecord saved = RecordOf(name);
                        // The saver hears first, then the modified listener, then the conflicts
                        // listener, all on the worker thread within this one job.
                        done(saved, std::string());
                        std::function<void(std::vector<SavedGameRecord>)> conflicts;
                        std::function<void(SavedGameRecord)> modified;
                        {
                            // The listeners are copied under the lock and called after it, so they
                            // may call back into the backend, whose methods take this mutex.
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            conflicts = m_ConflictsListener;
                            modified = m_ModifiedListener;
                        }
                        if (modified)
                            modified(saved);
                        // Another device's version of the same name: the two now conflict.
                        const std::string other = m_Folder + "/" + kOtherDeviceFolder + "/" + name;
                        // With "slot1" in both folders, the listener gets this device's new record
                        // first and the other device's second. Saving under a name the other
                        // device lacks raises no conflict.
                        if (conflicts && IsRegularFile(other))
                            conflicts({saved, CurrentVersion(name, kOtherDeviceName)});
                    });
            }
            void LoadGame(SavedGameRecord game,
                          std::function<void(std::optional<std::vector<uint8_t>>, std::string)> done) override
            {
                Post(
                    [this, game, done]
                    {
                        if (!IsAuthenticated())
                            return done(std::nullopt, kNotSignedIn);
                        // A record that names no current game matches none: no bytes, and no error
                        // (the service was not asked to load anything).
                        if (!SafeName(game.name) ||
                            (game.deviceName != kDeviceName && game.deviceName != kOtherDeviceName) ||
                            !SameGame(game, CurrentVersion(game.name, game.deviceName)))
                            return done(std::nullopt, std::string());
                        // Only a regular file, opened without blocking: a FIFO in the game's place
                        // waits for no writer (the service's thread waited for ever).
                        std::string bytes;
                        if (hk::ReadRegularFile(PathOf(game.name, game.deviceName), std::numeric_limits<size_t>::max(),
                                                bytes) != hk::FileReadResult::Read)
                            return done(std::nullopt, "the saved game '" + game.name + "' could not be read");
                        // An empty file gives an empty vector, which differs from the nullopt of a
                        // game that was not loaded.
                        done(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::string());
                    });
            }
            void DeleteGame(std::string name, std::function<void(bool, std::string)> done) override
            {
                Post(
                    [this, name, done]
                    {
                        if (!IsAuthenticated())
                            return done(false, kNotSignedIn);
                        if (!SafeName(name))
                            return done(false, NotAName(name));
                        // Every device's version goes.
                        bool mine = unlink(PathOf(name, kDeviceName).c_str()) == 0;
                        // A statement of its own, because joining both unlinks with || would skip
                        // this one whenever the first succeeded.
                        bool other = unlink(PathOf(name, kOtherDeviceName).c_str()) == 0;
                        // One version removed is enough for success; the error is for a name that
                        // neither device had.
                        done(mine || other, mine || other ? std::string() : "no saved game '" + name + "'");
                    });
            }

          private:
            // Takes m_Mutex itself, so it must be called without it. Nothing sets the flag back: a
            // backend once signed in stays so.
            void SignIn()
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Authenticated = true;
            }

            // Device names other than the second device's lead to the main folder, which is why
            // LoadGame checks the device name first. `name` is joined unchanged and should have
            // passed SafeName.
            std::string PathOf(const std::string& name, const std::string& device) const
            {
                return device == kOtherDeviceName ? m_Folder + "/" + kOtherDeviceFolder + "/" + name
                                                  : m_Folder + "/" + name;
            }

            SavedGameRecord CurrentVersion(const std::string& name, const std::string& device) const
            {
                struct stat st
                {
                };
                // A missing file gets the date -1, so a record listed earlier with a date such as
                // 1700000000 stops matching once its game is deleted.
                if (stat(PathOf(name, device).c_str(), &st) != 0)
                    return {device, name, -1};
                // 1700000000 s and 500000000 ns give 1700000000.5. Doubles of that size lie about
                // 0.00000024 apart, far finer than SameGame's tolerance.
                double when = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
                return {device, name, when};
            }

            SavedGameRecord RecordOf(const std::string& name) const { return CurrentVersion(name, kDeviceName); }

            static void ListGames(const std::string& folder, const char* device, std::vector<SavedGameRecord>& games)
            {
                DIR* dir = opendir(folder.c_str());
                // A folder that cannot be opened adds no games. The second device's folder may
                // well be absent, as the constructor makes only the main one.
                if (dir == nullptr)
                    return;
                while (dirent* e = readdir(dir))
                {
                    std::string name = e->d_name;
                    // ".saving" is the ending WriteWhole gives its temporary files. One left by an
                    // interrupted save would pass SafeName, so it has to be sorted out here.
                    const bool partial = name.size() > 7 && name.compare(name.size() - 7, 7, ".saving") == 0;
                    if (SafeName(name) && !partial && IsRegularFile(folder + "/" + name))
                    {
                        struct stat st
                        {
                        };
                        stat((folder + "/" + name).c_str(), &st);
                        // The date has to be computed just as in CurrentVersion, or records from
                        // this list would not match in SameGame.
                        games.push_back(
                            {device, name,
                             static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9});
                    }
                }
                closedir(dir);
            }

            // Whole or not at all: the old bytes stay until the new ones are written.
            static bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
            {
                // The temporary file sits beside its target, so the rename stays within one file
                // system, where it can replace the old file in one step.
                std::string temp = path + ".saving";
                {
                    // trunc discards what an interrupted save may have left under this name. The
                    // inner block closes the stream before the rename below.
                    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                    if (!out)
                    {
                        unlink(temp.c_str());
                        return false;
                    }
                }
                // rename replaces an existing game at once: whoever opens the path finds the old
                // bytes or the new ones, not a mixture.
                return std::rename(temp.c_str(), path.c_str()) == 0;
            }

            // Takes m_Mutex, so the caller must not hold it. Jobs may call it too, as
            // Authenticate's does, and their new job goes behind those already waiting.
            void Post(std::function<void()> job)
            {
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Jobs.push_back(std::move(job));
                }
                // Notifying after the unlock spares the worker from waking only to wait for the
                // mutex.
                m_Wake.notify_one();
            }

            void Run()
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                while (true)
                {
                    // The condition is tested before sleeping and after each wake-up, so a job
                    // queued before the worker got here is not missed and a spurious wake-up does
                    // no harm.
                    m_Wake.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
                    // An empty queue at this point can only mean m_Stopping. While jobs remain the
                    // loop goes on even when stopping, so accepted requests are still run.
                    if (m_Jobs.empty())
                        return;
                    std::function<void()> job = std::move(m_Jobs.front());
                    m_Jobs.pop_front();
                    // The job runs unlocked, since jobs take the mutex themselves and may post
                    // further ones. Callers can also queue requests while a slow job runs.
                    lock.unlock();
                    job();
                    lock.lock();
                }
            }

            std::string m_Folder;
            // mutable because const methods such as IsAuthenticated lock it.
            mutable std::mutex m_Mutex;
            std::condition_variable m_Wake;
            std::deque<std::function<void()>> m_Jobs;
            bool m_Stopping = false;
            bool m_Authenticated = false;
            bool m_ShownSignInView = false;
            std::function<void(std::vector<SavedGameRecord>)> m_ConflictsListener;
            std::function<void(SavedGameRecord)> m_ModifiedListener;
            std::vector<AchievementRecord> m_Achievements;
            // Noor's score, from 14 November 2023, is neither a friend's nor of this week.
            std::vector<ScoreRecord> m_Scores{{kLeaderboard, 800, 1700000000, "800", "G:2000", 0}};
            // Joined in the destructor's body, before the members its jobs use are destroyed.
            std::thread m_Worker;
        };

        std::unique_ptr<GameCenterBackend>& Current()
        {
            // Made on first use and not deleted, so no destructor runs at exit and late calls to
            // Backend() still find an object. The reference to the pointer itself lets SetBackend
            // assign through it.
            static auto* backend = new std::unique_ptr<GameCenterBackend>(CreateAbsentBackend());
            return *backend;
        }
    } // namespace

    std::unique_ptr<GameCenterBackend> CreateAbsentBackend()
    {
        return std::make_unique<AbsentBackend>();
    }

    std::unique_ptr<GameCenterBackend> CreateFakeBackend(std::string sandboxFolder)
    {
        return std::make_unique<FakeBackend>(std::move(sandboxFolder));
    }

    // The reference holds only until the next SetBackend, which destroys the object; fetch it anew
    // rather than keep it.
    GameCenterBackend& Backend()
    {
        return *Current();
    }

    void SetBackend(std::unique_ptr<GameCenterBackend> backend)
    {
        // The new backend is in place before the old one is destroyed. An old FakeBackend finishes
        // its queue and joins its worker there, so this call can block, and callbacks that run
        // meanwhile reach the new one through Backend().
        Current() = backend ? std::move(backend) : CreateAbsentBackend();
    }
} // namespace gamecenter
