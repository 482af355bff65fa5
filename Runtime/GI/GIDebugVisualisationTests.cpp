/*
 * Checks the sizing, the decoding and the drawing of the GI debug views. The first two tests are
 * tables of inputs with their expected results and touch no device themselves. The drawing test
 * runs in a fixture that puts a counting null device in place of both global devices, so a draw
 * shows up in a counter and a state change as a difference from what the test had set.
 */
#include "Runtime/GI/GIDebugVisualisation.h"

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(GIDebugViews, DrawnSizeFitsTheScreenOrKeepsTheTexture)
{
    struct Case
    {
        int32_t w, h, screenW, screenH;
        float scale;
        int32_t expectedW, expectedH;
    };
    // The expected sizes leave 10 pixels of the screen free: 1034 - 10 = 1024 wide makes a 2:1
    // texture 512 high, and 778 - 10 = 768 high makes a 1:2 texture 384 wide. Scale 0.5 halves the
    // first result, and scale 0 keeps the texture's own size even on a smaller screen.
    const Case cases[] = {
        {256, 128, 1034, 778, 1.0f, 1024, 512},                                    // wide: the screen's width rules
        {128, 256, 1034, 778, 1.0f, 384, 768},                                     // tall: the height rules
        {256, 128, 1034, 778, 0.5f, 512, 256},  {64, 64, 1034, 778, 0.0f, 64, 64}, // unscaled
        {64, 64, 8, 8, 0.0f, 64, 64},
    };
    for (const Case& c : cases)
    {
        const GIDebugViewRect size = ComputeGIDebugViewSize(c.w, c.h, c.screenW, c.screenH, c.scale);
        EXPECT_EQ(c.expectedW, size.width) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(c.expectedH, size.height) << c.w << "x" << c.h << " at " << c.scale;
    }
}

TEST(GIDebugViews, DecodeByTextureType)
{
    // The four components of baked differ, so a decode that passes the caller's vector through
    // can't be mistaken for a fixed one.
    const Vector4f baked(2, 3, 4, 5), plain(-1, 1, 0, 0);
    struct Case
    {
        GITextureType type;
        bool rgb9e5, gamma;
        Vector4f decode;
        float toLinear, staticUV1;
    };
    // Irradiance has three rows because its result depends on both flags: rgb9e5 swaps the (5, 1)
    // decode for the plain one, and without it the linear conversion follows gamma.
    const Case cases[] = {
        {kGITextureBaked, true, true, baked, 0, 1},
        {kGITextureIrradiance, false, false, Vector4f(5, 1, 0, 0), 0, 0},
        {kGITextureIrradiance, false, true, Vector4f(5, 1, 0, 0), 1, 0},
        {kGITextureIrradiance, true, false, plain, 0, 0},
        {kGITextureEmissive, true, true, plain, 1, 0},
        {kGITextureBakedDirectional, true, true, plain, 0, 1},
        {kGITextureBakedLightmapCulling, true, true, plain, 0, 1},
        {kGITextureAlbedo, true, true, plain, 0, 0},
        {kGITextureInputWorkspace, true, true, plain, 0, 0},
    };
    for (const Case& c : cases)
    {
        const GIDebugDecode decode = GetGIDebugDecode(c.type, baked, c.rgb9e5, c.gamma);
        EXPECT_EQ(c.decode, decode.decodeHDR) << int(c.type);
        EXPECT_EQ(c.toLinear, decode.convertToLinearSpace) << int(c.type);
        EXPECT_EQ(c.staticUV1, decode.staticUV1) << int(c.type);
    }
}

namespace
{
    // Counts immediate-mode draws and keeps the last viewport.
    class RecordingDevice : public GfxDeviceNull
    {
      public:
        RecordingDevice() : GfxDeviceNull(kMemGfxDevice) {}
        void ImmediateBegin(GfxPrimitiveType, uint32_t) override { ++begins; }
        void ImmediateVertex(float, float, float) override { ++vertices; }
        void ImmediateEnd() override {}
        int begins = 0, vertices = 0;
    };

    class GIDebugDrawTest : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            RegisterTextureClasses();
            GetManagerContext().InitializeClasses();
            // Both pointers are saved before either is replaced, so that TearDown can put back
            // exactly what was there.
            m_Previous = GetGfxDeviceUnchecked();
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The globals must stop pointing at m_Device here, since it is a member and dies with
            // the fixture. The base class then tears down with the earlier devices in place.
            SetGfxDevice(m_Previous);
            SetRealGfxDevice(m_PreviousReal);
            LightingTest::Fixture::TearDown();
        }
        RecordingDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
    };

    // Without the debug shaders nothing is drawn, nothing is logged, and the device's state is
    // given back as it was.
    TEST_F(GIDebugDrawTest, MissingShadersDrawNothingAndRestoreTheDevice)
    {
        LightingTest::LogCapture log;
        // An unusual viewport and a translated world matrix make a reset to defaults visible as
        // well as a leftover change.
        m_Device.SetViewport(RectInt(1, 2, 30, 40));
        Matrix4x4f world;
        world.SetTranslate(Vector3f(1, 2, 3));
        m_Device.SetWorldMatrix(world);
        DrawGIDebugBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        Texture2D* texture = Object::Produce<Texture2D>();
        DrawGIDebugTextureView(*texture, nullptr, kGITextureIrradiance, 1.0f);
        EXPECT_EQ(0, m_Device.begins);
        EXPECT_EQ(RectInt(1, 2, 30, 40), m_Device.GetViewport());
        EXPECT_EQ(0, std::memcmp(&world, &m_Device.GetWorldMatrix(), sizeof(world)));
        EXPECT_EQ(0u, log.Count(""));
        Object::DestroyAndFree(texture);
    }

} // namespace
