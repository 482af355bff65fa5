// The managed side of text generation and fonts: what TextGenerator adds on top of its
// internal calls (the layout cache and its settings comparison, the settings a font that
// is not dynamic cannot honour, the lists copied on first read) and the font's rebuild
// event. The internal calls are stand-ins registered here, driven by the state below.
#include "KolviEngine/Debug.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/ILogHandler.h"
#include "KolviEngine/Logger.h"
#include "KolviEngine/TextGenerator.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>

namespace TextRenderingModuleTest
{
    using xk::Ref;
    using namespace KolviEngine;
    using namespace xk::literals;

    // Shared by the fakes, which write to it, and the tests, which set inputs and read counters.
    // SetUp assigns a fresh FakeText, so the initialisers here are the starting state of each test
    // in the fixture.
    struct FakeText
    {
        // Counts the layouts that got past the generator's cache. A cache hit shows up as this
        // number staying the same.
        int populates = 0;
        int vertexCopies = 0;
        int32_t lastSize = -1;
        int32_t lastStyle = -1;
        int32_t lastBestFit = -1;
        // Input of the fake layout: FakePopulate copies it to the out parameter. It is treated as
        // a set of bits, so 2 is one error and 3 is expected to log two.
        uint32_t error = 0;
        int32_t characters = 5;
        bool dynamicFonts = true;
        std::string rebuilt;
        int warnings = 0;
        int errors = 0;
    };
    FakeText g_Fake;

    // Replaces the logger's handler so that messages are counted, not printed. Whatever is not a
    // Warning counts as an error, plain log messages included; exceptions are swallowed and leave
    // both counters alone.
    class CountingLogHandler : public System::Object, public ILogHandler
    {
        XK_CLASS(CountingLogHandler, System::Object)
      public:
        void LogFormatted(LogType type, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
            (type == LogType::Warning ? g_Fake.warnings : g_Fake.errors) += 1;
        }
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override {}
    };
    // Lends its address as the native peer of every generator. Only the address matters, since the
    // generators just need a non-null pointer.
    int g_Generators = 0;

    void* FakeCreate()
    {
        return &g_Generators;
    }
    void FakeDestroy(void*) {}
    // The parameters must match the internal call by position and type: the function is registered
    // as a const void*, so the compiler cannot check them. It returns 1 even when an error is set,
    // so a failing Populate in these tests comes from the error word alone.
    int32_t FakePopulate(Ref<TextGenerator>, Ref<System::String>, Ref<Font>, Color*, int32_t size, float, float,
                         int32_t style, int32_t, int32_t bestFit, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         float, float, float, float, int32_t, int32_t, uint32_t* error)
    {
        ++g_Fake.populates;
        g_Fake.lastSize = size;
        g_Fake.lastStyle = style;
        g_Fake.lastBestFit = bestFit;
        *error = g_Fake.error;
        return 1;
    }
    int32_t FakeCharacterCount(Ref<TextGenerator>)
    {
        return g_Fake.characters;
    }
    // The list arrives typed as a plain object and is rewrapped from its raw pointer before use.
    // Each call appends one vertex, so a list filled through here is never empty.
    void FakeGetVertices(Ref<TextGenerator>, Ref<System::Object> list)
    {
        ++g_Fake.vertexCopies;
        Ref<xk::List<UIVertex>>::FromRaw(list.raw())->Add(UIVertex::simpleVert);
    }
    void FakeCreateFont(Ref<Font> font, Ref<System::String>)
    {
        // Any non-null peer makes the wrapper a live engine object.
        static int s_Native = 0;
        font->m_CachedPtr = &s_Native;
    }
    int32_t FakeDynamic(Ref<Font>)
    {
        return g_Fake.dynamicFonts ? 1 : 0;
    }

    class TextGeneratorTest : public ::testing::Test
    {
      protected:
        // The runtime must be up before anything is registered or allocated. The logger is dropped
        // before get_logger is called, so the counting handler goes on the logger obtained for
        // this test and not on one left by an earlier test.
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            static bool s_Registered = false;
            // SetUp runs once per test, while the registrations last for the whole process, so
            // they are made on the first pass only.
            if (!s_Registered)
            {
                s_Registered = true;
                xk::AddInternalCall("KolviEngine.TextGenerator::Internal_Create", (const void*)&FakeCreate);
                xk::AddInternalCall("KolviEngine.TextGenerator::Internal_Destroy", (const void*)&FakeDestroy);
                xk::AddInternalCall("KolviEngine.TextGenerator::Populate_Internal_Injected",
                                    (const void*)&FakePopulate);
                xk::AddInternalCall("KolviEngine.TextGenerator::get_characterCount", (const void*)&FakeCharacterCount);
                xk::AddInternalCall("KolviEngine.TextGenerator::GetVerticesInternal", (const void*)&FakeGetVertices);
                xk::AddInternalCall("KolviEngine.Font::Internal_CreateFont", (const void*)&FakeCreateFont);
                xk::AddInternalCall("KolviEngine.Font::get_dynamic", (const void*)&FakeDynamic);
            }
            g_Fake = FakeText();
            Font::textureRebuilt = nullptr;
            Debug::s_Logger = nullptr;
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
                ->set_handler(Ref<ILogHandler>(xk::New<CountingLogHandler>().get()));
        }
        // Both are statics that outlive the fixture. Leaving them set would carry this test's
        // delegates and counting handler into whatever runs next in the same process.
        void TearDown() override
        {
            Font::textureRebuilt = nullptr;
            Debug::s_Logger = nullptr;
        }

