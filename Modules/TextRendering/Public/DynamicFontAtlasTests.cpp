#include "Modules/TextRendering/Public/FontAssetTestFixture.h"

#include "Modules/TextRendering/RichText.h"

#include <set>

using font_tests::DirectGlyph;
using font_tests::FontAssetTest;
using font_tests::GlyphPixels;
using font_tests::RenderDirect;

namespace
{
    // Where a packed glyph's texels are: the rectangle inside its padding, in texture rows
    // with the top of the glyph first, and its stored size.
    struct GlyphTexels
    {
        int x = 0, y = 0, w = 0, h = 0;
    };

    GlyphTexels TexelsOf(const CharacterInfo& g, int atlasWidth, int atlasHeight, int padding)
    {
        GlyphTexels t;
        t.x = int(std::lround(g.uv.x * float(atlasWidth))) + padding;
        t.y = int(std::lround((g.uv.y + g.uv.height) * float(atlasHeight))) + padding;
        t.w = int(std::lround(g.uv.width * float(atlasWidth))) - 2 * padding;
        t.h = int(std::lround(-g.uv.height * float(atlasHeight))) - 2 * padding;
        return t;
    }

    // A reference glyph turned as the atlas stores glyphs wider than tall.
    std::vector<uint8_t> Turned(const std::vector<uint8_t>& pixels, int w, int h)
    {
        std::vector<uint8_t> out(pixels.size());
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u)
                out[size_t(w - 1 - u) * size_t(h) + size_t(h - 1 - v)] = pixels[size_t(v) * size_t(w) + size_t(u)];
        return out;
    }

    const CharacterInfo* Glyph(FontImpl& font, char16_t code, int32_t size, uint32_t style = 0)
    {
        for (const CharacterInfo& g : font.GetGlyphCache())
            if (g.index == int32_t(code) && g.size == size && g.style == int32_t(style))
                return &g;
        return nullptr;
    }

    bool Cache(FontImpl& font, std::u16string_view text, int32_t size, uint32_t style = 0)
    {
        return font.CacheCharacters(text.data(), int32_t(text.size()), size, style, nullptr, 1.f);
    }
} // namespace

// Glyphs in the atlas are FreeType's rendering, byte for byte, at every size; wide glyphs
// stand turned a quarter.
TEST_F(FontAssetTest, AtlasGlyphsAreFreeTypesRenderingByteForByte)
{
    TextRendering::Font* font = NewDynamicFont();
    FontImpl& f = *font->GetImpl();
    const char16_t codes[] = {u'g', u'W', u'\u00E9', u'\u2014'};
    for (int32_t size : {12, 24, 48})
    {
        for (char16_t code : codes)
        {
            SCOPED_TRACE(testing::Message() << "code " << int(code) << " at " << size);
            ASSERT_TRUE(Cache(f, std::u16string_view(&code, 1), size));
            const CharacterInfo* g = Glyph(f, code, size);
            ASSERT_NE(nullptr, g);
            DirectGlyph ref =
                RenderDirect(m_Installed.RegularPath(), code, size, 1.f, FT_LOAD_NO_HINTING, false, false);
            std::vector<uint8_t> expected = GlyphPixels(ref.bytes.data(), ref.width, ref.rows, ref.pitch);
            const bool wide = ref.rows < ref.width;
            EXPECT_EQ(wide, g->flipped);
            if (wide)
                expected = Turned(expected, ref.width, ref.rows);
            const GlyphTexels t = TexelsOf(*g, int(f.GetAtlasWidth()), int(f.GetAtlasHeight()), f.m_CharacterPadding);
            EXPECT_EQ(wide ? ref.rows : ref.width, t.w);
            EXPECT_EQ(wide ? ref.width : ref.rows, t.h);
            EXPECT_EQ(expected, AtlasPixels(*AtlasOf(*font), t.x, t.y, t.w, t.h));
            // The padding around it stays clear.
            for (uint8_t v : AtlasPixels(*AtlasOf(*font), t.x - 1, t.y - 1, t.w + 2, 1))
                EXPECT_EQ(0, v);
            EXPECT_FLOAT_EQ(std::floor(ref.advance + 0.5f), g->advance);
            EXPECT_FLOAT_EQ(ref.left - 1.f, g->vert.x);
            EXPECT_FLOAT_EQ(ref.top + 1.f, g->vert.y);
        }
    }
}

