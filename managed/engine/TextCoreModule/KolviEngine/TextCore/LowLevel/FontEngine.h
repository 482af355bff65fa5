#pragma once
// The low-level font engine of the text mesh package (image "KolviEngine.TextCoreModule.dll",
// namespace "KolviEngine.TextCore.LowLevel"): faces loaded at a point size, glyph look-ups,
// glyph rectangles packed into an atlas's free and used rectangle lists and rendered into
// its texture, and pair kerning, all through native calls. The records exchanged are
// blittable and shared field for field with the native side.
//
// The class keeps its marshalling buffers for the whole run and only grows them (to the
// next power of two above what a call needs, their contents not kept); arrays returned by
// TryAddGlyphsToTexture and GetGlyphPairAdjustmentTable are those buffers, overwritten by
// the next call. A buffer the native side reports too short for its rectangles is grown
// and the call made again. Main thread only.

#include "KolviEngine/TextCore/Glyph.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/Texture.h"
#include "xk/array.h"
#include "xk/collections.h"

namespace KolviEngine::TextCore::LowLevel
{
    using xk::Ref;

    enum class GlyphLoadFlags : int32_t
    {
        LOAD_DEFAULT = 0,
        LOAD_NO_SCALE = 1,
        LOAD_NO_HINTING = 2,
        LOAD_RENDER = 4,
        LOAD_NO_BITMAP = 8,
        LOAD_FORCE_AUTOHINT = 32,
        LOAD_MONOCHROME = 4096,
        LOAD_NO_AUTOHINT = 32768,
        LOAD_COMPUTE_METRICS = 2097152,
        LOAD_BITMAP_METRICS_ONLY = 4194304,
    };

    enum class GlyphPackingMode : int32_t
    {
        BestShortSideFit = 0,
        BestLongSideFit = 1,
        BestAreaFit = 2,
        BottomLeftRule = 3,
        ContactPointRule = 4,
    };

    enum class GlyphRenderMode : int32_t
    {
        SMOOTH_HINTED = 4121,
        SMOOTH = 4117,
        RASTER_HINTED = 4122,
        RASTER = 4118,
        SDF = 4138,
        SDF8 = 8234,
        SDF16 = 16426,
        SDF32 = 32810,
        SDFAA_HINTED = 4169,
        SDFAA = 4165,
    };

    struct GlyphMarshallingStruct
    {
        XK_STRUCT(GlyphMarshallingStruct)
        uint32_t index = 0;
        GlyphMetrics metrics;
        GlyphRect glyphRect;
        float scale = 0;
        int32_t atlasIndex = 0;

        GlyphMarshallingStruct() = default;
        explicit GlyphMarshallingStruct(Ref<Glyph> glyph);
    };
    static_assert(sizeof(GlyphMarshallingStruct) == 48, "the native font engine reads 48-byte glyphs");

    struct GlyphValueRecord
    {
        XK_STRUCT(GlyphValueRecord)
        float m_XPlacement = 0;
        float m_YPlacement = 0;
        float m_XAdvance = 0;
        float m_YAdvance = 0;
        float get_xPlacement() const { return m_XPlacement; }
        float get_yPlacement() const { return m_YPlacement; }
        float get_xAdvance() const { return m_XAdvance; }
        float get_yAdvance() const { return m_YAdvance; }
    };

    struct GlyphAdjustmentRecord
    {
        XK_STRUCT(GlyphAdjustmentRecord)
        uint32_t m_GlyphIndex = 0;
        GlyphValueRecord m_GlyphValueRecord;
        uint32_t get_glyphIndex() const { return m_GlyphIndex; }
        GlyphValueRecord get_glyphValueRecord() const { return m_GlyphValueRecord; }
    };

    struct GlyphPairAdjustmentRecord
    {
        XK_STRUCT(GlyphPairAdjustmentRecord)
        GlyphAdjustmentRecord m_FirstAdjustmentRecord;
        GlyphAdjustmentRecord m_SecondAdjustmentRecord;
        GlyphAdjustmentRecord get_firstAdjustmentRecord() const { return m_FirstAdjustmentRecord; }
        GlyphAdjustmentRecord get_secondAdjustmentRecord() const { return m_SecondAdjustmentRecord; }
    };
    static_assert(sizeof(GlyphPairAdjustmentRecord) == 40, "the native font engine writes 40-byte pair records");

