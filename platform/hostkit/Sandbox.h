#pragma once
// The application's sandbox under a home root (the host's --home): Documents/,
// Library/, Library/Preferences/, Library/Caches/ and tmp/. Paths never end in '/'.
// Thread: configure once at start-up (main thread); reads from any thread afterwards.
#include <string>

namespace hk
{
    class Sandbox
    {
      public:
        // Creates the folders below `home` (and `home` itself) when missing. False and a
        // log line when any of them cannot be created.
        bool configure(const std::string& home);

        const std::string& home() const { return m_Home; }
        std::string documents() const { return m_Home + "/Documents"; }
        std::string library() const { return m_Home + "/Library"; }
        std::string preferences() const { return m_Home + "/Library/Preferences"; }
        std::string caches() const { return m_Home + "/Library/Caches"; }
        std::string temporary() const { return m_Home + "/tmp"; }
        // The user-defaults file of `domain` (normally the bundle identifier).
        std::string preferencesFile(const std::string& domain) const;

        // The process's sandbox.
        static Sandbox& Current();

      private:
        std::string m_Home;
    };
} // namespace hk
