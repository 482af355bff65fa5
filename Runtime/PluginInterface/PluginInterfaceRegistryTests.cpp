/*
 * Tests the interface registry, the profiler callbacks published through it, the plug-in
 * broadcasts and the shader-compiler extension records. The registry tests build and tear down the
 * registry through a scope object, while the broadcast test recreates the plug-in list itself.
 * Some state outlives a test, such as the event identifier counter, the device type and the
 * reserved keywords, so the checks either allow for earlier values or save and restore them.
 * Callbacks are plain function pointers without captures and report through globals or static
 * locals, which a test resets before counting.
 */
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/Plugins.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/PluginInterface/ProfilerCallbacksRegistry.h"
#include "Runtime/PluginInterface/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Cleanup sits in the destructor so that it also runs when a failed ASSERT leaves the test
    // early.
    struct RegistryScope
    {
        RegistryScope() { InitializePluginInterfaceRegistry(); }
        ~RegistryScope() { CleanupPluginInterfaceRegistry(); }
    };

    // Makes a pointer from a number for comparison only. It must not be dereferenced; the registry
    // just stores it and hands it back.
    IKolviInterface* Fake(uintptr_t value)
    {
        return reinterpret_cast<IKolviInterface*>(value);
    }

    std::vector<uint16_t> g_Categories;
    void OnCategory(const KolviProfilerCategoryDesc* desc, void*)
    {
        EXPECT_EQ(desc->reserved, 0);
        EXPECT_NE(desc->name, nullptr);
        g_Categories.push_back(desc->id);
    }
    void OnOtherCategory(const KolviProfilerCategoryDesc*, void*) {}

    int g_Events = 0;
    void OnMarkerEvent(const ProfilerMarker*, uint16_t, uint16_t, const ProfilerMarkerData*, void*)
    {
        ++g_Events;
    }

    // The markers have static storage, so they outlive the registry and the event records that a
    // test attaches to them.
    ProfilerMarker s_MarkerA(kProfilerCategoryInternal, "PluginInterfaceTests.A");
    ProfilerMarker s_MarkerB(kProfilerCategoryInternal, "PluginInterfaceTests.B");
} // namespace

