// The particle renderer component: its defaults and clamps, the stored layout (and a stored
// stream list longer than the renderer holds), and the unknown streams it reports.

#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/UVModule.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace particle_renderer_tests
{
    std::vector<std::string>& LoggedWarnings()
    {
        static std::vector<std::string> s_Warnings;
        return s_Warnings;
    }

    void CaptureWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            LoggedWarnings().push_back(entry.message);
    }

    class ParticleRendererFixture : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            ParticleSystemModuleRegistration::RegisterClasses();
            RegisterMeshClass();
            RegisterTextureClasses();
            RegisterSpriteClass();
            LoggedWarnings().clear();
            RegisterLogCallback(&CaptureWarnings);
        }
        void TearDown() override
        {
            UnregisterLogCallback(&CaptureWarnings);
            TransformTest::Fixture::TearDown();
        }

        ParticleSystemRenderer* MakeRenderer(const char* name)
        {
            Transform* t = Make(name);
            return static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<ParticleSystemRenderer>()));
        }

        static std::vector<uint8_t> Streams(const ParticleSystemRenderer& renderer)
        {
            const uint8_t* s = renderer.GetVertexStreams();
            return std::vector<uint8_t>(s, std::find(s, s + kMaxParticleVertexStreams, uint8_t(46)));
        }
    };

    TEST_F(ParticleRendererFixture, ANewRendererHasTheDefaultSettingsAndClampsItsValues)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Defaults");
        const ParticleSystemRendererSettings& s = renderer->GetSettings();
        EXPECT_EQ(Streams(*renderer), (std::vector<uint8_t>{0, 1, 3, 4}));
        EXPECT_TRUE(s.enableGPUInstancing);
        EXPECT_TRUE(s.applyActiveColorSpace);
        EXPECT_TRUE(s.allowRoll);
        EXPECT_EQ(s.maxParticleSize, 0.5f);
        EXPECT_EQ(s.lengthScale, 2.0f);
        EXPECT_EQ(s.normalDirection, 1.0f);
        EXPECT_EQ(renderer->GetCastShadows(), 0u);
        EXPECT_FALSE(renderer->GetReceiveShadows());

        struct Case
        {
            float minSize, maxSize, normal;
            Vector3f flip;
            float wantMin, wantMax, wantNormal;
            Vector3f wantFlip;
        };
        const Case cases[] = {
            {-1, -2, 1.5f, Vector3f(-1, 0.5f, 2), 0, 0, 1, Vector3f(0, 0.5f, 1)},
            {0.3f, 0.1f, -0.5f, Vector3f(0, 0, 0), 0.3f, 0.3f, 0, Vector3f(0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            ParticleSystemRendererSettings& w = renderer->GetWritableSettings();
            w.minParticleSize = c.minSize;
            w.maxParticleSize = c.maxSize;
            w.normalDirection = c.normal;
            w.flip = c.flip;
            renderer->CheckConsistency();
            EXPECT_EQ(s.minParticleSize, c.wantMin);
            EXPECT_EQ(s.maxParticleSize, c.wantMax);
            EXPECT_EQ(s.normalDirection, c.wantNormal);
            EXPECT_EQ(s.flip, c.wantFlip);
        }
    }

    TEST_F(ParticleRendererFixture, TheStoredRendererReadsBack)
    {
        ParticleSystemRenderer* stored = MakeRenderer("Stored");
        ParticleSystemRendererSettings& s = stored->GetWritableSettings();
        s.renderMode = ParticleRenderMode::Stretch;
        s.sortMode = ParticleSortMode::YoungestInFront;
        s.lengthScale = 3.5f;
        s.renderAlignment = ParticleRenderAlignment::Facing;
        s.pivot = Vector3f(0.1f, 0.2f, 0.3f);
        s.flip = Vector3f(1, 0, 0);
        s.useCustomVertexStreams = true;
        s.allowRoll = false;
        const uint8_t streams[] = {0, 3, 4, 10, 21};
        stored->SetVertexStreams(streams, sizeof streams);
        ParticleSystemRenderer* plain = MakeRenderer("Plain");
        ParticleSystemRenderer* checkedRead = MakeRenderer("Checked");
        ReadParticleValue(*plain, WriteParticleValue(*stored));
        ReadParticleValueChecked(*stored, *checkedRead);
        for (ParticleSystemRenderer* read : {plain, checkedRead})
        {
            const ParticleSystemRendererSettings& r = read->GetSettings();
            EXPECT_EQ(r.renderMode, ParticleRenderMode::Stretch);
            EXPECT_EQ(r.sortMode, ParticleSortMode::YoungestInFront);
            EXPECT_EQ(r.lengthScale, 3.5f);
            EXPECT_EQ(r.renderAlignment, ParticleRenderAlignment::Facing);
            EXPECT_EQ(r.pivot, Vector3f(0.1f, 0.2f, 0.3f));
            EXPECT_EQ(r.flip, Vector3f(1, 0, 0));
            EXPECT_TRUE(r.useCustomVertexStreams);
            EXPECT_FALSE(r.allowRoll);
            EXPECT_EQ(Streams(*read), std::vector<uint8_t>(streams, streams + sizeof streams));
            EXPECT_EQ(read->UpdateVertexLayout().vertexStride, 12 + 4 + 8 + 12 + 4);
        }
        EXPECT_TRUE(LoggedWarnings().empty());
    }

    // A stored list of 50 numbers: the renderer keeps the first 46 and warns once.
    TEST_F(ParticleRendererFixture, AStoredStreamListOverTheLimitKeepsItsFirst46)
    {
        ParticleSystemRenderer* stored = MakeRenderer("Long");
        const uint8_t four[] = {0, 1, 3, 4};
        stored->SetVertexStreams(four, sizeof four);
        std::vector<uint8_t> bytes = WriteParticleValue(*stored);
        // The list is stored as its count and its bytes, padded to 4: replace the four by 50
        // (Size1 .. then 0 .. 49 mod 46).
        const uint8_t pattern[] = {4, 0, 0, 0, 0, 1, 3, 4};
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
        ASSERT_NE(at, bytes.end());
        std::vector<uint8_t> list;
        for (int i = 0; i < 50; ++i)
            list.push_back(uint8_t(i % 46));
        std::vector<uint8_t> replacement = {50, 0, 0, 0};
        replacement.insert(replacement.end(), list.begin(), list.end());
        replacement.resize(replacement.size() + 2, 0);
        at = bytes.erase(at, at + sizeof pattern);
        bytes.insert(at, replacement.begin(), replacement.end());

        ParticleSystemRenderer* read = MakeRenderer("Read");
        EXPECT_EQ(ReadParticleValue(*read, bytes), bytes.size());
        EXPECT_EQ(Streams(*read), std::vector<uint8_t>(list.begin(), list.begin() + 46));
        ASSERT_EQ(LoggedWarnings().size(), 1u);
        EXPECT_NE(LoggedWarnings()[0].find("more than 46"), std::string::npos);
    }

    TEST_F(ParticleRendererFixture, UnknownStreamsAreReportedOncePerList)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Unknown");
        renderer->GetWritableSettings().useCustomVertexStreams = true;
        const uint8_t streams[] = {0, 47, 4, 90};
        renderer->SetVertexStreams(streams, sizeof streams);
        TransformTest::LoggedErrors().clear();
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(renderer->UpdateVertexLayout().vertexStride, 20);
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 2u);
        EXPECT_NE(TransformTest::LoggedErrors()[0].find("Unexpected Particle System vertex stream (47)"),
                  std::string::npos);
        EXPECT_NE(TransformTest::LoggedErrors()[1].find("(90)"), std::string::npos);
        TransformTest::LoggedErrors().clear();
    }

    // Meshes (none, A with two sub-meshes, B with one, C without CPU data): only B draws, A
    // keeps its slot, C's slot is emptied.
    TEST_F(ParticleRendererFixture, OnlyReadableOneSubMeshMeshesAreDrawn)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Meshes");
        Mesh* a = Object::Produce<Mesh>();
        a->SetSubMeshCount(2, false);
        Mesh* b = Object::Produce<Mesh>();
        b->SetSubMeshCount(1, false);
        Mesh* c = Object::Produce<Mesh>();
        c->SetSubMeshCount(1, false);
        c->SetIsReadable(false);
        TransformTest::LoggedErrors().clear();
        renderer->SetMesh(1, a);
        renderer->SetMesh(2, b);
        TransformTest::LoggedErrors().clear();
        renderer->SetMesh(3, c);
        EXPECT_EQ(renderer->GetParticleMesh(0), b);
        EXPECT_EQ(renderer->GetParticleMesh(1), nullptr);
        EXPECT_EQ(renderer->GetMesh(1), a);
        EXPECT_EQ(renderer->GetMesh(3), nullptr);
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_NE(TransformTest::LoggedErrors()[0].find("exactly one (1) sub mesh"), std::string::npos);
        ASSERT_EQ(LoggedWarnings().size(), 1u);
        EXPECT_NE(LoggedWarnings()[0].find("No mesh data available for mesh"), std::string::npos);
        TransformTest::LoggedErrors().clear();
        for (Mesh* mesh : {a, b, c})
            Object::DestroyAndFree(mesh);
        // A mesh that is gone leaves its place empty.
        EXPECT_EQ(renderer->GetParticleMesh(0), nullptr);
    }

    TEST_F(ParticleRendererFixture, ALegacySheetFlipMovesToTheRendererOnce)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Flip");
        UVModule sheet;
        sheet.flipU = 0.5f;
        renderer->TakeLegacySheetFlip(sheet);
        EXPECT_EQ(renderer->GetSettings().flip, Vector3f(0.5f, 0.0f, 0.0f));
        EXPECT_EQ(sheet.flipU, 0.0f);
        // A flip set on the renderer afterwards stays.
        renderer->GetWritableSettings().flip = Vector3f(0.0f, 1.0f, 0.0f);
        renderer->TakeLegacySheetFlip(sheet);
        EXPECT_EQ(renderer->GetSettings().flip, Vector3f(0.0f, 1.0f, 0.0f));
    }
    // The frame table of a sprite list: each sprite's rectangle in its texture, pivot and size
    // against the first sprite's width; entries that are not sprites are left out, sprites on
    // another texture show the first sprite, and the sheet names the sprites' texture.
    TEST_F(ParticleRendererFixture, SpriteListsBuildTheirFrameTableAndDrawWithTheSpritesTexture)
    {
        Texture2D* atlas = Object::Produce<Texture2D>();
        ASSERT_TRUE(atlas->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, 1));
        Texture2D* other = Object::Produce<Texture2D>();
        ASSERT_TRUE(other->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1));
        const Vector4f noBorder(0, 0, 0, 0);
        Sprite* wide = Sprite::CreateSprite(atlas, Rectf(0, 0, 32, 16), Vector2f(0.5f, 0.5f), 32, 0,
                                            kSpriteMeshFullRect, noBorder, false);
        Sprite* small = Sprite::CreateSprite(atlas, Rectf(32, 16, 16, 16), Vector2f(0.5f, 0.0f), 32, 0,
                                             kSpriteMeshFullRect, noBorder, false);
        Sprite* elsewhere = Sprite::CreateSprite(other, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 32, 0,
                                                 kSpriteMeshFullRect, noBorder, false);
        ParticleSystemRenderer* renderer = MakeRenderer("Sprites");
        UVModule sheet;
        sheet.enabled = true;
        sheet.mode = SheetMode::SpriteList;
        sheet.sprites.resize(3);
        sheet.sprites[0].sprite = wide;
        sheet.sprites[1].sprite = atlas; // not a sprite: left out
        sheet.sprites[2].sprite = small;
        renderer->PrepareSpriteFrames(sheet);
        ASSERT_EQ(sheet.spriteFrames.size(), 2u);
        EXPECT_EQ(sheet.spriteFrames[0].uvMin, Vector2f(0.0f, 0.0f));
        EXPECT_EQ(sheet.spriteFrames[0].uvMax, Vector2f(0.5f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[0].sizeScale, Vector2f(1.0f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[1].uvMin, Vector2f(0.5f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[1].uvMax, Vector2f(0.75f, 1.0f));
        EXPECT_EQ(sheet.spriteFrames[1].pivotOffset, Vector2f(0.0f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[1].sizeScale, Vector2f(0.5f, 0.5f));
        EXPECT_EQ(sheet.GetFrameCount(), 2.0f);
        // The sheet draws with the first sprite's texture (the player's particle render case
        // shows the renderer binding it).
        EXPECT_EQ(sheet.BuildSpriteFrameTable(), atlas);

        // Sprites on two textures: every frame shows the first.
        sheet.sprites[1].sprite = elsewhere;
        renderer->PrepareSpriteFrames(sheet);
        ASSERT_EQ(sheet.spriteFrames.size(), 3u);
        for (const SpriteFrame& frame : sheet.spriteFrames)
            EXPECT_EQ(frame.uvMax, Vector2f(0.5f, 0.5f));

        // No sprite at all: one empty frame, and the material's own texture again.
        sheet.sprites.assign(1, SpriteData());
        renderer->PrepareSpriteFrames(sheet);
        ASSERT_EQ(sheet.spriteFrames.size(), 1u);
        EXPECT_EQ(sheet.spriteFrames[0].uvMax, Vector2f(0.0f, 0.0f));
        EXPECT_EQ(sheet.spriteFrames[0].sizeScale, Vector2f(1.0f, 1.0f));
        EXPECT_EQ(sheet.BuildSpriteFrameTable(), nullptr);
        // Outside sprite-list mode the table stays as it was and no texture is named.
        sheet.mode = SheetMode::Grid;
        EXPECT_EQ(sheet.BuildSpriteFrameTable(), nullptr);
        EXPECT_EQ(sheet.spriteFrames.size(), 1u);
        for (Object* o : std::initializer_list<Object*>{wide, small, elsewhere, atlas, other})
            Object::DestroyAndFree(o);
    }
} // namespace particle_renderer_tests
