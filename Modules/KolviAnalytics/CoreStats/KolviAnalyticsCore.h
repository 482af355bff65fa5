#pragma once
// The analytics core: turns the application's life (session start and resume, pause, stop)
// into analytics events, asks the service for its remote configuration (the cached file
// first, then the server's answer) and hands events to the dispatcher service, which
// stores and uploads them. One instance per process, made by the analytics module.
//
// Three classes stacked: BaseKolviAnalytics (the state machine, the configuration cycle,
// event queueing, the persistent values, the application lifecycle events),
// AnalyticsCoreStats (enabled services, device identity, per-event limits and the interface
// other engine modules use) and KolviAnalytics (the "analytics" service and section).
//
// It starts only with connect settings that name a configuration and an event URL, and,
// outside their test mode, only in an interactive run: otherwise nothing leaves the machine.
//
// Threads: session changes, the frame update, every state entry and the engine's own
// events on the main thread; configuration file reads and the "connect" section on the
// analytics worker; the end of the configuration download where the web request reports.
// Work for the main thread goes through the background job queue's callbacks only.
#include "Modules/KolviAnalytics/ConfigStore.h"
#include "Modules/KolviAnalytics/ContinuousEvent/Manager.h"
#include "Modules/KolviAnalytics/CoreStats/AdsIdHandler.h"
#include "Modules/KolviAnalytics/CoreStats/ConfigValue.h"
#include "Modules/KolviAnalytics/CoreStats/DeviceInfoState.h"
#include "Modules/KolviAnalytics/CoreStats/EventLimits.h"
#include "Modules/KolviAnalytics/CoreStats/PersistentValues.h"
#include "Modules/KolviAnalytics/CoreStats/RemoteSettingsRelay.h"
#include "Modules/KolviAnalytics/Dispatcher/DispatcherService.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace KolviEngine::Analytics
{
    enum class AnalyticsCoreState : int32_t
    {
        kNone = 0,
        kStarted = 1,
        kConfigPending = 2,
        kRunning = 3,
        kPaused = 4,
        kStopped = 5,
    };

    // What other engine modules reach through the process-wide pointer.
    class IAnalytics
    {
      public:
        virtual bool SendApiUsage(const char* apiName) = 0;
        virtual bool SendEventWithParams(const char* name, JSONWrite& params, uint32_t version, const char* prefix) = 0;
        virtual bool SendEventWithParamsDefault(const char* name, JSONWrite& params) = 0;
        virtual AnalyticsEventResult RegisterEvent(const char* name, uint32_t maxEventPerHour, uint32_t maxItems,
                                                   const char* key, uint32_t version, const char* prefix,
                                                   const char* description) = 0;

      protected:
        ~IAnalytics() = default;
    };

    IAnalytics* GetIAnalytics();

    class BaseKolviAnalytics : public IDispatcherServiceListener, public ContinuousEvent::IContinuousEventOwner
    {
      public:
        BaseKolviAnalytics();
        ~BaseKolviAnalytics() override;

        // Session-state notices of the session service (state, id, elapsed ms, count, reason).
        void OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t elapsedMs, uint64_t sessionCount,
                                   int32_t reason);
        // The player-loop step.
        void FrameUpdate();
        bool Shutdown();

        bool QueueEvent(BaseAnalyticsEvent& event, const char* prefix, uint32_t version, bool force,
                        bool skipLimitCheck);
        virtual bool SendEvent(BaseAnalyticsEvent& event, bool force);
        bool SendEventForced(BaseAnalyticsEvent& event) { return SendEvent(event, true); }
        virtual bool HasActiveServices() const = 0;
        uint64_t GetPreviousSessionId() const;

        AnalyticsCoreState State() const { return m_State.load(); }
        bool IsEnabled() const { return m_Enabled.load(); }
        bool IsConfigReady() const { return m_ConfigReady.load(); }
        uint32_t ProtocolVersion() const { return m_ProtocolVersion; }
        const std::string& AppId() const { return m_AppId; }
        DispatcherService& Service() { return m_Dispatcher; }
        AnalyticsConfigStore& Store() { return *m_Store; }
        AnalyticsCommonHeader& Header() { return m_Header; }
        size_t PendingCount();
        // Tests put the analytics folder elsewhere and drive the clock.
        void SetRootFolder(const std::string& root) { m_Dispatcher.SetRootFolder(root); }

        // IDispatcherServiceListener
        void OnConfigDownloaded(const std::string& fileName, const std::string& etag, bool changed,
                                uint32_t code) override;
        void OnConfigFileRead(const std::string& fileName, const std::string& content, bool success) override;
        bool SendDispatcherStats() override;
        void OnRequestSent(const std::string&, const std::string&, uint32_t) override {}
        // The service's answers and the end of each upload, in the log (from the worker).
        void OnResponse(const std::string&, const std::string&, uint32_t attempts, uint32_t code) override;
        void OnUploadDone() override;
        void OnContainerReady(const std::string&, const std::vector<std::string>&, std::vector<int32_t>) override {}

        // ContinuousEvent::IContinuousEventOwner
        AnalyticsEventResult CheckContinuousEventLimit(const std::string&) override
        {
            return AnalyticsEventResult::kOk;
        }
        void SetEventLimitEntry(const std::string&, bool) override {}
        bool SendStandardEvent(BaseAnalyticsEvent& event) override;
        bool QueueContinuousEvent(BaseAnalyticsEvent& event, const std::string& prefix, uint32_t version) override;
        ContinuousEvent::Manager& ContinuousEvents() { return m_ContinuousEvents; }

      protected:
        bool RequestState(AnalyticsCoreState target);
        bool InitializeFromSettings();
        virtual void Start();
        void RequestConfig();
        virtual void StartSession();
        void SaveState();
        void Pause();
        void Stop();
        virtual void SendAppRunning(BaseAnalyticsEventWithParam& event);
        virtual void ApplyConfig(JSONRead& reader);
        virtual void SetServiceType();
        void WriteCommonHeader(std::string& out);
        virtual bool CheckLimit(const std::string& fullName) { return true; }
        // Whether a new application version counts as a device-information change and an update.
        virtual bool TracksApplicationVersion() const { return false; }

        void SendConfigRequest();
        void ApplyConfiguration();
        void DeviceInformationAndUpdates(bool installed);
        void SavePersistentValues();
        void LoadPersistentValues();
        void FillDispatchConfig();
        void SetStateValue(AnalyticsCoreState s);
        bool DispatchOrQueue(DispatchEventData* record, bool force);
        uint64_t EventClockMs();

        static void SendConfigRequestOnMainThread(void* self);
        static void ApplyConfigurationOnMainThread(void* self);
        static void ConnectSectionListener(const void* self, const char* name, JSONRead& reader, bool responded,
                                           bool present);
        static void PostConfigRequestJob(void* record);

        std::atomic<AnalyticsCoreState> m_State{AnalyticsCoreState::kNone};
        uint32_t m_ProtocolVersion = 1;
        const char* m_DefaultPrefix = kDefaultEventPrefix;
        std::string m_AppId, m_CloudProjectId, m_ProductGuid, m_ActiveProjectId;
        std::atomic<int32_t> m_ConfigResponseCode{-1};
        std::atomic<bool> m_ConfigResponded{false};
        bool m_ValuesLoaded = false;
        uint32_t m_LastAppRunningSecond = 0;
        uint32_t m_AppRunningIndex = 0;
        double m_LastUpdateTime = 0, m_LastFrameTime = 0;
        int32_t m_AppRunningInterval = 3600;
        bool m_FrameUpdatesActive = false;
        bool m_NewSession = false;
        std::atomic<bool> m_ConfigLoaded{false};
        bool m_InitializeOnStartup = false;
        bool m_UseFileStorage = false;
        std::atomic<bool> m_ConfigReady{false};
        std::atomic<bool> m_ConfigSeen{false};
        std::atomic<bool> m_Enabled{true};
        bool m_InTransition = false;
        std::string m_ConfigUrl, m_EventUrl, m_NewEventUrl;
        std::string m_ConfigRequestBody;
        DispatchConfig m_DispatchConfig;
        DispatcherService m_Dispatcher;
        std::mutex m_PendingLock;
        std::vector<DispatchEventData*> m_PendingEvents;
        int32_t m_TestInitMode = 0;
        DeviceInfoState m_DeviceInfoState;
        AnalyticsCommonHeader m_Header;
        std::recursive_mutex m_ValuesLock;
        PersistentValues m_Values;
        ConfigValue m_Config; // the "connect" section; written under the store's lock
        AnalyticsConfigStore* m_Store = nullptr;
        bool m_ListeningToConnect = false;
        bool m_ClockStarted = false;
        double m_ClockStartSeconds = 0;
        uint64_t m_ClockStartMs = 0;
        ContinuousEvent::Manager m_ContinuousEvents{*this};
    };

    class AnalyticsCoreStats : public BaseKolviAnalytics, private IAdsIdListener, public IAnalytics
    {
      public:
        AnalyticsCoreStats();
        ~AnalyticsCoreStats() override;

        virtual void Register();
        virtual void Unregister();

        bool SendEvent(BaseAnalyticsEvent& event, bool force) override;
        bool HasActiveServices() const override { return m_ActiveServiceCount != 0; }
        bool IsServiceActive(const std::string& name) const { return m_ActiveServices.count(name) != 0; }

        bool SendApiUsage(const char* apiName) override;
        bool SendEventWithParams(const char* name, JSONWrite& params, uint32_t version, const char* prefix) override;
        bool SendEventWithParamsDefault(const char* name, JSONWrite& params) override;
        AnalyticsEventResult RegisterEvent(const char* name, uint32_t maxEventPerHour, uint32_t maxItems,
                                           const char* key, uint32_t version, const char* prefix,
                                           const char* description) override;
        void OnAdsIdReceived(const std::string& adsId, bool trackingEnabled, const std::string& error) override;
        AnalyticsEventResult CheckContinuousEventLimit(const std::string& name) override;
        void SetEventLimitEntry(const std::string& name, bool enabled) override;
        RemoteSettingsRelay& Relay() { return *m_Relay; }

      protected:
        void Start() override;
        void StartSession() override;
        void SendAppRunning(BaseAnalyticsEventWithParam& event) override;
        void ApplyConfig(JSONRead& reader) override;
        void SetServiceType() override;
        bool CheckLimit(const std::string& fullName) override;
        bool TracksApplicationVersion() const override { return true; }
        void UpdateService(const std::string& name, bool enable);
        void UpdateDeviceStatsService();

        static void ApplyTrackingOnMainThread(void* self);
        static void SessionStateHandler(const void* self, int32_t state, uint64_t id, uint64_t elapsed, uint64_t count,
                                        int32_t reason);

        bool m_Registered = false;
        std::set<std::string> m_ActiveServices;
        int32_t m_ActiveServiceCount = 0;
        bool m_DeviceStatsAllowed = true;
        std::recursive_mutex m_LimitLock;
        EventLimiter m_Limiter;
        LimitEventTable m_ConfigLimits; // the limiter's copy of the section's table
        std::unique_ptr<RemoteSettingsRelay> m_Relay;
    };

    class KolviAnalytics : public AnalyticsCoreStats
    {
      public:
        KolviAnalytics();
        ~KolviAnalytics() override;

        void Register() override;
        void Unregister() override;
        // 1: no settings or analytics off there; 0: the "analytics" service runs; 2: it does not.
        int32_t GetAnalyticsStatus() const;

        static KolviAnalytics* Get();
        static void SetInstance(KolviAnalytics* instance);

      protected:
        void Start() override;
        void UpdateAnalyticsService();
        static void AnalyticsSectionListener(const void* self, const char* name, JSONRead& reader, bool responded,
                                             bool present);

        bool m_AnalyticsRegistered = false;
        bool m_AnalyticsAllowed = true;
        KolviAnalyticsConfigValue m_AnalyticsConfig;
    };

    // Where the remote settings' notices go (the managed RemoteSettings class installs it);
    // called on the main thread.
    void SetRemoteSettingsNotifier(RemoteSettingsNotifier* notifier);
} // namespace KolviEngine::Analytics
