#include "platform/hostkit/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace hk
{
    namespace
    {
        void StderrHook(const char* line)
        {
            std::fprintf(stderr, "%s\n", line);
        }
        std::atomic<LogHook> g_Hook{&StderrHook};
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
        std::vsnprintf(buf, sizeof(buf), format, ap);
        va_end(ap);
        g_Hook.load()(buf);
    }
} // namespace hk
