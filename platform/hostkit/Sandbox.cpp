/*
 * Lays out the application's folders under one home path and derives the other paths from it on
 * demand, so configure has to run before a path is used.
 */
#include "platform/hostkit/Sandbox.h"
#include "platform/hostkit/AtomicFile.h"

namespace hk
{
    bool Sandbox::configure(const std::string& home)
    {
        m_Home = home;
        while (m_Home.size() > 1 && m_Home.back() == '/')
            m_Home.pop_back();
        bool ok = CreateDirectories(m_Home);
        // Each call stands before `&& ok`, so one failure does not stop the later folders from
        // being tried.
        ok = CreateDirectories(documents()) && ok;
        ok = CreateDirectories(preferences()) && ok;
        ok = CreateDirectories(caches()) && ok;
        ok = CreateDirectories(temporary()) && ok;
        return ok;
    }

    std::string Sandbox::preferencesFile(const std::string& domain) const
    {
        // The domain names a file: keep it one plain path component.
        std::string name;
        for (char c : domain)
            name += (c == '/' || c == '\0') ? '_' : c;
        // `a/b` becomes a_b.json, while an empty domain, `.` and `..` share defaults.json.
        if (name.empty() || name == "." || name == "..")
            name = "defaults";
        return preferences() + "/" + name + ".json";
    }

    Sandbox& Sandbox::Current()
    {
        static Sandbox sandbox;
        return sandbox;
    }
} // namespace hk
