#pragma once
// What an analytics session is: it starts with the first scene, pauses and resumes with the
// player, stops on quit, and a resume more than 30 minutes after the last pause (or stop)
// begins a new one. Each session has a 63-bit identifier; the installation counts its
// sessions; the device has an anonymous cloud user id. The three live in the preferences
// ("kolvi.player_sessionid", "kolvi.player_session_count", "kolvi.cloud_userid") and survive
// the preferences being wiped from scripts.
//
// Every state change is announced to the engine's session-state listeners and, when a
// managed announcer is installed, to scripts. Transitions the machine does not know (a pause
// while stopped) are ignored without a word; a quit while stopped is announced to the native
// listeners only.
// Thread: main thread only; no locks.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace KolviEngine::Analytics
{
    enum class AnalyticsSessionState : int32_t
    {
        kStopped = 0,
        kStarted = 1,
        kPaused = 2,
        kResumed = 3,
    };

    enum class SessionChangeReason : int32_t
    {
        kPaused = 0,
        kUnpaused = 1,
        kQuit = 2,
        kExitPlayMode = 3,
        kScriptCachesCleared = 4,
        kFirstSceneLoaded = 5,
    };

    constexpr uint64_t kSessionResumeWindowMs = 1800000;
    constexpr const char* kSessionIdKey = "kolvi.player_sessionid";
    constexpr const char* kSessionCountKey = "kolvi.player_session_count";
    constexpr const char* kCloudUserIdKey = "kolvi.cloud_userid";

    class AnalyticsSessionService
    {
      public:
        // (state, session id, elapsed ms, new session): the scripts' announcement.
        using ManagedAnnouncer = void (*)(AnalyticsSessionState, uint64_t, uint64_t, bool);
        // Seconds since start-up.
        using Clock = double (*)();
        // The user id an older installation left behind; empty for none.
        using LegacyUserId = core::string (*)();

        AnalyticsSessionService() = default;
        virtual ~AnalyticsSessionService() { Stop(); }
        AnalyticsSessionService(const AnalyticsSessionService&) = delete;
        AnalyticsSessionService& operator=(const AnalyticsSessionService&) = delete;

        // The service the analytics module made; null outside its lifetime.
        static AnalyticsSessionService* Get();
        static void SetInstance(AnalyticsSessionService* service);
        static void SetManagedAnnouncer(ManagedAnnouncer announcer);
        static void SetClock(Clock clock); // null: the engine's clock
        static void SetLegacyUserId(LegacyUserId source);

        // Registers the engine notifications (once) / unregisters them.
        void Start();
        void Stop();

        void SetState(AnalyticsSessionState newState, SessionChangeReason reason);
        uint64_t GetElapsedMs() const;
        const core::string& GetCloudUserId();

        // Keeps the three values across a wipe of the preferences: before (false) saves
        // them, after (true) writes back those that are set.
        static void OnPreferencesDeleteAll(bool after);

        AnalyticsSessionState state() const { return m_State; }
        uint64_t sessionId() const { return m_SessionId; }
        uint64_t previousSessionId() const { return m_PreviousSessionId; }
        uint64_t sessionCount() const { return m_SessionCount; }

      private:
        void NotifyStateChanged(SessionChangeReason reason, bool newSession, bool managed);

        bool m_CallbacksRegistered = false;
        AnalyticsSessionState m_State = AnalyticsSessionState::kStopped;
        uint64_t m_SessionId = 0;
        uint64_t m_PreviousSessionId = 0;
        uint64_t m_SessionCount = 0;
        uint64_t m_ElapsedMs = 0;
        uint64_t m_ResumeTimeMs = 0;
        uint64_t m_PauseTimeMs = 0;
        core::string m_CloudUserId;
    };

    // A new session identifier: a fresh GUID's 16 bytes hashed, the top bit cleared.
    uint64_t NewSessionId();
} // namespace KolviEngine::Analytics
