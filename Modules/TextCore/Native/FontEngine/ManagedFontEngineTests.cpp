// The managed font engine over the real internal calls: a face loaded from a font asset's
// data, glyphs packed and rendered into a texture's CPU copy through the class's buffers
// (grown when the native lists outrun them), and the pair table of a kerned pair.
#include "KolviEngine/Font.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/TextCore/Glyph.h"
#include "KolviEngine/TextCore/LowLevel/FontEngine.h"
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineBindings.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineTexture.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/ShadersModule.h"

#include "xk/icall.h"

#include <string>
#include <vector>

namespace managed_font_engine_tests
{
    using namespace KolviEngine::TextCore;
    using namespace KolviEngine::TextCore::LowLevel;
    using namespace xk::literals;
    using xk::Ref;
    using ManagedFontEngine = KolviEngine::TextCore::LowLevel::FontEngine;

    // Gives each test a scripting runtime with the text and texture classes and their internal
    // calls registered, an installed font, and a font engine without a face. Native objects made
    // by the helpers belong to the fixture, and tests hold only managed references and borrowed
    // pointers to them.
    class ManagedFontEngineTest : public ScriptingTest
    {
      protected:
        ManagedFontEngineTest() : m_Installed(font_tests::InstalledFontsScope::Installed::kDejaVu) {}
        // Classes are registered before the base SetUp, internal calls and bindings after it. The
        // engine is shut down at the end because its face is reached through static calls, not
        // held by the fixture: a face loaded by an earlier test must not show up in tests that
        // expect none.
        void SetUp() override
        {
            TextRenderingModule::RegisterClasses();
            RegisterShaderClasses();
            RegisterTextureClasses();
            ScriptingTest::SetUp();
            RegisterAllInternalCalls();
            RegisterTextRenderingInternalCalls();
            ::TextCore::RegisterFontEngineInternalCalls();
            RegisterObjectBindings();
            RegisterDebugBindings();
            m_Installed.SetUp();
            ::TextCore::FontEngine::Shutdown();
        }
        // The engine goes first, since its face came from a font that is destroyed next. The
        // native objects follow while scripting is still up, and the base fixture is torn down
        // last.
        void TearDown() override
        {
            ::TextCore::FontEngine::Shutdown();
            for (::Object* object : m_Natives)
                ::Object::DestroyAndFree(object);
            m_Natives.clear();
            m_Installed.TearDown();
            ScriptingTest::TearDown();
        }

