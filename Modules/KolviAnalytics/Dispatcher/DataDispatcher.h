#pragma once
// Sends stored analytics events to the service. Containers are taken in order (first those
// an earlier run left in the archive folder, then those the producer hands over), their
// events packed into request bodies under count and byte limits, each body posted through
// the REST client, and a container removed only after the service accepted it. Failed
// requests are retried on the configured schedule, containers past the expiry age are
// dropped unsent, a long run of requests pauses, and every step is counted for the
// statistics event.
//
// All work runs as steps on the analytics worker. Tick, Start, Suspend, Shutdown and
// ResetRetryBackoff come from the main thread; OnDownloadComplete from wherever the web
// request reports. Settings and extra headers set by Start reach the worker at its next step.
// Shutdown blocks until the worker drained; a request in flight is aborted every two seconds
// of the monotonic system clock, so a server that never answers cannot hold it.
#include "Modules/KolviAnalytics/ArchivedEvents.h"
#include "Modules/KolviAnalytics/Dispatcher/DispatchRules.h"
#include "Modules/KolviAnalytics/Dispatcher/EventProducer.h"
#include "Modules/KolviAnalytics/Dispatcher/WebRequest/RestClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class JSONWrite;

namespace KolviEngine::Analytics
{
    class CloudJobScheduler;

    struct DispatchConfig
    {
        int32_t format = 1;
        int32_t maxKBytes = 1;
        int32_t maxEvents = 1;
        int32_t expirySeconds = 2592000;
        int32_t continuousLimit = 20;
        int32_t continuousPauseSeconds = 60;
        std::string headerName = "header";
        std::string commonName = "common";
        std::string eventsName = "events";
        std::string eventsUrl;
        std::string newEventsUrl;
        std::vector<int32_t> retryList;
    };

    using HeaderList = std::vector<std::pair<std::string, std::string>>;

    class IDataDispatcherListener
    {
      public:
        // True when a statistics event was queued.
        virtual bool SendDispatcherStats() = 0;
        virtual void OnRequestSent(const std::string& body, const std::string& url, uint32_t attempts) = 0;
        virtual void OnResponse(const std::string& body, const std::string& url, uint32_t attempts, uint32_t code) = 0;
        virtual void OnContainerReady(const std::string& session, const std::vector<std::string>& events,
                                      std::vector<int32_t> flags) = 0;
        // An answered request left nothing more stored to send: its events were accepted, or
        // refused for good and dropped (worker thread).
        virtual void OnUploadDone() {}
        virtual ~IDataDispatcherListener() = default;
    };

    enum class DispatcherState : int32_t
    {
        kShutDown = 0,
        kRunning = 1,
        kSuspended = 3,
    };

    enum class DispatchStep : int32_t
    {
        kIdle = 0,
        kInFlight = 1,
        kWaiting = 2,
        kStopped = 3,
        kFinished = 4,
    };

    class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
    {
      public:
        using WallClockMs = std::function<uint64_t()>;
        using SecondsSinceStart = std::function<double()>;

        DataDispatcher(WallClockMs wallClock = {}, SecondsSinceStart uptime = {});
        ~DataDispatcher() override;
        DataDispatcher(const DataDispatcher&) = delete;
        DataDispatcher& operator=(const DataDispatcher&) = delete;

        void SetListener(IDataDispatcherListener* listener) { m_Listener = listener; }
        bool Init(const std::string& archiveFolder, char* buffer, size_t bufferSize, CloudJobScheduler* scheduler);
        bool Start(const DispatchConfig& settings, const HeaderList& extraHeaders);
        bool Suspend();
        bool Shutdown();
        void Tick();
        void ResetRetryBackoff();

        void OnContainerStarted(EventContainer& container) override;
        void OnContainerReady(EventContainer& container) override;
        void OnDownloadComplete(RestDownloader& downloader) override;
        void WriteStats(JSONWrite& writer);

        DispatcherState State() const { return m_State.load(); }
        DispatchStep Step() const { return m_Step.load(); }
        uint32_t Wait() const { return m_Wait.load(); }
        WebRequestRestClient& Client() { return m_Client; }
        // Seconds of the monotonic clock after which Shutdown aborts a request in flight.
        void SetAbortInterval(uint32_t seconds) { m_AbortInterval = seconds; }

