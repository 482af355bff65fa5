/*
 * Checks what a font asset holds after it is made, stored, loaded and asked for glyphs. Current
 * data goes from a hand-filled FontImpl through WriteObjectToVector and ReadObjectFromVector into
 * a second font, while older layouts are written from StoredOldFont or StoredOldCharacter and read
 * back through their type tree. Reading brings stored values up to date and AwakeFromLoad then
 * finishes the font, so checks on values as read come before that call and lookups of static
 * glyphs after it. The fixture supplies the fonts, the textures and the log whose messages are
 * counted.
 */
#include "Modules/TextRendering/FontFuzzHarness.h"
#include "Modules/TextRendering/Public/FontAssetTestFixture.h"

#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/Material.h"

#include <cmath>
#include <limits>
#include <map>

using font_tests::FontAssetTest;
using FontFuzz::StoredOldFont;

namespace
{
    // The rectangles are fixed because tests compare against them: vert is 7 wide, which tells a
    // found glyph from a missing one, and uv is 0.125 high, which shows that undamaged parts
    // survive. Only the index, the advance and the left edge of uv vary.
    CharacterInfo Rect(int32_t index, float advance, float u = 0.f)
    {
        CharacterInfo c;
        c.index = index;
        c.uv = Rectf(RectT<float>(u, 0.5f, 0.25f, 0.125f));
        c.vert = Rectf(RectT<float>(1.f, 9.f, 7.f, -10.f));
        c.advance = advance;
        return c;
    }

    // A glyph record as stored before its advance had a field of its own.
    struct StoredOldCharacter
    {
        uint32_t index = 70;
        Rectf uv, vert = Rectf(RectT<float>(0.f, 0.f, 6.f, -8.f));
        // Unlike the 6 that vert is wide, so a test can tell which of the two widths the advance
        // is read from.
        float width = 12.f;
        static const char* GetTypeString() { return "CharacterInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version goes into the stored data and is what makes the reader treat the record
            // as an old one.
            transfer.SetVersion(1);
            transfer.Transfer(index, "index");
            MathTransfer::Rect u{uv}, v{vert};
            transfer.Transfer(u, "uv");
            transfer.Transfer(v, "vert");
            transfer.Transfer(width, "width");
        }
    };

    // Writes the old layout under the type name Font and reads it into a present-day font. It does
    // not call AwakeFromLoad, so the caller sees the values as the read left them; returning the
    // target lets NewFont() be passed in place.
    TextRendering::Font* ReadOld(StoredOldFont& stored, TextRendering::Font* into)
    {
        ReadThroughTypeTree(stored, "Font", [&](SafeBinaryRead& reader) { into->VirtualRedirectTransfer(reader); });
        return into;
    }
} // namespace

TEST_F(FontAssetTest, AFontMadeFromScriptIsStaticAndEmpty)
{
    TextRendering::Font* font = TextRendering::Font::CreateFromScript(nullptr, "Script Font");
    m_Fonts.push_back(font);
    ASSERT_NE(nullptr, font);
    const FontImpl& f = *font->GetImpl();
    EXPECT_STREQ("Script Font", font->GetName());
    EXPECT_FALSE(font->IsDynamic());
    EXPECT_EQ(1.f, f.m_Tracking);
    EXPECT_EQ(0.1f, f.m_LineSpacing);
    EXPECT_EQ(1, f.m_CharacterPadding);
    EXPECT_EQ(0, f.m_CharacterSpacing);
    EXPECT_EQ(0.1f, f.m_PixelScale);
    // Even code 0 and the space are absent, as are Latin-1 and CJK codes: a new font has no
    // built-in glyphs.
    for (int32_t code : {0, 32, int32_t('A'), 0xE9, 0x4E00})
        EXPECT_FALSE(font->HasCharacter(code)) << code;
    // With neither a texture nor a material set there is nothing to fall back to, and the instance
    // ID is 0.
    EXPECT_EQ(0, font->GetFontTexture());
}

