#include "Modules/KolviAnalytics/CoreStats/ConfigValue.h"

#include "Modules/JSONSerialize/Public/JSONDocument.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Runtime/Logging/LogAssert.h"

namespace KolviEngine::Analytics
{
    namespace
    {
        // Reads a structured member with the record's own reader.
        template <class Record> void ReadMember(JSONRead& reader, const char* name, const char* typeName, Record& r)
        {
            if (!reader.BeginField(name, typeName, 0, false))
                return;
            r.Read(reader);
            reader.EndField();
        }

        // A record read from a node that is not a named member of the current object.
        void ReadLimitsAt(JSONRead& reader, JSONNode* node, LimitEventConfig& entry)
        {
            JSONNode* saved = reader.GetCurrentNode();
            const char* savedType = reader.GetCurrentTypeName();
            reader.SetCurrentNode(node);
            reader.SetCurrentTypeName(LimitEventConfig::GetTypeString());
            entry.Transfer(reader);
            reader.SetCurrentTypeName(savedType);
            reader.SetCurrentNode(saved);
        }
    } // namespace

    void ReadConfigList(JSONRead& reader, const char* name, std::vector<int32_t>& list)
    {
        std::vector<int32_t> read;
        reader.Transfer(read, name);
        if (!reader.DidReadLastProperty())
            return;
        bool cleared = false;
        for (size_t i = 0; i < read.size() && i < kMaxConfigListEntries; ++i)
        {
            if (read[i] == 0)
                continue;
            if (!cleared)
            {
                list.clear();
                cleared = true;
            }
            list.push_back(read[i]);
        }
    }

    void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, LimitEventTable& table)
    {
        if (!reader.BeginField(name, "NamedLimitEventConfig", 0, false))
            return;
        JSONNode* node = reader.GetCurrentNode();
        JSONValue* value = node != nullptr ? AsValue(node) : nullptr;
        if (value == nullptr || value->IsNull())
            table.clear();
        else if (value->IsObject())
        {
            table.clear();
            // A name given twice keeps its last entry.
            for (auto m = value->MemberBegin(); m != value->MemberEnd(); ++m)
            {
                LimitEventConfig entry;
                ReadLimitsAt(reader, AsNode(&m->value), entry);
                table[std::string(m->name.GetString(), m->name.GetStringLength())] = entry;
            }
        }
        else if (value->IsArray())
        {
            table.clear();
            // A name given twice keeps its first entry.
            for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
            {
                JSONNode* saved = reader.GetCurrentNode();
                reader.SetCurrentNode(AsNode(&(*value)[i]));
                core::string first;
                LimitEventConfig entry;
                reader.Transfer(first, "first");
                reader.Transfer(entry, "second");
                reader.SetCurrentNode(saved);
                table.emplace(std::string(first.c_str(), first.size()), entry);
            }
        }
        else
            ErrorString("Unexpected node type.");
        reader.EndField();
    }

    void GroupingConfig::Read(JSONRead& reader)
    {
        reader.Transfer(max_num_in_queue, "max_num_in_queue");
        reader.Transfer(max_num_in_group, "max_num_in_group");
        reader.Transfer(max_kbytes_in_group, "max_kbytes_in_group");
        reader.Transfer(max_timeout_in_sec, "max_timeout_in_sec");
        reader.Transfer(archived_session_expiry_time_in_sec, "archived_session_expiry_time_in_sec");
        reader.Transfer(max_continuous_request, "max_continuous_request");
        reader.Transfer(max_continuous_request_timeout_in_sec, "max_continuous_request_timeout_in_sec");
    }

    void SessionConfig::Read(JSONRead& reader)
    {
        int32_t resume = 0;
        reader.Transfer(resume, "resume_timeout_in_sec");
        if (reader.DidReadLastProperty() && resume != 0)
            resume_timeout_in_sec = resume;
        ReadConfigList(reader, "dispatch_retry_in_sec", dispatch_retry_in_sec);
        ReadMember(reader, "grouping", "GroupingConfig", grouping);
    }

    void ConfigValue::Read(JSONRead& reader)
    {
        reader.Transfer(enabled, "enabled");
        reader.Transfer(events_end_point, "events_end_point");
        reader.Transfer(events_new_end_point, "events_new_end_point");
        reader.Transfer(config_end_point, "config_end_point");
        reader.Transfer(limit_user_tracking, "limit_user_tracking");
        reader.Transfer(player_opted_out, "player_opted_out");
        reader.Transfer(protocol_version, "protocol_version");
        ReadConfigList(reader, "app_running_timeout_in_sec", app_running_timeout_in_sec);
        ReadMember(reader, "session", "SessionConfig", session);
        if (reader.BeginField("events", "EventsConfig", 0, false))
        {
            ReadNamedLimitEventConfig(reader, "limits", events);
            reader.EndField();
        }
    }

    void KolviAnalyticsConfigValue::Read(JSONRead& reader)
    {
        reader.Transfer(enabled, "enabled");
        if (reader.BeginField("events", "EventsConfig", 0, false))
        {
            reader.Transfer(custom_event, "custom_event");
            ReadNamedLimitEventConfig(reader, "custom_limits", custom_limits);
            ReadNamedLimitEventConfig(reader, "limits", limits);
            reader.EndField();
        }
    }

    void ReadConnectSection(JSONRead& reader, ConfigValue& value)
    {
        ReadMember(reader, "connect", "ConfigValue", value);
    }

    void ReadAnalyticsSection(JSONRead& reader, KolviAnalyticsConfigValue& value)
    {
        ReadMember(reader, "analytics", "ConfigValue", value);
    }
} // namespace KolviEngine::Analytics
