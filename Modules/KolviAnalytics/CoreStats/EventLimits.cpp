/*
 * Decides whether an event may be sent, counts it against its name's hour and queues an event when
 * a budget runs out or opens again. A check picks the entry for the name, tests the switch and the
 * name's length, and only then spends from the window. Registration and the continuous events
 * write the same entries that the check reads.
 */
#include "Modules/KolviAnalytics/CoreStats/EventLimits.h"

#include "Modules/KolviAnalytics/AnalyticsEvents.h"
#include "Modules/KolviAnalytics/CoreStats/LimitEvents.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <cstring>

namespace KolviEngine::Analytics
{
    namespace
    {
        LimitEventConfig SendCheckEntry(bool enabled)
        {
            LimitEventConfig entry;
            entry.enabled = enabled;
            entry.max_event_per_hour = kMaxRegisteredEventsPerHour;
            entry.max_num_of_items = kMaxRegisteredEventItems;
            return entry;
        }
    } // namespace

    EventLimiter::EventLimiter(QueueLimitEvent queue, Clock clock)
        : m_Queue(std::move(queue)), m_Clock(std::move(clock))
    {
        // A caller that passes no clock gets the process clock; tests pass their own.
        if (!m_Clock)
            m_Clock = [] { return GetTimeSinceStartup(); };
    }

    AnalyticsEventResult EventLimiter::CheckEventLimit(const std::string& fullName, bool createIfMissing)
    {
        auto own = m_EventLimits.find(fullName);
        if (own == m_EventLimits.end())
        {
            // Leaves before either table is touched, so asking about an unknown name does not make
            // it known.
            if (!createIfMissing)
                return AnalyticsEventResult::kDisabled;
            own = m_EventLimits.emplace(fullName, SendCheckEntry(true)).first;
        }
        // A copy: queuing a limit event below may run this check again for its own name.
        LimitEventConfig entry = own->second;
        if (m_ConfigLimits != nullptr)
        {
            auto remote = m_ConfigLimits->find(fullName);
            // Replaces the entry as a whole. A field the configuration did not set has the
            // record's default, not the value of the core's own entry.
            if (remote != m_ConfigLimits->end())
                entry = remote->second;
        }
        // The reference stays valid while a queued limit event adds windows for other names,
        // because a std::map does not move its elements.
        EventRateWindow& window = m_EventRates[fullName];
        if (!entry.enabled)
            return AnalyticsEventResult::kDisabled;
        if (entry.limits < fullName.size())
            return AnalyticsEventResult::kSizeLimitReached;
        if (!AllowInHour(entry.max_event_per_hour, window, fullName))
            return AnalyticsEventResult::kTooManyRequests;
        return AnalyticsEventResult::kOk;
    }

    bool EventLimiter::AllowInHour(uint32_t maxPerHour, EventRateWindow& window, const std::string& fullName)
    {
        const double seconds = m_Clock();
        const uint64_t now = seconds > 0.0 ? uint64_t(seconds * 1000.0) : 0;
        // A new name has windowStart 0, so at 600 s the difference is 600000 ms and the first hour
        // is still running.
        const uint64_t elapsed = now - window.windowStart;
        if (elapsed < kEventRateWindowMs)
        {
            // Widened to 64 bits so that the addition cannot wrap. With a budget of 2 the third
            // event gives 2 + 1 > 2 and is refused.
            if (uint64_t(window.count) + 1 > maxPerHour)
            {
                if (window.overLimitCount == 0 && m_Queue)
                {
                    EventLimitReachedEvent reached(maxPerHour, elapsed, kEventRateWindowMs - elapsed, fullName, false);
                    m_Queue(reached);
                }
                ++window.overLimitCount;
                return false;
            }
            ++window.count;
            return true;
        }
        if (window.overLimitCount != 0)
        {
            const uint32_t dropped = window.overLimitCount;
            // Cleared before queuing, so a nested check of the same name finds nothing left to
            // report.
            window.overLimitCount = 0;
            if (m_Queue)
            {
                EventLimitResumedEvent resumed(dropped, fullName, false);
                m_Queue(resumed);
            }
        }
        // The new hour starts at this event, not at a multiple of an hour, and the event itself is
        // its first.
        window.windowStart = now;
        window.count = 1;
        return true;
    }

    void EventLimiter::SetEventLimitEntry(const std::string& fullName, bool enabled)
    {
        // Creates the entry when it is missing. An existing one has its budgets reset, including
        // those set by a registration.
        LimitEventConfig& entry = m_EventLimits[fullName];
        entry.enabled = enabled;
        entry.max_event_per_hour = kMaxRegisteredEventsPerHour;
        entry.max_num_of_items = kMaxRegisteredEventItems;
    }

    AnalyticsEventResult EventLimiter::RegisterEvent(const char* name, uint32_t maxEventPerHour, uint32_t maxItems,
                                                     const char* key, uint32_t version, const char* prefix,
                                                     const char* description)
    {
        const std::string fullName = FullEventName(prefix, name, version);
        // The null test has to come before strncmp, which must not be given a null pointer.
        if (maxEventPerHour == 0 || maxItems == 0 || key == nullptr || std::strncmp(key, "kolvi.", 6) != 0)
            return AnalyticsEventResult::kInvalidData;
        if (maxEventPerHour > kMaxRegisteredEventsPerHour)
            return AnalyticsEventResult::kSizeLimitReached;
        if (maxItems > kMaxRegisteredEventItems)
            return AnalyticsEventResult::kTooManyItems;
        // Reached only after all checks, so a refused registration leaves both tables as they
        // were. An existing entry keeps its enabled state.
        LimitEventConfig& entry = m_EventLimits[fullName];
        entry.max_event_per_hour = maxEventPerHour;
        entry.max_num_of_items = maxItems;
        m_RegisteredEvents[fullName] = {description != nullptr ? description : "", std::string(), std::string()};
        return AnalyticsEventResult::kOk;
    }
} // namespace KolviEngine::Analytics
