/*
 * Gives a test its own directory for the lifetime of one object, created by the constructor and
 * deleted with its contents by the destructor.
 */
#pragma once
// Tests only: a fresh folder under $KOLVI_TEST_TMP (or /tmp), removed at the end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace hk::test
{
    class TempDir
    {
      public:
        TempDir()
        {
            const char* base = std::getenv("KOLVI_TEST_TMP");
            std::string root = base && *base ? base : "/tmp";
            std::filesystem::create_directories(root);
            // mkdtemp overwrites the six X characters in place, so it needs a writable buffer.
            std::string pattern = root + "/hostkit-XXXXXX";
            if (char* p = mkdtemp(pattern.data()))
                m_Path = p;
        }
        ~TempDir()
        {
            std::error_code ec;
            // The path is empty when mkdtemp failed, and then nothing is deleted.
            if (!m_Path.empty())
                std::filesystem::remove_all(m_Path, ec);
        }
        const std::string& path() const { return m_Path; }

      private:
        std::string m_Path;
    };
} // namespace hk::test
