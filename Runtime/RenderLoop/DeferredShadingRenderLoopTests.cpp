#include "Runtime/RenderLoop/DeferredShadingRenderLoop.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoop/DeferredLightList.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(DeferredStencilTest, LayersMapToTheFourLightLayerBitsLowestFirst)
{
    LightLayerStencilMapping mapping;
    BuildLightLayerStencilMapping(mapping, (1u << 0) | (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9));
    EXPECT_EQ(5, mapping.count);
    const int expected[32] = {3,  -1, -1, 2,  -1, 1,  -1, -1, 0,  -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(expected[layer], mapping.bit[layer]) << layer;

    BuildLightLayerStencilMapping(mapping, 0);
    EXPECT_EQ(0, mapping.count);
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(-1, mapping.bit[layer]) << layer;
}

TEST(DeferredStencilTest, ExcludedLayersAndTheLightsStencilBits)
{
    struct Row
    {
        std::vector<uint32_t> masks;
        uint32_t excluded;
    };
    const Row rows[] = {
        {{}, 0u},
        {{0xFFFFFFFFu}, 0u},
        // A culling mask of 0 counts as every layer.
        {{0u, 0xFFFFFFFFu}, 0u},
        {{~(1u << 3)}, 1u << 3},
        {{~1u, ~2u, 0xFFFFFFFFu}, 3u},
    };
    for (const Row& row : rows)
    {
        std::vector<VisibleLight> lights(row.masks.size());
        for (size_t i = 0; i < lights.size(); ++i)
            lights[i].cullingMask = row.masks[i];
        EXPECT_EQ(row.excluded, GetLayersExcludedByLights(lights.data(), lights.size())) << row.masks.size();
    }

    LightLayerStencilMapping mapping;
    // Layers 2, 4 and 6 get bits 3, 2 and 1.
    BuildLightLayerStencilMapping(mapping, (1u << 2) | (1u << 4) | (1u << 6));
    struct Bits
    {
        uint32_t cullingMask;
        uint32_t bits;
    };
    const Bits bits[] = {
        {0xFFFFFFFFu, 0u},
        {~(1u << 4), 0x04u},
        {~((1u << 2) | (1u << 6)), 0x0Au},
        // A layer without a stencil bit changes nothing.
        {~(1u << 7), 0u},
    };
    for (const Bits& row : bits)
        EXPECT_EQ(row.bits, GetLightStencilExcludeBits(row.cullingMask, mapping)) << std::hex << row.cullingMask;

    struct Reference
    {
        int ambientMode;
        bool lightmapped;
        int layer;
        uint32_t reference;
    };
    const Reference references[] = {
        {0, false, 0, 0xC0u}, {1, false, 4, 0xC4u}, {2, false, 4, 0x84u},
        {1, true, 6, 0x82u},  {5, false, 3, 0x80u}, {1, false, -1, 0xC0u},
    };
    for (const Reference& row : references)
        EXPECT_EQ(row.reference, GetGBufferStencilReference(row.ambientMode, row.lightmapped, row.layer, mapping))
            << row.ambientMode << " " << row.lightmapped << " " << row.layer;
}

TEST(DeferredLightDrawTest, QuadVolumeMarkingAndCullingByTheLightsPlace)
{
    struct Row
    {
        int type;
        int mode;
        bool nearPlane;
        bool farPlane;
        bool quad;
        bool marking;
        bool cullFront;
        uint32_t base;
    };
    const Row rows[] = {
        {kLightDirectional, kDeferredLightRealtime, false, false, true, false, false, 0x80},
        // Inside the volume: its back faces with depth test greater, no marking.
        {kLightPoint, kDeferredLightRealtime, true, false, false, false, true, 0x80},
        {kLightPoint, kDeferredLightRealtime, true, true, true, false, false, 0x80},
        {kLightPoint, kDeferredLightRealtime, false, false, false, true, false, 0x80},
        {kLightSpot, kDeferredLightRealtime, false, true, false, false, false, 0x80},
        // A subtractive light lights only pixels without baked light; it is not marked.
        {kLightSpot, kDeferredLightMixedSubtractive, false, false, false, false, false, 0xC0},
        {kLightDirectional, kDeferredLightMixedSubtractive, false, false, true, false, false, 0xC0},
    };
    for (const Row& row : rows)
    {
        const DeferredLightDraw draw = ChooseDeferredLightDraw(row.type, row.mode, row.nearPlane, row.farPlane);
        const std::string label = std::to_string(row.type) + "/" + std::to_string(row.mode) + "/" +
                                  std::to_string(row.nearPlane) + std::to_string(row.farPlane);
        EXPECT_EQ(row.quad, draw.asQuad) << label;
        EXPECT_EQ(row.marking, draw.marking) << label;
        EXPECT_EQ(row.cullFront, draw.cullFront) << label;
        EXPECT_EQ(row.base, draw.baseBits) << label;
    }
}

namespace
{
    std::vector<const VisibleLight*>& StartedJobs()
    {
        static std::vector<const VisibleLight*> started;
        return started;
    }

    // Records the light and starts nothing (a null job is "no job").
    ShadowMapJobHeader* RecordJobStart(const VisibleLight& light, CullResults&, Camera&, const MinMaxAABB&)
    {
        StartedJobs().push_back(&light);
        return nullptr;
    }

    class DeferredLightListTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            StartedJobs().clear();
            for (int i = 0; i < 4; ++i)
            {
                m_Data[i] = new SharedLightData(kMemTempAlloc);
                m_Data[i]->m_OwnerInstanceID = 100 + i;
                m_Lights[i].light = m_Data[i];
                m_Lights[i].onScreen = true;
                m_Lights[i].shadowIndex = i;
            }
            m_Cache = PersistentShadowMaps::Create();
        }
        void TearDown() override
        {
            PersistentShadowMaps::Destroy(m_Cache);
            for (SharedLightData* data : m_Data)
                data->Release();
        }
        DeferredLightSources Sources(int qualityShadows)
        {
            DeferredLightSources sources;
            sources.lights = m_Lights;
            sources.count = 4;
            sources.hasMainLight = true;
            sources.cache = m_Cache;
            sources.qualityShadows = qualityShadows;
            sources.startJob = &RecordJobStart;
            sources.cullResults = reinterpret_cast<CullResults*>(this);
            sources.camera = reinterpret_cast<Camera*>(this);
            return sources;
        }

        SharedLightData* m_Data[4] = {};
        VisibleLight m_Lights[4];
        PersistentShadowMaps* m_Cache = nullptr;
    };

    TEST_F(DeferredLightListTest, OnScreenLightsInOrderThenTheMainLightApart)
    {
        m_Lights[2].onScreen = false;
        // Light 3's map is cached; light 1 has no shadowed-light index.
        PersistentShadowMapEntry entry;
        entry.shadowMap = 7;
        ASSERT_TRUE(m_Cache->Insert(103, entry));
        m_Lights[1].shadowIndex = -1;

        DeferredLightList list;
        BuildDeferredLightList(list, Sources(2), MinMaxAABB());
        ASSERT_EQ(2, list.count);
        EXPECT_EQ(&m_Lights[1], list.entries[0].light);
        EXPECT_EQ(&m_Lights[3], list.entries[1].light);
        ASSERT_NE(nullptr, list.entries[1].cached);
        EXPECT_EQ(7, list.entries[1].cached->shadowMap);
        EXPECT_EQ(nullptr, list.entries[0].cached);
        ASSERT_TRUE(list.hasMain);
        EXPECT_EQ(&m_Lights[0], list.main.light);
        // Only the main light asked for a job: light 1 has no index, light 3 is cached.
        ASSERT_EQ(1u, StartedJobs().size());
        EXPECT_EQ(&m_Lights[0], StartedJobs()[0]);
        ReleaseDeferredLightList(list);
        EXPECT_EQ(0, list.count);
        EXPECT_EQ(nullptr, list.entries);
        EXPECT_FALSE(list.hasMain);
    }

    TEST_F(DeferredLightListTest, NoShadowsInTheQualityLevelStartNoJobButKeepTheLights)
    {
        DeferredLightList list;
        BuildDeferredLightList(list, Sources(0), MinMaxAABB());
        EXPECT_EQ(3, list.count);
        EXPECT_TRUE(list.hasMain);
        EXPECT_TRUE(StartedJobs().empty());
        ReleaseDeferredLightList(list);

        // Without a main light every light is an entry.
        DeferredLightSources sources = Sources(2);
        sources.hasMainLight = false;
        BuildDeferredLightList(list, sources, MinMaxAABB());
        EXPECT_EQ(4, list.count);
        EXPECT_FALSE(list.hasMain);
        EXPECT_EQ(4u, StartedJobs().size());
        ReleaseDeferredLightList(list);
    }

    TEST_F(DeferredLightListTest, OnlyShadowCastingCandidatesGetShadowedLightIndices)
    {
        struct Case
        {
            int shadowType;
            bool candidate;
            int lightType;
            int expected;
        };
        const Case cases[4] = {
            {kShadowHard, true, kLightDirectional, 0},
            // No shadows, or culled away from the shadow distance: no index, and the numbering
            // goes on without a gap.
            {kShadowNone, true, kLightPoint, -1},
            {kShadowSoft, false, kLightSpot, -1},
            {kShadowSoft, true, kLightSpot, 1},
        };
        for (int i = 0; i < 4; ++i)
        {
            m_Data[i]->m_Shadows.m_Type = cases[i].shadowType;
            m_Lights[i].shadowCandidate = cases[i].candidate;
            m_Lights[i].type = cases[i].lightType;
        }
        EXPECT_EQ(2, AssignShadowedLightIndices(m_Lights, 4));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cases[i].expected, m_Lights[i].shadowIndex) << "light " << i;

        // An area light casts no shadow here even as a candidate with a shadow type.
        m_Lights[3].type = kLightRectangle;
        EXPECT_EQ(1, AssignShadowedLightIndices(m_Lights, 4));
        EXPECT_EQ(-1, m_Lights[3].shadowIndex);

        // Only the numbered lights start jobs.
        AssignShadowedLightIndices(m_Lights, 4);
        DeferredLightList list;
        BuildDeferredLightList(list, Sources(2), MinMaxAABB());
        ASSERT_EQ(1u, StartedJobs().size());
        EXPECT_EQ(&m_Lights[0], StartedJobs()[0]);
        ReleaseDeferredLightList(list);
    }

    TEST(DeferredGBufferJobsTest, SlicesOfAtLeastTheMinimumBatchAndNoMoreThanTheDeviceRuns)
    {
        struct Case
        {
            int objects, deviceJobs, minimum, jobs, perJob;
        };
        const Case cases[] = {
            // Every device here answers one job and a minimum batch of 128.
            {0, 1, 128, 0, 0},
            {100, 1, 128, 1, 128},
            {1000, 1, 128, 1, 1001},
            {1000, 4, 128, 4, 251},
            // Many jobs for few objects: the minimum batch wins and fewer slices run.
            {300, 8, 128, 3, 128},
            // No job count from the device: slices of the minimum batch.
            {300, 0, 128, 3, 128},
        };
        for (const Case& c : cases)
        {
            const GBufferJobSlices slices = SliceGBufferJobs(c.objects, c.deviceJobs, c.minimum);
            EXPECT_EQ(c.jobs, slices.jobCount) << c.objects << " objects, " << c.deviceJobs << " jobs";
            EXPECT_EQ(c.perJob, slices.perJob) << c.objects << " objects, " << c.deviceJobs << " jobs";
            EXPECT_LE(slices.jobCount, std::max(c.deviceJobs, (c.objects + c.minimum - 1) / c.minimum));
        }
    }

    TEST(DeferredReflectionsTest, LessImportantProbesFirstThenTheLargerOfEqualOnes)
    {
        struct Case
        {
            int importanceA;
            Vector3f extentsA;
            int importanceB;
            Vector3f extentsB;
            bool aFirst;
        };
        const Case cases[] = {
            {0, Vector3f(1, 1, 1), 1, Vector3f(9, 9, 9), true},
            {2, Vector3f(9, 9, 9), 1, Vector3f(1, 1, 1), false},
            // Equal importance: the larger box first, so the small one draws on top.
            {1, Vector3f(3, 1, 1), 1, Vector3f(1, 2, 1), true},
            {1, Vector3f(1, 1, 1), 1, Vector3f(1, 1, 2), false},
            // Equal in both: neither goes first.
            {1, Vector3f(1, 1, 1), 1, Vector3f(1, 1, 1), false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.aFirst, CompareReflectionProbes(c.importanceA, c.extentsA, c.importanceB, c.extentsB));
    }

    TEST(DeferredReflectionsTest, ProbeBoxesAreCubesMarkedCubesSeenFromInsideOrQuads)
    {
        // Near 0.3, far 100; the box's radius 2 (its centre's depth along the view varies).
        const struct
        {
            float depth;
            bool quad, marking, cullFront;
            const char* what;
        } rows[] = {
            {10.0f, false, true, false, "between the planes"},
            {1.0f, false, false, true, "holding the camera"},
            {-5.0f, false, false, true, "behind the camera, reaching past it"},
            {99.0f, false, false, false, "crossing the far plane"},
            {2.4f, false, true, false, "just past the near plane"},
            {2.3f, false, false, true, "touching the near plane"},
        };
        for (const auto& row : rows)
        {
            const DeferredLightDraw draw = ChooseReflectionProbeDraw(row.depth, 2.0f, 0.3f, 100.0f);
            EXPECT_EQ(row.quad, draw.asQuad) << row.what;
            EXPECT_EQ(row.marking, draw.marking) << row.what;
            EXPECT_EQ(row.cullFront, draw.cullFront) << row.what;
            EXPECT_EQ(uint32_t(kDeferredStencilNonBackground), draw.baseBits) << row.what;
        }
        // A box larger than the view's depth crosses both planes: a full-screen quad.
        const DeferredLightDraw both = ChooseReflectionProbeDraw(50.0f, 60.0f, 0.3f, 100.0f);
        EXPECT_TRUE(both.asQuad);
        EXPECT_FALSE(both.marking);
        EXPECT_FALSE(both.cullFront);
    }

    TEST(DeferredLightDrawTest, WorldToLightGivesTheCookiesCoordinates)
    {
        // A light 2 units along +x, looking down +z.
        Matrix4x4f worldToLocal;
        worldToLocal.SetTranslate(Vector3f(-2, 0, 0));
        const struct
        {
            int type;
            Vector3f world;
            float u, v;
            bool inFront;
            const char* what;
        } rows[] = {
            {kLightSpot, Vector3f(2, 0, 5), 0.5f, 0.5f, true, "on the spot light's axis"},
            {kLightSpot, Vector3f(7, 0, 5), 1.0f, 0.5f, true, "on the cone's edge (cotangent 1)"},
            {kLightSpot, Vector3f(2, -2.5f, 5), 0.5f, 0.25f, true, "half way to the lower edge"},
            {kLightSpot, Vector3f(2, 0, -5), 0.5f, 0.5f, false, "behind the light"},
            {kLightDirectional, Vector3f(3, -2, 7), 0.75f, 0.0f, true, "a cookie of size 4"},
        };
        for (const auto& row : rows)
        {
            Matrix4x4f m;
            ASSERT_TRUE(ComputeDeferredWorldToLight(row.type, worldToLocal, 4.0f, 1.0f, 10.0f, m)) << row.what;
            const Vector4f p = m.MultiplyVector4(Vector4f(row.world.x, row.world.y, row.world.z, 1.0f));
            if (row.type == kLightSpot)
            {
                EXPECT_EQ(row.inFront, p.w < 0.0f) << row.what;
                EXPECT_NEAR(row.u, p.x / p.w, 1e-5f) << row.what;
                EXPECT_NEAR(row.v, p.y / p.w, 1e-5f) << row.what;
            }
            else
            {
                EXPECT_NEAR(row.u, p.x, 1e-5f) << row.what;
                EXPECT_NEAR(row.v, p.y, 1e-5f) << row.what;
            }
        }
        Matrix4x4f point;
        ASSERT_TRUE(ComputeDeferredWorldToLight(kLightPoint, worldToLocal, 4.0f, 1.0f, 10.0f, point));
        EXPECT_EQ(Vector3f(1, 2, 3), point.MultiplyPoint3(Vector3f(3, 2, 3)));
        Matrix4x4f area;
        EXPECT_FALSE(ComputeDeferredWorldToLight(3, worldToLocal, 4.0f, 1.0f, 10.0f, area));
    }

    TEST(DeferredGBufferTest, TheShadowMaskTargetsSourceByHowTheObjectIsLit)
    {
        using Source = GBufferShadowMaskSource;
        const struct
        {
            int ambient;
            bool lightmapped, probesOcclude;
            Source source;
        } rows[] = {
            {0, true, true, Source::kLightmap}, {0, true, false, Source::kLightmap}, {2, true, true, Source::kLightmap},
            {2, false, true, Source::kProbes},  {4, false, true, Source::kProbes},   {2, false, false, Source::kNone},
            {1, false, true, Source::kNone},    {5, false, true, Source::kNone},     {0, false, true, Source::kNone},
        };
        for (const auto& row : rows)
            EXPECT_EQ(row.source, ChooseGBufferShadowMaskSource(row.ambient, row.lightmapped, row.probesOcclude))
                << row.ambient << " " << row.lightmapped << " " << row.probesOcclude;
    }

    TEST(DeferredGBufferTest, GeometryOrderBySortingKeyQueueDistanceBucketThenBatching)
    {
        auto object = [](uint32_t sortingKey, int16_t queue, float distance, uint32_t materialKey, uint32_t instancing)
        {
            RenderObjectData o{};
            o.sortingKey = sortingKey;
            o.renderQueue = queue;
            o.sortDistance = distance;
            o.materialKey = materialKey;
            o.instancingKey = instancing;
            return o;
        };
        RenderNode plain{}, plainLightmapped{}, batched{}, batchedLater{};
        plain.rendererData.lightmapIndex = 0xFFFF;
        plainLightmapped.rendererData.lightmapIndex = 2;
        batched.rendererData.subMeshCount = 2;
        batched.batchKey = 5;
        batchedLater = batched;
        batchedLater.rendererData.firstSubMesh = 3;
        // The realtime lightmap index is the major half of the lightmap word.
        RenderNode realtimeFirst{}, realtimeSecond{};
        realtimeFirst.rendererData.lightmapIndex = 7;
        realtimeFirst.rendererData.lightmapIndexDynamic = 0;
        realtimeSecond.rendererData.lightmapIndex = 0;
        realtimeSecond.rendererData.lightmapIndexDynamic = 1;
        RenderNode realtimeOnly = plain;
        realtimeOnly.rendererData.lightmapIndexDynamic = 3;
        const struct
        {
            RenderObjectData a, b;
            const RenderNode *nodeA, *nodeB;
            bool byDistance;
            const char* why;
        } rows[] = {
            {object(1, 2000, 1, 9, 0), object(2, 1000, 1, 1, 0), &plain, &plain, false, "the sorting key first"},
            {object(1, 1000, 1, 9, 0), object(1, 2000, 1, 1, 0), &plain, &plain, false, "then the queue"},
            {object(1, 2000, 1.0f, 9, 0), object(1, 2000, 4.0f, 1, 0), &plain, &plain, true,
             "then the distance's top byte when sorting by distance"},
            {object(1, 2000, 1, 1, 0), object(1, 2000, 1, 9, 0), &batched, &batched, false,
             "statically batched: the material"},
            {object(1, 2000, 1, 1, 0), object(1, 2000, 1, 1, 0), &batched, &batchedLater, false,
             "then the first sub-mesh"},
            {object(1, 2000, 1, 9, 0), object(1, 2000, 1, 1, 0), &batched, &plain, false, "batched before unbatched"},
            {object(1, 2000, 1, 9, 0), object(1, 2000, 1, 1, 0), &plainLightmapped, &plain, false,
             "unbatched: the lightmap first"},
            {object(1, 2000, 1, 9, 0), object(1, 2000, 1, 1, 0), &realtimeFirst, &realtimeSecond, false,
             "the realtime lightmap index before the baked one"},
            {object(1, 2000, 1, 9, 0), object(1, 2000, 1, 1, 0), &realtimeOnly, &plain, false,
             "a realtime lightmap alone still orders"},
            {object(1, 2000, 1, 1, 0), object(1, 2000, 1, 9, 0), &plain, &plain, false, "then the material"},
            {object(1, 2000, 1, 1, 7), object(1, 2000, 1, 1, 3), &plain, &plain, false,
             "then the larger instancing key"},
            {object(1, 2000, 4.0f, 1, 0), object(1, 2000, 1.0f, 1, 0), &plain, &plain, false,
             "last the larger distance (nearer)"},
        };
        for (const auto& row : rows)
        {
            EXPECT_TRUE(CompareRenderObjectsForDeferred(row.a, row.b, *row.nodeA, *row.nodeB, row.byDistance))
                << row.why;
            EXPECT_FALSE(CompareRenderObjectsForDeferred(row.b, row.a, *row.nodeB, *row.nodeA, row.byDistance))
                << row.why;
            // The light pre-pass keeps every one of these rules.
            EXPECT_TRUE(CompareRenderObjectsForPrePass(row.a, row.b, *row.nodeA, *row.nodeB, row.byDistance))
                << row.why;
            EXPECT_FALSE(CompareRenderObjectsForPrePass(row.b, row.a, *row.nodeB, *row.nodeA, row.byDistance))
                << row.why;
        }
    }

    // Objects the geometry-pass rules leave tied at exactly the same distance go by their
    // nodes' canvas batch order in the light pre-pass, larger first; a different distance
    // still decides before it.
    TEST(DeferredGBufferTest, ThePrePassOrdersEqualDistancesByTheLargerCanvasBatchOrder)
    {
        RenderObjectData nearer{}, farther{};
        nearer.sortDistance = 4.0f;
        farther.sortDistance = 1.0f;
        RenderNode first{}, second{};
        first.rendererData.lightmapIndex = second.rendererData.lightmapIndex = 0xFFFF;
        first.canvasBatchOrder = 5;
        second.canvasBatchOrder = 2;
        EXPECT_TRUE(CompareRenderObjectsForPrePass(nearer, nearer, first, second, false));
        EXPECT_FALSE(CompareRenderObjectsForPrePass(nearer, nearer, second, first, false));
        EXPECT_FALSE(CompareRenderObjectsForPrePass(nearer, nearer, first, first, false)) << "a tie stays a tie";
        EXPECT_FALSE(CompareRenderObjectsForDeferred(nearer, nearer, first, second, false))
            << "the deferred geometry pass leaves them tied";
        EXPECT_TRUE(CompareRenderObjectsForPrePass(nearer, farther, second, first, false));
        EXPECT_FALSE(CompareRenderObjectsForPrePass(farther, nearer, first, second, false));
    }

    TEST(DeferredGBufferTest, ReceiversWhollyBeyondTheShadowDistanceLeaveTheBoundsAlone)
    {
        // The camera looks along z; the shadow distance is 10.
        const struct
        {
            bool receives;
            float depth;
            Vector3f extent;
            bool counts;
        } rows[] = {
            {true, 5.0f, Vector3f(1, 1, 1), true},     {true, 10.0f, Vector3f(0, 0, 0), true},
            {true, 12.0f, Vector3f(1, 1, 1), false},   {true, 12.0f, Vector3f(1, 1, 3), true},
            {true, 12.0f, Vector3f(5, 5, 1), false},   {false, 5.0f, Vector3f(1, 1, 1), false},
            {true, 10.5f, Vector3f(0, 0, 0.5f), true},
        };
        Matrix4x4f view;
        view.SetIdentity();
        for (const auto& row : rows)
        {
            RenderObjectData object{};
            object.viewDepth = row.depth;
            RenderNode node{};
            node.rendererData.flags = row.receives ? kReceiveShadowsBit : 0u;
            node.worldAABB = AABB(Vector3f(0, 0, row.depth), row.extent);
            EXPECT_EQ(row.counts, CountsForDeferredReceiverBounds(object, node, view, 10.0f))
                << row.receives << " " << row.depth << " " << row.extent.z;
        }
        // A turned camera projects the box on its own view axis.
        Matrix4x4f turned;
        turned.SetIdentity();
        turned.Get(2, 0) = 1.0f;
        turned.Get(2, 2) = 0.0f;
        RenderObjectData object{};
        object.viewDepth = 12.0f;
        RenderNode node{};
        node.rendererData.flags = kReceiveShadowsBit;
        node.worldAABB = AABB(Vector3f(12, 0, 0), Vector3f(3, 0, 0));
        EXPECT_TRUE(CountsForDeferredReceiverBounds(object, node, turned, 10.0f));
    }

    TEST(DeferredLightDrawTest, StencilTestsOfTheMarkingAndTheLight)
    {
        // The device's stencil operations: keep 0, zero 1, invert 5.
        struct Row
        {
            int mode;
            bool marking;
            uint32_t layerBits;
            uint8_t markCompare;
            uint32_t markReference;
            uint8_t lightRead, lightWrite, lightOperation;
            uint32_t lightReference;
        };
        const Row rows[] = {
            // A light of every layer marks wherever the volume is; its test then asks for the
            // marking bit and clears it for the next light.
            {kDeferredLightRealtime, true, 0, kFuncAlways, 0x80, 0x90, 0x10, 1, 0x90},
            // A light leaving out the layer on bit 2: that layer's pixels are neither marked nor lit.
            {kDeferredLightRealtime, true, 0x04, kFuncNotEqual, 0x84, 0x94, 0x10, 1, 0x90},
            // Unmarked (a quad, a volume around the camera): the base bits alone, nothing written.
            {kDeferredLightRealtime, false, 0x04, kFuncNotEqual, 0x84, 0x84, 0xFF, 0, 0x80},
            // Subtractive: only pixels without baked light (0x40 as well).
            {kDeferredLightMixedSubtractive, false, 0, kFuncAlways, 0xC0, 0xC0, 0xFF, 0, 0xC0},
        };
        for (const Row& row : rows)
        {
            DeferredLightDraw draw = ChooseDeferredLightDraw(kLightPoint, row.mode, false, false);
            draw.marking = row.marking;
            const DeferredLightStencil s = ChooseDeferredLightStencil(draw, row.layerBits);
            EXPECT_EQ(0xFF, s.marking.readMask);
            EXPECT_EQ(0x10, s.marking.writeMask);
            EXPECT_EQ(row.markCompare, s.marking.compare);
            EXPECT_EQ(0, s.marking.pass);
            EXPECT_EQ(0, s.marking.fail);
            EXPECT_EQ(5, s.marking.depthFail);
            EXPECT_EQ(row.markReference, s.marking.reference);
            EXPECT_EQ(kFuncEqual, s.light.compare);
            EXPECT_EQ(row.lightRead, s.light.readMask);
            EXPECT_EQ(row.lightWrite, s.light.writeMask);
            EXPECT_EQ(row.lightOperation, s.light.pass);
            EXPECT_EQ(row.lightOperation, s.light.fail);
            EXPECT_EQ(row.lightOperation, s.light.depthFail);
            EXPECT_EQ(row.lightReference, s.light.reference);
        }
    }

    class DeferredStereoInstancingTest : public LightingTest::Fixture
    {
    };

    // Both eyes of an array in one instanced pass only where its unshadowed forms serve the scene:
    // a shadow map or a sun's screen-space mask is made for one view, and a shadow-mask light
    // reads a geometry-buffer target the instanced pass does not draw.
    TEST_F(DeferredStereoInstancingTest, OnlyUnshadowedLightsWithoutShadowMasksLetTheSlicesDrawInOnePass)
    {
        struct Row
        {
            const char* name;
            int type;
            int shadows;
            bool shadowMask;
            bool instanced;
        };
        const Row rows[] = {
            {"sun", kLightDirectional, kShadowNone, false, true},
            {"lamp", kLightPoint, kShadowNone, false, true},
            {"spot", kLightSpot, kShadowNone, false, true},
            {"shadowed sun", kLightDirectional, kShadowHard, false, false},
            {"shadowed spot", kLightSpot, kShadowSoft, false, false},
            {"shadowed lamp", kLightPoint, kShadowHard, false, false},
            {"shadow-mask lamp", kLightPoint, kShadowNone, true, false},
        };
        EXPECT_TRUE(DeferredShadingCanDrawStereoInstanced()) << "no light";
        MakeLight("plain", kLightPoint);
        for (const Row& row : rows)
        {
            Light* light = MakeLight(row.name, row.type);
            light->SetShadowType(row.shadows);
            if (row.shadowMask)
            {
                light->UnshareLightData();
                LightBakingOutput& output = light->GetSharedLightData()->m_BakingOutput;
                output.isBaked = true;
                output.lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
                output.lightmapBakeMode.mixedLightingMode = 2;
            }
            EXPECT_EQ(row.instanced, DeferredShadingCanDrawStereoInstanced()) << row.name;
            // The same light without its shadow or mask lets the slices draw in one pass again.
            light->SetShadowType(kShadowNone);
            light->UnshareLightData();
            light->GetSharedLightData()->m_BakingOutput = LightBakingOutput();
            EXPECT_TRUE(DeferredShadingCanDrawStereoInstanced()) << "after " << row.name;
        }
    }

} // namespace