// A size-16 font packs into 128 x 128 blocks of its 256 x 256 texture; a glyph's rectangle
// is its stored size with padding and spacing, the next corners lie right of it and below.
TEST_F(FontAssetTest, GlyphsPackIntoBlocksAndLeaveCornersForTheNext)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    EXPECT_EQ(256u, f.GetAtlasWidth());
    EXPECT_EQ(256u, f.GetAtlasHeight());
    EXPECT_EQ(128u, f.GetBlockSide());
    EXPECT_EQ(256, AtlasOf(*font)->GetDataWidth());
    EXPECT_EQ(kTexFormatAlpha8, AtlasOf(*font)->GetTextureFormat());

    struct Case
    {
        const char* name;
        int32_t padding;
        int32_t spacing;
    } const cases[] = {{"padding 1", 1, 0}, {"padding 2 spacing 3", 2, 3}, {"no padding", 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        f.m_CharacterPadding = c.padding;
        f.m_CharacterSpacing = c.spacing;
        ASSERT_TRUE(f.ResetAtlas());
        ASSERT_TRUE(Cache(f, u"H", 16));
        const CharacterInfo* g = Glyph(f, u'H', 16);
        ASSERT_NE(nullptr, g);
        DirectGlyph ref = RenderDirect(m_Installed.RegularPath(), 'H', 16, 1.f, FT_LOAD_NO_HINTING, false, false);
        ASSERT_EQ(1u, f.GetPackedRects().size());
        const FontImpl::AtlasRect r = f.GetPackedRects()[0];
        EXPECT_EQ(0, r.x);
        EXPECT_EQ(0, r.y);
        EXPECT_EQ(ref.width + c.spacing + 2 * c.padding, r.width);
        EXPECT_EQ(ref.rows + c.spacing + 2 * c.padding, r.height);
        std::set<std::pair<int, int>> corners;
        for (const FontImpl::AtlasPoint& p : f.GetCandidatePoints())
            corners.insert({p.x, p.y});
        EXPECT_EQ((std::set<std::pair<int, int>>{{r.width, 0}, {0, r.height}}), corners);
        // The quad grows by the padding on every side.
        EXPECT_FLOAT_EQ(ref.left - float(c.padding), g->vert.x);
        EXPECT_FLOAT_EQ(float(ref.width + 2 * c.padding), g->vert.width);
        EXPECT_FLOAT_EQ(-float(ref.rows + 2 * c.padding), g->vert.height);
    }
}

// Filling the atlas past its size grows it (the shorter side doubles, the width first),
// packs again from an empty texture and keeps every glyph the request needs; the blocks of
// a texture fill before it grows.
TEST_F(FontAssetTest, AFullAtlasGrowsAndRebuildsWithTheGlyphsItNeeds)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    std::u16string text;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        text.push_back(c);
    // One glyph a request, ever larger, into the same 256 x 256 texture until it is full:
    // the request that grows it found the last block full.
    uint32_t blockBeforeGrowth = 0;
    int32_t size = 16;
    char16_t code = 0;
    for (; size < 80 && f.GetAtlasHeight() == 256; ++size)
        for (size_t i = 0; i < text.size() && f.GetAtlasHeight() == 256; ++i)
        {
            blockBeforeGrowth = f.GetBlockIndex();
            code = text[i];
            ASSERT_TRUE(Cache(f, std::u16string_view(&code, 1), size));
        }
    EXPECT_EQ(3u, blockBeforeGrowth) << "four 128 x 128 blocks fill before the texture grows";
    EXPECT_EQ(256u, f.GetAtlasWidth());
    EXPECT_EQ(512u, f.GetAtlasHeight());
    EXPECT_EQ(512, AtlasOf(*font)->GetDataHeight());
    // The glyph that overflowed is there after the rebuild, and so is every glyph used in
    // this frame (the glyphs requested before, all in the same frame here).
    EXPECT_TRUE(f.IsCharacterCached(code, size - 1, 0, 1.f));
    EXPECT_TRUE(f.IsCharacterCached(u'!', 16, 0, 1.f));
    // A whole text in one request is whole afterwards, however much it needed.
    ASSERT_TRUE(Cache(f, text, 90));
    for (char16_t c : text)
        EXPECT_TRUE(f.IsCharacterCached(c, 90, 0, 1.f)) << int(c);
    // Growth alternates: the shorter side doubles, the height when they are equal.
    f.SetAtlasSize(256, 512);
    f.GrowAtlas(16);
    EXPECT_EQ(512u, f.GetAtlasWidth());
    EXPECT_EQ(512u, f.GetAtlasHeight());
    f.GrowAtlas(16);
    EXPECT_EQ(512u, f.GetAtlasWidth());
    EXPECT_EQ(1024u, f.GetAtlasHeight());
}

