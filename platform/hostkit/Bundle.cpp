/*
 * Opens a folder as a bundle, loads its Info dictionary and turns resource names into paths inside
 * it. An empty stored path is the mark of a closed bundle, and lookups then find nothing. The main
 * bundle is one shared object that must be opened through SetMain before its lookups give results.
 */
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/PropertyFile.h"

#include <sys/stat.h>

namespace hk
{
    namespace
    {
        bool Exists(const std::string& p)
        {
            struct stat st
            {
            };
            return ::stat(p.c_str(), &st) == 0;
        }

        // Checks each '/'-separated part, so "a/../b" is refused while "a..b" passes. An empty
        // string passes too, which lets callers leave out the subdirectory. A NUL byte is refused
        // because the C calls would end the path there.
        bool SafeComponent(const std::string& s)
        {
            if (!s.empty() && s[0] == '/')
                return false;
            size_t start = 0;
            while (start <= s.size())
            {
                size_t end = s.find('/', start);
                if (end == std::string::npos)
                    end = s.size();
                if (s.compare(start, end - start, "..") == 0 && end - start == 2)
                    return false;
                start = end + 1;
            }
            return s.find('\0') == std::string::npos;
        }
    } // namespace

    bool Bundle::open(const std::string& path)
    {
        // Cleared before the checks, so a failed open leaves a closed bundle rather than the
        // previous one.
        m_Path.clear();
        m_Info = Value::Dictionary();
        struct stat st
        {
        };
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        m_Path = path;
        // "/apps/demo//" becomes "/apps/demo"; the size test keeps a lone "/" from turning into
        // the empty path that means closed.
        while (m_Path.size() > 1 && m_Path.back() == '/')
            m_Path.pop_back();
        std::string info = m_Path + "/Info.json";
        if (Exists(info))
        {
            Value v;
            std::string error;
            if (ReadPropertyFileAtPath(info, v, &error) && v.isDictionary())
                m_Info = std::move(v);
            else
                LogLine("hostkit: bundle Info file %s is unreadable (%s)", info.c_str(),
                        error.empty() ? "not a dictionary" : error.c_str());
        }
        return true;
    }

    bool Bundle::SetMain(const std::string& path)
    {
        Bundle& main = Main();
        if (!main.open(path))
            return false;
        // open() stays silent about an absent Info file, so only the main bundle gets this line.
        if (!Exists(main.m_Path + "/Info.json"))
            LogLine("hostkit: bundle %s has no Info file (Info.json); its Info dictionary is empty",
                    main.m_Path.c_str());
        return true;
    }

    std::string Bundle::bundleIdentifier() const
    {
        const Value* v = m_Info.find("CFBundleIdentifier");
        return v ? v->asString() : std::string();
    }

    std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                        const std::string& subdirectory) const
    {
        // An empty name is refused separately, since SafeComponent accepts it and the result would
        // be the folder itself. With name "icon", type "png" and subdirectory "img" the path tried
        // is "<path>/img/icon.png".
        if (m_Path.empty() || name.empty() || !SafeComponent(name) || !SafeComponent(subdirectory) ||
            type.find('/') != std::string::npos)
            return {};
        std::string p = m_Path;
        if (!subdirectory.empty())
            p += "/" + subdirectory;
        p += "/" + name;
        if (!type.empty())
            p += "." + type;
        return Exists(p) ? p : std::string();
    }

    Bundle& Bundle::Main()
    {
        static Bundle bundle;
        return bundle;
    }
} // namespace hk
