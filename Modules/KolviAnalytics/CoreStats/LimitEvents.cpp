#include "Modules/KolviAnalytics/CoreStats/LimitEvents.h"

#include "Runtime/Core/Containers/String.h"

namespace KolviEngine::Analytics
{
    namespace
    {
        void PutName(JSONWrite& writer, const std::string& name)
        {
            if (name.empty())
                return;
            core::string v(name.c_str());
            writer.Transfer(v, "name");
        }
    } // namespace

    EventLimitReachedEvent::EventLimitReachedEvent(uint32_t limit, uint64_t firstMs, uint64_t secondMs,
                                                   const std::string& eventName, bool custom)
        : BaseAnalyticsEvent(custom ? "customLimitReached" : "eventLimitReached", 0), limit(limit),
          windowElapsedMs(firstMs), windowRemainingMs(secondMs), eventName(eventName)
    {
    }

    void EventLimitReachedEvent::WriteFields(JSONWrite& writer)
    {
        BaseAnalyticsEvent::WriteFields(writer);
        writer.Transfer(limit, "limit");
        writer.Transfer(windowElapsedMs, "time_remaining_in_msec");
        writer.Transfer(windowRemainingMs, "limit_reached_in_msec");
        PutName(writer, eventName);
    }

    EventLimitResumedEvent::EventLimitResumedEvent(uint32_t droppedEvents, const std::string& eventName, bool custom)
        : BaseAnalyticsEvent(custom ? "customLimitResumed" : "eventLimitResumed", 0), droppedEvents(droppedEvents),
          eventName(eventName)
    {
    }

    void EventLimitResumedEvent::WriteFields(JSONWrite& writer)
    {
        BaseAnalyticsEvent::WriteFields(writer);
        writer.Transfer(droppedEvents, "dropped_events");
        PutName(writer, eventName);
    }
} // namespace KolviEngine::Analytics
