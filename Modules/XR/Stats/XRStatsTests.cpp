/*
 * Drives the XR stats store, the pre-init object and the library name check through their public
 * entries, and compares return codes, values and logged text. The stats tests share a fixture that
 * tears the store down around each test, plays the engine loop by invoking two XR callbacks, and
 * collects warnings in a global list. A value goes in through SetStatFloat and shows in
 * GetStatValue after the second frame-complete call. The pre-init tests build objects of their
 * own, set up the plug-in registry when the table is absent, and name libraries through the boot
 * configuration.
 */
#include "Modules/XR/Stats/XRStats.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRPreInit.h"
#include "Modules/XR/XRSubsystem.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BootConfigData.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <thread>
#include <vector>

namespace
{
    std::vector<std::string> g_StatsWarnings;
    void KeepStatsWarning(const LogEntry& entry, LogType type, bool)
    {
        // Other log types are dropped, so a test can compare the whole list with the exact
        // warnings it expects.
        if (type == kLogTypeWarning)
            g_StatsWarnings.push_back(entry.message);
    }

    class XRStatsTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // A store left over from an earlier test would keep its indices, while these tests
            // expect the first definition to get 0. The list is cleared after this call because
            // the log callback is already installed and would keep a warning logged here.
            XRStats::TearDown();
            g_StatsWarnings.clear();
        }
        void TearDown() override
        {
            // The store goes first, while the callback object that runs its frame update still
            // exists.
            XRStats::TearDown();
            XREngineCallbacks::Destroy();
        }
        // One engine frame as the XR callbacks run it on the main thread.
        static void Frame()
        {
            // A value set between these two calls belongs to the current frame; this frameComplete
            // does not show it yet, the next one does.
            XREngineCallbacks::Get().beforeEarlyUpdate.Invoke();
            XREngineCallbacks::Get().frameComplete.Invoke();
        }
        // As a member it is installed before SetUp and removed after TearDown, so it covers the
        // whole test.
        ScopedLogCallback log{&KeepStatsWarning};
        // Only the addresses matter: they serve as two distinct subsystem handles, and the
        // integers are never read.
        int subsystemA = 0, subsystemB = 0;
    };

    TEST_F(XRStatsTest, IndicesAreProcessWideAndNamesAreChecked)
    {
        // No statistic is defined yet, so even index 0 is refused. The exact list compared further
        // down also shows that this refusal logs no warning.
        EXPECT_EQ(XRStats::SetStatFloat(0, 1.0f), kXRStatsInvalid);
        XRStats::RegisterStatsSubsystem(&subsystemA);
        XRStats::RegisterStatsSubsystem(&subsystemB);
        EXPECT_EQ(XRStats::RegisterStatDefinition(&subsystemA, "gpu", 0), 0u);
        // A name is unique only within its subsystem: the same "gpu" under another handle takes
        // the next index.
        EXPECT_EQ(XRStats::RegisterStatDefinition(&subsystemB, "gpu", 0), 1u);
        // Defining a known name again gives back its first index, even with other flags, and uses
        // up no new one.
        EXPECT_EQ(XRStats::RegisterStatDefinition(&subsystemA, "gpu", kXRStatFlagResetEachFrame), 0u);
        // These sit on either side of the limit: 127 characters is the longest name accepted.
        const std::string n127(127, 'n'), n128(128, 'n');
        EXPECT_EQ(XRStats::RegisterStatDefinition(&subsystemA, n127.c_str(), 0), 2u);
        EXPECT_EQ(XRStats::RegisterStatDefinition(&subsystemA, n128.c_str(), 0), kXRStatInvalidIndex);
        int stranger = 0;
        EXPECT_EQ(XRStats::RegisterStatDefinition(&stranger, "x", 0), kXRStatInvalidIndex);
        EXPECT_EQ(g_StatsWarnings,
                  (std::vector<std::string>{"XRStats::RegisterStatDefinition Failed. The name was invalid.",
                                            "XRStats::RegisterStatDefinition failed. Subsystem handle was invalid"}));
        // Indices 0, 1 and 2 are in use and the two refused definitions took none, so 3 is the
        // first index out of range.
        EXPECT_EQ(XRStats::SetStatFloat(3, 1.0f), kXRStatsInvalid);
        EXPECT_EQ(XRStats::UnregisterStatsSubsystem(&stranger), kXRStatsInvalid);
        // The last subsystem going tears the store down: indices start again at 0.
        EXPECT_EQ(XRStats::UnregisterStatsSubsystem(&subsystemA), kXRStatsOk);
        EXPECT_EQ(XRStats::UnregisterStatsSubsystem(&subsystemB), kXRStatsOk);
        EXPECT_FALSE(XRStats::Exists());
        XRStats::RegisterStatsSubsystem(&subsystemA);
        EXPECT_EQ(XRStats::RegisterStatDefinition(&subsystemA, "gpu", 0), 0u);
    }

    TEST_F(XRStatsTest, AFramesValuesAreReadAfterTheNextFramesUpdate)
    {
        XRStats::RegisterStatsSubsystem(&subsystemA);
        const uint32_t held = XRStats::RegisterStatDefinition(&subsystemA, "held", 0);
        const uint32_t pulse = XRStats::RegisterStatDefinition(&subsystemA, "pulse", kXRStatFlagResetEachFrame);
        // Starting at -1 makes the 0 read below proof that the call wrote the value.
        float value = -1;
        // Frame 1: both set.
        XREngineCallbacks::Get().beforeEarlyUpdate.Invoke();
        EXPECT_EQ(XRStats::SetStatFloat(held, 4.0f), kXRStatsOk);
        EXPECT_EQ(XRStats::SetStatFloat(pulse, 7.0f), kXRStatsOk);
        XREngineCallbacks::Get().frameComplete.Invoke();
        EXPECT_TRUE(XRStats::GetStatValue(&subsystemA, "held", value));
        EXPECT_EQ(value, 0.0f) << "not before the next frame's update";
        Frame();
        EXPECT_TRUE(XRStats::GetStatValue(&subsystemA, "held", value));
        EXPECT_EQ(value, 4.0f);
        EXPECT_TRUE(XRStats::GetStatValue(&subsystemA, "pulse", value));
        EXPECT_EQ(value, 7.0f);
        // This third frame applies what was set during frame 2, which is nothing: "pulse" falls
        // back to 0 while "held", without the reset flag, keeps 4.
        Frame();
        EXPECT_TRUE(XRStats::GetStatValue(&subsystemA, "pulse", value));
        EXPECT_EQ(value, 0.0f) << "a reset-each-frame stat nobody set";
        EXPECT_TRUE(XRStats::GetStatValue(&subsystemA, "held", value));
        EXPECT_EQ(value, 4.0f);
        EXPECT_FALSE(XRStats::GetStatValue(&subsystemA, "missing", value));
    }

    TEST_F(XRStatsTest, AFullQueueDropsTheValueWithAWarning)
    {
        XRStats::RegisterStatsSubsystem(&subsystemA);
        const uint32_t stat = XRStats::RegisterStatDefinition(&subsystemA, "s", 0);
        int accepted = 0;
        // No frame runs inside the loop, so nothing empties the ring. The bound of 4096 ends the
        // loop should the queue never report full, and the refused call is not counted.
        while (XRStats::SetStatFloat(stat, 1.0f) == kXRStatsOk && accepted < 4096)
            ++accepted;
        // 32 KiB of 16-byte entries, the ring keeping its last slot free.
        EXPECT_EQ(accepted, 2047);
        // Stops the test here on an empty list, since back() on an empty vector is undefined.
        ASSERT_FALSE(g_StatsWarnings.empty());
        EXPECT_EQ(g_StatsWarnings.back(),
                  "XRStats::SetStatFloat failed. Stats queue full! Stats for this frame will be lost.");
    }

    TEST_F(XRStatsTest, OtherThreadsWriteUnderTheirOwnFrameNumbers)
    {
        XRStats::RegisterStatsSubsystem(&subsystemA);
        const uint32_t stat = XRStats::RegisterStatDefinition(&subsystemA, "compositor", 0);
        // A compositor thread at its frame 1: the main thread applies frame 1 at the end of frame 2.
        std::thread writer(
            [stat]
            {
                // Frame numbers belong to the calling thread: this moves the writer to frame 1 and
                // leaves the main thread's number alone.
                XRStats::IncrementStatsFrame(0);
                XRStats::SetStatFloat(stat, 9.0f);
            });
        // Joining first guarantees the value is in the ring before the main thread applies
        // anything; it also shows that a value outlives the thread that wrote it.
        writer.join();
        Frame();
        Frame();
        float value = 0;
        EXPECT_TRUE(XRStats::GetStatValue(&subsystemA, "compositor", value));
        EXPECT_EQ(value, 9.0f);
    }

    // The store and its value array are counted under the VR label, and the tear-down gives
    // every byte back.
    TEST_F(XRStatsTest, TheStoreIsCountedUnderTheVRLabel)
    {
        // Made before the first reading, so that whatever this object allocates is not mistaken
        // for the store's memory.
        XREngineCallbacks::Get();
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
        XRStats::RegisterStatsSubsystem(&subsystemA);
        const int64_t withStore = MemoryManager::GetAllocatedBytes(kMemVR);
        EXPECT_GT(withStore, before);
        for (int i = 0; i < 100; ++i)
            XRStats::RegisterStatDefinition(&subsystemA, ("stat" + std::to_string(i)).c_str(), 0);
        Frame();
        // A lower bound only: 100 floats are 400 bytes, and the names or spare capacity may add
        // more.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - withStore, static_cast<int64_t>(100 * sizeof(float)));
        XRStats::TearDown();
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), before);
    }

    TEST(XRPreInitTest, WithoutAProviderTheQueriesGiveFixedAnswers)
    {
        // The local object becomes the current one only when none existed, so both situations are
        // accepted.
        XRPreInit* engines = GetXRPreInit();
        XRPreInit preInit;
        EXPECT_EQ(GetXRPreInit(), engines != nullptr ? engines : &preInit);
        // A non-zero start shows that the query writes 0 even though it answers 1.
        uint64_t value = 5;
        EXPECT_EQ(preInit.QueryPreInitValue(&value), 1);
        EXPECT_EQ(value, 0u);
        value = 5;
        EXPECT_EQ(preInit.QueryPreInitValueFor(1, 2, &value), 0);
        EXPECT_EQ(value, 0u);
        uint32_t count = 9;
        char buffer[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(preInit.QueryPreInitNameListA(0, &count, buffer), 1);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(buffer[0], 'x') << "capacity 0 leaves the buffer";
        EXPECT_EQ(preInit.QueryPreInitNameListB(4, &count, buffer), 1);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(buffer[0], '\0');

        // The published table registers a provider; later queries go to it.
        preInit.RunPreGraphicsStep();
        bool ownsRegistry = false;
        // When the first step left no table to be found, the test sets the registry up itself and
        // repeats the step to publish it. The flag makes sure that only a registry made here is
        // cleaned up at the end.
        if (GetPluginInterfaceRegistry()->GetInterface(kKolviXRPreInitInterfaceGUID) == nullptr)
        {
            InitializePluginInterfaceRegistry();
            ownsRegistry = true;
            preInit.RunPreGraphicsStep();
        }
        auto* table = reinterpret_cast<XRPreInitInterface*>(
            GetPluginInterfaceRegistry()->GetInterface(kKolviXRPreInitInterfaceGUID));
        ASSERT_NE(table, nullptr);
        // Static, so the record stays valid after the test should its address be kept. Only the
        // value query is filled in.
        static const XRPreInitProvider provider = {nullptr,
                                                   [](void*, uint64_t* v)
                                                   {
                                                       *v = 42;
                                                       return 0;
                                                   },
                                                   nullptr, nullptr, nullptr};
        // A null provider must do no harm, and the real one registered after it must still take
        // effect.
        table->RegisterPreInitProvider(nullptr);
        table->RegisterPreInitProvider(&provider);
        // The table registers with the engine's object (this one when none existed).
        XRPreInit& target = *GetXRPreInit();
        EXPECT_EQ(target.QueryPreInitValue(&value), 0);
        EXPECT_EQ(value, 42u);
        // The provider has no function for this query, so the fixed answer holds: result 0, and
        // the 42 left in value is overwritten with 0.
        EXPECT_EQ(target.QueryPreInitValueFor(1, 2, &value), 0);
        EXPECT_EQ(value, 0u);
        if (ownsRegistry)
            CleanupPluginInterfaceRegistry();
    }

    std::vector<std::string> g_PreInitErrors;
    void KeepPreInitError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            g_PreInitErrors.push_back(entry.message);
    }

    TEST(XRPreInitTest, ALibraryNameThatLeavesTheFolderIsNotOpened)
    {
        // A refused name and a plain name with no library behind it are both reported as a failed
        // open, and start-up goes on with the fixed answers.
        const struct Case
        {
            const char* name;
            // Matched as a part of the message, because the last case has a folder in front and
            // the system's own error text behind.
            const char* logged;
        } cases[] = {
            {"../../evil", "Plugins: Couldn't open ../../evil, error: not a plain library name"},
            {"sub/evil", "Plugins: Couldn't open sub/evil, error: not a plain library name"},
            {"sub\\evil", "Plugins: Couldn't open sub\\evil, error: not a plain library name"},
            {"/tmp/evil", "Plugins: Couldn't open /tmp/evil, error: not a plain library name"},
            {"..", "Plugins: Couldn't open .., error: not a plain library name"},
            {"KolviNoSuchPreInit", "/Frameworks/libKolviNoSuchPreInit.so, error: "},
        };
        for (const Case& c : cases)
        {
            XRPreInit preInit;
            g_PreInitErrors.clear();
            ScopedLogCallback log{&KeepPreInitError};
            GetBootConfig().Append(core::string_ref(kXRPreInitLibraryBootKey), c.name, std::strlen(c.name));
            EXPECT_NO_FATAL_FAILURE(preInit.RunPreGraphicsStep());
            // Without this the next case would find this library name still in the boot
            // configuration.
            GetBootConfig().Clear();
            // Exactly one error per case; the check must stop the test, as the next line reads the
            // first element.
            ASSERT_EQ(g_PreInitErrors.size(), 1u) << c.name;
            EXPECT_NE(g_PreInitErrors[0].find(c.logged), std::string::npos) << c.name << ": " << g_PreInitErrors[0];
            uint64_t value = 1;
            EXPECT_EQ(preInit.QueryPreInitValue(&value), 1) << c.name;
        }
    }

    // Letters, hyphen, underscore and digits pass; an empty name, "..", and a separator in any
    // position, even at the end, are refused.
    TEST(XRLibraryNameTest, OnlyAPlainFileNameIsAccepted)
    {
        const struct Case
        {
            const char* name;
            bool accepted;
        } cases[] = {
            {"TestXR", true}, {"Test-XR_2", true}, {"", false},       {"..", false},     {"../TestXR", false},
            {"a/b", false},   {"a\\b", false},     {"/tmp/x", false}, {"a/../b", false}, {"TestXR/", false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(IsPlainXRLibraryName(core::string(c.name)), c.accepted) << c.name;
    }

} // namespace