namespace
{
    // The reflection stage starts unflipped, whatever the passes before left, and hands its
    // probes' pass the scene's ambient probe with the pass context's SH flag.
    TEST(DeferredReflectionsTest, TheStageStartsUnflippedWithTheAmbientProbesSH)
    {
        GfxDeviceRecorder device;
        device.SetFrontFaceFlip(true);
        ShaderPassContext passContext;
        passContext.word = 0;
        Vector4f ambient[7];
        for (int i = 0; i < 7; ++i)
            ambient[i] = Vector4f(0.1f * float(i + 1), 0.2f, 0.3f, 0.4f);

        BeginDeferredReflectionsState(device, passContext, ambient);

        EXPECT_FALSE(device.GetFrontFaceFlip());
        EXPECT_NE(0u, passContext.word & kPassContextUseSHBit);
        for (int i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(
                ambient[i].x,
                device.GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i)).x)
                << i;
    }
} // namespace

namespace
{
    // A recording device that also notes its profile events and what is bound when the depth is
    // resolved.
    class DeferredEventDevice : public ProfileEventRecorder
    {
      public:
        void SetStencilState(const DeviceStencilState* state, int stencilRef) override
        {
            events.push_back("stencil " + std::to_string(stencilRef));
            GfxDeviceRecorder::SetStencilState(state, stencilRef);
        }
        // The stencil states with a reference set between the start of the named event and the
        // next event's end (a pass's own state, applied with reference 0, is not counted).
        int StencilSetsIn(const char* name) const
        {
            auto it = std::find(events.begin(), events.end(), std::string("begin ") + name);
            int count = 0;
            for (; it != events.end() && *it != "end"; ++it)
                count += it->rfind("stencil ", 0) == 0 && *it != "stencil 0" ? 1 : 0;
            return count;
        }
        void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask) override
        {
            cubeKeywordAtQuads.push_back(GetDefaultPassContext().keywords.IsEnabled(kKeywordStereoCubemapRenderOn));
            forcedCullAtQuads.push_back(GetForceCullMode());
            GfxDeviceRecorder::ImmediateBegin(type, channelMask);
        }
        void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
        {
            boundAtDepthResolve = RenderTexture::GetActive(0);
            GfxDeviceRecorder::ResolveDepthIntoTexture(source, destination);
        }
        bool HasEvent(const char* name) const
        {
            return std::find(events.begin(), events.end(), std::string("begin ") + name) != events.end();
        }

