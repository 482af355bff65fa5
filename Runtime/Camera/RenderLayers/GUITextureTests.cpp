// The geometry and properties of a GUI texture draw: the quad and the nine-slice grid,
// pixel snapping, and the corner radii and outline widths handed to the material.
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Holds pixel snapping on for one test. The snap matrices and target size are process state,
    // so a size left set would move the coordinates of whatever runs later in the same process.
    struct SnapScope
    {
        explicit SnapScope(const Vector2f& size)
        {
            // With identity matrices GUI space is clip space, -1 to 1 on both axes, so expected
            // pixels can be worked out by hand.
            SetGUIPixelSnapMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
            SetGUIPixelSnapScreenSize(size);
        }
        ~SnapScope()
        {
            // A size of (0, 0) turns snapping off. As a destructor this also runs when a failed
            // ASSERT leaves the test early.
            SetGUIPixelSnapScreenSize(Vector2f(0, 0));
            SetGUIPixelSnapMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
        }
    };

    TEST(GUITextureGeometry, BordersChooseBetweenAQuadAndANineSliceGrid)
    {
        struct Case
        {
            int32_t left, right, top, bottom;
            size_t vertices, indices;
        };
        // One border on a single side is enough for the grid, and the test is "not 0", so -2
        // counts too. The grid has 4 x 4 = 16 vertices and 9 cells of 6 indices, 54 in all.
        const Case cases[] = {{0, 0, 0, 0, 4, 6}, {1, 0, 0, 0, 16, 54}, {0, 0, 0, -2, 16, 54}, {2, 2, 2, 2, 16, 54}};
        for (const Case& c : cases)
        {
            std::vector<GUITextureVertex> vertices;
            std::vector<uint16_t> indices;
            BuildGUITextureGeometry(Rectf(10, 20, 30, 40), Vector2f(0.125f, 0.25f), Vector2f(1, 1), Rectf(0, 0, 1, 1),
                                    c.left, c.right, c.top, c.bottom, ColorRGBA32(1, 2, 3, 4), vertices, indices);
            EXPECT_EQ(c.vertices, vertices.size()) << c.left << c.right << c.top << c.bottom;
            EXPECT_EQ(c.indices, indices.size());
            for (uint16_t i : indices)
                EXPECT_LT(i, vertices.size());
            for (const GUITextureVertex& v : vertices)
                EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), v.color);
        }
    }

    TEST(GUITextureGeometry, TheBottomEdgeTakesTheSourceRectsLowerV)
    {
        std::vector<GUITextureVertex> v;
        std::vector<uint16_t> i;
        // The source rectangle spans u 0.25 to 0.75 and v 0.5 to 0.75. GUI y grows downwards while
        // v grows upwards, so the bottom edge at y = 20 + 40 = 60 pairs with v = 0.5 and the top
        // edge at y = 20 with v = 0.75.
        BuildGUITextureGeometry(Rectf(10, 20, 30, 40), Vector2f(1, 1), Vector2f(1, 1), Rectf(0.25f, 0.5f, 0.5f, 0.25f),
                                0, 0, 0, 0, ColorRGBA32(), v, i);
        // Fatal on a mismatch, because the checks below index the vertices directly.
        ASSERT_EQ(4u, v.size());
        // (x, bottom) (right, bottom) (x, y) (right, y)
        EXPECT_FLOAT_EQ(10, v[0].x);
        EXPECT_FLOAT_EQ(60, v[0].y);
        EXPECT_FLOAT_EQ(0.25f, v[0].u);
        EXPECT_FLOAT_EQ(0.5f, v[0].v);
        EXPECT_FLOAT_EQ(40, v[3].x);
        EXPECT_FLOAT_EQ(20, v[3].y);
        EXPECT_FLOAT_EQ(0.75f, v[3].u);
        EXPECT_FLOAT_EQ(0.75f, v[3].v);
        // Both triangles share the diagonal from vertex 1 to vertex 2.
        EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3}), i);
    }

    TEST(GUITextureGeometry, BorderCellsKeepTheirTexelsAndPixels)
    {
        std::vector<GUITextureVertex> v;
        std::vector<uint16_t> i;
        // An 8 x 8 texture (texel 1/8) with 2-texel borders into a 100 x 50 rectangle.
        BuildGUITextureGeometry(Rectf(0, 0, 100, 50), Vector2f(0.125f, 0.125f), Vector2f(1, 1), Rectf(0, 0, 1, 1), 2, 2,
                                2, 2, ColorRGBA32(), v, i);
        ASSERT_EQ(16u, v.size());
        // Row 1 column 1: the inner corner above the bottom-left border cell.
        EXPECT_FLOAT_EQ(2, v[5].x);
        // Vertices run row by row from the bottom, four to a row, so row 1 column 1 is index 5.
        // Its y is 50 - 2 = 48, and its u and v are 2 texels of 1/8, 0.25.
        EXPECT_FLOAT_EQ(48, v[5].y);
        EXPECT_FLOAT_EQ(0.25f, v[5].u);
        EXPECT_FLOAT_EQ(0.25f, v[5].v);
        // Row 2 column 2.
        EXPECT_FLOAT_EQ(98, v[10].x);
        // Two pixels in from the far edges: x = 100 - 2 = 98, y = 2, and u and v = 1 - 0.25 =
        // 0.75.
        EXPECT_FLOAT_EQ(2, v[10].y);
        EXPECT_FLOAT_EQ(0.75f, v[10].u);
        EXPECT_FLOAT_EQ(0.75f, v[10].v);
        // The first cell's two triangles.
        EXPECT_EQ((std::vector<uint16_t>{0, 4, 1, 1, 4, 5}), std::vector<uint16_t>(i.begin(), i.begin() + 6));
    }

    TEST(GUITextureSnap, PointsSnapToPixelsOnlyWithATargetSize)
    {
        // Has to come before the scope below: without a target size the point comes back exactly
        // as given.
        EXPECT_EQ(Vector2f(0.013f, 0), SnapGUIPointToPixels(Vector2f(0.013f, 0)));
        SnapScope scope(Vector2f(100, 100));
        Vector2f pixel;
        // In pixels x is (0.013 + 1) / 2 * 100 = 50.65, which snaps to 51, and 51 maps back to 51
        // / 100 * 2 - 1 = 0.02. A y of 0 is already on pixel 50 and stays put.
        const Vector2f snapped = SnapGUIPointToPixels(Vector2f(0.013f, 0), &pixel);
        EXPECT_EQ(Vector2f(51, 50), pixel);
        EXPECT_NEAR(0.02f, snapped.x, 1e-6f);
        EXPECT_NEAR(0.0f, snapped.y, 1e-6f);
        Rectf pixels;
        // The right edge, 0.513, falls at 75.65 and so on pixel 76, which agrees with a left edge
        // of 51 and a width of 25.
        const Rectf r = SnapGUIRectToPixels(Rectf(0.013f, 0, 0.5f, 0.5f), &pixels);
        EXPECT_NEAR(0.02f, r.x, 1e-6f);
        EXPECT_EQ(Rectf(51, 50, 25, 25), pixels);
    }

    TEST(GUITextureProperties, RadiiAndOutlinesAreLimitedByTheRectangle)
    {
        struct Case
        {
            Rectf rect;
            Vector4f widths, radii, wantRadii, wantWidths;
        };
        // Radii are held between 0 and half the shorter side: for 40 x 10, 100 becomes 5 and -5
        // becomes 0. Widths that are all 0 become the full size, 40 and 10. Other widths are held
        // between 0 and the side less the radius: with radius 4, 50 becomes 36 across and 6 down,
        // and -1 becomes 0.
        const Case cases[] = {
            {Rectf(0, 0, 40, 10), Vector4f(0, 0, 0, 0), Vector4f(100, -5, 3, 3), Vector4f(5, 0, 3, 3),
             Vector4f(40, 10, 40, 10)},
            {Rectf(0, 0, 40, 10), Vector4f(2, 2, 2, 2), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0),
             Vector4f(2, 2, 2, 2)},
            {Rectf(0, 0, 40, 10), Vector4f(-1, 50, 50, 50), Vector4f(4, 4, 4, 4), Vector4f(4, 4, 4, 4),
             Vector4f(0, 6, 36, 6)},
        };
        for (const Case& c : cases)
        {
            const Vector4f radii = GUITextureCornerRadiuses(c.rect, c.radii);
            EXPECT_EQ(c.wantRadii, radii);
            // The widths are worked out from the limited radii, not from the raw ones of the case.
            EXPECT_EQ(c.wantWidths, GUITextureBorderWidths(c.rect, c.widths, radii));
        }
    }

    // Only a padded 2D texture samples part of its device texture: not one padded on purpose
    // (usage mode 6), not a cube; with mips, both sizes are taken at the texture quality's level.
    TEST(GUITextureProperties, MainTexScaleCoversTheDataOfAPadded2DTextureOnly)
    {
        struct Case
        {
            const char* name;
            GUITextureSizes sizes;
            int textureQuality;
            Vector4f want;
        };
        const auto sizes = [](int dw, int dh, int gw, int gh, bool is2D, int usage, int mips)
        {
            GUITextureSizes s;
            s.dataWidth = dw;
            s.dataHeight = dh;
            s.gpuWidth = gw;
            s.gpuHeight = gh;
            s.is2D = is2D;
            s.usageMode = usage;
            s.mipCount = mips;
            return s;
        };
        // Data with power-of-two sides counts as unpadded even when the device size is larger.
        // With a single mip the quality is ignored. Halving 100 x 60 in 128 x 64 leaves the ratios
        // unchanged; the last case tells the levels apart: at level 3, 60 and 64 become 7 and 8,
        // while 3 and 4 both drop to 0 and are raised to 1.
        const Case cases[] = {
            {"power of two", sizes(128, 64, 256, 128, true, 0, 1), 0, Vector4f(1, 1, 0, 0)},
            {"not padded", sizes(100, 60, 100, 60, true, 0, 1), 0, Vector4f(1, 1, 0, 0)},
            {"padded, one mip", sizes(100, 60, 128, 64, true, 0, 1), 1, Vector4f(100.0f / 128, 60.0f / 64, 0, 0)},
            {"padded with mips at half quality", sizes(100, 60, 128, 64, true, 0, 7), 1,
             Vector4f(50.0f / 64, 30.0f / 32, 0, 0)},
            {"padded on purpose", sizes(100, 60, 128, 64, true, 6, 1), 0, Vector4f(1, 1, 0, 0)},
            {"a padded cube", sizes(100, 60, 128, 64, false, 0, 1), 0, Vector4f(1, 1, 0, 0)},
            {"a level below one texel", sizes(3, 60, 4, 64, true, 0, 7), 3, Vector4f(1, 7.0f / 8, 0, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Exact comparison works because the divisors are powers of two, so the quotients have
            // no rounding error.
            EXPECT_EQ(c.want, GUITextureMainTexScaleOffset(c.sizes, c.textureQuality));
        }
    }
    // The managed draw hands any float colour over: a NaN channel is packed as 0 like every
    // other conversion to bytes, not cast (undefined, and caught by the sanitizer build).
    TEST(GUITextureInternalCall, ANaNColourChannelIsPackedWithoutACastOfTheNaN)
    {
        // Must precede the lookup by name below.
        RegisterGUITextureInternalCalls();
        using DrawTexture = void (*)(DrawTextureArguments*);
        // The cast is unchecked, so the function type here has to match the registered call's
        // signature.
        auto draw = reinterpret_cast<DrawTexture>(
            const_cast<void*>(ScriptingRuntime::ResolveInternalCall("KolviEngine.Graphics::Internal_DrawTexture")));
        ASSERT_NE(draw, nullptr);
        // Value initialisation leaves the texture and material null and the borders and pass 0.
        DrawTextureArguments args{};
        args.screenRect = Rectf(0, 0, 4, 4);
        args.sourceRect = Rectf(0, 0, 1, 1);
        // NaNs of both signs are passed, since a NaN fails every ordered comparison and can slip
        // through a clamp written with them.
        args.color = ColorRGBAf(std::nanf(""), 0.5f, -std::nanf(""), 1.0f);
        GfxLogCapture log;
        // No texture: the draw reaches its null check after the colour was packed.
        draw(&args);
        EXPECT_EQ(log.Count("DrawGUITexture: texture is null"), 1);
    }

} // namespace
