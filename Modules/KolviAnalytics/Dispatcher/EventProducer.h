#pragma once
// Turns the stream of accepted analytics events into containers and hands each finished one
// to its listener (the data dispatcher). Two container slots: one fills while the dispatcher
// may still send from the other. A container is finished when it is full, when an event asks
// for it (flag bit 0), when the session header or the group would change (a raw event for
// its own URL always stands alone), or when the timeout after its first event runs out.
//
// When both slots are busy an event is lost (AddEvent answers false); nothing is logged.
// Threads: Post, Start, Pause, Stop, Shutdown, SetSessionHeader, FlushNow and Tick on the main
// thread; the rest as jobs on the analytics worker. The timer is the only field both write
// (atomically); the session header is guarded by a mutex.
#include "Modules/KolviAnalytics/AnalyticsEvents.h"
#include "Modules/KolviAnalytics/ArchivedEvents.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace KolviEngine::Analytics
{
    class CloudJobScheduler;

    class IDataProducerListener
    {
      public:
        virtual void OnContainerStarted(EventContainer& container) = 0;
        // The listener may keep the container by setting its `held` flag during the call.
        virtual void OnContainerReady(EventContainer& container) = 0;
        virtual ~IDataProducerListener() = default;
    };

    enum class ProducerState : int32_t
    {
        kNotInitialised = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3,
    };

    class EventProducer
    {
      public:
        // Milliseconds since 1970 (the analytics clock) and seconds since start-up.
        using WallClockMs = std::function<uint64_t()>;
        using SecondsSinceStart = std::function<double()>;

        EventProducer(WallClockMs wallClock = {}, SecondsSinceStart uptime = {});
        EventProducer(const EventProducer&) = delete;
        EventProducer& operator=(const EventProducer&) = delete;

        bool Init(const std::string& archiveFolder, CloudJobScheduler* scheduler);
        void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
        bool Start(const std::string& sessionHeader, int32_t maxEvents, int32_t timeoutSeconds);
        void SetSessionHeader(const std::string& text);
        bool Pause();
        bool Stop();
        void Shutdown();
        // Takes a reference on the event until its job ran; false (untouched) when refused.
        bool Post(DispatchEventData* event);
        bool FlushNow();
        void Tick();
        void WriteStats(JSONWrite& writer);

        // Worker side (run by the jobs; public for the dispatcher service and tests).
        bool AddEvent(DispatchEventData& event);
        void Flush();
        void FlushCheck();

        ProducerState State() const { return m_State.load(); }
        EventContainer& Slot(int index) { return m_Containers[index]; }
        int CurrentSlot() const { return m_Current; }
        uint64_t QueuedEvents() const { return m_QueuedEvents; }
        uint64_t FlushedContainers() const { return m_FlushedContainers; }

      private:
        bool AcquireSlot();
        void Schedule(void (*job)(void*), void* data);
        static void FlushCheckJob(void* self);
        static void FlushJob(void* self);

        WallClockMs m_WallClock;
        SecondsSinceStart m_Uptime;
        std::atomic<ProducerState> m_State{ProducerState::kNotInitialised};
        int32_t m_MaxEvents = 0;
        int32_t m_Timeout = 0;
        bool m_HeaderChanged = false;
        std::string m_SessionHeader;
        std::mutex m_HeaderLock;
        CloudJobScheduler* m_Scheduler = nullptr;
        IDataProducerListener* m_Listener = nullptr;
        EventContainer m_Containers[2];
        int m_Current = 2; // 2: none
        std::atomic<uint32_t> m_Timer{0};
        std::atomic<bool> m_TimerFired{false};
        uint32_t m_TimerStart = 0;
        uint64_t m_QueuedEvents = 0;
        uint64_t m_FlushedContainers = 0;
        std::map<std::string, uint64_t> m_EventNames;
    };
} // namespace KolviEngine::Analytics
