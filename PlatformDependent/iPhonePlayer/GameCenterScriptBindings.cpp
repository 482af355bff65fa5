#include "PlatformDependent/iPhonePlayer/GameCenterScriptBindings.h"

#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

namespace
{
    constexpr const char* kPlatformClass = "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform";

    // A static method of the managed platform class, looked up at every call.
    ScriptingMethodPtr PlatformMethod(const char* name, int argumentCount)
    {
        MonoManager* mono = GetMonoManagerPtr();
        ScriptingClassPtr klass =
            mono != nullptr ? mono->FindClassInAssembly("KolviEngine.GameCenterModule.dll",
                                                        "KolviEngine.SocialPlatforms.GameCenter", "GameCenterPlatform")
                            : nullptr;
        return klass != nullptr ? ScriptingClassFindMethodByName(klass, name, argumentCount) : nullptr;
    }

    std::string FullName(const char* method)
    {
        return std::string(kPlatformClass) + "::" + method;
    }

    // Keeps a managed callback object alive until its result has been delivered.
    std::shared_ptr<ScriptingGCHandle> Hold(ScriptingObjectPtr object)
    {
        auto handle = std::make_shared<ScriptingGCHandle>();
        handle->AcquireStrong(object);
        return handle;
    }

    void DeliverAuthentication(bool ok, const std::string& error)
    {
        std::string name = FullName("AuthenticateCallbackWrapper");
        ModuleMethodInvocation call(PlatformMethod("AuthenticateCallbackWrapper", 2), name.c_str());
        call.Arguments().AddInt(ok ? 1 : 0);
        if (ok)
            call.Arguments().AddStringObject(nullptr);
        else
            call.Arguments().AddString(error.c_str());
        call.Invoke();
    }

    void GameCenterPlatform_Authenticate()
    {
        // Every answer, also the back end's immediate one, reaches managed code from the
        // queue on the main thread.
        gamecenter::Backend().Authenticate(
            [](bool ok, std::string error)
            { gamecenter::QueueCallback([ok, error] { DeliverAuthentication(ok, error); }); });
    }

    int32_t GameCenterPlatform_GetAuthenticated()
    {
        return gamecenter::Backend().IsAuthenticated() ? 1 : 0;
    }

    ScriptingStringPtr GameCenterPlatform_Internal_UserName()
    {
        std::string alias = gamecenter::Backend().LocalPlayer().alias;
        return ScriptingStringNewLength(alias.data(), alias.size());
    }

    ScriptingStringPtr GameCenterPlatform_Internal_UserID()
    {
        std::string id = gamecenter::Backend().LocalPlayer().playerID;
        return ScriptingStringNewLength(id.data(), id.size());
    }

    void GameCenterPlatform_InternalReportScore(int64_t score, ScriptingStringPtr board, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        std::string category = board != nullptr ? ScriptingStringToCoreString(board).c_str() : std::string();
        gamecenter::Backend().ReportScore(score, category,
                                          [held](bool ok)
                                          {
                                              gamecenter::QueueCallback(
                                                  [held, ok]
                                                  {
                                                      std::string name = FullName("ScoreCallbackWrapper");
                                                      ModuleMethodInvocation call(
                                                          PlatformMethod("ScoreCallbackWrapper", 2), name.c_str());
                                                      call.Arguments().AddObject(held->Resolve());
                                                      call.Arguments().AddInt(ok ? 1 : 0);
                                                      call.Invoke();
                                                  });
                                          });
    }

    ScriptingClassPtr PlatformStruct(const char* name)
    {
        MonoManager* mono = GetMonoManagerPtr();
        return mono != nullptr ? mono->FindClassInAssembly("KolviEngine.GameCenterModule.dll",
                                                           "KolviEngine.SocialPlatforms.GameCenter", name)
                               : nullptr;
    }

    ScriptingStringPtr NewString(const std::string& s)
    {
        return ScriptingStringNewLength(s.data(), s.size());
    }

    // The records of the managed side, field for field.
    struct GcUserProfileData
    {
        ScriptingStringPtr userName;
        ScriptingStringPtr userID;
        int32_t isFriend;
        ScriptingObjectPtr image;
    };

    struct GcScoreData
    {
        ScriptingStringPtr category;
        uint32_t valueLow;
        int32_t valueHigh;
        int32_t date;
        ScriptingStringPtr formattedValue;
        ScriptingStringPtr playerID;
        int32_t rank;
    };

    void InvokeWithCallbackAndInt(const char* method, const std::shared_ptr<ScriptingGCHandle>& held, int32_t value)
    {
        std::string name = FullName(method);
        ModuleMethodInvocation call(PlatformMethod(method, 2), name.c_str());
        call.Arguments().AddObject(held->Resolve());
        call.Arguments().AddInt(value);
        call.Invoke();
    }

