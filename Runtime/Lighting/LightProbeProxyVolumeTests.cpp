/*
 * Checks proxy volumes at two levels: plain tables of cases for the grid arithmetic and the
 * lighting choice of a node, then real volume components on game objects for everything that needs
 * a transform, renderers or textures. The second group shares a fixture that swaps in a recording
 * graphics device, its own capabilities and no lighting settings, and puts the globals back
 * afterwards. Coefficients come from a fake sampler that encodes the asked position in its answer
 * and counts its calls, so a test can tell both where probes sit and whether an update computed
 * anything. Volumes are listed in the fixture, which destroys them at teardown unless the test has
 * already done so and cleared the list.
 */
#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Each axis is worked out on its own, which the mixed rows show. With density 1, a size of 5 has 8
// as the next power of two and is nearer to 4, so it gives 4; 3 lies midway between 2 and 4 and
// gives 4; 12 lies midway between 8 and 16 and gives 16. A size of 100 passes the limit and gives
// 32.
TEST(LightProbeProxyVolume, GridResolutionPerAxis)
{
    struct Case
    {
        const char* name;
        Vector3f size;
        bool custom;
        // Read only when `custom` is set; the automatic rows leave it at zero and depend on size
        // and density alone.
        int customResolution[3];
        float density;
        int expect[3];
    } cases[] = {
        {"density raised to 0.01: 0.1 rounds to 0, one probe",
         Vector3f(10, 10, 10),
         false,
         {0, 0, 0},
         0.001f,
         {1, 1, 1}},
        {"6 is as near 4 as 8: the larger", Vector3f(20, 20, 20), false, {0, 0, 0}, 0.3f, {8, 8, 8}},
        {"5 takes 4, 3 takes 4, 12 takes 16", Vector3f(5, 3, 12), false, {0, 0, 0}, 1.0f, {4, 4, 16}},
        {"at most 32", Vector3f(100, 1, 2), false, {0, 0, 0}, 1.0f, {32, 1, 2}},
        {"custom values, below 2 becoming 1", Vector3f(1, 1, 1), true, {40, 1, 0}, 1.0f, {32, 1, 1}},
    };
    for (const Case& c : cases)
    {
        // Starts at zero, a value no case expects, so an axis that the function failed to write
        // would show up as a mismatch.
        int out[3] = {};
        ComputeProxyVolumeResolution(c.size, c.custom, c.customResolution, c.density, out);
        EXPECT_EQ(out[0], c.expect[0]) << c.name;
        EXPECT_EQ(out[1], c.expect[1]) << c.name;
        EXPECT_EQ(out[2], c.expect[2]) << c.name;
    }
}

// The rows pair each source of light with the context bits that allow it. Usage 1 with flags 1
// gives no lighting, because bit 1 is clear, while usage 3 with the same flags gets probes through
// bit 0. Explicit probes and lightmaps are tried with their own inputs, and a static lightmap
// combined with a proxy volume must report both.
TEST(LightProbeProxyVolume, NodeLightingModes)
{
    struct Case
    {
        const char* name;
        uint32_t contextFlags;
        int usage;
        uint16_t lightmap, dynamicLightmap;
        uint8_t frameState;
        // Matters for usage 2 only in the rows here. Without support the node with a volume this
        // frame still ends in the probe mode, so a device that cannot sample volumes falls back to
        // ordinary probes instead of to no lighting.
        bool proxySupported;
        int expect;
    } cases[] = {
        {"dynamic lightmap wins", 3, 1, 0xFFFF, 2, 0, true, kNodeLightingLightmapped},
        {"explicit probes", 3, 4, 0xFFFF, 0xFFFF, 0, true, kNodeLightingExplicit},
        {"proxy volume this frame", 2, 2, 0xFFFF, 0xFFFF, 2, true, kNodeLightingProbes},
        {"proxy volume over a lightmap", 2, 2, 3, 0xFFFF, 2, true, kNodeLightingLightmapAndProbes},
        {"volumes unsupported: plain probes", 2, 2, 0xFFFF, 0xFFFF, 2, false, kNodeLightingProbes},
        {"probes off in the context", 1, 1, 0xFFFF, 0xFFFF, 0, true, kNodeLightingNone},
        {"custom probes need bit 0", 1, 3, 0xFFFF, 0xFFFF, 0, true, kNodeLightingProbes},
        {"static lightmap without probes", 0, 0, 5, 0xFFFF, 0, true, kNodeLightingLightmapped},
    };
    for (const Case& c : cases)
    {
        NodeLightingInputs node;
        node.lightProbeUsage = c.usage;
        node.lightmapIndex = c.lightmap;
        node.dynamicLightmapIndex = c.dynamicLightmap;
        node.frameState = c.frameState;
        EXPECT_EQ(GetNodeLightingMode(c.contextFlags, node, c.proxySupported), c.expect) << c.name;
    }
}

