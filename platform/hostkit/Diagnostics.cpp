#include "platform/hostkit/Diagnostics.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace hk
{
    namespace
    {
        void DefaultAssertionHandler(const char* function, const char* file, int line, const char* message)
        {
            std::fprintf(stderr, "*** Assertion failure in %s, %s:%d\n%s\n", function ? function : "?",
                         file ? file : "?", line, message ? message : "");
            std::fflush(stderr);
            std::abort();
        }

        std::atomic<AssertionHandler> g_Assert{&DefaultAssertionHandler};
        std::atomic<UncaughtExceptionHandler> g_Uncaught{nullptr};
        std::terminate_handler g_PreviousTerminate = nullptr;

        void OnTerminate()
        {
            if (UncaughtExceptionHandler h = g_Uncaught.load())
            {
                const char* what = "unknown exception";
                if (std::exception_ptr p = std::current_exception())
                {
                    try
                    {
                        std::rethrow_exception(p);
                    }
                    catch (const std::exception& e)
                    {
                        what = e.what();
                        h(what);
                    }
                    catch (...)
                    {
                        h(what);
                    }
                }
            }
            if (g_PreviousTerminate)
                g_PreviousTerminate();
            std::abort();
        }
    } // namespace

    AssertionHandler SetAssertionHandler(AssertionHandler handler)
    {
        return g_Assert.exchange(handler ? handler : &DefaultAssertionHandler);
    }

    void HandleAssertionFailure(const char* function, const char* file, int line, const char* message)
    {
        g_Assert.load()(function, file, line, message);
    }

    UncaughtExceptionHandler SetUncaughtExceptionHandler(UncaughtExceptionHandler handler)
    {
        static bool installed = []
        {
            g_PreviousTerminate = std::set_terminate(&OnTerminate);
            return true;
        }();
        (void)installed;
        return g_Uncaught.exchange(handler);
    }

    UncaughtExceptionHandler GetUncaughtExceptionHandler()
    {
        return g_Uncaught.load();
    }

    bool IsDebuggerAttached()
    {
        FILE* f = std::fopen("/proc/self/status", "r");
        if (!f)
            return false;
        char line[256];
        bool traced = false;
        while (std::fgets(line, sizeof(line), f))
        {
            if (std::strncmp(line, "TracerPid:", 10) == 0)
            {
                traced = std::atoi(line + 10) != 0;
                break;
            }
        }
        std::fclose(f);
        return traced;
    }
} // namespace hk
