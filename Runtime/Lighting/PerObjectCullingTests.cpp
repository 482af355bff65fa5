/*
 * Checks per-object culling from scheduling to the finished lists, and the reflection probe
 * sampling that reads such lists. The culling tests share a fixture: they fill the light set and
 * its group counts or a probe array, schedule, complete the fence and compare indices for
 * unit-cube renderers. The sampling tests do without the fixture and call the sampler directly,
 * using boxes whose overlap volumes are easy to work out and marker values that show which probe a
 * sample came from.
 */
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/PerObjectCulling.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"
#include "Runtime/Profiler/ProfilerManager.h"

namespace
{
    class PerObjectCullingTest : public LightingTest::Fixture
    {
      protected:
        // The fence comes first: the jobs read the set's lights through a raw pointer, and
        // clearing the set while one runs would pull them away.
        void TearDown() override
        {
            output.fence.Complete();
            set.Clear();
            LightingTest::Fixture::TearDown();
        }

        // A 1x1x1 renderer at `centre` on layer 0.
        static PerObjectRenderer Renderer(const Vector3f& centre, uint16_t lightmap = 0xFFFF)
        {
            PerObjectRenderer r;
            r.worldBounds = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            r.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            // A pure translation, so the local box maps exactly onto the world box and the world
            // and local tests of a light agree.
            r.localToWorld.SetTranslate(centre);
            r.lightmapIndex = lightmap;
            r.probeBounds = r.worldBounds;
            return r;
        }

        // Appends a visible light of the given type at `position` to the set's group.
        VisibleLight& AddLight(int type, const Vector3f& position, float range, float luminance, int renderMode = 0,
                               int bakeType = 0, const Quaternionf& rotation = Quaternionf())
        {
            // Group counts are left to the caller, and the set must end up in group order
            // (directional, spot, point, area, then off-screen), because culling derives a light's
            // group from its position alone.
            SharedLightData* data = SharedLightData::Create(kMemRenderer);
            data->Reset();
            data->m_Type = type;
            data->m_Range = range;
            data->SetMatrices(position, rotation);
            data->Precalc();
            VisibleLight& v = set.Add(*data);
            // Gives up the creation reference while data is still read below, so this relies on
            // the set holding its own.
            data->Release();
            v.type = type;
            v.position = position;
            v.range = range;
            v.luminance = luminance;
            v.renderMode = renderMode;
            v.bakeType = bakeType;
            v.cullingMask = 0xFFFFFFFFu;
            // A spot's sphere has to reach the rim of the cone's base, which is further away than
            // the range: range 10 with a 30 degree half angle gives about 11.55.
            const float radius = type == kLightSpot ? range * data->m_InvCosHalfSpotAngle : range;
            v.sphere = Vector4f(position.x, position.y, position.z, radius);
            v.boundsCentre = position;
            v.boundsExtents = Vector3f(radius, radius, radius);
            return v;
        }

        // Drops the scores but keeps the ranked order, so tests compare plain indices into the
        // set. A renderer without lights gives an empty vector.
        std::vector<int> Lights(size_t renderer) const
        {
            size_t count = 0;
            const LightScore* entries = output.GetLights(renderer, count);
            std::vector<int> out;
            for (size_t i = 0; i < count; ++i)
                out.push_back(entries[i].index);
            return out;
        }

        VisibleLightSet set;
        PerObjectCullingOutput output;
    };

