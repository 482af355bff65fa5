#include "Modules/KolviAnalytics/CoreStats/AnalyticsSessionService.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>

namespace KolviEngine::Analytics
{
    namespace
    {
        AnalyticsSessionService* s_Instance = nullptr;
        AnalyticsSessionService::ManagedAnnouncer s_ManagedAnnouncer = nullptr;
        AnalyticsSessionService::Clock s_Clock = nullptr;
        AnalyticsSessionService::LegacyUserId s_LegacyUserId = nullptr;

        // What a wipe of the preferences must not take.
        struct SavedSessionValues
        {
            core::string cloudUserId;
            uint64_t sessionId = 0;
            uint64_t sessionCount = 0;
        } s_Saved;

        uint64_t GetMillisecondsSinceStartup()
        {
            const double seconds = s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
            return seconds > 0.0 ? uint64_t(seconds * 1000.0) : 0;
        }

        uint64_t GetUInt64Pref(const char* key, uint64_t defaultValue)
        {
            if (!PlayerPrefsHasKey(key))
                return defaultValue;
            const core::string text = PlayerPrefsGetString(key);
            return StringToUInt64(core::string_ref(text.c_str(), text.size()));
        }

        void SetUInt64Pref(const char* key, uint64_t value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
            PlayerPrefsSetString(key, text);
        }

        bool IsRunning(AnalyticsSessionState s)
        {
            return s == AnalyticsSessionState::kStarted || s == AnalyticsSessionState::kResumed;
        }

        void OnPauseChanged(const void* self, bool paused)
        {
            auto* s = static_cast<AnalyticsSessionService*>(const_cast<void*>(self));
            if (paused)
                s->SetState(AnalyticsSessionState::kPaused, SessionChangeReason::kPaused);
            else
                s->SetState(AnalyticsSessionState::kResumed, SessionChangeReason::kUnpaused);
        }
        void OnQuit(const void* self)
        {
            static_cast<AnalyticsSessionService*>(const_cast<void*>(self))
                ->SetState(AnalyticsSessionState::kStopped, SessionChangeReason::kQuit);
        }
        void OnExitPlayMode(const void* self)
        {
            static_cast<AnalyticsSessionService*>(const_cast<void*>(self))
                ->SetState(AnalyticsSessionState::kStopped, SessionChangeReason::kExitPlayMode);
        }
        void OnClearCaches(const void* self)
        {
            static_cast<AnalyticsSessionService*>(const_cast<void*>(self))
                ->SetState(AnalyticsSessionState::kStopped, SessionChangeReason::kScriptCachesCleared);
        }
        constexpr int32_t kFirstSceneLoadMode = 2;
        constexpr int32_t kSingleSceneLoadMode = 4;
        void OnSceneLoaded(const void* self, int32_t, const char*, int32_t mode)
        {
            if (mode == kFirstSceneLoadMode || mode == kSingleSceneLoadMode)
                static_cast<AnalyticsSessionService*>(const_cast<void*>(self))
                    ->SetState(AnalyticsSessionState::kStarted, SessionChangeReason::kFirstSceneLoaded);
        }
        void OnDeleteAll(bool after)
        {
            AnalyticsSessionService::OnPreferencesDeleteAll(after);
        }
    } // namespace

    uint64_t NewSessionId()
    {
        const GUID guid = GenerateGUID();
        return CityHash64(guid.data, sizeof(guid.data)) & 0x7FFFFFFFFFFFFFFFull;
    }

    AnalyticsSessionService* AnalyticsSessionService::Get()
    {
        return s_Instance;
    }
    void AnalyticsSessionService::SetInstance(AnalyticsSessionService* service)
    {
        s_Instance = service;
    }
    void AnalyticsSessionService::SetManagedAnnouncer(ManagedAnnouncer announcer)
    {
        s_ManagedAnnouncer = announcer;
    }
    void AnalyticsSessionService::SetClock(Clock clock)
    {
        s_Clock = clock;
    }
    void AnalyticsSessionService::SetLegacyUserId(LegacyUserId source)
    {
        s_LegacyUserId = source;
    }

    void AnalyticsSessionService::Start()
    {
        if (m_CallbacksRegistered)
            return;
        m_CallbacksRegistered = true;
        GlobalCallbacks& g = GlobalCallbacks::Get();
        g.playerPauseChanged.Register(&OnPauseChanged, this);
        g.playerQuit.Register(&OnQuit, this);
        g.exitPlayMode.Register(&OnExitPlayMode, this);
        g.clearManagedClassCaches.Register(&OnClearCaches, this);
        g.sceneLoadedWithPath.Register(&OnSceneLoaded, this);
        PlayerPrefsDeleteAllCallbacks().Register(&OnDeleteAll);
    }