    class FontEngine : public System::Object
    {
        XK_CLASS(FontEngine, System::Object)
      public:
        // The most glyphs a pair table is made for: its buffer holds the square of them.
        static constexpr int32_t kMaxPairTableGlyphs = 4096;

        static inline constinit Ref<xk::Array<Ref<Glyph>>> s_GlyphResults;
        static inline constinit Ref<xk::Array<uint32_t>> s_GlyphIndexes;
        static inline constinit Ref<xk::Array<GlyphMarshallingStruct>> s_MarshallingInput;
        static inline constinit Ref<xk::Array<GlyphMarshallingStruct>> s_MarshallingOutput;
        static inline constinit Ref<xk::Array<GlyphRect>> s_FreeRects;
        static inline constinit Ref<xk::Array<GlyphRect>> s_UsedRects;
        static inline constinit Ref<xk::Array<GlyphPairAdjustmentRecord>> s_PairRecords;

        static int32_t InitializeFontEngine();
        static int32_t LoadFontFace(Ref<Font> font, int32_t pointSize);
        static FaceInfo GetFaceInfo();
        static uint32_t GetGlyphIndex(uint32_t unicode);
        static bool TryGetGlyphWithUnicodeValue(uint32_t unicode, GlyphLoadFlags flags, Ref<Glyph>& glyph);
        static bool TryGetGlyphWithIndexValue(uint32_t glyphIndex, GlyphLoadFlags flags, Ref<Glyph>& glyph);
        static bool TryPackGlyphInAtlas(Ref<Glyph> glyph, int32_t padding, GlyphPackingMode packingMode,
                                        GlyphRenderMode renderMode, int32_t width, int32_t height,
                                        Ref<xk::List<GlyphRect>> freeGlyphRects,
                                        Ref<xk::List<GlyphRect>> usedGlyphRects);
        static int32_t RenderGlyphsToTexture(Ref<xk::List<Ref<Glyph>>> glyphs, int32_t padding,
                                             GlyphRenderMode renderMode, Ref<Texture2D> texture);
        static bool TryAddGlyphToTexture(uint32_t glyphIndex, int32_t padding, GlyphPackingMode packingMode,
                                         Ref<xk::List<GlyphRect>> freeGlyphRects,
                                         Ref<xk::List<GlyphRect>> usedGlyphRects, GlyphRenderMode renderMode,
                                         Ref<Texture2D> texture, Ref<Glyph>& glyph);
        static bool TryAddGlyphsToTexture(Ref<xk::List<uint32_t>> glyphIndexes, int32_t padding,
                                          GlyphPackingMode packingMode, Ref<xk::List<GlyphRect>> freeGlyphRects,
                                          Ref<xk::List<GlyphRect>> usedGlyphRects, GlyphRenderMode renderMode,
                                          Ref<Texture2D> texture, Ref<xk::Array<Ref<Glyph>>>& glyphs);
        // Null when the native side reports an error, or above kMaxPairTableGlyphs glyphs
        // (with a warning).
        static Ref<xk::Array<GlyphPairAdjustmentRecord>>
        GetGlyphPairAdjustmentTable(Ref<xk::Array<uint32_t>> glyphIndexes);
        static void ResetAtlasTexture(Ref<Texture2D> texture);

        // The next power of two above n (Mathf's rule, kept here so the buffers follow it
        // without a native call).
        static int32_t BufferLengthFor(int32_t n);
    };
} // namespace KolviEngine::TextCore::LowLevel

XK_ENUM_DECL(KolviEngine::TextCore::LowLevel::GlyphLoadFlags)
XK_ENUM_DECL(KolviEngine::TextCore::LowLevel::GlyphPackingMode)
XK_ENUM_DECL(KolviEngine::TextCore::LowLevel::GlyphRenderMode)
