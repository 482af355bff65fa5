#pragma once
// The analytics core's two small records and their JSON forms:
//   - the persistent values, carried from one run to the next (the entity tag of the last
//     remote configuration, the hash of the last device information sent, whether the
//     installation event went out, the engine and application versions last seen, and the
//     registered event names, kept as read and written back unchanged);
//   - the common header: the identity block that goes with every batch of events and every
//     configuration request.
//
// The persistent values' text comes from disk: texts past kMaxPersistentValuesBytes are
// refused, a text that does not parse (or is not an object) leaves every field as it was,
// and an entity tag longer than kMaxConfigEtagBytes is dropped rather than sent back.
// Thread: the analytics worker.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

class JSONRead;
class JSONWrite;

namespace KolviEngine::Analytics
{
    constexpr size_t kMaxPersistentValuesBytes = size_t(1) << 20;
    constexpr size_t kMaxConfigEtagBytes = 512;

    class BasePersistentValues
    {
      public:
        virtual ~BasePersistentValues() = default;
        // The hash, the installed flag and the entity tag; the versions and the registered
        // events stay.
        virtual void Reset();
        virtual void ReadJson(JSONRead& reader);
        virtual void WriteJson(JSONWrite& writer);

        // False for an empty, oversized or unparsable text (nothing changes).
        bool FromJsonText(const std::string& text);
        void ToJsonText(std::string& out);

        std::string configEtag;
        std::string engineVersion;
        std::string appVersion;
        uint32_t appInfoHash = 0;
        bool appInstalled = false;
        std::map<std::string, int32_t> registeredEvents;
    };

    class PersistentValues : public BasePersistentValues
    {
    };

    class AnalyticsCommonHeader
    {
      public:
        void WriteJson(JSONWrite& writer);
        void ToJsonText(std::string& out);
        // The header as the only member `key` of an object, with "t_since_start" when the
        // microseconds are not 0.
        void ToJsonTextWithStart(const char* key, uint64_t microsecondsSinceStart, std::string& out);

        std::string appid;
        std::string userid;
        uint64_t sessionid = 0;
        uint64_t session_count = 0;
        std::string sdk_ver;
        bool debug_device = false;
        std::string platform;
        uint32_t platformid = 0;
        std::string clouduserid, cloudprojectid, organizationid, localprojectid, build_guid, machineid, deviceid;
        bool service_disabled = false;
        std::unordered_set<std::string> session_tags;
    };
} // namespace KolviEngine::Analytics