        struct Stats
        {
            uint32_t foundPastContainers = 0;
            uint32_t receivedRecentContainers = 0;
            uint64_t dispatchedBytes = 0, minDispatchedBytes = 0, maxDispatchedBytes = 0;
            uint32_t dispatchedEvents = 0, minDispatchedEvents = 0, maxDispatchedEvents = 0;
            uint32_t dispatchedContainers = 0;
            uint32_t dispatchedSessions = 0;
            uint32_t maxRetries = 0;
            uint32_t sessions = 0;
            uint32_t containers = 0;
            uint32_t events = 0;
            uint32_t badContainers = 0;
            uint32_t expiredContainers = 0;
            uint32_t badEvents = 0;
            uint32_t droppedBadEvents = 0;
            uint32_t droppedContainers = 0;
            uint32_t maxContinuousRequest = 0;
            uint32_t continuousLimitReached = 0;
            uint32_t lastResponse = 0;
        };
        // Worker side: a copy for tests and the statistics event.
        Stats GetStats();

        // The worker step (public for tests that drive it without a worker).
        void RunStep();

      private:
        struct Batch
        {
            int32_t format = 0;
            std::string url;
            std::string body;
            std::string containerName;
            uint32_t attempts = 0;
            uint32_t events = 0;
            uint32_t badEvents = 0;
            uint32_t sessionKey = 0;
            std::string group;
            bool hasGroup = false;
        };

        void ScheduleStep();
        static void StepJob(void* self);
        void TakeSettings();
        DispatchStep Dispatch(uint32_t expired);
        void BuildBatch(uint32_t maxEvents, uint32_t maxBytes, std::string& events, std::string& header);
        EventContainer* NextContainer();
        bool NextName(std::string& name);
        void Advance();
        bool IsExpired(const std::string& name) const;
        void PrepareRequest();
        void Send();
        void CommitSuccess();
        void ScheduleRetry();
        DispatchStep Retry();
        uint32_t NowSeconds() const { return uint32_t(m_Uptime()); }

        WallClockMs m_WallClock;
        SecondsSinceStart m_Uptime;

        std::mutex m_SettingsLock;
        DispatchConfig m_PendingSettings;
        HeaderList m_PendingHeaders;
        bool m_SettingsChanged = false;
        DispatchConfig m_Settings;
        bool m_HasSettings = false;

        IDataDispatcherListener* m_Listener = nullptr;
        std::string m_ArchiveFolder;
        std::string m_FillingContainer;
        CloudJobScheduler* m_Scheduler = nullptr;
        std::atomic<DispatcherState> m_State{DispatcherState::kShutDown};
        int32_t m_WalkPhase = 0;
        std::atomic<DispatchStep> m_Step{DispatchStep::kIdle};
        std::atomic<DispatchResult> m_Result{DispatchResult::kNone};
        // The answer's code, recorded where the request completes; the listener hears of it
        // from the next step on the worker (m_ResponseHeard: worker only).
        std::atomic<uint32_t> m_ResponseCode{0};
        bool m_ResponseHeard = false;
        Batch m_Batch;
        char* m_Buffer = nullptr;
        size_t m_BufferSize = 0;
        uint32_t m_ExpiredInWalk = 0;
        uint32_t m_BadInWalk = 0;
        uint32_t m_LastSessionKey = 0;

        std::mutex m_StatsLock;
        Stats m_Stats;
        std::map<uint32_t, uint32_t> m_ResponseCounts;
        std::map<uint32_t, uint32_t> m_ShortestMs;
        std::map<uint32_t, uint32_t> m_LongestMs;

        std::atomic<uint64_t> m_RequestStartMs{0};
        bool m_StatsRequested = false;
        // At the exit: the statistics event was asked for and is on its way as a container;
        // the run waits for it (at most the abort interval) instead of finishing without it.
        std::atomic<bool> m_AwaitingStats{false};
        std::atomic<bool> m_StatsWaitOver{false};
        uint32_t m_PreviousDispatchedSessionKey = 0;
        uint32_t m_PendingExpired = 0;
        uint32_t m_Continuous = 0;
        std::atomic<uint32_t> m_RetryIndex{0};
        std::atomic<uint32_t> m_WaitStart{0};
        std::atomic<uint32_t> m_Wait{0};
        uint32_t m_AbortInterval = 2;

        RestDownloader m_Receiver;
        WebRequestRestClient m_Client;
        EventContainer* m_Current = nullptr;
        EventContainer m_ReadContainer;
        std::vector<std::string> m_Listing;
        size_t m_Cursor = 0;
        bool m_HasListing = false;
        std::vector<std::string> m_RecentNames;
        std::vector<std::string> m_DoneNames;
        std::mutex m_RecentLock;
    };
} // namespace KolviEngine::Analytics
