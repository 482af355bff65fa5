#include "Modules/KolviAnalytics/CoreStats/PersistentValues.h"

#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"

#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        // One registered event as its stored object: {"first": name, "second": value}.
        struct RegisteredEvent
        {
            core::string first;
            int32_t second = 0;
            static const char* GetTypeString() { return "RegisteredEvent"; }
            static bool MightContainPPtr() { return false; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(first, "first");
                transfer.Transfer(second, "second");
            }
        };

        void Put(JSONWrite& writer, const std::string& value, const char* name)
        {
            core::string v(value.c_str());
            writer.Transfer(v, name);
        }

        void Get(JSONRead& reader, std::string& value, const char* name)
        {
            core::string v(value.c_str());
            reader.Transfer(v, name);
            if (reader.DidReadLastProperty())
                value = v.c_str();
        }
    } // namespace

    void BasePersistentValues::Reset()
    {
        appInfoHash = 0;
        appInstalled = false;
        std::string().swap(configEtag);
    }

    void BasePersistentValues::ReadJson(JSONRead& reader)
    {
        Get(reader, configEtag, "config_etag");
        if (configEtag.size() > kMaxConfigEtagBytes)
            configEtag.clear();
        Get(reader, engineVersion, "engine_ver");
        Get(reader, appVersion, "app_ver");
        reader.Transfer(appInfoHash, "app_info_hash");
        reader.Transfer(appInstalled, "app_installed");
        // Read into a copy: a member of another kind keeps the table as it was.
        std::vector<RegisteredEvent> events(1);
        events[0].first = "\x01kept";
        reader.Transfer(events, "registered_events");
        if (!reader.DidReadLastProperty() || (events.size() == 1 && events[0].first == "\x01kept"))
            return;
        registeredEvents.clear();
        for (const RegisteredEvent& e : events)
            registeredEvents.emplace(e.first.c_str(), e.second);
    }

    void BasePersistentValues::WriteJson(JSONWrite& writer)
    {
        Put(writer, configEtag, "config_etag");
        writer.Transfer(appInfoHash, "app_info_hash");
        writer.Transfer(appInstalled, "app_installed");
        Put(writer, engineVersion, "engine_ver");
        Put(writer, appVersion, "app_ver");
        std::vector<RegisteredEvent> events;
        for (const auto& [name, value] : registeredEvents)
        {
            RegisteredEvent e;
            e.first = name.c_str();
            e.second = value;
            events.push_back(e);
        }
        writer.Transfer(events, "registered_events");
    }

    bool BasePersistentValues::FromJsonText(const std::string& text)
    {
        if (text.empty() || text.size() > kMaxPersistentValuesBytes)
            return false;
        JSONRead reader(text.c_str(), 0, kMemTempAlloc);
        if (reader.HasParseError() || !reader.IsRootObject())
            return false;
        ReadJson(reader);
        return true;
    }

    void BasePersistentValues::ToJsonText(std::string& out)
    {
        JSONWrite writer;
        WriteJson(writer);
        core::string text;
        writer.OutputToString(text);
        out = text.c_str();
    }

    void AnalyticsCommonHeader::WriteJson(JSONWrite& writer)
    {
        Put(writer, appid, "appid");
        Put(writer, userid, "userid");
        writer.Transfer(sessionid, "sessionid");
        Put(writer, platform, "platform");
        writer.Transfer(platformid, "platformid");
        Put(writer, sdk_ver, "sdk_ver");
        if (session_count != 0)
            writer.Transfer(session_count, "session_count");
        if (debug_device)
            writer.Transfer(debug_device, "debug_device");
        const std::pair<const std::string*, const char*> optional[] = {
            {&clouduserid, "clouduserid"},
            {&cloudprojectid, "cloudprojectid"},
            {&organizationid, "organizationid"},
            {&localprojectid, "localprojectid"},
            {&build_guid, "build_guid"},
            {&machineid, "machineid"},
            {&deviceid, "deviceid"},
        };
        for (const auto& [value, name] : optional)
            if (!value->empty())
                Put(writer, *value, name);
        if (service_disabled)
            writer.Transfer(service_disabled, "service_disabled");
        if (!session_tags.empty())
        {
            std::vector<core::string> tags;
            for (const std::string& t : session_tags)
                tags.emplace_back(t.c_str());
            writer.Transfer(tags, "session_tags");
        }
    }

    void AnalyticsCommonHeader::ToJsonText(std::string& out)
    {
        JSONWrite writer;
        WriteJson(writer);
        core::string text;
        writer.OutputToString(text);
        out = text.c_str();
    }

    namespace
    {
        struct HeaderWithStart
        {
            AnalyticsCommonHeader* header;
            uint64_t microseconds;
            static const char* GetTypeString() { return "AnalyticsCommonHeader"; }
            static bool MightContainPPtr() { return false; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer)
            {
                header->WriteJson(transfer);
                if (microseconds != 0)
                    transfer.Transfer(microseconds, "t_since_start");
            }
        };
    } // namespace

    void AnalyticsCommonHeader::ToJsonTextWithStart(const char* key, uint64_t microsecondsSinceStart, std::string& out)
    {
        JSONWrite writer;
        HeaderWithStart body{this, microsecondsSinceStart};
        writer.Transfer(body, key);
        core::string text;
        writer.OutputToString(text);
        out = text.c_str();
    }
} // namespace KolviEngine::Analytics
