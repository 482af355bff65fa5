#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    // Restores the process's locale and LC_ALL as they were.
    class SavedLocale
    {
      public:
        SavedLocale() : m_Locale(std::setlocale(LC_ALL, nullptr))
        {
            if (const char* all = std::getenv("LC_ALL"))
                m_Env = all, m_HadEnv = true;
        }
        ~SavedLocale()
        {
            if (m_HadEnv)
                setenv("LC_ALL", m_Env.c_str(), 1);
            else
                unsetenv("LC_ALL");
            std::setlocale(LC_ALL, m_Locale.c_str());
        }
        SavedLocale(const SavedLocale&) = delete;
        SavedLocale& operator=(const SavedLocale&) = delete;

      private:
        std::string m_Locale;
        std::string m_Env;
        bool m_HadEnv = false;
    };

    // A user locale other than "C" (the only other one every machine has) reaches the text
    // category but not the numeric one, which a decimal-comma locale would turn 1.5 into "1,5"
    // in every file the player writes.
    TEST(TextLocale, TheUsersLocaleReachesTextButNotNumbers)
    {
        SavedLocale saved;
        setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_ALL, "C");
        AdoptUserTextLocale();
        EXPECT_STREQ("C", std::setlocale(LC_NUMERIC, nullptr));
        EXPECT_STRNE("C", std::setlocale(LC_CTYPE, nullptr));
        char text[16];
        std::snprintf(text, sizeof(text), "%.1f", 1.5);
        EXPECT_STREQ("1.5", text);
    }
} // namespace