    TEST_F(PerObjectCullingTest, EachRendererGetsItsLightsBrightestFirst)
    {
        // Directional 0; point lights 1 (near A), 2 (near B), 3 (far, important), 4 (near A,
        // not important); an off-screen point light 5 near B.
        AddLight(kLightDirectional, Vector3f(0, 10, 0), 10, 1.0f);
        // Scores for A before the bias: light 1 is 0.5 away at range 5, so 2 / 1.25 = 1.6, and the
        // directional light gives 1.0. Light 4 would get 4.0 and light 3 about 0.04, so the last
        // place of the one and the first place of the other come from the bias.
        AddLight(kLightPoint, Vector3f(0.5f, 0, 0), 5, 2.0f);
        AddLight(kLightPoint, Vector3f(20.5f, 0, 0), 5, 2.0f);
        AddLight(kLightPoint, Vector3f(10, 0, 0), 15, 0.5f, kLightRenderModeImportant);
        AddLight(kLightPoint, Vector3f(-0.5f, 0, 0), 5, 5.0f, kLightRenderModeNotImportant);
        AddLight(kLightPoint, Vector3f(21, 0, 0), 3, 1.0f);
        set.hasMainLight = true;
        // These counts put light 0 in the directional group, 1 to 4 in the visible points and 5 in
        // the off-screen points.
        set.directionalCount = 1;
        set.visiblePointCount = 4;
        set.offScreenPointCount = 1;
        const PerObjectRenderer renderers[] = {Renderer(Vector3f(0, 0, 0)), Renderer(Vector3f(20, 0, 0))};
        PerObjectLightCulling::Schedule(kPerObjectPathForward, renderers, 2, set, 8, output);
        output.fence.Complete();

        // A: the important far light beats every automatic light; the not-important one comes last.
        EXPECT_EQ(Lights(0), (std::vector<int>{3, 1, 0, 4}));
        EXPECT_EQ(Lights(1), (std::vector<int>{3, 2, 0, 5}));
        // B's run starts at entry 4, but its stored offset also has the top bit set because light
        // 5 comes from an off-screen group. A took no such light, so its offset stays a plain 0.
        EXPECT_EQ(uint32_t(output.lightOffsets[1]) & PerObjectCullingOutput::kOffScreenBit,
                  PerObjectCullingOutput::kOffScreenBit);
        EXPECT_EQ(uint32_t(output.lightOffsets[0]) & PerObjectCullingOutput::kOffScreenBit, 0u);
        EXPECT_EQ(output.lightOffsets[2], int32_t(output.lightEntries.size()));
        size_t count = 0;
        const LightScore* a = output.GetLights(0, count);
        EXPECT_NEAR(a[1].score, 2.0f / (1.0f + 25.0f * 0.25f / 25.0f), 1e-5f);
        EXPECT_NEAR(a[2].score, 1.0f, 1e-6f);
    }

