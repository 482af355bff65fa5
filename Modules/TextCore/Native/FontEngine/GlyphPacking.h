#pragma once
// Packing glyph rectangles into a texture atlas whose free space is the caller's list of
// free rectangles (the maximal-rectangles packer): a glyph takes one free rectangle chosen
// by a heuristic, every free rectangle it overlaps splits into the up to four maximal
// rectangles around it, and free rectangles inside others are dropped. The lists belong
// to the caller, so packing continues across calls.
// Thread: any; the function touches only its arguments.

#include <cstdint>
#include <vector>

namespace TextCore
{
    struct GlyphRect
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const GlyphRect& o) const
        {
            return x == o.x && y == o.y && width == o.width && height == o.height;
        }
    };
    static_assert(sizeof(GlyphRect) == 16, "shared with the managed GlyphRect");

    struct GlyphMetrics
    {
        float width = 0.f;
        float height = 0.f;
        float horizontalBearingX = 0.f;
        float horizontalBearingY = 0.f;
        float horizontalAdvance = 0.f;
    };

    struct GlyphMarshallingStruct
    {
        uint32_t index = 0;
        GlyphMetrics metrics;
        GlyphRect glyphRect;
        float scale = 1.f;
        int32_t atlasIndex = 0;
    };
    static_assert(sizeof(GlyphMarshallingStruct) == 48, "shared with the managed GlyphMarshallingStruct");

    enum class GlyphPackingMode : int32_t
    {
        kBestShortSideFit = 0,
        kBestLongSideFit = 1,
        kBestAreaFit = 2,
        kBottomLeftRule = 3,
        kContactPointRule = 4,
    };

    // A bit set; the combinations the font engine handles are named.
    enum GlyphRenderMode : int32_t
    {
        kGlyphRenderModeSmooth = 0x1,
        kGlyphRenderModeRaster = 0x2,
        kGlyphRenderModeNoHinting = 0x4,
        kGlyphRenderModeHinting = 0x8,
        kGlyphRenderModeBitmap = 0x10,
        kGlyphRenderModeSDF = 0x20,
        kGlyphRenderModeSDFAA = 0x40,
        kGlyphRenderModeSampling1 = 0x1000,
        kGlyphRenderModeSampling8 = 0x2000,
        kGlyphRenderModeSampling16 = 0x4000,
        kGlyphRenderModeSampling32 = 0x8000,

        kGlyphRenderSmoothNoHinting = 4117,
        kGlyphRenderSmoothHinted = 4121,
        kGlyphRenderRasterNoHinting = 4118,
        kGlyphRenderRasterHinted = 4122,
        kGlyphRenderSDF = 4138,
        kGlyphRenderSDF8 = 8234,
        kGlyphRenderSDF16 = 16426,
        kGlyphRenderSDF32 = 32810,
        kGlyphRenderSDFAANoHinting = 4165,
        kGlyphRenderSDFAA = 4169,
    };

    // The texel border a render mode keeps around every glyph besides the padding: none
    // for bitmaps, one for distance fields.
    inline int32_t GlyphEdgeOf(GlyphRenderMode mode)
    {
        return (mode & kGlyphRenderModeBitmap) ? 0 : 1;
    }

    // Places the glyph's glyphRect (its width and height, plus padding on every side and
    // the render mode's edge) into one of the free rectangles. The lists are first cut or
    // extended (with empty rectangles) to the counts. On success the glyph's glyphRect x
    // and y are set, the free and used lists and their counts are updated, and true is
    // returned; otherwise (no free rectangle fits, an empty glyph, an unknown packing
    // mode) nothing changes but the lists' resizing to the counts, and an unknown mode
    // leaves even that alone.
    bool TryPackGlyph(GlyphMarshallingStruct& glyph, int32_t padding, GlyphPackingMode packingMode,
                      GlyphRenderMode renderMode, int32_t atlasWidth, int32_t atlasHeight,
                      std::vector<GlyphRect>& freeRects, int32_t& freeCount, std::vector<GlyphRect>& usedRects,
                      int32_t& usedCount);
} // namespace TextCore
