#pragma once
// The two events that report an event name's hourly budget: reached (the first refusal of
// an hour) and resumed (the first event of a later hour, with the number refused).
#include "Modules/KolviAnalytics/AnalyticsEvents.h"

namespace KolviEngine::Analytics
{
    class EventLimitReachedEvent : public BaseAnalyticsEvent
    {
      public:
        // The hourly budget passes the time elapsed in its window first and the time left
        // second; they are written as "time_remaining_in_msec" and "limit_reached_in_msec"
        // in that order, as the service reads them.
        EventLimitReachedEvent(uint32_t limit, uint64_t firstMs, uint64_t secondMs, const std::string& eventName,
                               bool custom);
        void WriteFields(JSONWrite& writer) override;

        uint32_t limit = 0;
        uint64_t windowElapsedMs = 0;
        uint64_t windowRemainingMs = 0;
        std::string eventName;
    };

    class EventLimitResumedEvent : public BaseAnalyticsEvent
    {
      public:
        EventLimitResumedEvent(uint32_t droppedEvents, const std::string& eventName, bool custom);
        void WriteFields(JSONWrite& writer) override;

        uint32_t droppedEvents = 0;
        std::string eventName;
    };
} // namespace KolviEngine::Analytics
