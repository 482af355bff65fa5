// The native side of KolviEngine.TextCore.LowLevel.FontEngine. Records are blittable and
// shared field for field with the managed side; rectangle, glyph and pair arrays are copied
// into native lists for the call and copied back as far as the managed array reaches, the
// counts telling the caller how many the native side holds (a caller whose array was too
// short grows it and calls again). Fonts and textures are the native objects of their
// wrappers (null for a null wrapper or a destroyed object).
#include "Modules/TextCore/Native/FontEngine/FontEngineBindings.h"

#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineTexture.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <cstring>

namespace TextCore
{
    namespace
    {
        constexpr const char* kTextCoreAssembly = "KolviEngine.TextCoreModule.dll";

        // The managed FaceInfo: two strings, then the seventeen numbers in the native order.
        struct ManagedFaceInfo
        {
            // Managed code passes a pointer to its own struct and GetFaceInfo_Internal writes
            // through it, so the order and width of these fields are a binary contract: moving one
            // here without the managed side shifts all that follow.
            ScriptingStringPtr familyName;
            ScriptingStringPtr styleName;
            // One int32 and sixteen floats follow the strings, 17 * 4 = 68 bytes with no gaps
            // between them.
            int32_t pointSize;
            float scale;
            float lineHeight;
            float ascentLine;
            float capLine;
            float meanLine;
            float baseline;
            float descentLine;
            float superscriptOffset;
            float superscriptSize;
            float subscriptOffset;
            float subscriptSize;
            float underlineOffset;
            float underlineThickness;
            float strikethroughOffset;
            float strikethroughThickness;
            float tabWidth;
        };

        // Serves ArrayList's constructor as an existence test; the class it finds is not kept.
        ScriptingClassPtr ElementClass(const char* ns, const char* name)
        {
            return LookupScriptingClass(kTextCoreAssembly, ns, name);
        }

        // A managed array of T copied into a native list for one call, and back.
        template <class T> class ArrayList
        {
          public:
            // Copies the whole array in, even where the engine uses it for output only, so a list
            // the engine leaves alone goes back unchanged. The copy is raw bytes: T must have
            // exactly the managed element's layout, since sizeof(T) sets both the stride and the
            // byte count.
            ArrayList(ScriptingArrayPtr array, const char* ns, const char* name) : m_Array(array)
            {
                if (ElementClass(ns, name) == nullptr)
                    Scripting::RaiseManagedException(Marshalling::CreateNoElementClassException());
                // A negative length counts as empty; cast to size_t unclamped, -1 would ask for an
                // enormous list.
                const int32_t length = std::max(ScriptingArrayLength(array), 0);
                m_List.resize(size_t(length));
                // With no elements there is no element 0 whose address could be taken, so the copy
                // is skipped.
                if (length > 0)
                    std::memcpy(m_List.data(), ScriptingArrayElementPtr(array, 0, int32_t(sizeof(T))),
                                size_t(length) * sizeof(T));
            }
            // The engine may resize this list freely, as it is separate from the managed array,
            // whose length stays fixed. The reference is good only while this ArrayList lives.
            std::vector<T>& List() { return m_List; }
            // As many elements as the managed array holds.
            void CopyBack() const
            {
                // The smaller of the two lengths bounds the copy on both sides. With 40 rectangles
                // in the list and room for 32, the first 32 are written; with 10 in the list and
                // room for 32, ten are written and the other 22 elements keep what they held.
                const size_t n = std::min(m_List.size(), size_t(std::max(ScriptingArrayLength(m_Array), 0)));
                if (n > 0)
                    std::memcpy(ScriptingArrayElementPtr(m_Array, 0, int32_t(sizeof(T))), m_List.data(), n * sizeof(T));
            }

          private:
            // Kept so that CopyBack can ask for the length and the element address anew instead of
            // reusing those seen by the constructor.
            ScriptingArrayPtr m_Array;
            std::vector<T> m_List;
        };

        // The result points at the font's own file bytes without copying them, so it may be used
        // only while the native font is alive and its data is not replaced.
        FontEngineFont NativeFont(ScriptingObjectPtr font, bool& found)
        {
            TextRendering::Font* native =
                dynamic_kolvi_object_cast<TextRendering::Font>(Marshalling::GetNativeObject(font));
            // Tells a missing font from a real one, because the empty FontEngineFont returned for
            // it is otherwise an ordinary value with ID 0 and null data.
            found = native != nullptr;
            return native != nullptr ? FontEngineFont{native->GetInstanceID(), &native->GetFontData()}
                                     : FontEngineFont{};
        }

