/*
 * Checks the generated sprite meshes by running the real prepare and job stages and reading
 * vertices and indices back from the target. The fixture builds sprites from pixel sizes, and
 * Generate hides the difference between a scheduled mesh and the single-quad fallback, reporting
 * it through a flag. The cases cover sliced sections, cut and adaptive tiles, flipped atlas
 * packing, negative draw sizes and areas that are empty or too large. Expected numbers follow from
 * 100 pixels per unit unless a test sets another scale.
 */
#include "Runtime/2D/SpriteTiling/SpriteTiling.h"

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/TextureTestFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

class SpriteTilingTest : public TextureTest
{
  protected:
    // The sprite class is registered after the base set-up and before any test calls NewSprite,
    // which produces objects of that class.
    void SetUp() override
    {
        TextureTest::SetUp();
        RegisterSpriteClass();
    }
    void TearDown() override
    {
        // Sprites are destroyed while the base fixture is still up, since they may point to a
        // texture made through it.
        for (Sprite* sprite : m_Sprites)
            Object::DestroyAndFree(sprite);
        TextureTest::TearDown();
    }

    // width x height pixels, 100 pixels per unit, a border of `border` pixels on every side.
    Sprite* NewSprite(float width, float height, float border, Vector2f pivot)
    {
        Sprite* sprite = Object::Produce<Sprite>();
        sprite->SetRect(Rectf(0, 0, width, height));
        sprite->SetPivot(pivot);
        sprite->SetBorder(Vector4f(border, border, border, border));
        sprite->GetRenderData().textureRect = Rectf(0, 0, width, height);
        // The fixture keeps the sprite for destruction in TearDown, so tests must not free the
        // pointer they get.
        m_Sprites.push_back(sprite);
        return sprite;
    }

    struct Vertex
    {
        float x, y, u, v;
    };
    struct Geometry
    {
        bool prepared = false;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
    };

    // Prepares, runs the job and reads the mesh back.
    static Geometry Generate(const Sprite& sprite, Vector2f drawSize, int32_t mode, bool adaptive = false,
                             float threshold = 0.5f)
    {
        Geometry out;
        SharedMeshData* target = SharedMeshData::Create(kMemDefault);
        // The extra reference belongs to the record: the fallback releases it inside
        // PrepareSpriteTiling, otherwise the job does. The first one keeps the mesh alive for
        // reading and is dropped at the end, so the count balances on both paths.
        target->Retain();
        SpriteTilingData data;
        out.prepared = PrepareSpriteTiling(target, drawSize, mode, adaptive, sprite, data, threshold);
        if (out.prepared)
        {
            JobFence fence;
            EXPECT_TRUE(ScheduleSpriteTilingJob(fence, mode, data));
            // The worker writes the mesh, so it may not be read until the fence is complete.
            CompleteFence(fence);
        }
        VertexData& vertices = target->vertexData;
        const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
        const ChannelInfo& uv = vertices.GetChannel(kShaderChannelTexCoord0);
        for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i)
        {
            float p[3], t[2];
            // Goes through the channel's offset and the stream's stride, so the check holds for
            // interleaved and for separate streams.
            std::memcpy(p,
                        vertices.GetDataPtr() + vertices.GetStream(position.stream).offset + position.offset +
                            size_t(i) * vertices.GetStream(position.stream).stride,
                        sizeof(p));
            std::memcpy(t,
                        vertices.GetDataPtr() + vertices.GetStream(uv.stream).offset + uv.offset +
                            size_t(i) * vertices.GetStream(uv.stream).stride,
                        sizeof(t));
            EXPECT_EQ(p[2], 0.0f);
            out.vertices.push_back({p[0], p[1], t[0], t[1]});
        }
        out.indices.resize(target->indexBuffer.size() / 2);
        std::memcpy(out.indices.data(), target->indexBuffer.data(), out.indices.size() * 2);
        EXPECT_EQ(target->subMeshes.size(), 1u);
        if (!target->subMeshes.empty())
        {
            EXPECT_EQ(target->subMeshes[0].indexCount, out.indices.size());
        }
        target->Release();
        return out;
    }

    std::vector<Sprite*> m_Sprites;
};

