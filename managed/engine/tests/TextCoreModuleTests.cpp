// The managed font engine: its class-wide marshalling buffers and their growth, the
// rectangle lists copied in and rebuilt from the counts the native side returns (grown and
// called again when those counts outrun the buffers), the shared glyph and pair arrays,
// and what a false or failing call leaves behind. The internal calls are stand-ins
// registered here, driven by the state below.
#include "KolviEngine/Debug.h"
#include "KolviEngine/ILogHandler.h"
#include "KolviEngine/Logger.h"
#include "KolviEngine/TextCore/Glyph.h"
#include "KolviEngine/TextCore/LowLevel/FontEngine.h"
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace TextCoreModuleTest
{
    using xk::Ref;
    using namespace KolviEngine;
    using namespace KolviEngine::TextCore;
    using namespace KolviEngine::TextCore::LowLevel;
    using namespace xk::literals;

    // What the stand-in native side does on a call: the counts it reports back (-1 keeps
    // the caller's), the rectangles it writes, its answer.
    struct FakeEngine
    {
        // Besides counting, this tells FakeRewriteRects whether it is serving the first call, so
        // the first-call counts work only after the state has been reset.
        int calls = 0;
        int32_t result = 1;
        int32_t reportFree = -1;
        int32_t reportUsed = -1;
        // Counts to report on the first call only (the buffer-too-short case).
        int32_t firstCallFree = -1;
        int32_t firstCallUsed = -1;
        // The number of glyphs FakeAddMany claims to have made. A negative value means as many as
        // were asked for.
        int32_t produced = -1;
        int32_t pairCount = 0;
        // When not zero, FakeFaceInfo returns it at once and leaves the caller's struct untouched.
        int32_t faceError = 0;
        // One buffer length per call, so a test can compare the length before and after growth.
        // FakePairs has no rectangle lists and records the length of its record buffer here
        // instead.
        std::vector<int32_t> freeLengthsSeen;
        std::vector<int32_t> freeCountsIn;
        std::vector<int32_t> usedCountsIn;
        // Holds the free rectangles of the latest call, while the vectors of lengths and counts
        // gain an entry with each packing call.
        std::vector<GlyphRect> freeIn;
        int32_t renderCount = -1;
        std::vector<uint32_t> renderedIndices;
        int warnings = 0;
    };
    FakeEngine g_Fake;

    // Installed on the logger by the fixture. It counts warnings and drops everything else, so a
    // test can check that a refusal was reported without any console output being examined.
    class CountingLogHandler : public System::Object, public ILogHandler
    {
        XK_CLASS(CountingLogHandler, System::Object)
      public:
        void LogFormatted(LogType type, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
            if (type == LogType::Warning)
                ++g_Fake.warnings;
        }
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override {}
    };

    // The native side's answer to a packing call: it sees the caller's counts, writes the
    // counts it reports into the buffers (rectangle i has x = 100 + i in the free list and
    // x = 200 + i in the used list, as far as each buffer reaches) and reports them.
    void FakeRewriteRects(Ref<xk::Array<GlyphRect>> freeRects, int32_t* freeCount, Ref<xk::Array<GlyphRect>> usedRects,
                          int32_t* usedCount)
    {
        // Incremented before the first-call check below, which is why that check compares with 1.
        ++g_Fake.calls;
        g_Fake.freeLengthsSeen.push_back(freeRects->get_Length());
        g_Fake.freeCountsIn.push_back(*freeCount);
        g_Fake.usedCountsIn.push_back(*usedCount);
        g_Fake.freeIn.clear();
        // Trusts the incoming count as an index range, so the caller has to pass a count that fits
        // its buffer.
        for (int32_t i = 0; i < *freeCount; ++i)
            g_Fake.freeIn.push_back((*freeRects)[i]);
        const bool first = g_Fake.calls == 1;
        // Each count is chosen in three steps: the first-call value if this is the first call and
        // it is set, then the general reported value, then the caller's own count. With
        // firstCallFree at 40 and reportFree at -1, the first call reports 40 and a second reports
        // whatever it was given.
        int32_t f = first && g_Fake.firstCallFree >= 0 ? g_Fake.firstCallFree : g_Fake.reportFree;
        int32_t u = first && g_Fake.firstCallUsed >= 0 ? g_Fake.firstCallUsed : g_Fake.reportUsed;
        f = f < 0 ? *freeCount : f;
        u = u < 0 ? *usedCount : u;
        // Writing stops at the end of the buffer, but the count reported further down is not cut.
        // With 16 entries and a count of 40, the rectangles 100 to 115 are written and 40 is
        // reported, which is how the caller learns that its buffer was too short.
        for (int32_t i = 0; i < std::min(f, freeRects->get_Length()); ++i)
            (*freeRects)[i] = GlyphRect(100 + i, 0, 1, 1);
        for (int32_t i = 0; i < std::min(u, usedRects->get_Length()); ++i)
            (*usedRects)[i] = GlyphRect(200 + i, 0, 1, 1);
        *freeCount = f;
        *usedCount = u;
    }

    int32_t FakePack(GlyphMarshallingStruct* glyph, int32_t, int32_t, int32_t, int32_t, int32_t,
                     Ref<xk::Array<GlyphRect>> freeRects, int32_t* freeCount, Ref<xk::Array<GlyphRect>> usedRects,
                     int32_t* usedCount)
    {
        FakeRewriteRects(freeRects, freeCount, usedRects, usedCount);
        // Only the position changes, while width and height are the caller's. This is written even
        // when the answer is false, so a test can tell whether the caller ignored the struct as it
        // should.
        glyph->glyphRect = GlyphRect(7, 8, glyph->glyphRect.get_width(), glyph->glyphRect.get_height());
        return g_Fake.result;
    }

    // Fills in the glyph whatever the answer is. A null out glyph after a false answer therefore
    // comes from the engine's handling of the result, not from missing data.
    int32_t FakeAddOne(uint32_t index, int32_t, int32_t, Ref<xk::Array<GlyphRect>> freeRects, int32_t* freeCount,
                       Ref<xk::Array<GlyphRect>> usedRects, int32_t* usedCount, int32_t, Ref<Texture2D>,
                       GlyphMarshallingStruct* glyph)
    {
        FakeRewriteRects(freeRects, freeCount, usedRects, usedCount);
        glyph->index = index;
        glyph->glyphRect = GlyphRect(3, 4, 5, 6);
        return g_Fake.result;
    }

    int32_t FakeAddMany(Ref<xk::Array<uint32_t>> indexes, int32_t, int32_t, Ref<xk::Array<GlyphRect>> freeRects,
                        int32_t* freeCount, Ref<xk::Array<GlyphRect>> usedRects, int32_t* usedCount, int32_t,
                        Ref<Texture2D>, Ref<xk::Array<GlyphMarshallingStruct>> out, int32_t* count)
    {
        FakeRewriteRects(freeRects, freeCount, usedRects, usedCount);
        // Reads this many indexes and writes this many structs, so a produced count set by a test
        // must not exceed the number of glyphs asked for.
        const int32_t n = g_Fake.produced >= 0 ? g_Fake.produced : *count;
        // The returned index is the requested one plus 1000, so glyph 2 comes back as 1002. That
        // shows the result was built from the native output and not copied from the request.
        for (int32_t i = 0; i < n; ++i)
        {
            (*out)[i] = GlyphMarshallingStruct();
            (*out)[i].index = (*indexes)[i] + 1000;
        }
        *count = n;
        return g_Fake.result;
    }

    // Goes by the count and not by the array's length, because the shared input buffer may be
    // longer than the list being rendered.
    int32_t FakeRender(Ref<xk::Array<GlyphMarshallingStruct>> glyphs, int32_t count, int32_t, int32_t, Ref<Texture2D>)
    {
        ++g_Fake.calls;
        g_Fake.renderCount = count;
        for (int32_t i = 0; i < count; ++i)
            g_Fake.renderedIndices.push_back((*glyphs)[i].index);
        return g_Fake.result;
    }

    int32_t FakePairs(Ref<xk::Array<uint32_t>> indexes, Ref<xk::Array<GlyphPairAdjustmentRecord>> records,
                      int32_t* count)
    {
        ++g_Fake.calls;
        g_Fake.freeLengthsSeen.push_back(records->get_Length());
        // Every record written, as a native side that leaves garbage past its count would.
        for (int32_t i = 0; i < records->get_Length(); ++i)
        {
            (*records)[i].m_FirstAdjustmentRecord.m_GlyphIndex = (*indexes)[0];
            (*records)[i].m_SecondAdjustmentRecord.m_GlyphIndex = 99;
            (*records)[i].m_FirstAdjustmentRecord.m_GlyphValueRecord.m_XAdvance = -2;
        }
        *count = g_Fake.pairCount;
        // This call reports an error code, so success is 0. The default result of 1 is mapped to
        // it, and another value, such as 8, passes through as the error.
        return g_Fake.result == 1 ? 0 : g_Fake.result;
    }

    // Sets a few fields on success and leaves the rest, the style name among them, as the caller
    // prepared them.
    int32_t FakeFaceInfo(FaceInfo* info)
    {
        ++g_Fake.calls;
        if (g_Fake.faceError != 0)
            return g_Fake.faceError;
        info->familyName = u"Fake"_s;
        info->pointSize = 12;
        info->lineHeight = 14;
        return 0;
    }

    // Registered for both the character and the index lookup. The index it returns is one more
    // than the value it was given, so 65 gives 66, and it fills in the struct even when the answer
    // is false.
    int32_t FakeGlyphByValue(uint32_t value, int32_t, GlyphMarshallingStruct* glyph)
    {
        ++g_Fake.calls;
        glyph->index = value + 1;
        glyph->metrics = GlyphMetrics(1, 2, 3, 4, 5);
        return g_Fake.result;
    }

    // Kept outside FakeEngine on purpose of balance: the tests replace g_Fake between cases, and a
    // sample left open in an earlier case must still be seen when the test is torn down.
    int g_OpenSamples = 0;
    void FakeBeginSample(Ref<System::String>, Ref<KolviEngine::Object>)
    {
        ++g_OpenSamples;
    }
    void FakeEndSample()
    {
        --g_OpenSamples;
    }

    class FontEngineTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            // gtest builds a new fixture object for each test, so the flag is a static local: the
            // internal calls are registered once per process and later calls skip the block.
            static bool s_Registered = false;
            if (!s_Registered)
            {
                s_Registered = true;
                const char* prefix = "KolviEngine.TextCore.LowLevel.FontEngine::";
                // Puts the class prefix in front of each FontEngine name. The two profiler calls
                // belong to another class and are registered with their full names.
                auto add = [prefix](const char* name, const void* f)
                { xk::AddInternalCall((std::string(prefix) + name).c_str(), f); };
                add("TryPackGlyphInAtlas_Internal", (const void*)&FakePack);
                add("TryAddGlyphToTexture_Internal", (const void*)&FakeAddOne);
                add("TryAddGlyphsToTexture_Internal", (const void*)&FakeAddMany);
                add("RenderGlyphsToTexture_Internal", (const void*)&FakeRender);
                add("GetGlyphPairAdjustmentTable_Internal", (const void*)&FakePairs);
                add("GetFaceInfo_Internal", (const void*)&FakeFaceInfo);
                add("TryGetGlyphWithUnicodeValue_Internal", (const void*)&FakeGlyphByValue);
                add("TryGetGlyphWithIndexValue_Internal", (const void*)&FakeGlyphByValue);
                // The profiler is replaced as well, so that begun and ended samples can be counted
                // against each other.
                xk::AddInternalCall("KolviEngine.Profiling.Profiler::BeginSampleImpl", (const void*)&FakeBeginSample);
                xk::AddInternalCall("KolviEngine.Profiling.Profiler::EndSample", (const void*)&FakeEndSample);
            }
            g_Fake = FakeEngine();
            // The class's buffers as on first use.
            FontEngine::s_GlyphResults = nullptr;
            FontEngine::s_GlyphIndexes = nullptr;
            FontEngine::s_MarshallingInput = nullptr;
            FontEngine::s_MarshallingOutput = nullptr;
            FontEngine::s_FreeRects = nullptr;
            FontEngine::s_UsedRects = nullptr;
            FontEngine::s_PairRecords = nullptr;
            // The cached logger is dropped before the handler is installed on the one that
            // get_logger returns. Clearing it afterwards would throw away the logger that carries
            // the handler.
            Debug::s_Logger = nullptr;
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
                ->set_handler(Ref<ILogHandler>(xk::New<CountingLogHandler>().get()));
        }
        void TearDown() override
        {
            // Drops the logger with the counting handler, so that it doesn't remain the cached one
            // after the test.
            Debug::s_Logger = nullptr;
            // Every many-glyph call closes the sample it opens.
            EXPECT_EQ(0, g_OpenSamples);
        }

        static Ref<xk::List<GlyphRect>> Rects(int32_t n, int32_t base)
        {
            Ref<xk::List<GlyphRect>> list = xk::New<xk::List<GlyphRect>>();
            for (int32_t i = 0; i < n; ++i)
                list->Add(GlyphRect(base + i, 1, 2, 3));
            return list;
        }
        // Returns the indexes 0 to n - 1, so a glyph's position in the list is also its index.
        static Ref<xk::List<uint32_t>> Indexes(int32_t n)
        {
            Ref<xk::List<uint32_t>> list = xk::New<xk::List<uint32_t>>();
            for (int32_t i = 0; i < n; ++i)
                list->Add(uint32_t(i));
            return list;
        }
        // The list's x values in order.
        static std::vector<int32_t> Xs(Ref<xk::List<GlyphRect>> list)
        {
            std::vector<int32_t> xs;
            for (int32_t i = 0; i < list->get_Count(); ++i)
                xs.push_back(list->get_Item(i).get_x());
            return xs;
        }
        // Builds the x values expected from Xs: Run(100, 3) is 100, 101, 102, and a count of 0
        // gives an empty vector that matches an empty list.
        static std::vector<int32_t> Run(int32_t from, int32_t n)
        {
            std::vector<int32_t> v;
            for (int32_t i = 0; i < n; ++i)
                v.push_back(from + i);
            return v;
        }
    };

    // The rectangle buffers hold the caller's two lists together (and the glyphs to add):
    // they start at 16 and are replaced by the next power of two above what a call needs.
    TEST_F(FontEngineTest, RectangleBuffersGrowToHoldBothListsTogether)
    {
        // The needed length is the sum of the three counts. 10 + 6 is 16 and still fits, 10 + 7 is
        // 17 and needs 32, 33 alone needs 64, and 5 + 5 + 7 is 17 again and needs 32.
        struct Case
        {
            const char* what;
            int32_t freeCount, usedCount, glyphs;
            int32_t length;
        } const cases[] = {
            {"small lists", 3, 4, 0, 16},
            {"exactly the initial length", 10, 6, 0, 16},
            {"ten and seven", 10, 7, 0, 32},
            {"a free list alone", 33, 0, 0, 64},
            {"with the glyphs to add", 5, 5, 7, 32},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Sets the buffers back to null for each case. Without it, the 64 entries made for the
            // fourth case would still be there for the fifth, which expects 32.
            SetUp();
            Ref<xk::List<GlyphRect>> freeRects = Rects(c.freeCount, 0), usedRects = Rects(c.usedCount, 50);
            // Zero glyphs selects the single-glyph packing call, anything else the many-glyph
            // call, whose requested glyphs add to the needed length.
            if (c.glyphs == 0)
            {
                Ref<Glyph> glyph = xk::New<Glyph>();
                EXPECT_TRUE(FontEngine::TryPackGlyphInAtlas(glyph, 1, GlyphPackingMode::BestShortSideFit,
                                                            GlyphRenderMode::SDFAA, 64, 64, freeRects, usedRects));
            }
            else
            {
                Ref<xk::Array<Ref<Glyph>>> glyphs;
                EXPECT_TRUE(FontEngine::TryAddGlyphsToTexture(Indexes(c.glyphs), 1, GlyphPackingMode::BestShortSideFit,
                                                              freeRects, usedRects, GlyphRenderMode::SDFAA, nullptr,
                                                              glyphs));
            }
            // Fatal, because the checks after it index the recorded vectors at 0.
            ASSERT_EQ(1, g_Fake.calls);
            // Both rectangle buffers must have the same length, even when one list is empty, as in
            // the case of 33 free and no used rectangles.
            EXPECT_EQ(c.length, g_Fake.freeLengthsSeen[0]);
            EXPECT_EQ(c.length, FontEngine::s_UsedRects->get_Length());
            // The native side saw the caller's rectangles and counts.
            EXPECT_EQ(c.freeCount, g_Fake.freeCountsIn[0]);
            EXPECT_EQ(c.usedCount, g_Fake.usedCountsIn[0]);
            ASSERT_EQ(size_t(c.freeCount), g_Fake.freeIn.size());
            for (int32_t i = 0; i < c.freeCount; ++i)
                EXPECT_EQ(i, g_Fake.freeIn[size_t(i)].get_x());
        }
    }

    // The lists come back as the native side left them: as many rectangles as its counts
    // say, in order.
    TEST_F(FontEngineTest, ListsAreRebuiltFromTheCountsTheNativeSideReturns)
    {
        // The caller starts with 4 free and 3 used rectangles in buffers of 16. The cases empty
        // the lists, shrink one and grow the other, and finally fill both buffers to the last
        // entry, which must still be accepted without a second call.
        struct Case
        {
            int32_t reportFree, reportUsed;
        } const cases[] = {{0, 0}, {1, 5}, {9, 2}, {16, 16}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.reportFree << "/" << c.reportUsed);
            SetUp();
            g_Fake.reportFree = c.reportFree;
            g_Fake.reportUsed = c.reportUsed;
            Ref<xk::List<GlyphRect>> freeRects = Rects(4, 0), usedRects = Rects(3, 50);
            // Starts null, so the check after the call proves that the engine created the glyph.
            Ref<Glyph> glyph;
            EXPECT_TRUE(FontEngine::TryAddGlyphToTexture(9, 1, GlyphPackingMode::BestAreaFit, freeRects, usedRects,
                                                         GlyphRenderMode::SDFAA, nullptr, glyph));
            EXPECT_EQ(1, g_Fake.calls);
            // Comparing the whole list also shows that none of the caller's old x values, 0 to 3,
            // were left in or added to.
            EXPECT_EQ(Run(100, c.reportFree), Xs(freeRects));
            EXPECT_EQ(Run(200, c.reportUsed), Xs(usedRects));
            ASSERT_NE(nullptr, glyph);
            EXPECT_EQ(9u, glyph->get_index());
            EXPECT_TRUE(GlyphRect(3, 4, 5, 6).Equals(glyph->get_glyphRect()));
        }
    }

    // Counts beyond the buffers (the native side grew its lists past them): the buffers are
    // grown to hold them and the call is made again from the caller's lists, so no
    // rectangle is lost.
    TEST_F(FontEngineTest, CountsBeyondTheBuffersGrowThemAndCallAgain)
    {
        // Only one of the two counts exceeds the 16 entries in each case, so an overrun of either
        // list alone must trigger the growth. A count of 40 leads to 64 entries and 17 to 32.
        struct Case
        {
            const char* what;
            int32_t firstFree, firstUsed;
            int32_t grownTo;
        } const cases[] = {{"free list", 40, 2, 64}, {"used list", 1, 17, 32}};
        for (const Case& c : cases)
        {
            // Runs both cases through all three packing calls, since each of them has to detect
            // the overrun and repeat the native call.
            for (int operation = 0; operation < 3; ++operation)
            {
                SCOPED_TRACE(::testing::Message() << c.what << ", operation " << operation);
                SetUp();
                // Both calls report the same counts. The first finds them larger than the buffer,
                // and the second finds them within the grown one, so the repetition ends there.
                g_Fake.firstCallFree = c.firstFree;
                g_Fake.firstCallUsed = c.firstUsed;
                g_Fake.reportFree = c.firstFree;
                g_Fake.reportUsed = c.firstUsed;
                Ref<xk::List<GlyphRect>> freeRects = Rects(2, 0), usedRects = Rects(1, 50);
                bool ok = false;
                if (operation == 0)
                {
                    Ref<Glyph> glyph = xk::New<Glyph>();
                    ok = FontEngine::TryPackGlyphInAtlas(glyph, 0, GlyphPackingMode::BestShortSideFit,
                                                         GlyphRenderMode::SMOOTH, 64, 64, freeRects, usedRects);
                }
                else if (operation == 1)
                {
                    Ref<Glyph> glyph;
                    ok = FontEngine::TryAddGlyphToTexture(1, 0, GlyphPackingMode::BestShortSideFit, freeRects,
                                                          usedRects, GlyphRenderMode::SMOOTH, nullptr, glyph);
                }
                else
                {
                    Ref<xk::Array<Ref<Glyph>>> glyphs;
                    ok = FontEngine::TryAddGlyphsToTexture(Indexes(2), 0, GlyphPackingMode::BestShortSideFit, freeRects,
                                                           usedRects, GlyphRenderMode::SMOOTH, nullptr, glyphs);
                }
                EXPECT_TRUE(ok);
                // Exactly two calls: one that finds the buffers too short and one that succeeds.
                // It is fatal because entry 1 of the recorded vectors is read below.
                ASSERT_EQ(2, g_Fake.calls);
                EXPECT_EQ(16, g_Fake.freeLengthsSeen[0]);
                EXPECT_EQ(c.grownTo, g_Fake.freeLengthsSeen[1]);
                // The second call started from the caller's lists again.
                EXPECT_EQ(2, g_Fake.freeCountsIn[1]);
                EXPECT_EQ(1, g_Fake.usedCountsIn[1]);
                // With 40 free rectangles the x values must run from 100 to 139. Taken from the
                // first call's 16 entries, they would have stopped at 115.
                EXPECT_EQ(Run(100, c.firstFree), Xs(freeRects));
                EXPECT_EQ(Run(200, c.firstUsed), Xs(usedRects));
            }
        }
    }

    // A false answer leaves the caller's lists and glyph as they were (out glyph null), except
    // for the many-glyph call, which always rebuilds the lists.
    TEST_F(FontEngineTest, AFalseAnswerLeavesTheListsExceptForManyGlyphs)
    {
        // The same x values that Rects(4, 0) and Rects(3, 50) produce, kept apart for comparison
        // after the calls.
        const std::vector<int32_t> originalFree = Run(0, 4), originalUsed = Run(50, 3);
        {
            g_Fake.result = 0;
            g_Fake.reportFree = 1;
            g_Fake.reportUsed = 1;
            Ref<xk::List<GlyphRect>> freeRects = Rects(4, 0), usedRects = Rects(3, 50);
            Ref<Glyph> glyph = xk::New<Glyph>(5, GlyphMetrics(), GlyphRect(1, 2, 3, 4), 1.f, 0);
            EXPECT_FALSE(FontEngine::TryPackGlyphInAtlas(glyph, 0, GlyphPackingMode::BestShortSideFit,
                                                         GlyphRenderMode::SMOOTH, 64, 64, freeRects, usedRects));
            // FakePack has written position 7, 8 into the struct by now, so an unchanged rectangle
            // shows that the false answer kept it from being copied to the glyph.
            EXPECT_TRUE(GlyphRect(1, 2, 3, 4).Equals(glyph->get_glyphRect()));
            EXPECT_EQ(originalFree, Xs(freeRects));
            EXPECT_EQ(originalUsed, Xs(usedRects));

            // Starts as a real glyph, so a null afterwards shows that the out argument was cleared
            // and not just left alone.
            Ref<Glyph> added = xk::New<Glyph>();
            EXPECT_FALSE(FontEngine::TryAddGlyphToTexture(1, 0, GlyphPackingMode::BestShortSideFit, freeRects,
                                                          usedRects, GlyphRenderMode::SMOOTH, nullptr, added));
            EXPECT_EQ(nullptr, added);
            EXPECT_EQ(originalFree, Xs(freeRects));
            EXPECT_EQ(originalUsed, Xs(usedRects));

            // Uses the same two lists, still at 4 and 3 entries after the failed calls before.
            // This time they are rebuilt in spite of the false answer.
            Ref<xk::Array<Ref<Glyph>>> glyphs;
            EXPECT_FALSE(FontEngine::TryAddGlyphsToTexture(Indexes(3), 0, GlyphPackingMode::BestShortSideFit, freeRects,
                                                           usedRects, GlyphRenderMode::SMOOTH, nullptr, glyphs));
            EXPECT_EQ(Run(100, 1), Xs(freeRects));
            EXPECT_EQ(Run(200, 1), Xs(usedRects));
            ASSERT_NE(nullptr, glyphs);
            EXPECT_EQ(1000u, (*glyphs)[0]->get_index());
        }
    }

    // The glyph array is the class's shared results buffer: entry n is null after n glyphs
    // produced, however long the buffer is.
    TEST_F(FontEngineTest, TheGlyphArrayIsSharedAndEndsWithANull)
    {
        // The buffer needs one entry more than the glyphs asked for, to hold the closing null. 15
        // glyphs still fit into 16 entries, while 16 glyphs need 17 and so get 32.
        struct Case
        {
            int32_t asked, produced;
            // A lower bound, because the buffer is kept between the cases: the request for 5
            // glyphs follows the one for 16 and may be served from a longer array.
            int32_t length; // at least
        } const cases[] = {{3, 3, 16}, {15, 15, 16}, {16, 16, 32}, {5, 2, 16}, {4, 0, 16}, {40, 40, 64}};
        Ref<xk::Array<Ref<Glyph>>> previous;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.asked << " asked, " << c.produced << " produced");
            g_Fake = FakeEngine();
            g_Fake.produced = c.produced;
            Ref<xk::List<GlyphRect>> freeRects = Rects(1, 0), usedRects = Rects(0, 0);
            Ref<xk::Array<Ref<Glyph>>> glyphs;
            EXPECT_TRUE(FontEngine::TryAddGlyphsToTexture(Indexes(c.asked), 0, GlyphPackingMode::BestShortSideFit,
                                                          freeRects, usedRects, GlyphRenderMode::SDFAA, nullptr,
                                                          glyphs));
            ASSERT_NE(nullptr, glyphs);
            // The result is the shared buffer itself, so the next call writes over it. A caller
            // that wants to keep the glyphs has to take them out first.
            EXPECT_EQ(FontEngine::s_GlyphResults.get(), glyphs.get());
            EXPECT_GE(glyphs->get_Length(), c.length);
            // Strictly greater, so that the entry for the closing null exists and may be read
            // below.
            EXPECT_GT(glyphs->get_Length(), c.produced);
            for (int32_t i = 0; i < c.produced; ++i)
            {
                ASSERT_NE(nullptr, (*glyphs)[i]);
                EXPECT_EQ(uint32_t(1000 + i), (*glyphs)[i]->get_index());
            }
            // The null and not the length marks the end. After the 16-glyph case, a call that
            // produces 2 glyphs has to put a null at entry 2 of the array that held the earlier
            // ones.
            EXPECT_EQ(nullptr, (*glyphs)[c.produced]);
            if (previous && previous->get_Length() == glyphs->get_Length())
            {
                EXPECT_EQ(previous.get(), glyphs.get()) << "the same buffer while it is long enough";
            }
            previous = glyphs;
        }
    }

    // Null and empty lists are treated alike: the answer is false, not a raise. The null rectangle
    // lists passed along would raise in a call that had glyphs to add.
    TEST_F(FontEngineTest, AnEmptyIndexListIsFalseWithoutANativeCall)
    {
        Ref<xk::List<uint32_t>> lists[] = {nullptr, Indexes(0)};
        for (const Ref<xk::List<uint32_t>>& indexes : lists)
        {
            // A non-null array to begin with, so the null afterwards shows that the out argument
            // was cleared.
            Ref<xk::Array<Ref<Glyph>>> glyphs = xk::Array<Ref<Glyph>>::New(1);
            // Not even the rectangle lists are looked at.
            EXPECT_FALSE(FontEngine::TryAddGlyphsToTexture(indexes, 0, GlyphPackingMode::BestShortSideFit, nullptr,
                                                           nullptr, GlyphRenderMode::SDFAA, nullptr, glyphs));
            EXPECT_EQ(nullptr, glyphs);
        }
        EXPECT_EQ(0, g_Fake.calls);
    }

    // A null rectangle list (or glyph list) raises before anything reaches the native side.
    TEST_F(FontEngineTest, NullListsRaiseBeforeTheNativeCall)
    {
        // The valid list that stands beside the null one, so the raise can only come from the
        // argument under test.
        Ref<xk::List<GlyphRect>> some = Rects(1, 0);
        // Wrapping each call in a function lets one loop make the same check on all of them.
        // Between them the null takes the free list's place in some and the used list's place in
        // others.
        const std::function<void()> calls[] = {
            [&]
            {
                FontEngine::TryPackGlyphInAtlas(xk::New<Glyph>(), 0, GlyphPackingMode::BestShortSideFit,
                                                GlyphRenderMode::SDFAA, 8, 8, nullptr, some);
            },
            [&]
            {
                FontEngine::TryPackGlyphInAtlas(xk::New<Glyph>(), 0, GlyphPackingMode::BestShortSideFit,
                                                GlyphRenderMode::SDFAA, 8, 8, some, nullptr);
            },
            [&]
            {
                Ref<Glyph> g;
                FontEngine::TryAddGlyphToTexture(1, 0, GlyphPackingMode::BestShortSideFit, some, nullptr,
                                                 GlyphRenderMode::SDFAA, nullptr, g);
            },
            [&]
            {
                Ref<xk::Array<Ref<Glyph>>> g;
                FontEngine::TryAddGlyphsToTexture(Indexes(2), 0, GlyphPackingMode::BestShortSideFit, nullptr, some,
                                                  GlyphRenderMode::SDFAA, nullptr, g);
            },
            [&] { FontEngine::RenderGlyphsToTexture(nullptr, 0, GlyphRenderMode::SDFAA, nullptr); },
        };
        for (size_t i = 0; i < std::size(calls); ++i)
        {
            SCOPED_TRACE(i);
            // A managed exception surfaces in C++ as xk::Thrown with its type as the template
            // argument, so another managed exception type would fail the check.
            EXPECT_THROW(calls[i](), xk::Thrown<System::NullReferenceException>);
        }
        // Checked once for all the calls together: the counter isn't reset in the loop, so a
        // single one that reached the native side would show here.
        EXPECT_EQ(0, g_Fake.calls);
    }

    // Twenty glyphs exceed the initial 16 entries, so the input buffer must grow as well. The
    // indexes 0, 3, 6 up to 57 make a wrong order or a position used in place of an index visible.
    TEST_F(FontEngineTest, RenderingMarshalsTheGlyphsInOrderAndReturnsTheNativeError)
    {
        Ref<xk::List<Ref<Glyph>>> glyphs = xk::New<xk::List<Ref<Glyph>>>();
        for (uint32_t i = 0; i < 20; ++i)
            glyphs->Add(xk::New<Glyph>(i * 3, GlyphMetrics(), GlyphRect(), 1.f, 0));
        // Any value that is neither 0 nor 1 does here, since the test is that the native code
        // comes back unchanged.
        g_Fake.result = 17;
        EXPECT_EQ(17, FontEngine::RenderGlyphsToTexture(glyphs, 2, GlyphRenderMode::SDF, nullptr));
        // The count passed on is the number of glyphs, 20, and not the length of the buffer, which
        // is 32 at this point.
        EXPECT_EQ(20, g_Fake.renderCount);
        ASSERT_EQ(20u, g_Fake.renderedIndices.size());
        for (uint32_t i = 0; i < 20; ++i)
            EXPECT_EQ(i * 3, g_Fake.renderedIndices[i]);
        EXPECT_EQ(32, FontEngine::s_MarshallingInput->get_Length());
    }

    // The pair buffer is exactly n x n records; those past the native count come back zeroed.
    TEST_F(FontEngineTest, PairTablesUseABufferOfEveryOrderedPair)
    {
        // For n glyphs the buffer has n * n records: 4 for two glyphs, 9 for three, 16 for four.
        // The cases cover a full table, an empty one, partly filled ones and one where the native
        // side reports error 8.
        struct Case
        {
            int32_t glyphs, pairCount;
            int32_t error;
        } const cases[] = {{2, 1, 0}, {3, 9, 0}, {2, 0, 0}, {1, 1, 0}, {3, 2, 8}, {4, 3, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.glyphs << " glyphs, " << c.pairCount << " pairs, error " << c.error);
            g_Fake = FakeEngine();
            g_Fake.pairCount = c.pairCount;
            g_Fake.result = c.error == 0 ? 1 : c.error;
            Ref<xk::Array<uint32_t>> indexes = xk::Array<uint32_t>::New(c.glyphs);
            // Indexes start at 10, so that a filled record can't be confused with a zeroed one,
            // whose index is 0.
            for (int32_t i = 0; i < c.glyphs; ++i)
                (*indexes)[i] = uint32_t(10 + i);
            Ref<xk::Array<GlyphPairAdjustmentRecord>> records = FontEngine::GetGlyphPairAdjustmentTable(indexes);
            ASSERT_EQ(1, g_Fake.calls);
            EXPECT_EQ(c.glyphs * c.glyphs, g_Fake.freeLengthsSeen[0]);
            if (c.error != 0)
            {
                // On an error the method returns null, not an empty or partly filled array, and
                // there are no records left to check.
                EXPECT_EQ(nullptr, records);
                continue;
            }
            ASSERT_NE(nullptr, records);
            ASSERT_EQ(c.glyphs * c.glyphs, records->get_Length());
            for (int32_t i = 0; i < records->get_Length(); ++i)
            {
                // FakePairs writes all the records, including those past its count. Zeros there
                // show that the method clears the tail itself and doesn't rely on the native side
                // leaving it alone.
                const GlyphPairAdjustmentRecord& r = (*records)[i];
                if (i < c.pairCount)
                {
                    EXPECT_EQ(10u, r.get_firstAdjustmentRecord().get_glyphIndex());
                    EXPECT_EQ(-2.f, r.get_firstAdjustmentRecord().get_glyphValueRecord().get_xAdvance());
                }
                else
                {
                    EXPECT_EQ(0u, r.get_firstAdjustmentRecord().get_glyphIndex());
                    EXPECT_EQ(0u, r.get_secondAdjustmentRecord().get_glyphIndex());
                    EXPECT_EQ(0.f, r.get_firstAdjustmentRecord().get_glyphValueRecord().get_xAdvance());
                }
            }
        }
    }

    // Past 4,096 glyphs the table would not fit one buffer: a warning and null, no call.
    TEST_F(FontEngineTest, PairTablesPastTheirGlyphLimitAreRefusedWithAWarning)
    {
        // The first value is just past the limit. The second guards the arithmetic: 50000 * 50000
        // is 2,500,000,000, more than a 32-bit signed integer holds, so a limit check on such a
        // product could be fooled by overflow.
        for (int32_t n : {FontEngine::kMaxPairTableGlyphs + 1, 50000})
        {
            SCOPED_TRACE(n);
            // The counters are reset by hand for each value, so that the one warning expected
            // below belongs to this pass.
            g_Fake.calls = 0;
            g_Fake.warnings = 0;
            Ref<xk::Array<uint32_t>> indexes = xk::Array<uint32_t>::New(n);
            EXPECT_EQ(nullptr, FontEngine::GetGlyphPairAdjustmentTable(indexes));
            EXPECT_EQ(0, g_Fake.calls);
            EXPECT_EQ(1, g_Fake.warnings);
        }
    }

    TEST_F(FontEngineTest, FaceInfoIsZeroWithNullNamesWithoutAFace)
    {
        g_Fake.faceError = 41;
        FaceInfo none = FontEngine::GetFaceInfo();
        EXPECT_EQ(nullptr, none.familyName);
        EXPECT_EQ(nullptr, none.styleName);
        EXPECT_EQ(0, none.pointSize);
        EXPECT_EQ(0.f, none.lineHeight);
        EXPECT_EQ(0.f, none.scale);
        g_Fake.faceError = 0;
        FaceInfo some = FontEngine::GetFaceInfo();
        ASSERT_NE(nullptr, some.familyName);
        // Compares the UTF-16 units by pointer and length, so the check depends on the string's
        // contents and not on which object holds them.
        EXPECT_EQ(u"Fake", std::u16string(some.familyName->data(), size_t(some.familyName->get_Length())));
        EXPECT_EQ(12, some.pointSize);
        EXPECT_EQ(14.f, some.lineHeight);
    }

    TEST_F(FontEngineTest, GlyphLookupsMakeAGlyphOnlyWhenFound)
    {
        for (int32_t found : {1, 0})
        {
            SCOPED_TRACE(found);
            g_Fake.result = found;
            // Both start as real glyphs. After a failed lookup they must be null, which shows that
            // the out arguments are cleared and not left with their old objects.
            Ref<Glyph> byValue = xk::New<Glyph>(), byIndex = xk::New<Glyph>();
            EXPECT_EQ(found != 0, FontEngine::TryGetGlyphWithUnicodeValue(65, GlyphLoadFlags::LOAD_RENDER, byValue));
            EXPECT_EQ(found != 0, FontEngine::TryGetGlyphWithIndexValue(7, GlyphLoadFlags::LOAD_RENDER, byIndex));
            if (found)
            {
                ASSERT_NE(nullptr, byValue);
                // The index comes from the native struct, 65 + 1, and not from the character value
                // passed in. The index lookup below gives 7 + 1 in the same way.
                EXPECT_EQ(66u, byValue->get_index());
                EXPECT_TRUE(GlyphMetrics(1, 2, 3, 4, 5).Equals(byValue->get_metrics()));
                EXPECT_EQ(8u, byIndex->get_index());
            }
            else
            {
                EXPECT_EQ(nullptr, byValue);
                EXPECT_EQ(nullptr, byIndex);
            }
        }
    }
} // namespace TextCoreModuleTest

// clang-format off
XK_BEGIN_CLASS(TextCoreModuleTest::CountingLogHandler, "TextCoreModuleTests.dll", "Tests", "CountingLogHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_CTOR()
XK_END_CLASS()
// clang-format on