namespace
{
    // Light probes whose coefficients tell where they were asked: red (x, y, z, 0), green
    // (x, y, z, 1), blue (x, y, z, 2), occlusion (0.25, 0.5, 0.75, 1). Counts its calls.
    class PositionProbes : public ProxyVolumeProbeSampler
    {
      public:
        // Called from job workers, possibly several at once, so it touches nothing but atomics and
        // its own arguments. The fourth component carries the colour channel (0, 1, 2), which lets
        // a test tell swapped blocks from misplaced probes.
        void Evaluate(const Vector3f& position, int32_t& hint, Vector4f coefficients[3],
                      Vector4f& occlusion) const override
        {
            // Relaxed order is enough: the count is read after the volume's update has returned,
            // and the update waits for its jobs first.
            calls.fetch_add(1, std::memory_order_relaxed);
            hints.fetch_add(hint == 7 ? 1 : 0, std::memory_order_relaxed);
            for (int c = 0; c < 3; ++c)
                coefficients[c] = Vector4f(position.x, position.y, position.z, float(c));
            occlusion = Vector4f(0.25f, 0.5f, 0.75f, 1.0f);
        }
        // Returns black and leaves `calls` alone, so the count stays equal to the number of grid
        // probes whether or not the realtime pair is filled as well.
        void EvaluateRealtime(const Vector3f&, int32_t&, Vector4f coefficients[3]) const override
        {
            for (int c = 0; c < 3; ++c)
                coefficients[c] = Vector4f(0, 0, 0, 0);
        }
        // Mutable because the sampler interface evaluates through const methods.
        mutable std::atomic<int> calls{0};
        mutable std::atomic<int> hints{0};
    };

    // Volumes on game objects of the renderer fixture, with a recording device that keeps 3D
    // textures.
    class ProxyVolumeUpdateTest : public RendererTest
    {
      protected:
        // Realtime GI is on only where the render pipeline's managed features say yes.
        static void SetUpTestSuite() { StartScriptingTestRuntime(); }
        static void TearDownTestSuite() { StopScriptingTestRuntime(); }
        // The order matters. Types are registered before the type system is initialised, the
        // recording device is in place before a test can create textures, and a manager exists
        // before MakeVolume adds a component, since an active volume registers itself there.
        void SetUp() override
        {
            RendererTest::SetUp();
            RegisterLightProbeProxyVolumeClass();
            RegisterTextureClasses();
            TypeManager::InitializeAllTypes();
            m_PreviousDevice = GetGfxDeviceUnchecked();
            m_PreviousRealDevice = GetRealGfxDeviceAlt();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // A full copy of the capabilities, so tests may change formats, tiers or texture
            // support freely and teardown undoes it all with one assignment.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().supports3DTextures = true;
            m_WasPlaying = IsPlaying();
            // Remembers whether the manager is this fixture's, so that teardown destroys only a
            // manager it created and leaves one that was already there.
            m_OwnManager = GetLightProbeProxyVolumeManager() == nullptr;
            if (m_OwnManager)
                CreateLightProbeProxyVolumeManager();
            // No lighting settings: realtime GI is off unless a test turns it on.
            m_PreviousLightmaps = GetManagerFromContext(kLightmapSettings);
            SetManagerInContext(kLightmapSettings, nullptr);
        }
        // Runs roughly backwards through the setup. The volumes go first, while the manager they
        // are registered with still exists and the device that their textures were made on is
        // still current; only then are the manager, the settings and the devices put back.
        void TearDown() override
        {
            // The list holds plain pointers, so a test that destroys a volume itself must also
            // clear the list, or the object would be destroyed here a second time.
            for (LightProbeProxyVolume* volume : m_Volumes)
                GameObjectUtility::DestroyObjectHighLevel(volume->GetGameObjectPtr());
            if (m_OwnManager)
                DestroyLightProbeProxyVolumeManager();
            SetManagerInContext(kLightmapSettings, m_PreviousLightmaps);
            SetIsPlaying(m_WasPlaying);
            GetGraphicsCaps() = m_SavedCaps;
            SetRealGfxDevice(m_PreviousRealDevice);
            SetGfxDevice(m_PreviousDevice);
            RendererTest::TearDown();
        }