        // Callers here don't test the result: a null goes on into the Texture2DAtlas they build
        // from it.
        Texture2D* NativeTexture(ScriptingObjectPtr texture)
        {
            return dynamic_kolvi_object_cast<Texture2D>(Marshalling::GetNativeObject(texture));
        }

        // The engine takes its indices as a std::vector, so the view's elements are copied into
        // one that no longer depends on the managed array.
        std::vector<uint32_t> Indices(ScriptingArrayPtr array)
        {
            const dynamic_array<uint32_t> view = Marshalling::ArrayView<uint32_t>(array);
            return std::vector<uint32_t>(view.begin(), view.end());
        }

        int32_t FontEngine_InitializeFontEngine_Internal()
        {
            return FontEngine::InitFontEngine();
        }

        int32_t FontEngine_LoadFontFace_With_Size_FromFont_Internal(ScriptingObjectPtr font, int32_t pointSize)
        {
            bool found = false;
            FontEngineFont native = NativeFont(font, found);
            // A missing font reaches the engine as a null pointer, not as a font with ID 0, which
            // could be mistaken for a cache key. `native` is a local, so its address is valid for
            // this call only.
            return FontEngine::LoadFontFace(found ? &native : nullptr, pointSize);
        }

        int32_t FontEngine_GetFaceInfo_Internal(ManagedFaceInfo* managed)
        {
            // Filled natively first, because FaceInfo holds native strings and cannot share memory
            // with the managed struct.
            FaceInfo info;
            const int32_t error = FontEngine::GetFaceInfo(info);
            // On an error the managed struct is left untouched and no managed strings are created.
            // With a null pointer the engine's code is still returned, so a caller can use the
            // call just to learn whether a face is loaded.
            if (error != kFontEngineSuccess || managed == nullptr)
                return error;
            // Only the characters are passed, not the length, so a name ends at its first zero
            // character.
            managed->familyName = ScriptingStringNew(info.familyName.c_str());
            managed->styleName = ScriptingStringNew(info.styleName.c_str());
            managed->pointSize = info.pointSize;
            managed->scale = info.scale;
            managed->lineHeight = info.lineHeight;
            managed->ascentLine = info.ascentLine;
            managed->capLine = info.capLine;
            managed->meanLine = info.meanLine;
            managed->baseline = info.baseline;
            managed->descentLine = info.descentLine;
            managed->superscriptOffset = info.superscriptOffset;
            managed->superscriptSize = info.superscriptSize;
            managed->subscriptOffset = info.subscriptOffset;
            managed->subscriptSize = info.subscriptSize;
            managed->underlineOffset = info.underlineOffset;
            managed->underlineThickness = info.underlineThickness;
            managed->strikethroughOffset = info.strikethroughOffset;
            managed->strikethroughThickness = info.strikethroughThickness;
            managed->tabWidth = info.tabWidth;
            return error;
        }

        uint32_t FontEngine_GetGlyphIndex(uint32_t unicode)
        {
            return FontEngine::GetGlyphIndex(unicode);
        }

        int32_t FontEngine_TryGetGlyphWithUnicodeValue_Internal(uint32_t unicode, int32_t loadFlags,
                                                                GlyphMarshallingStruct* glyph)
        {
            // Seeded with the caller's glyph, so that whatever the engine leaves unset on a failed
            // look-up is written back with its old value. A null glyph is allowed: the look-up
            // still runs and only its result is reported.
            GlyphMarshallingStruct g = glyph != nullptr ? *glyph : GlyphMarshallingStruct();
            // The cast keeps the flag bits as they are, so a managed -1 arrives as 0xFFFFFFFF.
            const bool ok = FontEngine::TryGetGlyphWithUnicodeValue(unicode, uint32_t(loadFlags), g);
            if (glyph != nullptr)
                *glyph = g;
            // The flag crosses as a full int32 of 1 or 0, so both sides agree on its width
            // whatever the size of a C++ bool.
            return ok ? 1 : 0;
        }

        int32_t FontEngine_TryGetGlyphWithIndexValue_Internal(uint32_t index, int32_t loadFlags,
                                                              GlyphMarshallingStruct* glyph)
        {
            // Same seeding and null handling as the Unicode look-up, but the index goes straight
            // to the engine with no character mapping.
            GlyphMarshallingStruct g = glyph != nullptr ? *glyph : GlyphMarshallingStruct();
            const bool ok = FontEngine::TryGetGlyphWithIndexValue(index, uint32_t(loadFlags), g);
            if (glyph != nullptr)
                *glyph = g;
            return ok ? 1 : 0;
        }