        // Builds a dynamic font from the bytes of the installed font file, all filled in before
        // AwakeFromLoad runs. The native font lives until TearDown, and the returned reference is
        // its managed wrapper.
        Ref<KolviEngine::Font> MakeFont()
        {
            TextRendering::Font* font = ::Object::Produce<TextRendering::Font>();
            font->Reset();
            font->SetName("Engine");
            FontImpl& f = *font->GetImpl();
            // The asset's own size. Tests load faces at 18, 20 or 24, and the face info must
            // report the size asked for, not this one.
            f.m_FontSize = 16;
            f.m_ConvertCase = kDynamicFont;
            f.m_FontData = font_tests::ReadFileBytes(m_Installed.RegularPath());
            m_Natives.push_back(font);
            font->AwakeFromLoad(kDidLoadFromDisk);
            return Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font));
        }

        // Alpha8 takes one byte per texel, so a row of a 512 atlas is 512 bytes, which the texel
        // lookup in the drawing test relies on. The pointer put in native is borrowed and valid
        // until TearDown.
        Ref<KolviEngine::Texture2D> MakeAtlas(int32_t side, Texture2D*& native)
        {
            native = ::Object::Produce<Texture2D>();
            native->InitTexture(side, side, kTexFormatAlpha8, 0, 1, 1);
            m_Natives.push_back(native);
            return Ref<KolviEngine::Texture2D>::FromRaw(Scripting::GetManagedWrapperForObject(native));
        }

        // One row and one column short of the atlas: for 512 the packer gets 511 x 511, so no node
        // reaches the last row or column.
        static Ref<xk::List<GlyphRect>> OneFreeRect(int32_t side)
        {
            Ref<xk::List<GlyphRect>> list = xk::New<xk::List<GlyphRect>>();
            list->Add(GlyphRect(0, 0, side - 1, side - 1));
            return list;
        }

        font_tests::InstalledFontsScope m_Installed;
        // Objects made by MakeFont and MakeAtlas. TearDown destroys each of them, so a test must
        // not do so itself.
        std::vector<::Object*> m_Natives;
    };

    TEST_F(ManagedFontEngineTest, FacesLoadFromAFontAssetsData)
    {
        EXPECT_EQ(0, ManagedFontEngine::InitializeFontEngine());
        FaceInfo none = ManagedFontEngine::GetFaceInfo();
        EXPECT_EQ(nullptr, none.familyName);
        EXPECT_EQ(0, none.pointSize);
        // A null font answers 4, where 0 means success.
        EXPECT_EQ(4, ManagedFontEngine::LoadFontFace(nullptr, 20));

        Ref<KolviEngine::Font> font = MakeFont();
        ASSERT_EQ(0, ManagedFontEngine::LoadFontFace(font, 20));
        FaceInfo info = ManagedFontEngine::GetFaceInfo();
        ASSERT_NE(nullptr, info.familyName);
        EXPECT_EQ(u"DejaVu Sans", std::u16string(info.familyName->data(), size_t(info.familyName->get_Length())));
        EXPECT_EQ(20, info.pointSize);
        EXPECT_GT(info.lineHeight, 20.f);
        EXPECT_GT(info.tabWidth, 0.f);

        // Index 0 is the missing glyph in TrueType and OpenType fonts, so any other index shows
        // that the character was found.
        const uint32_t a = ManagedFontEngine::GetGlyphIndex('A');
        EXPECT_NE(0u, a);
        Ref<Glyph> glyph;
        ASSERT_TRUE(ManagedFontEngine::TryGetGlyphWithUnicodeValue('A', GlyphLoadFlags::LOAD_RENDER, glyph));
        EXPECT_EQ(a, glyph->get_index());
        EXPECT_GT(glyph->get_metrics().get_horizontalAdvance(), 10.f);
        // Far above 65535, the largest glyph index such a font can have. The reference still holds
        // the 'A' from the call before, so the null check shows that a failed lookup clears it.
        EXPECT_FALSE(ManagedFontEngine::TryGetGlyphWithIndexValue(0x7FFFFF, GlyphLoadFlags::LOAD_RENDER, glyph));
        EXPECT_EQ(nullptr, glyph);
    }

    // Ninety-five glyphs into one atlas: every one packed, none overlapping another, the
    // lists rebuilt from what the native packer holds, and the glyphs drawn in the texture.
    TEST_F(ManagedFontEngineTest, GlyphsArePackedAndDrawnIntoTheTexture)
    {
        ASSERT_EQ(0, ManagedFontEngine::LoadFontFace(MakeFont(), 24));
        Texture2D* native = nullptr;
        Ref<KolviEngine::Texture2D> texture = MakeAtlas(512, native);
        Ref<xk::List<uint32_t>> indexes = xk::New<xk::List<uint32_t>>();
        // The 94 characters from '!' to '~' in code order, so the glyph for code c is found at c -
        // 0x21. The space added after them makes 95.
        for (uint32_t c = 0x21; c < 0x7F; ++c)
            indexes->Add(ManagedFontEngine::GetGlyphIndex(c));
        indexes->Add(ManagedFontEngine::GetGlyphIndex(' '));
        Ref<xk::List<GlyphRect>> freeRects = OneFreeRect(512), usedRects = xk::New<xk::List<GlyphRect>>();
        Ref<xk::Array<Ref<Glyph>>> glyphs;
        ASSERT_TRUE(ManagedFontEngine::TryAddGlyphsToTexture(indexes, 4, GlyphPackingMode::BestShortSideFit, freeRects,
                                                             usedRects, GlyphRenderMode::SDFAA, texture, glyphs));
        ASSERT_NE(nullptr, glyphs);
        const int32_t n = indexes->get_Count();
        // The returned array is longer than the result, and a null entry ends the result, here at
        // index 95.
        EXPECT_EQ(nullptr, (*glyphs)[n]);
        // The space is listed but takes no rectangle.
        EXPECT_EQ(n - 1, usedRects->get_Count());
        EXPECT_GT(freeRects->get_Count(), 0);
        for (int32_t i = 0; i < usedRects->get_Count(); ++i)
        {
            const GlyphRect r = usedRects->get_Item(i);
            ASSERT_GE(r.get_x(), 0);
            ASSERT_LE(r.get_x() + r.get_width(), 512);
            for (int32_t j = 0; j < i; ++j)
            {
                const GlyphRect o = usedRects->get_Item(j);
                // Equality counts as apart, because the far edge x + width is the first column
                // outside the rectangle.
                const bool apart = r.get_x() >= o.get_x() + o.get_width() || o.get_x() >= r.get_x() + r.get_width() ||
                                   r.get_y() >= o.get_y() + o.get_height() || o.get_y() >= r.get_y() + r.get_height();
                ASSERT_TRUE(apart) << i << " overlaps " << j;
            }
        }
        // Inside the 'H' (glyph 0x48 - 0x21) the field rises above the outline value.
        const GlyphRect h = (*glyphs)[0x48 - 0x21]->get_glyphRect();
        ASSERT_GT(h.get_width(), 0);
        ImageReference image;
        ASSERT_TRUE(native->GetImageReference(image, 0, 0));
        const uint8_t* texels = image.GetImageData();
        ASSERT_NE(nullptr, texels);
        // The lookup below uses 512 as the row stride, so rows of any other length must stop the
        // test here.
        ASSERT_EQ(512, image.GetRowBytes());
        // Scans the row through the middle of the glyph and keeps the highest value. That row
        // crosses the stems of the 'H' whether the texture's rows run up or down.
        uint8_t most = 0;
        for (int32_t x = h.get_x(); x < h.get_x() + h.get_width(); ++x)
            most = std::max(most, texels[size_t(h.get_y() + h.get_height() / 2) * 512 + size_t(x)]);
        EXPECT_GT(most, 128);

        // The next call continues from the lists it left; a full atlas answers false but
        // still rebuilds them, and lists only the glyphs it packed (each with its rectangle).
        Ref<xk::List<uint32_t>> more = xk::New<xk::List<uint32_t>>();
        // Cycles through the 64 Cyrillic letters U+0410 to U+044F, 400 entries in all, more than
        // the rest of the atlas can take.
        for (int i = 0; i < 400; ++i)
            more->Add(ManagedFontEngine::GetGlyphIndex(0x410 + uint32_t(i % 64)));
        const int32_t usedBefore = usedRects->get_Count();
        EXPECT_FALSE(ManagedFontEngine::TryAddGlyphsToTexture(more, 4, GlyphPackingMode::BestShortSideFit, freeRects,
                                                              usedRects, GlyphRenderMode::SDFAA, texture, glyphs));
        EXPECT_GT(usedRects->get_Count(), usedBefore);
        int32_t listed = 0;
        // Counts up to the null that ends the result. The length bound covers a result without
        // one, which the assertion after the loop then reports.
        while (listed < glyphs->get_Length() && (*glyphs)[listed])
            ++listed;
        ASSERT_LT(listed, glyphs->get_Length());
        EXPECT_LT(listed, 400);
        // Each of these letters has an outline, so a listed glyph accounts for exactly one used
        // rectangle, unlike the space above.
        EXPECT_EQ(usedRects->get_Count() - usedBefore, listed);
    }

    TEST_F(ManagedFontEngineTest, AKernedPairIsInThePairTable)
    {
        ASSERT_EQ(0, ManagedFontEngine::LoadFontFace(MakeFont(), 20));
        Ref<xk::Array<uint32_t>> pair = xk::Array<uint32_t>::New(2);
        (*pair)[0] = ManagedFontEngine::GetGlyphIndex('A');
        (*pair)[1] = ManagedFontEngine::GetGlyphIndex('V');
        Ref<xk::Array<GlyphPairAdjustmentRecord>> records = ManagedFontEngine::GetGlyphPairAdjustmentTable(pair);
        // A null table depends on the installed font's data, so it skips the test rather than
        // failing it.
        if (!records)
            GTEST_SKIP() << "this DejaVu build has no kerning table";
        // Two glyphs give 2 x 2 = 4 ordered pairs: AA, AV, VA and VV. The loop finds AV by its two
        // indexes and assumes nothing about its position.
        ASSERT_EQ(4, records->get_Length());
        bool foundAV = false;
        for (int32_t i = 0; i < 4; ++i)
        {
            const GlyphPairAdjustmentRecord& r = (*records)[i];
            if (r.get_firstAdjustmentRecord().get_glyphIndex() == (*pair)[0] &&
                r.get_secondAdjustmentRecord().get_glyphIndex() == (*pair)[1])
            {
                foundAV = true;
                // A negative advance adjustment on the first glyph draws the 'V' closer to the
                // 'A'.
                EXPECT_LT(r.get_firstAdjustmentRecord().get_glyphValueRecord().get_xAdvance(), 0.f);
            }
        }
        EXPECT_TRUE(foundAV);
    }

    // The internal call itself, with arrays of the caller's choosing: a free array shorter
    // than what the packer ends with receives what it can hold, and the count says how many
    // the packer has (the caller must pass larger arrays and call again).
    TEST_F(ManagedFontEngineTest, ShortRectangleArraysReceiveWhatTheyHoldAndTheTrueCount)
    {
        using AddGlyphs = int32_t (*)(Ref<xk::Array<uint32_t>>, int32_t, int32_t, Ref<xk::Array<GlyphRect>>, int32_t*,
                                      Ref<xk::Array<GlyphRect>>, int32_t*, int32_t, Ref<KolviEngine::Texture2D>,
                                      Ref<xk::Array<GlyphMarshallingStruct>>, int32_t*);
        // The compiler cannot check this signature against the registered function. The two must
        // change together, since calling through a mismatched type is undefined behaviour.
        const auto call = reinterpret_cast<AddGlyphs>(
            xk::ResolveInternalCall("KolviEngine.TextCore.LowLevel.FontEngine::TryAddGlyphsToTexture_Internal"));
        ASSERT_NE(nullptr, call);
        ASSERT_EQ(0, ManagedFontEngine::LoadFontFace(MakeFont(), 18));
        Texture2D* native = nullptr;
        Ref<KolviEngine::Texture2D> texture = MakeAtlas(256, native);
        std::vector<uint32_t> codes;
        for (uint32_t c = 'A'; c <= 'Z'; ++c)
            codes.push_back(ManagedFontEngine::GetGlyphIndex(c));

        // What the packer ends with, straight from the native engine.
        std::vector<GlyphRect> nativeFree;
        int32_t nativeFreeCount = 1, nativeUsedCount = 0, nativeProduced = 0;
        std::vector<::TextCore::GlyphMarshallingStruct> nativeGlyphs;
        {
            // The reference run uses the same glyphs, padding, modes and free rectangle as the
            // internal call below, so both must end with equal lists. Its rectangles are converted
            // to the managed type for the comparison.
            std::vector<::TextCore::GlyphRect> f = {{0, 0, 255, 255}}, u;
            ::TextCore::Texture2DAtlas atlas(native);
            ASSERT_TRUE(::TextCore::FontEngine::TryAddGlyphsToTexture(
                codes, int32_t(codes.size()), 2, ::TextCore::GlyphPackingMode::kBestShortSideFit, f, nativeFreeCount, u,
                nativeUsedCount, ::TextCore::kGlyphRenderSmoothHinted, atlas, nativeGlyphs, nativeProduced));
            for (const ::TextCore::GlyphRect& r : f)
                nativeFree.push_back(GlyphRect(r.x, r.y, r.width, r.height));
        }
        // With ten or fewer, nothing would be cut off and the short array would go untested.
        ASSERT_GT(nativeFreeCount, 10) << "the packer must end with more free rectangles than the array holds";

        Ref<xk::Array<uint32_t>> indices = xk::Array<uint32_t>::New(int32_t(codes.size()));
        for (size_t i = 0; i < codes.size(); ++i)
            (*indices)[int32_t(i)] = codes[i];
        // Ten slots, of which a freeCount of 1 declares only the first as free space.
        Ref<xk::Array<GlyphRect>> freeRects = xk::Array<GlyphRect>::New(10);
        (*freeRects)[0] = GlyphRect(0, 0, 255, 255);
        // 64 slots hold the 26 letters with room to spare, as in the glyph array, so only the free
        // array runs short.
        Ref<xk::Array<GlyphRect>> usedRects = xk::Array<GlyphRect>::New(64);
        Ref<xk::Array<GlyphMarshallingStruct>> glyphs = xk::Array<GlyphMarshallingStruct>::New(64);
        // These go in and come out: count enters as the number of indexes and leaves as the number
        // of glyphs produced.
        int32_t freeCount = 1, usedCount = 0, count = int32_t(codes.size());
        {
            ::TextCore::Texture2DAtlas atlas(native);
            ::TextCore::FontEngine::ResetAtlasTexture(atlas);
        }
        // The plain integers are padding 2, packing mode 0 (best short side) and render mode 4121
        // (smooth, hinted). The call answers 1 although the free array is too short, so a caller
        // has to compare freeCount with the array's length to notice.
        EXPECT_EQ(1, call(indices, 2, 0, freeRects, &freeCount, usedRects, &usedCount, 4121, texture, glyphs, &count));
        EXPECT_EQ(nativeFreeCount, freeCount);
        EXPECT_EQ(nativeUsedCount, usedCount);
        EXPECT_EQ(int32_t(codes.size()), count);
        // The ten slots hold the start of the packer's list in its own order.
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_TRUE(nativeFree[size_t(i)].Equals((*freeRects)[i])) << i;
        // Glyphs come back in the order of the requested indexes.
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(codes[size_t(i)], (*glyphs)[i].index);
    }

    // Without a face the record is left as the caller had it.
    TEST_F(ManagedFontEngineTest, FaceInfoWithoutAFaceLeavesTheRecord)
    {
        using GetFaceInfo = int32_t (*)(FaceInfo*);
        const auto call = reinterpret_cast<GetFaceInfo>(
            xk::ResolveInternalCall("KolviEngine.TextCore.LowLevel.FontEngine::GetFaceInfo_Internal"));
        ASSERT_NE(nullptr, call);
        FaceInfo info;
        // Marker values: a call that cleared or filled the record before finding no face would
        // lose them.
        info.familyName = u"Kept"_s;
        info.pointSize = 77;
        info.tabWidth = 3.5f;
        // The failure shows only in the result, 41 instead of 0, because the record stays as it
        // was.
        EXPECT_EQ(41, call(&info));
        ASSERT_NE(nullptr, info.familyName);
        EXPECT_EQ(u"Kept", std::u16string(info.familyName->data(), size_t(info.familyName->get_Length())));
        EXPECT_EQ(77, info.pointSize);
        EXPECT_EQ(3.5f, info.tabWidth);
    }
} // namespace managed_font_engine_tests
