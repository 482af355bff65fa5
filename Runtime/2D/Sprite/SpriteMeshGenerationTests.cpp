/*
 * Checks the outline and mesh code on textures whose opaque pixels form a known box, so the
 * expected numbers can be worked out by hand. BoxTexture paints the box and Request fills a
 * request; a test then calls the free functions directly, or goes through Sprite::CreateSprite and
 * reads the render data that comes out. Sprites made on the way pass through Track so that
 * TearDown can destroy them. Logged errors land in a list shared by the whole file, which must be
 * emptied before a test counts them.
 */
#include "Runtime/2D/Sprite/SpriteMeshGeneration.h"

#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Lives at namespace scope because the log callback is a plain function with no place for
    // state of its own. Its contents outlast a test.
    std::vector<std::string> s_OutlineErrors;
    void NoteError(const LogEntry& entry, LogType type, bool)
    {
        // Warnings and ordinary messages are dropped, so they cannot disturb a test that expects
        // exactly one error.
        if (type == kLogTypeError)
            s_OutlineErrors.push_back(entry.message);
    }

    class SpriteMeshGenerationTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            // The base fixture comes first. This runs before each test, so the class registration
            // has to bear being called again in the same process.
            TextureTest::SetUp();
            RegisterSpriteClass();
        }
        void TearDown() override
        {
            // Sprites go before the base fixture is torn down, because they refer to textures made
            // through it.
            for (Sprite* sprite : m_Sprites)
                Object::DestroyAndFree(sprite);
            TextureTest::TearDown();
        }
        // Hands its argument back so that a creation call can be wrapped in place. Pass a sprite
        // once only: a second entry would be destroyed twice.
        Sprite* Track(Sprite* sprite)
        {
            m_Sprites.push_back(sprite);
            return sprite;
        }
        // A readable RGBA texture, transparent but for an opaque box [x0, x1) x [y0, y1).
        Texture2D* BoxTexture(int size, int x0, int y0, int x1, int y1)
        {
            Texture2D* texture = NewTexture2D(size, size, kTexFormatRGBA32, 0, 1);
            std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size), ColorRGBA32(0, 0, 0, 0));
            // Both ranges are half open, so equal bounds paint nothing: BoxTexture(64, 0, 0, 0, 0)
            // is a wholly transparent texture.
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    pixels[size_t(y) * size_t(size) + size_t(x)] = ColorRGBA32(255, 255, 255, 255);
            // The count is in pixels, not bytes: 4096 for a 64 x 64 texture.
            texture->SetAllPixels32(0, pixels.data(), pixels.size());
            return texture;
        }
        std::vector<Sprite*> m_Sprites;
    };

    // Fields not set here keep their defaults, and the expected sizes depend on them: an extrude
    // of 1 grows outlines by a pixel, and an alpha threshold of 0 applies. Ten pixels per unit
    // differs from the default 100, so a result shows that the request's value was used.
    SpriteOutlineRequest Request(const Rectf& rect, float tolerance = 0.0f)
    {
        SpriteOutlineRequest request;
        request.rect = rect;
        request.pivotOffset = Vector2f(0.0f, 0.0f);
        request.pixelsPerUnit = 10.0f;
        request.tolerance = tolerance;
        return request;
    }

    TEST_F(SpriteMeshGenerationTest, TheRectangleIsCroppedToWholePixelsWithinOnePixelOfTheTexture)
    {
        Texture2D* texture = BoxTexture(64, 0, 0, 64, 64);
        struct Case
        {
            Rectf rect;
            bool produced;
            float cropWidth, cropHeight;
        };
        // Worked through: 10.5 to 30.5 touches columns 10 to 30, which makes 21. 45 + 20 = 65 is
        // one past the 64 pixels and is cut to 64 - 45 = 19. 46 + 20 = 66 is refused. On the left
        // there is no such slack: half a pixel before column 0 is refused too.
        const Case cases[] = {
            {Rectf(10.5f, 0, 20, 20), true, 21, 20}, // columns 10 .. 30
            {Rectf(45, 45, 20, 20), true, 19, 19},   // one pixel past the edge: clipped
            {Rectf(46, 0, 20, 20), false, 0, 0},     // two pixels past: refused
            {Rectf(-0.5f, 0, 20, 20), false, 0, 0},
        };
        for (const Case& c : cases)
        {
            // The value -1 marks an output nobody wrote, since a refused request must leave its
            // outputs as they came in.
            Rectf bounds(-1, -1, -1, -1);
            Vector4f mapping(0, 0, 0, 0);
            GenerateSpriteOutline(texture, Request(c.rect), nullptr, nullptr, &bounds, &mapping);
            if (!c.produced)
            {
                EXPECT_EQ(bounds.x, -1.0f) << c.rect.x;
                continue;
            }
            // Fully opaque: the outline is the whole crop.
            EXPECT_FLOAT_EQ(bounds.width, c.cropWidth) << c.rect.x;
            EXPECT_FLOAT_EQ(bounds.height, c.cropHeight) << c.rect.x;
            // The x scale of the mapping is the request's pixels per unit.
            EXPECT_FLOAT_EQ(mapping.x, 10.0f);
        }
        // Nothing is asserted: the call passes by returning without touching the null texture or
        // the null outputs.
        GenerateSpriteOutline(nullptr, Request(Rectf(0, 0, 8, 8)), nullptr, nullptr, nullptr, nullptr);
    }

    TEST_F(SpriteMeshGenerationTest, PathsComeBackAroundThePivotAndGivenPathsAreUsedAsTheyAre)
    {
        // A 10 x 10 opaque box at (20, 30) of a 64 x 64 texture; rectangle the whole texture,
        // pivot at the centre: paths in pixels from (32, 32), grown by one pixel.
        Texture2D* texture = BoxTexture(64, 20, 30, 30, 40);
        OutlinePaths paths;
        Rectf bounds;
        GenerateSpriteOutline(texture, Request(Rectf(0, 0, 64, 64)), &paths, nullptr, &bounds, nullptr);
        ASSERT_EQ(paths.size(), 1u);
        float minX = 1e9f, maxY = -1e9f;
        for (const Vector2f& p : paths[0])
        {
            minX = std::min(minX, p.x);
            maxY = std::max(maxY, p.y);
        }
        // The box's edges lie at x 20 and 30, y 30 and 40; grown by one pixel they are 19 and 31,
        // 29 and 41. So the paths reach from -13 in x up to 9 in y, while the bounds stay in crop
        // pixels: x 19, width 31 - 19 = 12.
        EXPECT_FLOAT_EQ(minX, 19.0f - 32.0f);
        EXPECT_FLOAT_EQ(maxY, 41.0f - 32.0f);
        EXPECT_FLOAT_EQ(bounds.x, 19.0f);
        EXPECT_FLOAT_EQ(bounds.width, 12.0f);

        // Given paths (pixels from the crop's centre) are triangulated without reading pixels.
        OutlinePaths given = {{{-4, -4}, {4, -4}, {4, 4}, {-4, 4}}};
        SpriteRenderData renderData;
        GenerateSpriteOutline(texture, Request(Rectf(0, 0, 64, 64)), &given, &renderData, &bounds, nullptr);
        // With given paths the bounds are the whole crop, 64 wide, and not the 8 pixels the square
        // spans.
        EXPECT_FLOAT_EQ(bounds.width, 64.0f);
        const SharedMeshData& mesh = *renderData.GetMesh();
        EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
        // The index buffer is sized in bytes: two triangles are six indices of two bytes each.
        EXPECT_EQ(mesh.indexBuffer.size(), 6u * 2u);
        ASSERT_EQ(mesh.subMeshes.size(), 1u);
        EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
    }

    TEST_F(SpriteMeshGenerationTest, UnreadablePixelsLogAndProduceNothing)
    {
        Texture2D* texture = BoxTexture(64, 0, 0, 64, 64);
        texture->Apply(false, true); // no longer readable: the CPU copy goes
        // The callback lasts for this scope, so the error is caught here without staying hooked
        // for later tests.
        ScopedLogCallback capture(&NoteError);
        s_OutlineErrors.clear();
        Rectf bounds(-1, -1, -1, -1);
        OutlinePaths paths;
        GenerateSpriteOutline(texture, Request(Rectf(0, 0, 64, 64)), &paths, nullptr, &bounds, nullptr);
        ASSERT_EQ(s_OutlineErrors.size(), 1u);
        // A substring search, so text the logger puts around the message does not matter.
        EXPECT_NE(s_OutlineErrors[0].find("Sprite outline generation failed - could not read texture pixel data."),
                  std::string::npos);
        EXPECT_TRUE(paths.empty());
        EXPECT_EQ(bounds.x, -1.0f);
    }

    TEST_F(SpriteMeshGenerationTest, TwoTrianglesSharingAnEdgeGiveTheirFourOuterEdges)
    {
        // Three floats a vertex, hence the stride of 12 bytes; the outline uses x and y. The
        // points are the corners of a unit square in order.
        const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        // The edge 2-0 of the first triangle returns as 0-2 in the second, so it is used twice and
        // drops out. What remains is 0-1, 1-2, 2-3, 3-0.
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        std::vector<Vector2f> path;
        MeshOutlineFromTriangles(indices, 6, reinterpret_cast<const uint8_t*>(positions), 12, 4, path);
        ASSERT_EQ(path.size(), 4u);
        // A chain: each edge starts where the one before ended, around the square.
        double area = 0.0;
        // Shoelace sum, with j trailing i and starting at the last point so that the closing edge
        // counts. The square sums to 2 either way round, halved to 1. Corners chained out of
        // order, such as (0,0), (1,1), (1,0), (0,1), would sum to 0.
        for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++)
            area += double(path[j].x) * path[i].y - double(path[i].x) * path[j].y;
        EXPECT_DOUBLE_EQ(std::fabs(area * 0.5), 1.0);
    }

    TEST_F(SpriteMeshGenerationTest, TightSpritesFollowTheirOpaquePixels)
    {
        Texture2D* texture = BoxTexture(64, 16, 8, 48, 40);
        Sprite* sprite = Track(Sprite::CreateSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32, 1,
                                                    kSpriteMeshTight, Vector4f(0, 0, 0, 0), true));
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_NE(rd.settingsRaw & kSpriteMeshTypeTight, 0u);
        // The box grown by the extrude of one pixel.
        EXPECT_FLOAT_EQ(rd.textureRect.x, 15.0f);
        EXPECT_FLOAT_EQ(rd.textureRect.y, 7.0f);
        EXPECT_FLOAT_EQ(rd.textureRect.width, 34.0f);
        EXPECT_FLOAT_EQ(rd.textureRect.height, 34.0f);
        // The offset is measured from the corner of the sprite's rectangle, which is at 0 here, so
        // it equals the texture rectangle's x.
        EXPECT_FLOAT_EQ(rd.textureRectOffset.x, 15.0f);
        const SharedMeshData& mesh = *rd.GetMesh();
        EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
        EXPECT_EQ(mesh.indexBuffer.size(), 12u);
        // Vertices in units around the pivot (32, 32): x from (15 - 32) / 32.
        const uint8_t* p = mesh.vertexData.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = mesh.vertexData.GetChannelStride(kShaderChannelVertex);
        float minX = 1e9f;
        for (uint32_t i = 0; i < 4; ++i)
        {
            float x;
            // The channel is raw bytes inside an interleaved buffer, so the float is copied out
            // instead of being read through a cast pointer.
            std::memcpy(&x, p + size_t(i) * stride, sizeof(x));
            minX = std::min(minX, x);
        }
        EXPECT_FLOAT_EQ(minX, (15.0f - 32.0f) / 32.0f);
        // The fallback physics shape: alpha above 200, in units.
        ASSERT_EQ(sprite->GetPhysicsShape().size(), 1u);
        // One path of four corners: the opaque box has no holes and no other detail.
        EXPECT_EQ(sprite->GetPhysicsShape()[0].size(), 4u);

        // Under 32 pixels a side the quad stands, still marked tight as asked.
        Sprite* small = Track(Sprite::CreateSprite(texture, Rectf(16, 8, 31, 31), Vector2f(0.5f, 0.5f), 32, 1,
                                                   kSpriteMeshTight, Vector4f(0, 0, 0, 0), false));
        // This part of the box is fully opaque, so only its side of 31 keeps it from a tight mesh.
        // An outline would have been measured by its pixels; the quad keeps the requested 31.
        EXPECT_FLOAT_EQ(small->GetRenderData().textureRect.width, 31.0f);
        EXPECT_NE(small->GetRenderData().settingsRaw & kSpriteMeshTypeTight, 0u);
        EXPECT_TRUE(small->GetPhysicsShape().empty());
        // A full-rectangle request keeps the quad however transparent the rectangle is.
        Sprite* full = Track(Sprite::CreateSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32, 1,
                                                  kSpriteMeshFullRect, Vector4f(0, 0, 0, 0), false));
        EXPECT_FLOAT_EQ(full->GetRenderData().textureRect.width, 64.0f);
        EXPECT_EQ(full->GetRenderData().settingsRaw & kSpriteMeshTypeTight, 0u);
    }

    // A tight mesh over pixels that give no triangles (all transparent) is the rectangle's quad,
    // as a full-rectangle sprite's, instead of a mesh with nothing to draw.
    TEST_F(SpriteMeshGenerationTest, ATightMeshWithoutTrianglesIsTheRectanglesQuad)
    {
        Texture2D* clear = BoxTexture(64, 0, 0, 0, 0);
        Sprite* sprite = Track(Sprite::CreateSprite(clear, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32, 1,
                                                    kSpriteMeshTight, Vector4f(0, 0, 0, 0), false));
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_NE(rd.settingsRaw & kSpriteMeshTypeTight, 0u);
        const SharedMeshData& mesh = *rd.GetMesh();
        EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
        EXPECT_EQ(mesh.indexBuffer.size(), 12u);
        EXPECT_FLOAT_EQ(rd.textureRect.width, 64.0f);
        // Scale and offset for x, then y: 32 pixels per unit and the pivot at pixel 32. The quad's
        // left edge at -1 unit maps to -1 * 32 + 32 = 0.
        EXPECT_EQ(rd.uvTransform, Vector4f(32, 32, 32, 32));
    }
} // namespace