// Every field survives the stored form; kerning comes back sorted whatever order it was
// given in; a dynamic font stores no glyphs and reads none.
TEST_F(FontAssetTest, TheStoredFormRoundTripsAndSortsKerning)
{
    TextRendering::Font* font = NewFont();
    FontImpl& f = *font->GetImpl();
    // The values differ from the defaults a script-made font shows (line spacing 0.1, tracking 1,
    // padding 1, spacing 0, pixel scale 0.1), so a field that is not stored cannot pass by keeping
    // its default.
    f.m_LineSpacing = 18.5f;
    f.m_FontSize = 14;
    f.m_AsciiStartOffset = 3;
    f.m_Tracking = 1.25f;
    f.m_CharacterSpacing = 2;
    f.m_CharacterPadding = 3;
    f.m_ConvertCase = kUpperCase;
    f.m_CharacterRects = {Rect(65, 7.f), Rect(66, 8.f, 0.25f)};
    // Given out of order on purpose: the copy must hold A-T, A-V, V-A, ordered by the first
    // character and then by the second.
    f.m_KerningValues = {{'V', 'A', -2.f}, {'A', 'V', -1.5f}, {'A', 'T', -1.f}};
    f.m_PixelScale = 0.05f;
    f.m_FontData = {1, 2, 3, 4, 5};
    f.m_Ascent = 13.f;
    f.m_Descent = -3.5f;
    f.m_DefaultStyle = kFontStyleItalic;
    f.m_FontNames = {core::string("DejaVu Sans"), core::string("Fallback One")};
    TextRendering::Font* other = NewFont();
    f.m_FallbackFonts = {PPtr<TextRendering::Font>(other)};
    f.m_FontRenderingMode = kFontRenderingModeHintedSmooth;
    f.m_UseLegacyBoundsCalculation = true;
    f.m_ShouldRoundAdvanceValue = false;
    Texture2D* texture = NewTexture2D(4, 4, kTexFormatAlpha8);
    font->SetTexture(PPtr<Texture>(texture));

    std::vector<uint8_t> bytes;
    WriteObjectToVector(*font, bytes);
    TextRendering::Font* copy = NewFont();
    ReadObjectFromVector(*copy, bytes);
    const FontImpl& c = *copy->GetImpl();
    EXPECT_EQ(18.5f, c.m_LineSpacing);
    EXPECT_EQ(14, c.m_FontSize);
    EXPECT_EQ(3, c.m_AsciiStartOffset);
    EXPECT_EQ(1.25f, c.m_Tracking);
    EXPECT_EQ(2, c.m_CharacterSpacing);
    EXPECT_EQ(3, c.m_CharacterPadding);
    EXPECT_EQ(kUpperCase, c.m_ConvertCase);
    ASSERT_EQ(2u, c.m_CharacterRects.size());
    EXPECT_EQ(66, c.m_CharacterRects[1].index);
    EXPECT_EQ(0.25f, c.m_CharacterRects[1].uv.x);
    EXPECT_EQ(8.f, c.m_CharacterRects[1].advance);
    ASSERT_EQ(3u, c.m_KerningValues.size());
    const std::vector<std::pair<char, char>> order = {{'A', 'T'}, {'A', 'V'}, {'V', 'A'}};
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ(order[i].first, c.m_KerningValues[i].first) << i;
        EXPECT_EQ(order[i].second, c.m_KerningValues[i].second) << i;
    }
    // A-V moved from second in the source to second of the sorted list past V-A and A-T, and its
    // value must have moved with it.
    EXPECT_EQ(-1.5f, c.m_KerningValues[1].value);
    EXPECT_EQ(0.05f, c.m_PixelScale);
    EXPECT_EQ(f.m_FontData, c.m_FontData);
    EXPECT_EQ(13.f, c.m_Ascent);
    EXPECT_EQ(-3.5f, c.m_Descent);
    EXPECT_EQ(uint32_t(kFontStyleItalic), c.m_DefaultStyle);
    EXPECT_EQ(f.m_FontNames, c.m_FontNames);
    ASSERT_EQ(1u, c.m_FallbackFonts.size());
    // Fallback fonts and the texture are stored as references, so the copy points at the same
    // objects and does not get its own.
    EXPECT_EQ(other->GetInstanceID(), c.m_FallbackFonts[0].GetInstanceID());
    EXPECT_EQ(kFontRenderingModeHintedSmooth, c.m_FontRenderingMode);
    EXPECT_TRUE(c.m_UseLegacyBoundsCalculation);
    EXPECT_FALSE(c.m_ShouldRoundAdvanceValue);
    EXPECT_EQ(texture->GetInstanceID(), copy->GetTexture().GetInstanceID());

    // Dynamic: the glyphs are a cache of the atlas.
    f.m_ConvertCase = kDynamicFont;
    // The vector is reused; the size check below holds only because writing replaces the earlier
    // contents.
    WriteObjectToVector(*font, bytes);
    f.m_ConvertCase = kUpperCase;
    std::vector<uint8_t> staticBytes;
    WriteObjectToVector(*font, staticBytes);
    // The gap is exactly 2 * 44 = 88 bytes, so apart from the glyphs both forms store the same
    // amount.
    EXPECT_EQ(staticBytes.size(), bytes.size() + 2 * 44) << "two 44-byte glyph records fewer";
    TextRendering::Font* dynamicCopy = NewFont();
    ReadObjectFromVector(*dynamicCopy, bytes);
    EXPECT_TRUE(dynamicCopy->IsDynamic());
    EXPECT_TRUE(dynamicCopy->GetImpl()->m_CharacterRects.empty());
}