        // Adds the volume to a fresh game object at a world position and lists it for teardown.
        // The bounding mode is set after the component has been added, so the component first
        // comes to life with its default mode.
        LightProbeProxyVolume* MakeVolume(const char* name, const Vector3f& position, int32_t mode)
        {
            Transform* holder = Make(name);
            holder->SetPosition(position);
            LightProbeProxyVolume* volume = static_cast<LightProbeProxyVolume*>(
                GameObjectUtility::AddComponent(holder->GetGameObject(), TypeOf<LightProbeProxyVolume>()));
            volume->SetBoundingBoxMode(mode);
            m_Volumes.push_back(volume);
            return volume;
        }
        // A renderer below `volume` (or its parent) whose world box is centre +- extents.
        TestRenderer* MakeVolumeRenderer(const char* name, Transform& parent, const Vector3f& centre,
                                         const Vector3f& extents, uint32_t usage = kLightProbeUsageProxyVolume)
        {
            // The local box is centred on zero and the transform is moved to `centre` in world
            // space, so the world box comes out as stated only while the parents are neither
            // rotated nor scaled.
            TestRenderer* renderer = MakeRenderer(name, &parent);
            renderer->GetGameObject().GetComponent<Transform>().SetPosition(centre);
            renderer->SetLocalBounds(AABB(Vector3f::zero, extents));
            // The usage is a bit field inside the shared flags word: its old bits are cleared
            // first, so that the new value does not mix with them, and the other flags are kept.
            uint32_t& flags = renderer->GetWritableRendererData().flags;
            flags = (flags & ~kLightProbeUsageMask) | (usage << kLightProbeUsageShift);
            return renderer;
        }
        static Transform& TransformOf(LightProbeProxyVolume& volume) { return *volume.QueryComponent<Transform>(); }

        // A member of the fixture, so it lives until after TearDown, which has by then made the
        // previous devices current again.
        GfxDeviceRecorder m_Device;
        GfxDevice* m_PreviousDevice = nullptr;
        GfxDevice* m_PreviousRealDevice = nullptr;
        GraphicsCaps m_SavedCaps;
        bool m_WasPlaying = true;
        bool m_OwnManager = false;
        Object* m_PreviousLightmaps = nullptr;
        std::vector<LightProbeProxyVolume*> m_Volumes;
    };

    // Compares each axis separately with a small tolerance, as the boxes pass through matrix
    // products; a failure then names the axis as well as the vector.
    void ExpectProxyVolumeVector(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    }