    void GameCenterPlatform_InternalReportProgress(ScriptingStringPtr id, double progress, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        std::string identifier = id != nullptr ? ScriptingStringToCoreString(id).c_str() : std::string();
        gamecenter::Backend().ReportProgress(
            identifier, progress,
            [held](bool ok) {
                gamecenter::QueueCallback([held, ok]
                                          { InvokeWithCallbackAndInt("ProgressCallbackWrapper", held, ok ? 1 : 0); });
            });
    }

    void GameCenterPlatform_InternalLoadScores(ScriptingStringPtr board, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        std::string category = board != nullptr ? ScriptingStringToCoreString(board).c_str() : std::string();
        gamecenter::Backend().LoadScores(
            category,
            [held](std::vector<gamecenter::ScoreRecord> scores)
            {
                gamecenter::QueueCallback(
                    [held, scores]
                    {
                        ScriptingClassPtr klass = PlatformStruct("GcScoreData");
                        ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, int(sizeof(GcScoreData)),
                                                                                       int64_t(scores.size()))
                                                                   : nullptr;
                        for (size_t i = 0; array != nullptr && i < scores.size(); ++i)
                        {
                            auto* e = static_cast<GcScoreData*>(
                                ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(GcScoreData))));
                            const gamecenter::ScoreRecord& r = scores[i];
                            ScriptingStoreRef(reinterpret_cast<void**>(&e->category),
                                              NewString(r.leaderboardIdentifier));
                            e->valueLow = uint32_t(uint64_t(r.value) & 0xFFFFFFFFu);
                            e->valueHigh = int32_t(uint64_t(r.value) >> 32);
                            e->date = r.date;
                            ScriptingStoreRef(reinterpret_cast<void**>(&e->formattedValue),
                                              NewString(r.formattedValue));
                            ScriptingStoreRef(reinterpret_cast<void**>(&e->playerID), NewString(r.playerID));
                            e->rank = r.rank;
                        }
                        std::string name = FullName("ScoreLoaderCallbackWrapper");
                        ModuleMethodInvocation call(PlatformMethod("ScoreLoaderCallbackWrapper", 2), name.c_str());
                        call.Arguments().AddObject(held->Resolve());
                        call.Arguments().AddArray(array);
                        call.Invoke();
                    });
            });
    }

    void GameCenterPlatform_LoadFriends(ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        gamecenter::Backend().LoadFriends(
            [held](std::vector<gamecenter::PlayerRecord> friends)
            {
                gamecenter::QueueCallback(
                    [held, friends]
                    {
                        {
                            std::string name = FullName("ClearFriends");
                            ModuleMethodInvocation call(PlatformMethod("ClearFriends", 1), name.c_str());
                            call.Arguments().AddInt(int32_t(friends.size()));
                            call.Invoke();
                        }
                        for (size_t i = 0; i < friends.size(); ++i)
                        {
                            GcUserProfileData data{NewString(friends[i].alias), NewString(friends[i].playerID),
                                                   friends[i].isFriend ? 1 : 0, nullptr};
                            std::string name = FullName("SetFriends");
                            ModuleMethodInvocation call(PlatformMethod("SetFriends", 2), name.c_str());
                            call.Arguments().AddStruct(&data);
                            call.Arguments().AddInt(int32_t(i));
                            call.Invoke();
                        }
                        InvokeWithCallbackAndInt("TriggerFriendsCallbackWrapper", held, 1);
                    });
            });
    }

    struct GcAchievementData
    {
        ScriptingStringPtr identifier;
        double percentCompleted;
        int32_t completed;
        int32_t hidden;
        int32_t lastReportedDate;
    };

    // Whether the service shows its own banner when an achievement completes (kept for a
    // service that has one).
    bool g_ShowCompletionBanner = false;

    void GameCenterPlatform_InternalLoadAchievements(ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        gamecenter::Backend().LoadAchievements(
            [held](std::vector<gamecenter::AchievementRecord> achievements)
            {
                gamecenter::QueueCallback(
                    [held, achievements]
                    {
                        ScriptingClassPtr klass = PlatformStruct("GcAchievementData");
                        ScriptingArrayPtr array =
                            klass != nullptr
                                ? ScriptingArrayNew(klass, int(sizeof(GcAchievementData)), int64_t(achievements.size()))
                                : nullptr;
                        for (size_t i = 0; array != nullptr && i < achievements.size(); ++i)
                        {
                            auto* e = static_cast<GcAchievementData*>(
                                ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(GcAchievementData))));
                            const gamecenter::AchievementRecord& a = achievements[i];
                            ScriptingStoreRef(reinterpret_cast<void**>(&e->identifier), NewString(a.identifier));
                            e->percentCompleted = a.percentComplete;
                            e->completed = a.completed ? 1 : 0;
                            e->hidden = a.hidden ? 1 : 0;
                            e->lastReportedDate = a.lastReportedDate;
                        }
                        std::string name = FullName("AchievementCallbackWrapper");
                        ModuleMethodInvocation call(PlatformMethod("AchievementCallbackWrapper", 2), name.c_str());
                        call.Arguments().AddObject(held->Resolve());
                        call.Arguments().AddArray(array);
                        call.Invoke();
                    });
            });
    }

    void GameCenterPlatform_ResetAllAchievements()
    {
        gamecenter::Backend().ResetAchievements(
            [](bool ok)
            {
                gamecenter::QueueCallback(
                    [ok]
                    {
                        std::string name = FullName("TriggerResetAchievementCallback");
                        ModuleMethodInvocation call(PlatformMethod("TriggerResetAchievementCallback", 1), name.c_str());
                        call.Arguments().AddInt(ok ? 1 : 0);
                        call.Invoke();
                    });
            });
    }

    void GameCenterPlatform_ShowDefaultAchievementBanner(int32_t value)
    {
        g_ShowCompletionBanner = value != 0;
    }

    int32_t GameCenterPlatform_GetIsUnderage()
    {
        return gamecenter::Backend().IsUnderage() ? 1 : 0;
    }

    struct GcAchievementDescriptionData
    {
        ScriptingStringPtr identifier;
        ScriptingStringPtr title;
        ScriptingObjectPtr image;
        ScriptingStringPtr achievedDescription;
        ScriptingStringPtr unachievedDescription;
        int32_t hidden;
        int32_t points;
    };

    void InvokeWithInt(const char* method, int32_t value)
    {
        std::string name = FullName(method);
        ModuleMethodInvocation call(PlatformMethod(method, 1), name.c_str());
        call.Arguments().AddInt(value);
        call.Invoke();
    }

    void InvokeWithCallback(const char* method, const std::shared_ptr<ScriptingGCHandle>& held)
    {
        std::string name = FullName(method);
        ModuleMethodInvocation call(PlatformMethod(method, 1), name.c_str());
        call.Arguments().AddObject(held->Resolve());
        call.Invoke();
    }

    void GameCenterPlatform_Internal_LoadUsers(ScriptingArrayPtr ids, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        std::vector<std::string> wanted;
        const int32_t n = ids != nullptr ? ScriptingArrayLength(ids) : 0;
        for (int32_t i = 0; i < n; ++i)
        {
            auto* element = static_cast<ScriptingStringPtr*>(ScriptingArrayElementPtr(ids, i, int32_t(sizeof(void*))));
            wanted.push_back(ScriptingStringToCoreString(*element).c_str());
        }
        // No identifiers: the trigger comes at once, without a user list.
        if (wanted.empty())
        {
            gamecenter::QueueCallback([held] { InvokeWithCallback("TriggerUsersCallbackWrapper", held); });
            return;
        }
        gamecenter::Backend().LoadPlayers(
            wanted,
            [held](std::vector<gamecenter::PlayerRecord> players)
            {
                gamecenter::QueueCallback(
                    [held, players]
                    {
                        if (!players.empty())
                        {
                            InvokeWithInt("ClearUsers", int32_t(players.size()));
                            for (size_t i = 0; i < players.size(); ++i)
                            {
                                GcUserProfileData data{NewString(players[i].alias), NewString(players[i].playerID),
                                                       players[i].isFriend ? 1 : 0, nullptr};
                                std::string name = FullName("SetUser");
                                ModuleMethodInvocation call(PlatformMethod("SetUser", 2), name.c_str());
                                call.Arguments().AddStruct(&data);
                                call.Arguments().AddInt(int32_t(i));
                                call.Invoke();
                            }
                        }
                        InvokeWithCallback("TriggerUsersCallbackWrapper", held);
                    });
            });
    }

    void GameCenterPlatform_InternalLoadAchievementDescriptions(ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        gamecenter::Backend().LoadAchievementDescriptions(
            [held](std::vector<gamecenter::AchievementDescriptionRecord> list)
            {
                gamecenter::QueueCallback(
                    [held, list]
                    {
                        InvokeWithInt("ClearAchievementDescriptions", int32_t(list.size()));
                        for (size_t i = 0; i < list.size(); ++i)
                        {
                            const gamecenter::AchievementDescriptionRecord& d = list[i];
                            GcAchievementDescriptionData data{NewString(d.identifier),
                                                              NewString(d.title),
                                                              nullptr,
                                                              NewString(d.achievedDescription),
                                                              NewString(d.unachievedDescription),
                                                              d.hidden ? 1 : 0,
                                                              d.points};
                            std::string name = FullName("SetAchievementDescription");
                            ModuleMethodInvocation call(PlatformMethod("SetAchievementDescription", 2), name.c_str());
                            call.Arguments().AddStruct(&data);
                            call.Arguments().AddInt(int32_t(i));
                            call.Invoke();
                        }
                        InvokeWithCallback("TriggerAchievementDescriptionCallback", held);
                    });
            });
    }

    // The native side of one managed GcLeaderboard's load. The completion holds the shared
    // state, so a leaderboard disposed while loading hears nothing.
    struct LeaderboardState
    {
        std::shared_ptr<ScriptingGCHandle> leaderboard;
        std::atomic<bool> loading{true};
        std::atomic<bool> disposed{false};
    };
    struct GcLeaderboardRecord
    {
        std::shared_ptr<LeaderboardState> state;
    };

    ScriptingArrayPtr ScoresToManaged(const std::vector<gamecenter::ScoreRecord>& scores);

    void InvokeOn(ScriptingObjectPtr target, const char* method, void (*add)(ScriptingArguments&, void*), void* value)
    {
        ScriptingClassPtr klass = PlatformStruct("GcLeaderboard");
        ScriptingMethodPtr m = klass != nullptr ? ScriptingClassFindMethodByName(klass, method, 1) : nullptr;
        std::string name = std::string("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::") + method;
        ModuleMethodInvocation call(target, m, name.c_str());
        add(call.Arguments(), value);
        call.Invoke();
    }

    void* GcLeaderboard_LoadScores(ScriptingObjectPtr leaderboard, ScriptingStringPtr category, int32_t from,
                                   int32_t count, ScriptingArrayPtr, int32_t, int32_t, ScriptingObjectPtr callback)
    {
        auto* record = new GcLeaderboardRecord{std::make_shared<LeaderboardState>()};
        record->state->leaderboard = Hold(leaderboard);
        std::shared_ptr<LeaderboardState> state = record->state;
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        std::string board = category != nullptr ? ScriptingStringToCoreString(category).c_str() : std::string();
        gamecenter::Backend().LoadScores(
            board,
            [state, held, board, from, count](std::vector<gamecenter::ScoreRecord> all)
            {
                gamecenter::QueueCallback(
                    [state, held, board, from, count, all]
                    {
                        state->loading.store(false);
                        if (state->disposed.load())
                            return;
                        // Ranks are 1-based; the range names the first rank and how many.
                        std::vector<gamecenter::ScoreRecord> range;
                        for (const gamecenter::ScoreRecord& r : all)
                            if (r.rank >= std::max(1, from) && r.rank < std::max(1, from) + std::max(0, count))
                                range.push_back(r);
                        ScriptingObjectPtr target = state->leaderboard->Resolve();
                        if (target != nullptr)
                        {
                            ScriptingArrayPtr scores = ScoresToManaged(range);
                            InvokeOn(
                                target, "SetScores",
                                [](ScriptingArguments& a, void* v) { a.AddArray(static_cast<ScriptingArrayPtr>(v)); },
                                scores);
                            const std::string player = gamecenter::Backend().LocalPlayer().playerID;
                            for (const gamecenter::ScoreRecord& r : all)
                                if (r.playerID == player)
                                {
                                    GcScoreData mine{NewString(r.leaderboardIdentifier),
                                                     uint32_t(uint64_t(r.value) & 0xFFFFFFFFu),
                                                     int32_t(uint64_t(r.value) >> 32),
                                                     r.date,
                                                     NewString(r.formattedValue),
                                                     NewString(r.playerID),
                                                     r.rank};
                                    InvokeOn(
                                        target, "SetLocalScore", [](ScriptingArguments& a, void* v) { a.AddStruct(v); },
                                        &mine);
                                    break;
                                }
                            uint32_t total = uint32_t(all.size());
                            InvokeOn(
                                target, "SetMaxRange",
                                [](ScriptingArguments& a, void* v) { a.AddInt(int32_t(*static_cast<uint32_t*>(v))); },
                                &total);
                            ScriptingStringPtr title = NewString(board);
                            InvokeOn(
                                target, "SetTitle",
                                [](ScriptingArguments& a, void* v)
                                { a.AddStringObject(static_cast<ScriptingStringPtr>(v)); },
                                title);
                        }
                        InvokeWithCallbackAndInt("LeaderboardCallbackWrapper", held, 1);
                    });
            });
        return record;
    }

    int32_t GcLeaderboard_Loading(void* record)
    {
        return record != nullptr && static_cast<GcLeaderboardRecord*>(record)->state->loading.load() ? 1 : 0;
    }

    void GcLeaderboard_Dispose(void* record)
    {
        if (record == nullptr)
            return;
        auto* r = static_cast<GcLeaderboardRecord*>(record);
        r->state->disposed.store(true);
        delete r;
    }

    ScriptingArrayPtr ScoresToManaged(const std::vector<gamecenter::ScoreRecord>& scores)
    {
        ScriptingClassPtr klass = PlatformStruct("GcScoreData");
        ScriptingArrayPtr array =
            klass != nullptr ? ScriptingArrayNew(klass, int(sizeof(GcScoreData)), int64_t(scores.size())) : nullptr;
        for (size_t i = 0; array != nullptr && i < scores.size(); ++i)
        {
            auto* e =
                static_cast<GcScoreData*>(ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(GcScoreData))));
            const gamecenter::ScoreRecord& r = scores[i];
            ScriptingStoreRef(reinterpret_cast<void**>(&e->category), NewString(r.leaderboardIdentifier));
            e->valueLow = uint32_t(uint64_t(r.value) & 0xFFFFFFFFu);
            e->valueHigh = int32_t(uint64_t(r.value) >> 32);
            e->date = r.date;
            ScriptingStoreRef(reinterpret_cast<void**>(&e->formattedValue), NewString(r.formattedValue));
            ScriptingStoreRef(reinterpret_cast<void**>(&e->playerID), NewString(r.playerID));
            e->rank = r.rank;
        }
        return array;
    }

    // No photos arrive from the services of this platform: the managed side makes the
    // placeholder.
    ScriptingObjectPtr GameCenterPlatform_GetUserImage()
    {
        return nullptr;
    }

    // This platform has no achievement or leaderboard screens of the service: nothing shows,
    // and the application keeps its focus.
    void GameCenterPlatform_Internal_ShowAchievementsUI() {}
    void GameCenterPlatform_Internal_ShowLeaderboardUI() {}
    void GameCenterPlatform_ShowSpecificLeaderboardUI(ScriptingStringPtr, int32_t) {}

    void RegisterGameCenterInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate",
                             &GameCenterPlatform_Authenticate);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated",
                             &GameCenterPlatform_GetAuthenticated);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName",
                             &GameCenterPlatform_Internal_UserName);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID",
                             &GameCenterPlatform_Internal_UserID);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore",
                             &GameCenterPlatform_InternalReportScore);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportProgress",
                             &GameCenterPlatform_InternalReportProgress);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadScores",
                             &GameCenterPlatform_InternalLoadScores);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends",
                             &GameCenterPlatform_LoadFriends);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievements",
                             &GameCenterPlatform_InternalLoadAchievements);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements",
                             &GameCenterPlatform_ResetAllAchievements);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowDefaultAchievementBanner",
                             &GameCenterPlatform_ShowDefaultAchievementBanner);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage",
                             &GameCenterPlatform_GetIsUnderage);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers",
                             &GameCenterPlatform_Internal_LoadUsers);
        RegisterInternalCall(
            "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievementDescriptions",
            &GameCenterPlatform_InternalLoadAchievementDescriptions);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores",
                             &GcLeaderboard_LoadScores);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading",
                             &GcLeaderboard_Loading);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose",
                             &GcLeaderboard_Dispose);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage",
                             &GameCenterPlatform_GetUserImage);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI",
                             &GameCenterPlatform_Internal_ShowAchievementsUI);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI",
                             &GameCenterPlatform_Internal_ShowLeaderboardUI);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI",
                             &GameCenterPlatform_ShowSpecificLeaderboardUI);
    }

    void StepExecuteGameCenterCallbacks()
    {
        gamecenter::FlushOne();
    }
} // namespace

namespace iphone
{
    void InstallGameCenter()
    {
        AddInternalCallRegistrar(&RegisterGameCenterInternalCalls);
        PlayerLoop::SetStepFunction("PostLateUpdate/ExecuteGameCenterCallbacks", &StepExecuteGameCenterCallbacks);
        if (const char* sandbox = std::getenv("KOLVI_FAKE_GAME_SERVICES"); sandbox != nullptr && sandbox[0] != '\0')
            gamecenter::SetBackend(gamecenter::CreateFakeBackend(sandbox));
    }
} // namespace iphone
