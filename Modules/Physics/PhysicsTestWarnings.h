#pragma once
// What the physics tests read of the log besides errors: the warnings logged while a
// capture is in scope, each message as logged. Test-only header.
#include "Runtime/Logging/LogAssert.h"

#include <string>
#include <vector>

namespace physics_test_warnings
{
    inline std::vector<std::string>& LoggedWarnings()
    {
        static std::vector<std::string> s_Warnings;
        return s_Warnings;
    }

    inline void Capture(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            LoggedWarnings().push_back(entry.message);
    }

    // Starts empty; the callback goes with the scope.
    class ScopedCapture
    {
      public:
        ScopedCapture() : m_Callback(&Capture) { LoggedWarnings().clear(); }

      private:
        ScopedLogCallback m_Callback;
    };
} // namespace physics_test_warnings
