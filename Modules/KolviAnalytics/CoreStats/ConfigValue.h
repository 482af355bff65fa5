#pragma once
// The records the remote configuration steers: the core's "connect" section (switches,
// endpoints, protocol version, session and dispatch settings, per-event limits) and the
// custom-event limits of the "analytics" section.
//
// Values persist between configurations: a key a later document omits keeps its value; the
// defaults apply only when a record is made. Member values of the wrong kind never fail a
// read (the JSON reader's conversions apply). The two 32-bit lists take at most their first
// 20 entries, skip zeros, and keep their old content when no entry is non-zero. A limits map
// is an object of name to limits or an array of {"first": name, "second": limits}; null
// clears it and any other kind logs "Unexpected node type." and keeps it.
// Thread: the analytics worker, inside the configuration store's lock.
#include "Modules/KolviAnalytics/CoreStats/LimitEventConfig.h"

#include <vector>

class JSONRead;

namespace KolviEngine::Analytics
{
    constexpr size_t kMaxConfigListEntries = 20;

    struct GroupingConfig
    {
        uint32_t max_num_in_queue = 300;
        uint32_t max_num_in_group = 30;
        uint32_t max_kbytes_in_group = 300; // 0: no limit
        uint32_t max_timeout_in_sec = 300;
        uint32_t archived_session_expiry_time_in_sec = 2592000;
        uint32_t max_continuous_request = 20;
        uint32_t max_continuous_request_timeout_in_sec = 60;

        void Read(JSONRead& reader);
    };

    struct SessionConfig
    {
        int32_t resume_timeout_in_sec = 1800;
        std::vector<int32_t> dispatch_retry_in_sec = {1, 2, 30, 60, 120, 300};
        GroupingConfig grouping;

        void Read(JSONRead& reader);
    };

    struct ConfigValue
    {
        bool enabled = true;
        core::string events_end_point;
        core::string events_new_end_point;
        core::string config_end_point;
        bool limit_user_tracking = false;
        bool player_opted_out = false;
        int32_t protocol_version = -1; // -1 keeps the built-in one
        std::vector<int32_t> app_running_timeout_in_sec = {60, 120, 120, 300, 600, 900};
        SessionConfig session;
        LimitEventTable events; // "events" / "limits"

        void Read(JSONRead& reader);
    };

    struct KolviAnalyticsConfigValue
    {
        bool enabled = true;
        LimitEventConfig custom_event;
        LimitEventTable custom_limits;
        LimitEventTable limits;

        void Read(JSONRead& reader);
    };

    // The member `name` of the reader's current object as a limits map.
    void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, LimitEventTable& table);
    // The member `name` as a 32-bit list by the rules above.
    void ReadConfigList(JSONRead& reader, const char* name, std::vector<int32_t>& list);

    // The sections as the store's listeners read them: each reads its member of the whole
    // configuration when present.
    void ReadConnectSection(JSONRead& reader, ConfigValue& value);
    void ReadAnalyticsSection(JSONRead& reader, KolviAnalyticsConfigValue& value);
} // namespace KolviEngine::Analytics
