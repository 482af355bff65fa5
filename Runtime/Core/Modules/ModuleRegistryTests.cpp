/*
 * Checks the module registry, an interface slot and the global callback arrays. Part of this state
 * is process-wide and outlives a test, so the tests compare against an earlier count, use a local
 * object or undo what they set.
 */
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    std::string g_ModuleTrace;
    void InitA()
    {
        g_ModuleTrace += "initA ";
    }
    void CleanupA()
    {
        g_ModuleTrace += "cleanupA ";
    }
} // namespace

TEST(ModuleRegistry, RecordsModulesAndRunsTheirHooks)
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    EXPECT_EQ(&registry, &ModuleRegistry::Get());
    // The record keeps only this pointer and stays in the shared registry after the test, so the
    // array must be static.
    static const int kTypes[3] = {1, 2, 3};
    ModuleRecord record;
    record.name = "TestModuleA";
    record.typeList = kTypes;
    record.typeCount = 3;
    // Other modules may already be in the shared registry, so only the difference is checked.
    const int32_t before = registry.GetModuleCount();
    registry.AddModule(record);
    EXPECT_EQ(registry.GetModuleCount(), before + 1);
    ASSERT_NE(registry.FindModule("TestModuleA"), nullptr);
    EXPECT_EQ(registry.FindModule("TestModuleA")->typeCount, 3);
    EXPECT_EQ(registry.FindModule("Missing"), nullptr);

    // The scoped registrations take both hooks out again when the test ends.
    decltype(registry.initializeModules)::ScopedRegistration init(registry.initializeModules, InitA);
    decltype(registry.cleanupModules)::ScopedRegistration cleanup(registry.cleanupModules, CleanupA);
    g_ModuleTrace.clear();
    registry.InitializeModules();
    registry.CleanupModules();
    EXPECT_EQ(g_ModuleTrace, "initA cleanupA ");
}

// The list grows as modules register: a build may link more modules than any fixed count.
TEST(ModuleRegistry, TheListTakesEveryModuleInOrder)
{
    // A local registry starts at zero records and leaves the shared one alone.
    ModuleRegistry registry;
    static const char* const kNames[] = {"M0", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9"};
    for (int i = 0; i < 100; ++i)
    {
        ModuleRecord record;
        // The ten names repeat, so M3 belongs to records 3, 13 and so on up to 93. The lookup
        // below must return the first, whose typeCount is 3.
        record.name = kNames[i % 10];
        record.typeCount = i;
        registry.AddModule(record);
    }
    ASSERT_EQ(registry.GetModuleCount(), 100);
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_EQ(registry.GetModule(i).typeCount, i);
    EXPECT_EQ(registry.FindModule("M3")->typeCount, 3);
}

TEST(ModuleInterfaces, NullUntilAModuleRegisters)
{
    EXPECT_EQ(GetCaptureScreenshotImplementation(), nullptr);
    // The slot stores an address and nothing here calls through it, so the address of an int is
    // enough.
    int fake = 0;
    SetCaptureScreenshotImplementation(reinterpret_cast<ICaptureScreenshot*>(&fake));
    EXPECT_EQ(GetCaptureScreenshotImplementation(), reinterpret_cast<ICaptureScreenshot*>(&fake));
    SetCaptureScreenshotImplementation(nullptr);
    EXPECT_EQ(GetCaptureScreenshotImplementation(), nullptr);
}

namespace
{
    bool g_LastPause = false;
    void OnPause(bool paused)
    {
        g_LastPause = paused;
    }
} // namespace

TEST(GlobalCallbacks, OneSharedSetOfArrays)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_EQ(&callbacks, &GlobalCallbacks::Get());
    EXPECT_FALSE(callbacks.playerPauseChanged.IsRegistered(OnPause));
    {
        decltype(callbacks.playerPauseChanged)::ScopedRegistration pause(callbacks.playerPauseChanged, OnPause);
        callbacks.playerPauseChanged.Invoke(true);
        EXPECT_TRUE(g_LastPause);
    }
    // The array is empty only because the inner scope has ended and removed OnPause.
    EXPECT_TRUE(callbacks.playerPauseChanged.IsEmpty());
}