        // The baseline the tests vary. It is returned by value, so a test can alter its copy
        // without disturbing another.
        TextGenerationSettings Settings(Ref<Font> font)
        {
            TextGenerationSettings s;
            s.font = font;
            s.color = Color(1, 1, 1, 1);
            s.fontSize = 14;
            s.lineSpacing = 1;
            s.scaleFactor = 1;
            s.generationExtents = Vector2(100, 50);
            return s;
        }
    };

    TEST_F(TextGeneratorTest, EqualSettingsLayOutOnce)
    {
        Ref<Font> font = xk::New<Font>();
        Ref<TextGenerator> g = xk::New<TextGenerator>();
        TextGenerationSettings s = Settings(font);
        // Each case changes one setting of the baseline. The tolerance cases do change the stored
        // float: 1 + 1e-7f rounds to the next float above 1, about 1.00000012, so an exact
        // comparison would lay out again. The changes are lambdas without captures because they
        // must convert to a plain function pointer.
        struct Case
        {
            const char* what;
            void (*change)(TextGenerationSettings&);
            bool laysOut;
        } const cases[] = {
            {"nothing", [](TextGenerationSettings&) {}, false},
            {"out of bounds only", [](TextGenerationSettings& t) { t.generateOutOfBounds = !t.generateOutOfBounds; },
             false},
            {"scale within the tolerance", [](TextGenerationSettings& t) { t.scaleFactor += 1e-7f; }, false},
            {"colour within the tolerance", [](TextGenerationSettings& t) { t.color.g -= 1e-7f; }, false},
            {"scale", [](TextGenerationSettings& t) { t.scaleFactor = 2; }, true},
            {"anchor", [](TextGenerationSettings& t) { t.textAnchor = TextAnchor::LowerRight; }, true},
            {"pivot", [](TextGenerationSettings& t) { t.pivot.y = 0.5f; }, true},
            {"best fit", [](TextGenerationSettings& t) { t.resizeTextForBestFit = true; }, true},
        };
        // Fills the cache with the baseline. The assertion stops the test here because the cases
        // below only mean something once a layout has been cached.
        EXPECT_TRUE(g->Populate(u"text"_s, s));
        ASSERT_EQ(1, g_Fake.populates);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            TextGenerationSettings t = s;
            c.change(t);
            // Sampled anew for each case, because restoring the baseline at the end of the
            // previous one may itself have laid out.
            const int before = g_Fake.populates;
            g->Populate(u"text"_s, t);
            EXPECT_EQ(before + (c.laysOut ? 1 : 0), g_Fake.populates);
            // Makes the baseline the cached layout again, so the next case is compared with s and
            // not with the previous change.
            g->Populate(u"text"_s, s);
        }
        // Another string, or an invalidated cache, lays out again; null equals null.
        const int before = g_Fake.populates;
        // Three of these calls lay out: "other" differs from "text", the repeat follows
        // Invalidate, and null differs from "other". The second null matches the first and is
        // served from the cache.
        g->Populate(u"other"_s, s);
        g->Invalidate();
        g->Populate(u"other"_s, s);
        g->Populate(nullptr, s);
        g->Populate(nullptr, s);
        EXPECT_EQ(before + 3, g_Fake.populates);
    }

    // An error of the native layout makes Populate false, also on a cache hit; only
    // PopulateWithErrors reports it (these tests' fonts are dynamic: a static font's
    // warnings name the font, which needs the engine).
    TEST_F(TextGeneratorTest, NativeErrorsFailThePopulateAndAreReportedWhenAsked)
    {
        Ref<Font> font = xk::New<Font>();
        Ref<TextGenerator> g = xk::New<TextGenerator>();
        TextGenerationSettings s = Settings(font);
        g_Fake.error = 2;
        EXPECT_FALSE(g->Populate(u"text"_s, s));
        // Same text and settings, so this is a cache hit: the count stays at 1 and the remembered
        // failure is returned again.
        EXPECT_FALSE(g->Populate(u"text"_s, s));
        EXPECT_EQ(1, g_Fake.populates);
        EXPECT_EQ(0, g_Fake.errors);
        g_Fake.error = 3;
        // Without a changed setting the call below would hit the cache and never see the new error
        // value.
        s.fontSize = 22;
        EXPECT_FALSE(g->PopulateWithErrors(u"text"_s, s, nullptr));
        // Error 3 has bits 1 and 2 set, and each gives its own message.
        EXPECT_EQ(2, g_Fake.errors);
        EXPECT_EQ(0, g_Fake.warnings);
    }

    // A missing font is rejected before the internal call, so the layout count stays 0 and the
    // generator itself stores 4 as its last result.
    TEST_F(TextGeneratorTest, NoFontIsErrorFourWithoutALayout)
    {
        Ref<TextGenerator> g = xk::New<TextGenerator>();
        EXPECT_FALSE(g->Populate(u"text"_s, Settings(nullptr)));
        EXPECT_EQ(0, g_Fake.populates);
        EXPECT_EQ(4, g->m_LastValid);
    }

    TEST_F(TextGeneratorTest, ListsAreCopiedOnceALayout)
    {
        Ref<Font> font = xk::New<Font>();
        Ref<TextGenerator> g = xk::New<TextGenerator>();
        g->Populate(u"a"_s, Settings(font));
        g->get_verts();
        g->get_verts();
        EXPECT_EQ(1, g_Fake.vertexCopies);
        g->Populate(u"b"_s, Settings(font));
        // Folds two checks into one. The condition runs get_verts first, which makes the second
        // copy, and only then is the counter read: 2 - 1 = 1. An empty list would give -1.
        EXPECT_EQ(1, g->get_verts()->get_Count() > 0 ? g_Fake.vertexCopies - 1 : -1);
        // The caller's own list is filled every time, the cache left alone.
        Ref<xk::List<UIVertex>> mine = xk::New<xk::List<UIVertex>>();
        g->GetVertices(mine);
        g->GetVertices(mine);
        // Two copies from get_verts, one for each layout, plus one for each GetVertices call: 2 +
        // 2 = 4.
        EXPECT_EQ(4, g_Fake.vertexCopies);
        // The fake reports 5 characters; the visible count is one less.
        EXPECT_EQ(4, g->get_characterCountVisible());
        // The preallocated lists: (capacity + 1) x 4 vertices, capacity + 1 characters.
        Ref<TextGenerator> sized = xk::New<TextGenerator>(9);
        EXPECT_EQ(40, sized->m_Verts->get_Capacity());
        EXPECT_EQ(10, sized->m_Characters->get_Capacity());
        EXPECT_EQ(20, sized->m_Lines->get_Capacity());
    }

    // Observed through the pointer: non-null after construction, null after the first Dispose, and
    // still null after a second call, which must be harmless.
    TEST_F(TextGeneratorTest, DisposingTwiceFreesOnce)
    {
        Ref<TextGenerator> g = xk::New<TextGenerator>();
        EXPECT_NE(nullptr, g->m_Ptr);
        g->Dispose();
        EXPECT_EQ(nullptr, g->m_Ptr);
        g->Dispose();
        EXPECT_EQ(nullptr, g->m_Ptr);
    }

    TEST_F(TextGeneratorTest, ARebuildTellsTheEventThenTheFontsCallback)
    {
        Ref<Font> font = xk::New<Font>();
        auto note = [](const char* name)
        { return xk::MakeDelegate<System::Action1<Ref<Font>>>([name](Ref<Font>) { g_Fake.rebuilt += name; }); };
        Font::InvokeTextureRebuilt_Internal(font);
        EXPECT_EQ("", g_Fake.rebuilt) << "no subscriber, nothing runs";
        // Kept in a variable because the same delegate is needed again to unsubscribe.
        Ref<System::Action1<Ref<Font>>> a = note("a");
        Font::add_textureRebuilt(a);
        Font::add_textureRebuilt(note("b"));
        // This callback belongs to the one font, unlike the static event, so removing an event
        // subscriber leaves it in place and "c" still comes last.
        font->m_FontTextureRebuildCallback =
            xk::MakeDelegate<Font::FontTextureRebuildCallback>([] { g_Fake.rebuilt += "c"; });
        Font::InvokeTextureRebuilt_Internal(font);
        EXPECT_EQ("abc", g_Fake.rebuilt);
        g_Fake.rebuilt.clear();
        Font::remove_textureRebuilt(a);
        Font::InvokeTextureRebuilt_Internal(font);
        EXPECT_EQ("bc", g_Fake.rebuilt);
    }
} // namespace TextRenderingModuleTest

// clang-format off
XK_BEGIN_CLASS(TextRenderingModuleTest::CountingLogHandler, "TextRenderingModuleTests.dll", "Tests", "CountingLogHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_CTOR()
XK_END_CLASS()
// clang-format on
