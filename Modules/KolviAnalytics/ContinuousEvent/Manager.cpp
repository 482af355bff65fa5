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
        uint64_t ContinuousNowNs()
        {
            return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
        }

        constexpr double kUInt64Range = 18446744073709551616.0;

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

    std::unique_ptr<EventData> EventData::Create(SampleType type, std::unique_ptr<Collector> collector)
    {
        auto data = std::make_unique<EventData>();
        data->type = type;
        data->collector = std::move(collector);
        data->Reset(false);
        return data;
    }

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

    void EventData::SetThresholds(const std::vector<double>& values)
    {
        thresholds.clear();
        bucketCounts.clear();
        if (values.empty())
            return;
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

    void EventData::Configure(const std::string& eventName, bool isEnabled, const EventDataConfig& config)
    {
        name = eventName;
        enabled = isEnabled;
        interval = config.interval;
        period = config.period;
        custom = config.custom;
        const std::string text(config.histogram_thresholds.c_str());
        if (text.empty())
            return;
        std::vector<double> values;
        size_t start = 0;
        for (;;)
        {
            const size_t comma = text.find(',', start);
            values.push_back(
                Parse(TrimBlanks(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start))));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        SetThresholds(values);
    }

    void EventData::Update(IEventDataDispatcher& dispatcher, float dt)
    {
        if (!enabled)
            return;
        sinceSample += dt;
        sinceEmit += dt;
        if (sinceSample >= interval)
        {
            if (collector)
            {
                const uint64_t begin = ContinuousNowNs();
                const double value = collector->Collect();
                collectorTimeNs += ContinuousNowNs() - begin;
                AddSample(Narrow(value));
            }
            sinceSample -= interval;
        }
        if (sinceEmit >= period)
        {
            Emit(dispatcher);
            sinceEmit -= period;
        }
    }

    void EventData::Emit(IEventDataDispatcher& dispatcher)
    {
        if (count > 0)
        {
            collectorTimeNs /= uint64_t(count);
            if (count >= 3)
                m2 /= double(count - 1);
            dispatcher.Dispatch(*this);
        }
        Reset(false);
    }

    void EventData::WriteParams(BaseAnalyticsEventWithParam& event)
    {
        JSONWrite& w = event.Params();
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
        uint64_t elapsed = uint64_t(sinceEmit * 1000.0f);
        w.Transfer(elapsed, "elapsed_time_ms");
        if (collector)
            w.Transfer(collectorTimeNs, "collector_perf_ns");
        if (thresholds.empty())
            return;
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

    Manager::~Manager()
    {
        Clear();
    }

    void Manager::RegisterCollector(const std::string& name, SampleType type, CollectorFactory factory)
    {
        m_Collectors[name] = RegisteredCollector{type, std::move(factory)};
    }

    EventData* Manager::Find(const std::string& name)
    {
        auto it = m_Events.find(name);
        return it == m_Events.end() ? nullptr : it->second.get();
    }

    void Manager::ApplyEventConfigs(const LimitEventTable& table)
    {
        for (const auto& [name, entry] : table)
        {
            const EventDataConfig& c = entry.continuous_event_config;
            if (!c.collector_name.empty() && c.period > 0)
                ConfigureEvent(name, entry.enabled, c);
        }
    }

    EventData* Manager::ConfigureEvent(const std::string& eventName, bool isEnabled, const EventDataConfig& config)
    {
        if (EventData* existing = Find(eventName))
        {
            existing->Configure(eventName, isEnabled, config);
            m_Owner.SetEventLimitEntry(eventName, isEnabled);
            return existing;
        }
        const std::string collectorName(config.collector_name.c_str());
        std::unique_ptr<EventData> data;
        if (auto it = m_Collectors.find(collectorName); it != m_Collectors.end())
            data = EventData::Create(it->second.type, it->second.factory());
        else if (ProfilerManager* profiler = ProfilerManager::Get(); profiler == nullptr)
        {
            auto range = m_PendingConfigs.equal_range(collectorName);
            for (auto p = range.first; p != range.second; ++p)
            {
                const PendingEventConfig& q = p->second;
                if (q.eventName == eventName && q.enabled == isEnabled &&
                    q.config.collector_name == config.collector_name &&
                    q.config.histogram_thresholds == config.histogram_thresholds && q.config.custom == config.custom &&
                    std::fabs(q.config.interval - config.interval) < FLT_EPSILON &&
                    std::fabs(q.config.period - config.period) < FLT_EPSILON)
                {
                    std::printf(
                        "ContinuousEvent::Manager : already have a pending event config for collector named %s\n",
                        collectorName.c_str());
                    return nullptr;
                }
            }
            m_PendingConfigs.emplace(collectorName, PendingEventConfig{eventName, isEnabled, config});
            return nullptr;
        }
        else if (const ProfilerMarker* marker = profiler->GetMarker(collectorName.c_str()))
        {
            data = EventData::Create(SampleType::kUInt64, nullptr);
            if (const ProfilerCallbacksInterface* callbacks = GetProfilerCallbacksInterface())
            {
                std::lock_guard<std::mutex> hold(m_Lock);
                std::unique_ptr<MarkerSampler>& sampler = m_MarkerSamplers[marker->GetName()];
                if (!sampler)
                {
                    sampler = std::make_unique<MarkerSampler>();
                    sampler->manager = this;
                    sampler->marker = marker;
                }
                callbacks->AddMarkerEventCallback(marker, &MarkerCallback, sampler.get());
            }
        }
        else
            return nullptr; // neither a collector nor a marker: nothing can sample it
        EventData* raw = data.get();
        m_Events.emplace(eventName, std::move(data));
        raw = Find(eventName);
        raw->Configure(eventName, isEnabled, config);
        m_Owner.SetEventLimitEntry(eventName, isEnabled);
        return raw;
    }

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

    void Manager::Update(float dt)
    {
        if (ProfilerManager::Get() != nullptr)
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            for (MarkerSampler* sampler : m_PendingSamples)
            {
                if (sampler->data == nullptr)
                    sampler->data = Find(sampler->marker->GetName());
                if (sampler->data != nullptr)
                {
                    sampler->data->AddSample(sampler->accumulatedNs);
                    sampler->accumulatedNs = 0;
                }
            }
            m_PendingSamples.clear();
        }
        for (auto& [name, data] : m_Events)
            data->Update(*this, dt);
    }

    void Manager::ResetAll()
    {
        for (auto& [name, data] : m_Events)
            data->Reset(true);
    }

    void Manager::FlushAll()
    {
        for (auto& [name, data] : m_Events)
            data->Emit(*this);
    }

    void Manager::Clear()
    {
        if (m_Active)
        {
            m_Active = false;
            FlushAll();
        }
        if (const ProfilerCallbacksInterface* callbacks = GetProfilerCallbacksInterface())
            callbacks->RemoveMarkerEventCallback(nullptr, &MarkerCallback, nullptr);
        m_Events.clear();
        m_Collectors.clear();
        m_PendingConfigs.clear();
        std::lock_guard<std::mutex> hold(m_Lock);
        m_MarkerSamplers.clear();
        m_PendingSamples.clear();
    }

    void Manager::Dispatch(EventData& data)
    {
        if (m_Owner.CheckContinuousEventLimit(data.name) != AnalyticsEventResult::kOk)
            return;
        std::string name = data.name, prefix;
        uint32_t version = 1;
        ParseEventName(data.name, name, version, prefix);
        if (data.custom)
        {
            UserCustomEvent event(name.c_str());
            data.WriteParams(event);
            m_Owner.SendStandardEvent(event);
        }
        else
        {
            BaseAnalyticsEventWithParam event(name.c_str(), kEventFlagNone);
            data.WriteParams(event);
            m_Owner.QueueContinuousEvent(event, prefix, version);
        }
    }
} // namespace KolviEngine::Analytics::ContinuousEvent
