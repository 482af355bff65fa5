/*
 * Exercises the leaderboard calls the way managed code reaches them, by looking up registered
 * internal calls by name and calling the returned pointers. One test runs the load, loading and
 * dispose calls on a record twice, first with no back end and then with the fake one, and compares
 * the loading flag. The back end and the callback queue are global, so the test resets both around
 * its cases.
 */
#include "PlatformDependent/iPhonePlayer/GameCenterScriptBindings.h"

#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    using LoadScoresCall = void* (*)(ScriptingObjectPtr, ScriptingStringPtr, int32_t, int32_t, ScriptingArrayPtr,
                                     int32_t, int32_t, ScriptingObjectPtr);
    using LoadingCall = int32_t (*)(void*);
    using DisposeCall = void (*)(void*);

    // The cast is unchecked, so F must match the registered function's signature exactly. An
    // unknown name shows up as the null that the ASSERT_NE lines test for.
    template <class F> F Resolve(const char* method)
    {
        const std::string name = std::string("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::") + method;
        return reinterpret_cast<F>(const_cast<void*>(ScriptingRuntime::ResolveInternalCall(name.c_str())));
    }

    // A leaderboard's record reads as loading while a service has its request; without a
    // service there is no leaderboard, and the record never reads as loading.
    TEST(GameCenterLeaderboardRecord, LoadsOnlyWhileAServiceHasTheRequest)
    {
        iphone::InstallGameCenter();
        RegisterAllInternalCalls();
        const LoadScoresCall load = Resolve<LoadScoresCall>("GcLeaderboard_LoadScores");
        const LoadingCall loading = Resolve<LoadingCall>("GcLeaderboard_Loading");
        const DisposeCall dispose = Resolve<DisposeCall>("GcLeaderboard_Dispose");
        ASSERT_NE(load, nullptr);
        ASSERT_NE(loading, nullptr);
        ASSERT_NE(dispose, nullptr);

        const char* tmp = std::getenv("KOLVI_TEST_TMP");
        // The process id keeps test processes running at the same time out of each other's sandbox
        // folders.
        const std::string folder = std::string(tmp ? tmp : "/tmp") + "/gamecenter-board-" + std::to_string(getpid());
        const struct
        {
            const char* what;
            bool withService;
            int32_t loading;
        } kCases[] = {{"no service", false, 0}, {"a service that has not answered", true, 1}};
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.what);
            // Results queued by the previous case must not carry over into this one.
            gamecenter::DropQueued();
            gamecenter::SetBackend(c.withService ? gamecenter::CreateFakeBackend(folder) : nullptr);
            void* record = load(nullptr, nullptr, 1, 10, nullptr, 0, 2, nullptr);
            ASSERT_NE(record, nullptr);
            // The service's answer waits in the main thread's queue until a frame delivers it.
            EXPECT_EQ(loading(record), c.loading);
            dispose(record);
        }
        // A null record reads as not loading.
        EXPECT_EQ(loading(nullptr), 0);
        gamecenter::SetBackend(nullptr);
        gamecenter::DropQueued();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
} // namespace
