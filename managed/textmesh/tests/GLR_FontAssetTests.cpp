// Font assets over the engine's font engine and a dynamic asset of the installed DejaVu Sans:
// the dynamic atlas, the missing-glyph character, fallback cycles, stored tables with repeats,
// and the material records and registry the assets draw with.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ResourceManager.h"
#include "textmesh/GLR_Settings.h"
#include "textmesh/TextMeshUtilities.h"
#include "textmesh/tests/TextMeshTestFixture.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

namespace textmesh_tests
{
    TEST_F(TextMeshTest, AFreshDynamicAssetAddsGlyphsAtFirstLayoutAndLaterCharactersAtRunTime)
    {
        Ref<GLR_CanvasText> t = MakeText("Hello");
        // The component's special characters (underscore, ellipsis) are already there.
        const int32_t glyphs = m_Asset->m_GlyphTable->get_Count();
        const int32_t rects = m_Asset->m_UsedGlyphRects->get_Count();
        Layout(t, "Hello");
        EXPECT_EQ(t->get_textInfo()->characterCount, 5);
        // H, e, l, o: one glyph for the two l's.
        EXPECT_EQ(m_Asset->m_GlyphTable->get_Count(), glyphs + 4);
        EXPECT_EQ(m_Asset->m_UsedGlyphRects->get_Count(), rects + 4);
        Ref<KolviEngine::Texture2D> atlas = m_Asset->get_atlasTexture();
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->get_width(), 1024);
        std::vector<uint8_t> before;
        {
            Ref<xk::Array<uint8_t>> texels = atlas->GetRawTextureData();
            before.assign(texels->data(), texels->data() + texels->get_Length());
        }
        t->set_text(u"Hello\u0416"_s);
        Layout(t, "Zhe");
        EXPECT_EQ(m_Asset->m_GlyphTable->get_Count(), glyphs + 5);
        EXPECT_EQ(m_Asset->m_UsedGlyphRects->get_Count(), rects + 5);
        Ref<GLR_Character> zhe;
        ASSERT_TRUE(m_Asset->m_CharacterLookupDictionary->TryGetValue(0x416, zhe));
        const KolviEngine::TextCore::GlyphRect r = zhe->get_glyph()->get_glyphRect();
        Ref<xk::Array<uint8_t>> after = atlas->GetRawTextureData();
        int32_t changed = 0;
        for (int32_t y = r.get_y(); y < r.get_y() + r.get_height(); ++y)
            for (int32_t x = r.get_x(); x < r.get_x() + r.get_width(); ++x)
                changed += (*after)[y * 1024 + x] != before[size_t(y * 1024 + x)] ? 1 : 0;
        EXPECT_GT(changed, r.get_width() * r.get_height() / 4);