// Numbers a damaged file holds that no font has (not finite, a million pixels or more)
// read as the field's default, a glyph's rectangles and advance as 0, a pair's kerning as 0;
// padding and spacing outside 0 to 4096 as their defaults; usable ones stay as stored. A
// text laid out with such a font has finite vertices.
TEST_F(FontAssetTest, StoredNumbersNoFontHasReadAsDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each row puts one number into one field. The limit is tried from both sides: 999999 stays
    // and 1e6 does not. The pixel scale also refuses values next to zero, so -1e-30 reads as 0.1,
    // while -16 stays because negative scales are in use for grid fonts.
    struct Case
    {
        const char* name;
        float FontImpl::*field;
        float stored;
        float read;
    } const cases[] = {
        {"line spacing", &FontImpl::m_LineSpacing, nan, 0.1f},
        {"line spacing", &FontImpl::m_LineSpacing, 7.5f, 7.5f},
        {"tracking", &FontImpl::m_Tracking, inf, 1.f},
        {"tracking", &FontImpl::m_Tracking, 6e22f, 1.f},
        {"tracking", &FontImpl::m_Tracking, 1.25f, 1.25f},
        {"pixel scale", &FontImpl::m_PixelScale, -inf, 0.1f},
        {"pixel scale", &FontImpl::m_PixelScale, -1e-30f, 0.1f},
        {"pixel scale", &FontImpl::m_PixelScale, -16.f, -16.f},
        {"ascent", &FontImpl::m_Ascent, -4e37f, 0.f},
        {"ascent", &FontImpl::m_Ascent, 999999.f, 999999.f},
        {"descent", &FontImpl::m_Descent, 1e6f, 0.f},
        {"descent", &FontImpl::m_Descent, -3.5f, -3.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.stored);
        TextRendering::Font* font = NewFont();
        FontImpl& f = *font->GetImpl();
        f.m_FontSize = 16;
        // The same number goes into the field under test, three parts of the glyph and the kerning
        // of A-A, so one row covers both kinds of fallback: the field's default and 0.
        f.*c.field = c.stored;
        f.m_CharacterRects = {Rect('A', 8.f)};
        f.m_CharacterRects[0].vert.y = c.stored;
        f.m_CharacterRects[0].uv.width = c.stored;
        f.m_CharacterRects[0].advance = c.stored;
        f.m_KerningValues = {{'A', 'A', c.stored}};
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*font, bytes);
        TextRendering::Font* copy = NewFont();
        ReadObjectFromVector(*copy, bytes);
        const FontImpl& r = *copy->GetImpl();
        // Rectangles, advances and kerning keep what a font may hold, else 0.
        const float part = std::isfinite(c.stored) && std::fabs(c.stored) < 1e6f ? c.stored : 0.f;
        EXPECT_EQ(c.read, r.*c.field);
        ASSERT_EQ(1u, r.m_CharacterRects.size());
        // For the row with -1e-30 the two rules part: the pixel scale became 0.1, but here the
        // tiny number is finite and below a million and is kept.
        EXPECT_EQ(part, r.m_CharacterRects[0].vert.y);
        EXPECT_EQ(part, r.m_CharacterRects[0].uv.width);
        EXPECT_EQ(part, r.m_CharacterRects[0].advance);
        EXPECT_EQ(0.125f, r.m_CharacterRects[0].uv.height) << "usable parts stay";
        ASSERT_EQ(1u, r.m_KerningValues.size());
        EXPECT_EQ(part, r.m_KerningValues[0].value);

        // Comes after the checks above because waking a font may change its stored numbers, as it
        // does the pixel scale of a grid font.
        copy->AwakeFromLoad(kDidLoadFromDisk);
        TextGenerationSettings settings;
        settings.font = copy;
        settings.extents = Vector2f(200.f, 100.f);
        TextGenerator g;
        uint32_t errors = 0;
        // The text has a kerned pair (A-A), a space the font has no glyph for and a second line,
        // so advance, kerning and line spacing all enter the positions.
        ASSERT_TRUE(g.Populate("AA A\nA", settings, errors));
        for (const UI::UIVertex& v : g.GetVertices())
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
        for (const UILineInfo& line : g.GetLines())
            ASSERT_TRUE(std::isfinite(line.topY) && std::isfinite(line.leading));
    }

    // The stored number goes into both fields. The ends 0 and 4096 are kept; -1 and 4097, one step
    // outside, give padding 1 and spacing 0.
    struct IntCase
    {
        int32_t stored;
        int32_t padding, spacing; // read
    } const ints[] = {{-1, 1, 0}, {4097, 1, 0}, {1634222962, 1, 0}, {0, 0, 0}, {4096, 4096, 4096}};
    for (const IntCase& c : ints)
    {
        SCOPED_TRACE(c.stored);
        TextRendering::Font* font = NewFont();
        font->GetImpl()->m_CharacterPadding = c.stored;
        font->GetImpl()->m_CharacterSpacing = c.stored;
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*font, bytes);
        TextRendering::Font* copy = NewFont();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(c.padding, copy->GetImpl()->m_CharacterPadding);
        EXPECT_EQ(c.spacing, copy->GetImpl()->m_CharacterSpacing);
    }
}

