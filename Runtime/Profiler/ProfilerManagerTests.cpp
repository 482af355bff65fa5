/*
 * Exercises marker registration, event chains, the category, marker and frame callbacks, recorder
 * arithmetic and the shared timing record, all on the one process-wide manager. Listeners write
 * what they hear to file-level variables, which a test clears first and compares afterwards. The
 * manager's state carries over between tests, so each test removes its callbacks, and category
 * counts are compared with a starting value instead of a fixed number.
 */
#include "Runtime/Profiler/ProfilerManager.h"

#include "Runtime/Profiler/FrameTimingRecord.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Static objects, so both are registered before the first test runs.
    ProfilerMarker s_TestMarker(kProfilerCategoryGraphics, "Test.ProfilerMarker", 8);
    ProfilerMarker s_OtherMarker(kProfilerCategoryGC, "Test.OtherMarker");

    std::vector<std::string> g_ProfilerEvents;
    // Writes one string per event: the listener's tag from userData, + for type 0 or - for any
    // other, then the marker name, as in "b+Test.ProfilerMarker".
    void OnEvent(const ProfilerMarker* marker, uint16_t type, uint16_t, const ProfilerMarkerData*, void* userData)
    {
        g_ProfilerEvents.push_back(std::string(static_cast<const char*>(userData)) + (type == 0 ? "+" : "-") +
                                   marker->GetName());
    }
} // namespace

TEST(ProfilerMarker, RegistersAndCallsLinkedCallbacksHeadFirst)
{
    ProfilerManager* manager = GetProfilerManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetMarker("Test.ProfilerMarker"), &s_TestMarker);
    EXPECT_EQ(manager->GetMarker("Missing.Marker"), nullptr);
    EXPECT_EQ(s_TestMarker.GetCategory(), kProfilerCategoryGraphics);
    EXPECT_EQ(s_TestMarker.GetFlags(), 8);

    g_ProfilerEvents.clear();
    s_TestMarker.Begin(); // nobody listens
    static char kA[] = "a", kB[] = "b";
    // Locals linked into the chain of a static marker, so both must be unlinked before the test
    // returns.
    ProfilerMarkerCallbackRecord a, b;
    a.callback = b.callback = OnEvent;
    a.userData = kA;
    b.userData = kB;
    manager->AddMarkerEventCallback(&s_TestMarker, &a);
    // Linked last and therefore at the head, so b hears each event before a.
    manager->AddMarkerEventCallback(&s_TestMarker, &b);
    {
        ProfilerMarkerScope scope(s_TestMarker);
    }
    EXPECT_TRUE(manager->RemoveMarkerEventCallback(&s_TestMarker, &b));
    EXPECT_FALSE(manager->RemoveMarkerEventCallback(&s_TestMarker, &b));
    // Only a is still linked, which gives the fifth expected entry. The marker delivers an end
    // even without a matching begin.
    s_TestMarker.End();
    EXPECT_TRUE(manager->RemoveMarkerEventCallback(&s_TestMarker, &a));
    EXPECT_FALSE(s_TestMarker.HasCallbacks());

    const std::vector<std::string> expected = {"b+Test.ProfilerMarker", "a+Test.ProfilerMarker",
                                               "b-Test.ProfilerMarker", "a-Test.ProfilerMarker",
                                               "a-Test.ProfilerMarker"};
    EXPECT_EQ(g_ProfilerEvents, expected);
}

namespace
{
    std::vector<uint16_t> g_ProfilerCategories;
    void OnCategory(uint16_t id, const ProfilerCategoryInfo&, void*)
    {
        g_ProfilerCategories.push_back(id);
    }
    std::vector<std::string> g_NewMarkers;
    void OnMarker(const ProfilerMarker* marker, void*)
    {
        g_NewMarkers.push_back(marker->GetName());
    }
    int g_Frames = 0;
    void OnFrame(void* userData)
    {
        g_Frames += *static_cast<int*>(userData);
    }
} // namespace

