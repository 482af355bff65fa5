#pragma once
// The remote analytics configuration as the service last received it: one JSON object whose
// top-level members are sections ("connect", "analytics", "prefs", ...). The store keeps the
// last text's values as a tree and tells its listeners when a text arrives: per-section
// listeners (told whether their section is present), callbacks run before a configuration
// request is built, and callbacks run after every text. A text equal (by its 128-bit hash)
// to the last one changes nothing but still runs the after-text callbacks.
//
// The text comes from a file on disk, so it is outside data: a text past kMaxConfigTextBytes
// is not parsed (the current values stay), and values nested deeper than
// kMaxConfigTreeDepth become null instead of recursing without bound.
//
// Threads: texts arrive on the analytics worker; section callbacks run there, inside Lock().
// Readers on other threads take Lock() before touching the values. Callbacks are added and
// removed on the main thread. The reference count is atomic.
#include "Runtime/Core/Callbacks/CallbackArray.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class JSONRead;

namespace KolviEngine::Analytics
{
    constexpr size_t kMaxConfigTextBytes = size_t(4) << 20;
    constexpr int kMaxConfigTreeDepth = 64;

    // One JSON value of the configuration.
    struct ConfigValueNode
    {
        enum class Type : int32_t
        {
            kNull = 0,
            kInt32 = 1,
            kInt64 = 2, // also integers that fit only an unsigned 32-bit
            kUInt64 = 3,
            kDouble = 4,
            kBool = 5,
            kString = 6,
            kArray = 7,      // every element of the first element's type (or empty)
            kMixedArray = 8, // elements of differing types
            kObject = 9,
        };

        Type type = Type::kNull;
        union
        {
            int32_t i32;
            int64_t i64;
            uint64_t u64;
            double d;
            bool b;
        } value{};
        std::string text;
        std::vector<ConfigValueNode> items;
        std::map<std::string, ConfigValueNode> members;
    };
    using ConfigValueMembers = std::map<std::string, ConfigValueNode>;

    // The top level of a JSON text as sections; empty when the text does not parse or its
    // root is not an object.
    ConfigValueMembers ParseConfigValues(const std::string& text);

    class AnalyticsConfigStore
    {
      public:
        // (section name, the reader over the whole text, responded, present)
        using SectionListeners = CallbackArrayT<const char*, JSONRead&, bool, bool>;
        using BeforeRequestCallbacks = CallbackArray;
        // (responded, changed, response code)
        using ConfigUpdatedCallbacks = CallbackArrayT<bool, bool, int32_t>;

        // One reference; the last Release destroys the store.
        static AnalyticsConfigStore* Create() { return new AnalyticsConfigStore(); }
        void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        void Release();

        // Made empty when the name is new.
        SectionListeners& GetSectionListeners(const std::string& name) { return m_Sections[name]; }
        BeforeRequestCallbacks& BeforeRequest() { return m_BeforeRequest; }
        ConfigUpdatedCallbacks& ConfigUpdated() { return m_ConfigUpdated; }

        // A configuration text read from the saved file: `hasText` false when the read failed
        // (nothing is parsed), `responded` and `code` tell about the last download.
        void OnConfigText(const std::string& text, bool responded, bool hasText, int32_t code);
        // The next text counts as changed even when it is the same.
        void ResetTextHash();
        void RunBeforeRequest() { m_BeforeRequest.Invoke(); }

        // The members of a top-level object of that name, else null; hold Lock().
        const ConfigValueMembers* FindSection(const std::string& name) const;
        const ConfigValueMembers& Values() const { return m_Values; }
        std::mutex& Lock() { return m_Lock; }
        bool LastResponded() const { return m_LastResponded; }

      private:
        AnalyticsConfigStore() = default;
        ~AnalyticsConfigStore() = default;
        void Parse(const std::string& text, bool responded);

        std::map<std::string, SectionListeners> m_Sections;
        BeforeRequestCallbacks m_BeforeRequest;
        ConfigUpdatedCallbacks m_ConfigUpdated;
        uint64_t m_TextHash[2] = {0, 0};
        ConfigValueMembers m_Values;
        std::atomic<int32_t> m_RefCount{1};
        std::mutex m_Lock;
        bool m_LastResponded = false;
    };
} // namespace KolviEngine::Analytics