TEST(PluginInterfaceRegistry, LookupRegistrationAndEngineInterfaces)
{
    RegistryScope scope;
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    EXPECT_EQ(registry, GetPluginInterfaceRegistry());
    EXPECT_EQ(registry->GetInterface({1, 2}), nullptr);
    registry->RegisterInterface({1, 2}, Fake(0x10));
    // The second registration of {1, 2} is ignored, so the lookups below still give 0x10.
    registry->RegisterInterface({1, 2}, Fake(0x20));
    EXPECT_EQ(registry->GetInterface({1, 2}), Fake(0x10));
    EXPECT_EQ(registry->GetInterfaceSplit(1, 2), Fake(0x10));
    // Swapping the halves makes a different key: {2, 1} does not collide with {1, 2}.
    registry->RegisterInterfaceSplit(2, 1, Fake(0x30));
    EXPECT_EQ(registry->GetInterface({2, 1}), Fake(0x30));
    EXPECT_EQ(registry->GetInterfaceSplit(1, 3), nullptr);

    auto* graphics = reinterpret_cast<GraphicsEventsInterface*>(registry->GetInterface(kGraphicsEventsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    // 4 until a device's initialisation event (an earlier test may have sent one).
    EXPECT_EQ(graphics->GetDeviceType(), Plugins::GetLastRendererType() < 0 ? 4 : Plugins::GetLastRendererType());
    // Event IDs are process-wide: the first reservation ends at 12, every later one
    // follows the last.
    const int32_t last = graphics->ReserveEventIds(1);
    // The counter is not reset by the registry's cleanup, so only a lower bound holds here: 11 + 1
    // = 12 if nothing was reserved before.
    EXPECT_GE(last, 12);
    EXPECT_EQ(graphics->ReserveEventIds(3), last + 3);
    auto* v1 = reinterpret_cast<ProfilerCallbacksInterface*>(registry->GetInterface(kProfilerCallbacksInterfaceGUID));
    auto* v2 =
        reinterpret_cast<ProfilerCallbacksInterfaceV2*>(registry->GetInterface(kProfilerCallbacksInterfaceV2GUID));
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->ReservedCallbackA(), 0);
    EXPECT_EQ(v2->ReservedCallbackB(), 0);
    // The version 1 table is copied from the version 2 table, so the shared entries hold the same
    // functions.
    EXPECT_EQ(v1->AddFrameCallback, v2->AddFrameCallback);
}

// A plug-in asking for the device type gets the renderer of the device's initialisation
// event; the shutdown event leaves it.
TEST(PluginInterfaceRegistry, TheDeviceTypeIsTheRendererOfTheInitialisationEvent)
{
    RegistryScope scope;
    auto* graphics = reinterpret_cast<GraphicsEventsInterface*>(
        GetPluginInterfaceRegistry()->GetInterface(kGraphicsEventsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    Plugins::InvokeGraphicsDeviceEvent(nullptr, 17, 0);
    EXPECT_EQ(graphics->GetDeviceType(), 17);
    // The renderer number differs from the first event's on purpose: if the shutdown event were
    // stored too, the type would read 11 instead of 17.
    Plugins::InvokeGraphicsDeviceEvent(nullptr, 11, 1);
    EXPECT_EQ(graphics->GetDeviceType(), 17);
}

TEST(PluginInterfaceRegistry, CategorySlotsAreLimitedToFourAndReportExistingCategories)
{
    RegistryScope scope;
    const ProfilerCallbacksInterface* api = GetProfilerCallbacksInterface();
    g_Categories.clear();
    // Only the addresses are used, as distinct user data for the same callback; the values are
    // never read.
    int tags[5];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(api->AddCategoryCreatedCallback(&OnCategory, &tags[i]), 0) << i;
    // Adding a callback reports the categories that already exist, so four additions give four
    // full rounds: with 10 categories, 40 calls.
    EXPECT_EQ(g_Categories.size(), 4u * GetProfilerManager()->GetCategoryCount());
    EXPECT_EQ(api->AddCategoryCreatedCallback(&OnCategory, &tags[4]), -1);
    // The user data matches the first slot but the callback does not, and removal needs both to
    // match.
    EXPECT_EQ(api->RemoveCategoryCreatedCallback(&OnOtherCategory, &tags[0]), -1);
    EXPECT_EQ(api->RemoveCategoryCreatedCallback(&OnCategory, &tags[2]), 0);
    g_Categories.clear();
    // The removal freed one slot, so the fifth tag now fits and receives one round of the existing
    // categories.
    EXPECT_EQ(api->AddCategoryCreatedCallback(&OnCategory, &tags[4]), 0);
    EXPECT_EQ(g_Categories.size(), size_t(GetProfilerManager()->GetCategoryCount()));
    // A category created later reaches the callbacks that are still registered.
    g_Categories.clear();
    uint16_t id = GetProfilerManager()->RegisterCategory("PluginInterfaceTests", 0x11223344u);
    // Four callbacks are registered again at this point, those with tags 0, 1, 3 and 4, so the new
    // identifier arrives four times.
    EXPECT_EQ(g_Categories, std::vector<uint16_t>(4, id));
}

TEST(PluginInterfaceRegistry, MarkerEventCallbacksAreRemovedByCallbackAcrossMarkers)
{
    RegistryScope scope;
    const ProfilerCallbacksInterface* api = GetProfilerCallbacksInterface();
    g_Events = 0;
    int user = 0;
    EXPECT_EQ(api->AddMarkerEventCallback(&s_MarkerA, &OnMarkerEvent, &user), 0);
    EXPECT_EQ(api->AddMarkerEventCallback(&s_MarkerB, &OnMarkerEvent, &user), 0);
    EXPECT_EQ(api->AddMarkerEventCallback(nullptr, &OnMarkerEvent, &user), -1);
    s_MarkerA.Begin();
    s_MarkerB.Begin();
    EXPECT_EQ(g_Events, 2);
    // A null marker and null user data match anything, so one call removes the callback from both
    // markers. The repeated call finds nothing left and fails.
    EXPECT_EQ(api->RemoveMarkerEventCallback(nullptr, &OnMarkerEvent, nullptr), 0);
    EXPECT_EQ(api->RemoveMarkerEventCallback(nullptr, &OnMarkerEvent, nullptr), -1);
    s_MarkerA.Begin();
    s_MarkerB.Begin();
    EXPECT_EQ(g_Events, 2);
    // Removed records are freed two frames later.
    GetProfilerManager()->InvokeFrameCallbacks();
    // The first frame call only swaps the waiting lists, as the one due for freeing is still
    // empty; the second frees the two records.
    GetProfilerManager()->InvokeFrameCallbacks();

    EXPECT_EQ(api->AddMarkerEventCallback(&s_MarkerA, &OnMarkerEvent, &user), 0);
    // The record is attached to the other marker, so naming this one finds no match and leaves the
    // record for the next line to remove.
    EXPECT_EQ(api->RemoveMarkerEventCallback(&s_MarkerB, &OnMarkerEvent, nullptr), -1);
    EXPECT_EQ(api->RemoveMarkerEventCallback(&s_MarkerA, &OnMarkerEvent, &user), 0);
}

TEST(PluginInterfaceRegistry, MarkerCreatedCallbacksAreLimitedToFour)
{
    RegistryScope scope;
    const ProfilerCallbacksInterface* api = GetProfilerCallbacksInterface();
    auto onMarker = [](const ProfilerMarker*, void*) {};
    int tags[5];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(api->AddMarkerCreatedCallback(onMarker, &tags[i]), 0);
    EXPECT_EQ(api->AddMarkerCreatedCallback(onMarker, &tags[4]), -1);
    // This pair was refused above and is not registered, yet removal still answers 0, unlike
    // category removal, which answers -1.
    EXPECT_EQ(api->RemoveMarkerCreatedCallback(onMarker, &tags[4]), 0);
    EXPECT_EQ(api->RemoveMarkerCreatedCallback(onMarker, &tags[1]), 0);
    // Removing the pair with tag 1 made room under the limit of four.
    EXPECT_EQ(api->AddMarkerCreatedCallback(onMarker, &tags[4]), 0);
}

TEST(PluginInterface, QueriesAndEventsReachLoadedPlugins)
{
    // Recreating the list drops records left by anything that ran earlier, so the first queries
    // see no plug-ins.
    DestroyLoadedPluginList();
    CreateLoadedPluginList();
    EXPECT_TRUE(PluginInterface::QueryExtensions(1, 0));
    EXPECT_FALSE(PluginInterface::QueryExtensions(1, 1));
    EXPECT_FALSE(PluginInterface::QueryExtensions(1, 2));

    // Static, because a lambda without captures can use these but not ordinary locals.
    static int calls;
    static std::vector<int> events;
    calls = 0;
    events.clear();
    LoadedPluginRecord yes, no;
    yes.queryCallback = [](int32_t, int32_t)
    {
        ++calls;
        return true;
    };
    yes.eventCallback = [](int32_t id, void*) { events.push_back(id); };
    no.queryCallback = [](int32_t, int32_t)
    {
        ++calls;
        return false;
    };
    AddLoadedPluginRecord(yes);
    AddLoadedPluginRecord(no);
    EXPECT_FALSE(PluginInterface::QueryExtensions(1, 0));
    // Both plug-ins were asked: the first one's true answer does not end the walk.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(PluginInterface::QueryExtensions(1, 1));
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(PluginInterface::QueryExtensions(1, 2));
    EXPECT_EQ(calls, 6);
    EXPECT_FALSE(PluginInterface::QueryExtensions(1, 3));
    // Mode 3 lies outside 0 to 2 and is refused before any plug-in is called, so the count stays
    // at 6.
    EXPECT_EQ(calls, 6);

    PluginInterface::InvokeExtensionEvent(7, nullptr);
    EXPECT_EQ(events, std::vector<int>{7});
    static std::vector<int> inserted;
    inserted.clear();
    // Records the identifier and runs the callback at once, so the effect can be checked without a
    // render thread. The second plug-in has no event callback, so a single marker is expected.
    struct RecordingMarkers : PluginRenderThreadService
    {
        void InsertCustomMarker(KolviRenderingEvent callback, int32_t id, void* data) override
        {
            inserted.push_back(id);
            callback(id, data);
        }
    } markers;
    {
        ScopedService<PluginRenderThreadService> installed(&markers);
        PluginInterface::InvokeExtensionEventOnRenderThread(9, nullptr);
    }
    EXPECT_EQ(inserted, std::vector<int>{9});
    EXPECT_EQ(events, (std::vector<int>{7, 9}));
    // The records point at this test's callbacks; a fresh list keeps later broadcasts from
    // reaching them.
    DestroyLoadedPluginList();
    CreateLoadedPluginList();
}

TEST(ShaderCompilerExtensions, MasksAndReservedKeywords)
{
    ClearShaderCompilerExtensionRecords();
    EXPECT_FALSE(ExtensionHandlesShaderStage(1));
    EXPECT_FALSE(ExtensionHandlesProgramType(1));
    // The expected results follow the bits: stage 1 matches 0x2 and program type 2 matches 0x4.
    // Stage 33 answers like stage 1, as 33 modulo 32 is 1.
    AddShaderCompilerExtensionRecord({0x4, 0x2});
    EXPECT_TRUE(ExtensionHandlesShaderStage(1));
    EXPECT_TRUE(ExtensionHandlesShaderStage(33));
    EXPECT_FALSE(ExtensionHandlesShaderStage(2));
    EXPECT_TRUE(ExtensionHandlesProgramType(2));
    ClearShaderCompilerExtensionRecords();

    struct FogOnly : ShaderGlobalKeywordService
    {
        int GlobalKeywordIndex(const char* name) override { return strcmp(name, "FOG") == 0 ? 70 : -1; }
    } fogOnly;
    ScopedService<ShaderGlobalKeywordService> keywordIndex(&fogOnly);
    KolviShaderCompilerExtPluginConfigure& configure = GetShaderCompilerExtPluginConfigure();
    // From a fresh configuration (the process-wide one keeps what earlier runs reserved).
    const KolviShaderCompilerExtPluginConfigure saved = configure;
    configure = KolviShaderCompilerExtPluginConfigure();
    configure.ReserveKeyword(nullptr);
    // Neither a null name nor one without a keyword index may reserve anything, which the first
    // check below confirms.
    configure.ReserveKeyword("UNKNOWN");
    uint64_t keywords[kShaderReservedKeywordWords] = {};
    // Index 70 falls in the second 64-bit word: 70 = 64 + 6, hence word 1, bit 6.
    keywords[1] = uint64_t(1) << 6;
    EXPECT_FALSE(UsesReservedKeyword(keywords));
    configure.ReserveKeyword("FOG");
    EXPECT_TRUE(UsesReservedKeyword(keywords));
    configure.AddProgramTypeMask(0x3);
    configure.AddProgramTypeMask(0x4);
    // Masks accumulate: 0x3 | 0x4 = 0x7.
    EXPECT_EQ(configure.GetProgramTypeMask(), 0x7u);
    configure = saved;
}
