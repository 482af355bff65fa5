/*
 * Checks saving, clearing and restoring on one thread and the separation between threads, with the
 * addresses of two globals as recognisable values.
 */
#include "Runtime/Scripting/ThreadScriptContext.h"

#include <gtest/gtest.h>

#include <thread>

namespace thread_script_context_tests
{
    int g_A = 0, g_B = 0;

    TEST(ThreadScriptContext, SaveClearsRestorePutsBackAndCallsNest)
    {
        SetThreadScriptContext({&g_A, &g_B});
        void* outer = SaveAndClearThreadScriptContext();
        EXPECT_EQ(GetThreadScriptContext().first, nullptr);
        EXPECT_EQ(GetThreadScriptContext().second, nullptr);
        // Nothing to save: nothing to restore either.
        EXPECT_EQ(SaveAndClearThreadScriptContext(), nullptr);
        // Only one value is set, so this save must still return a copy.
        SetThreadScriptContext({&g_B, nullptr});
        void* inner = SaveAndClearThreadScriptContext();
        RestoreThreadScriptContext(inner);
        EXPECT_EQ(GetThreadScriptContext().first, &g_B);
        RestoreThreadScriptContext(outer);
        EXPECT_EQ(GetThreadScriptContext().first, &g_A);
        EXPECT_EQ(GetThreadScriptContext().second, &g_B);
        // Restoring null must leave the current context as it is, not clear it.
        RestoreThreadScriptContext(nullptr);
        EXPECT_EQ(GetThreadScriptContext().first, &g_A);
        // The context would outlive the test on this thread.
        SetThreadScriptContext({});
    }

    TEST(ThreadScriptContext, EachThreadHasItsOwn)
    {
        SetThreadScriptContext({&g_A, nullptr});
        // Starts non-null, so the check passes only if the other thread really stored null.
        void* seen = &g_A;
        std::thread other([&] { seen = GetThreadScriptContext().first; });
        other.join();
        EXPECT_EQ(seen, nullptr);
        SetThreadScriptContext({});
    }
} // namespace thread_script_context_tests
