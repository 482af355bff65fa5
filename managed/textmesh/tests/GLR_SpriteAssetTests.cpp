// Sprite assets: lookups and searches through their tables, old assets upgraded, sprite tags
// drawn through the sheet's own material, and animated sprites.

#include "textmesh/GLR_Settings.h"
#include "textmesh/GLR_SpriteAnimator.h"
#include "textmesh/TextMeshUtilities.h"
#include "textmesh/tests/TextMeshTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace textmesh_tests
{
    // A sheet of `count` sprites, each 8 x 8 texels in one row of a (8 * count) x 8 texture,
    // named "s0", "s1", ... with code points 0xE100 + k.
    Ref<GLR_SpriteAsset> MakeSheet(TextMeshTest* test, int32_t count, std::vector<::Object*>& natives)
    {
        Ref<GLR_SpriteAsset> sheet = KolviEngine::ScriptableObject::CreateInstance<GLR_SpriteAsset>();
        sheet->set_name(Str("Sheet"));
        ::Texture2D* texture = ::Object::Produce<::Texture2D>();
        texture->InitTexture(8 * count, 8, kTexFormatRGBA32, 0, 1, 1);
        natives.push_back(texture);
        sheet->m_SpriteSheet = Ref<KolviEngine::Texture>::FromRaw(Scripting::GetManagedWrapperForObject(texture));
        sheet->material = xk::New<KolviEngine::Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        sheet->material->set_mainTexture(sheet->m_SpriteSheet);
        sheet->m_Version = Str("1.1.0");
        for (int32_t k = 0; k < count; ++k)
        {
            Ref<GLR_SpriteCell> cell = xk::New<GLR_SpriteCell>();
            cell->set_index(uint32_t(k));
            cell->set_metrics(KolviEngine::TextCore::GlyphMetrics(8, 8, 0, 8, 8));
            cell->set_glyphRect(KolviEngine::TextCore::GlyphRect(8 * k, 0, 8, 8));
            sheet->m_SpriteGlyphTable->Add(cell);
            Ref<GLR_SpriteChar> c = xk::New<GLR_SpriteChar>(uint32_t(0xE100 + k), Ref<KolviEngine::TextCore::Glyph>());
            c->m_GlyphIndex = uint32_t(k);
            c->set_name(Str(("s" + std::to_string(k)).c_str()));
            sheet->m_SpriteCharacterTable->Add(c);
        }
        sheet->UpdateLookupTables();
        return sheet;
    }

    TEST_F(TextMeshTest, SpriteLookupsAndSearchesFollowTheirTables)
    {
        Ref<GLR_SpriteAsset> a = MakeSheet(this, 2, m_Natives), b = MakeSheet(this, 1, m_Natives),
                             c = MakeSheet(this, 1, m_Natives), d = MakeSheet(this, 1, m_Natives);
        // Characters only in one asset each.
        b->m_SpriteCharacterTable->get_Item(0)->m_Unicode = 0xB;
        c->m_SpriteCharacterTable->get_Item(0)->m_Unicode = 0xC;
        d->m_SpriteCharacterTable->get_Item(0)->m_Unicode = 0xD;
        for (Ref<GLR_SpriteAsset> x : {b, c, d})
            x->UpdateLookupTables();
        a->m_FallbackSpriteAssets = xk::New<xk::List<Ref<GLR_SpriteAsset>>>();
        a->m_FallbackSpriteAssets->Add(b);
        a->m_FallbackSpriteAssets->Add(c);
        b->m_FallbackSpriteAssets = xk::New<xk::List<Ref<GLR_SpriteAsset>>>();
        b->m_FallbackSpriteAssets->Add(d);
        // A cycle back to the start ends.
        d->m_FallbackSpriteAssets = xk::New<xk::List<Ref<GLR_SpriteAsset>>>();
        d->m_FallbackSpriteAssets->Add(a);
        int32_t index = 7;
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0xD, true, index).raw(), d.raw());
        EXPECT_EQ(index, 0);
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0xC, true, index).raw(), c.raw());
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0xC, false, index).raw(), nullptr);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0x999, true, index).raw(), nullptr);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(Ref<GLR_SpriteAsset>(), 0xD, true, index).raw(), nullptr);
        // Names hash simply: "s1" by name and by hash agree; "abc" hashes to 108832.
        EXPECT_EQ(a->GetSpriteIndexFromName(Str("s1")), 1);
        EXPECT_EQ(a->GetSpriteIndexFromHashcode(TextMeshUtilities::GetSimpleHashCode(Str("s1"))), 1);
        EXPECT_EQ(
            GLR_SpriteAsset::SearchForSpriteByHashCode(a, TextMeshUtilities::GetSimpleHashCode(Str("s0")), true, index)
                .raw(),
            a.raw());
        Ref<GLR_SpriteChar> named = xk::New<GLR_SpriteChar>();
        named->set_name(Str("abc"));
        EXPECT_EQ(named->get_hashCode(), 108832);
        EXPECT_EQ(named->get_elementType(), GLR_TextElementType::Sprite);
        // Two characters with one code point: the first is found; a missing glyph index keeps
        // the character's glyph.
        a->m_SpriteCharacterTable->get_Item(1)->m_Unicode = 0xE100;
        Ref<KolviEngine::TextCore::Glyph> kept = a->m_SpriteCharacterTable->get_Item(1)->get_glyph();
        a->m_SpriteCharacterTable->get_Item(1)->m_GlyphIndex = 77;
        a->UpdateLookupTables();
        EXPECT_EQ(a->GetSpriteIndexFromUnicode(0xE100), 0);
        EXPECT_EQ(a->m_SpriteCharacterTable->get_Item(1)->get_glyph().raw(), kept.raw());
        // Sorting orders by glyph index and by code point, keeping equal keys in order.
        a->m_SpriteGlyphTable->get_Item(0)->set_index(5);
        a->SortGlyphAndCharacterTables();
        EXPECT_EQ(a->m_SpriteGlyphTable->get_Item(0)->get_index(), 1u);
    }

    TEST_F(TextMeshTest, OldSpriteAssetsUpgradeToGlyphAndCharacterTables)
    {
        Ref<GLR_SpriteAsset> sheet = KolviEngine::ScriptableObject::CreateInstance<GLR_SpriteAsset>();
        sheet->set_name(Str("Old"));
        sheet->material = xk::New<KolviEngine::Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        sheet->m_LegacySpriteList = xk::New<xk::List<Ref<GLR_LegacySprite>>>();
        Ref<GLR_LegacySprite> old = xk::New<GLR_LegacySprite>();
        old->x = 10.7f, old->y = 3.2f, old->width = 8.9f, old->height = 6, old->xOffset = 1, old->yOffset = 5,
        old->xAdvance = 9, old->scale = 1.5f, old->name = Str("star"), old->unicode = 0x2605;
        sheet->m_LegacySpriteList->Add(old);
        // The first lookup upgrades the unversioned asset.
        EXPECT_EQ(sheet->GetSpriteIndexFromUnicode(0x2605), 0);
        EXPECT_FALSE(System::String::IsNullOrEmpty(sheet->m_Version));
        ASSERT_EQ(sheet->m_SpriteGlyphTable->get_Count(), 1);
        const KolviEngine::TextCore::GlyphRect r = sheet->m_SpriteGlyphTable->get_Item(0)->get_glyphRect();
        EXPECT_EQ(r.get_x(), 10);
        EXPECT_EQ(r.get_y(), 3);
        EXPECT_EQ(r.get_width(), 8);
        EXPECT_FLOAT_EQ(sheet->m_SpriteGlyphTable->get_Item(0)->get_metrics().get_horizontalBearingY(), 5);
        Ref<GLR_SpriteChar> c = sheet->m_SpriteCharacterTable->get_Item(0);
        EXPECT_FLOAT_EQ(c->get_scale(), 1.5f);
        EXPECT_EQ(sheet->GetSpriteIndexFromName(Str("star")), 0);
        EXPECT_EQ(c->get_glyph().raw(), sheet->m_SpriteGlyphTable->get_Item(0).raw());
        EXPECT_EQ(LogsContaining("Upgrading sprite asset [Old]").size(), 1u);
    }

    TEST_F(TextMeshTest, SpriteTagsDrawTheSheetsSpritesThroughTheirOwnMaterial)
    {
        Ref<GLR_SpriteAsset> sheet = MakeSheet(this, 4, m_Natives);
        // The registry keeps the first sheet of a name for the process: each run its own name.
        static int32_t run = 0;
        const std::string sheetName = "Icons" + std::to_string(run++);
        MaterialReferenceManager::AddSpriteAsset(TextMeshUtilities::GetSimpleHashCode(Str(sheetName.c_str())), sheet);
        struct Case
        {
            const char* text;
            int32_t characters;
            int32_t sprite; // the index drawn, -1 when the tag is text
            KolviEngine::Color32 color;
        };
        const KolviEngine::Color32 white(255, 255, 255, 255);
        const Case cases[] = {
            {"a<sprite=2>b", 3, 2, white},
            {"<sprite index=1>", 1, 1, white},
            {"<sprite=\"$\" index=3>", 1, 3, white},
            {"<sprite name=\"s1\">", 1, 1, white},
            {"<sprite=\"$\" name=\"s2\" color=#FF000080>", 1, 2, KolviEngine::Color32(255, 0, 0, 128)},
            // Tinted by the text's colour.
            {"<color=#00FF00><sprite=0 tint=1>", 1, 0, KolviEngine::Color32(0, 255, 0, 255)},
            {"<sprite=4>", 10, -1, white},
            {"<sprite=\"Nope\">", 15, -1, white},
            {"<sprite name=\"zz\">", 18, -1, white},
            {"<sprite=1 flip=1>", 17, -1, white},
        };
        Ref<GLR_CanvasText> t = MakeText("");
        t->set_defaultSpriteAsset(sheet);
        for (const Case& c : cases)
        {
            std::string text = c.text;
            if (const size_t at = text.find('$'); at != std::string::npos)
                text.replace(at, 1, sheetName);
            t->set_text(Str(text.c_str()));
            Layout(t, c.text);
            Ref<GLR_TextInfo> info = t->get_textInfo();
            EXPECT_EQ(info->characterCount, c.characters) << c.text;
            int32_t spriteAt = -1;
            for (int32_t k = 0; k < info->characterCount; ++k)
                if ((*info->characterInfo)[k].elementType == GLR_TextElementType::Sprite)
                    spriteAt = k;
            if (c.sprite < 0)
            {
                EXPECT_EQ(spriteAt, -1) << c.text;
                continue;
            }
            ASSERT_GE(spriteAt, 0) << c.text;
            const GLR_CharacterInfo& ci = (*info->characterInfo)[spriteAt];
            EXPECT_EQ(ci.spriteIndex, c.sprite) << c.text;
            EXPECT_EQ(ci.character, char16_t(0xE000 + c.sprite)) << c.text;
            EXPECT_EQ(ci.spriteAsset.raw(), sheet.raw()) << c.text;
            // The sprite draws in the sheet material's mesh, sampling its rectangle unpadded.
            ASSERT_GT(ci.materialReferenceIndex, 0) << c.text;
            EXPECT_EQ((*t->m_materialReferences)[ci.materialReferenceIndex].material.raw(), sheet->material.raw());
            const GLR_MeshInfo& mesh = (*info->meshInfo)[ci.materialReferenceIndex];
            const KolviEngine::Vector2 uv0 = mesh.uvs0->get_Item(ci.vertexIndex);
            const KolviEngine::Vector2 uv2 = mesh.uvs0->get_Item(ci.vertexIndex + 2);
            EXPECT_FLOAT_EQ(uv0.x, c.sprite * 8 / 32.0f) << c.text;
            EXPECT_FLOAT_EQ(uv2.x, (c.sprite + 1) * 8 / 32.0f) << c.text;
            EXPECT_FLOAT_EQ(uv2.y, 1.0f) << c.text;
            const KolviEngine::Color32 got = mesh.colors32->get_Item(ci.vertexIndex);
            EXPECT_EQ(int(got.r), int(c.color.r)) << c.text;
            EXPECT_EQ(int(got.g), int(c.color.g)) << c.text;
            EXPECT_EQ(int(got.a), int(c.color.a)) << c.text;
            // Scaled to the font's ascent line.
            const FaceInfo& f = m_Asset->m_FaceInfo;
            EXPECT_NEAR(ci.topLeft.y - ci.bottomLeft.y, 20.0f / float(f.pointSize) * f.scale * f.ascentLine, 1e-3)
                << c.text;
            // A sub-mesh draws the sheet with its material.
            Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[ci.materialReferenceIndex];
            ASSERT_TRUE(sub.raw()) << c.text;
            EXPECT_EQ(sub->m_spriteAsset.raw(), sheet.raw()) << c.text;
            EXPECT_EQ(sub->m_sharedMaterial.raw(), sheet->material.raw()) << c.text;
        }
    }

    // A code point no font has is looked up in the component's sprite sheet, then (after the
    // settings' fonts) in the settings' default sheet; found in neither it draws as the
    // missing-glyph character, and when that is missing too as a space, with a warning
    // naming the code point.
    // Reversed quad order reverses every material's mesh, the sheet's as well as the font's.
    TEST_F(TextMeshTest, ReversedQuadOrderReversesTheSpriteMeshToo)
    {
        Ref<GLR_SpriteAsset> sheet = MakeSheet(this, 4, m_Natives);
        Ref<GLR_CanvasText> t = MakeText("<sprite=0>a<sprite=1>b<sprite=2>", 400, 200);
        t->set_defaultSpriteAsset(sheet);
        Layout(t, "forward");
        Ref<GLR_TextInfo> info = t->get_textInfo();
        ASSERT_EQ(info->characterCount, 5);
        const int32_t sprites = (*info->characterInfo)[0].materialReferenceIndex;
        ASSERT_GT(sprites, 0);
        const GLR_MeshInfo& mesh = (*info->meshInfo)[sprites];
        ASSERT_EQ(mesh.vertexCount, 12);
        const KolviEngine::Vector2 firstUv = mesh.uvs0->get_Item(0), lastUv = mesh.uvs0->get_Item(8);
        t->set_reverseQuadOrder(1);
        // Not through Layout: its checker wants the quads in character order.
        Run([&] { t->ForceMeshUpdate(); });
        const GLR_MeshInfo& reversed = (*t->get_textInfo()->meshInfo)[sprites];
        EXPECT_EQ(reversed.uvs0->get_Item(0), lastUv);
        EXPECT_EQ(reversed.uvs0->get_Item(8), firstUv);
        // The records follow their quads: sprite 0's quad is now the last.
        EXPECT_EQ((*info->characterInfo)[0].vertexIndex, 8);
        EXPECT_EQ((*info->characterInfo)[4].vertexIndex, 0);
        // The font's mesh is reversed as before.
        EXPECT_EQ((*info->characterInfo)[1].vertexIndex, 4);
        EXPECT_EQ((*info->characterInfo)[3].vertexIndex, 0);
    }

    TEST_F(TextMeshTest, ACodePointNoFontHasDrawsAsASpriteOfTheDefaultSheets)
    {
        Ref<GLR_SpriteAsset> sheet = MakeSheet(this, 4, m_Natives);
        Ref<GLR_Settings> settings = GLR_Settings::get_instance();
        ASSERT_TRUE(settings);
        const Ref<GLR_SpriteAsset> keptSheet = settings->m_defaultSpriteAsset;
        const int32_t keptMissing = settings->m_missingGlyphCharacter;
        struct Case
        {
            const char* name;
            const char* text;
            bool ownSheet, settingsSheet;
            int32_t sprite;     // the sprite drawn, -1 for none
            char16_t character; // the record's character
        } const cases[] = {
            {"the component's sheet", "a\xEE\x84\x81", true, false, 1, u'\uE101'},
            {"the settings' sheet", "a\xEE\x84\x82", false, true, 2, u'\uE102'},
            {"the component's first", "a\xEE\x84\x83", true, true, 3, u'\uE103'},
            {"in no sheet", "a\xEE\x87\xB0", true, true, -1, u'\u25A1'},
        };
        Ref<GLR_CanvasText> t = MakeText("");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            t->set_defaultSpriteAsset(c.ownSheet ? sheet : nullptr);
            settings->m_defaultSpriteAsset = c.settingsSheet ? sheet : nullptr;
            t->set_text(Str(c.text));
            Layout(t, c.name);
            Ref<GLR_TextInfo> info = t->get_textInfo();
            ASSERT_EQ(info->characterCount, 2);
            const GLR_CharacterInfo& ci = (*info->characterInfo)[1];
            EXPECT_EQ(ci.character, c.character);
            if (c.sprite < 0)
            {
                EXPECT_EQ(ci.elementType, GLR_TextElementType::Character);
                continue;
            }
            EXPECT_EQ(ci.elementType, GLR_TextElementType::Sprite);
            EXPECT_EQ(ci.spriteIndex, c.sprite);
            EXPECT_EQ(ci.spriteAsset.raw(), sheet.raw());
            EXPECT_TRUE(ci.isVisible);
            EXPECT_EQ((*t->m_materialReferences)[ci.materialReferenceIndex].material.raw(), sheet->material.raw());
        }
        // A sprite a code point draws takes no colour from a sprite tag before it.
        t->set_defaultSpriteAsset(sheet);
        t->set_text(Str("<sprite=0 color=#FF000080>\xEE\x84\x81"));
        Layout(t, "after a coloured tag");
        ASSERT_EQ(t->get_textInfo()->characterCount, 2);
        EXPECT_EQ((*t->get_textInfo()->characterInfo)[0].color, KolviEngine::Color32(255, 0, 0, 128));
        EXPECT_EQ((*t->get_textInfo()->characterInfo)[1].color, KolviEngine::Color32(255, 255, 255, 255));
        // No sheet, no missing-glyph character: a space, and the warning says for what.
        t->set_defaultSpriteAsset(nullptr);
        settings->m_defaultSpriteAsset = nullptr;
        settings->m_missingGlyphCharacter = 0xE1FE;
        t->set_text(Str("a\xEE\x87\xBD"));
        Layout(t, "a space");
        settings->m_defaultSpriteAsset = keptSheet;
        settings->m_missingGlyphCharacter = keptMissing;
        ASSERT_EQ(t->get_textInfo()->characterCount, 2);
        EXPECT_EQ((*t->get_textInfo()->characterInfo)[1].character, u' ');
        EXPECT_EQ(LogsContaining("U+E1FD").size(), 1u);
    }

    TEST_F(TextMeshTest, AnimatedSpritesCycleThroughTheirRange)
    {
        Ref<GLR_SpriteAsset> sheet = MakeSheet(this, 8, m_Natives);
        Ref<GLR_CanvasText> t = MakeText("");
        t->set_defaultSpriteAsset(sheet);
        // The end is clamped to the sheet's last sprite.
        t->set_text(Str("x<sprite anim=\"5,20,10\">"));
        Layout(t, "animated");
        Ref<GLR_SpriteAnimator> animator = t->get_gameObject()->GetComponent<GLR_SpriteAnimator>();
        ASSERT_TRUE(animator.raw());
        EXPECT_TRUE(animator->m_animations->ContainsKey(1));
        // Starting again for the same character does nothing.
        Run([&] { animator->DoSpriteAnimation(1, sheet, 5, 20, 10); });
        EXPECT_EQ(animator->m_animations->get_Count(), 1);
        const GLR_CharacterInfo ci = (*t->get_textInfo()->characterInfo)[1];
        const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[ci.materialReferenceIndex];
        auto shown = [&] { return int32_t(std::lround(mesh.uvs0->get_Item(ci.vertexIndex).x * 64 / 8)); };
        std::vector<int32_t> frames;
        for (int32_t frame = 0; frame < 30; ++frame)
        {
            Frame(0.03);
            if (frames.empty() || frames.back() != shown())
                frames.push_back(shown());
        }
        // 5 (laid out), then 5, 6, 7, 5, ... each after more than 0.1 s.
        ASSERT_GE(frames.size(), 4u);
        EXPECT_EQ(std::vector<int32_t>(frames.begin(), frames.begin() + 4), (std::vector<int32_t>{5, 6, 7, 5}));
        // A first sprite outside the sheet makes the tag text; a new layout stops the
        // animations.
        t->set_text(Str("<sprite anim=\"9,2,10\">"));
        Layout(t, "outside");
        EXPECT_EQ(t->get_textInfo()->characterCount, 22);
        EXPECT_EQ(animator->m_animations->get_Count(), 0);
        // Started directly with such a start, the routine ends quietly.
        t->set_text(Str("<sprite=1>"));
        Layout(t, "one sprite");
        Run([&] { animator->DoSpriteAnimation(0, sheet, 9, 2, 10); });
        const GLR_CharacterInfo still = (*t->get_textInfo()->characterInfo)[0];
        const GLR_MeshInfo& stillMesh = (*t->get_textInfo()->meshInfo)[still.materialReferenceIndex];
        for (int32_t frame = 0; frame < 10; ++frame)
            Frame(0.03);
        EXPECT_FLOAT_EQ(stillMesh.uvs0->get_Item(still.vertexIndex).x, 8 / 64.0f);
    }
} // namespace textmesh_tests