    TEST_F(PerObjectCullingTest, TheForwardListsTakeTheRankedLights)
    {
        // The ranking of per-object culling feeds the forward list: with a budget of one pixel
        // light, each renderer's brightest local light is its pixel light.
        AddLight(kLightDirectional, Vector3f(0, 10, 0), 10, 1.0f);
        // For the first renderer light 1 scores 3.2 and light 2 scores 0.8, so the single pixel
        // light is 1 and light 2 is left as a vertex light. Light 3 reaches only the renderer at x
        // = 30.
        AddLight(kLightPoint, Vector3f(0.5f, 0, 0), 5, 4.0f);
        AddLight(kLightPoint, Vector3f(-0.5f, 0, 0), 5, 1.0f);
        AddLight(kLightPoint, Vector3f(30, 0, 0), 5, 9.0f);
        set.hasMainLight = true;
        set.directionalCount = 1;
        set.visiblePointCount = 3;
        const PerObjectRenderer renderers[] = {Renderer(Vector3f(0, 0, 0)), Renderer(Vector3f(30, 0, 0))};
        PerObjectLightCulling::Schedule(kPerObjectPathForward, renderers, 2, set, 8, output);
        output.fence.Complete();

        ForwardActiveLights active{set.lights.data(), set.lights.size(), true};
        ForwardLightSettings settings;
        settings.pixelLightLimit = 1;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        struct Case
        {
            size_t renderer;
            int pixel;
            std::vector<int> vertex;
        } cases[] = {{0, 1, {2}}, {1, 3, {}}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.renderer);
            size_t count = 0;
            const LightScore* lights = output.GetLights(c.renderer, count);
            ForwardRendererData renderer;
            renderer.worldBounds = renderers[c.renderer].worldBounds;
            const size_t offset =
                BuildForwardLightList(buffer, lights, count, active, renderer, nullptr, false, settings, 0.0f);
            const ForwardLightList& list = GetForwardLightList(buffer, offset);
            EXPECT_EQ(list.mainLight, &set.lights[0]);
            ASSERT_EQ(list.pixelLightCount, 1u);
            EXPECT_EQ(list.GetLights()[0], &set.lights[size_t(c.pixel)]);
            std::vector<int> vertex;
            // Vertex lights follow the pixel lights in the same array, hence the 1, which the
            // assertion above makes sure is the pixel count. Subtracting the array's start turns a
            // pointer into an index.
            for (uint32_t i = 0; i < list.vertexLightCount; ++i)
                vertex.push_back(int(list.GetLights()[1 + i] - set.lights.data()));
            EXPECT_EQ(vertex, c.vertex);
        }
    }

    TEST_F(PerObjectCullingTest, LightmappedRenderersSkipBakedLightsAndSpotsMustReachTheBox)
    {
        AddLight(kLightPoint, Vector3f(0.5f, 0, 0), 5, 1.0f, 0, 1);
        // A spot at x = -3 looking along +x reaches renderer A, one looking along -x does not.
        const Quaternionf alongX = AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f);
        AddLight(kLightSpot, Vector3f(-3, 0, 0), 10, 1.0f, 0, 0, alongX);
        // The light's bounding box surrounds its position on all sides, so the box test lets this
        // spot through. The renderer lies behind it, and the frustum's near plane rejects it.
        AddLight(kLightSpot, Vector3f(-3, 0, 0), 10, 1.0f, 0, 0, Inverse(alongX));
        set.visiblePointCount = 1;
        // After the swap index 0 is the spot facing away, 1 the spot facing the renderers and 2
        // the point light with bakeType 1.
        std::swap(set.lights[0], set.lights[2]); // spot group first, then the point group
        set.visibleSpotCount = 2;
        const PerObjectRenderer renderers[] = {Renderer(Vector3f(0, 0, 0)), Renderer(Vector3f(0, 0, 0), 3)};
        PerObjectLightCulling::Schedule(kPerObjectPathForward, renderers, 2, set, 8, output);
        output.fence.Complete();
        EXPECT_EQ(Lights(0), (std::vector<int>{2, 1}));
        // Lightmapped: the mixed (bake class 1) light is skipped.
        EXPECT_EQ(Lights(1), (std::vector<int>{1}));
    }

    TEST_F(PerObjectCullingTest, DeferredPathsListLightsOnlyForForwardDrawnRenderers)
    {
        AddLight(kLightPoint, Vector3f(0.5f, 0, 0), 5, 1.0f);
        set.visiblePointCount = 1;
        // Index 0xFFFF rules out both lightmap conditions, so on this path a renderer needs its
        // forward bit or a flag bit to get lights.
        PerObjectRenderer renderers[] = {Renderer(Vector3f(0, 0, 0)), Renderer(Vector3f(0, 0, 0)),
                                         Renderer(Vector3f(0, 0, 0))};
        renderers[1].forwardInDeferred = 2; // transparent or without the deferred pass on path 3
        renderers[2].flags = 1u << 16;
        PerObjectLightCulling::Schedule(kPerObjectPathDeferredShading, renderers, 3, set, 8, output);
        output.fence.Complete();
        EXPECT_TRUE(Lights(0).empty());
        EXPECT_EQ(Lights(1).size(), 1u);
        EXPECT_EQ(Lights(2).size(), 1u);
    }

    TEST_F(PerObjectCullingTest, NoLightsScheduleNothing)
    {
        const PerObjectRenderer renderers[] = {Renderer(Vector3f(0, 0, 0))};
        // A marker entry: finding it unchanged afterwards shows that Schedule returned before
        // touching the output.
        output.lightOffsets.push_back(7);
        PerObjectLightCulling::Schedule(kPerObjectPathForward, renderers, 1, set, 8, output);
        EXPECT_TRUE(output.fence.IsNull());
        EXPECT_EQ(output.lightOffsets.size(), 1u);
    }

    TEST_F(PerObjectCullingTest, ProbesTouchingEachRendererAndTheOverrideKey)
    {
        // Along x the probes span -2..2, 8..12 and -1..3 and each renderer spans -0.5..0.5, so
        // probes 0 and 2 overlap. The expected values are positions in this array, not keys.
        const ActiveReflectionProbe probes[] = {
            {AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), 10},
            {AABB(Vector3f(10, 0, 0), Vector3f(2, 2, 2)), 11},
            {AABB(Vector3f(1, 0, 0), Vector3f(2, 2, 2)), 12},
        };
        PerObjectRenderer renderers[] = {Renderer(Vector3f(0, 0, 0)), Renderer(Vector3f(0, 0, 0)),
                                         Renderer(Vector3f(0, 0, 0)), Renderer(Vector3f(0, 0, 0))};
        for (PerObjectRenderer& r : renderers)
            r.reflectionProbeUsage = 1;
        // Key 11 belongs to probe 1, which lies well away from the renderer: an override is taken
        // without an overlap test.
        renderers[1].probeOverrideKey = 11;
        renderers[2].probeOverrideKey = 99; // matches nothing: all intersecting probes
        renderers[3].reflectionProbeUsage = 0;
        PerObjectReflectionProbeCulling::Schedule(renderers, 4, probes, 3, output);
        output.fence.Complete();
        auto probesOf = [&](size_t r)
        {
            size_t count = 0;
            const int32_t* p = output.GetProbes(r, count);
            return std::vector<int32_t>(p, p + count);
        };
        EXPECT_EQ(probesOf(0), (std::vector<int32_t>{0, 2}));
        EXPECT_EQ(probesOf(1), (std::vector<int32_t>{1}));
        EXPECT_EQ(probesOf(2), (std::vector<int32_t>{0, 2}));
        EXPECT_TRUE(probesOf(3).empty());
    }

    TEST(ReflectionProbeSampling, BlendFactorsAndTheBestTwoProbes)
    {
        const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); // volume 8
        EXPECT_EQ(CalculateProbeOverlapWeight(renderer, AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1))), -1.0f);
        // The boxes share 1 x 2 x 2 = 4. Boxes that merely touch give a tiny positive weight
        // instead of 0, so CullProbesForRange still lists them, while separate boxes give -1.
        EXPECT_FLOAT_EQ(CalculateProbeOverlapWeight(renderer, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1))), 4.0f);
        EXPECT_FLOAT_EQ(CalculateProbeOverlapWeight(renderer, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))), 1e-5f);

        ReflectionProbeRecord probes[3];
        // Overlap with the renderer is 8 for probe 0, which contains it, 1.5 x 2 x 2 = 6 for probe
        // 1 and 4 for probe 2. The fractions in the table below are these overlaps over the
        // renderer's volume of 8.
        probes[0].box = AABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        probes[1].box = AABB(Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1));
        probes[2].box = AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
        probes[2].importance = 2;
        probes[1].samplingValues[0] = 7.0f;
        ReflectionProbeSamples defaults{};
        defaults.blendFactor = 0.25f;
        defaults.samples[1].samplingValues[0] = 42.0f;

        struct Case
        {
            const char* name;
            int usage;
            std::vector<int32_t> candidates;
            float expectFactor;
            float expectFirstValue;
        } cases[] = {
            {"one probe, blend", kReflectionProbesBlend, {0}, 1.0f, 0.0f},
            {"one probe, blend with the skybox", kReflectionProbesBlendAndSkybox, {2}, 4.0f / 8.0f, 0.0f},
            {"equal importance, the second inside the first", kReflectionProbesBlend, {0, 1}, 1.0f - 6.0f / 8.0f, 0.0f},
            {"identical boxes take weight0 / volume", kReflectionProbesBlend, {1, 1}, 6.0f / 8.0f, 7.0f},
            {"no candidate", kReflectionProbesBlend, {}, 0.25f, 0.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ProbeSampleRenderer r;
            r.bounds = renderer;
            r.usage = c.usage;
            ReflectionProbeSamples out{};
            SampleReflectionProbes(defaults, probes, r, c.candidates.data(), int(c.candidates.size()), out);
            EXPECT_NEAR(out.blendFactor, c.expectFactor, 1e-5f);
            EXPECT_EQ(out.samples[0].samplingValues[0], c.expectFirstValue);
        }

        // Higher importance leads; a single probe takes the defaults' second sample.
        ProbeSampleRenderer r;
        r.bounds = renderer;
        ReflectionProbeSamples out{};
        const int32_t both[] = {0, 2};
        SampleReflectionProbes(defaults, probes, r, both, 2, out);
        // Probe 0 overlaps twice as much (8 against 4), yet probe 2 leads by its importance of 2.
        EXPECT_EQ(out.samples[0].boxCentre, Vector3f(1, 0, 0));
        // The anchor override samples its probe with factor 1.
        r.overrideProbe = 1;
        SampleReflectionProbes(defaults, probes, r, both, 2, out);
        EXPECT_EQ(out.blendFactor, 1.0f);
        EXPECT_EQ(out.samples[0].samplingValues[0], 7.0f);
        EXPECT_EQ(out.samples[1].samplingValues[0], 42.0f);
        // Box projection grows the sample's box to hold the renderer.
        probes[2].boxProjection = true;
        r.overrideProbe = 2;
        SampleReflectionProbes(defaults, probes, r, both, 2, out);
        // On x the probe spans 0..2 and the renderer -1..1; together that is -1..2, a half size of
        // 1.5. On y and z they already match.
        EXPECT_EQ(out.samples[0].boxExtents, Vector3f(1.5f, 1, 1));
        EXPECT_EQ(out.samples[0].boxProjection, 1.0f);
    }

    void CountSamplingEvents(const ProfilerMarker*, uint16_t type, uint16_t, const ProfilerMarkerData*, void* user)
    {
        // user must point to two ints: begin events go to the first and any other type to the
        // second.
        ++static_cast<int*>(user)[type == kProfilerMarkerEventBegin ? 0 : 1];
    }

    // Each renderer's sampling, with candidates or without, is one span of its marker.
    TEST(ReflectionProbeSampling, EachRenderersSamplingRunsInsideItsMarker)
    {
        ProfilerManager* profiler = GetProfilerManager();
        ASSERT_NE(nullptr, profiler);
        ProfilerMarker* marker = const_cast<ProfilerMarker*>(profiler->GetMarker("SamplePerObjectReflectionProbes"));
        ASSERT_NE(nullptr, marker);
        int events[2] = {0, 0};
        ProfilerMarkerCallbackRecord record;
        record.callback = &CountSamplingEvents;
        record.userData = events;
        // The record and the counters live on this stack frame, so the callback has to be removed
        // before the test returns. No assertion that could return early stands between adding and
        // removing it.
        profiler->AddMarkerEventCallback(marker, &record);
        ReflectionProbeRecord probes[1];
        probes[0].box = AABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        ProbeSampleRenderer r;
        r.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        ReflectionProbeSamples defaults{}, out{};
        const int32_t one[] = {0};
        SampleReflectionProbes(defaults, probes, r, one, 1, out);
        SampleReflectionProbes(defaults, probes, r, nullptr, 0, out);
        profiler->RemoveMarkerEventCallback(marker, &record);
        EXPECT_EQ(2, events[0]);
        EXPECT_EQ(2, events[1]);
    }

    // A node's probe data: the defaults when it uses no probes, has no lists or an empty range;
    // otherwise the blend of the probes its own range names (never another node's).
    TEST(ReflectionProbeSampling, NodeProbeDataComesFromItsOwnPerObjectRange)
    {
        ReflectionProbeRecord probes[2];
        // Both boxes are the same, so overlap cannot tell the probes apart; the values 3 and 5
        // show which index was followed.
        probes[0].box = AABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        probes[0].samplingValues[0] = 3.0f;
        probes[1].box = AABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        probes[1].samplingValues[0] = 5.0f;
        ReflectionProbeSamples defaults{};
        defaults.samples[0].samplingValues[0] = 42.0f;
        // Node 0 names probe 1, node 1 nothing, node 2 probe 0.
        PerObjectCullingOutput lists;
        lists.probeIndices.assign({1, 0});
        // Node i owns the indices from offset i up to, but not including, offset i + 1: node 0 has
        // entry 0, node 1 runs from 1 to 1 and is empty, node 2 has entry 1. Four offsets describe
        // three nodes, so node 3 is past the end.
        lists.probeOffsets.assign({0, 1, 1, 2});

        struct Case
        {
            const char* name;
            int usage;
            bool withLists;
            uint32_t node;
            float expectFirstValue;
        } const cases[] = {
            {"probes off", kReflectionProbesOff, true, 0, 42.0f},
            {"its own probe", kReflectionProbesBlend, true, 0, 5.0f},
            {"an empty range", kReflectionProbesBlend, true, 1, 42.0f},
            {"the last node's probe", kReflectionProbesBlend, true, 2, 3.0f},
            {"a node past the table", kReflectionProbesBlend, true, 3, 42.0f},
            {"no lists", kReflectionProbesBlend, false, 0, 42.0f},
        };
        for (const Case& c : cases)
        {
            ProbeSampleRenderer node;
            node.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            node.usage = c.usage;
            ReflectionProbeSamples out{};
            GetNodeReflectionProbeData(defaults, probes, c.withLists ? &lists : nullptr, node, c.node, out);
            EXPECT_EQ(c.expectFirstValue, out.samples[0].samplingValues[0]) << c.name;
        }
    }

} // namespace
