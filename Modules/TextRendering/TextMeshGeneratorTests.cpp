/*
 * Checks the text-mesh cache, the layout queries and the drawing of its generators against a font
 * fixture with a recording device and a captured log. Tests describe a request as a MeshText,
 * change a field or two and ask the cache through it, so a hit shows as an equal pointer. Since
 * the cache is process-wide, the fixture empties it after each test, and the counts of cached
 * generators rely on that. Drawing tests clear the device's log before a step and then read which
 * buffers and draws that step recorded. They also need a DynamicBufferScope, because a first draw
 * goes through the dynamic vertex buffer.
 */
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"

#include "Modules/TextRendering/Public/FontAssetTestFixture.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using font_tests::FontAssetTest;

namespace
{
    // The cache's settings: a text, a font and everything Get compares.
    struct MeshText
    {
        std::u16string text = u"Hello";
        int32_t anchor = 0;
        int32_t alignment = 0;
        bool richText = true;
        bool pixelCorrect = true;
        ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
        int32_t fontSize = 16;
        int32_t fontStyle = 0;
        // The clean-up test counts on this value: a generator last asked for in frame F is still
        // there in F + 5 and gone in F + 6.
        int32_t keepAlive = 5;
        float wrapWidth = 0.f;
        float tabSize = 4.f;
        float lineSpacing = 1.f;
        float pixelScale = 1.f;

        TextMeshGenerator* Get(FontImpl* font) const
        {
            return TextMeshGenerator::Get(text, font, anchor, alignment, richText, pixelCorrect, color, fontSize,
                                          fontStyle, keepAlive, wrapWidth, tabSize, lineSpacing, pixelScale);
        }
    };

    class TextMeshGeneratorTest : public FontAssetTest
    {
      protected:
        void SetUp() override
        {
            FontAssetTest::SetUp();
            m_Time.emplace();
            m_Font = NewDynamicFont(16);
        }
        // The cache is emptied first, while the base fixture still has its device, because
        // generators with buffers of their own delete them through it. The time manager goes next
        // and the base fixture last, the reverse of SetUp.
        void TearDown() override
        {
            TextMeshGenerator::DeleteAll();
            m_Time.reset();
            FontAssetTest::TearDown();
        }
        FontImpl* Font() { return m_Font->GetImpl(); }

        std::optional<ScopedTimeManager> m_Time;
        TextRendering::Font* m_Font = nullptr;
    };

