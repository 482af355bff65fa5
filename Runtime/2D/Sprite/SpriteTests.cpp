/*
 * Follows a sprite through its life: defaults, id, bounds, stored form, preparation of its render
 * data and release. NewSprite gives a bare object with a rectangle and pivot, which has no id
 * until AwakeFromLoad; Sprite::CreateSprite gives one with geometry and id ready. Tests of
 * rebuilding share one pattern: prepare the render data, make sure it is clean, cause the change,
 * then expect it to be dirty. The fixture destroys what is listed in m_Sprites, so a test that
 * destroys a sprite itself must keep it off that list.
 */
#include "Runtime/2D/Sprite/Sprite.h"

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <vector>

namespace
{
    class SpriteTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            RegisterSpriteClass();
        }
        void TearDown() override
        {
            // Sprites go first, while the textures they refer to still belong to a living fixture.
            for (Sprite* sprite : m_Sprites)
                Object::DestroyAndFree(sprite);
            TextureTest::TearDown();
        }
        // The scale is left at its default of 100 pixels per unit, which the bounds test counts
        // on.
        Sprite* NewSprite(float width, float height, Vector2f pivot)
        {
            Sprite* sprite = Object::Produce<Sprite>();
            sprite->SetRect(Rectf(0, 0, width, height));
            sprite->SetPivot(pivot);
            m_Sprites.push_back(sprite);
            return sprite;
        }
        std::vector<Sprite*> m_Sprites;
    };

    TEST_F(SpriteTest, FreshSpriteHasDefaultsAndNoIdUntilAwoken)
    {
        Sprite* sprite = Object::Produce<Sprite>();
        // Produced directly instead of through NewSprite, which would already have replaced the
        // default rectangle and pivot.
        m_Sprites.push_back(sprite);
        EXPECT_EQ(sprite->GetPixelsToUnits(), 100.0f);
        EXPECT_EQ(sprite->GetRect().width, 0.0f);
        EXPECT_EQ(sprite->GetSpriteID(), 0u);
        // Without a texture the UV queries answer the whole texture.
        const Vector4f outer = sprite->GetOuterUVs();
        const Vector4f inner = sprite->GetInnerUVs();
        // z and w hold the far corner, so 1 is the end of the texture's 0 to 1 range.
        EXPECT_EQ(outer.z, 1.0f);
        EXPECT_EQ(inner.w, 1.0f);
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_NE(sprite->GetSpriteID(), 0u);
    }

    TEST_F(SpriteTest, BoundsFollowPivotFlipsAndSymmetry)
    {
        // A 200 x 100 sprite at 100 pixels per unit measures 2 x 1 units. A centred pivot gives
        // half sizes 1 and 0.5. With the pivot in the corner the sprite spans 0 to 2 in x, so its
        // centre is 1; flipped it spans -2 to 0 and the centre is -1. The symmetric box must stay
        // centred on the pivot and still reach 2, so its extent doubles to 2 and 1. The depth
        // extent is 0.1 throughout.
        const struct
        {
            Vector2f pivot;
            bool flipX, flipY, symmetric;
            Vector3f centre, extent;
        } cases[] = {
            {Vector2f(0.5f, 0.5f), false, false, false, Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f)},
            {Vector2f(0, 0), false, false, true, Vector3f(0, 0, 0), Vector3f(2, 1, 0.1f)},
            {Vector2f(0, 0), false, false, false, Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
            {Vector2f(0, 0), true, true, false, Vector3f(-1, -0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
        };
        for (const auto& c : cases)
        {
            Sprite* sprite = NewSprite(200, 100, c.pivot);
            const AABB bounds = sprite->GetBounds(c.flipX, c.flipY, c.symmetric);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(bounds.GetCenter()[i], c.centre[i], 1e-5f);
                EXPECT_NEAR(bounds.GetExtent()[i], c.extent[i], 1e-5f);
            }
        }
    }

    TEST_F(SpriteTest, DestroyedSpriteFreesItsIdAndTheSlotComesBackVersioned)
    {
        Sprite* first = Object::Produce<Sprite>();
        first->AwakeFromLoad(kDefaultAwakeFromLoad);
        const uint32_t id = first->GetSpriteID();
        // Destroyed here, so it was never put in m_Sprites: TearDown would destroy it a second
        // time.
        Object::DestroyAndFree(first);
        Sprite* second = NewSprite(1, 1, Vector2f(0.5f, 0.5f));
        second->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_NE(second->GetSpriteID(), 0u);
        // The ids must differ even if the second sprite takes over the freed slot, or someone
        // still holding the old id would reach the wrong sprite.
        EXPECT_NE(second->GetSpriteID(), id);
    }

    TEST_F(SpriteTest, StoredFormRoundTripsAndUVsUseTheTexture)
    {
        Texture2D* texture = NewTexture2D(64, 32, kTexFormatRGBA32);
        Sprite* sprite = NewSprite(32, 16, Vector2f(0.25f, 0.75f));
        sprite->SetBorder(Vector4f(2, 3, 4, 5));
        sprite->SetPixelsToUnits(16);
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.texture = texture;
        // Placed away from the origin, unlike the sprite's own rectangle, so the UV checks show
        // which of the two is used.
        rd.textureRect = Rectf(8, 4, 32, 16);
        rd.settingsRaw = kSpriteMeshTypeTight;
        // Comes after the texture rectangle is set, because the quad is built from it.
        rd.GenerateQuadMesh(rd.textureRect, sprite->GetOffset(), 16);

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*sprite, bytes);
        // Starts with a different size and pivot, so the matches below can only come from the
        // stored bytes.
        Sprite* copy = NewSprite(1, 1, Vector2f(0, 0));
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->GetRect().width, 32.0f);
        EXPECT_EQ(copy->GetPivot().y, 0.75f);
        // The offset is the pivot's distance from the centre in pixels: (0.25 - 0.5) * 32 = -8.
        EXPECT_EQ(copy->GetOffset().x, 32.0f * -0.25f);
        EXPECT_EQ(copy->GetBorder().w, 5.0f);
        EXPECT_EQ(copy->GetPixelsToUnits(), 16.0f);
        // The stored form refers to the texture, so the copy names the same object instead of
        // owning another.
        EXPECT_EQ(copy->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
        EXPECT_EQ(copy->GetRenderData().settingsRaw, uint32_t(kSpriteMeshTypeTight));
        EXPECT_EQ(copy->GetRenderData().GetMesh()->indexBuffer.size(), 12u);

        const Vector4f outer = copy->GetOuterUVs();
        // Texture rectangle over texture size: the left edge is 8 / 64 = 0.125 and the top edge is
        // (4 + 16) / 32 = 0.625.
        EXPECT_FLOAT_EQ(outer.x, 8.0f / 64.0f);
        EXPECT_FLOAT_EQ(outer.w, 20.0f / 32.0f);
        const Vector4f padding = copy->GetPadding();
        // The texture rectangle is as large as the sprite's own, 32 x 16, so nothing was trimmed
        // away.
        EXPECT_EQ(padding.z, 0.0f);
    }

    // Data read into a live sprite whose buffers were built marks them for rebuilding, whatever
    // the read's flags: drawing would otherwise keep the old geometry's UVs and buffers.
    TEST_F(SpriteTest, AReadIntoALiveSpriteRebuildsItsRenderData)
    {
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32);
        // The source has no texture and no geometry, so the data read differs from what the live
        // sprite was prepared with.
        Sprite* source = NewSprite(16, 16, Vector2f(0.5f, 0.5f));
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*source, bytes);
        Sprite* live = Sprite::CreateSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0,
                                            kSpriteMeshFullRect, Vector4f(0, 0, 0, 0), false);
        m_Sprites.push_back(live);
        ASSERT_TRUE(live->PrepareRenderData(true));
        // Without this check the last expectation could pass on a sprite that had never been
        // clean.
        ASSERT_TRUE(live->IsRenderDataClean());
        ReadObjectFromVector(*live, bytes);
        EXPECT_FALSE(live->IsRenderDataClean());
    }

    // Every rectangle of the stored form is a version-2 "Rectf", the sprite's own and its
    // render data's, as every other stored rectangle; the vectors keep their plain types.
    TEST_F(SpriteTest, TheStoredRectanglesDeclareVersionTwo)
    {
        Sprite* sprite = NewSprite(32, 16, Vector2f(0.5f, 0.5f));
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(sprite, 0, tree));
        std::vector<std::string> seen;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        {
            const std::string name = it.Name();
            if (name == "m_Rect" || name == "m_Offset" || name == "m_Border")
            {
                // Only the rectangle is expected at version 2; the offset and border are vectors
                // and stay at 1.
                EXPECT_EQ(name == "m_Rect" ? 2 : 1, it.GetNode().m_Version) << name;
                seen.push_back(name);
            }
            if (name != "m_RD")
                continue;
            // The texture rectangle is one level down, inside the render data, so that node's own
            // children are walked as well.
            for (TypeTreeIterator field = it.Children(); !field.IsNull(); field = field.Next())
                if (std::string(field.Name()) == "textureRect")
                {
                    EXPECT_EQ(std::string("Rectf"), std::string(field.Type()));
                    EXPECT_EQ(2, field.GetNode().m_Version);
                    seen.push_back("textureRect");
                }
        }
        // Guards the checks inside the loops: a renamed or missing field would skip its check
        // without failing. It also fixes the order in which the fields are stored.
        EXPECT_EQ(seen, (std::vector<std::string>{"m_Rect", "m_Offset", "m_Border", "textureRect"}));
    }

    // A tight mesh is asked for but the rectangle is under 32 pixels wide: the sprite gets the
    // rectangle's quad and still says tight (the type asked for); no pixels per unit keeps 100.
    TEST_F(SpriteTest, ASmallTightSpriteGetsTheQuadAndKeepsItsPixelsPerUnitWithoutOne)
    {
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32);
        // Only the width is under 32, the height being 40, so one short side is enough to get the
        // quad. The scale of 0 is the case of no pixels per unit.
        Sprite* sprite = Sprite::CreateSprite(texture, Rectf(0, 0, 31, 40), Vector2f(0.5f, 0.5f), 0.0f, 0,
                                              kSpriteMeshTight, Vector4f(0, 0, 0, 0), false);
        m_Sprites.push_back(sprite);
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_EQ(100.0f, sprite->GetPixelsToUnits());
        EXPECT_NE(0u, rd.settingsRaw & kSpriteMeshTypeTight);
        ASSERT_NE(nullptr, rd.GetMesh());
        EXPECT_EQ(4u, rd.GetMesh()->vertexData.GetVertexCount());
        EXPECT_EQ(31.0f, rd.textureRect.width);
        EXPECT_EQ(0.0f, rd.textureRectOffset.x);
    }

    // Cleanup on the main thread lets the sprite's users go, gives its geometry back and frees
    // its id; whatever frees the object afterwards finds nothing left to release.
    // Without a texture the render data is not ready, unless its settings say it needs none.
    TEST_F(SpriteTest, RenderDataWithoutATextureIsPreparedOnlyWhenItsSettingsAllowIt)
    {
        Sprite* sprite = NewSprite(16, 16, Vector2f(0.5f, 0.5f));
        EXPECT_FALSE(sprite->PrepareRenderData(true));
        // Added to the settings with an or, so the bits already there are kept.
        sprite->GetRenderData().settingsRaw |= kSpritePreparedWithoutTexture;
        EXPECT_TRUE(sprite->PrepareRenderData(true));
        // Asked with both argument values, as neither may bring the texture requirement back.
        EXPECT_TRUE(sprite->PrepareRenderData(false));
    }

    TEST_F(SpriteTest, MainThreadCleanupReleasesTheGeometryAndTheId)
    {
        // A null texture is accepted: the sprite still gets its quad and its id, which the checks
        // below need before there is anything to release.
        Sprite* sprite = Sprite::CreateSprite(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f, 0,
                                              kSpriteMeshFullRect, Vector4f(0, 0, 0, 0), false);
        // Listed although it is cleaned up below, so TearDown also destroys a sprite that has
        // nothing left to release.
        m_Sprites.push_back(sprite);
        ASSERT_NE(0u, sprite->GetSpriteID());
        ASSERT_NE(nullptr, sprite->GetRenderData().GetMesh());
        sprite->MainThreadCleanup();
        EXPECT_EQ(nullptr, sprite->GetRenderData().GetMesh());
        EXPECT_EQ(0u, sprite->GetSpriteID());
    }

    // Uploading every texture again (a new master limit, a device reload) leaves the sprites'
    // UVs and meshes to be rebuilt from the new images.
    TEST_F(SpriteTest, TexturesUploadedAgainDirtyEveryLiveSpritesRenderData)
    {
        // The lambdas capture nothing, so they convert to plain function pointers and both cases
        // can share one table.
        const struct
        {
            const char* name;
            void (*reupload)();
        } cases[] = {
            {"master texture limit",
             [] { Texture::SetMasterTextureLimit(Texture::GetMasterTextureLimit() + 1, true); }},
            {"device reload", [] { Texture::ReloadAll(true, true, false); }},
        };
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationMipChain);
        Sprite* sprite = Sprite::CreateSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0,
                                              kSpriteMeshFullRect, Vector4f(0, 0, 0, 0), false);
        m_Sprites.push_back(sprite);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Prepared again for each case, because the case before leaves the render data dirty.
            ASSERT_TRUE(sprite->PrepareRenderData(true));
            ASSERT_TRUE(sprite->IsRenderDataClean());
            c.reupload();
            EXPECT_FALSE(sprite->IsRenderDataClean());
        }
    }

} // namespace
