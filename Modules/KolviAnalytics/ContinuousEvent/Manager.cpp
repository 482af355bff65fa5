/*
 * Turns samples into running statistics per event and sends one analytics event for each finished
 * period that has samples. A sample comes either from a collector, which Manager::Update asks when
 * its interval has passed, or from a profiler marker, whose callback adds up elapsed time for the
 * next Update. When a period ends, EventData::Emit finishes the figures and hands them to a
 * dispatcher, which copies them into an event before they are reset. m_EventsLock guards events,
 * collectors and waiting configurations, and m_Lock guards the marker samplers; where both are
 * needed, m_EventsLock is taken first. Finished events reach the owner after the locks are
 * released.
 */
#include "Modules/KolviAnalytics/ContinuousEvent/Manager.h"

#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/PluginInterface/ProfilerCallbacksRegistry.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace KolviEngine::Analytics::ContinuousEvent
{
    namespace
    {
        // A steady clock does not jump when the system time is changed, so the difference of two
        // readings is a usable duration; a single reading has no meaning as a date.
        uint64_t ContinuousNowNs()
        {
            return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
        }

        // 2^64, one more than a uint64_t can hold. It is exact as a double, which UINT64_MAX is
        // not, so it serves as the exclusive upper bound and as the starting minimum.
        constexpr double kUInt64Range = 18446744073709551616.0;

        // Strips spaces and tabs from both ends, so " 10\t" gives "10". A string of blanks gives
        // an empty one: the first loop stops at e, and the second then has nothing left to remove.
        std::string TrimBlanks(const std::string& s)
        {
            size_t b = 0, e = s.size();
            while (b < e && (s[b] == ' ' || s[b] == '\t'))
                ++b;
            while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
                --e;
            return s.substr(b, e - b);
        }
    } // namespace

    // The type must be set before Reset, which picks the starting minimum and maximum by it. A
    // null collector is allowed: such an event gets its samples through AddSample.
    std::unique_ptr<EventData> EventData::Create(SampleType type, std::unique_ptr<Collector> collector)
    {
        auto data = std::make_unique<EventData>();
        data->type = type;
        data->collector = std::move(collector);
        data->Reset(false);
        return data;
    }

    // Gives a value the precision of the event's type, so that samples and thresholds are compared
    // alike. For kInt 3.9 becomes 3 and -3.9 becomes -3; doubles and kUInt64 values pass
    // unchanged.
    double EventData::Narrow(double x) const
    {
        switch (type)
        {
        case SampleType::kFloat:
            return double(float(x));
        case SampleType::kInt:
            return double(int32_t(x));
        default:
            return x;
        }
    }

    // Starts a new period but keeps the thresholds, with their counts zeroed in place so that both
    // vectors stay the same length. The minimum starts at the top of the type's range and the
    // maximum at the bottom, so samples pull them towards each other.
    void EventData::Reset(bool resetTimers)
    {
        switch (type)
        {
        case SampleType::kFloat:
            min = FLT_MAX;
            max = -FLT_MAX;
            break;
        case SampleType::kDouble:
            min = DBL_MAX;
            max = -DBL_MAX;
            break;
        case SampleType::kInt:
            min = 2147483647.0;
            max = -2147483647.0;
            break;
        case SampleType::kUInt64:
            min = kUInt64Range;
            max = 0;
            break;
        }
        mean = m2 = 0;
        count = 0;
        collectorTimeNs = 0;
        std::fill(bucketCounts.begin(), bucketCounts.end(), 0);
        if (resetTimers)
            sinceSample = sinceEmit = 0;
    }

    // Updates mean and m2 without storing the samples (Welford's method), where m2 is the sum of
    // squared distances from the mean. Samples 2, 4 and 9 move the mean through 2, 3 and 5 and m2
    // through 0, 2 and 26. count must rise first, because it is the divisor.
    void EventData::AddSample(double x)
    {
        if (x < min)
            min = x;
        if (x > max)
            max = x;
        ++count;
        if (type == SampleType::kFloat)
        {
            // Single precision throughout, as the samples are.
            const float fx = float(x), oldMean = float(mean);
            const float newMean = oldMean + (fx - oldMean) / float(count);
            m2 = double(float(m2) + (fx - oldMean) * (fx - newMean));
            mean = double(newMean);
        }
        else
        {
            const double oldMean = mean;
            const double newMean = oldMean + (x - oldMean) / double(count);
            m2 += (x - oldMean) * (x - newMean);
            mean = newMean;
        }
        if (thresholds.empty())
            return;
        // Finds the first threshold that is not below the sample; the last bucket is the fallback
        // and takes everything above the threshold before it. With thresholds 10 and 20 the sorted
        // list is sentinel, 10, 20: a sample of 10 goes to bucket 1, and both 15 and 25 go to
        // bucket 2.
        const size_t n = thresholds.size() - 1;
        size_t bucket = n;
        for (size_t i = 0; i < n; ++i)
        {
            bool within;
            if (type == SampleType::kInt)
                within = int32_t(x) <= int32_t(thresholds[i]);
            else if (type == SampleType::kUInt64)
                within = uint64_t(x) <= uint64_t(thresholds[i]);
            else
                within = x <= thresholds[i];
            if (within)
            {
                bucket = i;
                break;
            }
        }
        ++bucketCounts[bucket];
    }

    // Keeps bucketCounts as long as thresholds, which AddSample and WriteParams rely on when they
    // use one index for both. New thresholds start with zero counts even in the middle of a
    // period, while mean, minimum and maximum run on. An empty list turns the histogram off.
    void EventData::SetThresholds(const std::vector<double>& values)
    {
        thresholds.clear();
        bucketCounts.clear();
        if (values.empty())
            return;
        // The low end of the type's range sorts to the front and gets a bucket of its own, so n
        // configured values make n + 1 buckets.
        const double sentinel = type == SampleType::kFloat    ? -FLT_MAX
                                : type == SampleType::kDouble ? -DBL_MAX
                                : type == SampleType::kInt    ? -2147483647.0
                                                              : 0.0;
        thresholds.push_back(sentinel);
        for (double v : values)
            thresholds.push_back(Narrow(v));
        std::sort(thresholds.begin(), thresholds.end());
        bucketCounts.assign(values.size() + 1, 0);
    }

    // Reads as many digits as it finds and ignores the rest: "12ab" gives 12, an empty string
    // gives 0, and exponents are not understood. The decimal sign is a point whatever the locale.
    double EventData::Parse(const std::string& text) const
    {
        const char* p = text.c_str();
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (type == SampleType::kInt || type == SampleType::kUInt64)
        {
            uint64_t v = 0;
            while (*p >= '0' && *p <= '9')
                v = v * 10 + uint64_t(*p++ - '0');
            // Keeps the low 32 bits of the digits read, so "4294967303" (2^32 + 7) gives 7.
            if (type == SampleType::kInt)
                return double(negative ? -int32_t(v) : int32_t(v));
            return double(negative ? uint64_t(0) - v : v);
        }
        double v = 0;
        while (*p >= '0' && *p <= '9')
            v = v * 10 + (*p++ - '0');
        if (*p == '.')
        {
            ++p;
            // Each decimal digit counts a tenth of the one before: "2.25" is 2 + 2 * 0.1 + 5 *
            // 0.01.
            double scale = 0.1;
            while (*p >= '0' && *p <= '9')
            {
                v += (*p++ - '0') * scale;
                scale /= 10;
            }
        }
        return negative ? -v : v;
    }

    std::string EventData::Label(double threshold) const
    {
        char text[64];
        if (type == SampleType::kInt)
            std::snprintf(text, sizeof(text), "%d", int32_t(threshold));
        else if (type == SampleType::kUInt64)
            std::snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(uint64_t(threshold)));
        else
            std::snprintf(text, sizeof(text), "%6.6f", threshold);
        return text;
    }

    // Serves new and running events alike. Statistics and timers are not touched, so a changed
    // interval or period applies to the time already counted.
    void EventData::Configure(const std::string& eventName, bool isEnabled, const EventDataConfig& config)
    {
        name = eventName;
        enabled = isEnabled;
        interval = config.interval;
        period = config.period;
        custom = config.custom;
        const std::string text(config.histogram_thresholds.c_str());
        // An empty threshold text leaves the present thresholds and their counts as they are; it
        // does not remove them.
        if (text.empty())
            return;
        std::vector<double> values;
        size_t start = 0;
        for (;;)
        {
            // Cuts the text at its commas: "10, 20" gives the pieces "10" and " 20", and the blank
            // is trimmed before parsing. A trailing comma adds one more empty piece, which parses
            // as 0.
            const size_t comma = text.find(',', start);
            values.push_back(
                Parse(TrimBlanks(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start))));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        SetThresholds(values);
    }

    // Drives one event on its own, asking the collector and applying the result in one go.
    // Manager::Update does these two steps apart, so that the collector runs without the manager's
    // lock.
    void EventData::Update(IEventDataDispatcher& dispatcher, float dt)
    {
        if (collector && SampleDue(dt))
        {
            const uint64_t begin = ContinuousNowNs();
            const double value = collector->Collect();
            UpdateWithSample(dispatcher, dt, &value, ContinuousNowNs() - begin);
        }
        else
            UpdateWithSample(dispatcher, dt, nullptr, 0);
    }

    // Forms the same sum that UpdateWithSample forms when it advances the timer, so both agree on
    // whether a sample is due for the same dt. It changes nothing.
    bool EventData::SampleDue(float dt) const
    {
        if (!enabled)
            return false;
        const float next = sinceSample + dt;
        return next >= interval;
    }

    // Advances both timers and takes at most one sample and one period end per call. A null
    // collected means that the collector was not asked: the interval still passes, but no sample
    // is added.
    void EventData::UpdateWithSample(IEventDataDispatcher& dispatcher, float dt, const double* collected,
                                     uint64_t collectNs)
    {
        if (!enabled)
            return;
        sinceSample += dt;
        sinceEmit += dt;
        if (sinceSample >= interval)
        {
            if (collector && collected != nullptr)
            {
                collectorTimeNs += collectNs;
                AddSample(Narrow(*collected));
            }
            // Subtracting instead of zeroing carries the rest over: with an interval of 1, 0.9 +
            // 0.3 leaves 0.2. After a long dt the remainder may still exceed the interval, and the
            // following calls then catch up one sample at a time.
            sinceSample -= interval;
        }
        // Comes after the sampling step, so a sample due in the same call still counts in the
        // period that is closing.
        if (sinceEmit >= period)
        {
            Emit(dispatcher);
            // Must follow Emit, because WriteParams reports sinceEmit as the elapsed time.
            sinceEmit -= period;
        }
    }

    // Turns the running sums into final figures in place, so the Reset at the end is needed before
    // another sample is added. A period without samples sends nothing, which also avoids a
    // division by zero.
    void EventData::Emit(IEventDataDispatcher& dispatcher)
    {
        if (count > 0)
        {
            collectorTimeNs /= uint64_t(count);
            // Sample variance: for 2, 4 and 9 it is 26 / 2 = 13. With two samples the divisor
            // would be 1, and with one sample m2 is already 0, so neither case needs the division.
            if (count >= 3)
                m2 /= double(count - 1);
            dispatcher.Dispatch(*this);
        }
        Reset(false);
    }

    // Expects the figures as Emit leaves them: m2 already holds the variance and collectorTimeNs
    // the average per sample.
    void EventData::WriteParams(BaseAnalyticsEventWithParam& event)
    {
        JSONWrite& w = event.Params();
        // The statistics are held as doubles but written in the event's own type, so for kInt a
        // mean of 2.7 is written as 2.
        auto stat = [&](double v, const char* key)
        {
            switch (type)
            {
            case SampleType::kFloat:
            {
                float f = float(v);
                w.Transfer(f, key);
                break;
            }
            case SampleType::kDouble:
                w.Transfer(v, key);
                break;
            case SampleType::kInt:
            {
                int32_t i = int32_t(v);
                w.Transfer(i, key);
                break;
            }
            case SampleType::kUInt64:
            {
                // Converting a double outside the range of uint64_t is undefined in C++, so both
                // ends are cut off first: 2^64 gives UINT64_MAX and negative values give 0.
                uint64_t u = v >= kUInt64Range ? UINT64_MAX : v <= 0 ? 0 : uint64_t(v);
                w.Transfer(u, key);
                break;
            }
            }
        };
        stat(min, "min");
        stat(max, "max");
        stat(mean, "mean");
        stat(m2, "variance");
        w.Transfer(count, "count");
        // Seconds to whole milliseconds: 1.25 gives 1250.
        uint64_t elapsed = uint64_t(sinceEmit * 1000.0f);
        w.Transfer(elapsed, "elapsed_time_ms");
        if (collector)
            w.Transfer(collectorTimeNs, "collector_perf_ns");
        if (thresholds.empty())
            return;
        // The map orders the labels as text, so "10" comes before "9". Buckets without samples are
        // left out, and a histogram with none filled is not written at all.
        std::map<std::string, int32_t> histogram;
        for (size_t i = 0; i < thresholds.size(); ++i)
            if (bucketCounts[i] != 0)
                histogram.emplace(Label(thresholds[i]), bucketCounts[i]);
        if (histogram.empty())
            return;
        if (w.BeginField("histogram", 0))
        {
            for (auto& [label, n] : histogram)
                w.Transfer(n, label.c_str());
            w.EndField();
        }
    }

    // ---- Manager

    // Turns each finished period into its event while the events' lock is held; the owner
    // hears of them once the lock is released.
    struct Manager::PeriodCollector : IEventDataDispatcher
    {
        std::vector<ReadyPeriod> periods;
        // Copies everything that is needed, because Emit resets the data right after this call.
        // ready.name keeps the full event name for the limit check in Send, while the event itself
        // is built with the name that ParseEventName gives back.
        void Dispatch(EventData& data) override
        {
            ReadyPeriod ready;
            ready.name = data.name;
            std::string name = data.name;
            ParseEventName(data.name, name, ready.version, ready.prefix);
            ready.custom = data.custom;
            if (data.custom)
                ready.event = std::make_unique<UserCustomEvent>(name.c_str());
            else
                ready.event = std::make_unique<BaseAnalyticsEventWithParam>(name.c_str(), kEventFlagNone);
            data.WriteParams(*ready.event);
            periods.push_back(std::move(ready));
        }
    };

    // Clear may flush through m_Owner, so the owner must still be usable when the manager is
    // destroyed.
    Manager::~Manager()
    {
        Clear();
        // A callback linked while the last Clear ran is unlinked here at the latest.
        if (const ProfilerCallbacksInterface* callbacks = GetProfilerCallbacksInterface())
            callbacks->RemoveMarkerEventCallback(nullptr, &MarkerCallback, nullptr);
    }

    // A second registration under the same name replaces the first; events already created keep
    // their collector. ConfigureEvent calls the factory while holding m_EventsLock, so a factory
    // must not call back into the manager.
    void Manager::RegisterCollector(const std::string& name, SampleType type, CollectorFactory factory)
    {
        std::lock_guard<std::mutex> hold(m_EventsLock);
        m_Collectors[name] = RegisteredCollector{type, std::move(factory)};
    }

    // The caller must hold m_EventsLock. The mutex is not recursive, so code that already holds it
    // has to use this method and not Find.
    EventData* Manager::FindLocked(const std::string& name)
    {
        auto it = m_Events.find(name);
        return it == m_Events.end() ? nullptr : it->second.get();
    }

    // The lock covers the lookup alone. The manager still owns the returned object, and Clear
    // destroys it.
    EventData* Manager::Find(const std::string& name)
    {
        std::lock_guard<std::mutex> hold(m_EventsLock);
        return FindLocked(name);
    }

    size_t Manager::PendingConfigCount()
    {
        std::lock_guard<std::mutex> hold(m_EventsLock);
        return m_PendingConfigs.size();
    }

    void Manager::ApplyEventConfigs(const LimitEventTable& table)
    {
        for (const auto& [name, entry] : table)
        {
            const EventDataConfig& c = entry.continuous_event_config;
            // With a period of 0 an event would end a period at every update, so such entries are
            // skipped. Disabled entries do go through, which is how a running event gets switched
            // off.
            if (!c.collector_name.empty() && c.period > 0)
                ConfigureEvent(name, entry.enabled, c);
        }
    }

    // Reconfigures the event if it exists; otherwise it creates one from the registered collector
    // or, failing that, from a profiler marker of that name. Returns null when neither exists, and
    // also when there is no profiler yet, in which case the configuration is put aside.
    EventData* Manager::ConfigureEvent(const std::string& eventName, bool isEnabled, const EventDataConfig& config)
    {
        const std::string collectorName(config.collector_name.c_str());
        std::unique_ptr<EventData> data;
        EventData* existing = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            existing = FindLocked(eventName);
            if (existing != nullptr)
                existing->Configure(eventName, isEnabled, config);
            else if (auto it = m_Collectors.find(collectorName); it != m_Collectors.end())
                data = EventData::Create(it->second.type, it->second.factory());
        }
        if (existing != nullptr)
        {
            m_Owner.SetEventLimitEntry(eventName, isEnabled);
            return existing;
        }

        MarkerSampler* link = nullptr;
        const ProfilerMarker* marker = nullptr;
        if (data == nullptr)
        {
            ProfilerManager* profiler = ProfilerManager::Get();
            if (profiler == nullptr)
            {
                // Asking again with the same settings must not add a second entry. The settings
                // are compared field by field, with a small tolerance for the two times; the same
                // event with other settings is kept as a further entry.
                bool duplicate = false;
                {
                    std::lock_guard<std::mutex> hold(m_EventsLock);
                    auto range = m_PendingConfigs.equal_range(collectorName);
                    for (auto p = range.first; p != range.second && !duplicate; ++p)
                    {
                        const PendingEventConfig& q = p->second;
                        duplicate = q.eventName == eventName && q.enabled == isEnabled &&
                                    q.config.collector_name == config.collector_name &&
                                    q.config.histogram_thresholds == config.histogram_thresholds &&
                                    q.config.custom == config.custom &&
                                    std::fabs(q.config.interval - config.interval) < FLT_EPSILON &&
                                    std::fabs(q.config.period - config.period) < FLT_EPSILON;
                    }
                    if (!duplicate)
                        m_PendingConfigs.emplace(collectorName, PendingEventConfig{eventName, isEnabled, config});
                }
                if (duplicate)
                    std::printf(
                        "ContinuousEvent::Manager : already have a pending event config for collector named %s\n",
                        collectorName.c_str());
                return nullptr;
            }
            marker = profiler->GetMarker(collectorName.c_str());
            if (marker == nullptr)
                return nullptr; // neither a collector nor a marker: nothing can sample it
            // Marker events hold nanoseconds and have no collector, so SampleDue may be true for
            // them but Update asks nobody.
            data = EventData::Create(SampleType::kUInt64, nullptr);
        }

        const ProfilerCallbacksInterface* callbacks = marker != nullptr ? GetProfilerCallbacksInterface() : nullptr;
        EventData* raw = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            // Another configuration of the same name may have come first: it stays.
            raw = m_Events.emplace(eventName, std::move(data)).first->second.get();
            raw->Configure(eventName, isEnabled, config);
            if (callbacks != nullptr)
            {
                // Taken inside m_EventsLock, the same order as in Update and Clear; the reverse
                // order could deadlock with them.
                std::lock_guard<std::mutex> samplers(m_Lock);
                std::unique_ptr<MarkerSampler>& sampler = m_MarkerSamplers[marker->GetName()];
                if (!sampler)
                {
                    sampler = std::make_unique<MarkerSampler>();
                    sampler->manager = this;
                    sampler->marker = marker;
                }
                link = sampler.get();
            }
        }
        m_Owner.SetEventLimitEntry(eventName, isEnabled);
        if (link != nullptr)
        {
            // Linked outside the locks: the profiler calls the callback under its own lock,
            // which the callback's lock must never wait behind.
            callbacks->AddMarkerEventCallback(marker, &MarkerCallback, link);
            // The pointer is compared as well as the name, because after a Clear another call may
            // have put a new sampler under the same marker name. Clear retires samplers without
            // freeing them, so link still points to a live object here.
            bool cleared = false;
            {
                std::lock_guard<std::mutex> samplers(m_Lock);
                auto it = m_MarkerSamplers.find(marker->GetName());
                cleared = it == m_MarkerSamplers.end() || it->second.get() != link;
            }
            if (cleared) // a Clear ran meanwhile: the sampler is retired, unlink it again
                callbacks->RemoveMarkerEventCallback(marker, &MarkerCallback, link);
        }
        return raw;
    }

    // Event type 0 marks the begin and 1 the end of the marker's section; other types are ignored.
    // The begin takes no lock and just stores the time. The end adds to the total under m_Lock,
    // because Update reads and zeroes that total under the same lock.
    void Manager::MarkerCallback(const ProfilerMarker*, uint16_t eventType, uint16_t, const ProfilerMarkerData*,
                                 void* userData)
    {
        auto* sampler = static_cast<MarkerSampler*>(userData);
        if (eventType == 0)
            sampler->beginNs = ContinuousNowNs();
        else if (eventType == 1)
        {
            std::lock_guard<std::mutex> hold(sampler->manager->m_Lock);
            const uint64_t elapsed = ContinuousNowNs() - sampler->beginNs.load();
            sampler->accumulatedNs += double(elapsed);
            sampler->manager->m_PendingSamples.push_back(sampler);
        }
    }

    // Works in three steps: list the due collectors under the lock, ask them without it, then
    // apply the results under the lock again. A slow collector thus does not hold up other users
    // of the events, and a collector may itself call methods that take the lock.
    void Manager::Update(float dt)
    {
        // The collectors due now are asked first, without the lock.
        std::vector<std::pair<std::string, Collector*>> due;
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            for (auto& [name, data] : m_Events)
                if (data->collector && data->SampleDue(dt))
                    due.emplace_back(name, data->collector.get());
        }
        // Keyed by event name, so that the last step can match each result to its event even if
        // events were added in between.
        std::map<std::string, std::pair<double, uint64_t>> collected;
        for (auto& [name, collector] : due)
        {
            const uint64_t begin = ContinuousNowNs();
            const double value = collector->Collect();
            collected[name] = {value, ContinuousNowNs() - begin};
        }

        PeriodCollector periods;
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            if (ProfilerManager::Get() != nullptr)
            {
                // Marker times are added before the loop that ends periods, so they count in a
                // period that closes in this update.
                std::lock_guard<std::mutex> samplers(m_Lock);
                for (MarkerSampler* sampler : m_PendingSamples)
                {
                    if (sampler->data == nullptr)
                        sampler->data = FindLocked(sampler->marker->GetName());
                    if (sampler->data != nullptr)
                    {
                        sampler->data->AddSample(sampler->accumulatedNs);
                        sampler->accumulatedNs = 0;
                    }
                }
                m_PendingSamples.clear();
            }
            for (auto& [name, data] : m_Events)
            {
                // An event configured anew between the two steps may be due without its
                // collector having been asked: it takes no sample this time.
                auto it = collected.find(name);
                if (it != collected.end())
                    data->UpdateWithSample(periods, dt, &it->second.first, it->second.second);
                else
                    data->UpdateWithSample(periods, dt, nullptr, 0);
            }
        }
        // Runs after the locks are released, so the owner may call back into the manager while it
        // handles an event.
        Send(periods.periods);
    }

    // Drops the gathered statistics without sending them and restarts the timers as well. Marker
    // time still waiting in the samplers is not touched.
    void Manager::ResetAll()
    {
        std::lock_guard<std::mutex> hold(m_EventsLock);
        for (auto& [name, data] : m_Events)
            data->Reset(true);
    }

    // Ends the current period of every event early, disabled ones included; events without samples
    // send nothing. The timers run on, so the next regular period end comes when it would have
    // come anyway.
    void Manager::FlushAll()
    {
        PeriodCollector periods;
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            for (auto& [name, data] : m_Events)
                data->Emit(periods);
        }
        Send(periods.periods);
    }

    void Manager::Clear()
    {
        // The exchange lets just one call flush, even if Clear runs again from the destructor. The
        // flush has to come before the swap below, which takes the events away.
        if (m_Active.exchange(false))
            FlushAll();
        if (const ProfilerCallbacksInterface* callbacks = GetProfilerCallbacksInterface())
            callbacks->RemoveMarkerEventCallback(nullptr, &MarkerCallback, nullptr);
        // Declared outside the locked block so that they are destroyed after both locks are
        // released; a collector's destructor may then call into the manager without a deadlock.
        std::map<std::string, std::unique_ptr<EventData>> events;
        std::map<std::string, RegisteredCollector> collectors;
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            events.swap(m_Events);
            collectors.swap(m_Collectors);
            m_PendingConfigs.clear();
            std::lock_guard<std::mutex> samplers(m_Lock);
            // The samplers are moved aside and not freed, because a ConfigureEvent running at the
            // same time may still hold a pointer to one.
            for (auto& [name, sampler] : m_MarkerSamplers)
                m_RetiredSamplers.push_back(std::move(sampler));
            m_MarkerSamplers.clear();
            m_PendingSamples.clear();
        }
        // The events and their collectors go outside the locks.
    }

    // Call without holding the manager's locks. A period that the limit check turns down is
    // dropped, not kept for later. Custom events go out as standard events, the others with the
    // prefix and version parsed from their name.
    void Manager::Send(std::vector<ReadyPeriod>& periods)
    {
        for (ReadyPeriod& ready : periods)
        {
            if (m_Owner.CheckContinuousEventLimit(ready.name) != AnalyticsEventResult::kOk)
                continue;
            if (ready.custom)
                m_Owner.SendStandardEvent(*ready.event);
            else
                m_Owner.QueueContinuousEvent(*ready.event, ready.prefix, ready.version);
        }
    }

    // Handles a single period the way Update handles a batch. The figures are copied and sent
    // before the call returns, so the caller may reset the data right afterwards.
    void Manager::Dispatch(EventData& data)
    {
        PeriodCollector periods;
        periods.Dispatch(data);
        Send(periods.periods);
    }
} // namespace KolviEngine::Analytics::ContinuousEvent