        RenderTexture* boundAtDepthResolve = nullptr;
        // Per immediate-mode draw (the lights' quads): whether the cube-face keyword was on.
        std::vector<bool> cubeKeywordAtQuads;
        // Per immediate-mode draw: the culling the device was forced to.
        std::vector<int> forcedCullAtQuads;

        void SetRenderTargets(const RenderTargetSetup& setup) override
        {
            if (setup.colorCount > 0 && setup.color[0].IsValid())
                binds.push_back(
                    {setup.color[0].object->textureID.m_ID, setup.colorLoadAction[0], setup.depthLoadAction});
            ProfileEventRecorder::SetRenderTargets(setup);
        }
        struct Bind
        {
            uint32_t colorTexture;
            uint8_t colorLoad;
            uint8_t depthLoad;
        };
        // Every target bound, by its first colour's texture.
        std::vector<Bind> binds;
        const Bind* FirstBindOf(uint32_t texture) const
        {
            for (const Bind& bind : binds)
                if (bind.colorTexture == texture)
                    return &bind;
            return nullptr;
        }
    };

    // Notes, when a camera event runs, whether the cube-face keyword is on in its pass context.
    class CubeKeywordAtEvent : public RenderingCommandBuffer
    {
      public:
        explicit CubeKeywordAtEvent(std::vector<bool>& seen) : RenderingCommandBuffer(kMemRenderer), m_Seen(seen) {}
        void Execute(ShaderPassContext& context, RenderNodeQueue*) override
        {
            m_Seen.push_back(context.keywords.IsEnabled(kKeywordStereoCubemapRenderOn));
        }

      private:
        std::vector<bool>& m_Seen;
    };

    // One camera's deferred render over the fixture's node queue: the project's deferred
    // shading shader in the graphics settings (deferred reflections off), a 64 x 32 target of
    // the camera stack, and a device that renders and samples every format, depth included.
    class DeferredShadingRenderTest : public renderlooptest::RenderLoopTest
    {
      protected:
        void SetUp() override
        {
            RenderLoopTest::SetUp();
            m_SavedCaps = GetGraphicsCaps();
            SetGfxDevice(&m_Events);
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetRealGfxDevice(&m_Events);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            RegisterCameraClass();
            RegisterLightingClasses();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.InitializeDefaultFormats(0, 0);
            for (uint32_t& usage : caps.formatUsage)
                usage = (1u << kUsageRender) | (1u << kUsageSample);
            caps.hasDepthTextures = true;
            caps.supportsDeferredShading = true;
            caps.maxRenderTargets = 8;
            caps.maxRenderTextureSize = 4096;
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            // Loaded again on a device that draws deferred: the geometry pass is kept.
            m_Lit = LoadContentShader("LitDiffuse");

            m_PreviousSettings = GetManagerFromContext(kGraphicsSettings);
            m_Settings = Object::Produce<GraphicsSettings>();
            m_Settings->Reset();
            m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader =
                LoadContentShader("DeferredShading");
            m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = 0;
            SetManagerInContext(kGraphicsSettings, m_Settings);

            m_Eye = GameObjectUtility::CreateGameObject("Eye", "Transform", "Camera", nullptr);
            m_Camera = m_Eye->QueryComponent<Camera>();
            m_Camera->SetTargetSizeOverride(64, 32);
            m_Context->camera = m_Camera;
            // Each test renders with the shaders its own settings give.
            ReleaseDeferredPathMaterials();
        }
        // Lets go of a render's target and the stack its camera took, so that the test's next
        // render starts from none.
        void ReleaseTarget()
        {
            GetRenderManager().SetCurrentCameraAndStack(nullptr, nullptr);
            m_Stack.Release();
            m_Camera->SetCurrentTargetTexture(nullptr);
            Object::DestroyAndFree(m_Target);
            m_Target = nullptr;
        }
        // One directional light, the main one, in `results`' visible lights; the caller
        // releases it.
        static SharedLightData* OneVisibleSun(CullResults& results)
        {
            SharedLightData* sun = SharedLightData::Create(kMemRenderer);
            sun->Reset();
            sun->m_Type = kLightDirectional;
            results.visibleLights.Add(*sun).type = kLightDirectional;
            results.visibleLights.hasMainLight = true;
            results.visibleLights.directionalCount = 1;
            return sun;
        }
        void TearDown() override
        {
            GetRenderManager().SetCurrentCameraAndStack(nullptr, nullptr);
            m_Stack.Release();
            m_Camera->SetCurrentTargetTexture(nullptr);
            m_Camera->GetRenderEvents().RemoveAllCommandBuffers();
            GetDefaultPassContext().keywords.Disable(kKeywordHDROn);
            // Passes the recording device could not apply queued their shaders for a rebuild.
            Shader::ClearRebuildQueue();
            m_Context->camera = nullptr;
            GameObjectUtility::DestroyObjectHighLevel(m_Eye);
            ReleaseDeferredPathMaterials();
            if (m_Target != nullptr)
                Object::DestroyAndFree(m_Target);
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            SetManagerInContext(kGraphicsSettings, m_PreviousSettings);
            Object::DestroyAndFree(m_Settings);
            GetGraphicsCaps() = m_SavedCaps;
            SetRealGfxDevice(m_PreviousReal);
            RenderLoopTest::TearDown();
        }

        // The camera's target: 8-bit, or half floats for a high-dynamic-range camera.
        void MakeTarget(bool hdr)
        {
            m_Target = Object::Produce<RenderTexture>();
            m_Target->Reset();
            m_Target->SetWidth(64);
            m_Target->SetHeight(32);
            m_Target->SetGraphicsFormat(hdr ? kFormatRGBA16_SFloat : kFormatRGBA8_UNorm);
            m_Target->SetDepthFormat(kDepthFormatMin24bits_Stencil);
            ASSERT_TRUE(m_Target->Create());
            m_Camera->SetHDR(hdr);
            m_Stack.SetupSingleCamera(*m_Camera, m_Target);
            m_Camera->SetCurrentTargetTexture(m_Target);
            // The render's set-up notes whether the target holds floating-point colour.
            m_Camera->SetupRender(m_Camera->GetRenderingParams(), 0);
            GetRenderManager().SetCurrentCameraAndStack(m_Camera, &m_Stack);
        }

        bool Render(dynamic_array<RenderObjectData>& forward, DeferredShadingOutputs& outputs)
        {
            BuildRenderObjectLists(*m_Context, nullptr, 0);
            forward.clear();
            return RenderDeferredShading(*m_Context, m_Context->opaque, forward, outputs);
        }

        DeferredEventDevice m_Events;
        GraphicsCaps m_SavedCaps;
        GfxDevice* m_PreviousReal = nullptr;
        Object* m_PreviousSettings = nullptr;
        GraphicsSettings* m_Settings = nullptr;
        GameObject* m_Eye = nullptr;
        Camera* m_Camera = nullptr;
        RenderTexture* m_Target = nullptr;
        CameraStackRenderingState m_Stack;
    };

    // The forward objects' depth and the depth copy are device events too, and in high dynamic
    // range the camera's target, which holds the light buffer, is bound again after the forward
    // objects drew into the first geometry target; the copy runs on the GL devices only.
    TEST_F(DeferredShadingRenderTest, TheDepthStepsAreDeviceEventsAndTheLightBufferIsBoundAgain)
    {
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        AddNode(Vector3f(1, 0, -5), {NewMaterial(m_Unlit)}); // no deferred pass: drawn forward
        m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit);
        struct Row
        {
            const char* name;
            GfxDeviceRenderer renderer;
            bool hdr;
            bool copies;
        } const rows[] = {
            {"GL core, LDR", kGfxRendererOpenGLCore, false, true},
            {"GL core, HDR", kGfxRendererOpenGLCore, true, true},
            {"GL ES 3, HDR", kGfxRendererOpenGLES3x, true, true},
            {"Metal, HDR", kGfxRendererMetal, true, false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            m_Events.SetRendererForTests(row.renderer);
            MakeTarget(row.hdr);
            m_Events.events.clear();
            m_Events.boundAtDepthResolve = nullptr;
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            DeferredShadingOutputs outputs;
            ASSERT_TRUE(Render(forward, outputs));
            EXPECT_EQ(1u, forward.size()) << "the unlit node draws forward";
            EXPECT_TRUE(m_Events.HasEvent("RenderDeferred.ForwardObjectsToDepth"));
            EXPECT_EQ(row.copies, m_Events.HasEvent("RenderDeferred.CopyDepth"));
            EXPECT_EQ(row.copies, outputs.depthTextureIsSeparate);
            if (row.copies)
            {
                EXPECT_NE(nullptr, m_Events.boundAtDepthResolve);
                if (row.hdr)
                {
                    EXPECT_EQ(m_Target, m_Events.boundAtDepthResolve) << "the light buffer bound again";
                }
            }
            ReleaseTarget();
        }
    }

    // The lights sample the depth copy where the device makes one; elsewhere the depth the
    // passes drew with, the camera target's own (not a depth texture of an earlier pass).
    TEST_F(DeferredShadingRenderTest, TheLightsSampleTheCopyElseTheTargetsDepth)
    {
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        for (GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererMetal})
        {
            SCOPED_TRACE(renderer == kGfxRendererMetal ? "Metal" : "GL core");
            m_Events.SetRendererForTests(renderer);
            MakeTarget(false);
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            DeferredShadingOutputs outputs;
            ASSERT_TRUE(Render(forward, outputs));
            ASSERT_TRUE(m_Target->GetDepthSurface().IsValid());
            const int32_t expected = outputs.depthTextureIsSeparate
                                         ? int32_t(outputs.depthTexture->GetTextureID().m_ID)
                                         : int32_t(m_Target->GetDepthSurface().object->textureID.m_ID);
            EXPECT_NE(0, expected);
            for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
            {
                const ShaderTextureValue* bound =
                    GetDefaultPassContext().properties.FindTexture(FastPropertyName(name));
                ASSERT_NE(nullptr, bound) << name;
                EXPECT_EQ(expected, bound->texture.textureID) << name;
            }
            ReleaseTarget();
        }
    }

    // Without a deferred shading shader the path draws nothing and says so: no geometry buffer,
    // no outputs, and the caller draws the opaque objects forward instead (a camera on the
    // deferred path would otherwise show none of them).
    TEST_F(DeferredShadingRenderTest, WithoutTheDeferredShaderNothingIsDrawnAndTheCallerGoesForward)
    {
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        MakeTarget(false);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        ASSERT_TRUE(Render(forward, outputs));
        // The path's material, made once and kept, goes with every object (as an unload of
        // everything would take it), and the settings name no shader to make it again.
        Shader* deferred = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader;
        std::vector<Object*> materials;
        Object::FindAllDerivedObjects(TypeOf<Material>(), materials, false);
        for (Object* object : materials)
            if (static_cast<Material*>(object)->GetShader() == deferred)
                Object::DestroyAndFree(object);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = nullptr;
        m_Events.events.clear();
        EXPECT_FALSE(Render(forward, outputs));
        EXPECT_FALSE(m_Events.HasEvent("RenderDeferred.GBuffer"));
        EXPECT_EQ(nullptr, outputs.depthTexture);
        EXPECT_FALSE(outputs.depthTextureIsSeparate);
        EXPECT_TRUE(forward.empty());
    }

    // After the lights, the final pass and the events around it draw to the camera's view: the
    // cube-face keyword is off for them and back on after the render.
    TEST_F(DeferredShadingRenderTest, TheFinalPassRunsWithoutTheCubeFaceKeyword)
    {
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        MakeTarget(true);
        std::vector<bool> seen;
        for (int event : {kCameraEventBeforeGBuffer, kCameraEventBeforeFinalPass})
        {
            CubeKeywordAtEvent* buffer = KOLVI_NEW(CubeKeywordAtEvent, kMemRenderer)(seen);
            m_Camera->GetRenderEvents().AddCommandBuffer(event, buffer, 0xFFFFFFFFu);
            buffer->Release();
        }
        ShaderPassContext& passContext = GetDefaultPassContext();
        passContext.keywords.Enable(kKeywordStereoCubemapRenderOn);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        ASSERT_TRUE(Render(forward, outputs));
        EXPECT_EQ((std::vector<bool>{true, false}), seen) << "on for the geometry, off for the final pass";
        EXPECT_TRUE(passContext.keywords.IsEnabled(kKeywordStereoCubemapRenderOn)) << "restored";
        passContext.keywords.Disable(kKeywordStereoCubemapRenderOn);
    }

    // The cube texture the draws of the geometry pass sample in the first probe slot.
    std::vector<TextureID>& SpecCubeAtDraws()
    {
        static std::vector<TextureID> seen;
        return seen;
    }
    void RecordSpecCubeOfDraw(const RenderNode&, int, uint32_t)
    {
        SpecCubeAtDraws().push_back(GetGfxDevice().GetBuiltinParamValues().GetTexParam(kShaderTexSpecCube0).textureID);
    }

    // With the reflections pass on, the geometry pass samples the black cube (that pass adds the
    // probes later); with it off, each object samples its probes there, here the scene's default
    // reflection, and the slot is given back to the black cube after the render.
    TEST_F(DeferredShadingRenderTest, TheGeometryPassSamplesProbesOnlyWithoutTheReflectionsPass)
    {
        Cubemap::RegisterClass();
        const bool madeManager = GetReflectionProbes() == nullptr;
        if (madeManager)
            CreateReflectionProbes();
        Cubemap* cube = Object::Produce<Cubemap>();
        cube->Reset();
        GetReflectionProbes()->SetDefaultReflection(cube->GetInstanceID(), 1.0f);
        Shader* reflectionsShader = LoadContentShader("DeferredReflections");
        const uint32_t node = AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        Node(node).drawCallback = &RecordSpecCubeOfDraw;
        Node(node).rendererData.flags |= uint32_t(kReflectionProbesBlend) << kReflectionProbeUsageShift;
        BuiltinShaderSettings& reflections = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
        const TextureID defaultCube = cube->GetTextureID();
        ASSERT_NE(TextureID(), defaultCube);
        for (const bool reflectionsPass : {true, false})
        {
            SCOPED_TRACE(reflectionsPass ? "reflections pass" : "no reflections pass");
            reflections.m_Mode = reflectionsPass ? 1 : 0;
            reflections.m_Shader = reflectionsShader;
            MakeTarget(false);
            SpecCubeAtDraws().clear();
            // Whatever an earlier pass left bound.
            const TextureID left(777);
            GetGfxDevice().GetBuiltinParamValues().GetWritableTexParam(kShaderTexSpecCube0).textureID = left;
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            DeferredShadingOutputs outputs;
            ASSERT_TRUE(Render(forward, outputs));
            ASSERT_EQ(1u, SpecCubeAtDraws().size()) << "the geometry pass draws the node once";
            if (reflectionsPass)
            {
                EXPECT_NE(defaultCube, SpecCubeAtDraws()[0]);
                EXPECT_NE(left, SpecCubeAtDraws()[0]) << "the black cube, not what was left bound";
            }
            else
            {
                EXPECT_EQ(defaultCube, SpecCubeAtDraws()[0]);
                EXPECT_NE(defaultCube,
                          GetGfxDevice().GetBuiltinParamValues().GetTexParam(kShaderTexSpecCube0).textureID)
                    << "nothing after the pass samples the object's probes";
            }
            ReleaseTarget();
        }
        reflections.m_Mode = 0;
        GetReflectionProbes()->SetDefaultReflection(0, 1.0f);
        if (madeManager)
            DestroyReflectionProbes();
        Object::DestroyAndFree(cube);
    }

    // Consecutive objects whose draws share the key (material, shader, pass, state word,
    // lightmaps, stencil reference) continue one run of the geometry pass: the pass and its
    // stencil state are set once for them; another material, or another layer's stencil bit,
    // starts a new run. Every object still draws.
    TEST_F(DeferredShadingRenderTest, EqualGeometryDrawsShareOneRun)
    {
        Material* shared = NewMaterial(m_Lit);
        const uint32_t a = AddNode(Vector3f(-1, 0, -5), {shared});
        const uint32_t b = AddNode(Vector3f(0, 0, -5), {shared});
        const uint32_t c = AddNode(Vector3f(1, 0, -5), {NewMaterial(m_Lit)});
        MakeTarget(false);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        ASSERT_TRUE(Render(forward, outputs));
        EXPECT_EQ(2, m_Events.StencilSetsIn("RenderDeferred.GBuffer")) << "a and b in one run, c in its own";
        std::vector<int> drawn;
        for (const renderlooptest::DrawRecord& draw : renderlooptest::Draws())
            drawn.push_back(draw.node);
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ((std::vector<int>{int(a), int(b), int(c)}), drawn);

        // b on a layer with a light-layer bit of its own: its stencil reference differs.
        m_Events.events.clear();
        renderlooptest::Draws().clear();
        ReleaseTarget();
        Node(b).layer = 3;
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->Reset();
        CullResults results;
        results.visibleLights.Add(*light).cullingMask = ~(1u << 3);
        m_Context->cullResults = &results;
        MakeTarget(false);
        ASSERT_TRUE(Render(forward, outputs));
        m_Context->cullResults = nullptr;
        EXPECT_EQ(3, m_Events.StencilSetsIn("RenderDeferred.GBuffer")) << "b's layer bit breaks the run";
        light->Release();
    }

    // A material that turns the deferred light mode off keeps its object out of the geometry
    // pass: it neither draws there nor goes to the forward list.
    TEST_F(DeferredShadingRenderTest, AMaterialsDisabledDeferredPassDrawsNothing)
    {
        const uint32_t kept = AddNode(Vector3f(-1, 0, -5), {NewMaterial(m_Lit)});
        const uint32_t off = AddNode(Vector3f(1, 0, -5), {NewMaterial(m_Lit)});
        Node(off).materials[0].sharedData->disabledPasses.push_back(shadertag::kPassTypes[kPassDeferred]);
        MakeTarget(false);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        ASSERT_TRUE(Render(forward, outputs));
        EXPECT_TRUE(forward.empty());
        ASSERT_EQ(1u, renderlooptest::Draws().size());
        EXPECT_EQ(int(kept), renderlooptest::Draws()[0].node);
    }

    // Notes the device's front-face flip when a camera event runs.
    class FlipAtEvent : public RenderingCommandBuffer
    {
      public:
        FlipAtEvent(std::vector<bool>& seen, const GfxDeviceRecorder& device)
            : RenderingCommandBuffer(kMemRenderer), m_Seen(seen), m_Device(device)
        {
        }
        void Execute(ShaderPassContext&, RenderNodeQueue*) override { m_Seen.push_back(m_Device.GetFrontFaceFlip()); }

      private:
        std::vector<bool>& m_Seen;
        const GfxDeviceRecorder& m_Device;
    };

    // The geometry buffer matches the camera's target, whatever part of it the camera's
    // rectangle covers, and its pass starts unflipped whatever was left flipped before it.
    TEST_F(DeferredShadingRenderTest, TheGeometryBufferIsTheTargetsSizeAndStartsUnflipped)
    {
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.5f));
        MakeTarget(false);
        std::vector<bool> flips;
        FlipAtEvent* buffer = KOLVI_NEW(FlipAtEvent, kMemRenderer)(flips, m_Events);
        m_Camera->GetRenderEvents().AddCommandBuffer(kCameraEventBeforeGBuffer, buffer, 0xFFFFFFFFu);
        buffer->Release();
        m_Events.SetRendererForTests(kGfxRendererMetal); // no depth copy: the output is target 0
        m_Events.SetFrontFaceFlip(true);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        ASSERT_TRUE(Render(forward, outputs));
        ASSERT_NE(nullptr, outputs.depthTexture);
        EXPECT_EQ(64, outputs.depthTexture->GetDataWidth());
        EXPECT_EQ(32, outputs.depthTexture->GetDataHeight());
        EXPECT_EQ(std::vector<bool>{false}, flips);
    }

    // Without its lighting material the light pre-pass draws no light and its final pass reads
    // the texture that leaves the objects' colour as it is (white in LDR, black in HDR); each
    // pass starts unflipped, and the flip is off when the loop hands back.
    TEST_F(DeferredShadingRenderTest, ThePrePassWithoutItsMaterialReadsANeutralLightBufferUnflipped)
    {
        const bool generated = AreGeneratedTexturesInitialized();
        if (!generated)
            InitializeGeneratedTextures();
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        AddNode(Vector3f(1, 0, -5), {NewMaterial(m_Unlit)}); // no pre-pass: drawn forward
        m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit);
        for (bool hdr : {false, true})
        {
            SCOPED_TRACE(hdr ? "HDR" : "LDR");
            MakeTarget(hdr);
            m_Events.events.clear();
            std::vector<bool> flips;
            for (int event : {int(kCameraEventBeforeGBuffer), int(kCameraEventBeforeFinalPass)})
            {
                FlipAtEvent* buffer = KOLVI_NEW(FlipAtEvent, kMemRenderer)(flips, m_Events);
                m_Camera->GetRenderEvents().AddCommandBuffer(event, buffer, 0xFFFFFFFFu);
                buffer->Release();
            }
            m_Events.SetFrontFaceFlip(true);
            BuildRenderObjectLists(*m_Context, nullptr, 0);
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            DeferredShadingOutputs outputs;
            ASSERT_TRUE(RenderLegacyDeferredLighting(*m_Context, m_Context->opaque, forward, outputs));
            EXPECT_EQ((std::vector<bool>{false, false}), flips);
            EXPECT_FALSE(m_Events.GetFrontFaceFlip());
            EXPECT_EQ(1u, forward.size());
            // The pass's own events, not the deferred loop's it shares the steps with.
            EXPECT_TRUE(m_Events.HasEvent("RenderPrePass.ForwardObjectsToDepth"));
            EXPECT_FALSE(m_Events.HasEvent("RenderDeferred.ForwardObjectsToDepth"));
            EXPECT_FALSE(m_Events.HasEvent("RenderDeferred.Lighting"));
            const ShaderTextureValue* bound =
                GetDefaultPassContext().properties.FindTexture(FastPropertyName("_LightBuffer"));
            ASSERT_NE(nullptr, bound);
            Texture2D* neutral = hdr ? GetBlackTexture() : GetWhiteTexture();
            ASSERT_NE(nullptr, neutral);
            EXPECT_EQ(int32_t(neutral->GetTextureID().m_ID), bound->texture.textureID);
            m_Camera->GetRenderEvents().RemoveAllCommandBuffers();
            ReleaseTarget();
        }
        if (!generated)
            CleanupGeneratedTextures();
    }

    // Notes the size of the texture bound when its event runs.
    class BoundSizeAtEvent : public RenderingCommandBuffer
    {
      public:
        explicit BoundSizeAtEvent(std::vector<Vector2f>& seen) : RenderingCommandBuffer(kMemRenderer), m_Seen(seen) {}
        void Execute(ShaderPassContext&, RenderNodeQueue*) override
        {
            const RenderTexture* bound = RenderTexture::GetActive(0);
            m_Seen.push_back(bound != nullptr ? Vector2f(float(bound->GetDataWidth()), float(bound->GetDataHeight()))
                                              : Vector2f(0, 0));
        }

      private:
        std::vector<Vector2f>& m_Seen;
    };

    // The reflections texture is the camera target's size, as the geometry buffer is, whatever
    // part of the screen the camera's rectangle covers.
    TEST_F(DeferredShadingRenderTest, TheReflectionsTextureIsTheTargetsSize)
    {
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        BuiltinShaderSettings& reflections = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
        reflections.m_Mode = 1;
        reflections.m_Shader = LoadContentShader("DeferredReflections");
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.5f));
        MakeTarget(false);
        std::vector<Vector2f> sizes;
        BoundSizeAtEvent* buffer = KOLVI_NEW(BoundSizeAtEvent, kMemRenderer)(sizes);
        m_Camera->GetRenderEvents().AddCommandBuffer(kCameraEventBeforeReflections, buffer, 0xFFFFFFFFu);
        buffer->Release();
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        ASSERT_TRUE(Render(forward, outputs));
        reflections.m_Mode = 0;
        ASSERT_EQ(1u, sizes.size()) << "the reflections stage ran once";
        EXPECT_EQ(64.0f, sizes[0].x);
        EXPECT_EQ(32.0f, sizes[0].y);
    }

    // A light draws to the camera's view: the cube-face keyword is off while its quad draws and
    // back on after it.
    TEST_F(DeferredShadingRenderTest, ALightDrawsWithoutTheCubeFaceKeyword)
    {
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        MakeTarget(true); // no final pass: the light's quad is the only immediate-mode draw
        CullResults results;
        SharedLightData* sun = OneVisibleSun(results);
        m_Context->cullResults = &results;
        std::vector<bool> afterLighting;
        CubeKeywordAtEvent* buffer = KOLVI_NEW(CubeKeywordAtEvent, kMemRenderer)(afterLighting);
        m_Camera->GetRenderEvents().AddCommandBuffer(kCameraEventAfterLighting, buffer, 0xFFFFFFFFu);
        buffer->Release();
        ShaderPassContext& passContext = GetDefaultPassContext();
        passContext.keywords.Enable(kKeywordStereoCubemapRenderOn);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        const bool rendered = Render(forward, outputs);
        m_Context->cullResults = nullptr;
        passContext.keywords.Disable(kKeywordStereoCubemapRenderOn);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(std::vector<bool>{false}, m_Events.cubeKeywordAtQuads) << "the sun's quad";
        EXPECT_EQ(std::vector<bool>{true}, afterLighting) << "back on after the light";
        sun->Release();
    }

    // In the user's back-face mode the deferred loop draws a light's quad with culling off; the
    // light pre-pass leaves the device's culling as it is.
    TEST_F(DeferredShadingRenderTest, OnlyTheDeferredLoopForcesCullingOffForALightsQuad)
    {
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader =
            LoadContentShader("PrePassLighting");
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        CullResults results;
        SharedLightData* sun = OneVisibleSun(results);
        for (bool prePass : {false, true})
        {
            SCOPED_TRACE(prePass ? "light pre-pass" : "deferred shading");
            MakeTarget(true); // no final pass: the light's quad is the only immediate-mode draw
            m_Context->cullResults = &results;
            m_Events.SetUserBackfaceMode(true);
            m_Events.forcedCullAtQuads.clear();
            BuildRenderObjectLists(*m_Context, nullptr, 0);
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            DeferredShadingOutputs outputs;
            const bool rendered = prePass
                                      ? RenderLegacyDeferredLighting(*m_Context, m_Context->opaque, forward, outputs)
                                      : RenderDeferredShading(*m_Context, m_Context->opaque, forward, outputs);
            m_Context->cullResults = nullptr;
            m_Events.SetUserBackfaceMode(false);
            ASSERT_TRUE(rendered);
            ASSERT_FALSE(m_Events.forcedCullAtQuads.empty());
            EXPECT_EQ(prePass ? -1 : int(kCullOff), m_Events.forcedCullAtQuads[0]);
            ReleaseTarget();
        }
        sun->Release();
    }

    // The pre-pass's textures are cleared as they are bound: the normals load neither colour nor
    // depth (the depth only when the camera keeps it), the light buffer loads no colour.
    TEST_F(DeferredShadingRenderTest, ThePrePassBindsWhatItClearsWithoutLoadingIt)
    {
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader =
            LoadContentShader("PrePassLighting");
        AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
        CullResults results;
        SharedLightData* sun = OneVisibleSun(results);
        const unsigned int savedClear = m_Camera->GetClearFlags();
        for (unsigned int clearFlags : {1u, 4u})
        {
            SCOPED_TRACE(clearFlags);
            m_Camera->SetClearFlags(clearFlags);
            MakeTarget(false);
            m_Context->cullResults = &results;
            m_Events.binds.clear();
            BuildRenderObjectLists(*m_Context, nullptr, 0);
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            DeferredShadingOutputs outputs;
            const bool rendered = RenderLegacyDeferredLighting(*m_Context, m_Context->opaque, forward, outputs);
            m_Context->cullResults = nullptr;
            ASSERT_TRUE(rendered);
            ASSERT_NE(nullptr, outputs.depthTexture);
            const DeferredEventDevice::Bind* normals = m_Events.FirstBindOf(outputs.depthTexture->GetTextureID().m_ID);
            ASSERT_NE(nullptr, normals);
            EXPECT_EQ(kLoadActionDontCare, normals->colorLoad);
            if (clearFlags != 4)
            {
                EXPECT_EQ(kLoadActionDontCare, normals->depthLoad);
            }
            const ShaderTextureValue* light =
                GetDefaultPassContext().properties.FindTexture(FastPropertyName("_LightBuffer"));
            ASSERT_NE(nullptr, light);
            const DeferredEventDevice::Bind* buffer = m_Events.FirstBindOf(uint32_t(light->texture.textureID));
            ASSERT_NE(nullptr, buffer);
            EXPECT_EQ(kLoadActionDontCare, buffer->colorLoad);
            EXPECT_NE(kLoadActionDontCare, buffer->depthLoad);
            ReleaseTarget();
        }
        m_Camera->SetClearFlags(savedClear);
        sun->Release();
    }
} // namespace