TEST_F(FontAssetTest, OlderStoredVersionsAreBroughtUpToDate)
{
    // The steps build on each other. Version 4 keeps line spacing 20 and gets descent 15 - 20 =
    // -5; version 1 first raises the line spacing to 21 and so gets 15 - 21 = -6. Deriving the
    // descent before raising the spacing would give -5 there.
    struct Case
    {
        int version;
        float lineSpacing;
        float descent;
    } const cases[] = {
        {5, 20.f, -4.f},        // as stored
        {4, 20.f, 15.f - 20.f}, // the descent from ascent and line spacing
        {1, 21.f, 15.f - 21.f}, // line spacing one more
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        StoredOldFont stored;
        stored.version = c.version;
        stored.rects = {Rect(65, 9.f)};
        TextRendering::Font* font = ReadOld(stored, NewFont());
        EXPECT_FLOAT_EQ(c.lineSpacing, font->GetImpl()->m_LineSpacing);
        EXPECT_FLOAT_EQ(c.descent, font->GetImpl()->m_Descent);
        EXPECT_EQ(16, font->GetFontSize());
    }

    // A stored character of an older record version reads its width as its advance.
    StoredOldCharacter oldCharacter;
    CharacterInfo read;
    ReadThroughTypeTree(oldCharacter, "CharacterInfo", [&](SafeBinaryRead& reader) { read.Transfer(reader); });
    EXPECT_EQ(70, read.index);
    // This is the width of the vert rectangle (6), not the stored field named width (12).
    EXPECT_EQ(6.f, read.advance);
}