TEST(ProfilerManager, CategoryCallbackSeesExistingAndNewCategories)
{
    ProfilerManager* manager = GetProfilerManager();
    g_ProfilerCategories.clear();
    const uint16_t before = manager->GetCategoryCount();
    ASSERT_TRUE(manager->AddCategoryCreatedCallback(OnCategory, nullptr));
    // Adding the callback replays the existing categories at once, one call for each.
    EXPECT_EQ(g_ProfilerCategories.size(), before);
    const uint16_t id = manager->RegisterCategory("Test.Category", 0xFF00FF00u);
    // IDs are consecutive, so the new one equals the old count. The category stays registered
    // after this test, as there is no call to remove one.
    EXPECT_EQ(id, before);
    ASSERT_EQ(g_ProfilerCategories.size(), (size_t)before + 1);
    EXPECT_EQ(g_ProfilerCategories.back(), id);
    ProfilerCategoryInfo info;
    ASSERT_TRUE(manager->GetCategoryInfo(id, info));
    EXPECT_STREQ(info.name, "Test.Category");
    EXPECT_EQ(info.color, 0xFF00FF00u);
    // Far above any ID the table can give out, so the lookup must fail.
    EXPECT_FALSE(manager->GetCategoryInfo(60000, info));
    EXPECT_TRUE(manager->RemoveCategoryCreatedCallback(OnCategory, nullptr));

    g_NewMarkers.clear();
    manager->AddMarkerCreatedCallback(OnMarker, nullptr);
    {
        ProfilerMarker local(id, "Test.LocalMarker");
        EXPECT_EQ(manager->GetMarker("Test.LocalMarker"), &local);
    }
    EXPECT_EQ(manager->GetMarker("Test.LocalMarker"), nullptr) << "a destroyed marker leaves the registry";
    manager->RemoveMarkerCreatedCallback(OnMarker, nullptr);
    // One entry only: the callback hears of the registration, not of the destruction. The names
    // were copied into strings, so they can be compared after the marker is gone.
    EXPECT_EQ(g_NewMarkers, std::vector<std::string>{"Test.LocalMarker"});

    int step = 2;
    g_Frames = 0;
    manager->AddFrameCallback(OnFrame, &step);
    manager->InvokeFrameCallbacks();
    manager->InvokeFrameCallbacks();
    manager->RemoveFrameCallback(OnFrame, &step);
    manager->InvokeFrameCallbacks();
    // Two passes add 2 each; the third comes after the removal and adds nothing.
    EXPECT_EQ(g_Frames, 4);
}

TEST(ProfilerManager, RecorderCountsSamplesAndTimeUntilReleased)
{
    // Time moves only when the test advances it, which makes the elapsed sums exact.
    VirtualProcessClock clock;
    SetProcessClock(&clock);
    ProfilerRecorder* recorder = GetProfilerManager()->CreateRecorder(&s_OtherMarker);
    ASSERT_NE(recorder, nullptr);
    s_OtherMarker.Begin();
    s_OtherMarker.End();
    EXPECT_EQ(recorder->GetSampleCount(), 0u) << "not enabled yet";

    recorder->SetEnabled(true);
    // Raises the count from 1 to 2, so that the first Release below must leave the recorder
    // linked.
    recorder->AddRef();
    s_OtherMarker.Begin();
    clock.AdvanceNanoseconds(1500);
    s_OtherMarker.End();
    s_OtherMarker.Begin();
    clock.AdvanceNanoseconds(500);
    s_OtherMarker.End();
    EXPECT_EQ(recorder->GetSampleCount(), 2u);
    // 1500 + 500 from the two samples; the pair emitted before enabling adds neither count nor
    // time.
    EXPECT_EQ(recorder->GetElapsedNanoseconds(), 2000u);

    recorder->Release();
    EXPECT_TRUE(s_OtherMarker.HasCallbacks()) << "one reference left";
    recorder->Release();
    EXPECT_FALSE(s_OtherMarker.HasCallbacks());
    // The installed clock is a local, so it has to be replaced before it goes out of scope.
    SetProcessClock(nullptr);
}

TEST(FrameTimingRecord, OneProcessWideRecord)
{
    FrameTimingRecord* record = GetFrameTimingRecord();
    EXPECT_EQ(record, GetFrameTimingRecord());
    // Index 6 is the last of the seven values. Writing through one pointer and reading through a
    // fresh call shows that both reach the same record.
    record->values[6] = 7;
    record->value32 = 3;
    EXPECT_EQ(GetFrameTimingRecord()->values[6], 7u);
}
