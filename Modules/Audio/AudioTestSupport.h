#pragma once
// Test support of the audio module: a capture of the log entries written while it lives
// (from any thread: the kit logs from its mixer and loading threads).
//
// Test-only header.
#include "Runtime/Logging/LogAssert.h"

#include <mutex>
#include <string>
#include <vector>

namespace AudioTest
{
    class LogCapture
    {
      public:
        LogCapture()
        {
            Instance() = this;
            RegisterLogCallback(&OnLog);
        }
        ~LogCapture()
        {
            UnregisterLogCallback(&OnLog);
            Instance() = nullptr;
        }
        LogCapture(const LogCapture&) = delete;
        LogCapture& operator=(const LogCapture&) = delete;

        // Entries containing `text`.
        int Count(const std::string& text) const
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            int count = 0;
            for (const std::string& m : m_Messages)
                count += m.find(text) != std::string::npos ? 1 : 0;
            return count;
        }
        std::vector<std::string> Messages() const
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            return m_Messages;
        }
        void Clear()
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Messages.clear();
        }

      private:
        static LogCapture*& Instance()
        {
            static LogCapture* instance = nullptr;
            return instance;
        }
        static void OnLog(const LogEntry& entry, LogType, bool)
        {
            if (LogCapture* capture = Instance())
            {
                std::lock_guard<std::mutex> guard(capture->m_Lock);
                capture->m_Messages.push_back(entry.message);
            }
        }

        mutable std::mutex m_Lock;
        std::vector<std::string> m_Messages;
    };
} // namespace AudioTest
