#pragma once
// The per-event limit record of the remote configuration, shared by the core's event
// limits, and the settings of one continuous-event collector it carries. Read and written
// through the JSON transfer under their type names.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <map>
#include <string>

namespace KolviEngine::Analytics
{
    struct EventDataConfig
    {
        core::string collector_name;
        float interval = 0.0f;
        float period = 0.0f;
        bool custom = false;
        core::string histogram_thresholds;

        static const char* GetTypeString() { return "EventDataConfig"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(collector_name, "collector_name");
            transfer.Transfer(interval, "interval");
            transfer.Transfer(period, "period");
            transfer.Transfer(custom, "custom");
            transfer.Transfer(histogram_thresholds, "histogram_thresholds");
        }
    };

    struct LimitEventConfig
    {
        bool enabled = true;
        uint32_t limits = 100; // longest full event name, in bytes
        uint32_t max_event_per_hour = 100;
        uint32_t max_num_of_items = 10;
        uint32_t max_total_items_size = 500;
        EventDataConfig continuous_event_config;

        static const char* GetTypeString() { return "LimitEventConfig"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(enabled, "enabled");
            transfer.Transfer(limits, "limits");
            transfer.Transfer(max_event_per_hour, "max_event_per_hour");
            transfer.Transfer(max_num_of_items, "max_num_of_items");
            transfer.Transfer(max_total_items_size, "max_total_items_size");
            transfer.Transfer(continuous_event_config, "continuous_event_config");
        }
    };

    // Full event name to its limits; keys compare as byte strings.
    using LimitEventTable = std::map<std::string, LimitEventConfig>;
} // namespace KolviEngine::Analytics
