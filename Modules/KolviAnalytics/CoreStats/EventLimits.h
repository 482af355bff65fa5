#pragma once
// Whether an event of a full name may be sent now: the core's own per-name entries (made on
// first use, set by the continuous events, or registered by engine code), overridden by the
// remote configuration's entry for the name when it has one, then the name's length limit
// and its hourly budget. The first refusal of an hour, and the first event let through
// after it, are reported with a limit event queued through the core.
//
// A name's first hour starts at start-up. Every refusal is a result code; nothing is logged.
// Thread: the sending thread (the main thread for every caller).
#include "Modules/KolviAnalytics/CoreStats/LimitEventConfig.h"

#include <array>
#include <functional>

namespace KolviEngine::Analytics
{
    class BaseAnalyticsEvent;

    enum class AnalyticsEventResult : int32_t
    {
        kOk = 0,
        kDisabled = 2,
        kTooManyItems = 3,
        kSizeLimitReached = 4,
        kTooManyRequests = 5,
        kInvalidData = 6,
    };

    struct EventRateWindow
    {
        uint32_t count = 0;
        uint32_t overLimitCount = 0;
        uint64_t windowStart = 0; // ms since start-up
    };

    constexpr uint64_t kEventRateWindowMs = 3600000;
    constexpr uint32_t kMaxRegisteredEventsPerHour = 10000;
    constexpr uint32_t kMaxRegisteredEventItems = 1000;

    class EventLimiter
    {
      public:
        // Queues a limit event through the core (default prefix, protocol version, checked).
        using QueueLimitEvent = std::function<void(BaseAnalyticsEvent&)>;
        // Seconds since start-up.
        using Clock = std::function<double()>;

        explicit EventLimiter(QueueLimitEvent queue, Clock clock = {});

        // The configuration's per-event table; null for none. Not owned.
        void SetConfigLimits(const LimitEventTable* table) { m_ConfigLimits = table; }

        AnalyticsEventResult CheckEventLimit(const std::string& fullName, bool createIfMissing);
        void SetEventLimitEntry(const std::string& fullName, bool enabled);
        AnalyticsEventResult RegisterEvent(const char* name, uint32_t maxEventPerHour, uint32_t maxItems,
                                           const char* key, uint32_t version, const char* prefix,
                                           const char* description);

        const LimitEventTable& Limits() const { return m_EventLimits; }
        const std::map<std::string, EventRateWindow>& Rates() const { return m_EventRates; }
        const std::map<std::string, std::array<std::string, 3>>& Registered() const { return m_RegisteredEvents; }

      private:
        bool AllowInHour(uint32_t maxPerHour, EventRateWindow& window, const std::string& fullName);

        QueueLimitEvent m_Queue;
        Clock m_Clock;
        const LimitEventTable* m_ConfigLimits = nullptr;
        LimitEventTable m_EventLimits;
        std::map<std::string, EventRateWindow> m_EventRates;
        std::map<std::string, std::array<std::string, 3>> m_RegisteredEvents;
    };
} // namespace KolviEngine::Analytics
