/*
 * Tests custom render textures at two levels. The zone tests call the batching and slice functions
 * directly, without a device, and compare the arrays they fill with hand-computed numbers. The
 * fixture tests run the manager against a recording graphics device and read its log back as text,
 * so a draw is recognised by its vertex count and a clear by its colour. The fixture swaps global
 * state (caps, both device pointers, the manager) in SetUp and puts it back in TearDown, and
 * frames are stepped by calling the manager's update by hand.
 */
#include "Runtime/Graphics/CustomRenderTextureManager.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The depth is fixed at centre 0.5 and size 1, which covers a texture of one slice in
    // normalised and in pixel space alike. The default pass of -1 leaves the choice to the
    // texture's shader pass.
    CustomRenderTextureZone Zone(float x, float y, float w, float h, int32_t pass = -1, bool swap = false)
    {
        CustomRenderTextureZone zone;
        zone.center = Vector3f(x, y, 0.5f);
        zone.size = Vector3f(w, h, 1.0f);
        zone.pass = pass;
        zone.needSwap = swap;
        return zone;
    }

    // Reduces the batches to their sizes in draw order, so a case can state the expected batching
    // as a short list such as {16, 4}.
    std::vector<int> ZoneCounts(const CustomTextureZoneData& data)
    {
        std::vector<int> counts;
        for (const CustomTextureDrawCommand& command : data.commands)
            counts.push_back(command.zoneCount);
        return counts;
    }

    // Every zone has its arrays; the batches hold them all, at most 16 each.
    void CheckZoneData(const CustomTextureZoneData& data)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_EQ(data.centers.size(), data.sizesAndRotations.size());
        ASSERT_EQ(data.centers.size(), data.primitiveIDs.size());
        size_t total = 0;
        for (const CustomTextureDrawCommand& command : data.commands)
        {
            EXPECT_GE(command.zoneCount, 1);
            EXPECT_LE(command.zoneCount, kCustomTextureZonesPerDraw);
            total += size_t(command.zoneCount);
        }
        // Together with the limits on each batch, this shows that no zone is lost or drawn twice
        // when the list is cut up.
        EXPECT_EQ(data.centers.size(), total);
    }

    // Checks where the zone list is cut into draws: at sixteen zones, at a change of pass and at a
    // swap. In the swap case the flags read no, yes, no, yes, and the plain third zone joins the
    // batch the second one opened, giving 1, 2, 1.
    TEST(CustomTextureZones, BatchesOfSixteenSharingAPassWithoutSwaps)
    {
        struct Case
        {
            const char* name;
            CustomTextureZoneSpace space;
            std::vector<CustomRenderTextureZone> zones;
            std::vector<int> counts;
        } cases[] = {
            {"no zones: one over the texture", CustomTextureZoneSpace::kPixel, {}, {1}},
            {"20 zones of one pass",
             CustomTextureZoneSpace::kNormalized,
             std::vector<CustomRenderTextureZone>(20, Zone(0.5f, 0.5f, 0.1f, 0.1f)),
             {16, 4}},
            {"the shader pass and -1 are one pass",
             CustomTextureZoneSpace::kNormalized,
             {Zone(0.5f, 0.5f, 0.1f, 0.1f, -1), Zone(0.5f, 0.5f, 0.1f, 0.1f, 2), Zone(0.5f, 0.5f, 0.1f, 0.1f, 3)},
             {2, 1}},
            {"a swap always starts a batch",
             CustomTextureZoneSpace::kNormalized,
             {Zone(0.5f, 0.5f, 0.1f, 0.1f), Zone(0.5f, 0.5f, 0.1f, 0.1f, -1, true), Zone(0.5f, 0.5f, 0.1f, 0.1f),
              Zone(0.5f, 0.5f, 0.1f, 0.1f, -1, true)},
             {1, 2, 1}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CustomRenderTextureSettings settings;
            // This is the pass a zone's -1 stands for, so the passes -1, 2, 3 of the third case
            // count as 2, 2, 3 and give batches of 2 and 1.
            settings.shaderPass = 2;
            settings.zoneSpace = c.space;
            settings.zones = c.zones;
            CustomTextureZoneData data;
            BuildCustomTextureZones(settings, 256, 256, 1, data);
            CheckZoneData(data);
            EXPECT_EQ(c.counts, ZoneCounts(data));
        }
        // Without zones the single default zone has to be expressed in the space the settings ask
        // for: in pixels, a 256 x 128 texture gives the centre (128, 64) and the full size.
        CustomRenderTextureSettings whole;
        whole.zoneSpace = CustomTextureZoneSpace::kPixel;
        CustomTextureZoneData data;
        BuildCustomTextureZones(whole, 256, 128, 1, data);
        EXPECT_EQ(Vector4f(128, 64, 0.5f, 0), data.centers[0]);
        EXPECT_EQ(Vector4f(256, 128, 1, 0), data.sizesAndRotations[0]);
        // The batch carries the unresolved -1, so the shader pass still has to be looked up when
        // it is drawn.
        EXPECT_EQ(-1, data.commands[0].pass);
    }

    // A zone 0.2 wide centred at 0.95 reaches 1.05, so a copy one texture width to the left, at
    // -0.05, covers the part that wraps. Crossing two edges needs three copies, in the order x, y,
    // then both. In pixels the shift is the texture's size: 10 becomes 110 across the width of 100
    // and 210 across the height of 200.
    TEST(CustomTextureZones, WrappedCopiesCoverTheEdgesAZoneCrosses)
    {
        struct Case
        {
            const char* name;
            CustomTextureZoneSpace space;
            CustomRenderTextureZone zone;
            std::vector<Vector4f> centers; // the zone first, then its copies in order
        } cases[] = {
            {"inside: no copy",
             CustomTextureZoneSpace::kNormalized,
             Zone(0.5f, 0.5f, 0.2f, 0.2f),
             {{0.5f, 0.5f, 0.5f, 0}}},
            {"over the right edge",
             CustomTextureZoneSpace::kNormalized,
             Zone(0.95f, 0.5f, 0.2f, 0.2f),
             {{0.95f, 0.5f, 0.5f, 0}, {-0.05f, 0.5f, 0.5f, 0}}},
            {"over the right and top edges: a corner copy too",
             CustomTextureZoneSpace::kNormalized,
             Zone(0.95f, 0.95f, 0.2f, 0.2f),
             {{0.95f, 0.95f, 0.5f, 0}, {-0.05f, 0.95f, 0.5f, 0}, {0.95f, -0.05f, 0.5f, 0}, {-0.05f, -0.05f, 0.5f, 0}}},
            {"over the left and bottom edges in pixels",
             CustomTextureZoneSpace::kPixel,
             Zone(10, 10, 40, 40),
             {{10, 10, 0.5f, 0}, {110, 10, 0.5f, 0}, {10, 210, 0.5f, 0}, {110, 210, 0.5f, 0}}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CustomRenderTextureSettings settings;
            settings.zoneSpace = c.space;
            settings.wrapZones = true;
            settings.zones = {c.zone};
            CustomTextureZoneData data;
            BuildCustomTextureZones(settings, 100, 200, 1, data);
            CheckZoneData(data);
            ASSERT_EQ(c.centers.size(), data.centers.size());
            for (size_t i = 0; i < c.centers.size(); ++i)
            {
                // The shifted centres come from float arithmetic, where 0.95 - 1 is not exactly
                // -0.05, hence the tolerance.
                EXPECT_NEAR(c.centers[i].x, data.centers[i].x, 1e-5f) << i;
                EXPECT_NEAR(c.centers[i].y, data.centers[i].y, 1e-5f) << i;
                EXPECT_EQ(0u, data.primitiveIDs[i]) << "copies keep the zone's ID";
            }
        }
    }

    // Slice ranges are half open. For eight slices, a normalised centre of 0.5 with size 0.25
    // covers 0.375 to 0.625, which is slices 3 and 4, so [3, 5). The two pixel zones cover 1 to 2
    // and 4 to 7 and give [1, 7), including the slices between them that neither zone touches.
    TEST(CustomTextureZones, VolumeSlicesFromTheZonesOrAll)
    {
        struct Case
        {
            const char* name;
            CustomTextureZoneSpace space;
            std::vector<std::pair<float, float>> zones; // centre z, size z
            int first, last;
        } cases[] = {
            {"no zones: every slice", CustomTextureZoneSpace::kNormalized, {}, 0, 8},
            {"one normalised zone in the middle", CustomTextureZoneSpace::kNormalized, {{0.5f, 0.25f}}, 3, 5},
            {"two zones span from the lowest start to the highest end",
             CustomTextureZoneSpace::kPixel,
             {{1.5f, 1.0f}, {5.5f, 3.0f}},
             1,
             7},
            {"outside the texture: nothing", CustomTextureZoneSpace::kPixel, {{20.0f, 2.0f}}, 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CustomRenderTextureSettings settings;
            settings.zoneSpace = c.space;
            for (const auto& [z, size] : c.zones)
            {
                CustomRenderTextureZone zone;
                zone.center.z = z;
                zone.size.z = size;
                settings.zones.push_back(zone);
            }
            // Starting from -1 shows that both outputs are written even when the range is empty,
            // where 0 and 0 are expected.
            int first = -1, last = -1;
            CustomTextureSliceRange(settings, 8, first, last);
            EXPECT_EQ(c.first, first);
            EXPECT_EQ(c.last, last);
        }
    }

    // Gives each test a fresh manager, a recording device and one material. Tests get their render
    // targets from NewTarget, which keeps them alive until TearDown, after the manager's records
    // that refer to them are gone.
    class CustomRenderTextureTest : public shadertest::ShaderAssetTest
    {
      protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            // The caps are process-wide, so the whole structure is saved before the lines below
            // change it.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().InitializeDefaultFormats(0, 0);
            // Every usage bit is set for every format, so that no texture is turned down for its
            // format on the recorder.
            for (uint32_t& usage : GetGraphicsCaps().formatUsage)
                usage = ~0u;
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            GetGraphicsCaps().maxCubemapSize = 4096;
            m_PreviousDevice = GetGfxDeviceUnchecked();
            m_PreviousReal = GetRealGfxDeviceAlt();
            // Both device pointers go to the recorder before the texture map and the manager are
            // made, so that whatever those create reaches it too.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            RenderTextureMap::Initialize();
            CustomRenderTextureManager::Create();
            m_Material = Material::CreateMaterialFromShader(LoadShader(Pack("UnlitTexture")), 0);
            m_Objects.push_back(m_Material);
        }
        void TearDown() override
        {
            // The manager goes first: its records hold references to the targets destroyed below.
            CustomRenderTextureManager::Destroy();
            // No target may still be the active one when it is freed.
            RenderTexture::SetActive(nullptr);
            for (RenderTexture* texture : m_Targets)
                Object::DestroyAndFree(texture);
            RenderTextureMap::Cleanup();
            // The previous devices return only after all textures are gone, yet before the fixture
            // ends, because the recorder is a member and dies with it.
            SetRealGfxDevice(m_PreviousReal);
            SetGfxDevice(m_PreviousDevice);
            GetGraphicsCaps() = m_SavedCaps;
            ShaderAssetTest::TearDown();
        }

        // Makes a target the fixture owns, so tests neither free it nor lose it when it is
        // unregistered. The size and dimension are set before the object awakes.
        RenderTexture* NewTarget(int width, int height, int dimension = kTexDim2D)
        {
            RenderTexture* target = Object::Produce<RenderTexture>();
            target->Reset();
            // The double-buffering test relies on this name: it expects the second buffer to be
            // called Custom_2.
            target->SetName("Custom");
            target->SetWidth(width);
            target->SetHeight(height);
            target->SetDimension(dimension);
            target->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_Targets.push_back(target);
            return target;
        }
        // Looks the manager up on each call, because one test destroys it and makes another; a
        // stored reference would dangle there.
        CustomRenderTextureManager& Manager() { return *CustomRenderTextureManager::Get(); }

        // The vertex counts of the frame's zone draws, and how many clears it made.
        std::vector<int> Draws() const
        {
            std::vector<int> counts;
            // The search is pinned to position 0, so it works as a starts-with test and skips log
            // lines that merely mention the call.
            for (const std::string& line : m_Device.GetLog())
                if (line.rfind("DrawNullGeometry(", 0) == 0)
                {
                    const size_t at = line.find("vertexCount=");
                    // The number starts 12 characters on, the length of "vertexCount=", and the
                    // conversion stops at the first character that is no digit.
                    counts.push_back(std::stoi(line.substr(at + 12)));
                }
            return counts;
        }
        // Counts the clears whose log line contains the given text. Passing a colour component
        // picks out one texture's clears, which is why the tests use distinctive colours; passing
        // "color=" counts all that log a colour.
        int Clears(const char* color) const
        {
            int count = 0;
            for (const std::string& line : m_Device.GetLog())
                if (line.rfind("Clear(", 0) == 0 && line.find(color) != std::string::npos)
                    ++count;
            return count;
        }

        GfxDeviceRecorder m_Device{kMemGfxDevice};
        GraphicsCaps m_SavedCaps;
        GfxDevice* m_PreviousDevice = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        Material* m_Material = nullptr;
        std::vector<RenderTexture*> m_Targets;
    };

    // Twenty zones make batches of 16 and 4, and at six vertices a zone these are draws of 96 and
    // 24 vertices.
    TEST_F(CustomRenderTextureTest, AFrameInitialisesFromTheColourThenDrawsTheZonesInBatches)
    {
        CustomRenderTextureSettings settings;
        settings.material = m_Material;
        settings.initColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        settings.zones = std::vector<CustomRenderTextureZone>(20, Zone(0.5f, 0.5f, 0.1f, 0.1f));
        CustomRenderTexture& custom = Manager().Register(*NewTarget(64, 64), settings);
        EXPECT_EQ(&custom, &Manager().Register(custom.GetTexture(), settings)) << "registered once";
        // Dropping the log here leaves only the calls of the frame under test.
        m_Device.ClearLog();
        Manager().Update(false);
        EXPECT_EQ(1, Clears("0.25"));
        EXPECT_EQ((std::vector<int>{96, 24}), Draws());
        // One update although Register was called twice: the repeated call must not queue another.
        EXPECT_EQ(1, custom.GetUpdateCount());
        EXPECT_TRUE(custom.GetTexture().IsCreated());

        // Once a frame: the time manager's frame has not moved.
        m_Device.ClearLog();
        Manager().QueueUpdate(custom, 2);
        Manager().Update(false);
        // The skipped call must leave both requests in the queue, since the forced call after it
        // is expected to run them.
        EXPECT_TRUE(Draws().empty());
        Manager().Update(true);
        EXPECT_EQ((std::vector<int>{96, 24, 96, 24}), Draws()) << "one entry per requested update";
        // One update from registration and two from the request.
        EXPECT_EQ(3, custom.GetUpdateCount());
        EXPECT_EQ(0, Clears("0.25")) << "initialised only once";
    }

    // Follows the second buffer through its life: made during the first frame, kept while the size
    // stays the same, and dropped after the setting is switched off.
    TEST_F(CustomRenderTextureTest, DoubleBufferingKeepsASecondBufferWhileAsked)
    {
        CustomRenderTextureSettings settings;
        settings.material = m_Material;
        settings.doubleBuffered = true;
        settings.zones = {Zone(0.5f, 0.5f, 0.5f, 0.5f), Zone(0.2f, 0.2f, 0.1f, 0.1f, -1, true)};
        RenderTexture* target = NewTarget(32, 16);
        CustomRenderTexture& custom = Manager().Register(*target, settings);
        m_Device.ClearLog();
        Manager().Update(true);
        RenderTexture* second = custom.GetSecondBufferObject();
        ASSERT_NE(nullptr, second);
        EXPECT_STREQ("Custom_2", second->GetName());
        EXPECT_EQ(32, second->GetRenderTextureDesc().width);
        EXPECT_EQ(second, Manager().GetSecondBuffer(custom));
        EXPECT_EQ((std::vector<int>{6, 6}), Draws()) << "the swapping zone starts its own batch";
        // Both buffers initialised: the second one and the texture itself.
        EXPECT_EQ(2, Clears("color="));

        // The same size keeps the buffer; switching double buffering off drops it the next frame.
        Manager().Update(true);
        EXPECT_EQ(second, custom.GetSecondBufferObject());
        settings.doubleBuffered = false;
        // Changing the settings does not release the buffer by itself; the update that follows
        // does.
        custom.SetSettings(settings);
        Manager().Update(true);
        EXPECT_EQ(nullptr, custom.GetSecondBufferObject());
        // Without a second buffer the draws go straight to the texture, so the texture is what the
        // manager must return.
        EXPECT_EQ(target, Manager().GetSecondBuffer(custom));
    }

    // Three textures share one frame, each for a rule of its own, and the player loop's step is
    // then tried with the same cube target.
    TEST_F(CustomRenderTextureTest, ModesFacesAndTheLoopStep)
    {
        // A periodic texture ignores requests and waits for its period.
        CustomRenderTextureSettings periodic;
        periodic.material = m_Material;
        periodic.updateMode = CustomTextureUpdateMode::kPeriodic;
        periodic.updatePeriod = 0.5f;
        CustomRenderTexture& timed = Manager().Register(*NewTarget(8, 8), periodic);
        // Besides these three, registration has queued one update; none of the four may run before
        // the half second is up.
        Manager().QueueUpdate(timed, 3);
        // A cube draws only the faces of its mask; its update still counts.
        CustomRenderTextureSettings cube;
        cube.material = m_Material;
        // Bits 0 and 1 select two faces, so one update makes two draws of six vertices.
        cube.cubemapFaceMask = 0x3;
        RenderTexture* cubeTarget = NewTarget(8, 8, kTexDimCUBE);
        CustomRenderTexture& faces = Manager().Register(*cubeTarget, cube);
        // Never initialised by the manager on its own.
        CustomRenderTextureSettings onDemand;
        // This texture has no material, so it adds no draws; its colour is unique in the test, so
        // a clear would betray an initialisation.
        onDemand.initMode = CustomTextureInitMode::kOnDemand;
        onDemand.initColor = ColorRGBAf(0.125f, 0, 0, 1);
        Manager().Register(*NewTarget(8, 8), onDemand);

        m_Device.ClearLog();
        Manager().Update(true);
        EXPECT_EQ(0, timed.GetUpdateCount());
        EXPECT_EQ(1, faces.GetUpdateCount());
        // Both draws belong to the cube, since the periodic texture is still waiting.
        EXPECT_EQ((std::vector<int>{6, 6}), Draws());
        EXPECT_EQ(0, Clears("0.125"));

        // The player loop's step reaches the manager through its seam.
        ScopedService<CustomRenderTextureService> service(nullptr);
        // The service starts out empty, so the check that follows proves that this call filled it.
        RegisterCustomRenderTextures();
        ASSERT_FALSE(CustomRenderTextureService::IsNull());
        // This frame ran already (forced): the step's own call waits for the next frame.
        Manager().QueueUpdate(faces, 1);
        CustomRenderTextureService::Get().UpdateCustomRenderTextures();
        // The count stays at 1 with a request pending, because the step's call is not forced and
        // this frame has already run.
        EXPECT_EQ(1, faces.GetUpdateCount());
        // The manager owns the record, so the reference held in `faces` must not be used from here
        // on.
        Manager().Unregister(*cubeTarget);
        EXPECT_EQ(nullptr, Manager().Find(cubeTarget));
        // A manager that has not run this frame runs from the step.
        CustomRenderTextureManager::Destroy();
        CustomRenderTextureManager::Create();
        CustomRenderTexture& fresh = Manager().Register(*cubeTarget, cube);
        // The step was registered while the first manager existed, so it has to look up the
        // current one when it is called.
        CustomRenderTextureService::Get().UpdateCustomRenderTextures();
        EXPECT_EQ(1, fresh.GetUpdateCount());
    }

    // The two textures use different zone counts so that the log shows their order: 6 vertices can
    // only be the source and 12 only the reader.
    TEST_F(CustomRenderTextureTest, ATextureThatReadsAnotherIsUpdatedAfterIt)
    {
        RenderTexture* sourceTarget = NewTarget(8, 8);
        // The reader needs a material of its own; setting the texture on the shared one would make
        // the source read itself.
        Material* reader = Material::CreateMaterialFromShader(m_Material->GetShader(), 0);
        m_Objects.push_back(reader);
        reader->SetTexture(FastPropertyName("_MainTex"), sourceTarget->GetInstanceID());
        CustomRenderTextureSettings readerSettings;
        readerSettings.material = reader;
        readerSettings.zones = {Zone(0.5f, 0.5f, 1, 1), Zone(0.5f, 0.5f, 1, 1)};
        // Registered (and queued) first, it still comes after the texture it reads.
        CustomRenderTexture& readerTexture = Manager().Register(*NewTarget(8, 8), readerSettings);
        CustomRenderTextureSettings sourceSettings;
        sourceSettings.material = m_Material;
        CustomRenderTexture& source = Manager().Register(*sourceTarget, sourceSettings);
        // The reader's dependency is found once the source is registered and its material checked.
        Manager().MaterialChanged(readerTexture);
        m_Device.ClearLog();
        Manager().Update(true);
        EXPECT_EQ(1u, readerTexture.GetDependencies().count(sourceTarget->GetInstanceID()));
        EXPECT_TRUE(source.GetDependencies().empty());
        EXPECT_EQ((std::vector<int>{6, 12}), Draws()) << "the source's one zone, then the reader's two";
    }

} // namespace