        // Packs only: the atlas is given by its width and height, and no texture is opened or
        // drawn to.
        int32_t FontEngine_TryPackGlyphInAtlas_Internal(GlyphMarshallingStruct* glyph, int32_t padding,
                                                        int32_t packingMode, int32_t renderMode, int32_t width,
                                                        int32_t height, ScriptingArrayPtr freeArray, int32_t* freeCount,
                                                        ScriptingArrayPtr usedArray, int32_t* usedCount)
        {
            // Checked before anything is copied, since all three pointers are dereferenced in the
            // packing call below.
            if (glyph == nullptr || freeCount == nullptr || usedCount == nullptr)
                Scripting::RaiseNullReferenceExceptionEmpty();
            ArrayList<GlyphRect> freeRects(freeArray, "KolviEngine.TextCore", "GlyphRect");
            ArrayList<GlyphRect> usedRects(usedArray, "KolviEngine.TextCore", "GlyphRect");
            // Unlike the look-ups, this works directly on the caller's glyph, with no local copy
            // in between.
            const bool ok = TryPackGlyph(*glyph, padding, GlyphPackingMode(packingMode), GlyphRenderMode(renderMode),
                                         width, height, freeRects.List(), *freeCount, usedRects.List(), *usedCount);
            freeRects.CopyBack();
            usedRects.CopyBack();
            return ok ? 1 : 0;
        }

        int32_t FontEngine_RenderGlyphsToTexture_Internal(ScriptingArrayPtr glyphs, int32_t glyphCount, int32_t padding,
                                                          int32_t renderMode, ScriptingObjectPtr texture)
        {
            // Input only: the engine gets a pointer to const glyphs, so nothing is copied back.
            ArrayList<GlyphMarshallingStruct> list(glyphs, "KolviEngine.TextCore.LowLevel", "GlyphMarshallingStruct");
            // The engine sees a bare pointer and a count, so the count must not exceed the list:
            // 10 asked for with 6 in the array gives 6, and -1 gives 0.
            const int32_t count = std::clamp(glyphCount, 0, int32_t(list.List().size()));
            Texture2DAtlas atlas(NativeTexture(texture));
            return FontEngine::RenderGlyphsToTexture(list.List().data(), count, padding, GlyphRenderMode(renderMode),
                                                     atlas);
        }

        int32_t FontEngine_TryAddGlyphToTexture_Internal(uint32_t glyphIndex, int32_t padding, int32_t packingMode,
                                                         ScriptingArrayPtr freeArray, int32_t* freeCount,
                                                         ScriptingArrayPtr usedArray, int32_t* usedCount,
                                                         int32_t renderMode, ScriptingObjectPtr texture,
                                                         GlyphMarshallingStruct* glyph)
        {
            if (glyph == nullptr || freeCount == nullptr || usedCount == nullptr)
                Scripting::RaiseNullReferenceExceptionEmpty();
            ArrayList<GlyphRect> freeRects(freeArray, "KolviEngine.TextCore", "GlyphRect");
            ArrayList<GlyphRect> usedRects(usedArray, "KolviEngine.TextCore", "GlyphRect");
            Texture2DAtlas atlas(NativeTexture(texture));
            // Starts fresh instead of from the caller's glyph and is stored whatever the result,
            // so the caller's earlier values are replaced even when 0 is returned.
            GlyphMarshallingStruct out;
            const bool ok = FontEngine::TryAddGlyphToTexture(glyphIndex, padding, GlyphPackingMode(packingMode),
                                                             freeRects.List(), *freeCount, usedRects.List(), *usedCount,
                                                             GlyphRenderMode(renderMode), atlas, out);
            *glyph = out;
            // The two counts were updated in place through references, so the lists go back on
            // failure as well; otherwise the counts would describe rectangles the managed arrays
            // don't hold.
            freeRects.CopyBack();
            usedRects.CopyBack();
            return ok ? 1 : 0;
        }

