#include "Modules/GameCenter/GameCenterBackend.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gamecenter
{
    namespace
    {
        class AbsentBackend final : public GameCenterBackend
        {
          public:
            bool IsSupported() const override { return false; }
            bool IsAuthenticated() const override { return false; }
            PlayerRecord LocalPlayer() const override { return {}; }
            void Authenticate(std::function<void(bool, std::string)> done) override
            {
                done(false, "GameCenter is not supported");
            }
            void LoadFriends(std::function<void(std::vector<PlayerRecord>)>) override {}
            void LoadAchievements(std::function<void(std::vector<AchievementRecord>)> done) override { done({}); }
            void ReportProgress(std::string, double, std::function<void(bool)> done) override { done(false); }
            void
            LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescriptionRecord>)> done) override
            {
                done({});
            }
            void LoadPlayers(std::vector<std::string>, std::function<void(std::vector<PlayerRecord>)> done) override
            {
                done({});
            }
            void ResetAchievements(std::function<void(bool)> done) override { done(false); }
            bool IsUnderage() const override { return false; }
            void ReportScore(int64_t, std::string, std::function<void(bool)> done) override { done(false); }
            void LoadScores(std::string, std::function<void(std::vector<ScoreRecord>)> done) override { done({}); }
            void FetchSavedGames(std::function<void(std::optional<std::vector<SavedGameRecord>>)> done) override
            {
                done(std::nullopt);
            }
            void SaveGame(std::string, std::vector<uint8_t>,
                          std::function<void(std::optional<SavedGameRecord>)> done) override
            {
                done(std::nullopt);
            }
            void LoadGame(SavedGameRecord, std::function<void(std::optional<std::vector<uint8_t>>)> done) override
            {
                done(std::nullopt);
            }
            void DeleteGame(std::string, std::function<void(bool)> done) override { done(false); }
        };

        // A saved game's name becomes a file name: plain names only, so no name reaches
        // outside the sandbox folder.
        bool SafeName(const std::string& name)
        {
            if (name.empty() || name.size() > 128 || name[0] == '.')
                return false;
            for (char c : name)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ' '))
                    return false;
            return true;
        }

        constexpr const char* kDeviceName = "Kolvi Test Device";

        class FakeBackend final : public GameCenterBackend
        {
          public:
            explicit FakeBackend(std::string folder) : m_Folder(std::move(folder))
            {
                mkdir(m_Folder.c_str(), 0755);
                m_Worker = std::thread([this] { Run(); });
            }
            ~FakeBackend() override
            {
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Stopping = true;
                }
                m_Wake.notify_all();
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
                return m_Authenticated ? PlayerRecord{"Kolvi Tester", "G:1000", false} : PlayerRecord{};
            }

            void Authenticate(std::function<void(bool, std::string)> done) override
            {
                Post(
                    [this, done]
                    {
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            m_Authenticated = true;
                        }
                        done(true, std::string());
                    });
            }
            void LoadFriends(std::function<void(std::vector<PlayerRecord>)> done) override
            {
                Post([done] { done({{"Ada", "G:1001", true}, {"Grace", "G:1002", true}}); });
            }
            void LoadAchievements(std::function<void(std::vector<AchievementRecord>)> done) override
            {
                Post(
                    [this, done]
                    {
                        std::lock_guard<std::mutex> lock(m_Mutex);
                        done(m_Achievements);
                    });
            }
            void
            LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescriptionRecord>)> done) override
            {
                Post(
                    [done]
                    {
                        done({{"first.drawing", "First drawing", "You drew a frame.", "Draw a frame.", false, 10},
                              {"first.export", "First film", "You exported a film.", "Export a film.", false, 20}});
                    });
            }
            void LoadPlayers(std::vector<std::string> ids, std::function<void(std::vector<PlayerRecord>)> done) override
            {
                Post(
                    [this, ids, done]
                    {
                        const std::vector<PlayerRecord> known = {
                            {"Kolvi Tester", "G:1000", false}, {"Ada", "G:1001", true}, {"Grace", "G:1002", true}};
                        std::vector<PlayerRecord> found;
                        if (IsAuthenticated())
                            for (const std::string& id : ids)
                                for (const PlayerRecord& p : known)
                                    if (p.playerID == id)
                                        found.push_back(p);
                        done(found);
                    });
            }
            void ReportProgress(std::string identifier, double percent, std::function<void(bool)> done) override
            {
                Post(
                    [this, identifier, percent, done]
                    {
                        bool sent = false;
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            auto it =
                                std::find_if(m_Achievements.begin(), m_Achievements.end(),
                                             [&](const AchievementRecord& a) { return a.identifier == identifier; });
                            if (it == m_Achievements.end())
                            {
                                m_Achievements.push_back({identifier, 0, false, false, 0});
                                it = m_Achievements.end() - 1;
                            }
                            // Only increases are sent, as the service keeps the highest.
                            if (m_Authenticated && it->percentComplete < 100 && percent > it->percentComplete)
                            {
                                it->percentComplete = std::min(percent, 100.0);
                                it->completed = it->percentComplete >= 100;
                                it->lastReportedDate = static_cast<int32_t>(std::time(nullptr));
                                sent = true;
                            }
                        }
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
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            ok = m_Authenticated;
                            if (ok)
                                m_Achievements.clear();
                        }
                        done(ok);
                    });
            }
            bool IsUnderage() const override { return false; }
            void ReportScore(int64_t value, std::string leaderboard, std::function<void(bool)> done) override
            {
                Post(
                    [this, value, leaderboard, done]
                    {
                        bool ok = false;
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            if (m_Authenticated && !leaderboard.empty())
                            {
                                m_Scores.push_back({leaderboard, value, static_cast<int32_t>(std::time(nullptr)),
                                                    std::to_string(value), "G:1000", 0});
                                ok = true;
                            }
                        }
                        done(ok);
                    });
            }
            void LoadScores(std::string leaderboard, std::function<void(std::vector<ScoreRecord>)> done) override
            {
                Post(
                    [this, leaderboard, done]
                    {
                        std::vector<ScoreRecord> scores;
                        {
                            std::lock_guard<std::mutex> lock(m_Mutex);
                            for (const ScoreRecord& s : m_Scores)
                                if (s.leaderboardIdentifier == leaderboard)
                                    scores.push_back(s);
                        }
                        std::stable_sort(scores.begin(), scores.end(),
                                         [](const ScoreRecord& a, const ScoreRecord& b) { return a.value > b.value; });
                        for (size_t i = 0; i < scores.size(); ++i)
                            scores[i].rank = static_cast<int32_t>(i + 1);
                        done(scores);
                    });
            }

            void FetchSavedGames(std::function<void(std::optional<std::vector<SavedGameRecord>>)> done) override
            {
                Post(
                    [this, done]
                    {
                        if (!IsAuthenticated())
                            return done(std::nullopt);
                        std::vector<SavedGameRecord> games;
                        if (DIR* dir = opendir(m_Folder.c_str()))
                        {
                            while (dirent* e = readdir(dir))
                            {
                                std::string name = e->d_name;
                                if (SafeName(name))
                                    games.push_back(RecordOf(name));
                            }
                            closedir(dir);
                        }
                        std::sort(games.begin(), games.end(),
                                  [](const SavedGameRecord& a, const SavedGameRecord& b) { return a.name < b.name; });
                        done(games);
                    });
            }
            void SaveGame(std::string name, std::vector<uint8_t> bytes,
                          std::function<void(std::optional<SavedGameRecord>)> done) override
            {
                Post(
                    [this, name, bytes = std::move(bytes), done]
                    {
                        if (!IsAuthenticated() || !SafeName(name))
                            return done(std::nullopt);
                        std::string path = m_Folder + "/" + name;
                        std::string temp = path + ".saving";
                        {
                            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                            out.write(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<std::streamsize>(bytes.size()));
                            if (!out)
                            {
                                unlink(temp.c_str());
                                return done(std::nullopt);
                            }
                        }
                        // Whole or not at all: the old bytes stay until the new ones are written.
                        if (std::rename(temp.c_str(), path.c_str()) != 0)
                            return done(std::nullopt);
                        done(RecordOf(name));
                    });
            }
            void LoadGame(SavedGameRecord game, std::function<void(std::optional<std::vector<uint8_t>>)> done) override
            {
                Post(
                    [this, game, done]
                    {
                        if (!IsAuthenticated() || !SafeName(game.name) || game.deviceName != kDeviceName)
                            return done(std::nullopt);
                        SavedGameRecord current = RecordOf(game.name);
                        if (std::fabs(current.modificationDate - game.modificationDate) >= 0.01)
                            return done(std::nullopt);
                        std::ifstream in(m_Folder + "/" + game.name, std::ios::binary);
                        if (!in)
                            return done(std::nullopt);
                        done(
                            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
                    });
            }
            void DeleteGame(std::string name, std::function<void(bool)> done) override
            {
                Post([this, name, done]
                     { done(IsAuthenticated() && SafeName(name) && unlink((m_Folder + "/" + name).c_str()) == 0); });
            }

          private:
            SavedGameRecord RecordOf(const std::string& name) const
            {
                struct stat st
                {
                };
                stat((m_Folder + "/" + name).c_str(), &st);
                double when = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
                return {kDeviceName, name, when};
            }

            void Post(std::function<void()> job)
            {
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Jobs.push_back(std::move(job));
                }
                m_Wake.notify_one();
            }

            void Run()
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                while (true)
                {
                    m_Wake.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
                    if (m_Jobs.empty())
                        return;
                    std::function<void()> job = std::move(m_Jobs.front());
                    m_Jobs.pop_front();
                    lock.unlock();
                    job();
                    lock.lock();
                }
            }

            std::string m_Folder;
            mutable std::mutex m_Mutex;
            std::condition_variable m_Wake;
            std::deque<std::function<void()>> m_Jobs;
            bool m_Stopping = false;
            bool m_Authenticated = false;
            std::vector<AchievementRecord> m_Achievements;
            std::vector<ScoreRecord> m_Scores;
            std::thread m_Worker;
        };

        std::unique_ptr<GameCenterBackend>& Current()
        {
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

    GameCenterBackend& Backend()
    {
        return *Current();
    }

    void SetBackend(std::unique_ptr<GameCenterBackend> backend)
    {
        Current() = backend ? std::move(backend) : CreateAbsentBackend();
    }
} // namespace gamecenter
