/*
 * Wraps the native font engine: glyph objects and rectangle lists are copied into flat static
 * arrays, a native entry point works on those, and the results are copied back. The packing and
 * adding methods keep one order: check the lists, make the buffers exist and reach the needed
 * length, copy in, call, test for overflow, copy out. The caller's lists change only after a call
 * whose counts fit, so an overflowing call can be repeated from the same input. The methods share
 * the buffers without a lock, so calls must not overlap.
 */
#include "KolviEngine/TextCore/LowLevel/FontEngine.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Profiling/Profiler.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <algorithm>

using KolviEngine::TextCore::LowLevel::FontEngine;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::TextCore::LowLevel::GlyphLoadFlags, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "GlyphLoadFlags", xk::TA_Public)
    XK_ENUM_VALUE(LOAD_DEFAULT) XK_ENUM_VALUE(LOAD_NO_SCALE) XK_ENUM_VALUE(LOAD_NO_HINTING) XK_ENUM_VALUE(LOAD_RENDER)
    XK_ENUM_VALUE(LOAD_NO_BITMAP) XK_ENUM_VALUE(LOAD_FORCE_AUTOHINT) XK_ENUM_VALUE(LOAD_MONOCHROME)
    XK_ENUM_VALUE(LOAD_NO_AUTOHINT) XK_ENUM_VALUE(LOAD_COMPUTE_METRICS) XK_ENUM_VALUE(LOAD_BITMAP_METRICS_ONLY)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::TextCore::LowLevel::GlyphPackingMode, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "GlyphPackingMode", xk::TA_Public)
    XK_ENUM_VALUE(BestShortSideFit) XK_ENUM_VALUE(BestLongSideFit) XK_ENUM_VALUE(BestAreaFit)
    XK_ENUM_VALUE(BottomLeftRule) XK_ENUM_VALUE(ContactPointRule)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::TextCore::LowLevel::GlyphRenderMode, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "GlyphRenderMode", xk::TA_Public)
    XK_ENUM_VALUE(SMOOTH_HINTED) XK_ENUM_VALUE(SMOOTH) XK_ENUM_VALUE(RASTER_HINTED) XK_ENUM_VALUE(RASTER)
    XK_ENUM_VALUE(SDF) XK_ENUM_VALUE(SDF8) XK_ENUM_VALUE(SDF16) XK_ENUM_VALUE(SDF32)
    XK_ENUM_VALUE(SDFAA_HINTED) XK_ENUM_VALUE(SDFAA)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "GlyphMarshallingStruct", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(index, xk::FA_Public)
    XK_FIELD(metrics, xk::FA_Public)
    XK_FIELD(glyphRect, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
    XK_FIELD(atlasIndex, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::TextCore::LowLevel::GlyphValueRecord, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "GlyphValueRecord", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_XPlacement, xk::FA_Private)
    XK_FIELD(m_YPlacement, xk::FA_Private)
    XK_FIELD(m_XAdvance, xk::FA_Private)
    XK_FIELD(m_YAdvance, xk::FA_Private)
    XK_METHOD(get_xPlacement, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_yPlacement, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_xAdvance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_yAdvance, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::TextCore::LowLevel::GlyphAdjustmentRecord, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "GlyphAdjustmentRecord", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_GlyphIndex, xk::FA_Private)
    XK_FIELD(m_GlyphValueRecord, xk::FA_Private)
    XK_METHOD(get_glyphIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_glyphValueRecord, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "GlyphPairAdjustmentRecord", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_FirstAdjustmentRecord, xk::FA_Private)
    XK_FIELD(m_SecondAdjustmentRecord, xk::FA_Private)
    XK_METHOD(get_firstAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_secondAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::TextCore::LowLevel::FontEngine, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore.LowLevel", "FontEngine", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(s_GlyphResults, xk::FA_Private)
    XK_STATIC_FIELD(s_GlyphIndexes, xk::FA_Private)
    XK_STATIC_FIELD(s_MarshallingInput, xk::FA_Private)
    XK_STATIC_FIELD(s_MarshallingOutput, xk::FA_Private)
    XK_STATIC_FIELD(s_FreeRects, xk::FA_Private)
    XK_STATIC_FIELD(s_UsedRects, xk::FA_Private)
    XK_STATIC_FIELD(s_PairRecords, xk::FA_Private)
    XK_STATIC_METHOD_SIG(InitializeFontEngine, int32_t(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadFontFace, int32_t(Ref<KolviEngine::Font>, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetFaceInfo, KolviEngine::TextCore::FaceInfo(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetGlyphIndex, uint32_t(uint32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResetAtlasTexture, void(Ref<KolviEngine::Texture2D>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(InitializeFontEngine_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::InitializeFontEngine_Internal()", int32_t())
    XK_INTERNAL_CALL(LoadFontFace_With_Size_FromFont_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::LoadFontFace_With_Size_FromFont_Internal(KolviEngine.Font,System.Int32)", int32_t(Ref<KolviEngine::Font>, int32_t))
    XK_INTERNAL_CALL(GetFaceInfo_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::GetFaceInfo_Internal(KolviEngine.TextCore.FaceInfo&)", int32_t(KolviEngine::TextCore::FaceInfo*))
    XK_INTERNAL_CALL(GetGlyphIndex, "KolviEngine.TextCore.LowLevel.FontEngine::GetGlyphIndex(System.UInt32)", uint32_t(uint32_t))
    XK_INTERNAL_CALL(TryGetGlyphWithUnicodeValue_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::TryGetGlyphWithUnicodeValue_Internal(System.UInt32,KolviEngine.TextCore.LowLevel.GlyphLoadFlags,KolviEngine.TextCore.LowLevel.GlyphMarshallingStruct&)", int32_t(uint32_t, int32_t, KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct*))
    XK_INTERNAL_CALL(TryGetGlyphWithIndexValue_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::TryGetGlyphWithIndexValue_Internal(System.UInt32,KolviEngine.TextCore.LowLevel.GlyphLoadFlags,KolviEngine.TextCore.LowLevel.GlyphMarshallingStruct&)", int32_t(uint32_t, int32_t, KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct*))
    XK_INTERNAL_CALL(TryPackGlyphInAtlas_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::TryPackGlyphInAtlas_Internal(KolviEngine.TextCore.LowLevel.GlyphMarshallingStruct&,System.Int32,KolviEngine.TextCore.LowLevel.GlyphPackingMode,KolviEngine.TextCore.LowLevel.GlyphRenderMode,System.Int32,System.Int32,KolviEngine.TextCore.GlyphRect[],System.Int32&,KolviEngine.TextCore.GlyphRect[],System.Int32&)",
                     int32_t(KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct*, int32_t, int32_t, int32_t, int32_t, int32_t, Ref<xk::Array<KolviEngine::TextCore::GlyphRect>>, int32_t*, Ref<xk::Array<KolviEngine::TextCore::GlyphRect>>, int32_t*))
    XK_INTERNAL_CALL(RenderGlyphsToTexture_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::RenderGlyphsToTexture_Internal(KolviEngine.TextCore.LowLevel.GlyphMarshallingStruct[],System.Int32,System.Int32,KolviEngine.TextCore.LowLevel.GlyphRenderMode,KolviEngine.Texture2D)",
                     int32_t(Ref<xk::Array<KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct>>, int32_t, int32_t, int32_t, Ref<KolviEngine::Texture2D>))
    XK_INTERNAL_CALL(TryAddGlyphToTexture_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::TryAddGlyphToTexture_Internal(System.UInt32,System.Int32,KolviEngine.TextCore.LowLevel.GlyphPackingMode,KolviEngine.TextCore.GlyphRect[],System.Int32&,KolviEngine.TextCore.GlyphRect[],System.Int32&,KolviEngine.TextCore.LowLevel.GlyphRenderMode,KolviEngine.Texture2D,KolviEngine.TextCore.LowLevel.GlyphMarshallingStruct&)",
                     int32_t(uint32_t, int32_t, int32_t, Ref<xk::Array<KolviEngine::TextCore::GlyphRect>>, int32_t*, Ref<xk::Array<KolviEngine::TextCore::GlyphRect>>, int32_t*, int32_t, Ref<KolviEngine::Texture2D>, KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct*))
    XK_INTERNAL_CALL(TryAddGlyphsToTexture_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::TryAddGlyphsToTexture_Internal(System.UInt32[],System.Int32,KolviEngine.TextCore.LowLevel.GlyphPackingMode,KolviEngine.TextCore.GlyphRect[],System.Int32&,KolviEngine.TextCore.GlyphRect[],System.Int32&,KolviEngine.TextCore.LowLevel.GlyphRenderMode,KolviEngine.Texture2D,KolviEngine.TextCore.LowLevel.GlyphMarshallingStruct[],System.Int32&)",
                     int32_t(Ref<xk::Array<uint32_t>>, int32_t, int32_t, Ref<xk::Array<KolviEngine::TextCore::GlyphRect>>, int32_t*, Ref<xk::Array<KolviEngine::TextCore::GlyphRect>>, int32_t*, int32_t, Ref<KolviEngine::Texture2D>, Ref<xk::Array<KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct>>, int32_t*))
    XK_INTERNAL_CALL(GetGlyphPairAdjustmentTable_Internal, "KolviEngine.TextCore.LowLevel.FontEngine::GetGlyphPairAdjustmentTable_Internal(System.UInt32[],KolviEngine.TextCore.LowLevel.GlyphPairAdjustmentRecord[],System.Int32&)",
                     int32_t(Ref<xk::Array<uint32_t>>, Ref<xk::Array<KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord>>, int32_t*))
    XK_INTERNAL_CALL(ResetAtlasTexture, "KolviEngine.TextCore.LowLevel.FontEngine::ResetAtlasTexture(KolviEngine.Texture2D)", void(Ref<KolviEngine::Texture2D>))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::TextCore::LowLevel
{
    using namespace xk::literals;

    // Flattens a managed Glyph into the record the native side works on. The glyph is dereferenced
    // without a check, so it must not be null. The record is a copy: what native code writes into
    // it reaches the Glyph only if the caller copies it back.
    GlyphMarshallingStruct::GlyphMarshallingStruct(Ref<Glyph> glyph)
        : index(glyph->m_Index), metrics(glyph->m_Metrics), glyphRect(glyph->m_GlyphRect), scale(glyph->m_Scale),
          atlasIndex(glyph->m_AtlasIndex)
    {
    }

    namespace
    {
        constexpr int32_t kInitialBufferLength = 16;

        // Replaces the referenced static buffer when it is absent or shorter than needed. Old
        // contents are dropped, so callers fill the buffer after this call, never before it.
        template <class T> Ref<xk::Array<T>> EnsureBuffer(Ref<xk::Array<T>>& buffer, int64_t needed)
        {
            // A buffer of exactly the needed length is kept: 16 entries serve a need of 16, while
            // a need of 17 allocates 32. The clamp keeps the 64-bit need within range of the cast.
            if (!buffer || buffer->get_Length() < needed)
                buffer =
                    xk::Array<T>::New(FontEngine::BufferLengthFor(int32_t(std::min<int64_t>(needed, INT32_MAX - 1))));
            return buffer;
        }

        // Creates the starting buffers on first use. The pair record buffer is left out because
        // GetGlyphPairAdjustmentTable sizes it itself.
        void EnsureState()
        {
            // The six buffers below are created together, so one of them stands for the whole set.
            // EnsureRectBuffers reads the lengths without a null check and therefore relies on
            // this having run.
            if (FontEngine::s_FreeRects)
                return;
            FontEngine::s_GlyphResults = xk::Array<Ref<Glyph>>::New(kInitialBufferLength);
            FontEngine::s_GlyphIndexes = xk::Array<uint32_t>::New(kInitialBufferLength);
            FontEngine::s_MarshallingInput = xk::Array<GlyphMarshallingStruct>::New(kInitialBufferLength);
            FontEngine::s_MarshallingOutput = xk::Array<GlyphMarshallingStruct>::New(kInitialBufferLength);
            FontEngine::s_FreeRects = xk::Array<GlyphRect>::New(kInitialBufferLength);
            FontEngine::s_UsedRects = xk::Array<GlyphRect>::New(kInitialBufferLength);
        }

        // Both rectangle buffers hold `needed` (both replaced when either is too short).
        void EnsureRectBuffers(int64_t needed)
        {
            // The two arrays are replaced as a pair and their contents are lost, which is why the
            // retry loops call CopyRectsIn again at the start of each pass.
            if (FontEngine::s_FreeRects->get_Length() < needed || FontEngine::s_UsedRects->get_Length() < needed)
            {
                // The need arrives as a 64-bit sum of list counts, so it is clamped before it is
                // narrowed to int32_t.
                const int32_t length = FontEngine::BufferLengthFor(int32_t(std::min<int64_t>(needed, INT32_MAX - 1)));
                FontEngine::s_FreeRects = xk::Array<GlyphRect>::New(length);
                FontEngine::s_UsedRects = xk::Array<GlyphRect>::New(length);
            }
        }

        // Loads the caller's lists into the front of the static arrays without changing the lists.
        // EnsureRectBuffers must have made room first. Slots past the counts keep older data, so
        // the counts have to travel with the arrays.
        void CopyRectsIn(Ref<xk::List<GlyphRect>> freeRects, Ref<xk::List<GlyphRect>> usedRects)
        {
            const int32_t f = freeRects->get_Count(), u = usedRects->get_Count();
            // One loop serves both lists by running to the longer count. With 3 free and 5 used
            // rectangles it runs 5 times and the free copy stops after the third.
            for (int32_t i = 0; i < std::max(f, u); ++i)
            {
                if (i < f)
                    (*FontEngine::s_FreeRects)[i] = freeRects->get_Item(i);
                if (i < u)
                    (*FontEngine::s_UsedRects)[i] = usedRects->get_Item(i);
            }
        }

        // Replaces the contents of the caller's lists with the first f and u buffer entries, where
        // f and u are the counts the native call wrote back. Callers test Overflowed first, since
        // a larger count would index past the arrays.
        void CopyRectsOut(Ref<xk::List<GlyphRect>> freeRects, Ref<xk::List<GlyphRect>> usedRects, int32_t f, int32_t u)
        {
            // The native result is a full new state of both lists, not an addition, so the old
            // entries go first.
            freeRects->Clear();
            usedRects->Clear();
            for (int32_t i = 0; i < std::max(f, u); ++i)
            {
                if (i < f)
                    freeRects->Add((*FontEngine::s_FreeRects)[i]);
                if (i < u)
                    usedRects->Add((*FontEngine::s_UsedRects)[i]);
            }
        }

        // Whether the native side holds more rectangles than the buffers could take back.
        bool Overflowed(int32_t f, int32_t u)
        {
            // A count equal to the length still fits: 32 rectangles in a 32-entry buffer are fine,
            // 33 are not.
            return f > FontEngine::s_FreeRects->get_Length() || u > FontEngine::s_UsedRects->get_Length();
        }

        // A null list raises NullReferenceException before anything reaches the engine.
        void CheckLists(Ref<xk::List<GlyphRect>> freeRects, Ref<xk::List<GlyphRect>> usedRects)
        {
            (void)freeRects->get_Count();
            (void)usedRects->get_Count();
        }
    } // namespace

    // Works out buffer lengths as powers of two strictly above n: 0 gives 1, 15 gives 16, 16 gives
    // 32. A negative n gives 1.
    int32_t FontEngine::BufferLengthFor(int32_t n)
    {
        int64_t p = 1;
        // The doubling stops at 2^30, the largest power of two an int32_t can hold, so the cast
        // below cannot overflow. The 64-bit p keeps the comparison and the shift in range.
        while (p <= n && p < (int64_t(1) << 30))
            p <<= 1;
        return int32_t(p);
    }

    int32_t FontEngine::InitializeFontEngine()
    {
        return XK_CALL(InitializeFontEngine_Internal)();
    }

    // Passes the native int32_t result through unchanged, so the caller has to check it; nothing
    // is thrown or logged here for a failed load.
    int32_t FontEngine::LoadFontFace(Ref<Font> font, int32_t pointSize)
    {
        return XK_CALL(LoadFontFace_With_Size_FromFont_Internal)(font, pointSize);
    }

    // Returns the structure as the native call left it. The call's own int32_t result is not
    // handed on.
    FaceInfo FontEngine::GetFaceInfo()
    {
        FaceInfo info;
        XK_CALL(GetFaceInfo_Internal)(&info);
        return info;
    }

    // Takes no font, so the answer depends on the state the native side holds. The XK_CALL reaches
    // the internal call registered under the same name and does not recurse into this method.
    uint32_t FontEngine::GetGlyphIndex(uint32_t unicode)
    {
        return XK_CALL(GetGlyphIndex)(unicode);
    }

    // Looks a glyph up by code point, whereas TryGetGlyphWithIndexValue takes a glyph index. Any
    // nonzero native result counts as found, and a fresh Glyph is then built from the record on
    // every call.
    bool FontEngine::TryGetGlyphWithUnicodeValue(uint32_t unicode, GlyphLoadFlags flags, Ref<Glyph> & glyph)
    {
        GlyphMarshallingStruct record;
        if (XK_CALL(TryGetGlyphWithUnicodeValue_Internal)(unicode, int32_t(flags), &record) != 0)
        {
            glyph = xk::New<Glyph>(record);
            return true;
        }
        // The output is cleared on a miss, so a Glyph left in the caller's variable by an earlier
        // look-up cannot pass for this result.
        glyph = nullptr;
        return false;
    }

    // Same contract as the code point look-up: a new Glyph and true, or null and false.
    bool FontEngine::TryGetGlyphWithIndexValue(uint32_t glyphIndex, GlyphLoadFlags flags, Ref<Glyph> & glyph)
    {
        GlyphMarshallingStruct record;
        if (XK_CALL(TryGetGlyphWithIndexValue_Internal)(glyphIndex, int32_t(flags), &record) != 0)
        {
            glyph = xk::New<Glyph>(record);
            return true;
        }
        glyph = nullptr;
        return false;
    }

    // Finds a place for the glyph without drawing it; no texture is involved. On false the glyph
    // and both lists are as they were. On true the glyph has its new rectangle and the lists hold
    // the new packing state.
    bool FontEngine::TryPackGlyphInAtlas(
        Ref<Glyph> glyph, int32_t padding, GlyphPackingMode packingMode, GlyphRenderMode renderMode, int32_t width,
        int32_t height, Ref<xk::List<GlyphRect>> freeGlyphRects, Ref<xk::List<GlyphRect>> usedGlyphRects)
    {
        CheckLists(freeGlyphRects, usedGlyphRects);
        EnsureState();
        GlyphMarshallingStruct record(glyph);
        int32_t f = freeGlyphRects->get_Count(), u = usedGlyphRects->get_Count();
        // Each buffer is sized for both lists together, leaving room for rectangles to move from
        // one list to the other or be split. With 10 free and 10 used the need is 20, so 16-entry
        // buffers become 32. The sum is taken in 64 bits so it cannot wrap.
        EnsureRectBuffers(int64_t(f) + u);
        bool packed = false;
        while (true)
        {
            CopyRectsIn(freeGlyphRects, usedGlyphRects);
            // The native call gets a pointer to this copy and to fresh counts, so a repeated pass
            // starts from the same input and not from the results of the abandoned one.
            GlyphMarshallingStruct attempt = record;
            int32_t freeCount = f, usedCount = u;
            packed = XK_CALL(TryPackGlyphInAtlas_Internal)(&attempt, padding, int32_t(packingMode), int32_t(renderMode),
                                                           width, height, s_FreeRects, &freeCount, s_UsedRects,
                                                           &usedCount) != 0;
            if (packed && Overflowed(freeCount, usedCount))
            {
                // With 32-entry buffers and 40 free rectangles reported, both become 64 entries
                // long. The next pass reloads them from the caller's lists, which are still
                // untouched.
                EnsureRectBuffers(std::max(freeCount, usedCount));
                continue;
            }
            if (!packed)
                return false;
            // Only the rectangle is taken over; other fields of the record are not written back to
            // the glyph.
            glyph->m_GlyphRect = attempt.glyphRect;
            CopyRectsOut(freeGlyphRects, usedGlyphRects, freeCount, usedCount);
            return true;
        }
    }

    // Draws glyphs that already have their rectangles, as set by TryPackGlyphInAtlas, for
    // instance. The glyphs are only read, and the native int32_t result is returned as it is.
    int32_t FontEngine::RenderGlyphsToTexture(Ref<xk::List<Ref<Glyph>>> glyphs, int32_t padding,
                                              GlyphRenderMode renderMode, Ref<Texture2D> texture)
    {
        const int32_t n = glyphs->get_Count();
        EnsureState();
        // The array may be longer than the list and hold records from earlier calls past n, so n
        // is passed to the native call beside it.
        EnsureBuffer(s_MarshallingInput, n);
        for (int32_t i = 0; i < n; ++i)
            (*s_MarshallingInput)[i] = GlyphMarshallingStruct(glyphs->get_Item(i));
        return XK_CALL(RenderGlyphsToTexture_Internal)(s_MarshallingInput, n, padding, int32_t(renderMode), texture);
    }

    // Packs and renders one glyph in a single native call and builds a new Glyph from the record.
    // It shares the retry scheme of TryPackGlyphInAtlas; on false the lists are untouched and
    // glyph is null.
    bool FontEngine::TryAddGlyphToTexture(
        uint32_t glyphIndex, int32_t padding, GlyphPackingMode packingMode, Ref<xk::List<GlyphRect>> freeGlyphRects,
        Ref<xk::List<GlyphRect>> usedGlyphRects, GlyphRenderMode renderMode, Ref<Texture2D> texture, Ref<Glyph> & glyph)
    {
        CheckLists(freeGlyphRects, usedGlyphRects);
        EnsureState();
        const int32_t f = freeGlyphRects->get_Count(), u = usedGlyphRects->get_Count();
        EnsureRectBuffers(int64_t(f) + u);
        while (true)
        {
            CopyRectsIn(freeGlyphRects, usedGlyphRects);
            GlyphMarshallingStruct record;
            int32_t freeCount = f, usedCount = u;
            const bool added = XK_CALL(TryAddGlyphToTexture_Internal)(glyphIndex, padding, int32_t(packingMode),
                                                                      s_FreeRects, &freeCount, s_UsedRects, &usedCount,
                                                                      int32_t(renderMode), texture, &record) != 0;
            // Overflow matters only for a glyph that was added, because on failure the counts are
            // discarded and nothing is copied out.
            if (added && Overflowed(freeCount, usedCount))
            {
                EnsureRectBuffers(std::max(freeCount, usedCount));
                continue;
            }
            if (!added)
            {
                glyph = nullptr;
                return false;
            }
            glyph = xk::New<Glyph>(record);
            CopyRectsOut(freeGlyphRects, usedGlyphRects, freeCount, usedCount);
            return true;
        }
    }

    // Adds a batch of glyphs in one native call. False with a null array means there was nothing
    // to add. False with an array means the native side reported failure, and the glyphs and
    // rectangles it gave back are still delivered.
    bool FontEngine::TryAddGlyphsToTexture(Ref<xk::List<uint32_t>> glyphIndexes, int32_t padding,
                                           GlyphPackingMode packingMode, Ref<xk::List<GlyphRect>> freeGlyphRects,
                                           Ref<xk::List<GlyphRect>> usedGlyphRects, GlyphRenderMode renderMode,
                                           Ref<Texture2D> texture, Ref<xk::Array<Ref<Glyph>>> & glyphs)
    {
        glyphs = nullptr;
        if (!glyphIndexes || glyphIndexes->get_Count() == 0)
            return false;
        // Runs before BeginSample so that the exception for a null list cannot leave the profiler
        // sample open.
        CheckLists(freeGlyphRects, usedGlyphRects);
        Profiling::Profiler::BeginSample(u"FontEngine.TryAddGlyphsToTexture"_s);
        EnsureState();
        const int32_t n = glyphIndexes->get_Count();
        const int32_t f = freeGlyphRects->get_Count(), u = usedGlyphRects->get_Count();
        EnsureBuffer(s_GlyphIndexes, n);
        // Each new glyph can bring rectangles of its own, so the batch size is added: 4 free, 10
        // used and 20 glyphs ask for 34 entries, which gives 64 when the buffers are shorter.
        EnsureRectBuffers(int64_t(f) + u + n);
        EnsureBuffer(s_MarshallingOutput, n);
        for (int32_t i = 0; i < n; ++i)
            (*s_GlyphIndexes)[i] = glyphIndexes->get_Item(i);
        bool added = false;
        int32_t produced = n, freeCount = f, usedCount = u;
        while (true)
        {
            // Lists, counts and produced are all reset on each pass, since the native call
            // overwrites them.
            CopyRectsIn(freeGlyphRects, usedGlyphRects);
            produced = n;
            freeCount = f;
            usedCount = u;
            added = XK_CALL(TryAddGlyphsToTexture_Internal)(s_GlyphIndexes, padding, int32_t(packingMode), s_FreeRects,
                                                            &freeCount, s_UsedRects, &usedCount, int32_t(renderMode),
                                                            texture, s_MarshallingOutput, &produced) != 0;
            // Tested whatever the native result was, unlike in the single-glyph methods, because
            // the rectangles are copied back below even when added is false.
            if (!Overflowed(freeCount, usedCount))
                break;
            EnsureRectBuffers(std::max(freeCount, usedCount));
        }
        // The result array needs one slot more than the glyphs for the null that ends them.
        // Exactly 16 glyphs do not fit in 16 slots, so 32 are allocated. After a batch of 5, a
        // batch of 2 leaves old glyphs in slots 3 and 4; readers must stop at the null in slot 2.
        if (s_GlyphResults->get_Length() <= produced)
            s_GlyphResults = xk::Array<Ref<Glyph>>::New(BufferLengthFor(produced + 1));
        (*s_GlyphResults)[produced] = nullptr;
        freeGlyphRects->Clear();
        usedGlyphRects->Clear();
        // One loop to the largest of the three counts fills the glyph array and both lists, each
        // guarded by its own count.
        for (int32_t i = 0; i < std::max({produced, freeCount, usedCount}); ++i)
        {
            if (i < produced)
                (*s_GlyphResults)[i] = xk::New<Glyph>((*s_MarshallingOutput)[i]);
            if (i < freeCount)
                freeGlyphRects->Add((*s_FreeRects)[i]);
            if (i < usedCount)
                usedGlyphRects->Add((*s_UsedRects)[i]);
        }
        // The caller receives the shared buffer itself, so glyphs that must outlast the next batch
        // have to be copied out of it.
        glyphs = s_GlyphResults;
        Profiling::Profiler::EndSample();
        return added;
    }

    // Fetches the adjustment records for the given glyphs. A null argument counts as zero glyphs:
    // the buffer is then empty, and the native call is still made.
    Ref<xk::Array<GlyphPairAdjustmentRecord>> FontEngine::GetGlyphPairAdjustmentTable(
        Ref<xk::Array<uint32_t>> glyphIndexes)
    {
        const int32_t n = glyphIndexes ? glyphIndexes->get_Length() : 0;
        // The buffer holds every ordered pair: n x n records, counted in 64 bits.
        if (n > kMaxPairTableGlyphs)
        {
            Debug::LogWarning(u"A pair adjustment table is made for at most 4096 glyphs."_s);
            return nullptr;
        }
        // At the limit of 4096 glyphs this is 16,777,216 records, which fits the int32_t cast
        // below and takes about 671 MB at 40 bytes each.
        const int64_t pairs = int64_t(n) * int64_t(n);
        // This buffer must match the pair count exactly and is not rounded up, so it can also
        // shrink: 3 glyphs need 9 records, and a following call with 2 replaces it by one of 4.
        if (!s_PairRecords || s_PairRecords->get_Length() != pairs)
            s_PairRecords = xk::Array<GlyphPairAdjustmentRecord>::New(int32_t(pairs));
        int32_t count = 0;
        // Here nonzero means an error, the reverse of the Try methods, where nonzero means
        // success.
        if (XK_CALL(GetGlyphPairAdjustmentTable_Internal)(glyphIndexes, s_PairRecords, &count) != 0)
            return nullptr;
        // The count is not returned, so records past it are zeroed to keep pairs of an earlier
        // call from showing. With 3 of 9 records written, slots 3 to 8 are reset. A negative count
        // is treated as 0.
        for (int32_t i = std::max(count, 0); i < s_PairRecords->get_Length(); ++i)
            (*s_PairRecords)[i] = GlyphPairAdjustmentRecord();
        return s_PairRecords;
    }

    // Acts on the texture alone. The free and used rectangle lists belong to the caller and are
    // not reset here.
    void FontEngine::ResetAtlasTexture(Ref<Texture2D> texture)
    {
        XK_CALL(ResetAtlasTexture)(texture);
    }
} // namespace KolviEngine::TextCore::LowLevel