        // Its field lies on the same side of the outline as FreeType's own distance render
        // (with the asset's padding as spread: 128 on the outline, inside above) wherever
        // FreeType puts a texel 1.5 texels or more from the outline.
        const int32_t pad = m_Asset->m_AtlasPadding;
        FT_Library library;
        FT_Face face;
        ASSERT_EQ(0, FT_Init_FreeType(&library));
        ASSERT_EQ(0, FT_New_Face(library, m_Installed.RegularPath().c_str(), 0, &face));
        FT_Int spread = pad;
        ASSERT_EQ(0, FT_Property_Set(library, "sdf", "spread", &spread));
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(m_Asset->m_FaceInfo.pointSize));
        const FT_UInt index = FT_Get_Char_Index(face, 0x416);
        ASSERT_EQ(0, FT_Load_Glyph(face, index, FT_LOAD_RENDER));
        const int32_t coverageLeft = face->glyph->bitmap_left, coverageTop = face->glyph->bitmap_top;
        ASSERT_EQ(int32_t(face->glyph->bitmap.width), r.get_width());
        ASSERT_EQ(int32_t(face->glyph->bitmap.rows), r.get_height());
        ASSERT_EQ(0, FT_Load_Glyph(face, index, FT_LOAD_DEFAULT));
        ASSERT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF));
        const FT_Bitmap& b = face->glyph->bitmap;
        const int32_t dx = face->glyph->bitmap_left - coverageLeft, dy = coverageTop - face->glyph->bitmap_top;
        int32_t compared = 0, inside = 0, mismatches = 0;
        for (int32_t row = 0; row < int32_t(b.rows); ++row)
            for (int32_t col = 0; col < int32_t(b.width); ++col)
            {
                // Row i, column j of the glyph's raster (negative in the padding).
                const int32_t i = row + dy, j = col + dx;
                if (i < -pad || j < -pad || i >= r.get_height() + pad || j >= r.get_width() + pad)
                    continue;
                const float reference = (float(b.buffer[row * b.pitch + col]) - 128.f) * float(pad) / 128.f;
                if (std::fabs(reference) < 1.5f)
                    continue;
                const uint8_t ours = (*after)[(r.get_y() + r.get_height() - 1 - i) * 1024 + r.get_x() + j];
                ++compared;
                inside += reference > 0 ? 1 : 0;
                mismatches += (reference > 0) != (ours > 127) ? 1 : 0;
            }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        EXPECT_GT(compared, r.get_width() * r.get_height());
        EXPECT_GT(inside, 100);
        EXPECT_EQ(mismatches, 0);
    }

    // A label woken without a font asset, under settings that name no default, takes the
    // package's built-in default font asset from the resources.
    TEST_F(TextMeshTest, ALabelWithoutAFontTakesTheBuiltInDefaultWhenTheSettingsNameNone)
    {
        Ref<GLR_Settings> settings = GLR_Settings::get_instance();
        ASSERT_TRUE(settings);
        Ref<GLR_FontAsset> stored = settings->m_defaultFontAsset;
        settings->m_defaultFontAsset = nullptr;
        const bool hadResources = GetResourceManagerPtr() != nullptr;
        ::Object* native = static_cast<::Object*>(Scripting::GetEngineObjectFromWrapper(m_Asset.raw()));
        ASSERT_NE(native, nullptr);
        GetResourceManager().AddResource("fonts & materials/dejavu sans sdf", PPtr<::Object>(native->GetInstanceID()));
        Ref<GameObject> go = MakeUI("Unfonted", m_Canvas);
        Place(go, 0, 0, 200, 60);
        AddNative(go, "CanvasRenderer");
        Ref<GLR_CanvasText> t = Ref<GLR_CanvasText>::FromRaw(AddScriptOfClass(go, TextMeshClass("GLR_CanvasText")));
        EXPECT_EQ(t->m_fontAsset.raw(), m_Asset.raw());
        EXPECT_TRUE(t->m_wakeCompleted);
        settings->m_defaultFontAsset = stored;
        if (ResourceManager* resources = GetResourceManagerPtr(); resources && !hadResources)
        {
            SetManagerInContext(kResourceManager, nullptr);
            ::Object::DestroyAndFree(resources);
        }
    }

    // Characters whose glyphs no longer fit the atlas are reported missing: none is given a
    // glyph drawn from a rectangle that holds another glyph.
    TEST_F(TextMeshTest, AFullAtlasReportsTheCharactersThatDidNotFitAsMissing)
    {
        Run(
            [&]
            {
                Ref<GLR_FontAsset> asset = MakeAsset("Small SDF");
                asset->m_AtlasWidth = asset->m_AtlasHeight = 256;
                asset->m_FreeGlyphRects->Clear();
                asset->m_FreeGlyphRects->Add(KolviEngine::TextCore::GlyphRect(0, 0, 255, 255));
                asset->m_UsedGlyphRects->Clear();
                const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
                Ref<System::String> missing;
                EXPECT_FALSE(asset->TryAddCharacters(xk::NewString(letters.data(), int32_t(letters.size())), missing));
                ASSERT_TRUE(missing.raw());
                EXPECT_GT(missing->get_Length(), 0);
                const int32_t used = asset->m_UsedGlyphRects->get_Count();
                EXPECT_GT(used, 0);
                int32_t added = 0;
                for (char16_t c : letters)
                {
                    Ref<GLR_Character> character;
                    const bool listed = asset->m_CharacterLookupDictionary->TryGetValue(c, character);
                    bool reported = false;
                    for (int32_t i = 0; i < missing->get_Length(); ++i)
                        reported = reported || missing->data()[i] == c;
                    EXPECT_NE(listed, reported) << char(c);
                    if (!listed)
                        continue;
                    ++added;
                    const KolviEngine::TextCore::GlyphRect g = character->get_glyph()->get_glyphRect();
                    int32_t owners = 0;
                    for (int32_t u = 0; u < used; ++u)
                    {
                        const KolviEngine::TextCore::GlyphRect r = asset->m_UsedGlyphRects->get_Item(u);
                        owners += g.get_x() >= r.get_x() && g.get_y() >= r.get_y() &&
                                  g.get_x() + g.get_width() <= r.get_x() + r.get_width() &&
                                  g.get_y() + g.get_height() <= r.get_y() + r.get_height();
                    }
                    EXPECT_EQ(owners, 1) << char(c) << " is drawn from a rectangle it does not own";
                }
                EXPECT_EQ(added, used);
            });
    }

    // A batch add reports the characters that found no room: a code point the font has no
    // glyph for fails the batch but is not among them; a batch of characters already there
    // fails and reports them all. Text and code-point forms alike.
    TEST_F(TextMeshTest, BatchAddsReportOnlyTheCharactersThatFoundNoRoom)
    {
        Run(
            [&]
            {
                Ref<GLR_FontAsset> asset = MakeAsset("Batch SDF");
                Ref<System::String> missingText;
                EXPECT_FALSE(asset->TryAddCharacters(Str("\xEE\x87\xBDQ"), missingText));
                ASSERT_TRUE(missingText.raw());
                EXPECT_EQ(xk::test::Utf8(missingText.raw()), "");
                EXPECT_TRUE(asset->HasCharacter(char16_t('Q')));
                EXPECT_FALSE(asset->TryAddCharacters(Str("Q"), missingText));
                EXPECT_EQ(xk::test::Utf8(missingText.raw()), "Q");

                Ref<xk::Array<uint32_t>> codes = xk::Array<uint32_t>::New(2);
                (*codes)[0] = 0xE1FD;
                (*codes)[1] = 'R';
                Ref<xk::Array<uint32_t>> missingCodes;
                EXPECT_FALSE(asset->TryAddCharacters(codes, missingCodes));
                EXPECT_FALSE(missingCodes.raw());
                EXPECT_TRUE(asset->HasCharacter(char16_t('R')));
            });
    }

    // A single add to an unsized atlas that cannot be written says which asset and texture.
    TEST_F(TextMeshTest, AnUnreadableUnsizedAtlasRefusesASingleAddAndNamesItsTexture)
    {
        Run(
            [&]
            {
                Ref<GLR_FontAsset> asset = MakeAsset("Locked SDF");
                ::Texture2D* native = static_cast<::Texture2D*>(
                    Scripting::GetEngineObjectFromWrapper((*asset->m_AtlasTextures)[0].raw()));
                native->SetIsReadable(false);
                (*asset->m_AtlasTextures)[0]->set_name(Str("Locked Atlas"));
                Ref<GLR_Character> character;
                EXPECT_FALSE(asset->TryAddCharacterInternal('Q', character));
                EXPECT_FALSE(character.raw());
                EXPECT_EQ(LogsContaining("[Locked SDF]: its atlas texture [Locked Atlas] is not readable").size(), 1u);
            });
    }

    TEST_F(TextMeshTest, ACodePointNoFontHasDrawsAsTheMissingGlyphCharacter)
    {
        Ref<GLR_CanvasText> t = MakeText("a\xEE\x80\x80"
                                         "b");
        Layout(t, "private use");
        ASSERT_EQ(t->get_textInfo()->characterCount, 3);
        EXPECT_EQ((*t->get_textInfo()->characterInfo)[1].character, u'\u25A1');
        EXPECT_TRUE((*t->get_textInfo()->characterInfo)[1].isVisible);
    }

    TEST_F(TextMeshTest, FallbackCyclesEndInEverySearch)
    {
        Ref<GLR_FontAsset> other = MakeAsset("Other SDF");
        m_Asset->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        m_Asset->m_FallbackFontAssetTable->Add(other);
        other->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        other->m_FallbackFontAssetTable->Add(m_Asset);
        bool alternative = true;
        Ref<GLR_FontAsset> from;
        EXPECT_FALSE(
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(0xE000, m_Asset, true, 0, 400, alternative, from).raw());
        EXPECT_FALSE(m_Asset->HasCharacter(char16_t(0xE000), true));
        EXPECT_TRUE(m_Asset->HasCharacter(u'A', true));
        // A bold request for an asset without weight variants searches the asset itself.
        Ref<GLR_Character> a =
            GLR_FontAssetUtilities::GetCharacterFromFontAsset('A', m_Asset, true, 1, 700, alternative, from);
        EXPECT_TRUE(a.raw());
        EXPECT_FALSE(alternative);
        EXPECT_EQ(from.raw(), m_Asset.raw());
    }

    // Each asset searched names its weight's typeface as the answer's asset, an empty entry as none: a miss
    // through a fallback with no typeface for the weight reports no asset, not the last typeface tried.
    TEST_F(TextMeshTest, AMissReportsTheAssetTheLastWeightLookupNamed)
    {
        Ref<GLR_FontAsset> bold = MakeAsset("Miss Bold SDF");
        Ref<GLR_FontAsset> fallback = MakeAsset("Miss Fallback SDF");
        m_Asset->m_FontWeightTable = xk::Array<GLR_FontWeightPair>::New(10);
        (*m_Asset->m_FontWeightTable)[7].regularTypeface = bold;
        fallback->m_FontWeightTable = xk::Array<GLR_FontWeightPair>::New(10);
        m_Asset->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        m_Asset->m_FallbackFontAssetTable->Add(fallback);
        bool alternative = true;
        Ref<GLR_FontAsset> from;
        EXPECT_FALSE(
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(0xE000, m_Asset, true, 0, 700, alternative, from).raw());
        EXPECT_FALSE(alternative);
        EXPECT_FALSE(from.raw());
        // Without the fallback the bold typeface tried last stays the reported asset.
        m_Asset->m_FallbackFontAssetTable->Clear();
        EXPECT_FALSE(
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(0xE000, m_Asset, true, 0, 700, alternative, from).raw());
        EXPECT_EQ(from.raw(), bold.raw());
    }

    TEST_F(TextMeshTest, StoredTablesWithRepeatsKeepTheFirstEntryAndWarnOnce)
    {
        using KolviEngine::TextCore::Glyph;
        using KolviEngine::TextCore::GlyphMetrics;
        using KolviEngine::TextCore::GlyphRect;
        Ref<Glyph> first = xk::New<Glyph>(7u, GlyphMetrics(1, 1, 0, 0, 5), GlyphRect(0, 0, 4, 4), 1.0f, 0);
        Ref<Glyph> second = xk::New<Glyph>(7u, GlyphMetrics(2, 2, 0, 0, 9), GlyphRect(8, 0, 4, 4), 1.0f, 0);
        m_Asset->m_GlyphTable->Add(first);
        m_Asset->m_GlyphTable->Add(second);
        m_Asset->m_CharacterTable->Add(xk::New<GLR_Character>(65u, 7u));
        GLR_GlyphAdjustmentRecord a{7, {0, 0, -1, 0}}, b{7, {0, 0, -2, 0}}, c{7, {0, 0, -3, 0}};
        auto records = m_Asset->m_FontFeatureTable->m_GlyphPairAdjustmentRecords;
        records->Add(xk::New<GLR_GlyphPairAdjustmentRecord>(a, b));
        records->Add(xk::New<GLR_GlyphPairAdjustmentRecord>(a, c));
        Run([&] { m_Asset->ReadFontAssetDefinition(); });
        Ref<Glyph> kept;
        ASSERT_TRUE(m_Asset->m_GlyphLookupDictionary->TryGetValue(7, kept));
        EXPECT_EQ(kept.raw(), first.raw());
        EXPECT_EQ(m_Asset->m_GlyphIndexList->get_Count(), 1);
        Ref<GLR_GlyphPairAdjustmentRecord> pair = m_Asset->FindPairAdjustment(7, 7);
        ASSERT_TRUE(pair.raw());
        EXPECT_EQ(pair->m_SecondAdjustmentRecord.m_GlyphValueRecord.m_XAdvance, -2);
        EXPECT_EQ(LogsContaining("repeats glyph indices or pair adjustments").size(), 1u);
        // The character map is rebuilt whole: A is there, with the first glyph.
        Ref<GLR_Character> ch;
        ASSERT_TRUE(m_Asset->m_CharacterLookupDictionary->TryGetValue(65, ch));
        EXPECT_EQ(ch->get_glyph().raw(), first.raw());
    }

    // The underscore and the ellipsis are looked up once per font given; each one the font
    // lacks is said once, naming the font, unless the settings silence warnings.
    TEST_F(TextMeshTest, AFontWithoutTheSpecialCharactersIsSaidOncePerAssignment)
    {
        Ref<GLR_FontAsset> bare = MakeAsset("Bare Static SDF");
        bare->set_atlasPopulationMode(AtlasPopulationMode::Static);
        Run([&] { bare->ReadFontAssetDefinition(); });
        Ref<GLR_CanvasText> t = MakeText("a");
        EXPECT_TRUE(t->m_underlineCharacter.raw());
        EXPECT_TRUE(t->m_ellipsisCharacter.raw());
        EXPECT_TRUE(LogsContaining("has no underscore").empty());
        Run([&] { t->set_font(bare); });
        EXPECT_FALSE(t->m_underlineCharacter.raw());
        EXPECT_FALSE(t->m_ellipsisCharacter.raw());
        EXPECT_EQ(LogsContaining("[Bare Static SDF] has no underscore (U+005F)").size(), 1u);
        EXPECT_EQ(LogsContaining("[Bare Static SDF] has no ellipsis (U+2026)").size(), 1u);
        Ref<GLR_Settings> settings = GLR_Settings::get_instance();
        const bool kept = settings->m_warningsDisabled;
        settings->m_warningsDisabled = true;
        Run(
            [&]
            {
                t->set_font(m_Asset);
                t->set_font(bare);
            });
        settings->m_warningsDisabled = kept;
        EXPECT_EQ(LogsContaining("has no ellipsis (U+2026)").size(), 1u);
    }

    // A weight picks entry weight / 100 of the font's weight table, its italic variant for an
    // italic component; a weight past the table has none.
    TEST_F(TextMeshTest, AWeightPicksItsEntryOfTheWeightTable)
    {
        Ref<GLR_FontAsset> regular = MakeAsset("Weight Regular SDF");
        Ref<GLR_FontAsset> italic = MakeAsset("Weight Italic SDF");
        m_Asset->m_FontWeightTable = xk::Array<GLR_FontWeightPair>::New(10);
        (*m_Asset->m_FontWeightTable)[7].regularTypeface = regular;
        (*m_Asset->m_FontWeightTable)[7].italicTypeface = italic;
        Ref<GLR_CanvasText> t = MakeText("a");
        struct Case
        {
            int32_t weight;
            int32_t style;
            const void* expected;
        } const cases[] = {
            {750, 0, regular.raw()}, {700, 2, italic.raw()}, {400, 0, nullptr}, {1200, 0, nullptr}, {-100, 0, nullptr}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.weight);
            t->set_fontStyle(c.style);
            EXPECT_EQ(t->GetFontAssetForWeight(c.weight).raw(), c.expected);
        }
        m_Asset->m_FontWeightTable = nullptr;
        EXPECT_FALSE(t->GetFontAssetForWeight(700));
        // Two texture coordinates packed into one value, in both precisions.
        EXPECT_FLOAT_EQ(GLR_Text::PackUV(1.0, 1.0), 2093567);
        EXPECT_FLOAT_EQ(GLR_Text::PackUV(0.5, 0.0), 1044480);
        EXPECT_FLOAT_EQ(GLR_Text::PackUV(0.5f, 0.0f, 3.0f).x, 1044480);
    }

    // A bold character drawn from the weight's own typeface is bold already: the distance
    // field's scale keeps its sign (no thickening in the shader), where synthetic bold negates it.
    TEST_F(TextMeshTest, BoldFromAWeightsOwnTypefaceIsNotThickenedAgain)
    {
        Ref<GLR_FontAsset> boldFace = MakeAsset("Weight Bold SDF");
        Run([&] { boldFace->ReadFontAssetDefinition(); });
        struct Case
        {
            const char* name;
            bool table;
            bool negative;
        } const cases[] = {{"synthetic bold", false, true}, {"the weight's typeface", true, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            m_Asset->m_FontWeightTable = xk::Array<GLR_FontWeightPair>::New(10);
            if (c.table)
                (*m_Asset->m_FontWeightTable)[7].regularTypeface = boldFace;
            Ref<GLR_CanvasText> t = MakeText("<b>a</b>a");
            Layout(t, c.name);
            const GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_EQ(info.characterCount, 2);
            const GLR_CharacterInfo& b = (*info.characterInfo)[0];
            EXPECT_EQ(b.fontAsset.raw(), c.table ? boldFace.raw() : m_Asset.raw());
            EXPECT_EQ(b.usesAlternateTypeface, c.table);
            EXPECT_FALSE((*info.characterInfo)[1].usesAlternateTypeface);
            const GLR_MeshInfo& mesh = (*info.meshInfo)[b.materialReferenceIndex];
            EXPECT_EQ(mesh.uvs2->get_Item(b.vertexIndex).y < 0, c.negative);
        }
    }

    TEST_F(TextMeshTest, EachMaterialGetsOneRecordAndSpritesDrawWithTheFirstFont)
    {
        Ref<Material> a = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        Ref<Material> b = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        Ref<GLR_FontAsset> font = KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>();
        font->material = a;
        MaterialReference::Table table = xk::Array<MaterialReference>::New(1);
        MaterialReference::Lookup lookup = xk::New<xk::Dictionary<int32_t, int32_t>>();
        // The table is empty before the first record: no font asset is found in it.
        EXPECT_FALSE(MaterialReference::Contains(table, font));
        struct Step
        {
            Ref<Material> material;
            bool sprite;
            int32_t index;
            int32_t count;
            bool isDefault;
        } const steps[] = {
            {a, false, 0, 1, true},  // the font's own material
            {a, false, 0, 1, true},  // again: the same record
            {b, false, 1, 2, false}, // another material of the font (the table grows)
            {b, true, 1, 2, false},  // known as a font material: the record stays
            {xk::New<Material>(a), true, 2, 3, true},
        };
        for (const Step& s : steps)
        {
            const int32_t index =
                s.sprite ? MaterialReference::AddMaterialReference(s.material, Ref<GLR_SpriteAsset>(), table, lookup)
                         : MaterialReference::AddMaterialReference(s.material, font, table, lookup);
            EXPECT_EQ(index, s.index);
            EXPECT_EQ(lookup->get_Count(), s.count);
            EXPECT_EQ((*table)[index].index, index);
            EXPECT_EQ((*table)[index].isDefaultMaterial, s.isDefault);
            // A sprite's record draws with the font of record 0.
            EXPECT_EQ((*table)[index].fontAsset.raw(), font.raw());
        }
        EXPECT_TRUE(MaterialReference::Contains(table, font));
        EXPECT_FALSE(
            MaterialReference::Contains(table, KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>()));
        // A destroyed font asset in a record counts as none: the walk ends there.
        KolviEngine::Object::DestroyImmediate(font);
        EXPECT_FALSE(MaterialReference::Contains(table, font));
    }

    TEST_F(TextMeshTest, TheRegistryKeepsTheFirstEntryOfAHash)
    {
        Ref<Material> first = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        Ref<Material> second = xk::New<Material>(first);
        // The registry lives for the process and only grows: every run registers new names.
        static int run = 0;
        const std::string suffix = std::to_string(++run);
        const int32_t hash = TextMeshUtilities::ValueHash(("registry test material " + suffix).c_str());
        Ref<Material> found = first;
        EXPECT_FALSE(MaterialReferenceManager::TryGetMaterial(hash, found));
        EXPECT_FALSE(found.raw());
        MaterialReferenceManager::AddFontMaterial(hash, first);
        MaterialReferenceManager::AddFontMaterial(hash, second);
        ASSERT_TRUE(MaterialReferenceManager::TryGetMaterial(hash, found));
        EXPECT_EQ(found.raw(), first.raw());
        // A sprite asset registered without a hash of its own takes the one it is registered under.
        Ref<GLR_SpriteAsset> sprites = KolviEngine::ScriptableObject::CreateInstance<GLR_SpriteAsset>();
        sprites->material = second;
        const int32_t spriteHash = TextMeshUtilities::ValueHash(("registry test sprites " + suffix).c_str());
        MaterialReferenceManager::AddSpriteAsset(spriteHash, sprites);
        EXPECT_EQ(sprites->hashCode, spriteHash);
        EXPECT_TRUE(MaterialReferenceManager::Contains(sprites));
        ASSERT_TRUE(MaterialReferenceManager::TryGetMaterial(spriteHash, found));
        EXPECT_EQ(found.raw(), second.raw());
    }
} // namespace textmesh_tests
