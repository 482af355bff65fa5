/*
 * Exercises the font engine in one pass: it loads a face, packs a few glyphs into an atlas
 * texture, checks their texels on the CPU copy and looks up the kerning of one pair. The glyph
 * calls name no face, so they depend on the load made before them. The results go into two log
 * lines, the face first and the glyphs after.
 */
#include "GlyphAtlasProbe.h"

#include "KolviEngine/TextCore/Glyph.h"
#include "KolviEngine/TextCore/LowLevel/FontEngine.h"
#include "KolviEngine/Texture.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::GlyphAtlasProbe, "Assembly-CSharp.dll", "", "GlyphAtlasProbe", xk::TA_Public)
    XK_FIELD(font, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace KolviEngine;
    using namespace KolviEngine::TextCore;
    using namespace KolviEngine::TextCore::LowLevel;
    using namespace xk::literals;
    using xk::Ref;

    void GlyphAtlasProbe::Start()
    {
        constexpr int32_t kSide = 256, kPadding = 5;
        const int32_t init = FontEngine::InitializeFontEngine();
        // The null font is tried before the real one, so the calls that follow come after the real
        // load.
        const int32_t none = FontEngine::LoadFontFace(nullptr, 48);
        const int32_t load = FontEngine::LoadFontFace(font, 48);
        const FaceInfo info = FontEngine::GetFaceInfo();
        LogLine("[FontEngine] init=")
            .Int(init)
            .Text(" null=")
            .Int(none)
            .Text(" load=")
            .Int(load)
            .Text(" family=")
            .Str(info.familyName)
            .Text(" size=")
            .Int(info.pointSize)
            .Post();

        Ref<Texture2D> atlas = xk::New<Texture2D>(kSide, kSide, TextureFormat::Alpha8, false);
        Ref<xk::List<uint32_t>> indexes = xk::New<xk::List<uint32_t>>();
        // The text ends in a space, a glyph without ink, which the zero-width test further down
        // allows for.
        for (char16_t c : std::u16string_view(u"Kolvi "))
            indexes->Add(FontEngine::GetGlyphIndex(uint32_t(c)));
        Ref<xk::List<GlyphRect>> freeRects = xk::New<xk::List<GlyphRect>>();
        // Packing starts from one free rectangle, 255 texels wide and high, and an empty used list
        // whose count is logged afterwards.
        freeRects->Add(GlyphRect(0, 0, kSide - 1, kSide - 1));
        Ref<xk::List<GlyphRect>> usedRects = xk::New<xk::List<GlyphRect>>();
        Ref<xk::Array<Ref<Glyph>>> glyphs;
        const bool added =
            FontEngine::TryAddGlyphsToTexture(indexes, kPadding, GlyphPackingMode::BestShortSideFit, freeRects,
                                              usedRects, GlyphRenderMode::SDFAA, atlas, glyphs);

        // Texels of the CPU copy, row 0 at the bottom.
        Ref<xk::Array<uint8_t>> texels = atlas->GetRawTextureData();
        // Gives -1 for a point outside the atlas or past the data, a value no texel can have. For
        // x=3, y=2 the index is 2 * 256 + 3 = 515.
        auto at = [&](int32_t x, int32_t y) -> int32_t
        {
            if (!texels || x < 0 || y < 0 || x >= kSide || y >= kSide || int64_t(y) * kSide + x >= texels->get_Length())
                return -1;
            return (*texels)[y * kSide + x];
        };
        int32_t count = 0, inside = 0, outside = 0;
        // Stops at the first null entry, so the array may be longer than the number of glyphs in
        // it.
        for (int32_t i = 0; glyphs && i < glyphs->get_Length() && (*glyphs)[i]; ++i)
        {
            ++count;
            const GlyphRect r = (*glyphs)[i]->get_glyphRect();
            if (r.get_width() == 0)
                continue;
            // Takes the highest texel on the glyph's middle row: with y=10 and height 31 that is
            // row 25.
            int32_t most = 0;
            for (int32_t x = r.get_x(); x < r.get_x() + r.get_width(); ++x)
                most = std::max(most, at(x, r.get_y() + r.get_height() / 2));
            inside += most > 128 ? 1 : 0;
            // Samples one padding width diagonally off the rectangle's corner. A rectangle at 5,5
            // reads texel 0,0; one at 4,4 reads -1, which the test below does not count.
            const int32_t corner = at(r.get_x() - kPadding, r.get_y() - kPadding);
            outside += corner >= 0 && corner < 128 ? 1 : 0;
        }

        Ref<xk::Array<uint32_t>> pair = xk::Array<uint32_t>::New(2);
        (*pair)[0] = FontEngine::GetGlyphIndex('A');
        (*pair)[1] = FontEngine::GetGlyphIndex('V');
        Ref<xk::Array<GlyphPairAdjustmentRecord>> records = FontEngine::GetGlyphPairAdjustmentTable(pair);
        // The pair A then V, its kerning on the first glyph.
        const char* av = "missing";
        // A null table or one without the pair leaves the text at missing; an advance of 0 logs as
        // wider, like a positive one.
        for (int32_t i = 0; records && i < records->get_Length(); ++i)
        {
            const GlyphPairAdjustmentRecord& r = (*records)[i];
            if (r.get_firstAdjustmentRecord().get_glyphIndex() == (*pair)[0] &&
                r.get_secondAdjustmentRecord().get_glyphIndex() == (*pair)[1])
                av = r.get_firstAdjustmentRecord().get_glyphValueRecord().get_xAdvance() < 0 ? "closer" : "wider";
        }

        LogLine("[FontEngine] added=")
            .Bool(added)
            .Text(" glyphs=")
            .Int(count)
            .Text(" used=")
            .Int(usedRects->get_Count())
            .Text(" inside=")
            .Int(inside)
            .Text(" outside=")
            .Int(outside)
            .Text(" AV=")
            .Text(av)
            .Post();
    }
} // namespace TestBundle