TEST_F(FontAssetTest, KeysClampSizesAndMarkupGivesEachCharacterItsOwn)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    ASSERT_TRUE(Cache(f, u"A", 600));
    EXPECT_NE(nullptr, Glyph(f, u'A', 500));
    EXPECT_TRUE(f.IsCharacterCached(u'A', 500, 0, 1.f));
    EXPECT_TRUE(f.IsCharacterCached(u'A', 700, 0, 1.f)) << "sizes above 500 share the glyphs of 500";
    EXPECT_FALSE(f.IsCharacterCached(u'A', 499, 0, 1.f));

    // Bold markup requests its characters bold, size markup at its size; tags are skipped.
    std::u16string text = u"a<b>b</b><size=30>c</size>";
    std::vector<TextFormatChange> changes;
    std::vector<TextLinkRange> links;
    ParseRichText(text, changes, links);
    ASSERT_TRUE(f.CacheCharacters(text.data(), int32_t(text.size()), 20, 0, &changes, 1.f));
    EXPECT_NE(nullptr, Glyph(f, u'a', 20));
    EXPECT_NE(nullptr, Glyph(f, u'b', 20, kFontStyleBold));
    EXPECT_EQ(nullptr, Glyph(f, u'b', 20));
    EXPECT_NE(nullptr, Glyph(f, u'c', 30));
    EXPECT_EQ(nullptr, Glyph(f, u'<', 20));
    // Control codes are never packed.
    ASSERT_TRUE(Cache(f, u"\t\n", 20));
    EXPECT_FALSE(f.IsCharacterCached(u'\t', 20, 0, 1.f));
}

// A character no face has takes a rectangle of padding only, advance 0 and a record, so it
// is not asked for again until the next reset.
TEST_F(FontAssetTest, ACharacterNoFaceHasIsAnEmptyRecord)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    const char16_t missing = u'\uFFFE';
    ASSERT_TRUE(Cache(f, std::u16string_view(&missing, 1), 16));
    const CharacterInfo* g = Glyph(f, missing, 16);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(0.f, g->advance);
    EXPECT_FLOAT_EQ(2.f, g->vert.width);
    ASSERT_EQ(1u, f.GetPackedRects().size());
    EXPECT_EQ(2, f.GetPackedRects()[0].width);
    EXPECT_EQ(2, f.GetPackedRects()[0].height);
    EXPECT_EQ(0.f, f.CharacterAdvance(missing, 16, 0, 1.f));
    EXPECT_EQ(-1, f.CharacterIndexAtWidth(&missing, 1, 16, 0, 100.f));
}

TEST_F(FontAssetTest, CharacterIndexAtWidthSumsAdvancesAtTheSize)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    const std::u16string text = u"iiii";
    ASSERT_TRUE(Cache(f, text, 16));
    const float advance = f.CharacterAdvance(u'i', 16, 0, 1.f);
    ASSERT_GT(advance, 0.f);
    struct Case
    {
        float width;
        int32_t index;
    } const cases[] = {{0.f, 0}, {advance * 1.5f, 1}, {advance * 2.f, 2}, {advance * 10.f, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, f.CharacterIndexAtWidth(text.data(), 4, 16, 0, c.width)) << c.width;
    f.m_Tracking = 2.f;
    EXPECT_EQ(1, f.CharacterIndexAtWidth(text.data(), 4, 16, 0, advance * 3.f));
}

// An atlas past the largest usable side is clamped to it with an error naming the font
// and the side, and the request fails.
TEST_F(FontAssetTest, AnAtlasPastTheLargestSideFailsWithItsError)
{
    TextRendering::Font* font = NewDynamicFont(16);
    font->SetName("Label Font");
    FontImpl& f = *font->GetImpl();
    struct Case
    {
        int32_t deviceMax;
        const char* side;
    } const cases[] = {{16384, "4096"}, {2048, "2048"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.side);
        GetGraphicsCaps().maxTextureSize = c.deviceMax;
        log.Clear();
        const uint32_t side = uint32_t(FontImpl::MaxAtlasSide());
        f.SetAtlasSize(side, side * 2);
        EXPECT_FALSE(f.ResetAtlas());
        EXPECT_EQ(side, f.GetAtlasWidth());
        EXPECT_EQ(side, f.GetAtlasHeight());
        EXPECT_EQ(1, log.Count(std::string("Failed to update dynamic font (Label Font) texture; all the needed "
                                           "characters do not fit onto a single texture (max size ") +
                               c.side + ")"));
    }
}
