#pragma once
// Continuous events: a number sampled every interval seconds and, every period seconds,
// reduced to minimum, maximum, mean, variance and count (optionally a histogram against
// configured thresholds) and sent as one event through the analytics core. The remote
// configuration's per-event table decides which exist: an entry whose
// "continuous_event_config" names a collector and a positive period becomes one.
//
// A collector is a registered native source of samples or, when none of that name is
// registered, a profiler marker whose begin-to-end durations (nanoseconds) become the
// samples. Statistics are incremental (Welford): no sample is stored.
//
// Threads: the configuration is applied on the analytics worker (ApplyEventConfigs,
// ConfigureEvent), the updates, resets, flushes and Clear run on the main thread, and the
// marker callback runs wherever the marker is begun and ended. One lock guards the events,
// their statistics and the pending configurations, a second one the samplers and the
// samples they hand over (taken in that order). Nothing outside the manager is called while
// either is held: finished periods are sent, collectors asked and marker callbacks linked
// after the locks are released.
#include "Modules/KolviAnalytics/AnalyticsEvents.h"
#include "Modules/KolviAnalytics/CoreStats/EventLimits.h"
#include "Modules/KolviAnalytics/CoreStats/LimitEventConfig.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ProfilerMarker;
struct ProfilerMarkerData;

namespace KolviEngine::Analytics::ContinuousEvent
{
    // What the events need of the analytics core.
    class IContinuousEventOwner
    {
      public:
        virtual AnalyticsEventResult CheckContinuousEventLimit(const std::string& name) = 0;
        virtual void SetEventLimitEntry(const std::string& name, bool enabled) = 0;
        // Custom events: the core's prefix and version, not forced, limit check skipped.
        virtual bool SendStandardEvent(BaseAnalyticsEvent& event) = 0;
        virtual bool QueueContinuousEvent(BaseAnalyticsEvent& event, const std::string& prefix, uint32_t version) = 0;

      protected:
        ~IContinuousEventOwner() = default;
    };

    class EventData;

    class IEventDataDispatcher
    {
      public:
        virtual void Dispatch(EventData& data) = 0;

      protected:
        ~IEventDataDispatcher() = default;
    };

    // One source of samples.
    class Collector
    {
      public:
        virtual ~Collector() = default;
        virtual double Collect() = 0;
    };

    enum class SampleType : int32_t
    {
        kFloat,
        kDouble,
        kInt,
        kUInt64,
    };

    class EventData
    {
      public:
        virtual ~EventData() = default;
        void Update(IEventDataDispatcher& dispatcher, float dt);
        // Whether an update by `dt` would take a sample (enabled, and the sample time reached).
        bool SampleDue(float dt) const;
        // Update with the collector's value already taken (and its time measured) when the
        // sample is due; null takes no sample this time. Without a collector it is not used.
        void UpdateWithSample(IEventDataDispatcher& dispatcher, float dt, const double* collected, uint64_t collectNs);
        void Reset(bool resetTimers);
        void Emit(IEventDataDispatcher& dispatcher);
        void WriteParams(BaseAnalyticsEventWithParam& event);
        void Configure(const std::string& eventName, bool enabled, const EventDataConfig& config);
        void AddSample(double x);
        void SetThresholds(const std::vector<double>& values);

        static std::unique_ptr<EventData> Create(SampleType type, std::unique_ptr<Collector> collector);

        std::string name;
        float sinceSample = 0, sinceEmit = 0, interval = 0, period = 0;
        bool enabled = true;
        bool custom = false;
        int32_t count = 0;
        double min = 0, max = 0, mean = 0, m2 = 0;
        uint64_t collectorTimeNs = 0;
        std::unique_ptr<Collector> collector;
        std::vector<double> thresholds;
        std::vector<int32_t> bucketCounts;
        SampleType type = SampleType::kFloat;

      private:
        // A sample as the event's type holds it (float samples in single precision).
        double Narrow(double x) const;
        double Parse(const std::string& text) const;
        std::string Label(double threshold) const;
    };

    class Manager : public IEventDataDispatcher
    {
      public:
        using CollectorFactory = std::function<std::unique_ptr<Collector>()>;

        explicit Manager(IContinuousEventOwner& owner) : m_Owner(owner) {}
        ~Manager();
        Manager(const Manager&) = delete;
        Manager& operator=(const Manager&) = delete;

        void SetActive() { m_Active = true; }
        bool IsActive() const { return m_Active; }
        // Any thread.
        // A native source of samples of that type under that collector name.
        void RegisterCollector(const std::string& name, SampleType type, CollectorFactory factory);
        void ApplyEventConfigs(const LimitEventTable& table);
        EventData* ConfigureEvent(const std::string& eventName, bool enabled, const EventDataConfig& config);
        void Update(float dt);
        void ResetAll();
        void FlushAll();
        void Clear();
        void Dispatch(EventData& data) override;

        // The event's data, for tests (valid while nothing else changes the events).
        EventData* Find(const std::string& name);
        size_t PendingConfigCount();

      private:
        struct MarkerSampler
        {
            Manager* manager = nullptr;
            const ProfilerMarker* marker = nullptr;
            EventData* data = nullptr;
            std::atomic<uint64_t> beginNs{0};
            double accumulatedNs = 0;
        };
        struct PendingEventConfig
        {
            std::string eventName;
            bool enabled = true;
            EventDataConfig config;
        };
        struct RegisteredCollector
        {
            SampleType type;
            CollectorFactory factory;
        };

        // A finished period, made into its event under the lock and sent after it.
        struct ReadyPeriod
        {
            std::string name;
            std::unique_ptr<BaseAnalyticsEventWithParam> event;
            std::string prefix;
            uint32_t version = 1;
            bool custom = false;
        };
        struct PeriodCollector;

        static void MarkerCallback(const ProfilerMarker* marker, uint16_t eventType, uint16_t dataCount,
                                   const ProfilerMarkerData* data, void* userData);
        EventData* FindLocked(const std::string& name);
        void Send(std::vector<ReadyPeriod>& periods);

        IContinuousEventOwner& m_Owner;
        std::atomic<bool> m_Active{false};
        std::mutex m_EventsLock;
        std::map<std::string, RegisteredCollector> m_Collectors;
        std::multimap<std::string, PendingEventConfig> m_PendingConfigs;
        std::map<std::string, std::unique_ptr<EventData>> m_Events;
        std::mutex m_Lock;
        std::map<std::string, std::unique_ptr<MarkerSampler>> m_MarkerSamplers;
        std::vector<MarkerSampler*> m_PendingSamples;
        // Samplers of an earlier Clear: a callback linked while Clear ran may still name
        // one, so they live until the manager goes.
        std::vector<std::unique_ptr<MarkerSampler>> m_RetiredSamplers;
    };
} // namespace KolviEngine::Analytics::ContinuousEvent
