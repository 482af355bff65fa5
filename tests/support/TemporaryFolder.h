#pragma once
// Tests only: a fresh folder of its own, made under $KOLVI_TEST_TMP (else /tmp) when the
// owner is constructed and removed with everything in it when the owner goes.
//
// Each instance gets a unique name (mkdtemp), so tests running in parallel processes, or
// one after another in one process, never see each other's files. Header-only and free of
// engine code: engine, platform and tool tests all use it. Not copyable or movable: the
// folder belongs to exactly one owner.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport
{
    class TemporaryFolder
    {
      public:
        // `prefix` starts the folder's name (letters and dashes; it helps find leftovers).
        explicit TemporaryFolder(const char* prefix = "kolvi")
        {
            const char* base = std::getenv("KOLVI_TEST_TMP");
            std::string root = base != nullptr && *base != 0 ? base : "/tmp";
            std::error_code ec;
            std::filesystem::create_directories(root, ec);
            std::string pattern = root + "/" + prefix + "-XXXXXX";
            if (mkdtemp(pattern.data()) != nullptr)
                m_Path = pattern;
            else
                std::perror(("cannot make a temporary folder at " + pattern).c_str());
        }
        ~TemporaryFolder()
        {
            std::error_code ec;
            if (!m_Path.empty())
                std::filesystem::remove_all(m_Path, ec);
        }
        TemporaryFolder(const TemporaryFolder&) = delete;
        TemporaryFolder& operator=(const TemporaryFolder&) = delete;

        // Empty when the folder could not be made (the tests that use it then fail).
        const std::string& Path() const { return m_Path; }
        // `name` (a relative path) inside the folder.
        std::string PathOf(const std::string& name) const { return m_Path + "/" + name; }
        bool IsValid() const { return !m_Path.empty(); }

      private:
        std::string m_Path;
    };
} // namespace testsupport
