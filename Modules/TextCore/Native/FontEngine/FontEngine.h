#pragma once
// The font engine of the text mesh package: one current FreeType face at a pixel size,
// opened from a font's file bytes (faces stay cached by the font's instance ID for the
// run), its metrics, glyph look-ups and kerning pairs, and glyphs packed into an 8-bit
// atlas and rendered there as bitmaps or signed distance fields.
//
// Every entry answers with an error code (shared with the managed side) or a success flag;
// none throws. Thread: main thread; the glyphs of TryAddGlyphsToTexture are written by jobs
// that have all finished when it returns, and touch only their own atlas rectangles.

#include "Modules/TextCore/Native/FontEngine/GlyphPacking.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

namespace TextCore
{
    enum FontEngineError : int32_t
    {
        kFontEngineSuccess = 0,
        kFontEngineInvalidFont = 4,
        kFontEngineNoKerningTable = 8,
        kFontEngineNoLibrary = 33,
        kFontEngineMissingCachedFace = 35,
        kFontEngineNoFace = 41,
        // A pair table of more glyphs than kMaxPairTableGlyphs was asked for (no FreeType code
        // uses it: theirs stop below 0x100).
        kFontEngineTooManyGlyphs = 0x7FFF0001,
    };
    // The most glyphs a pair table is built for: their square of records must stay in the
    // managed side's one buffer.
    constexpr size_t kMaxPairTableGlyphs = 4096;

    struct FaceInfo
    {
        core::string familyName;
        core::string styleName;
        int32_t pointSize = 0;
        float scale = 0.f;
        float lineHeight = 0.f;
        float ascentLine = 0.f;
        float capLine = 0.f;
        float meanLine = 0.f;
        float baseline = 0.f;
        float descentLine = 0.f;
        float superscriptOffset = 0.f;
        float superscriptSize = 0.f;
        float subscriptOffset = 0.f;
        float subscriptSize = 0.f;
        float underlineOffset = 0.f;
        float underlineThickness = 0.f;
        float strikethroughOffset = 0.f;
        float strikethroughThickness = 0.f;
        float tabWidth = 0.f;
    };

    struct GlyphValueRecord
    {
        float xPlacement = 0.f;
        float yPlacement = 0.f;
        float xAdvance = 0.f;
        float yAdvance = 0.f;
    };

    struct GlyphAdjustmentRecord
    {
        uint32_t glyphIndex = 0;
        GlyphValueRecord glyphValueRecord;
    };

    struct GlyphPairAdjustmentRecord
    {
        GlyphAdjustmentRecord firstAdjustmentRecord;
        GlyphAdjustmentRecord secondAdjustmentRecord;
    };
    static_assert(sizeof(GlyphPairAdjustmentRecord) == 40, "shared with the managed GlyphPairAdjustmentRecord");

    // The font a face is opened from: its instance ID (the cache key) and its file bytes.
    struct FontEngineFont
    {
        int64_t instanceID = 0;
        const std::vector<uint8_t>* fontData = nullptr;
    };

    // An 8-bit atlas: texels of `width` x `height`, rows `rowBytes` apart, row 0 at the
    // bottom. Begin makes the texels writable (false: nothing is written); Apply uploads.
    class AtlasTexture
    {
      public:
        virtual ~AtlasTexture() = default;
        virtual bool Begin(uint8_t*& texels, int32_t& width, int32_t& height, int32_t& rowBytes) = 0;
        virtual void Apply() = 0;
    };

    namespace FontEngine
    {
        int32_t InitFontEngine();
        // Closes every cached face and the library (process end and tests).
        void Shutdown();
        int32_t LoadFontFace(const FontEngineFont* font, int32_t pointSize);
        // Leaves `out` as it was unless it returns success.
        int32_t GetFaceInfo(FaceInfo& out);
        uint32_t GetGlyphIndex(uint32_t unicode);
        bool TryGetGlyphWithUnicodeValue(uint32_t unicode, uint32_t loadFlags, GlyphMarshallingStruct& out);
        bool TryGetGlyphWithIndexValue(uint32_t glyphIndex, uint32_t loadFlags, GlyphMarshallingStruct& out);
        // Records of every ordered pair of the glyphs with kerning (8 without a kerning
        // table, kFontEngineTooManyGlyphs above kMaxPairTableGlyphs glyphs).
        int32_t GetGlyphPairAdjustmentTable(const std::vector<uint32_t>& glyphIndices,
                                            std::vector<GlyphPairAdjustmentRecord>& out, int32_t& count);
        void ResetAtlasTexture(AtlasTexture& texture);
        int32_t RenderGlyphsToTexture(const GlyphMarshallingStruct* glyphs, int32_t glyphCount, int32_t padding,
                                      GlyphRenderMode renderMode, AtlasTexture& texture);
        bool TryAddGlyphToTexture(uint32_t glyphIndex, int32_t padding, GlyphPackingMode packingMode,
                                  std::vector<GlyphRect>& freeRects, int32_t& freeCount,
                                  std::vector<GlyphRect>& usedRects, int32_t& usedCount, GlyphRenderMode renderMode,
                                  AtlasTexture& texture, GlyphMarshallingStruct& out);
        // Packs and renders each glyph; false when one did not load or fit. `out` lists, in
        // request order, the glyphs now in the atlas, those without pixels (the space) and, as
        // empty records, those that did not load; a glyph that did not fit is left out.
        bool TryAddGlyphsToTexture(const std::vector<uint32_t>& glyphIndices, int32_t count, int32_t padding,
                                   GlyphPackingMode packingMode, std::vector<GlyphRect>& freeRects, int32_t& freeCount,
                                   std::vector<GlyphRect>& usedRects, int32_t& usedCount, GlyphRenderMode renderMode,
                                   AtlasTexture& texture, std::vector<GlyphMarshallingStruct>& out, int32_t& outCount);

        // 1 idle, 4 while glyphs are rendered into a texture.
        int32_t GetJobState();
        float GetProgress();
        int32_t GetLastError();
    } // namespace FontEngine
} // namespace TextCore