// Grid fonts (version 3) become one glyph a cell; a grid without cells, or of more than
// 65,536, gives a font without characters and one error.
TEST_F(FontAssetTest, GridFontsBecomeGlyphsOfTheirCells)
{
    StoredOldFont stored;
    stored.version = 3;
    stored.grid = true;
    stored.columns = 16;
    stored.rows = 16;
    // Pairs of a cell and its advance. Cell 65 occurs twice and the later 0.75 wins; a cell
    // without a pair, such as 67, has advance 1.
    stored.gridKerning = {{65, 0.5f}, {66, 0.25f}, {65, 0.75f}};
    TextRendering::Font* font = ReadOld(stored, NewFont());
    FontImpl& f = *font->GetImpl();
    ASSERT_EQ(256u, f.m_CharacterRects.size());
    EXPECT_EQ(255, f.m_CharacterRects[255].index);
    // Cell sizes in pixels need the texture, which the read does not have, so the scale waits as a
    // negative number until AwakeFromLoad.
    EXPECT_EQ(-16.f, f.m_PixelScale);
    EXPECT_EQ(0.75f, f.m_CharacterRects[65].advance) << "the last pair of a cell";
    EXPECT_EQ(1.f, f.m_CharacterRects[67].advance);
    // Cell 17: row 1, column 1.
    EXPECT_FLOAT_EQ(1.f / 16.f, f.m_CharacterRects[17].uv.x);
    // Rows count from the top but v runs upwards, so the lower edge of row 1 is 1 - (1 + 1) / 16 =
    // 0.875.
    EXPECT_FLOAT_EQ(1.f - 2.f / 16.f, f.m_CharacterRects[17].uv.y);
    // The texture has to be set before waking. At 128 pixels and 16 cells a side a cell is 8
    // pixels, so the scale becomes 16 / 128 = 0.125, a glyph is 8 wide and the line spacing of 20
    // grows to 160.
    font->SetTexture(PPtr<Texture>(NewTexture2D(128, 128, kTexFormatAlpha8)));
    font->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(16.f / 128.f, f.m_PixelScale);
    EXPECT_FLOAT_EQ(8.f, f.m_CharacterRects[0].vert.width);
    EXPECT_FLOAT_EQ(20.f * 8.f, f.m_LineSpacing);

    // The sizes are no columns, negative rows, one cell over the limit, and 65536 x 65536, whose
    // 2^32 cells would come out as 0 if multiplied in 32 bits.
    struct Bad
    {
        int32_t columns, rows;
    } const bad[] = {{0, 16}, {16, -1}, {65537, 1}, {1 << 16, 1 << 16}};
    for (const Bad& b : bad)
    {
        SCOPED_TRACE(testing::Message() << b.columns << " x " << b.rows);
        StoredOldFont grid;
        grid.version = 3;
        grid.grid = true;
        grid.columns = b.columns;
        grid.rows = b.rows;
        // Cleared for each grid, so the count of one belongs to this read alone.
        log.Clear();
        TextRendering::Font* empty = ReadOld(grid, NewFont());
        EXPECT_TRUE(empty->GetImpl()->m_CharacterRects.empty());
        EXPECT_EQ(1, log.Count("is not a usable size; it has no characters"));
    }
}

// Case conversion works on a signed 8-bit character: 0xE9 is 233 and comes out as 233 - 256 = -23,
// and 0x141 is cut to 0x41, 'A', and gives 'a'. The offset is subtracted after the conversion, so
// 'a' in upper case with offset 32 gives 65 - 32 = 33. Without conversion, and for dynamic fonts,
// the code keeps its full width.
TEST_F(FontAssetTest, CodesAreMappedByCaseConversionAndOffset)
{
    TextRendering::Font* font = NewFont();
    FontImpl& f = *font->GetImpl();
    struct Case
    {
        int32_t convertCase;
        int32_t offset;
        int32_t code;
        int32_t mapped;
    } const cases[] = {
        {kLowerCase, 0, 'A', 'a'},   {kLowerCase, 0, 'a', 'a'}, {kLowerCase, 0, 0xE9, -23},
        {kLowerCase, 0, 0x141, 'a'}, {kUpperCase, 0, 'z', 'Z'}, {kUpperCase, 32, 'a', 'A' - 32},
        {0, 0, 0xE9, 0xE9},          {0, 32, 'A', 'A' - 32},    {kDynamicFont, 0, 0x4E00, 0x4E00},
    };
    for (const Case& c : cases)
    {
        // The mapping reads both fields at each call, so one font serves every row without being
        // woken again.
        f.m_ConvertCase = c.convertCase;
        f.m_AsciiStartOffset = c.offset;
        EXPECT_EQ(c.mapped, f.MapCharacterCode(c.code)) << c.convertCase << " " << c.code;
    }
}

