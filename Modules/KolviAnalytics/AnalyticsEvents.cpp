/*
 * Builds the JSON text and type name of an event, and manages the counted record that can carry
 * both onward. WriteEnvelope derives the type, writes it first and then calls the event's virtual
 * WriteFields, where derived classes add their members around those of the base class. The order
 * of these calls is therefore the member order in the text. ParseEventName and FullEventName split
 * and join dotted names without touching any event.
 */
#include "Modules/KolviAnalytics/AnalyticsEvents.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <vector>

namespace KolviEngine::Analytics
{
    void BaseAnalyticsEvent::WriteFields(JSONWrite& writer)
    {
        writer.Transfer(ts, "ts");
        if (t_since_start != 0)
            writer.Transfer(t_since_start, "t_since_start");
    }

    // The event only points at the caller's writer, so that writer must outlive it. The name
    // starts empty and has to be set before an envelope is written.
    BaseAnalyticsEventWithParam::BaseAnalyticsEventWithParam(JSONWrite& callerParams)
        : BaseAnalyticsEvent("", 0), m_Params(&callerParams)
    {
    }

    BaseAnalyticsEventWithParam::BaseAnalyticsEventWithParam(const char* name, int32_t flags)
        : BaseAnalyticsEvent(name, flags), m_Params(&m_OwnParams)
    {
    }

    void BaseAnalyticsEventWithParam::WriteFields(JSONWrite& writer)
    {
        // Skipping an empty root keeps an empty "custom_params" object out of the text.
        if (m_Params->RootMemberCount() != 0)
        {
            if (m_ParamsKey.empty())
                writer.CopyMembersFrom(*m_Params);
            else if (writer.BeginField(m_ParamsKey.c_str(), 0))
            {
                writer.CopyMembersFrom(*m_Params);
                writer.EndField();
            }
        }
        // The base comes last so that the parameters stand before "ts".
        BaseAnalyticsEvent::WriteFields(writer);
    }

    UserCustomEvent::UserCustomEvent(const char* customName)
        : BaseAnalyticsEventWithParam("custom", 0), customName(customName != nullptr ? customName : "")
    {
        SetParamsKey("custom_params");
    }

    void UserCustomEvent::WriteFields(JSONWrite& writer)
    {
        BaseAnalyticsEventWithParam::WriteFields(writer);
        core::string v(customName.c_str());
        writer.Transfer(v, "name");
    }

    DispatchEventData* DispatchEventData::Create(std::string type, std::string json, int32_t flags, Kind kind)
    {
        DispatchEventData* data = new DispatchEventData();
        data->type = std::move(type);
        data->json = std::move(json);
        data->flags = flags;
        data->kind = kind;
        return data;
    }

    void DispatchEventData::Release()
    {
        // fetch_sub returns the count before the subtraction, so 1 means this call dropped the
        // last reference. The acquire-release order makes other threads' earlier writes visible
        // before the delete.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    std::string WriteEnvelope(BaseAnalyticsEvent& event, uint32_t version, const char* prefix, std::string& json)
    {
        JSONWrite writer(0);
        std::string type;
        if (version != 0)
        {
            // The longest suffix, ".v4294967295", takes 12 characters and a terminator, so it
            // fits.
            char buffer[32];
            std::snprintf(buffer, sizeof(buffer), ".v%u", version);
            if (prefix != nullptr && prefix[0] != '\0')
                type = std::string(prefix) + "." + event.name + buffer;
            else
                type = event.name + buffer;
            core::string t(type.c_str());
            writer.Transfer(t, "type");
            if (writer.BeginField("msg", 0))
            {
                event.WriteFields(writer);
                writer.EndField();
            }
        }
        else
        {
            type = event.name;
            core::string t(type.c_str());
            writer.Transfer(t, "type");
            event.WriteFields(writer);
        }
        core::string text;
        writer.OutputToString(text, false);
        json.assign(text.c_str(), text.size());
        return type;
    }

    void ParseEventName(const std::string& fullName, std::string& name, uint32_t& version, std::string& prefix)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;)
        {
            const size_t dot = fullName.find('.', start);
            parts.push_back(fullName.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (parts.size() < 2)
        {
            name = fullName;
            return;
        }
        // From here the outputs are overwritten: "p.n.v3" gives the parts "p", "n" and "v3". With
        // only two parts the version stays as the caller set it.
        prefix = parts[0];
        name = parts[1];
        if (parts.size() > 2)
        {
            std::string digits;
            for (char c : parts[2])
                if (c != 'v')
                    digits.push_back(c);
            version = StringToUInt32(core::string_ref(digits.c_str(), digits.size()));
        }
    }

    std::string FullEventName(const char* prefix, const char* name, uint32_t version)
    {
        // An empty prefix is replaced here, while WriteEnvelope leaves it out: "ping" with version
        // 4 becomes "analytics.ping.v4" here and "ping.v4" there.
        const char* p = prefix != nullptr && prefix[0] != '\0' ? prefix : kDefaultEventPrefix;
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), ".v%u", version);
        return std::string(p) + "." + (name != nullptr ? name : "") + buffer;
    }
} // namespace KolviEngine::Analytics