// The sprite is 0.64 units wide with borders of 0.1. Over 2 units the middle gets 2 - 0.2 = 1.8.
// Over 0.1 units the borders are halved to 0.05 and the middle column vanishes, which leaves 2 x 3
// = 6 quads instead of 9.
TEST_F(SpriteTilingTest, SlicedSpritesCutIntoTheirSections)
{
    struct Case
    {
        const char* what;
        Vector2f drawSize;
        std::vector<float> columns; // geometry widths, left to right
        std::vector<float> rows;    // geometry heights, bottom to top
    } const cases[] = {
        {"borders fit", Vector2f(2, 1), {0.1f, 1.8f, 0.1f}, {0.1f, 0.8f, 0.1f}},
        {"borders squeezed, no middle column", Vector2f(0.1f, 1), {0.05f, 0.05f}, {0.1f, 0.8f, 0.1f}},
    };
    Sprite* sprite = NewSprite(64, 64, 10, Vector2f(0.5f, 0.5f));
    for (const Case& c : cases)
    {
        const Geometry g = Generate(*sprite, c.drawSize, kSpriteDrawModeSliced);
        ASSERT_TRUE(g.prepared) << c.what;
        const size_t quads = c.columns.size() * c.rows.size();
        ASSERT_EQ(g.vertices.size(), 4 * quads) << c.what;
        ASSERT_EQ(g.indices.size(), 6 * quads) << c.what;
        // The pivot sits at the origin: the area starts at -drawSize / 2.
        float y = -c.drawSize.y / 2;
        size_t q = 0;
        // Walks rows from the bottom and columns from the left, the order in which the sections
        // are emitted, so q matches the quad's place in the buffers.
        for (float height : c.rows)
        {
            float x = -c.drawSize.x / 2;
            for (float width : c.columns)
            {
                // Corners 0 and 2 are lower-left and upper-right, enough to fix the rectangle of
                // an axis-aligned quad.
                const Vertex* v = &g.vertices[4 * q];
                EXPECT_NEAR(v[0].x, x, 1e-5f) << c.what << " quad " << q;
                EXPECT_NEAR(v[0].y, y, 1e-5f) << c.what << " quad " << q;
                EXPECT_NEAR(v[2].x, x + width, 1e-5f) << c.what << " quad " << q;
                EXPECT_NEAR(v[2].y, y + height, 1e-5f) << c.what << " quad " << q;
                const uint16_t b = uint16_t(4 * q);
                EXPECT_EQ(
                    std::vector<uint16_t>(g.indices.begin() + long(6 * q), g.indices.begin() + long(6 * q + 6)),
                    (std::vector<uint16_t>{b, uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2)}));
                x += width;
                ++q;
            }
            y += height;
        }
    }
}

TEST_F(SpriteTilingTest, TiledSpritesRepeatAndCutTheLastTile)
{
    // One section 0.44 units wide repeated over 1 unit: two whole tiles and 0.12 of a third.
    Sprite* sprite = NewSprite(44, 44, 0, Vector2f(0, 0));
    const Geometry g = Generate(*sprite, Vector2f(1.0f, 0.44f), kSpriteDrawModeTiled);
    ASSERT_TRUE(g.prepared);
    ASSERT_EQ(g.vertices.size(), 12u);
    const float u0 = g.vertices[0].u, u1 = g.vertices[1].u;
    // Vertex 4 starts the second tile; 8 and 9 are the lower corners of the third, which is cut to
    // 1 - 0.88 = 0.12.
    EXPECT_NEAR(g.vertices[4].x, 0.44f, 1e-5f);
    EXPECT_NEAR(g.vertices[9].x - g.vertices[8].x, 0.12f, 1e-5f);
    // The cut tile has to show the same share of the texture as of its width, about 0.27, or its
    // pixels would look squeezed.
    EXPECT_NEAR((g.vertices[9].u - g.vertices[8].u) / (u1 - u0), 0.12f / 0.44f, 1e-4f);

    // Adaptive: the fraction is compared with the threshold times the section's size.
    struct Case
    {
        float n;
        float tiles;
    } const cases[] = {{2.4f, 2}, {2.6f, 3}, {0.3f, 1}};
    // At threshold 0.5, 2.4 drops its 0.4 and 2.6 rounds up to 3, while 0.3 is raised to the
    // minimum of one tile. The section is counted directly, so no sprite or mesh is involved.
    for (const Case& c : cases)
    {
        TilingSection section;
        section.textureSize = Vector2f(1, 1);
        section.geometrySize = Vector2f(c.n, 1);
        uint32_t vertices = 0, indices = 0;
        CountTilingGeometry(0.5f, kSpriteDrawModeTiled, true, &section, 1, vertices, indices);
        EXPECT_EQ(vertices, uint32_t(4 * c.tiles)) << c.n;
        EXPECT_EQ(indices, uint32_t(6 * c.tiles)) << c.n;
    }
}

