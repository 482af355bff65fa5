/*
 * Keeps two process-wide handlers, one for failed assertions and one for escaping exceptions, and
 * reads the tracer state from the proc file system. Assertions go straight to the stored handler.
 * Exceptions arrive through a terminate hook that is put in place by the first
 * SetUncaughtExceptionHandler call; it describes the exception, calls the handler and then still
 * ends the process.
 */
#include "platform/hostkit/Diagnostics.h"

#include <atomic>
#include <cxxabi.h>
#include <execinfo.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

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

        // Never holds null, since SetAssertionHandler swaps null for the default, so
        // HandleAssertionFailure can call it unchecked.
        std::atomic<AssertionHandler> g_Assert{&DefaultAssertionHandler};
        std::atomic<UncaughtExceptionHandler> g_Uncaught{nullptr};
        std::terminate_handler g_PreviousTerminate = nullptr;

        // The escaping exception's type as a person reads it ("std::runtime_error").
        std::string CurrentExceptionTypeName()
        {
            const std::type_info* type = abi::__cxa_current_exception_type();
            if (type == nullptr)
                return "unknown exception";
            int status = 0;
            // The demangler returns a malloc'd buffer, hence free as the deleter. If it fails, the
            // mangled name is reported instead.
            std::unique_ptr<char, decltype(&std::free)> demangled(
                abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
            return status == 0 && demangled ? demangled.get() : type->name();
        }

        // The frames of the thread that is ending, one a line. Terminate runs before the
        // stack unwinds, so they lead back to the throw.
        std::string CurrentCallStack()
        {
            void* frames[64];
            const int count = backtrace(frames, 64);
            // The array and its strings are one allocation, so a single free releases all of it.
            // When it is null the loop is skipped and the stack text is empty.
            std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
            std::string text;
            for (int i = 0; symbols && i < count; ++i)
            {
                if (i > 0)
                    text += '\n';
                text += symbols.get()[i];
            }
            return text;
        }

        void OnTerminate()
        {
            if (UncaughtExceptionHandler h = g_Uncaught.load())
            {
                // Terminate can also be called with no exception in flight; then there is nothing
                // to describe and the handler isn't called.
                if (std::exception_ptr p = std::current_exception())
                {
                    const std::string name = CurrentExceptionTypeName();
                    const std::string stack = CurrentCallStack();
                    try
                    {
                        // An exception_ptr gives no direct access to its object, so it is thrown
                        // again here just to catch it by type and read what().
                        std::rethrow_exception(p);
                    }
                    catch (const std::exception& e)
                    {
                        h(name.c_str(), e.what(), stack.c_str());
                    }
                    catch (...)
                    {
                        h(name.c_str(), "", stack.c_str());
                    }
                }
            }
            // A handler that returns doesn't rescue the process: the hook that was there before
            // runs next, and abort covers the case where there is none or it returns.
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
        // The static's initializer runs once, even with concurrent callers. Installing again would
        // record OnTerminate as its own predecessor and make it call itself without end.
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
                // The number after the label is the tracer's process id, and 0 means there is
                // none; atoi skips the blank before it.
                traced = std::atoi(line + 10) != 0;
                break;
            }
        }
        std::fclose(f);
        return traced;
    }
} // namespace hk
