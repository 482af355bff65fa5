#pragma once
// A bundle: a folder with an Info file ("Info.json", a property file, see
// PropertyFile.h) and resources looked up by name and type. The main bundle is the
// application folder the host was started with (--bundle).
// Thread: the main bundle is set once at start-up; lookups are read-only afterwards.
#include "platform/hostkit/Value.h"

#include <string>

namespace hk
{
    class Bundle
    {
      public:
        Bundle() = default;
        // Opens a bundle folder; false when `path` is not a folder. A missing or
        // unreadable Info file leaves an empty Info dictionary (and a log line when it
        // exists but cannot be read).
        bool open(const std::string& path);

        bool isOpen() const { return !m_Path.empty(); }
        const std::string& path() const { return m_Path; }
        const Value& infoDictionary() const { return m_Info; }
        // A key of the Info dictionary, or null.
        const Value* objectForInfoDictionaryKey(const std::string& key) const { return m_Info.find(key); }
        // "CFBundleIdentifier" of the Info dictionary, empty when absent.
        std::string bundleIdentifier() const;

        // "<path>[/<subdirectory>]/<name>[.<type>]" when that file or folder exists, else
        // an empty string. Names with ".." components or a leading '/' are refused.
        std::string pathForResource(const std::string& name, const std::string& type,
                                    const std::string& subdirectory = {}) const;

        // The application's bundle (empty until SetMain). An application bundle without
        // an Info file still opens, with a log line saying so.
        static Bundle& Main();
        static bool SetMain(const std::string& path);

      private:
        std::string m_Path;
        Value m_Info = Value::Dictionary();
    };
} // namespace hk