TEST_F(SpriteTilingTest, PackedSpritesTileWithTheirAtlasPlaceAndPackingFlip)
{
    // A 32 x 16 pixel sprite packed at (40, 8) of a 128 x 64 atlas: every tile shows the
    // sprite the right way round, whatever flip the packer stored it with.
    struct Case
    {
        uint32_t packing;
        float left, right, bottom, top; // u at the tile's left and right ends, v at its bottom and top
    } const cases[] = {
        {kSpritePackingRotationNone, 40, 72, 8, 24},
        {kSpritePackingRotationFlipHorizontal, 72, 40, 8, 24},
        {kSpritePackingRotationFlipVertical, 40, 72, 24, 8},
        {kSpritePackingRotationRotate180, 72, 40, 24, 8},
    };
    Texture2D* atlas = NewTexture2D(128, 64, kTexFormatRGBA32);
    for (const Case& c : cases)
    {
        Sprite* sprite = NewSprite(32, 16, 0, Vector2f(0.5f, 0.5f));
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.texture = atlas;
        rd.textureRect = Rectf(40, 8, 32, 16);
        // Scale and offset from units to atlas pixels for each axis. The sprite spans -0.16 to
        // 0.16 across its centre pivot, so x gives -16 + 56 = 40 up to 72, and y gives -8 + 16 = 8
        // up to 24.
        rd.uvTransform = Vector4f(100, 40 + 16, 100, 8 + 8);
        // Replaces the rotation bits and keeps the other settings packed into the same word.
        rd.settingsRaw =
            (rd.settingsRaw & ~uint32_t(kSpritePackingRotationMask)) | (c.packing << kSpritePackingRotationShift);
        for (int32_t mode : {kSpriteDrawModeSliced, kSpriteDrawModeTiled})
        {
            // Two sprite widths: one stretched quad sliced, two whole tiles tiled.
            const Geometry g = Generate(*sprite, Vector2f(0.64f, 0.16f), mode);
            ASSERT_TRUE(g.prepared);
            ASSERT_EQ(g.vertices.size(), mode == kSpriteDrawModeTiled ? 8u : 4u);
            // Each tile is compared with the same four ends, so a flip applied across the whole
            // area rather than per tile would fail in tiled mode.
            for (size_t q = 0; q < g.vertices.size() / 4; ++q)
            {
                const Vertex* v = &g.vertices[4 * q]; // lower-left, lower-right, upper-right, upper-left
                EXPECT_NEAR(v[0].u, c.left / 128, 1e-5f) << "packing " << c.packing << " mode " << mode;
                EXPECT_NEAR(v[1].u, c.right / 128, 1e-5f) << "packing " << c.packing << " mode " << mode;
                EXPECT_NEAR(v[0].v, c.bottom / 64, 1e-5f) << "packing " << c.packing << " mode " << mode;
                EXPECT_NEAR(v[2].v, c.top / 64, 1e-5f) << "packing " << c.packing << " mode " << mode;
            }
        }
    }
}

// With the pivot at zero the origin is 0 and the area extends to the left. All nine sections
// remain, giving 36 vertices, and u still rises from left to right.
TEST_F(SpriteTilingTest, MirroredAreasKeepTheTextureUnmirrored)
{
    Sprite* sprite = NewSprite(64, 64, 10, Vector2f(0, 0));
    const Geometry g = Generate(*sprite, Vector2f(-2, 1), kSpriteDrawModeSliced);
    ASSERT_TRUE(g.prepared);
    ASSERT_EQ(g.vertices.size(), 36u);
    // The area spans x from -2 to 0; the left border section stays at its left end.
    EXPECT_NEAR(g.vertices[0].x, -2.0f, 1e-5f);
    EXPECT_NEAR(g.vertices[1].x, -1.9f, 1e-5f);
    EXPECT_LT(g.vertices[0].u, g.vertices[1].u);
}

namespace
{
    // The log callback is a plain function with no state of its own, so it collects into this
    // global, which the test clears before use.
    std::vector<std::string> g_TilingLogFiles;
    void CollectTilingLogFile(const LogEntry& entry, LogType, bool)
    {
        g_TilingLogFiles.push_back(entry.file);
    }
} // namespace

// An empty area produces no sections and falls back silently. At 300 x 300 units the one-unit
// sprite needs 90000 tiles, or 360000 vertices, so the fallback comes with one error.
TEST_F(SpriteTilingTest, EmptyOrHugeAreasFallBackToOneQuad)
{
    // One unit square: 10 pixels at 10 pixels per unit.
    Sprite* sprite = NewSprite(10, 10, 0, Vector2f(0.5f, 0.5f));
    sprite->SetPixelsToUnits(10);
    struct Case
    {
        const char* what;
        Vector2f drawSize;
        int errors;
    } const cases[] = {
        {"nothing to draw", Vector2f(0, 0), 0},
        {"more than 65,534 vertices", Vector2f(300, 300), 1},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so the check after the loop sees the messages of the last case.
        // The huge area has to stay last in the table.
        log.Clear();
        const Geometry g = Generate(*sprite, c.drawSize, kSpriteDrawModeTiled);
        EXPECT_FALSE(g.prepared) << c.what;
        ASSERT_EQ(g.vertices.size(), 4u) << c.what;
        EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 3, 1, 2, 3})) << c.what;
        EXPECT_EQ(log.Count("Cannot generate 9 slice most likely because the size is too big"), c.errors) << c.what;
        // The fallback quad numbers its corners differently, but 0 and 2 are still opposite, so
        // their distance in x is the full draw width.
        EXPECT_NEAR(g.vertices[2].x - g.vertices[0].x, c.drawSize.x, 1e-4f) << c.what;
    }
    // The huge area's message names both counts: 300 x 300 tiles.
    EXPECT_EQ(log.Count("Requires 360000 vertices and 540000 indices"), 1);
    g_TilingLogFiles.clear();
    {
        // Limits the collector to this one call, so the list is expected to hold a single file
        // name.
        ScopedLogCallback collect(&CollectTilingLogFile);
        Generate(*sprite, Vector2f(300, 300), kSpriteDrawModeTiled);
    }
    EXPECT_EQ(g_TilingLogFiles, (std::vector<std::string>{"Runtime/2D/SpriteTiling/SpriteTiling"}));
}
