// The text widget over the engine's real text generator and a dynamic font of the
// installed DejaVu Sans: what its setters mark dirty, its font data's load-time clamps, the
// anchor pivots, its mesh (one quad per glyph, scaled by the canvas), its layout sizes and
// the font tracker's subscription.
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/GameObject.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "WidgetTestFixture.h"
#include "ui/FontData.h"
#include "ui/FontUpdateTracker.h"
#include "ui/Text.h"
#include "ui/VertexHelper.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace text_tests
{
    using namespace KolviEngine::UI;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::FontStyle;
    using KolviEngine::HorizontalWrapMode;
    using KolviEngine::TextAnchor;
    using KolviEngine::Vector2;
    using KolviEngine::VerticalWrapMode;

    // Both counters are globals shared by every DirtyCounter, so a test zeroes them itself right
    // before the step it measures.
    int g_Vertices = 0;
    int g_Layout = 0;

    // Counts the dirty notices of a graphic.
    class DirtyCounter : public System::Object
    {
        XK_CLASS(DirtyCounter, System::Object)
      public:
        void OnVertices() { ++g_Vertices; }
        void OnLayout() { ++g_Layout; }
    };
} // namespace text_tests

// clang-format off
XK_BEGIN_CLASS(text_tests::DirtyCounter, "KolviUITests.dll", "Tests", "DirtyCounter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnVertices, xk::MA_Public)
    XK_METHOD(OnLayout, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace text_tests
{
    // Each test gets its own canvas and dynamic font. The graphics caps and the installed font are
    // state outside the fixture, so SetUp changes them and TearDown puts them back.
    class TextTest : public widget_tests::WidgetTest
    {
      protected:
        // Only picks the font here; m_Installed.SetUp() must still run before RegularPath() is
        // used.
        TextTest() : m_Installed(font_tests::InstalledFontsScope::Installed::kDejaVu) {}
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Installed.SetUp();
            // The cap is global, so its value is kept for TearDown. With 4096 in place, the tests
            // do not depend on the limit the running device reports.
            m_MaxTextureSize = GetGraphicsCaps().maxTextureSize;
            GetGraphicsCaps().maxTextureSize = 4096;
            m_Canvas = MakeCanvas();
            // Comes after m_Installed.SetUp(), because MakeDynamicFont reads the bytes of the
            // installed font file.
            m_Font = MakeDynamicFont();
            g_Vertices = g_Layout = 0;
        }
        void TearDown() override
        {
            // Lets go of the managed reference before the native font it wraps is destroyed below.
            m_Font = nullptr;
            WidgetTest::TearDown();
            // Walks the list from the front, where MakeDynamicFont puts fonts, so a font is
            // destroyed before the texture it points to.
            for (::Object* object : m_Natives)
                ::Object::DestroyAndFree(object);
            m_Natives.clear();
            m_Installed.TearDown();
            GetGraphicsCaps().maxTextureSize = m_MaxTextureSize;
        }

        // A woken dynamic font holding the installed DejaVu Sans at 16 pixels.
        Ref<KolviEngine::Font> MakeDynamicFont()
        {
            TextRendering::Font* font = ::Object::Produce<TextRendering::Font>();
            // Reset comes before the fields are filled in, so that it cannot overwrite the values
            // set below.
            font->Reset();
            font->SetName("Test Font");
            FontImpl& f = *font->GetImpl();
            f.m_FontSize = 16;
            f.m_ConvertCase = kDynamicFont;
            f.m_FontData = font_tests::ReadFileBytes(m_Installed.RegularPath());
            Texture2D* texture = ::Object::Produce<Texture2D>();
            // A 1 x 1 alpha texture is enough to give the font a valid texture to start from.
            texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
            m_Natives.push_back(texture);
            font->SetTexture(PPtr<::Texture>(texture));
            // Fonts go to the front and textures to the back. After two calls the list reads font
            // 2, font 1, texture 1, texture 2, which keeps each font ahead of its texture when
            // TearDown destroys them in order.
            m_Natives.insert(m_Natives.begin(), font);
            // Waking comes last because size, convert case, font bytes and texture all have to be
            // in place by then.
            font->AwakeFromLoad(kDidLoadFromDisk);
            return Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font));
        }

        // A 200 x 50 text at the canvas centre.
        Ref<Text> MakeText(const char* name, bool withFont = true)
        {
            Ref<GameObject> go = MakeUI(name, m_Canvas);
            Place(go, 0, 0, 200, 50);
            AddNative(go, "CanvasRenderer");
            Ref<Text> text = Add<Text>(go, "Text");
            if (withFont)
                text->set_font(m_Font);
            return text;
        }

        // Counts the text's dirty notices from now on (once per text).
        void Watch(Ref<Text> text)
        {
            // Calling this twice for one text would register two counters that add to the same
            // globals, so one notice would count as two. Texts watched earlier keep their
            // callbacks too, so only the text under test should change while counts are read.
            m_Counter = xk::New<DirtyCounter>();
            text->RegisterDirtyVerticesCallback(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(m_Counter.get(), &DirtyCounter::OnVertices));
            text->RegisterDirtyLayoutCallback(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(m_Counter.get(), &DirtyCounter::OnLayout));
            // Starts the count from zero, whatever the text was marked with while it was being
            // built.
            g_Vertices = g_Layout = 0;
        }

        font_tests::InstalledFontsScope m_Installed;
        // The graphics cap as it was before SetUp, written back by TearDown.
        int m_MaxTextureSize = 0;
        // Native objects the fixture has to destroy itself, fonts ahead of textures.
        std::vector<::Object*> m_Natives;
        Ref<GameObject> m_Canvas;
        Ref<KolviEngine::Font> m_Font;
        Ref<DirtyCounter> m_Counter;
    };

    // Passes a null C string on as a null managed string instead of an empty one, so a table can
    // test both.
    Ref<System::String> Str(const char* text)
    {
        return text ? xk::NewStringUtf8(text) : Ref<System::String>();
    }

    TEST_F(TextTest, TheStringSetterMarksOnlyWhatChanged)
    {
        struct Case
        {
            const char* before;
            const char* after;
            int vertices, layout;
            const char* stored;
        };
        // Null and the empty string count as the same value: going from "" to null marks nothing
        // and "" is still stored. Clearing "abc" marks the vertices but not the layout, while
        // changing it to "abd" marks both.
        const Case cases[] = {
            {"", nullptr, 0, 0, ""},     {"", "", 0, 0, ""},          {"abc", nullptr, 1, 0, ""}, {"abc", "", 1, 0, ""},
            {"abc", "abc", 0, 0, "abc"}, {"abc", "abd", 1, 1, "abd"}, {"", "x", 1, 1, "x"},
        };
        Ref<Text> text = MakeText("Label");
        // One text serves all the cases, so it is watched once, outside the loop.
        Watch(text);
        for (const Case& c : cases)
        {
            text->set_text(Str(c.before));
            // Lets the marks made by the starting string be handled before the counters are
            // zeroed, so only the second set is measured.
            Frame();
            g_Vertices = g_Layout = 0;
            text->set_text(Str(c.after));
            EXPECT_EQ(g_Vertices, c.vertices) << c.before << " -> " << (c.after ? c.after : "null");
            EXPECT_EQ(g_Layout, c.layout) << c.before << " -> " << (c.after ? c.after : "null");
            EXPECT_EQ(xk::test::Utf8(text->get_text().raw()), c.stored);
        }
    }

    TEST_F(TextTest, SettingSettersMarkVerticesAndLayoutOnlyWhenTheyChange)
    {
        struct Case
        {
            const char* name;
            std::function<void(Text&)> change;
            int layout;
        };
        // Each value has to differ from the widget's default or the first change would mark
        // nothing: for example font size 20 against 14, minimum 12 against 10, maximum 30 against
        // 40 and line spacing 2 against 1. Aligning by geometry is the one setting here that
        // leaves the layout unmarked.
        const std::vector<Case> cases = {
            {"rich text", [](Text& t) { t.set_supportRichText(false); }, 1},
            {"best fit", [](Text& t) { t.set_resizeTextForBestFit(true); }, 1},
            {"min size", [](Text& t) { t.set_resizeTextMinSize(12); }, 1},
            {"max size", [](Text& t) { t.set_resizeTextMaxSize(30); }, 1},
            {"alignment", [](Text& t) { t.set_alignment(TextAnchor::LowerRight); }, 1},
            {"align by geometry", [](Text& t) { t.set_alignByGeometry(true); }, 0},
            {"font size", [](Text& t) { t.set_fontSize(20); }, 1},
            {"horizontal overflow", [](Text& t) { t.set_horizontalOverflow(HorizontalWrapMode::Overflow); }, 1},
            {"vertical overflow", [](Text& t) { t.set_verticalOverflow(VerticalWrapMode::Overflow); }, 1},
            {"line spacing", [](Text& t) { t.set_lineSpacing(2.0f); }, 1},
            {"font style", [](Text& t) { t.set_fontStyle(FontStyle::Bold); }, 1},
        };
        for (const Case& c : cases)
        {
            // A new text for each case, so a setting changed by an earlier case cannot hide or add
            // a notice.
            Ref<Text> text = MakeText(c.name);
            text->set_text(Str("Settings"));
            // The frame runs before Watch, so the marks from creating the text and setting its
            // string are not counted.
            Frame();
            Watch(text);
            c.change(*text);
            EXPECT_EQ(g_Vertices, 1) << c.name;
            EXPECT_EQ(g_Layout, c.layout) << c.name;
            g_Vertices = g_Layout = 0;
            // Runs the same setter with the value it already holds. Neither counter can go
            // negative, so a sum of zero proves that both stayed at zero.
            c.change(*text);
            EXPECT_EQ(g_Vertices + g_Layout, 0) << c.name << ": the same value again";
        }
    }

    TEST_F(TextTest, LoadedFontDataClampsItsSizes)
    {
        struct Case
        {
            int size, min, max;
            int wantSize, wantMin, wantMax;
        };
        // The size is held to 0..300, the minimum to 0..size and the maximum to size..300, both
        // using the size already clamped. In the first row 500 becomes 300, then the minimum 600
        // drops to 300 and the maximum 10 rises to 300. Against the raw size the minimum would
        // have come out as 500.
        const Case cases[] = {
            {500, 600, 10, 300, 300, 300},
            {14, 10, 40, 14, 10, 40},
            {-5, 3, 500, 0, 0, 300},
            {20, 25, 15, 20, 20, 20},
        };
        for (const Case& c : cases)
        {
            Ref<FontData> data = xk::New<FontData>();
            data->set_fontSize(c.size);
            data->set_minSize(c.min);
            data->set_maxSize(c.max);
            // Called by hand in place of a real load, after all three values are set, because the
            // limits depend on each other.
            data->OnAfterDeserialize();
            EXPECT_EQ(data->get_fontSize(), c.wantSize) << c.size << "," << c.min << "," << c.max;
            EXPECT_EQ(data->get_minSize(), c.wantMin) << c.size << "," << c.min << "," << c.max;
            EXPECT_EQ(data->get_maxSize(), c.wantMax) << c.size << "," << c.min << "," << c.max;
        }
        // A plain record is all zero; the default one holds the widget's defaults.
        Ref<FontData> plain = xk::New<FontData>();
        EXPECT_EQ(plain->get_fontSize(), 0);
        EXPECT_FALSE(plain->get_richText());
        Ref<FontData> defaults = FontData::get_defaultFontData();
        EXPECT_EQ(defaults->get_fontSize(), 14);
        EXPECT_EQ(defaults->get_minSize(), 10);
        EXPECT_EQ(defaults->get_maxSize(), 40);
        EXPECT_TRUE(defaults->get_richText());
        EXPECT_EQ(defaults->get_lineSpacing(), 1.0f);
    }

    TEST_F(TextTest, AnchorPivots)
    {
        struct Case
        {
            int anchor;
            float x, y;
        };
        // Anchors run row by row from the upper left: anchor % 3 gives x as 0, 0.5 or 1, and
        // anchor / 3 gives y as 1, 0.5 or 0. Anchor 5 is column 2 of row 1, hence (1, 0.5). The
        // values 9 and -1 lie outside the nine anchors and give (0, 0).
        const Case cases[] = {{0, 0, 1}, {1, 0.5f, 1}, {2, 1, 1}, {3, 0, 0.5f}, {4, 0.5f, 0.5f}, {5, 1, 0.5f},
                              {6, 0, 0}, {7, 0.5f, 0}, {8, 1, 0}, {9, 0, 0},    {-1, 0, 0}};
        for (const Case& c : cases)
        {
            Vector2 pivot = Text::GetTextAnchorPivot(TextAnchor(c.anchor));
            EXPECT_EQ(pivot.x, c.x) << c.anchor;
            EXPECT_EQ(pivot.y, c.y) << c.anchor;
        }
    }

    TEST_F(TextTest, WithoutAFontTheMeshIsLeftAlone)
    {
        Ref<Text> text = MakeText("Fontless", false);
        text->set_text(Str("abc"));
        Ref<VertexHelper> vh = xk::New<VertexHelper>();
        // A marker vertex: if OnPopulateMesh cleared the helper before noticing that there is no
        // font, the count below would be 0.
        vh->AddVert(KolviEngine::Vector3(1, 2, 0), KolviEngine::Color32(255, 255, 255, 255), Vector2(0, 0));
        text->OnPopulateMesh(vh);
        EXPECT_EQ(vh->get_currentVertCount(), 1);
        // The subscription is static, so this also relies on no text with a font being tracked at
        // this point.
        EXPECT_FALSE(FontUpdateTracker::get_isSubscribed()) << "a text without a font is not tracked";
    }

    TEST_F(TextTest, GlyphQuadsAreTheGeneratorsScaledByTheCanvas)
    {
        struct Case
        {
            const char* text;
            float scale;
            int quads;
        };
        // The space in "A B" adds no quad, so its three characters give 2 quads, that is 8
        // vertices and 12 indices.
        const Case cases[] = {{"AB", 1, 2}, {"AB", 2, 2}, {"A B", 1, 2}, {"", 1, 0}};
        Ref<KolviEngine::Canvas> canvas = m_Canvas->GetComponent<KolviEngine::Canvas>();
        for (const Case& c : cases)
        {
            // The scale is set before the text is created and the frame runs, so the text is
            // generated at that scale.
            canvas->set_scaleFactor(c.scale);
            Ref<Text> text = MakeText("Quads");
            text->set_text(Str(c.text));
            Frame();
            EXPECT_EQ(text->get_pixelsPerUnit(), c.scale) << c.text << " at " << c.scale;
            Ref<VertexHelper> vh = xk::New<VertexHelper>();
            // This stale vertex must be gone after populating; the empty string shows it best,
            // since it expects 0 vertices.
            vh->AddVert(KolviEngine::Vector3(9, 9, 0), KolviEngine::Color32(0, 0, 0, 0), Vector2(0, 0));
            text->OnPopulateMesh(vh);
            // An assertion that stops the test, because the loop below uses this count to index
            // the generator's list as well.
            ASSERT_EQ(vh->get_currentVertCount(), 4 * c.quads) << c.text << " at " << c.scale;
            EXPECT_EQ(vh->get_currentIndexCount(), 6 * c.quads) << c.text << " at " << c.scale;
            Ref<xk::List<KolviEngine::UIVertex>> generated = text->get_cachedTextGenerator()->get_verts();
            for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
            {
                KolviEngine::UIVertex v;
                vh->PopulateUIVertex(v, i);
                // No pixel snapping on a canvas that is not pixel perfect: exactly the
                // generator's vertex over the scale.
                EXPECT_FLOAT_EQ(v.position.x, generated->get_Item(i).position.x / c.scale) << c.text << " " << i;
                EXPECT_FLOAT_EQ(v.position.y, generated->get_Item(i).position.y / c.scale) << c.text << " " << i;
            }
            // Removes this case's text before the next one changes the canvas scale.
            KolviEngine::Object::DestroyImmediate(text->get_gameObject());
        }
    }

    TEST_F(TextTest, LayoutSizesComeFromTheLayoutGenerator)
    {
        Ref<Text> text = MakeText("Measured");
        text->set_text(Str("Wide enough"));
        Frame();
        const float width = text->get_preferredWidth();
        const float height = text->get_preferredHeight();
        EXPECT_GT(width, 0.0f);
        EXPECT_GT(height, 0.0f);
        // Measuring has a generator of its own, so a size query does not replace the vertices the
        // mesh is built from.
        EXPECT_NE(text->get_cachedTextGenerator().raw(), text->get_cachedTextGeneratorForLayout().raw());
        // Twice the string: about twice the width, the same height (no wrapping: the width
        // query has no extent).
        text->set_text(Str("Wide enoughWide enough"));
        // No frame runs after the string changes, so the getter has to measure the new string when
        // called. Wrapping at the 200 wide rect would break the doubling; the tolerance of 2
        // covers small differences where the two halves meet.
        EXPECT_NEAR(text->get_preferredWidth(), 2 * width, 2.0f);
        // Twice the default size of 14, so the same string has to measure taller.
        text->set_fontSize(28);
        EXPECT_GT(text->get_preferredHeight(), height);
        EXPECT_EQ(text->get_minWidth(), 0.0f);
        EXPECT_EQ(text->get_flexibleWidth(), -1.0f);
        EXPECT_EQ(text->get_flexibleHeight(), -1.0f);
    }

    TEST_F(TextTest, TheTrackerListensWhileSomeTextIsTrackedAndRemeshesOnARebuild)
    {
        Ref<Text> first = MakeText("First");
        Ref<Text> second = MakeText("Second");
        first->set_text(Str("One"));
        second->set_text(Str("Two"));
        Frame();
        EXPECT_TRUE(FontUpdateTracker::get_isSubscribed());
        // Only the first text is watched. The second is tracked by the same font, but its marks
        // never reach the counters.
        Watch(first);
        // Raises the rebuild notice directly, so the test need not fill the atlas until it really
        // rebuilds.
        KolviEngine::Font::InvokeTextureRebuilt_Internal(m_Font);
        EXPECT_EQ(g_Vertices, 1) << "a rebuilt atlas marks its texts";
        first->set_enabled(false);
        EXPECT_TRUE(FontUpdateTracker::get_isSubscribed()) << "one text still uses the font";
        g_Vertices = 0;
        KolviEngine::Font::InvokeTextureRebuilt_Internal(m_Font);
        // The second text still receives this notice, but it is not watched, so any count here
        // would have to come from the disabled one.
        EXPECT_EQ(g_Vertices, 0) << "a disabled text is not tracked";
        // This was the last tracked text, so the tracker must drop its subscription, and enabling
        // one again below must bring it back.
        second->set_enabled(false);
        EXPECT_FALSE(FontUpdateTracker::get_isSubscribed());
        first->set_enabled(true);
        EXPECT_TRUE(FontUpdateTracker::get_isSubscribed());
        // Moving the text to no font untracks it.
        first->set_font(nullptr);
        // The second text is still disabled, so taking the font from the first leaves nothing to
        // track.
        EXPECT_FALSE(FontUpdateTracker::get_isSubscribed());
    }
} // namespace text_tests
