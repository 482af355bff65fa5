#pragma once
// A preference store in memory for the home screen's tests: typed entries like the engine's,
// a switch that refuses writes, and the log lines the typed store wrote.

#include "app/home/PrefsStore.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace home::test
{
    class MemoryPrefs final : public PreferenceBackend
    {
      public:
        std::map<std::string, std::variant<int32_t, std::u16string>> values;
        bool refuseWrites = false;
        std::string refusedKey; // writes to this key alone are refused

        bool HasKey(const std::string& key) override { return values.count(key) != 0; }
        int32_t GetInt(const std::string& key, int32_t defaultValue) override
        {
            auto it = values.find(key);
            return it != values.end() && std::holds_alternative<int32_t>(it->second) ? std::get<int32_t>(it->second)
                                                                                     : defaultValue;
        }
        bool TrySetInt(const std::string& key, int32_t value) override
        {
            if (refuseWrites || key == refusedKey)
                return false;
            values[key] = value;
            return true;
        }
        std::u16string GetString(const std::string& key) override
        {
            auto it = values.find(key);
            return it != values.end() && std::holds_alternative<std::u16string>(it->second)
                       ? std::get<std::u16string>(it->second)
                       : std::u16string();
        }
        bool TrySetString(const std::string& key, const std::u16string& value) override
        {
            if (refuseWrites)
                return false;
            values[key] = value;
            return true;
        }
        // The stored text as ASCII (base64 texts).
        std::string Text(const std::string& key)
        {
            const std::u16string t = GetString(key);
            return std::string(t.begin(), t.end());
        }
    };

    struct LogLines
    {
        std::vector<std::string> errors, infos;
        PrefsLog Sink()
        {
            return [this](PrefsLogLevel level, const std::string& text)
            { (level == PrefsLogLevel::Error ? errors : infos).push_back(text); };
        }
    };
} // namespace home::test