    void AnalyticsSessionService::Stop()
    {
        if (!m_CallbacksRegistered)
            return;
        m_CallbacksRegistered = false;
        GlobalCallbacks& g = GlobalCallbacks::Get();
        g.playerPauseChanged.Unregister(&OnPauseChanged, this);
        g.playerQuit.Unregister(&OnQuit, this);
        g.exitPlayMode.Unregister(&OnExitPlayMode, this);
        g.clearManagedClassCaches.Unregister(&OnClearCaches, this);
        g.sceneLoadedWithPath.Unregister(&OnSceneLoaded, this);
        PlayerPrefsDeleteAllCallbacks().Unregister(&OnDeleteAll);
    }

    void AnalyticsSessionService::SetState(AnalyticsSessionState newState, SessionChangeReason reason)
    {
        if (newState == m_State)
        {
            if (newState == AnalyticsSessionState::kStopped && reason == SessionChangeReason::kQuit)
                NotifyStateChanged(reason, false, false);
            return;
        }
        if (m_State == AnalyticsSessionState::kStopped && newState != AnalyticsSessionState::kStarted)
            return;
        const uint64_t now = GetMillisecondsSinceStartup();
        const AnalyticsSessionState previous = m_State;
        m_State = newState;
        bool newSession = false;
        if (IsRunning(newState))
        {
            m_ResumeTimeMs = now;
            newSession = int64_t(now - m_PauseTimeMs) > int64_t(kSessionResumeWindowMs) ||
                         newState == AnalyticsSessionState::kStarted || m_SessionId == 0;
            if (newSession)
            {
                m_ElapsedMs = 0;
                m_SessionId = NewSessionId();
                m_PreviousSessionId = GetUInt64Pref(kSessionIdKey, 0);
                m_SessionCount = GetUInt64Pref(kSessionCountKey, m_SessionCount) + 1;
                SetUInt64Pref(kSessionCountKey, m_SessionCount);
                SetUInt64Pref(kSessionIdKey, m_SessionId);
                // The first scene's load would otherwise wait for the disk's flushes.
                PlayerPrefsSynchronizeInBackground();
            }
        }
        else
        {
            if (IsRunning(previous) && m_ResumeTimeMs != 0)
                m_ElapsedMs += now - m_ResumeTimeMs;
            m_PauseTimeMs = now;
        }
        NotifyStateChanged(reason, newSession, true);
    }

    uint64_t AnalyticsSessionService::GetElapsedMs() const
    {
        if (IsRunning(m_State) && m_ResumeTimeMs != 0)
            return m_ElapsedMs + (GetMillisecondsSinceStartup() - m_ResumeTimeMs);
        return m_ElapsedMs;
    }

    void AnalyticsSessionService::NotifyStateChanged(SessionChangeReason reason, bool newSession, bool managed)
    {
        GlobalCallbacks::Get().analyticsSessionStateChanged.Invoke(int32_t(m_State), m_SessionId, m_ElapsedMs,
                                                                   m_SessionCount, int32_t(reason));
        if (managed && s_ManagedAnnouncer != nullptr)
            s_ManagedAnnouncer(m_State, m_SessionId, m_ElapsedMs, newSession);
    }

    const core::string& AnalyticsSessionService::GetCloudUserId()
    {
        if (!m_CloudUserId.empty())
            return m_CloudUserId;
        m_CloudUserId = PlayerPrefsGetString(kCloudUserIdKey);
        if (!m_CloudUserId.empty() && m_CloudUserId != "00000000000000000000000000000000")
            return m_CloudUserId;
        m_CloudUserId = s_LegacyUserId != nullptr ? s_LegacyUserId() : core::string();
        if (!m_CloudUserId.empty())
        {
            PlayerPrefsSetString(kCloudUserIdKey, m_CloudUserId);
            return m_CloudUserId;
        }
        m_CloudUserId = GUIDToString(GenerateGUID());
        PlayerPrefsSetString(kCloudUserIdKey, m_CloudUserId);
        PlayerPrefsSynchronize();
        return m_CloudUserId;
    }

    void AnalyticsSessionService::OnPreferencesDeleteAll(bool after)
    {
        if (!after)
        {
            s_Saved.cloudUserId = PlayerPrefsGetString(kCloudUserIdKey);
            s_Saved.sessionId = GetUInt64Pref(kSessionIdKey, 0);
            s_Saved.sessionCount = GetUInt64Pref(kSessionCountKey, 0);
            return;
        }
        if (!s_Saved.cloudUserId.empty())
            PlayerPrefsSetString(kCloudUserIdKey, s_Saved.cloudUserId);
        if (s_Saved.sessionId != 0)
            SetUInt64Pref(kSessionIdKey, s_Saved.sessionId);
        if (s_Saved.sessionCount != 0)
            SetUInt64Pref(kSessionCountKey, s_Saved.sessionCount);
    }
} // namespace KolviEngine::Analytics