// A static font holds its glyphs under its own size: every size finds them, and sizes or
// styles it cannot honour are reported.
TEST_F(FontAssetTest, StaticFontsFindGlyphsUnderTheirOwnSize)
{
    TextRendering::Font* font = NewFont();
    FontImpl& f = *font->GetImpl();
    f.m_FontSize = 12;
    f.m_ConvertCase = kLowerCase;
    f.m_CharacterRects = {Rect('a', 6.f), Rect('b', 7.f)};
    font->AwakeFromLoad(kDidLoadFromDisk);
    // Size 0 stands for the font's own size and sets no flag, and neither does 12, which equals
    // it. Other sizes and styles still return the glyph and only add flags. A missing glyph such
    // as 'c' is no error: its advance is 0 and no flag is set.
    struct Case
    {
        char16_t code;
        int32_t size;
        uint32_t style;
        float advance;
        int32_t flags;
    } const cases[] = {
        {u'A', 0, 0, 6.f, 0},
        {u'a', 12, 0, 6.f, 0},
        {u'b', 30, 0, 7.f, kTextFontErrorSize},
        {u'b', 0, kFontStyleBold, 7.f, kTextFontErrorStyle},
        {u'B', 600, kFontStyleItalic, 7.f, kTextFontErrorSize | kTextFontErrorStyle},
        {u'c', 12, 0, 0.f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << char(c.code) << " " << c.size << " " << c.style);
        int32_t flags = 0;
        TextRenderInfo info = f.LookupCharacter(c.code, c.size, c.style, 1.f, flags);
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.advance, f.CharacterAdvance(c.code, c.size, c.style, 1.f));
        // A found glyph carries the 7-wide rectangle made by Rect; a missing one has an empty
        // rectangle.
        EXPECT_EQ(c.advance != 0.f ? 7.f : 0.f, info.vert.width);
    }
    // The font stores only 'b'; the question goes through the lower-case mapping first.
    EXPECT_TRUE(font->HasCharacter('B'));
    EXPECT_FALSE(font->HasCharacter('c'));
    // None of these three characters is in the font, yet the call succeeds.
    EXPECT_TRUE(f.CacheCharacters(u"xyz", 12, 0, 1.f, {})) << "a static font needs nothing packed";
}

TEST_F(FontAssetTest, TheTextureFallsBackToTheMaterialsMainTexture)
{
    TextRendering::Font* font = NewFont();
    Texture2D* own = NewTexture2D(4, 4, kTexFormatAlpha8);
    Texture2D* materials = NewTexture2D(4, 4, kTexFormatAlpha8);
    Material* material = Material::CreateEmpty();
    material->SetSavedTexture(FastPropertyName("_MainTex"), materials->GetInstanceID());
    font->SetMaterial(PPtr<Material>(material));
    // The font has no texture of its own yet, so the material's answers; once set, its own takes
    // precedence.
    EXPECT_EQ(materials->GetInstanceID(), font->GetFontTexture());
    font->SetTexture(PPtr<Texture>(own));
    EXPECT_EQ(own->GetInstanceID(), font->GetFontTexture());
    // The test frees this texture itself, so the fixture is told to let go of it first.
    Forget(own);
    Object::DestroyAndFree(own);
    // The font was not told of the destruction and still refers to the texture; the lookup has to
    // notice that it is gone.
    EXPECT_EQ(materials->GetInstanceID(), font->GetFontTexture()) << "only while its own texture lives";
    // Made here and not by a fixture helper, so it is freed here. The checks above are all EXPECT,
    // so a failed one does not skip this line.
    Object::DestroyAndFree(material);
}

TEST_F(FontAssetTest, ADynamicFontWithoutNamesIsGivenOne)
{
    TextRendering::Font* font = NewFont();
    FontImpl& f = *font->GetImpl();
    f.m_ConvertCase = kDynamicFont;
    f.m_FontSize = 16;
    font->SetTexture(PPtr<Texture>(NewTexture2D(1, 1, kTexFormatAlpha8)));
    // Leaves only messages logged by waking the font to be counted.
    log.Clear();
    font->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, log.Count("Font does not contain font names!"));
    ASSERT_EQ(1u, f.m_FontNames.size());
    // The name is written into the font itself, so later lookups by name have one to try.
    EXPECT_EQ("Arial", f.m_FontNames[0]);
}
