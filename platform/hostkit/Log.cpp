/*
 * Formats printf-style messages into stack buffers and passes them to one of two replaceable
 * function pointers, one for diagnostics and one for the system log. Both pointers start at a
 * default and null is swapped for that default, so they can be called without a check.
 */
#include "platform/hostkit/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <syslog.h>

namespace hk
{
    namespace
    {
        void StderrHook(const char* line)
        {
            std::fprintf(stderr, "%s\n", line);
        }
        std::atomic<LogHook> g_Hook{&StderrHook};

        void SyslogSink(const char* text)
        {
            // The text is data, never a format.
            syslog(LOG_USER | LOG_NOTICE, "%s", text);
        }
        std::atomic<SystemLogSink> g_SystemSink{&SyslogSink};
    } // namespace

    LogHook SetLogHook(LogHook hook)
    {
        return g_Hook.exchange(hook ? hook : &StderrHook);
    }

    void LogLine(const char* format, ...)
    {
        char buf[1024];
        va_list ap;
        va_start(ap, format);
        // Longer text is cut to 1023 bytes plus the terminator.
        std::vsnprintf(buf, sizeof(buf), format, ap);
        va_end(ap);
        g_Hook.load()(buf);
    }

    SystemLogSink SetSystemLogSink(SystemLogSink sink)
    {
        return g_SystemSink.exchange(sink ? sink : &SyslogSink);
    }

    void SystemLogV(const char* format, va_list args)
    {
        char buf[4096];
        std::vsnprintf(buf, sizeof(buf), format, args);
        g_SystemSink.load()(buf);
    }
} // namespace hk
