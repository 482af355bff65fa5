#pragma once
// Analytics events: small objects that know their name, their flags and how to write their
// fields, the envelope the core wraps them in, and the record in which an accepted event
// travels to the dispatcher service.
//
// Envelope shapes (members in this order):
//   version != 0: {"type": "<prefix>.<name>.v<version>", "msg": {<fields>}}
//   version == 0: {"type": "<name>", <fields>}
// The fields end with "ts" and, when not 0, "t_since_start"; a custom event adds its
// "custom_params" before them and its "name" after them.
//
// Thread: an event object belongs to the thread that sends it; a DispatchEventData passes
// from the main thread to the analytics worker, so its count is atomic.
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace KolviEngine::Analytics
{
    // Event flag bits.
    enum AnalyticsEventFlags : int32_t
    {
        kEventFlagNone = 0,
        kEventFlagCloseContainer = 1 << 0,
        kEventFlagSaveContainer = 1 << 1,
        kEventFlagAllowWhenStopped = 1 << 2,
    };

    class BaseAnalyticsEvent
    {
      public:
        BaseAnalyticsEvent(const char* name, int32_t flags) : name(name != nullptr ? name : ""), flags(flags) {}
        virtual ~BaseAnalyticsEvent() = default;
        BaseAnalyticsEvent(const BaseAnalyticsEvent&) = delete;
        BaseAnalyticsEvent& operator=(const BaseAnalyticsEvent&) = delete;

        // "ts", then "t_since_start" when it is not 0.
        virtual void WriteFields(JSONWrite& writer);

        std::string name;
        int32_t flags = 0;
        uint64_t ts = 0;            // ms since 1970; stamped when the core accepts the event
        uint64_t t_since_start = 0; // us since the application started
    };

    class BaseAnalyticsEventWithParam : public BaseAnalyticsEvent
    {
      public:
        // Parameters in the caller's writer (not owned); no name, no flags.
        explicit BaseAnalyticsEventWithParam(JSONWrite& callerParams);
        BaseAnalyticsEventWithParam(const char* name, int32_t flags);

        // The parameters' root object: write named values into it.
        JSONWrite& Params() { return *m_Params; }
        // Parameters nested under this member; empty copies them beside the other fields.
        void SetParamsKey(const char* key) { m_ParamsKey = key != nullptr ? key : ""; }
        const std::string& ParamsKey() const { return m_ParamsKey; }

        void WriteFields(JSONWrite& writer) override;

        template <class T> void AddParam(const char* key, T value) { m_Params->Transfer(value, key); }
        void AddParam(const char* key, const char* text)
        {
            core::string v(text != nullptr ? text : "");
            m_Params->Transfer(v, key);
        }

      private:
        JSONWrite m_OwnParams;
        JSONWrite* m_Params = nullptr;
        std::string m_ParamsKey;
    };

    class UserCustomEvent : public BaseAnalyticsEventWithParam
    {
      public:
        explicit UserCustomEvent(const char* customName);
        void WriteFields(JSONWrite& writer) override;

        std::string customName;
    };

    // One accepted event on its way to the dispatcher service. Made with one reference;
    // the last Release frees it.
    class DispatchEventData
    {
      public:
        enum class Kind : int32_t
        {
            kUnversioned = 0, // sent with version 0
            kVersioned = 2,
            kRawBody = 3, // a body for its own URL
        };

        static DispatchEventData* Create(std::string type, std::string json, int32_t flags, Kind kind);
        void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        void Release();
        int32_t RefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

        std::string type;
        std::string json;
        std::string url;
        int32_t flags = 0;
        void* producer = nullptr;
        Kind kind = Kind::kVersioned;

      private:
        DispatchEventData() = default;
        ~DispatchEventData() = default;
        std::atomic<int32_t> m_RefCount{1};
    };

    // The envelope's compact JSON text in `json`; returns the event type.
    std::string WriteEnvelope(BaseAnalyticsEvent& event, uint32_t version, const char* prefix, std::string& json);

    // "<prefix>.<name>[.v<version>]": fewer than two parts makes the whole text the name and
    // leaves the prefix and version as the caller set them.
    void ParseEventName(const std::string& fullName, std::string& name, uint32_t& version, std::string& prefix);

    // "<prefix>.<name>.v<version>", the prefix being "analytics" when empty.
    std::string FullEventName(const char* prefix, const char* name, uint32_t version);
    constexpr const char* kDefaultEventPrefix = "analytics";
} // namespace KolviEngine::Analytics