        // `glyphCount` works both ways: it comes in as the number of indices to add and goes out
        // as the number of glyphs listed in `glyphs`.
        int32_t FontEngine_TryAddGlyphsToTexture_Internal(ScriptingArrayPtr indices, int32_t padding,
                                                          int32_t packingMode, ScriptingArrayPtr freeArray,
                                                          int32_t* freeCount, ScriptingArrayPtr usedArray,
                                                          int32_t* usedCount, int32_t renderMode,
                                                          ScriptingObjectPtr texture, ScriptingArrayPtr glyphs,
                                                          int32_t* glyphCount)
        {
            if (freeCount == nullptr || usedCount == nullptr || glyphCount == nullptr)
                Scripting::RaiseNullReferenceExceptionEmpty();
            ArrayList<GlyphRect> freeRects(freeArray, "KolviEngine.TextCore", "GlyphRect");
            ArrayList<GlyphRect> usedRects(usedArray, "KolviEngine.TextCore", "GlyphRect");
            ArrayList<GlyphMarshallingStruct> out(glyphs, "KolviEngine.TextCore.LowLevel", "GlyphMarshallingStruct");
            const std::vector<uint32_t> list = Indices(indices);
            // The index array may be longer than the request, so both are respected: 5 asked for
            // with 3 indices gives 3, while 5 asked for with 64 indices takes the first 5.
            const int32_t count = std::clamp(*glyphCount, 0, int32_t(list.size()));
            Texture2DAtlas atlas(NativeTexture(texture));
            // Kept apart from `count`, so the request is not overwritten while the engine is still
            // working through it.
            int32_t produced = 0;
            const bool ok = FontEngine::TryAddGlyphsToTexture(
                list, count, padding, GlyphPackingMode(packingMode), freeRects.List(), *freeCount, usedRects.List(),
                *usedCount, GlyphRenderMode(renderMode), atlas, out.List(), produced);
            *glyphCount = produced;
            // A result of 0 can still come with glyphs that were packed and rendered before or
            // after the one that failed, so rectangles and glyphs are copied back in both cases.
            freeRects.CopyBack();
            usedRects.CopyBack();
            out.CopyBack();
            return ok ? 1 : 0;
        }

        int32_t FontEngine_GetGlyphPairAdjustmentTable_Internal(ScriptingArrayPtr indices, ScriptingArrayPtr records,
                                                                int32_t* recordCount)
        {
            // Pairs grow with the square of the glyph count: 100 glyphs can give up to 10,000
            // records of 40 bytes, 400,000 bytes. The existing contents of `records` are copied in
            // first, so a large array costs a copy each way.
            ArrayList<GlyphPairAdjustmentRecord> out(records, "KolviEngine.TextCore.LowLevel",
                                                     "GlyphPairAdjustmentRecord");
            // Zero unless the engine sets it, so an error that stops early reports no records.
            // `recordCount` may be null here, unlike the counts of the packing calls.
            int32_t count = 0;
            const int32_t error = FontEngine::GetGlyphPairAdjustmentTable(Indices(indices), out.List(), count);
            if (recordCount != nullptr)
                *recordCount = count;
            out.CopyBack();
            return error;
        }

        void FontEngine_ResetAtlasTexture(ScriptingObjectPtr texture)
        {
            // The wrapper is built for this one call, and no error is reported to the managed
            // side.
            Texture2DAtlas atlas(NativeTexture(texture));
            FontEngine::ResetAtlasTexture(atlas);
        }
    } // namespace

    // Must run before managed code first calls one of these methods, as they are bound by name
    // here.
    void RegisterFontEngineInternalCalls()
    {
        using Scripting::RegisterInternalCall;
// One name yields both halves of a binding: GetGlyphIndex becomes the string
// "KolviEngine.TextCore.LowLevel.FontEngine::GetGlyphIndex" and the function
// FontEngine_GetGlyphIndex. Renaming either side alone breaks the pair.
#define KOLVI_FONT_ENGINE_CALL(name)                                                                                   \
    RegisterInternalCall("KolviEngine.TextCore.LowLevel.FontEngine::" #name, &FontEngine_##name)
        // The string carries no parameter types, so a changed signature must be changed in the
        // managed declaration too; the name would still match.
        KOLVI_FONT_ENGINE_CALL(InitializeFontEngine_Internal);
        KOLVI_FONT_ENGINE_CALL(LoadFontFace_With_Size_FromFont_Internal);
        KOLVI_FONT_ENGINE_CALL(GetFaceInfo_Internal);
        KOLVI_FONT_ENGINE_CALL(GetGlyphIndex);
        KOLVI_FONT_ENGINE_CALL(TryGetGlyphWithUnicodeValue_Internal);
        KOLVI_FONT_ENGINE_CALL(TryGetGlyphWithIndexValue_Internal);
        KOLVI_FONT_ENGINE_CALL(TryPackGlyphInAtlas_Internal);
        KOLVI_FONT_ENGINE_CALL(RenderGlyphsToTexture_Internal);
        KOLVI_FONT_ENGINE_CALL(TryAddGlyphToTexture_Internal);
        KOLVI_FONT_ENGINE_CALL(TryAddGlyphsToTexture_Internal);
        KOLVI_FONT_ENGINE_CALL(GetGlyphPairAdjustmentTable_Internal);
        KOLVI_FONT_ENGINE_CALL(ResetAtlasTexture);
#undef KOLVI_FONT_ENGINE_CALL
    }
} // namespace TextCore