    TEST_F(TextMeshGeneratorTest, EqualSettingsShareAGeneratorAndAnyOtherMakesOne)
    {
        const MeshText base;
        TextMeshGenerator* first = base.Get(Font());
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(first, base.Get(Font()));
        // Each row changes one field of a fresh copy of the base settings, so changes never add
        // up. `shared` tells whether the changed request must still find the first generator. No
        // clean-up runs in between, so `first` stays valid for the comparison.
        struct Case
        {
            const char* what;
            void (*change)(MeshText&);
            bool shared;
        } const cases[] = {
            {"colour", [](MeshText& t) { t.color.g = 0; }, false},
            {"text", [](MeshText& t) { t.text = u"Hello!"; }, false},
            {"size", [](MeshText& t) { t.fontSize = 20; }, false},
            {"style", [](MeshText& t) { t.fontStyle = 1; }, false},
            {"wrap", [](MeshText& t) { t.wrapWidth = 50.f; }, false},
            {"anchor", [](MeshText& t) { t.anchor = 4; }, false},
            {"alignment", [](MeshText& t) { t.alignment = 2; }, false},
            {"keep-alive only", [](MeshText& t) { t.keepAlive = 99; }, true},
            {"any anchor", [](MeshText& t) { t.anchor = 9; }, true},
            {"size above 500 as 500", [](MeshText& t) { t.fontSize = 600; }, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            MeshText changed = base;
            c.change(changed);
            EXPECT_EQ(c.shared, changed.Get(Font()) == first);
        }
        // The 600 row above only shows that the size differs from 16. Here 500 and 700 must find
        // the same generator, which shows that sizes are clamped before they are compared.
        MeshText big = base;
        big.fontSize = 500;
        MeshText bigger = base;
        bigger.fontSize = 700;
        EXPECT_EQ(big.Get(Font()), bigger.Get(Font()));
        EXPECT_EQ(500, big.Get(Font())->GetFontSize());
        // Alignment 3 follows the anchor's column.
        MeshText byAnchor = base;
        // With three anchors to a row, anchor 5 lies in column 5 % 3 = 2, so the resolved
        // alignment is 2. The generator reports the resolved value and not the 3 that was asked
        // for.
        byAnchor.anchor = 5;
        byAnchor.alignment = 3;
        EXPECT_EQ(2, byAnchor.Get(Font())->GetAlignment());
    }

    TEST_F(TextMeshGeneratorTest, GeneratorsNobodyAskedForGoAfterTheirKeepAlive)
    {
        const MeshText text;
        text.Get(Font());
        ASSERT_EQ(1u, TextMeshGenerator::CachedCount());
        // Nobody asks for the text in this loop. With a keep-alive of 5 the generator survives the
        // clean-ups of frames 1 to 5 and is deleted in frame 6.
        for (int frame = 1; frame <= 6; ++frame)
        {
            m_Time->Get()->AdvanceFrameTime();
            TextMeshGenerator::CleanupUnused();
            EXPECT_EQ(frame <= 5 ? 1u : 0u, TextMeshGenerator::CachedCount()) << "frame " << frame;
        }
        // A lookup keeps it alive.
        TextMeshGenerator* kept = text.Get(Font());
        // Ten frames are twice the keep-alive, so the generator survives only if every hit renews
        // its last-used frame. The lookup comes before the clean-up in each frame.
        for (int frame = 0; frame < 10; ++frame)
        {
            m_Time->Get()->AdvanceFrameTime();
            EXPECT_EQ(kept, text.Get(Font()));
            TextMeshGenerator::CleanupUnused();
        }
        EXPECT_EQ(1u, TextMeshGenerator::CachedCount());
    }

    TEST_F(TextMeshGeneratorTest, CursorsIndicesPlainTextAndLinksFollowTheLayout)
    {
        MeshText text;
        // The text has 27 characters with its tags: <b> starts at 3, </b> at 8, the newline is at
        // 12 and <a> starts at 16. Indices count tag characters too, so there are 28 cursors, one
        // per character and one for the end.
        text.text = u"ab <b>cd</b>\nef <a>link</a>";
        TextMeshGenerator* g = text.Get(Font());
        const std::vector<Vector2f>& cursors = g->GetCursors();
        ASSERT_EQ(text.text.size() + 1, cursors.size());
        const Rectf rect(RectT<float>(100.f, 50.f, 200.f, 80.f));
        const Vector2f offset = g->GetTextOffset(rect);
        EXPECT_EQ(Vector2f(100.f, 50.f), offset);
        // Pairs an index asked for with the cursor it must resolve to. Indices outside the text
        // are clamped: -3 gives cursor 0 and 1000 gives cursor 27, the end of the text.
        struct Position
        {
            int32_t index;
            size_t cursor;
        } const positions[] = {{-3, 0}, {0, 0}, {4, 4}, {1000, text.text.size()}};
        for (const Position& p : positions)
            EXPECT_EQ(cursors[p.cursor] + offset, g->GetCursorPosition(rect, p.index)) << p.index;

        // Points on the first line: left of it, on a character, right of its end.
        const float lineY = cursors[0].y + offset.y + 4.f;
        EXPECT_EQ(0, g->GetCursorIndex(rect, Vector2f(offset.x - 30.f, lineY)));
        EXPECT_EQ(1, g->GetCursorIndex(rect, Vector2f(cursors[1].x + offset.x + 1.f, lineY)));
        const size_t newline = text.text.find(u'\n');
        // A point far past the end of the first line gives the newline's index, 12, and not a
        // character of the second line.
        EXPECT_EQ(int32_t(newline), g->GetCursorIndex(rect, Vector2f(offset.x + 500.f, lineY)));

        EXPECT_EQ("ab cd\nef link", g->GetPlainText(0, int32_t(text.text.size())));
        // The range 3 to 8 covers "<b>cd". The tag's characters are dropped and "cd" is left.
        EXPECT_EQ("cd", g->GetPlainText(int32_t(text.text.find(u"<b>")), int32_t(text.text.find(u"</b>"))));
        // The bounds may come in either order. Both calls cover the space at 2 and the tag at 3 to
        // 5.
        EXPECT_EQ(g->GetPlainText(2, 6), g->GetPlainText(6, 2));

        const std::vector<Rectf> links = g->GetLinkRects(rect);
        ASSERT_EQ(1u, links.size());
        // The link's rectangle starts at the cursor of its opening tag, index 16, moved by the
        // same offset as the cursors. Its height is the font's line spacing rounded to a whole
        // number, halves upwards.
        EXPECT_FLOAT_EQ(cursors[text.text.find(u"<a>")].x + offset.x, links[0].x);
        EXPECT_GT(links[0].width, 0.f);
        EXPECT_EQ(std::floor(Font()->m_LineSpacing + 0.5f), links[0].height);
    }

    TEST_F(TextMeshGeneratorTest, QuadIndicesReachSixtyFiveThousandVerticesAndNoFurther)
    {
        MeshText text;
        // 16,384 characters of four vertices each make 65,536 vertices, exactly what 16-bit
        // indices can reach.
        text.text = std::u16string(16384, u'x');
        TextMeshGenerator* g = text.Get(Font());
        ASSERT_EQ(16384u * 4, g->GetVertices().size());
        std::vector<uint16_t> indices;
        EXPECT_TRUE(g->AppendQuadIndices(indices, 0));
        ASSERT_EQ(16384u * 6, indices.size());
        // The two triangles of a quad share its vertices 0 and 2. The order of the six indices is
        // fixed here because it sets the winding.
        EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 2, 3, 0}),
                  std::vector<uint16_t>(indices.begin(), indices.begin() + 6));
        // The last quad starts at vertex 65532, so its indices end in 65534, 65535, 65532. The
        // highest one is therefore second from the end.
        EXPECT_EQ(65535, indices[indices.size() - 2]) << "the last quad's last vertex";
        log.Clear();
        std::vector<uint16_t> more;
        // Starting at vertex 1 moves the same quads one past the limit, to 65,537. The call must
        // refuse before it appends anything, so the caller's indices stay as they were.
        EXPECT_FALSE(g->AppendQuadIndices(more, 1));
        EXPECT_TRUE(more.empty());
        EXPECT_EQ(1, log.Count("Text mesh generation is limited to 64K vertices!"));
    }

    TEST_F(TextMeshGeneratorTest, StaticFontsWarnOfOverridesOncePerLayout)
    {
        TextRendering::Font* font = NewFont();
        font->GetImpl()->m_FontSize = 12;
        font->AwakeFromLoad(kDidLoadFromDisk);
        MeshText text;
        text.fontSize = 20;
        // Cleared after the font is set up, so the count below covers the two lookups only. The
        // second is a cache hit, lays nothing out and adds no warning.
        log.Clear();
        TextMeshGenerator* g = text.Get(font->GetImpl());
        text.Get(font->GetImpl());
        EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
        EXPECT_EQ(0, g->GetFontSize());
        // The override was dropped to 0 when the text was laid out, so a request for size 0 finds
        // the generator made for size 20.
        text.fontSize = 0;
        EXPECT_EQ(g, text.Get(font->GetImpl())) << "a static font's size does not take part";
    }

    // The text in the recorder's words: "key=value" of a recorded operation.
    bool Holds(const std::string& line, const std::string& text)
    {
        // A substring match, so one text can check several neighbouring fields in the order they
        // are recorded, such as "indices=18 base=0".
        return line.find(text) != std::string::npos;
    }

    // The recording device's dynamic vertex buffer while it lives (the engine's own, over the
    // render-buffer manager's transient buffers).
    class DynamicBufferScope
    {
      public:
        explicit DynamicBufferScope(GfxDevice& device) : m_Device(device)
        {
            InstallDynamicVBOService();
            RenderBufferManager::Initialize();
        }
        ~DynamicBufferScope()
        {
            // The order matters: frame buffers are recycled first, the dynamic buffer is destroyed
            // next, and only then do the manager and the transient buffers under it go.
            RecycleFrameGeometryBuffers();
            // While the service that made it is installed: without it the device leaves
            // the buffer alone.
            m_Device.DestroyDynamicVBO();
            RenderBufferManager::Cleanup();
            ReleaseAllThreadTransientBuffers(m_Device);
        }

      private:
        GfxDevice& m_Device;
        // As a member it is built before the constructor's body installs the dynamic buffer's
        // service and destroyed after the destructor's body has run.
        ScopedGfxDeviceServices m_Services;
    };

    // The buffers made for a generator are immutable; the dynamic buffer's are not.
    std::vector<std::string> ImmutableOnly(const std::vector<std::string>& created)
    {
        // The dynamic buffer may create buffers during a draw as well. Filtering them out leaves
        // only those a generator made for itself.
        std::vector<std::string> own;
        for (const std::string& line : created)
            if (Holds(line, "mode=0"))
                own.push_back(line);
        return own;
    }

    // The first draw of a material goes through the dynamic buffer; the second makes the
    // generator's own vertex and index buffers and draws their range with one indexed draw, as
    // does every later one.
    TEST_F(TextMeshGeneratorTest, TextDrawnAgainMovesToBuffersOfItsOwn)
    {
        DynamicBufferScope dynamicBuffer(*device);
        MeshText text;
        // Characters a, b and f use material 0, and c, d and e use material 1, hence the counts 3
        // and 3. Together they have 24 vertices and 36 indices.
        text.text = u"ab<material=1>cde</material>f";
        TextMeshGenerator* g = text.Get(Font());
        ASSERT_EQ((std::vector<int32_t>{3, 3}), g->GetMaterialCounts());
        const uint32_t channels =
            (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
        // The rows depend on their order, since the generator keeps its state between draws. That
        // state belongs to the generator and not to a material: material 0 already draws from own
        // buffers the first time it appears. In the last row, material 1 starts after 18 indices
        // of two bytes, so `first` is the byte offset 36.
        struct Draw
        {
            int32_t material;
            bool ownBuffers; // after the draw
            int creates;     // buffers made by the draw
            const char* range;
        } const draws[] = {
            // The first draw of all: the material's 12 vertices from the dynamic buffer.
            {1, false, 0, "vertices=12"},
            // The second: both buffers (all 24 vertices, 36 indices), then material 0's range.
            {0, true, 2, "first=0 indices=18 base=0 firstVertex=0 vertices=12"},
            {1, true, 0, "first=36 indices=18 base=0 firstVertex=12 vertices=12"},
        };
        for (const Draw& d : draws)
        {
            SCOPED_TRACE(d.range);
            device->ClearLog();
            g->Render(*device, channels, d.material);
            const std::vector<std::string> drawn = Recorded("DrawBuffers");
            ASSERT_EQ(1u, drawn.size());
            EXPECT_TRUE(Holds(drawn[0], d.range)) << drawn[0];
            // Every draw takes its declaration from the device it draws on (a declaration kept
            // from an earlier draw may belong to a device that is gone).
            EXPECT_EQ(1u, Recorded("GetVertexDeclaration").size());
            EXPECT_EQ(d.ownBuffers, g->HasOwnBuffers());
            EXPECT_TRUE(g->WasDrawnBefore());
            const std::vector<std::string> created = ImmutableOnly(Recorded("CreateBuffer"));
            ASSERT_EQ(size_t(d.creates), created.size());
            if (d.creates == 2)
            {
                // 24 vertices of 24 bytes make 576 bytes, and 36 indices of two bytes make 72.
                EXPECT_TRUE(Holds(created[0], "size=576 stride=24 target=1")) << created[0];
                EXPECT_TRUE(Holds(created[1], "size=72 stride=2 target=2")) << created[1];
            }
        }
        // Materials without characters or out of range draw nothing.
        for (int32_t material : {-1, 2, 7})
        {
            device->ClearLog();
            g->Render(*device, channels, material);
            EXPECT_TRUE(Recorded("DrawBuffers").empty()) << material;
        }
        // The buffers go with the generator.
        device->ClearLog();
        // The dynamic buffer still lives at this point, so the two recorded deletions are the
        // generator's vertex and index buffers.
        TextMeshGenerator::DeleteAll();
        EXPECT_EQ(2u, Recorded("DeleteBuffer").size());
    }

    TEST_F(TextMeshGeneratorTest, OwnBuffersAreRefusedPastSixtyFiveThousandVertices)
    {
        DynamicBufferScope dynamicBuffer(*device);
        // 16,384 characters need 65,536 vertices, which still fit. One more character makes
        // 65,540, and the buffers are refused.
        struct Case
        {
            size_t characters;
            bool made;
        } const cases[] = {{16384, true}, {16385, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.characters);
            MeshText text;
            text.text = std::u16string(c.characters, u'x');
            TextMeshGenerator* g = text.Get(Font());
            ASSERT_EQ(c.characters * 4, g->GetVertices().size());
            device->ClearLog();
            EXPECT_EQ(c.made, g->CreateBuffers(*device));
            EXPECT_EQ(c.made, g->HasOwnBuffers());
            EXPECT_EQ(c.made ? 2u : 0u, ImmutableOnly(Recorded("CreateBuffer")).size());
            // Drawn twice: the second draw has buffers of its own only when they could be made.
            const uint32_t channels = 1u << kShaderChannelVertex;
            // This draw only makes the next one a second draw, the one that would move to own
            // buffers. Its log is thrown away.
            g->Render(*device, channels, 0);
            device->ClearLog();
            g->Render(*device, channels, 0);
            const std::vector<std::string> drawn = Recorded("DrawBuffers");
            // Text past the limit must still be drawn, from the dynamic buffer. The assertion also
            // guards drawn[0] in the message below.
            ASSERT_FALSE(drawn.empty());
            // With own buffers there is exactly one draw, of 16,384 * 6 = 98,304 indices. Without
            // them, one draw of all 98,310 indices must not appear.
            EXPECT_EQ(c.made, drawn.size() == 1 && Holds(drawn[0], "indices=" + std::to_string(c.characters * 6)))
                << drawn[0];
            EXPECT_EQ(c.made, g->HasOwnBuffers());
        }
    }

    // While the module runs its interface hands out the cache's own meshes, and what they know
    // of cursors and plain text; once it cleaned up there is no interface.
    TEST_F(TextMeshGeneratorTest, TheModuleHandsOutTheCachedMeshes)
    {
        // The module may already be running when this test starts. It is initialized and cleaned
        // up here only if it was not, so that a module started elsewhere is left alone.
        const bool running = TextRendering::GetTextRendering() != nullptr;
        if (!running)
            TextRenderingModule::Initialize();
        TextRendering::ITextRendering* text = TextRendering::GetTextRendering();
        ASSERT_NE(nullptr, text);
        const MeshText t;
        // The interface takes the font asset, while the cache takes its implementation. Equal
        // pointers below show that both routes reach the same cache entry.
        TextMeshGenerator* g = text->GetTextMeshGenerator(t.text, *m_Font, t.anchor, t.alignment, t.richText,
                                                          t.pixelCorrect, t.color, t.fontSize, t.fontStyle, t.keepAlive,
                                                          t.wrapWidth, t.tabSize, t.lineSpacing, t.pixelScale);
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(g, t.Get(Font()));
        const Rectf rect(RectT<float>(10.f, 20.f, 200.f, 40.f));
        EXPECT_TRUE(text->GetCursorPosition(*g, rect, 2) == g->GetCursorPosition(rect, 2));
        EXPECT_EQ(text->GetCursorIndex(*g, rect, Vector2f(40.f, 30.f)), g->GetCursorIndex(rect, Vector2f(40.f, 30.f)));
        EXPECT_EQ(text->GetPlainText(*g, 1, 3), core::string("el"));
        // The width is far larger than the text, so the result is the text's length, 5.
        EXPECT_EQ(text->GetCharacterIndexAtWidth(*m_Font, u"Hello", 16, 0, 1.0e6f), 5);
        // Deletes the generators themselves, so `g` must not be used after this call.
        text->ClearTextMeshGenerators();
        EXPECT_EQ(0u, TextMeshGenerator::CachedCount());
        if (!running)
        {
            TextRenderingModule::Cleanup();
            EXPECT_EQ(nullptr, TextRendering::GetTextRendering());
        }
    }
} // namespace
