/*
 * Tests the lightmaps manager, the settings object, the shader state built from it and its stored
 * form. The fixture puts settings objects into the manager slot by hand and the cases call the
 * manager's handlers directly with object lists, so scene handles and load modes are plain numbers
 * and no scene is opened. Slices are compared as text of the form {handle,first,count}. The
 * storage cases read older layouts written by small local structs, compare the current type tree
 * line by line and check the order in which references are remapped. State that outlives a case,
 * such as the manager slot, the HDR flag or the bake types, is set back by the case or its
 * fixture.
 */
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSettingsManager.h"
#include "Runtime/Lighting/LightmapShaderState.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include "KolviEngine/Rendering/SupportedRenderingFeatures.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Settings objects and renderers made for one test, with the active settings installed
    // in the manager slot (and the previous occupant put back).
    class LightmapFixture : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            RegisterMeshRendererClass();
            GetManagerContext().InitializeClasses();
            // Read last, after the class initialisation, so that TearDown puts back what was in
            // the slot when the test body began.
            m_PreviousLightmaps = GetManagerFromContext(kLightmapSettings);
        }
        void TearDown() override
        {
            // The slot is restored before the objects are freed, so it does not point at a
            // destroyed settings object in between.
            SetManagerInContext(kLightmapSettings, m_PreviousLightmaps);
            for (Object* object : m_Objects)
                Object::DestroyAndFree(object);
            m_Objects.clear();
            LightingTest::Fixture::TearDown();
        }

        // Makes settings with the given number of lightmap entries, none of which has a texture.
        // No scene range exists yet: that comes from a load in mode 0 or 2, or from an append.
        LightmapSettings& MakeSettings(int lightmaps, int32_t mode = kCombinedDirectionalLightmapsMode)
        {
            LightmapSettings* settings = Object::Produce<LightmapSettings>();
            settings->Reset();
            m_Objects.push_back(settings);
            settings->GetLightmaps().resize_initialized(size_t(lightmaps));
            settings->SetLightmapsMode(mode);
            // The list was resized directly, past the code that keeps the shared block in step, so
            // the texture IDs have to be rebuilt to reach the same length.
            settings->RebuildLightmapTextureIDs();
            return *settings;
        }
        // Replaces the slot's occupant without owning it; the settings still belong to m_Objects.
        void Activate(LightmapSettings& settings) { SetManagerInContext(kLightmapSettings, &settings); }

        // Makes a renderer with both indices written straight into its data. It takes part in a
        // load only when the test also lists it among the loaded objects; an unload finds it by
        // itself.
        MeshRenderer& MakeRenderer(uint16_t lightmapIndex, uint16_t dynamicIndex = 0xFFFF)
        {
            MeshRenderer* renderer = Object::Produce<MeshRenderer>();
            m_Objects.push_back(renderer);
            renderer->GetWritableRendererData().lightmapIndex = lightmapIndex;
            renderer->GetWritableRendererData().lightmapIndexDynamic = dynamicIndex;
            return *renderer;
        }

        // Owns what the tests make and frees it in TearDown. A test that destroys an object
        // earlier has to erase its entry, or it would be freed twice.
        std::vector<Object*> m_Objects;
        Object* m_PreviousLightmaps = nullptr;
    };

    // Prints the handle, firstA and countA of the ranges. In a lightmap list these count
    // lightmaps, in a realtime-GI mapping systems, so "{12,5,3}" in the former means that scene 12
    // holds entries 5 to 7.
    std::string Ranges(const dynamic_array<SceneRange>& ranges)
    {
        std::string text;
        for (const SceneRange& r : ranges)
            text += "{" + std::to_string(r.sceneHandle) + "," + std::to_string(r.firstA) + "," +
                    std::to_string(r.countA) + "}";
        return text;
    }

    const int32_t kFirstScene = 11, kSecondScene = 12, kThirdScene = 13;

    // --- The manager: additive loads, unloads, active-scene changes ---

    TEST_F(LightmapFixture, AdditiveLoadAppendsAndShiftsOnlyTheLoadedRenderers)
    {
        LightmapSettings& first = MakeSettings(5);
        Activate(first);
        // Mode 2 marks the 5 lightmaps as the slice of scene 11. Without that range the unload
        // further down would find nothing to cut.
        LightmapSettingsManager::OnSceneLoaded(kFirstScene, {&first}, 2);
        // Left out of the second load's object list, so its index 2 must survive that load
        // although it lies within the shifted values.
        MeshRenderer& firstRenderer = MakeRenderer(2);
        LightmapSettings& second = MakeSettings(3);
        MeshRenderer& lit = MakeRenderer(2);
        MeshRenderer& unlit = MakeRenderer(0xFFFF);
        MeshRenderer& none = MakeRenderer(0xFFFE);
        // Five lightmaps are already there, so the shift is 5: index 2 becomes 7, while the two
        // reserved values stay as they are.
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&second, &lit, &unlit, &none}, 1);
        EXPECT_EQ(lit.GetRendererData().lightmapIndex, 7);
        EXPECT_EQ(unlit.GetRendererData().lightmapIndex, 0xFFFF);
        EXPECT_EQ(none.GetRendererData().lightmapIndex, 0xFFFE);
        EXPECT_EQ(firstRenderer.GetRendererData().lightmapIndex, 2);
        EXPECT_EQ(first.GetLightmaps().size(), 8u);
        // The shared block's texture IDs must grow with the list, 5 + 3 = 8, since shaders look
        // the index up there.
        EXPECT_EQ(first.GetSharedData().m_StaticIDs.size(), 8u);
        EXPECT_EQ(Ranges(first.GetLightmapSceneRanges()), "{11,0,5}{12,5,3}");

        // Unloading the first scene: its renderers are gone, the second's move down by 5.
        Object::DestroyAndFree(&firstRenderer);
        // The renderer was destroyed by the test itself, so its entry must go before TearDown
        // frees the list.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &firstRenderer));
        LightmapSettingsManager::OnSceneUnloaded(kFirstScene);
        // The slice {11,0,5} is cut, which gives threshold 5 and delta -5: 7 falls back to 2, and
        // scene 12's range now starts at 0.
        EXPECT_EQ(lit.GetRendererData().lightmapIndex, 2);
        EXPECT_EQ(unlit.GetRendererData().lightmapIndex, 0xFFFF);
        EXPECT_EQ(first.GetLightmaps().size(), 3u);
        EXPECT_EQ(Ranges(first.GetLightmapSceneRanges()), "{12,0,3}");
    }

    // A scene may come without lightmap settings, and at shutdown the slot is already empty:
    // an unload then changes nothing and logs nothing.
    TEST_F(LightmapFixture, AnUnloadWithoutSettingsIsQuiet)
    {
        SetManagerInContext(kLightmapSettings, nullptr);
        // Capturing starts once the slot is empty, so the entries counted are those of the unload.
        LightingTest::LogCapture log;
        LightmapSettingsManager::OnSceneUnloaded(kFirstScene);
        EXPECT_TRUE(log.Entries().empty());
    }

    TEST_F(LightmapFixture, UnloadingTheLastAddedSceneMovesNoOtherRenderer)
    {
        LightmapSettings& first = MakeSettings(2);
        Activate(first);
        LightmapSettingsManager::OnSceneLoaded(kFirstScene, {&first}, 2);
        MeshRenderer& kept = MakeRenderer(1);
        LightmapSettings& second = MakeSettings(2);
        MeshRenderer& added = MakeRenderer(0);
        // The first scene holds 2 lightmaps, so the added renderer's index 0 becomes 2.
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&second, &added}, 1);
        EXPECT_EQ(added.GetRendererData().lightmapIndex, 2);
        // Nothing follows the slice {12,2,2}, so the cut gives a null shift. The kept renderer's
        // index 1 stays and the list returns from 4 entries to 2.
        LightmapSettingsManager::OnSceneUnloaded(kSecondScene);
        EXPECT_EQ(kept.GetRendererData().lightmapIndex, 1);
        EXPECT_EQ(first.GetLightmaps().size(), 2u);
        EXPECT_EQ(Ranges(first.GetLightmapSceneRanges()), "{11,0,2}");
    }

    TEST_F(LightmapFixture, SceneWithoutLightmapsChangesNothingButMaySupplyProbes)
    {
        // The two modes differ on purpose: the warning belongs to the merge of lightmaps or
        // mappings, and this scene brings neither, so no warning may appear.
        LightmapSettings& first = MakeSettings(2, kNonDirectionalLightmapsMode);
        Activate(first);
        LightmapSettingsManager::OnSceneLoaded(kFirstScene, {&first}, 2);
        LightmapSettings& empty = MakeSettings(0, kCombinedDirectionalLightmapsMode);
        LightProbes* probes = Object::Produce<LightProbes>();
        m_Objects.push_back(probes);
        dynamic_array<Vector3f> positions(kMemTempAlloc), rays(kMemTempAlloc);
        positions.push_back(Vector3f(0, 0, 0));
        rays.push_back(Vector3f(0, 1, 0));
        dynamic_array<SphericalHarmonicsL2> coefficients(kMemTempAlloc);
        coefficients.resize_initialized(1);
        // One probe with an empty tetrahedron list is enough for the settings to count as having
        // probes, which is what the merge asks.
        ASSERT_TRUE(probes->SetData(positions, rays, coefficients, dynamic_array<Tetrahedron>(kMemTempAlloc)));
        empty.SetLightProbes(probes);
        MeshRenderer& renderer = MakeRenderer(1);
        LightingTest::LogCapture log;
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&empty, &renderer}, 1);
        // Had the shift run, the index would be 1 + 2 = 3.
        EXPECT_EQ(renderer.GetRendererData().lightmapIndex, 1);
        EXPECT_EQ(log.Count("different lightmaps mode"), 0u);
        // The probes are handed over even though the lightmap part of the merge was skipped.
        EXPECT_EQ(first.GetLightProbes(), probes);
        EXPECT_EQ(Ranges(first.GetLightmapSceneRanges()), "{11,0,2}");
    }

    TEST_F(LightmapFixture, DifferentModeWarnsAndTheFirstSceneModeWins)
    {
        LightmapSettings& first = MakeSettings(1, kNonDirectionalLightmapsMode);
        Activate(first);
        // One lightmap is needed here, since a scene with neither lightmaps nor a mapping is not
        // compared by mode.
        LightmapSettings& second = MakeSettings(1, kCombinedDirectionalLightmapsMode);
        LightingTest::LogCapture log;
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&second}, 1);
        EXPECT_EQ(log.Count("The loaded level has a different lightmaps mode than the current one. Current: "
                            "Non-Directional. Loaded: Directional. Will use: Non-Directional."),
                  1u);
        // The warning does not stop the merge; the active mode simply stays and also applies to
        // the appended lightmaps.
        EXPECT_EQ(first.GetLightmapsMode(), kNonDirectionalLightmapsMode);
    }

    TEST_F(LightmapFixture, SingleLoadAfterAdditiveLoadsLeavesOneRangeEach)
    {
        LightmapSettings& first = MakeSettings(2);
        Activate(first);
        LightmapSettingsManager::OnSceneLoaded(kFirstScene, {&first}, 2);
        LightmapSettings& second = MakeSettings(1);
        // A system makes the mapping count as filled, so it is merged along with the lightmap. It
        // has no scene ranges, so the manager first gives it one for scene 12.
        second.GetEnlightenSceneMapping().GetSystems().resize_initialized(1);
        second.GetEnlightenSceneMapping().GetSystemAtlases().resize_initialized(1);
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&second}, 1);
        // Scene 11 brought no systems and has no mapping range; the single range here belongs to
        // scene 12.
        EXPECT_EQ(first.GetEnlightenSceneMapping().GetSceneRanges().size(), 1u);
        LightmapSettings& third = MakeSettings(4);
        third.GetEnlightenSceneMapping().GetSystems().resize_initialized(2);
        third.GetEnlightenSceneMapping().GetSystemAtlases().resize_initialized(1);
        // The slot has to hold the third settings before the load, because mode 0 resets the
        // ranges of the active settings, not of those found in the object list.
        Activate(third);
        LightmapSettingsManager::OnSceneLoaded(kThirdScene, {&third}, 0);
        EXPECT_EQ(Ranges(third.GetLightmapSceneRanges()), "{13,0,4}");
        // The count is 2 because a mapping range counts systems; the single atlas does not show in
        // it.
        EXPECT_EQ(Ranges(third.GetEnlightenSceneMapping().GetSceneRanges()), "{13,0,2}");
    }

    TEST_F(LightmapFixture, RefusedAppendLeavesShiftedIndicesThatResolveToNoLightmap)
    {
        // One below the limit of 65533, so the list holds 65532 entries and two more would make
        // 65534.
        LightmapSettings& first = MakeSettings(kMaxLightmapCount - 1);
        Activate(first);
        LightmapSettings& second = MakeSettings(2);
        MeshRenderer& renderer = MakeRenderer(1);
        LightingTest::LogCapture log;
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&second, &renderer}, 1);
        EXPECT_EQ(log.Count("Can't append 2 lightmaps, since that would exceed the 65533 lightmaps limit. "), 1u);
        // The append is refused as a whole: the one lightmap that would still have fitted is not
        // added either.
        EXPECT_EQ(first.GetLightmaps().size(), size_t(kMaxLightmapCount - 1));
        // The first settings were not loaded through the manager, so they have no range, and a
        // refused append adds none.
        EXPECT_TRUE(first.GetLightmapSceneRanges().empty());
        const uint16_t shifted = renderer.GetRendererData().lightmapIndex;
        // The shift ran before the refusal: 1 + 65532 = 65533, or 0xFFFD, the highest value below
        // the reserved ones. It lies past the end of the list of 65532.
        EXPECT_EQ(shifted, kMaxLightmapCount);

        ShaderPassContext context;
        BuiltinShaderParamValues builtins;
        LightmapSettingsSharedDataRef frame = first.AcquireSharedData();
        ApplyLightmaps(frame.Get(), LightmapIndices{shifted, 0xFFFF}, context, builtins, false);
        // An index past the end of the texture IDs counts as no lightmap, which is why the manager
        // can leave the shifted indices in place.
        EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLightmapOn));
    }

    TEST_F(LightmapFixture, ActiveSceneChangeCarriesTheMergedStateButNotTheMode)
    {
        LightmapSettings& first = MakeSettings(2, kNonDirectionalLightmapsMode);
        Activate(first);
        LightmapSettingsManager::OnSceneLoaded(kFirstScene, {&first}, 2);
        LightmapSettings& second = MakeSettings(1, kCombinedDirectionalLightmapsMode);
        // Different from the default of 1, so the check at the end shows that the copy left the GI
        // settings alone.
        second.GetWritableGISettings().m_BounceScale = 3.0f;
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&second}, 1);
        // Called directly because the handler finds the settings through the scene manager, and
        // this test opens no scenes. The first settings hold 2 + 1 = 3 lightmaps by now, the
        // second still 1.
        second.CopyFrom(first);
        EXPECT_EQ(second.GetLightmaps().size(), 3u);
        // The texture IDs must arrive with the list; otherwise shaders would look up 3 lightmaps
        // in a table of 1.
        EXPECT_EQ(second.GetSharedData().m_StaticIDs.size(), 3u);
        EXPECT_EQ(Ranges(second.GetLightmapSceneRanges()), "{11,0,2}{12,2,1}");
        EXPECT_EQ(second.GetLightmapsMode(), kCombinedDirectionalLightmapsMode);
        EXPECT_EQ(second.GetGISettings().m_BounceScale, 3.0f);
    }

    // The realtime-GI runtime's scene notifications, as text: "refresh 11", "update 12 (2 systems)".
    class SceneGIRecorder : public NullEnlighten
    {
      public:
        void RefreshSceneGI(int32_t sceneHandle) override { calls.push_back("refresh " + std::to_string(sceneHandle)); }
        void UpdateSceneGI(int32_t sceneHandle, const EnlightenSceneMapping& mapping) override
        {
            // The system count is written down during the call, because the mapping is a reference
            // to the live one and may change afterwards.
            calls.push_back("update " + std::to_string(sceneHandle) + " (" +
                            std::to_string(mapping.GetSystems().size()) + " systems)");
        }
        std::vector<std::string> calls;
    };

    TEST_F(LightmapFixture, TheRealtimeGIRuntimeHearsOfEveryLoadAndOfEveryUnloadThatCutsTheMapping)
    {
        SceneGIRecorder gi;
        // Declared after the recorder, so it is destroyed first and does not outlive the object it
        // points to.
        ScopedService<IEnlighten> installed(&gi);
        using Calls = std::vector<std::string>;

        // No active settings: nothing merged, nothing told.
        SetManagerInContext(kLightmapSettings, nullptr);
        LightmapSettings& first = MakeSettings(2);
        LightmapSettingsManager::OnSceneLoaded(kFirstScene, {&first}, 2);
        EXPECT_EQ(Calls(), gi.calls);

        Activate(first);
        LightmapSettingsManager::OnSceneLoaded(kFirstScene, {&first}, 2);
        LightmapSettings& second = MakeSettings(1);
        // Two systems give the second scene a mapping range, without which its unload would not
        // reach the runtime.
        second.GetEnlightenSceneMapping().GetSystems().resize_initialized(2);
        second.GetEnlightenSceneMapping().GetSystemAtlases().resize_initialized(1);
        LightmapSettingsManager::OnSceneLoaded(kSecondScene, {&second}, 1);
        // A mode that merges nothing still tells the runtime.
        LightmapSettingsManager::OnSceneLoaded(kThirdScene, {}, 3);
        EXPECT_EQ((Calls{"refresh 11", "refresh 12", "refresh 13"}), gi.calls);

        // The second scene's systems leave the mapping before the runtime hears of it; the
        // first scene has no mapping range, so its unload tells nothing.
        gi.calls.clear();
        LightmapSettingsManager::OnSceneUnloaded(kSecondScene);
        LightmapSettingsManager::OnSceneUnloaded(kFirstScene);
        // The count of 0 shows the order inside the unload: had the runtime been told before the
        // cut, the text would say 2 systems.
        EXPECT_EQ((Calls{"update 12 (0 systems)"}), gi.calls);
    }

    // Realtime GI takes the render pipeline's yes for bake type 4 beside the settings' own flag.
    class BakeSupportTest : public ScriptingTest
    {
      protected:
        void TearDown() override
        {
            // Sets bits 1, 2 and 4 again (7 in all), so a mask left by a case, such as 3 or 4,
            // does not reach later ones. It runs before the base class tears down the scripting
            // side.
            KolviEngine::Rendering::SupportedRenderingFeatures::get_active()->m_LightmapBakeTypes = 7;
            ScriptingTest::TearDown();
        }
    };

    TEST_F(BakeSupportTest, RealtimeGIFollowsThePipelinesAnswer)
    {
        // Bake types are a bit mask and realtime GI needs bit 4 as well as the flag: 3 (1 + 2)
        // lacks the bit and gives no, 4 alone is enough, and 7 without the flag gives no.
        const struct
        {
            int32_t bakeTypes;
            bool realtimeFlag, enabled;
        } cases[] = {{7, true, true}, {3, true, false}, {4, true, true}, {7, false, false}};
        for (const auto& c : cases)
        {
            // Folds both inputs into one number to name the failing row: 71, 31, 41 and 70.
            SCOPED_TRACE(c.bakeTypes * 10 + c.realtimeFlag);
            KolviEngine::Rendering::SupportedRenderingFeatures::get_active()->m_LightmapBakeTypes = c.bakeTypes;
            GISettings settings;
            settings.m_EnableRealtimeLightmaps = c.realtimeFlag;
            EXPECT_EQ(settings.IsRealtimeGIEnabled(), c.enabled);
        }
        // A managed call that throws could pass for a plain no in the rows that expect false, so
        // the log is checked as well.
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // With no managed answer (the image lacks the method) the byte the pipeline would write
    // stays 0: no realtime GI, and the missing method is said once a process (an earlier case
    // of the same binary may have said it already).
    TEST_F(BakeSupportTest, WithoutThePipelinesAnswerRealtimeGIIsOff)
    {
        // The accessor returns the class table as const, and the test has to empty one method slot
        // of it for a moment.
        ScriptingMethodPtr& slot = const_cast<CoreScriptingClasses&>(GetCoreScriptingClasses())
                                       .supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef;
        const ScriptingMethodPtr kept = slot;
        slot = nullptr;
        GISettings settings;
        settings.m_EnableRealtimeLightmaps = true;
        const bool enabled = settings.IsRealtimeGIEnabled();
        const bool supported = IsLightmapBakeTypeSupported(4);
        // Type 1 is refused as well, so without a managed answer the no is not limited to the
        // realtime type.
        const bool again = IsLightmapBakeTypeSupported(1);
        // The table is shared with the rest of the binary, so the method goes back before the
        // results are checked.
        slot = kept;
        EXPECT_FALSE(enabled);
        EXPECT_FALSE(supported);
        EXPECT_FALSE(again);
        EXPECT_LE(CountLogsContaining("SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef is missing"), 1);
    }

    // A player with no core module has no pipeline to say yes: the byte stays 0 there too.
    TEST(BakeSupportWithoutScripting, RealtimeGIIsOff)
    {
        // Earlier cases of the binary may have left a script manager: take it away meanwhile.
        Object* previous = GetManagerFromContext(kMonoManager);
        SetManagerInContext(kMonoManager, nullptr);
        GISettings settings;
        settings.m_EnableRealtimeLightmaps = true;
        const bool supported = IsLightmapBakeTypeSupported(4);
        const bool enabled = settings.IsRealtimeGIEnabled();
        // The script manager returns to its slot once both answers are taken, before the checks.
        SetManagerInContext(kMonoManager, previous);
        EXPECT_FALSE(supported);
        EXPECT_FALSE(enabled);
    }

    TEST(ShiftRendererLightmapIndices, ReservedValuesNeverMoveAndResultsTruncate)
    {
        // This case runs without the fixture, so it registers the classes that Produce needs by
        // itself.
        RegisterObjectModelClasses();
        RegisterMeshRendererClass();
        // With threshold 5, index 4 stays and 5 becomes 3. 0xFFFD is the highest index that can
        // move: plus 4 it is 0x10001, of which 16 bits keep 1. A threshold of 0xFFFFFFFF lies
        // above any 16-bit index, so even a delta of 9 moves nothing.
        struct Case
        {
            uint16_t before;
            uint32_t threshold;
            int32_t delta;
            uint16_t after;
        } cases[] = {
            {2, 0, 5, 7},  {0xFFFE, 0, 5, 0xFFFE}, {0xFFFF, 0, 5, 0xFFFF}, {4, 5, -2, 4},
            {5, 5, -2, 3}, {0xFFFD, 0, 4, 1},      {3, 0xFFFFFFFFu, 9, 3},
        };
        for (const Case& c : cases)
        {
            MeshRenderer* renderer = Object::Produce<MeshRenderer>();
            renderer->GetWritableRendererData().lightmapIndex = c.before;
            // Both indices start from the same value and get the same shift, so one row covers the
            // static and the dynamic branch.
            renderer->GetWritableRendererData().lightmapIndexDynamic = c.before;
            LightmapIndexShift shift;
            shift.threshold = c.threshold;
            shift.delta = c.delta;
            ShiftRendererLightmapIndices({renderer}, shift, shift);
            EXPECT_EQ(renderer->GetRendererData().lightmapIndex, c.after) << c.before << " by " << c.delta;
            EXPECT_EQ(renderer->GetRendererData().lightmapIndexDynamic, c.after) << c.before << " by " << c.delta;
            // No fixture owns the renderer, so it is freed at the end of its row.
            Object::DestroyAndFree(renderer);
        }
    }

    // --- The settings ---

    TEST_F(LightmapFixture, AppendAndRemoveTable)
    {
        LightmapSettings& settings = MakeSettings(0);
        dynamic_array<LightmapData> none(kMemTempAlloc), three(kMemTempAlloc), two(kMemTempAlloc);
        three.resize_initialized(3);
        two.resize_initialized(2);
        // Appending nothing counts as success, not as a refusal, yet leaves no range behind; a
        // range of length 0 would have no slice to cut.
        EXPECT_TRUE(settings.AppendLightmaps(1, none));
        EXPECT_TRUE(settings.GetLightmapSceneRanges().empty()) << "no range for 0 lightmaps";
        EXPECT_EQ(settings.RemoveSceneLightmaps(1).delta, 0) << "no range: null shift";
        EXPECT_TRUE(settings.AppendLightmaps(1, three));
        EXPECT_TRUE(settings.AppendLightmaps(2, two));
        EXPECT_TRUE(settings.AppendLightmaps(3, three));
        // The slices are {1,0,3}{2,3,2}{3,5,3}. Cutting entries 3 and 4 gives threshold 3 + 2 = 5
        // and delta -2, and scene 3's slice moves from 5 to 3.
        LightmapIndexShift shift = settings.RemoveSceneLightmaps(2);
        EXPECT_EQ(shift.threshold, 5u);
        EXPECT_EQ(shift.delta, -2);
        EXPECT_EQ(Ranges(settings.GetLightmapSceneRanges()), "{1,0,3}{3,3,3}");
        // Scene 3 now ends the list, so no index lies behind the cut. The threshold 0xFFFFFFFF
        // together with delta 0 makes the shift one that moves nothing.
        shift = settings.RemoveSceneLightmaps(3);
        EXPECT_EQ(shift.threshold, 0xFFFFFFFFu) << "the last range: null shift";
        EXPECT_EQ(shift.delta, 0);
        // Of 3 + 2 + 3 = 8 lightmaps, the first scene's 3 remain.
        EXPECT_EQ(settings.GetLightmaps().size(), 3u);
    }

    TEST_F(LightmapFixture, AppendUpToTheLimitSucceedsAndOnePastFailsWhole)
    {
        LightmapSettings& settings = MakeSettings(kMaxLightmapCount - 1);
        dynamic_array<LightmapData> two(kMemTempAlloc), one(kMemTempAlloc);
        two.resize_initialized(2);
        one.resize_initialized(1);
        LightingTest::LogCapture log;
        // 65532 + 2 = 65534 is over the limit of 65533, and the list must be left exactly as it
        // was.
        EXPECT_FALSE(settings.AppendLightmaps(1, two));
        EXPECT_EQ(log.Count("Can't append 2 lightmaps"), 1u);
        EXPECT_EQ(settings.GetLightmaps().size(), size_t(kMaxLightmapCount - 1));
        // 65532 + 1 = 65533 is the limit itself, which is still allowed.
        EXPECT_TRUE(settings.AppendLightmaps(1, one));
        EXPECT_EQ(settings.GetLightmaps().size(), size_t(kMaxLightmapCount));
    }

    TEST_F(LightmapFixture, EmptyAndMissingTexturesGiveBlackAndNoShadowMask)
    {
        LightmapSettings& empty = MakeSettings(0);
        EXPECT_TRUE(empty.GetSharedData().m_StaticIDs.empty());
        EXPECT_FALSE(empty.GetSharedData().m_AnyShadowMask);
        const Vector4f decode = empty.GetLightmapDecodeValues();
        EXPECT_EQ(decode.x, 1.0f);
        EXPECT_EQ(decode.y, 1.0f);
        EXPECT_EQ(decode.z, 0.0f);
        EXPECT_EQ(decode.w, 0.0f);
        LightmapSettings& missing = MakeSettings(1);
        // An instance ID that belongs to no object: the reference is set but does not resolve,
        // unlike the other two textures of the entry, which are simply unset.
        missing.GetLightmaps()[0].m_Lightmap.SetInstanceID(987654);
        // The entry was changed in place through GetLightmaps, which does not update the shared
        // block.
        missing.RebuildLightmapTextureIDs();
        const LightmapTextureIDs& ids = missing.GetSharedData().m_StaticIDs[0];
        // The unresolved reference and the two unset ones all end as the built-in black texture,
        // so a shader gets a valid texture ID in each slot.
        EXPECT_EQ(ids.lightmap.m_ID, GetBlackTextureID().m_ID);
        EXPECT_EQ(ids.dirLightmap.m_ID, GetBlackTextureID().m_ID);
        EXPECT_EQ(ids.shadowMask.m_ID, GetBlackTextureID().m_ID);
        // The black fallback must not count as a shadow mask, or lightmaps without one would turn
        // shadow masks on.
        EXPECT_FALSE(missing.GetSharedData().m_AnyShadowMask);
    }

    TEST_F(LightmapFixture, AnAcquiredBlockKeepsItsTextureIDsWhileTheSettingsChange)
    {
        LightmapSettings& settings = MakeSettings(1);
        LightmapSettingsSharedDataRef held = settings.AcquireSharedData();
        // One reference belongs to the settings and one to this handle; a count above 1 is what
        // makes the next change copy the block.
        EXPECT_EQ(held->GetRefCount(), 2);
        dynamic_array<LightmapData> two(kMemTempAlloc);
        two.resize_initialized(2);
        // The append finds the block shared, copies it, drops the settings' reference to the old
        // one and adds to the copy: 1 + 2 = 3 texture IDs there.
        settings.AppendLightmaps(5, two);
        EXPECT_EQ(held->m_StaticIDs.size(), 1u) << "the job's block is unchanged";
        EXPECT_EQ(held->GetRefCount(), 1) << "the settings moved to a copy";
        EXPECT_EQ(settings.GetSharedData().m_StaticIDs.size(), 3u);
        // Acquired after the change, as the next frame would do, so this handle gets the new block
        // while the old one lives on through held.
        LightmapSettingsSharedDataRef next = settings.AcquireSharedData();
        EXPECT_EQ(next->m_StaticIDs.size(), 3u);
    }

    TEST(LightmapSettingsDecode, RealtimeDecodeFollowsFormatAndColourSpace)
    {
        // The flag is process-wide and an earlier case may have changed it, so it is set before
        // the first read.
        SetRealtimeLightmapsAreHDR(false);
        RegisterObjectModelClasses();
        RegisterLightingClasses();
        LightmapSettings* settings = Object::Produce<LightmapSettings>();
        // Kept as a copy, so the checks below still see the non-HDR values after the flag has
        // changed.
        const Vector4f ldr = settings->GetRealtimeLightmapDecodeValues();
        EXPECT_EQ(ldr.x, 5.0f);
        SetRealtimeLightmapsAreHDR(true);
        // The HDR format needs no extra range: the multiplier drops from 5 to 1.
        EXPECT_EQ(settings->GetRealtimeLightmapDecodeValues().x, 1.0f);
        // Switched back because the flag outlives this test.
        SetRealtimeLightmapsAreHDR(false);
        // No player settings here: the colour space is not linear.
        EXPECT_FLOAT_EQ(ldr.y, 0.45454547f);
        Object::DestroyAndFree(settings);
    }

    // --- Shader state ---

    TEST(ApplyLightmaps, KeywordsAndTexturesByIndexTable)
    {
        LightmapSettingsSharedData* frame = KOLVI_NEW(LightmapSettingsSharedData, kMemDefault)();
        frame->m_LightmapsMode = kCombinedDirectionalLightmapsMode;
        frame->m_StaticIDs.resize_initialized(3);
        // Just entry 2 gets texture IDs, so a look-up at a wrong index would show a 0 instead of
        // 41 and 42.
        frame->m_StaticIDs[2].lightmap.m_ID = 41;
        frame->m_StaticIDs[2].dirLightmap.m_ID = 42;
        frame->m_RealtimeIDs.resize_initialized(1);
        frame->m_RealtimeIDs[0].lightmap.m_ID = 51;
        frame->m_RealtimeIDs[0].dirLightmap.m_ID = 52;
        // Holds the block until the test ends; the raw pointer frame is valid just as long.
        LightmapSettingsSharedDataRef owner(frame);
        // Reserved indices and those past the end must look alike: 5 is outside the 3 static
        // entries, dynamic 3 is outside the single realtime entry, and 0xFFFD is an ordinary index
        // that is simply too large. The directional flag is expected as soon as one of the two
        // lightmaps is found.
        struct Case
        {
            uint16_t staticIndex, dynamicIndex;
            bool lightmapOn, dynamicOn, directional;
            int32_t lightmap, dynamicLightmap;
        } cases[] = {
            {0xFFFF, 0xFFFF, false, false, false, 0, 0},
            {0xFFFE, 0xFFFE, false, false, false, 0, 0},
            {2, 0xFFFF, true, false, true, 41, 0},
            {0xFFFF, 0, false, true, true, 0, 51},
            {2, 0, true, true, true, 41, 51},
            {5, 0xFFFF, false, false, false, 0, 0},
            {0xFFFD, 3, false, false, false, 0, 0},
        };
        for (const Case& c : cases)
        {
            // Made anew for each row, so a keyword or texture set by one row cannot satisfy the
            // next.
            ShaderPassContext context;
            BuiltinShaderParamValues builtins;
            ApplyLightmaps(frame, LightmapIndices{c.staticIndex, c.dynamicIndex}, context, builtins, false);
            const std::string label = std::to_string(c.staticIndex) + "/" + std::to_string(c.dynamicIndex);
            EXPECT_EQ(context.keywords.IsEnabled(kKeywordLightmapOn), c.lightmapOn) << label;
            EXPECT_EQ(context.keywords.IsEnabled(kKeywordDynamicLightmapOn), c.dynamicOn) << label;
            EXPECT_EQ(context.keywords.IsEnabled(kKeywordDirLightmapCombined), c.directional) << label;
            // Parameters 12 and 13 take the static lightmap and its directional texture, 15 and 16
            // the realtime pair. An unused one keeps texture ID 0.
            EXPECT_EQ(builtins.GetTexParam(BuiltinShaderTexParam(12)).textureID.m_ID, c.lightmap) << label;
            EXPECT_EQ(builtins.GetTexParam(BuiltinShaderTexParam(15)).textureID.m_ID, c.dynamicLightmap) << label;
            // The directional textures are compared only in rows whose lightmap is found; the
            // table has no column for them.
            if (c.lightmapOn)
            {
                EXPECT_EQ(builtins.GetTexParam(BuiltinShaderTexParam(13)).textureID.m_ID, 42) << label;
            }
            if (c.dynamicOn)
            {
                EXPECT_EQ(builtins.GetTexParam(BuiltinShaderTexParam(16)).textureID.m_ID, 52) << label;
            }
        }
        // Keywords only: textures untouched; a non-directional frame clears DIRLIGHTMAP_COMBINED.
        frame->m_LightmapsMode = kNonDirectionalLightmapsMode;
        ShaderPassContext context;
        // Enabled beforehand, so the check shows that the call clears a leftover keyword and does
        // not merely leave it off.
        context.keywords.Enable(kKeywordDirLightmapCombined);
        BuiltinShaderParamValues builtins;
        // The last argument asks for keywords only. Index 2 is valid and has texture 41, yet
        // parameter 12 must still read 0 afterwards.
        ApplyLightmaps(frame, LightmapIndices{2, 0}, context, builtins, true);
        EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLightmapOn));
        EXPECT_FALSE(context.keywords.IsEnabled(kKeywordDirLightmapCombined));
        EXPECT_EQ(builtins.GetTexParam(BuiltinShaderTexParam(12)).textureID.m_ID, 0);
    }

    // --- Stored form ---

    // Older stored layouts of the settings, as their type trees named them.
    struct OldLightmapData
    {
        // Version 1 stored the second texture as m_IndirectLightmap; the upgrade has to bring it
        // into m_DirLightmap.
        PPtr<Texture2D> indirect;
        static const char* GetTypeString() { return "LightmapData"; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(1);
            // Written as an empty reference, so that the layout has the field while the test looks
            // at the second texture.
            PPtr<Texture2D> lightmap;
            transfer.Transfer(lightmap, "m_Lightmap");
            transfer.Transfer(indirect, "m_IndirectLightmap");
        }
    };
    struct OldGISettings
    {
        // Tells a layout without the field from one that stores false, since the two upgrade
        // differently.
        bool hasDynamicEnv = true;
        bool dynamicEnv = false;
        static const char* GetTypeString() { return "GISettings"; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(1);
            // Unlike the default of 1, so a value that was read can be told from one left by
            // Reset.
            float bounce = 2.0f;
            transfer.Transfer(bounce, "m_BounceScale");
            if (hasDynamicEnv)
                transfer.Transfer(dynamicEnv, "m_DynamicEnv");
            // The bool before it takes a single byte; the padding brings the stream back to 4
            // bytes for the next field.
            transfer.Align();
        }
    };
    struct OldSettings
    {
        // The defaults describe a version 9 object without optional fields. The has... flags
        // decide whether a field is in the layout at all, so a test can tell a missing field from
        // a stored zero.
        int version = 9;
        int32_t mode = 1;
        bool hasShadowMaskMode = false;
        int32_t shadowMaskMode = 0;
        bool hasUseShadowMask = false;
        bool useShadowMask = false;
        std::vector<OldLightmapData> lightmaps;
        bool hasGI = false;
        OldGISettings gi;
        static const char* GetTypeString() { return "LightmapSettings"; }
        // The type tree and the bytes are both made by this one method, so the flags change the
        // two together and they still match.
        template <class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(lightmaps, "m_Lightmaps");
            transfer.Transfer(mode, "m_LightmapsMode");
            if (hasGI)
                transfer.Transfer(gi, "m_GISettings");
            if (hasShadowMaskMode)
                transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            if (hasUseShadowMask)
                transfer.Transfer(useShadowMask, "m_UseShadowMask");
            transfer.Align();
        }
    };

    // Writes the old layout with its own type tree and reads it into new settings through the
    // tree-driven reader, which pairs fields by the tree rather than by position. The settings go
    // into made, whose owner frees them.
    LightmapSettings& ReadOld(std::vector<Object*>& made, OldSettings old)
    {
        TypeTree tree;
        LightingTest::BuildTree(old, tree);
        std::vector<uint8_t> bytes = LightingTest::WriteValue(old);
        LightmapSettings* settings = Object::Produce<LightmapSettings>();
        // Fields that the old layout lacks keep what they had before the read, so the defaults
        // have to be in place first.
        settings->Reset();
        made.push_back(settings);
        LightingTest::SafeReadObject(*settings, tree, bytes);
        return *settings;
    }

    TEST_F(LightmapFixture, OlderStoredVersionsUpgradeByTheirRules)
    {
        // Version 9 stored a shadow mask mode, and a mode other than 0 turns the later flag on.
        OldSettings v9mode2;
        v9mode2.hasShadowMaskMode = true;
        v9mode2.shadowMaskMode = 2;
        EXPECT_TRUE(ReadOld(m_Objects, v9mode2).GetUseShadowmask());
        OldSettings v9off;
        v9off.hasShadowMaskMode = true;
        EXPECT_FALSE(ReadOld(m_Objects, v9off).GetUseShadowmask()) << "mode 0, no later field";
        OldSettings v9offThenOn = v9off;
        v9offThenOn.hasUseShadowMask = true;
        v9offThenOn.useShadowMask = true;
        EXPECT_TRUE(ReadOld(m_Objects, v9offThenOn).GetUseShadowmask()) << "the later step wins";
        OldSettings v10;
        v10.version = 10;
        EXPECT_TRUE(ReadOld(m_Objects, v10).GetUseShadowmask()) << "kept from before the read";
        // Stored mode 2 of version 8 comes back as 1; the same number under a newer version is not
        // covered here.
        OldSettings v8;
        v8.version = 8;
        v8.mode = 2;
        EXPECT_EQ(ReadOld(m_Objects, v8).GetLightmapsMode(), 1);

        // Version 1 runs through the whole chain of upgrades: mode 0 ends as 1, and the lightmap
        // entry is upgraded along with the settings.
        OldSettings v1;
        v1.version = 1;
        v1.mode = 0;
        v1.lightmaps.resize(1);
        v1.lightmaps[0].indirect.SetInstanceID(4242);
        LightmapSettings& upgraded = ReadOld(m_Objects, v1);
        EXPECT_EQ(upgraded.GetLightmapsMode(), 1);
        EXPECT_TRUE(upgraded.GetGISettings().m_EnableBakedLightmaps);
        // The old layout has no GI settings and the defaults have realtime lightmaps on, so the
        // off value must come from the upgrade.
        EXPECT_FALSE(upgraded.GetGISettings().m_EnableRealtimeLightmaps);
        ASSERT_EQ(upgraded.GetLightmaps().size(), 1u);
        EXPECT_EQ(upgraded.GetLightmaps()[0].m_DirLightmap.GetInstanceID(), 4242);

        // Three layouts: the field stored as false gives environment mode 1, stored as true gives
        // 0, and a missing field keeps the default 0.
        for (int dynamic = 0; dynamic < 3; ++dynamic)
        {
            OldSettings withGI;
            // The settings themselves are at version 11 while the GI record inside is at version
            // 1, so the record has to be upgraded by its own version.
            withGI.version = 11;
            withGI.hasGI = true;
            withGI.gi.hasDynamicEnv = dynamic < 2;
            withGI.gi.dynamicEnv = dynamic == 1;
            LightmapSettings& read = ReadOld(m_Objects, withGI);
            EXPECT_EQ(read.GetGISettings().m_EnvironmentLightingMode, dynamic == 0 ? 1u : 0u) << dynamic;
            EXPECT_EQ(read.GetGISettings().m_BounceScale, 2.0f);
        }
    }

    TEST_F(LightmapFixture, PlainStoredFormRoundTripsAndHasTheRecordSizes)
    {
        GISettings gi;
        // Three floats and one unsigned int make 16 bytes; the two bools add 2, and alignment
        // fills up to 20.
        EXPECT_EQ(LightingTest::WriteValue(gi).size(), 20u);
        LightmapData data;
        // Three texture references of 12 bytes each.
        EXPECT_EQ(LightingTest::WriteValue(data).size(), 36u);

        // The mode, like the values set below, differs from the defaults, so a field that is not
        // read back shows up.
        LightmapSettings& settings = MakeSettings(2, kNonDirectionalLightmapsMode);
        settings.GetLightmaps()[1].m_ShadowMask.SetInstanceID(77);
        settings.GetWritableGISettings().m_AlbedoBoost = 1.5f;
        settings.GetWritableGISettings().m_EnableRealtimeLightmaps = false;
        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        mapping.GetSystems().resize_initialized(1);
        mapping.GetSystems()[0].inputSystemHash = Hash128(5, 6);
        mapping.GetSystemAtlases().resize_initialized(1);
        mapping.GetRenderers().resize_initialized(1);
        mapping.GetRenderers()[0].renderer = 0;
        mapping.GetProbesets().push_back(Hash128(7, 8));
        dynamic_array<LightmapData> more(kMemTempAlloc);
        more.resize_initialized(1);
        // Gives the settings a third lightmap and a scene range; without a range here, finding
        // none after the read would prove nothing.
        settings.AppendLightmaps(3, more);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(settings, bytes);
        LightmapSettings& back = MakeSettings(0);
        ReadObjectFromVector(back, bytes);
        EXPECT_EQ(back.GetLightmaps().size(), 3u);
        EXPECT_EQ(back.GetLightmaps()[1].m_ShadowMask.GetInstanceID(), 77);
        EXPECT_EQ(back.GetLightmapsMode(), kNonDirectionalLightmapsMode);
        EXPECT_EQ(back.GetGISettings().m_AlbedoBoost, 1.5f);
        EXPECT_FALSE(back.GetGISettings().m_EnableRealtimeLightmaps);
        // Found through its input hash, which shows that the hash itself was stored and not just
        // the number of systems.
        EXPECT_EQ(back.GetEnlightenSceneMapping().FindSystemIndex(Hash128(5, 6)), 0);
        EXPECT_EQ(back.GetEnlightenSceneMapping().GetProbesets().size(), 1u);
        EXPECT_TRUE(back.GetLightmapSceneRanges().empty()) << "scene ranges are never stored";
        std::vector<uint8_t> again;
        WriteObjectToVector(back, again);
        // Writing the object that was read must give the same bytes, which also covers the stored
        // fields that are not compared one by one above.
        EXPECT_EQ(again, bytes);
    }

    // The stored layout below the base fields, one line per node down to the fields of each
    // record (the insides of references, hashes and vectors of four are the reader's own):
    // depth, type, name, for records with a version of their own that version, and whether
    // the stream is aligned to 4 bytes after the node.
    std::string StoredLayout(LightmapSettings& settings, int& settingsVersion)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer(CommonString(Base), "LightmapSettings", nullptr, kNoTransferFlags);
        // The tree is built by the settings' own transfer code, so the text follows what is really
        // stored and not a second list of fields.
        settings.VirtualRedirectTransfer(builder);
        builder.EndTransfer();
        // Returned separately because the loop below starts behind the root node, which holds this
        // version.
        settingsVersion = tree.Root().GetNode().m_Version;
        std::string layout;
        bool below = false;
        int opaqueLevel = 0;
        for (uint32_t i = 1; i < tree.NodeCount(); ++i)
        {
            TypeTreeIterator node = tree.At(i);
            const int level = node.GetNode().m_Level;
            // Stays true from the first field of this class on, which skips the base class fields
            // stored before it.
            below = below || std::strcmp(node.Name(), "m_EnlightenSceneMapping") == 0;
            // Nodes come parent first, so those deeper than an opaque node are its insides: after
            // a Hash128 at level 5, nodes are skipped until one at level 5 or less follows.
            if (!below || (opaqueLevel != 0 && level > opaqueLevel))
                continue;
            opaqueLevel = 0;
            const std::string type = node.Type();
            // The comparison of the first four letters catches references to any class, such as
            // PPtr<Texture2D>.
            if (type == "Hash128" || type == "Vector4f" || type.compare(0, 4, "PPtr") == 0)
                opaqueLevel = level;
            layout += std::to_string(level) + " " + type + " " + node.Name();
            // Version 1 is left out of the text, so "v2" marks the records that have been changed
            // and need an upgrade on reading.
            if (node.GetNode().m_Version > 1)
                layout += " v" + std::to_string(node.GetNode().m_Version);
            if ((node.GetNode().m_MetaFlag & kAlignBytesFlag) != 0)
                layout += " aligned";
            layout += "\n";
        }
        return layout;
    }

    TEST_F(LightmapFixture, TheStoredLayoutNamesEveryFieldWithItsTypeInOrder)
    {
        // Reference fields are named by their class, which must be registered to have a name.
        RegisterTextureClasses();
        LightmapSettings& settings = MakeSettings(0);
        int version = 0;
        const std::string layout = StoredLayout(settings, version);
        EXPECT_EQ(version, 11);
        // The order here is the order of the bytes in the stream. A field that is renamed, moved
        // or given another type changes this text, and with it what data already stored is read
        // as.
        const char* const expected = "1 EnlightenSceneMapping m_EnlightenSceneMapping\n"
                                     "2 vector m_Renderers aligned\n"
                                     "3 Array Array\n"
                                     "4 int size\n"
                                     "4 EnlightenRendererInformation data\n"
                                     "5 PPtr<Object> renderer\n"
                                     "5 Vector4f dynamicLightmapSTInSystem\n"
                                     "5 int systemId\n"
                                     "5 Hash128 instanceHash\n"
                                     "2 vector m_Systems aligned\n"
                                     "3 Array Array\n"
                                     "4 int size\n"
                                     "4 EnlightenSystemInformation data\n"
                                     "5 unsigned int rendererIndex\n"
                                     "5 unsigned int rendererSize\n"
                                     "5 int atlasIndex\n"
                                     "5 int atlasOffsetX\n"
                                     "5 int atlasOffsetY\n"
                                     "5 Hash128 inputSystemHash\n"
                                     "5 Hash128 radiositySystemHash\n"
                                     "2 vector m_Probesets aligned\n"
                                     "3 Array Array\n"
                                     "4 int size\n"
                                     "4 Hash128 data\n"
                                     "2 vector m_SystemAtlases aligned\n"
                                     "3 Array Array\n"
                                     "4 int size\n"
                                     "4 EnlightenSystemAtlasInformation data\n"
                                     "5 int atlasSize\n"
                                     "5 Hash128 atlasHash\n"
                                     "5 int firstSystemId\n"
                                     "2 vector m_TerrainChunks aligned\n"
                                     "3 Array Array\n"
                                     "4 int size\n"
                                     "4 EnlightenTerrainChunksInformation data\n"
                                     "5 int firstSystemId\n"
                                     "5 int numChunksInX\n"
                                     "5 int numChunksInY\n"
                                     "1 PPtr<LightProbes> m_LightProbes\n"
                                     "1 vector m_Lightmaps aligned\n"
                                     "2 Array Array\n"
                                     "3 int size\n"
                                     "3 LightmapData data v2\n"
                                     "4 PPtr<Texture2D> m_Lightmap\n"
                                     "4 PPtr<Texture2D> m_DirLightmap\n"
                                     "4 PPtr<Texture2D> m_ShadowMask\n"
                                     "1 int m_LightmapsMode aligned\n"
                                     "1 GISettings m_GISettings v2\n"
                                     "2 float m_BounceScale\n"
                                     "2 float m_IndirectOutputScale\n"
                                     "2 float m_AlbedoBoost\n"
                                     "2 unsigned int m_EnvironmentLightingMode\n"
                                     "2 bool m_EnableBakedLightmaps\n"
                                     "2 bool m_EnableRealtimeLightmaps aligned\n"
                                     "1 bool m_UseShadowmask\n";
        EXPECT_EQ(layout, expected);
    }

    // Hands out each asked reference plus 1000 and keeps the order it was asked in.
    class LightmapSettingsRemapIDs : public GenerateIDFunctor
    {
      public:
        int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override
        {
            // Noted before the null test, so empty references would appear in the order as zeros.
            asked.push_back(id);
            // Null stays null; an offset would turn an empty reference into one to object 1000.
            return id == 0 ? 0 : id + 1000;
        }
        std::vector<int32_t> asked;
    };

    TEST_F(LightmapFixture, RemappingVisitsTheRenderersThenTheProbesThenEachLightmapsThreeTexturesAndWritesBack)
    {
        LightmapSettings& settings = MakeSettings(2);
        LightProbes* probes = Object::Produce<LightProbes>();
        m_Objects.push_back(probes);
        settings.SetLightProbes(probes);
        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        mapping.GetRenderers().resize_initialized(2);
        // The renderer is kept as a plain number, yet it has to be remapped like a typed
        // reference, or it would name the wrong object after a copy.
        mapping.GetRenderers()[0].renderer = 11;
        mapping.GetRenderers()[1].renderer = 12;
        // Numbers the six textures 31 to 36 in the order lightmap, directional, shadow mask, entry
        // by entry, so a swapped pair shows in the result.
        int32_t texture = 31;
        for (LightmapData& data : settings.GetLightmaps())
            for (PPtr<Texture2D>* reference : {&data.m_Lightmap, &data.m_DirLightmap, &data.m_ShadowMask})
                reference->SetInstanceID(texture++);

        LightmapSettingsRemapIDs ids;
        RemapPPtrTransfer remap(0, true);
        remap.SetGenerateIDFunctor(&ids);
        settings.VirtualRedirectTransfer(remap);
        // This is the order of the stored fields: the mapping's renderers, then the probes, then
        // the lightmaps. The probes have the ID they got when they were made.
        const std::vector<int32_t> expected = {11, 12, probes->GetInstanceID(), 31, 32, 33, 34, 35, 36};
        EXPECT_EQ(ids.asked, expected);
        // The last renderer and the first and last textures stand for the rest: the new ID must be
        // written back into the field, 12 becoming 1012.
        EXPECT_EQ(mapping.GetRenderers()[1].renderer, 1012);
        EXPECT_EQ(settings.GetLightmaps()[0].m_Lightmap.GetInstanceID(), 1031);
        EXPECT_EQ(settings.GetLightmaps()[1].m_ShadowMask.GetInstanceID(), 1036);
    }

    // A new settings object holds the default lighting record; later calls hand back the same
    // record, also after the settings changed it, and a render loop's reference keeps the one
    // it took while the settings move on to a copy.
    TEST_F(LightmapFixture, LightingDefaultsAreMadeOnceAndThenReturned)
    {
        // Not reset, so the values below are the ones the object has from being made.
        LightmapSettings* settings = Object::Produce<LightmapSettings>();
        m_Objects.push_back(settings);
        LightmapSettingsSharedData& record = GetOrCreateLightingDefaults(*settings);
        // The settings hold the single reference; the returned C++ reference does not count as
        // one.
        EXPECT_EQ(record.GetRefCount(), 1);
        EXPECT_EQ(record.m_LightmapsMode, kCombinedDirectionalLightmapsMode);
        EXPECT_TRUE(record.m_StaticIDs.empty());
        EXPECT_TRUE(record.m_RealtimeIDs.empty());
        EXPECT_FALSE(record.m_AnyShadowMask);
        const GISettings& gi = record.m_GISettings;
        EXPECT_EQ(gi.m_RealtimeGIParameter, 8);
        EXPECT_EQ(gi.m_RealtimeGIScale, 1.0f);
        EXPECT_EQ(gi.m_BounceScale, 1.0f);
        EXPECT_EQ(gi.m_AlbedoBoost, 1.0f);
        EXPECT_EQ(gi.m_EnvironmentLightingMode, 0u);
        EXPECT_EQ(gi.m_IndirectOutputScale, 1.0f);
        EXPECT_TRUE(gi.m_EnableBakedLightmaps);
        EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
        EXPECT_EQ(&settings->GetSharedData(), &record);

        // The block is not shared at this point, so making it unique copies nothing and the
        // address stays the same.
        settings->GetWritableGISettings().m_BounceScale = 2.0f;
        EXPECT_EQ(&GetOrCreateLightingDefaults(*settings), &record);
        EXPECT_EQ(GetOrCreateLightingDefaults(*settings).m_GISettings.m_BounceScale, 2.0f);

        // Raises the count to 2, so the next change has to copy: 3.0 goes to the new block while
        // the held one keeps 2.0.
        LightmapSettingsSharedDataRef held = settings->AcquireSharedData();
        settings->GetWritableGISettings().m_BounceScale = 3.0f;
        EXPECT_EQ(held.Get(), &record);
        EXPECT_EQ(held->m_GISettings.m_BounceScale, 2.0f);
        // The old record can still be named here because held keeps it alive after the settings
        // have let go of it.
        EXPECT_NE(&GetOrCreateLightingDefaults(*settings), &record);
        EXPECT_EQ(GetOrCreateLightingDefaults(*settings).m_GISettings.m_BounceScale, 3.0f);
    }

} // namespace