    // The box of each bounding mode, around the volume's proxy-volume renderers (active ones
    // below it, with a volume of their own) or a unit box without them.
    TEST_F(ProxyVolumeUpdateTest, TheBoxOfEachBoundingMode)
    {
        using V = LightProbeProxyVolume;
        // Centre and extents are in the space of the box, the world corners always in world space.
        // With the renderers, the boxes 11..13 and 13..15 along x join to 11..15: centre 13 and
        // extent 2 in world mode, centre 3 in local mode because the volume sits at 10. In custom
        // mode the centre is zero, since the space itself is moved to the custom origin: 10 + 1
        // with extent 2 gives 9..13.
        struct Case
        {
            const char* name;
            int32_t mode;
            bool renderers;
            Vector3f customSize; // x < 0: left unset
            Vector3f customOrigin;
            Vector3f centre, extents, worldMin, worldMax;
        } const cases[] = {
            {"world, no renderer: a unit box at the volume", V::kBoundingBoxAutomaticWorld, false, Vector3f(-1, 0, 0),
             Vector3f::zero, Vector3f(10, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), Vector3f(9.5f, -0.5f, -0.5f),
             Vector3f(10.5f, 0.5f, 0.5f)},
            {"world, around the renderers", V::kBoundingBoxAutomaticWorld, true, Vector3f(-1, 0, 0), Vector3f::zero,
             Vector3f(13, 0, 0), Vector3f(2, 1, 1), Vector3f(11, -1, -1), Vector3f(15, 1, 1)},
            {"local, no renderer: a unit box", V::kBoundingBoxAutomaticLocal, false, Vector3f(-1, 0, 0), Vector3f::zero,
             Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(9.5f, -0.5f, -0.5f), Vector3f(10.5f, 0.5f, 0.5f)},
            {"local, around the renderers in the volume's space", V::kBoundingBoxAutomaticLocal, true,
             Vector3f(-1, 0, 0), Vector3f::zero, Vector3f(3, 0, 0), Vector3f(2, 1, 1), Vector3f(11, -1, -1),
             Vector3f(15, 1, 1)},
            {"custom, unset: the renderers' box becomes the custom one", V::kBoundingBoxCustom, true,
             Vector3f(-1, 0, 0), Vector3f::zero, Vector3f::zero, Vector3f(2, 1, 1), Vector3f(11, -1, -1),
             Vector3f(15, 1, 1)},
            {"custom, set: centred on its origin", V::kBoundingBoxCustom, true, Vector3f(4, 6, 8), Vector3f(1, 0, 0),
             Vector3f::zero, Vector3f(2, 3, 4), Vector3f(9, -3, -4), Vector3f(13, 3, 4)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            LightProbeProxyVolume* volume = MakeVolume("Volume", Vector3f(10, 0, 0), c.mode);
            // A negative x skips both setters, so the volume keeps its \"not set\" size and the
            // update has to take the box from the renderers.
            if (c.customSize.x >= 0)
            {
                volume->SetCustomBoxSize(c.customSize);
                volume->SetCustomBoxOrigin(c.customOrigin);
            }
            if (c.renderers)
            {
                Transform& parent = TransformOf(*volume);
                MakeVolumeRenderer("Near", parent, Vector3f(12, 0, 0), Vector3f(1, 1, 1));
                Transform& group = MakeVolumeRenderer("Far", parent, Vector3f(14, 0, 0), Vector3f(1, 0.5f, 0.5f))
                                       ->GetGameObject()
                                       .GetComponent<Transform>();
                // Neither a renderer that blends probes itself nor one below an inactive object counts.
                MakeVolumeRenderer("Blending", parent, Vector3f(40, 0, 0), Vector3f(1, 1, 1),
                                   kLightProbeUsageBlendProbes);
                // Placed far out on purpose: if this one were counted, the box would reach down to
                // x = -41, and the blending one would push it up to 41, so either mistake changes
                // the expected corners.
                TestRenderer* hidden = MakeVolumeRenderer("Hidden", group, Vector3f(-40, 0, 0), Vector3f(1, 1, 1));
                hidden->GetGameObject().SetActive(false);
            }
            // Called directly, without the manager or a sampler, because the box depends on
            // neither.
            volume->UpdateBounds();
            ExpectProxyVolumeVector(c.centre, volume->GetBoxCentre(), "centre");
            ExpectProxyVolumeVector(c.extents, volume->GetBoxExtents(), "extents");
            ExpectProxyVolumeVector(c.worldMin, volume->GetWorldBoundsMin(), "world min");
            ExpectProxyVolumeVector(c.worldMax, volume->GetWorldBoundsMax(), "world max");
            // Each case starts without the volume of the one before. Clearing the list right after
            // the destruction keeps teardown from touching the dead pointer, while a case that
            // stops early leaves its volume listed for teardown.
            GameObjectUtility::DestroyObjectHighLevel(volume->GetGameObjectPtr());
            m_Volumes.clear();
        }
    }

    // The grid counts the box's size in the volume's scale (local modes only).
    TEST_F(ProxyVolumeUpdateTest, TheGridFollowsTheScaledBox)
    {
        using V = LightProbeProxyVolume;
        // No renderers are made, so each box is the unit box. At density 1 the local size becomes
        // (4, 2, 1) through the scale and gives that many probes, whereas the world box stays (1,
        // 1, 1) and gets one probe per axis.
        struct Case
        {
            const char* name;
            int32_t mode;
            bool custom;
            int expect[3];
        } const cases[] = {
            {"local: the unit box scaled by (4, 2, 1)", V::kBoundingBoxAutomaticLocal, false, {4, 2, 1}},
            {"world: no scale", V::kBoundingBoxAutomaticWorld, false, {1, 1, 1}},
            {"custom resolution, clamped", V::kBoundingBoxAutomaticLocal, true, {32, 1, 1}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            LightProbeProxyVolume* volume = MakeVolume("Scaled", Vector3f::zero, c.mode);
            TransformOf(*volume).SetLocalScale(Vector3f(4, 2, 1));
            volume->SetProbeDensity(1.0f);
            if (c.custom)
            {
                volume->SetResolutionMode(V::kResolutionCustom);
                volume->SetCustomResolution(40, 1, 0);
            }
            // The box must be updated before the grid, because the automatic resolution is
            // computed from the size of the box.
            volume->UpdateBounds();
            volume->UpdateResolution();
            EXPECT_EQ(c.expect[0], volume->GetResolution()[0]);
            EXPECT_EQ(c.expect[1], volume->GetResolution()[1]);
            EXPECT_EQ(c.expect[2], volume->GetResolution()[2]);
        }
    }

    // Each probe's coefficients land in its four texels (s x resX + x, y, z) of the next combined
    // texture; corner mode puts the outer probes on the box's faces, centre mode in the cells.
    TEST_F(ProxyVolumeUpdateTest, CoefficientsFillTheGridTexelsOfTheNextTexture)
    {
        using V = LightProbeProxyVolume;
        // The box is 2 wide around x = 10, so it spans 9..11. Two corner probes stand on its faces
        // at 9 and 11; two centre probes stand in the middle of the cells 9..10 and 10..11, at 9.5
        // and 10.5. With one probe along y and z, both modes put it at 0.
        struct Case
        {
            const char* name;
            int32_t positionMode;
            float firstX, secondX; // world x of the two probes along x
        } const cases[] = {
            {"corner mode", V::kProbePositionCellCorner, 9.0f, 11.0f},
            {"centre mode", V::kProbePositionCellCenter, 9.5f, 10.5f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            LightProbeProxyVolume* volume = MakeVolume("Grid", Vector3f(10, 0, 0), V::kBoundingBoxCustom);
            volume->SetCustomBoxSize(Vector3f(2, 2, 2));
            volume->SetResolutionMode(V::kResolutionCustom);
            volume->SetCustomResolution(2, 1, 1);
            volume->SetProbePositionMode(c.positionMode);
            PositionProbes probes;
            // A new volume starts out dirty, so this first update computes without a request.
            volume->UpdateVolume(0, true, &probes);
            EXPECT_EQ(2, probes.calls.load());
            Texture3D* texture = volume->GetCombinedTexture();
            ASSERT_NE(nullptr, texture);
            EXPECT_STREQ("LPPV_CombinedSHCoefficients", texture->GetName());
            EXPECT_EQ(kFormatRGBA32_SFloat, texture->GetFormat());
            // Four blocks of two probes each along x give 8 texels; height and depth are the plain
            // grid size, because the blocks are laid out along x only.
            EXPECT_EQ(8, texture->GetDataWidth());
            EXPECT_EQ(1, texture->GetDataHeight());
            EXPECT_EQ(1, texture->GetDepth());
            EXPECT_EQ(nullptr, volume->GetRealtimeTexture()) << "no realtime GI";
            // Reading the data as four-float vectors relies on the format checked above. With y
            // and z at 0 the texel of probe x in block s is s * 2 + x: red in 0 and 1, green in 2
            // and 3, blue in 4 and 5, occlusion in 6 and 7.
            const Vector4f* texels = reinterpret_cast<const Vector4f*>(texture->GetData());
            for (int x = 0; x < 2; ++x)
            {
                const float worldX = x == 0 ? c.firstX : c.secondX;
                for (int s = 0; s < 3; ++s)
                    EXPECT_EQ(Vector4f(worldX, 0, 0, float(s)), texels[s * 2 + x]) << "probe " << x << " block " << s;
                EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), texels[3 * 2 + x]) << "probe " << x << " occlusion";
            }
            // The next computation fills the other texture of the pair.
            const int first = volume->GetBufferIndex();
            // Nothing about the volume has changed, so without this request the second update
            // would compute nothing and the index would stay where it is.
            volume->SetDirty();
            volume->UpdateVolume(0, true, &probes);
            EXPECT_NE(first, volume->GetBufferIndex());
            EXPECT_NE(texture, volume->GetCombinedTexture());
            GameObjectUtility::DestroyObjectHighLevel(volume->GetGameObjectPtr());
            m_Volumes.clear();
        }
    }

    // The realtime pair is made while realtime GI is on in the lighting settings and a
    // level-of-detail group is registered, and goes when either is not; the render record then
    // points at it.
    TEST_F(ProxyVolumeUpdateTest, TheRealtimePairExistsWhileRealtimeGIIsOnAndALODGroupIsRegistered)
    {
        using V = LightProbeProxyVolume;
        RegisterLightmapSettingsClass();
        LightmapSettings* settings = Object::Produce<LightmapSettings>();
        settings->Reset();
        SetManagerInContext(kLightmapSettings, settings);
        // A manager of this test's own, without the groups earlier tests registered.
        const bool hadGroups = GetLODGroupManager() != nullptr;
        // Groups left over from other tests would make the case without a group fail, so the
        // manager is replaced by an empty one for the length of this test.
        if (hadGroups)
            DestroyLODGroupManager();
        CreateLODGroupManager();
        LightProbeProxyVolume* volume = MakeVolume("Realtime", Vector3f(0, 0, 0), V::kBoundingBoxCustom);
        volume->SetResolutionMode(V::kResolutionCustom);
        volume->SetCustomResolution(1, 1, 1);
        PositionProbes probes;
        // The cases run on one volume and build on each other. No case asks for new coefficients:
        // the third and fourth rely on the flip of the realtime state alone to make the update
        // create the pair and then destroy it.
        struct Case
        {
            const char* name;
            bool realtimeGI;
            bool group;
            bool realtimePair;
        } const cases[] = {
            // Groups are only ever added here, so the cases without one come first.
            {"realtime GI without a group", true, false, false},
            {"a group without realtime GI", false, true, false},
            {"realtime GI and a group", true, true, true},
            {"realtime GI turned off again", false, true, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            settings->GetWritableGISettings().m_EnableRealtimeLightmaps = c.realtimeGI;
            // The first case that wants a group registers it, and it stays for the cases after.
            // The count check skips the call once the manager holds two records.
            if (c.group && GetLODGroupManager()->GetGroupRecordCount() < 2)
                GetLODGroupManager()->UpdateGroup(1, LODGroupDescription(), Vector3f(0, 0, 0), 1.0f);
            volume->UpdateVolume(0, true, &probes);
            Texture3D* realtime = volume->GetRealtimeTexture();
            LightProbeProxyVolumeRenderData record;
            volume->FillRenderData(record);
            if (c.realtimePair)
            {
                ASSERT_NE(nullptr, realtime);
                EXPECT_STREQ("LPPV_RealtimeSHCoefficients", realtime->GetName());
                EXPECT_EQ(realtime->GetTextureID(), record.realtimeTexture);
            }
            else
            {
                EXPECT_EQ(nullptr, realtime);
                EXPECT_EQ(GetDefaultTextureID(kTexDim3D), record.realtimeTexture);
            }
        }
        // The volume goes while the settings and the group manager it was updated against still
        // exist. If there was a group manager before, an empty new one takes its place; the groups
        // it held are not brought back.
        GameObjectUtility::DestroyObjectHighLevel(volume->GetGameObjectPtr());
        m_Volumes.clear();
        DestroyLODGroupManager();
        if (hadGroups)
            CreateLODGroupManager();
        // The context must stop pointing at the settings before they are freed. Null is what the
        // fixture's setup had installed, and teardown restores the object from before that.
        SetManagerInContext(kLightmapSettings, nullptr);
        Object::DestroyAndFree(settings);
    }

    // Coefficients are computed again only when the volume is dirty (a changed box or grid
    // while changes count, a request, changed light probes) or refreshes every frame, and never
    // without support or light probes.
    TEST_F(ProxyVolumeUpdateTest, CoefficientsAreRecomputedOnlyWhenTheyMayHaveChanged)
    {
        using V = LightProbeProxyVolume;
        // One volume goes through a sequence in which every step depends on the state left by the
        // one before, so the order of the checks cannot be changed freely. The 2 x 2 x 2 grid
        // makes a full computation 8 evaluations.
        LightProbeProxyVolume* volume = MakeVolume("Refreshed", Vector3f::zero, V::kBoundingBoxAutomaticWorld);
        TestRenderer* renderer =
            MakeVolumeRenderer("Inside", TransformOf(*volume), Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        volume->SetResolutionMode(V::kResolutionCustom);
        volume->SetCustomResolution(2, 2, 2);
        PositionProbes probes;
        // Resets the counter, runs exactly one update and returns its evaluations: 8 means the
        // coefficients were computed, 0 that they were kept.
        auto computedProbes = [&](bool supported, const ProxyVolumeProbeSampler* sampler)
        {
            probes.calls = 0;
            volume->UpdateVolume(0, supported, sampler);
            return probes.calls.load();
        };
        auto moveRenderer = [&](float x)
        { renderer->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(x, 0, 0)); };

        // The two refused updates leave the volume dirty, which is why the third one computes
        // without being asked.
        EXPECT_EQ(0, computedProbes(false, &probes)) << "unsupported";
        EXPECT_EQ(nullptr, volume->GetCombinedTexture());
        EXPECT_EQ(0, computedProbes(true, nullptr)) << "no light probes";
        EXPECT_EQ(8, computedProbes(true, &probes)) << "first time";
        EXPECT_EQ(0, computedProbes(true, &probes)) << "nothing changed";
        // Moves the world box from -1..1 to 2..4 along x. The volume is in automatic refresh here,
        // so the changed box alone marks it dirty.
        moveRenderer(3);
        EXPECT_EQ(8, computedProbes(true, &probes)) << "the box moved";
        volume->SetRefreshMode(V::kRefreshEveryFrame);
        EXPECT_EQ(8, computedProbes(true, &probes)) << "every frame";
        EXPECT_EQ(8, computedProbes(true, &probes)) << "every frame again";

        // Refreshed on request while playing: moves wait for the request.
        SetIsPlaying(true);
        volume->SetRefreshMode(V::kRefreshViaScripting);
        moveRenderer(6);
        // The box still follows the renderer, as bounds are updated each time; only the
        // coefficients wait.
        EXPECT_EQ(0, computedProbes(true, &probes)) << "moved, not asked";
        volume->SetDirty();
        EXPECT_EQ(8, computedProbes(true, &probes)) << "asked";
        // Changed light probes mark the automatic volumes only.
        GlobalCallbacks::Get().lightProbesChanged.Invoke();
        EXPECT_EQ(0, computedProbes(true, &probes)) << "probes changed, refreshed by script";
        // The setter only stores the mode and does not mark the volume dirty, so the callback has
        // to be invoked again for the change to count.
        volume->SetRefreshMode(V::kRefreshAutomatic);
        GlobalCallbacks::Get().lightProbesChanged.Invoke();
        EXPECT_EQ(8, computedProbes(true, &probes)) << "probes changed, automatic";
    }

    // The render record: the current textures (the default 3D texture where there is none), the
    // sampling box, whether the box is local, the world-to-volume matrix and the quality.
    TEST_F(ProxyVolumeUpdateTest, TheRenderRecordDescribesTheCurrentTextures)
    {
        using V = LightProbeProxyVolume;
        LightProbeProxyVolume* volume = MakeVolume("Record", Vector3f(10, 0, 0), V::kBoundingBoxCustom);
        volume->SetCustomBoxSize(Vector3f(2, 4, 6));
        volume->SetCustomBoxOrigin(Vector3f(1, 0, 0));
        volume->SetResolutionMode(V::kResolutionCustom);
        volume->SetCustomResolution(1, 1, 1);
        volume->SetQualityMode(V::kQualityLow);
        // Without support or a sampler the box, grid and index are still updated but no texture is
        // made, so the record can be checked in its state before the first computation.
        volume->UpdateVolume(3, false, nullptr);
        LightProbeProxyVolumeRenderData record;
        volume->FillRenderData(record);
        const TextureID none = GetDefaultTextureID(kTexDim3D);
        EXPECT_EQ(none, record.combinedTexture) << "nothing computed yet";
        EXPECT_EQ(none, record.realtimeTexture);
        EXPECT_EQ(1, record.isLocal);
        EXPECT_EQ(0, record.highQuality);
        ExpectProxyVolumeVector(Vector3f(1, 2, 3), record.samplingExtents, "sampling extents");
        // The volume's space starts at its custom origin.
        ExpectProxyVolumeVector(Vector3f(0, 0, 0), record.worldToVolume.MultiplyPoint3(Vector3f(11, 0, 0)), "origin");
        EXPECT_EQ(3, volume->GetVolumeIndex());

        PositionProbes probes;
        volume->SetQualityMode(V::kQualityNormal);
        // The volume is still dirty from its creation, as the update above could not compute, so
        // the textures appear now.
        volume->UpdateVolume(3, true, &probes);
        volume->FillRenderData(record);
        ASSERT_NE(nullptr, volume->GetCombinedTexture());
        EXPECT_EQ(volume->GetCombinedTexture()->GetTextureID(), record.combinedTexture);
        EXPECT_EQ(none, record.realtimeTexture) << "no realtime GI";
        EXPECT_FLOAT_EQ(0.25f, record.texelSize) << "1 / (4 x 1)";
        EXPECT_EQ(1, record.highQuality);

        // An automatic world box has no space of its own: the matrix is the identity, and the same
        // point that mapped to zero above now maps to itself.
        volume->SetBoundingBoxMode(V::kBoundingBoxAutomaticWorld);
        volume->UpdateVolume(3, true, &probes);
        volume->FillRenderData(record);
        EXPECT_EQ(0, record.isLocal);
        ExpectProxyVolumeVector(Vector3f(11, 0, 0), record.worldToVolume.MultiplyPoint3(Vector3f(11, 0, 0)),
                                "world box");
    }

    // The manager numbers its volumes, updates them and keeps one record each; volumes sample
    // only while the scene has light probes, the device can use them and the tier enables them.
    TEST_F(ProxyVolumeUpdateTest, TheManagerUpdatesEveryVolumeWhileTheSceneHasLightProbes)
    {
        // The tier switch is read from the graphics settings, so the test installs its own. The
        // lines after it meet the device's conditions one by one: active tier, a sampleable volume
        // format and a back end that supports volumes, leaving the sampler and the switch for the
        // cases to vary.
        RegisterGraphicsSettingsClass();
        Object* previousSettings = GetManagerFromContext(kGraphicsSettings);
        GraphicsSettings* settings = Object::Produce<GraphicsSettings>();
        settings->Reset();
        SetManagerInContext(kGraphicsSettings, settings);
        GetGraphicsCaps().activeTier = 1;
        settings->GetTierSettings(1).enableLPPV = true;
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        GetGraphicsCaps().formatUsage[kFormatRGBA32_SFloat] |= 1u << kUsageSample;
        m_Device.SetRendererForTests(kGfxRendererMetal);

        LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
        LightProbeProxyVolume* first = MakeVolume("First", Vector3f::zero, LightProbeProxyVolume::kBoundingBoxCustom);
        LightProbeProxyVolume* second = MakeVolume("Second", Vector3f::zero, LightProbeProxyVolume::kBoundingBoxCustom);
        for (LightProbeProxyVolume* volume : {first, second})
        {
            volume->SetResolutionMode(LightProbeProxyVolume::kResolutionCustom);
            volume->SetCustomResolution(1, 1, 1);
        }
        PositionProbes probes;
        // Both volumes have a single probe and stay dirty through the first two cases, since
        // nothing is computed there. The third case therefore evaluates one probe for each, 2 in
        // all.
        struct Case
        {
            const char* name;
            const ProxyVolumeProbeSampler* sampler;
            bool enableLPPV;
            bool enabled;
            int computed;
        } const cases[] = {
            {"no light probes", nullptr, true, false, 0},
            {"tier without volumes", &probes, false, false, 0},
            {"light probes", &probes, true, true, 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            manager.SetProbeSampler(c.sampler);
            settings->GetTierSettings(1).enableLPPV = c.enableLPPV;
            probes.calls = 0;
            // The enabled flag is refreshed inside the update, so the sampler and the tier switch
            // must be set before it to count for this case.
            manager.Update();
            EXPECT_EQ(c.enabled, manager.IsSupported());
            EXPECT_EQ(c.computed, probes.calls.load());
            // A record is kept for each volume even while volumes are disabled, and the count
            // stays 2 because the table is emptied on each update. It has to hold before record 1
            // is read below.
            ASSERT_EQ(2u, manager.GetRenderTable().records.size());
            EXPECT_EQ(1, second->GetVolumeIndex());
            const Texture3D* texture = second->GetCombinedTexture();
            EXPECT_EQ(texture != nullptr ? texture->GetTextureID() : GetDefaultTextureID(kTexDim3D),
                      manager.GetRenderTable().records[1].combinedTexture);
        }
        // The sampler is a local of this test and the manager keeps only a plain pointer, so it
        // must be taken back before the test returns.
        manager.SetProbeSampler(nullptr);
        SetManagerInContext(kGraphicsSettings, previousSettings);
        Object::DestroyAndFree(settings);
    }

    // The stored form keeps the settings; a stored size that is not finite means "not set", and
    // stored values out of range are brought back into it.
    TEST_F(ProxyVolumeUpdateTest, TheStoredFormKeepsTheSettings)
    {
        using V = LightProbeProxyVolume;
        LightProbeProxyVolume* volume = MakeVolume("Stored", Vector3f::zero, V::kBoundingBoxCustom);
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(volume, 0, tree));
        std::vector<std::string> names;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            names.push_back(it.Name());
        // Names and order are both part of the stored form: renaming or moving a field in the
        // transfer changes this list and the layout of saved data.
        const std::vector<std::string> expected = {
            "m_GameObject",   "m_Enabled",           "m_BoundingBoxMode",  "m_ResolutionMode", "m_RefreshMode",
            "m_QualityMode",  "m_ProbePositionMode", "m_ResolutionX",      "m_ResolutionY",    "m_ResolutionZ",
            "m_ProbeDensity", "m_BoundingBoxSize",   "m_BoundingBoxOrigin"};
        EXPECT_EQ(expected, names);

        volume->SetRefreshMode(V::kRefreshViaScripting);
        volume->SetQualityMode(V::kQualityLow);
        volume->SetCustomResolution(3, 5, 7);
        volume->SetProbeDensity(0.25f);
        volume->SetCustomBoxSize(Vector3f(1, 2, 3));
        volume->SetCustomBoxOrigin(Vector3f(4, 5, 6));
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*volume, bytes);
        // Made without a game object and not listed in the fixture, so this test frees it itself
        // at the end.
        LightProbeProxyVolume* copy = Object::Produce<LightProbeProxyVolume>();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(V::kBoundingBoxCustom, copy->GetBoundingBoxMode());
        EXPECT_EQ(V::kRefreshViaScripting, copy->GetRefreshMode());
        EXPECT_EQ(V::kQualityLow, copy->GetQualityMode());
        EXPECT_EQ(0.25f, copy->GetProbeDensity());
        EXPECT_EQ(Vector3f(1, 2, 3), copy->GetCustomBoxSize());
        EXPECT_EQ(Vector3f(4, 5, 6), copy->GetCustomBoxOrigin());
        EXPECT_TRUE(copy->IsDirty()) << "read settings need new coefficients";
        std::vector<uint8_t> again;
        // Writing the copy again must give the same bytes, which also covers fields that are not
        // compared one by one above, such as the custom resolution.
        WriteObjectToVector(*copy, again);
        EXPECT_EQ(bytes, again);

        // Values are pulled to the nearest end of their range: mode 9 becomes 2 and -3 becomes 0,
        // a grid of 100 becomes 32 and -2 becomes 1. A density that is not a number falls back to
        // 0.5, and one bad component is enough to make the whole size \"not set\".
        struct Case
        {
            const char* name;
            int32_t mode;
            int resolution;
            float density;
            Vector3f size;
            int32_t expectMode;
            int expectResolution;
            float expectDensity;
            Vector3f expectSize;
        } const cases[] = {
            {"in range", V::kBoundingBoxAutomaticWorld, 8, 0.5f, Vector3f(1, 1, 1), V::kBoundingBoxAutomaticWorld, 8,
             0.5f, Vector3f(1, 1, 1)},
            {"mode and grid out of range", 9, 100, 0.5f, Vector3f(1, 1, 1), V::kBoundingBoxCustom, 32, 0.5f,
             Vector3f(1, 1, 1)},
            {"not a number", -3, -2, std::nanf(""), Vector3f(1, std::nanf(""), 1), V::kBoundingBoxAutomaticLocal, 1,
             0.5f,
             Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity())},
        };
        for (const Case& c : cases)
        {
            copy->SetBoundingBoxMode(c.mode);
            copy->SetCustomResolution(c.resolution, c.resolution, c.resolution);
            copy->SetProbeDensity(c.density);
            copy->SetCustomBoxSize(c.size);
            // The mode and density setters store what they are given, so the values stay out of
            // range until this call corrects them.
            copy->CheckConsistency();
            EXPECT_EQ(c.expectMode, copy->GetBoundingBoxMode()) << c.name;
            EXPECT_EQ(c.expectDensity, copy->GetProbeDensity()) << c.name;
            EXPECT_EQ(c.expectSize, copy->GetCustomBoxSize()) << c.name;
            // The stored resolution has no getter, so it is observed through the grid. Custom mode
            // makes the grid come from those values, and no box is needed first.
            copy->SetResolutionMode(V::kResolutionCustom);
            copy->UpdateResolution();
            EXPECT_EQ(c.expectResolution, copy->GetResolution()[0]) << c.name;
        }
        Object::DestroyAndFree(copy);
    }

} // namespace
