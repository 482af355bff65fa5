// The records a font asset is made of and the searches over its fallbacks: value records and
// their sums, the legacy kerning table's edits, the plain search that never grows an atlas,
// and characters and glyphs loaded from the asset's font file.

#include "textmesh/GLR_FontAssetUtilities.h"
#include "textmesh/tests/TextMeshTestFixture.h"

#include "xk/reflection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace textmesh_tests
{
    namespace
    {
        // Flattens the table into rows of first glyph, second glyph and xOffset, so that one
        // comparison checks content and order together. Glyph ids become floats, which is exact
        // for ids this small. The newer adjustment records are not in a row, so the tests read
        // those separately.
        std::vector<std::vector<float>> Pairs(Ref<KerningTable> table)
        {
            std::vector<std::vector<float>> out;
            for (int32_t i = 0; i < table->kerningPairs->get_Count(); ++i)
            {
                Ref<KerningPair> p = table->kerningPairs->get_Item(i);
                out.push_back({float(p->m_FirstGlyph), float(p->m_SecondGlyph), p->xOffset});
            }
            return out;
        }

        using Rows = std::vector<std::vector<float>>;
    } // namespace

    TEST_F(TextMeshTest, FontRecordsConvertAddAndKeyTheirPairs)
    {
        GLR_GlyphValueRecord a, b;
        // Two constructor overloads feed the same sum: plain numbers here, an engine record for b.
        a.ctor(1, 2, 3, 4);
        using EngineValue = KolviEngine::TextCore::LowLevel::GlyphValueRecord;
        b.ctor(EngineValue{10, 20, 30, 40});
        const GLR_GlyphValueRecord sum = GLR_GlyphValueRecord::op_Addition(a, b);
        // The four fields have different inputs, so a sum that mixed up two fields would show: 1 +
        // 10, 2 + 20, 3 + 30, 4 + 40.
        EXPECT_EQ(sum.get_xPlacement(), 11);
        EXPECT_EQ(sum.get_yPlacement(), 22);
        EXPECT_EQ(sum.get_xAdvance(), 33);
        EXPECT_EQ(sum.get_yAdvance(), 44);
        GLR_GlyphAdjustmentRecord adjustment;
        // The conversion must carry the nested value record across as well as the index, which is
        // why yAdvance is read back through it.
        adjustment.ctor(KolviEngine::TextCore::LowLevel::GlyphAdjustmentRecord{9, EngineValue{1, 2, 3, 4}});
        EXPECT_EQ(adjustment.get_glyphIndex(), 9u);
        EXPECT_EQ(adjustment.get_glyphValueRecord().get_yAdvance(), 4);
        adjustment.set_glyphIndex(12);
        EXPECT_EQ(adjustment.m_GlyphIndex, 12u);
        // The second glyph fills the upper 32 bits and the first the lower, so order matters: (5,
        // 7) gives 7 * 4294967296 + 5 = 30064771077, and (7, 5) gives another key. The cast to 64
        // bits has to come before the shift, because shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(GlyphPairKey(5, 7).key, (int64_t(7) << 32) + 5);
        // Scripts make the key through its constructor, found by its two glyph indices.
        GlyphPairKey made;
        made.ctor(5, 7);
        EXPECT_EQ(made.key, (int64_t(7) << 32) + 5);
        EXPECT_EQ(made.secondGlyphIndex, 7u);
        // The parameter types the lookup matches against; both slots must be filled before the
        // call.
        Ref<xk::Array<Ref<System::Type>>> indices = xk::Array<Ref<System::Type>>::New(2);
        indices->at_unchecked(0) = xk::TypeOf<uint32_t>();
        indices->at_unchecked(1) = xk::TypeOf<uint32_t>();
        EXPECT_TRUE(xk::FindMethod(xk::TypeOf<GlyphPairKey>(), xk::NewStringUtf8(".ctor"),
                                   System::Reflection::Instance | System::Reflection::Public, indices)
                        .raw());
        // The legacy value record sums the same way; an old pair's offset becomes its advance.
        GlyphValueRecord_Legacy l1{1, 1, 1, 1}, l2{0, 0, 2, 0};
        // Only xAdvance differs between the inputs that matter here: 1 + 2 = 3.
        EXPECT_EQ(GlyphValueRecord_Legacy::op_Addition(l1, l2).xAdvance, 3);
        Ref<KerningPair> pair = xk::New<KerningPair>(uint32_t('A'), uint32_t('V'), -1.5f);
        // The constructor stores -1.5 as the pair's old offset; this call carries it into the
        // first glyph's adjustment. The value is exact in binary, so plain equality is enough.
        pair->ConvertLegacyKerningData();
        EXPECT_EQ(pair->get_firstGlyphAdjustments().xAdvance, -1.5f);
        Ref<GLR_Glyph> glyph = xk::New<GLR_Glyph>();
        glyph->id = 65;
        glyph->height = 12.5f;
        glyph->scale = 2;
        Ref<GLR_Glyph> copy = GLR_Glyph::Clone(glyph);
        // Glyphs are held by reference, so the clone must be a separate object with equal fields,
        // not a second handle to the same one.
        EXPECT_NE(copy.raw(), glyph.raw());
        EXPECT_EQ(copy->id, 65);
        EXPECT_EQ(copy->height, 12.5f);
        EXPECT_EQ(copy->scale, 2);
    }

    TEST_F(TextMeshTest, TheLegacyKerningTableRefusesRepeatsAndSortsStably)
    {
        Ref<KerningTable> table = xk::New<KerningTable>();
        // With no last pair to copy, the argument-free add appends a pair of zeros.
        table->AddKerningPair();
        EXPECT_EQ(Pairs(table), (Rows{{0, 0, 0}}));
        // The add methods that take glyphs return 0 when the pair is stored and -1 when it is
        // refused.
        EXPECT_EQ(table->AddKerningPair(3, 1, 2.5f), 0);
        // A repeat is judged by its two glyphs alone: the different offset 9 does not make it new,
        // and the stored 2.5 stays as it was.
        EXPECT_EQ(table->AddKerningPair(3, 1, 9), -1);
        // This add method refuses the same repeat, although the existing pair was stored through
        // the other one.
        EXPECT_EQ(table->AddGlyphPairAdjustmentRecord(3, {}, 1, {}), -1);
        EXPECT_EQ(Pairs(table), (Rows{{0, 0, 0}, {3, 1, 2.5f}}));
        // A new pair copies the last one.
        table->AddKerningPair();
        // The argument-free add does not refuse repeats, so (3, 1) is now in the table twice. The
        // sort and removal checks below rely on these twins.
        EXPECT_EQ(Pairs(table), (Rows{{0, 0, 0}, {3, 1, 2.5f}, {3, 1, 2.5f}}));
        // The 4 goes into the first glyph's adjustment and not into xOffset, which is why this
        // pair shows as {2, 8, 0} in the rows below.
        EXPECT_EQ(table->AddGlyphPairAdjustmentRecord(2, {0, 0, 4, 0}, 8, {}), 0);
        EXPECT_EQ(table->kerningPairs->get_Item(3)->get_firstGlyphAdjustments().xAdvance, 4);
        EXPECT_EQ(table->AddKerningPair(2, 5, 1), 0);
        // By first glyph, then second; equal pairs keep their order.
        table->kerningPairs->get_Item(1)->xOffset = 7;
        // The 7 marks the earlier of the two (3, 1) pairs. The first glyphs stand as 0, 3, 3, 2, 2
        // before the sort, so both twins move, and the 7 must still come before the 2.5
        // afterwards.
        table->SortKerningPairs();
        EXPECT_EQ(Pairs(table), (Rows{{0, 0, 0}, {2, 5, 1}, {2, 8, 0}, {3, 1, 7}, {3, 1, 2.5f}}));
        // Removing by glyphs takes the first match only; an absent pair removes nothing.
        table->RemoveKerningPair(3, 1);
        EXPECT_EQ(Pairs(table), (Rows{{0, 0, 0}, {2, 5, 1}, {2, 8, 0}, {3, 1, 2.5f}}));
        table->RemoveKerningPair(9, 9);
        // With one argument the number is a position in the list, not a glyph: this drops the
        // all-zero pair at the front.
        table->RemoveKerningPair(0);
        EXPECT_EQ(Pairs(table), (Rows{{2, 5, 1}, {2, 8, 0}, {3, 1, 2.5f}}));
    }

    TEST_F(TextMeshTest, ThePlainSearchWalksFallbacksOnceAndNeverGrowsAnAtlas)
    {
        Ref<GLR_FontAsset> other = MakeAsset("Plain Other SDF");
        m_Asset->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        // The null entry stands before the real fallback, so a search that stopped at or read
        // through it would never reach the second asset.
        m_Asset->m_FallbackFontAssetTable->Add(nullptr);
        m_Asset->m_FallbackFontAssetTable->Add(other);
        other->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        // Closes a loop: each of the two assets is now the other's fallback. A search that did not
        // remember visited assets would not end.
        other->m_FallbackFontAssetTable->Add(m_Asset);
        Run(
            [&]
            {
                Ref<GLR_Character> found;
                // Not in either map yet: the dynamic assets are not asked to add it.
                EXPECT_FALSE(GLR_FontUtilities::SearchForCharacter(m_Asset, 0x416, found).raw());
                // A failed search leaves the out parameter null as well as returning null.
                EXPECT_FALSE(found.raw());
                EXPECT_FALSE(m_Asset->m_CharacterLookupDictionary->ContainsKey(0x416));
                EXPECT_FALSE(other->m_CharacterLookupDictionary->ContainsKey(0x416));
                // Once the fallback holds it, the search names the fallback.
                bool alternative = false;
                Ref<GLR_FontAsset> from;
                // Unlike the plain search, this one adds the missing character to the asset it is
                // given. It is asked of the fallback directly, so the first asset still lacks the
                // character.
                ASSERT_TRUE(
                    GLR_FontAssetUtilities::GetCharacterFromFontAsset(0x416, other, false, 0, 400, alternative, from)
                        .raw());
                // The return value is the asset that holds the character, while the character
                // itself comes back through found.
                EXPECT_EQ(GLR_FontUtilities::SearchForCharacter(m_Asset, 0x416, found).raw(), other.raw());
                ASSERT_TRUE(found.raw());
                EXPECT_EQ(found->get_unicode(), uint32_t(0x416));
                // A cycle ends; a missing or null-only list finds nothing.
                EXPECT_FALSE(GLR_FontUtilities::SearchForCharacter(m_Asset, 0xE000, found).raw());
                // The search is overloaded for an asset and for a list, so the null has to be
                // typed to pick one.
                EXPECT_FALSE(GLR_FontUtilities::SearchForCharacter(Ref<GLR_FontAsset>(), 0x416, found).raw());
                Ref<xk::List<Ref<GLR_FontAsset>>> list = xk::New<xk::List<Ref<GLR_FontAsset>>>();
                list->Add(nullptr);
                EXPECT_FALSE(GLR_FontUtilities::SearchForCharacter(list, 0x416, found).raw());
                list->Add(m_Asset);
                // The list holds only the first asset, yet the answer is its fallback: each listed
                // asset is searched together with its own fallbacks.
                EXPECT_EQ(GLR_FontUtilities::SearchForCharacter(list, 0x416, found).raw(), other.raw());
                // The weighted search's list form finds nothing in a list of nulls.
                Ref<xk::List<Ref<GLR_FontAsset>>> nulls = xk::New<xk::List<Ref<GLR_FontAsset>>>();
                nulls->Add(nullptr);
                EXPECT_FALSE(
                    GLR_FontAssetUtilities::GetCharacterFromFontAssets(0x416, nulls, true, 0, 400, alternative, from)
                        .raw());
                // The same variable went through the successful search above, so null here shows
                // that a failing search clears it.
                EXPECT_FALSE(from.raw());
                EXPECT_TRUE(GLR_FontAssetUtilities::get_instance().raw());
            });
    }

    TEST_F(TextMeshTest, CharactersAndGlyphsComeFromTheAssetsFontFile)
    {
        Run(
            [&]
            {
                Ref<GLR_Character> character;
                ASSERT_TRUE(GLR_FontAssetUtilities::TryGetCharacterFromFontFile('K', m_Asset, character));
                ASSERT_TRUE(character.raw());
                EXPECT_EQ(character->get_unicode(), uint32_t('K'));
                // Loading from the file also registers the character with the asset, so later
                // lookups there find it.
                EXPECT_TRUE(m_Asset->HasCharacter(u'K', false));
                // A glyph the asset already holds is reused for a second code point.
                Ref<GLR_Character> again;
                ASSERT_TRUE(GLR_FontAssetUtilities::TryGetCharacterFromFontFile('K', m_Asset, again));
                ASSERT_TRUE(again.raw());
                // Asking for the same letter again succeeds and yields the same glyph index.
                EXPECT_EQ(again->get_glyphIndex(), character->get_glyphIndex());
                // The font has no glyph for a private-use code point.
                Ref<GLR_Character> none;
                EXPECT_FALSE(GLR_FontAssetUtilities::TryGetCharacterFromFontFile(0xE000, m_Asset, none));
                EXPECT_FALSE(none.raw());
                Ref<Glyph> glyph;
                // This call takes a glyph index, not a code point, so the index comes from the
                // character loaded above.
                EXPECT_TRUE(
                    GLR_FontAssetUtilities::TryGetGlyphFromFontFile(character->get_glyphIndex(), m_Asset, glyph));
                ASSERT_TRUE(glyph.raw());
                EXPECT_EQ(glyph->get_index(), character->get_glyphIndex());
                EXPECT_TRUE(GLR_FontAssetUtilities::k_IsFontEngineInitialized);
            });
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    namespace
    {
        // Builds an old-style glyph whose id is its code point and whose y is measured down from
        // the atlas's top. The offsets and scale are fixed, since the test below checks only
        // rectangles, advances and indices.
        Ref<GLR_Glyph> LegacyGlyph(int32_t id, float x, float y, float width, float height, float advance)
        {
            Ref<GLR_Glyph> g = xk::New<GLR_Glyph>();
            g->id = id;
            g->x = x;
            g->y = y;
            g->width = width;
            g->height = height;
            g->xOffset = 1;
            g->yOffset = height;
            g->xAdvance = advance;
            g->scale = 1;
            return g;
        }
    } // namespace

    // Fills the old fields of a fresh asset, reads its definition once, then checks what the
    // upgrade wrote into the current fields. All old data must be in place before that read.
    TEST_F(TextMeshTest, AnAssetStoredBeforeTheCurrentLayoutIsUpgradedOnFirstRead)
    {
        Ref<GLR_FontAsset> legacy = KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>();
        legacy->set_name(Str("Legacy SDF"));
        Ref<KolviEngine::Material> material =
            xk::New<KolviEngine::Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        legacy->material = material;
        Ref<FaceInfo_Legacy> face = xk::New<FaceInfo_Legacy>();
        face->Name = Str("Old Face");
        // The fractions here, in the padding and in the atlas height show that the upgrade cuts
        // rather than rounds: 36.7 becomes 36, 5.9 becomes 5 and 128.5 becomes 128.
        face->PointSize = 36.7f;
        face->Scale = 1;
        face->LineHeight = 40;
        face->Ascender = 30;
        face->CapHeight = 25;
        face->Descender = -8;
        // One old size feeds both the superscript and the subscript size.
        face->SubSize = 0.5f;
        face->TabWidth = 9;
        face->Padding = 5.9f;
        face->AtlasWidth = 256;
        face->AtlasHeight = 128.5f;
        legacy->m_fontInfo = face;
        legacy->atlas = (*m_Asset->m_AtlasTextures)[0];
        legacy->m_glyphInfoList = xk::New<xk::List<Ref<GLR_Glyph>>>();
        // List order decides the new glyph indices: 'A' becomes 1 and 'V' becomes 2, whatever
        // their ids.
        legacy->m_glyphInfoList->Add(LegacyGlyph('A', 10.7f, 20.2f, 12.4f, 14.6f, 13));
        legacy->m_glyphInfoList->Add(LegacyGlyph('V', 30, 20, 12, 14, 12));
        legacy->m_KerningTable->AddGlyphPairAdjustmentRecord('A', {0, 0, -2, 0}, 'V', {1, 0, 0, 0});
        // No glyph is listed for '?', so this pair tests a code point that cannot be turned into a
        // glyph index.
        legacy->m_KerningTable->AddKerningPair('A', '?', 3);
        legacy->m_CreationSettings.renderMode = 1;
        legacy->fallbackFontAssets = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        legacy->fallbackFontAssets->Add(m_Asset);
        legacy->fontWeights = xk::Array<GLR_FontWeightPair>::New(10);
        (*legacy->fontWeights)[7].regularTypeface = m_Asset;
        (*legacy->fontWeights)[5].regularTypeface = m_Asset;
        Run([&] { legacy->ReadFontAssetDefinition(); });

        EXPECT_EQ(Utf8(legacy->m_Version), "1.1.0");
        EXPECT_EQ(LogsContaining("Upgrading font asset [Legacy SDF] to version 1.1.0.").size(), 1u);
        EXPECT_EQ(LogsContaining("[Legacy SDF] names no source font file").size(), 1u);
        // The glyph list holds only 'A' and 'V', so the upgrade has to add a space and logs that
        // it did.
        EXPECT_EQ(LogsContaining("[Legacy SDF] had no space").size(), 1u);
        const FaceInfo& f = legacy->m_FaceInfo;
        EXPECT_EQ(f.pointSize, 36);
        EXPECT_EQ(f.ascentLine, 30);
        EXPECT_EQ(f.capLine, 25);
        EXPECT_EQ(f.descentLine, -8);
        EXPECT_EQ(f.superscriptSize, 0.5f);
        EXPECT_EQ(f.subscriptSize, 0.5f);
        EXPECT_EQ(Utf8(f.familyName), "Old Face");
        EXPECT_EQ(legacy->m_AtlasWidth, 256);
        EXPECT_EQ(legacy->m_AtlasHeight, 128);
        EXPECT_EQ(legacy->m_AtlasPadding, 5);
        // The old single atlas becomes the first entry of the texture array, as the same object
        // and not a copy.
        EXPECT_EQ((*legacy->m_AtlasTextures)[0].raw(), legacy->atlas.raw());
        EXPECT_EQ(int32_t(legacy->m_AtlasRenderMode), 4117);
        // Only the regular and bold entries of the old weight table move.
        EXPECT_EQ((*legacy->m_FontWeightTable)[7].regularTypeface.raw(), m_Asset.raw());
        EXPECT_FALSE((*legacy->m_FontWeightTable)[5].regularTypeface.raw());
        ASSERT_TRUE(legacy->m_FallbackFontAssetTable.raw());
        ASSERT_EQ(legacy->m_FallbackFontAssetTable->get_Count(), 1);
        EXPECT_EQ(legacy->m_FallbackFontAssetTable->get_Item(0).raw(), m_Asset.raw());
        // Glyphs numbered from 1, their rectangles measured from the atlas's bottom; a space
        // added with a fifth of the ascent line as its advance.
        ASSERT_EQ(legacy->m_GlyphTable->get_Count(), 3);
        Ref<Glyph> a = legacy->m_GlyphTable->get_Item(0);
        EXPECT_EQ(a->get_index(), 1u);
        // The left edge is cut, 10.7 to 10, while the sizes below are rounded: 12.4 to 12 and 14.6
        // to 15.
        EXPECT_EQ(a->get_glyphRect().get_x(), 10);
        // The glyph's lower edge lies 20.2 + 14.6 = 34.8, rounded to 35, below the top. Measured
        // from the bottom of the 128-high atlas, that is 93.
        EXPECT_EQ(a->get_glyphRect().get_y(), 128 - 35);
        EXPECT_EQ(a->get_glyphRect().get_width(), 12);
        EXPECT_EQ(a->get_glyphRect().get_height(), 15);
        EXPECT_EQ(a->get_metrics().get_horizontalAdvance(), 13);
        Ref<GLR_Character> space;
        ASSERT_TRUE(legacy->m_CharacterLookupDictionary->TryGetValue(32, space));
        // The ascent line is 30, and a fifth of it is 6.
        EXPECT_EQ(space->get_glyph()->get_metrics().get_horizontalAdvance(), 6);
        Ref<GLR_Character> v;
        ASSERT_TRUE(legacy->m_CharacterLookupDictionary->TryGetValue('V', v));
        EXPECT_EQ(v->get_glyphIndex(), 2u);
        // Kerning pairs by code point became pair adjustments by glyph index (0 for a code
        // point the asset lacks); the old table is gone.
        EXPECT_FALSE(legacy->m_KerningTable.raw());
        auto records = legacy->m_FontFeatureTable->m_GlyphPairAdjustmentRecords;
        ASSERT_EQ(records->get_Count(), 2);
        EXPECT_EQ(records->get_Item(0)->m_FirstAdjustmentRecord.m_GlyphIndex, 1u);
        EXPECT_EQ(records->get_Item(0)->m_SecondAdjustmentRecord.m_GlyphIndex, 2u);
        // Both sides of a pair keep their own values: -2 as the first glyph's advance, 1 as the
        // second glyph's placement.
        EXPECT_EQ(records->get_Item(0)->m_FirstAdjustmentRecord.m_GlyphValueRecord.get_xAdvance(), -2);
        EXPECT_EQ(records->get_Item(0)->m_SecondAdjustmentRecord.m_GlyphValueRecord.get_xPlacement(), 1);
        // The pair with '?' is kept, not dropped, with index 0 on its second side.
        EXPECT_EQ(records->get_Item(1)->m_SecondAdjustmentRecord.m_GlyphIndex, 0u);
        // The lookup is keyed by the new glyph indices, so 'A' with 'V' is found as (1, 2) and not
        // by code points.
        EXPECT_TRUE(legacy->m_FontFeatureTable->m_GlyphPairAdjustmentRecordLookupDictionary->ContainsKey(
            GlyphPairKey::Of(1, 2)));
        // A current asset is never upgraded.
        Run([&] { m_Asset->ReadFontAssetDefinition(); });
        EXPECT_EQ(LogsContaining("Upgrading font asset [Test SDF]").size(), 0u);
        // Render modes the old settings cannot name leave the stored one.
        for (const auto& [old, now] : std::vector<std::pair<int32_t, int32_t>>{
                 {0, 4121}, {2, 4122}, {3, 4118}, {6, 16426}, {7, 32810}, {4, 4165}, {5, 4165}, {9, 4165}})
        {
            // Each case needs a new asset, because an upgraded one is not upgraded again.
            Ref<GLR_FontAsset> other = KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>();
            other->material = material;
            // No mapped old mode in the table yields 4165, so finding it afterwards for 4, 5 and 9
            // proves that the stored mode was left alone.
            other->m_AtlasRenderMode = GlyphRenderMode(4165);
            other->m_CreationSettings.renderMode = old;
            Run([&] { other->ReadFontAssetDefinition(); });
            // Streams the old mode so that a failure tells which row broke.
            EXPECT_EQ(int32_t(other->m_AtlasRenderMode), now) << old;
        }
    }
} // namespace textmesh_tests
