// The canvas scaler's modes at three screen sizes; scroll views dragged beyond their
// content under each movement type, with inertia and the elastic spring, their normalized
// positions (and a scroll view without content), its scrollbars shown or hidden by their
// visibility modes; sliders and scrollbars mapping values to
// their handles and fills; the event system's order of raycast hits; rectangular masks
// clipping and culling their children; stencil materials refusing what they cannot set.
#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Shader.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "WidgetTestFixture.h"
#include "ui/CanvasScaler.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/GraphicRaycaster.h"
#include "ui/Image.h"
#include "ui/RectMask2D.h"
#include "ui/ScrollRect.h"
#include "ui/Scrollbar.h"
#include "ui/Slider.h"
#include "ui/StencilMaterial.h"

#include <cmath>
#include <string>
#include <vector>

namespace scroll_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::EventSystems;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::RectTransform;
    using KolviEngine::Vector2;
    using KolviEngine::Rendering::CompareFunction;

    // Common ground for the tests here: an empty canvas and an event system. Tests that need a
    // scroll view use the derived fixture below, which builds one on this canvas.
    class ScrollTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            // The base fixture goes first, since MakeCanvas, MakeUI and Add are used straight
            // after it.
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
            Ref<GameObject> events = MakeUI("EventSystem");
            // Kept in a member because PointerEventData is constructed with an event system; the
            // drag helpers pass this one.
            m_Events = Add<EventSystem>(events, "EventSystems.EventSystem");
        }

        // get_transform() returns the base transform type, while anchors, pivot and sizes live on
        // RectTransform, hence the cast.
        static Ref<RectTransform> RectOf(Ref<GameObject> go) { return xk::Cast<RectTransform>(go->get_transform()); }

        Ref<GameObject> m_Canvas;
        Ref<EventSystem> m_Events;
    };

    TEST_F(ScrollTest, TheScalerSetsTheCanvasScaleByMode)
    {
        // One row per scaler setup. A row lists all the inputs, even those its mode ignores,
        // because a single scaler is reused for the whole table and would otherwise keep values
        // from the row before.
        struct Case
        {
            const char* name;
            CanvasScaler::ScaleMode mode;
            CanvasScaler::ScreenMatchMode match;
            float matchWidthOrHeight;
            float dpi;
            CanvasScaler::Unit unit;
            // The index here is the index into `sizes` below, so the two must keep the same order.
            float scales[3]; // at 800 x 600, 1600 x 1200 and 1200 x 600
        };
        // Against the 800 x 600 reference, 1200 x 600 gives a width ratio of 1.5 and a height
        // ratio of 1. Matching width takes 1.5, matching height 1, halfway their geometric mean
        // (about 1.225), expand the smaller and shrink the larger. At 800 x 600 and 1600 x 1200
        // both ratios agree (1 and 2), so only the third size tells these modes apart. The
        // millimetre row is 254 / 25.4 = 10.
        const Case cases[] = {
            {"constant pixel size",
             CanvasScaler::ScaleMode::ConstantPixelSize,
             CanvasScaler::ScreenMatchMode::MatchWidthOrHeight,
             0,
             0,
             CanvasScaler::Unit::Points,
             {1.5f, 1.5f, 1.5f}},
            {"match width",
             CanvasScaler::ScaleMode::ScaleWithScreenSize,
             CanvasScaler::ScreenMatchMode::MatchWidthOrHeight,
             0,
             0,
             CanvasScaler::Unit::Points,
             {1, 2, 1.5f}},
            {"match height",
             CanvasScaler::ScaleMode::ScaleWithScreenSize,
             CanvasScaler::ScreenMatchMode::MatchWidthOrHeight,
             1,
             0,
             CanvasScaler::Unit::Points,
             {1, 2, 1}},
            {"match halfway",
             CanvasScaler::ScaleMode::ScaleWithScreenSize,
             CanvasScaler::ScreenMatchMode::MatchWidthOrHeight,
             0.5f,
             0,
             CanvasScaler::Unit::Points,
             {1, 2, std::sqrt(1.5f)}},
            {"expand",
             CanvasScaler::ScaleMode::ScaleWithScreenSize,
             CanvasScaler::ScreenMatchMode::Expand,
             0,
             0,
             CanvasScaler::Unit::Points,
             {1, 2, 1}},
            {"shrink",
             CanvasScaler::ScaleMode::ScaleWithScreenSize,
             CanvasScaler::ScreenMatchMode::Shrink,
             0,
             0,
             CanvasScaler::Unit::Points,
             {1, 2, 1.5f}},
            // No screen DPI: the fallback 96 over 72 points an inch.
            {"physical, fallback DPI",
             CanvasScaler::ScaleMode::ConstantPhysicalSize,
             CanvasScaler::ScreenMatchMode::MatchWidthOrHeight,
             0,
             0,
             CanvasScaler::Unit::Points,
             {96.0f / 72, 96.0f / 72, 96.0f / 72}},
            {"physical, 254 DPI in millimetres",
             CanvasScaler::ScaleMode::ConstantPhysicalSize,
             CanvasScaler::ScreenMatchMode::MatchWidthOrHeight,
             0,
             254,
             CanvasScaler::Unit::Millimeters,
             {10, 10, 10}},
        };
        const int sizes[3][2] = {{800, 600}, {1600, 1200}, {1200, 600}};
        // Added once, outside the loop: the checks that follow need it untouched, so they must
        // stay ahead of the first case.
        Ref<CanvasScaler> scaler = Add<CanvasScaler>(m_Canvas, "CanvasScaler");
        // A new scaler matches the width of an 800 x 600 design at 100 pixels per unit.
        EXPECT_EQ(scaler->get_uiScaleMode(), CanvasScaler::ScaleMode::ConstantPixelSize);
        EXPECT_EQ(scaler->get_referencePixelsPerUnit(), 100.0f);
        EXPECT_EQ(scaler->get_scaleFactor(), 1.0f);
        EXPECT_EQ(scaler->get_referenceResolution(), Vector2(800, 600));
        EXPECT_EQ(scaler->get_screenMatchMode(), CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
        EXPECT_EQ(scaler->get_matchWidthOrHeight(), 0.0f);
        EXPECT_EQ(scaler->get_physicalUnit(), CanvasScaler::Unit::Points);
        EXPECT_EQ(scaler->get_fallbackScreenDPI(), 96.0f);
        EXPECT_EQ(scaler->get_defaultSpriteDPI(), 96.0f);
        EXPECT_EQ(scaler->get_dynamicPixelsPerUnit(), 1.0f);
        // Each of the eight rows runs at each of the three sizes, 24 runs in all, on the same
        // canvas and scaler.
        for (const Case& c : cases)
            for (int s = 0; s < 3; ++s)
                Run(
                    [&]
                    {
                        SetScreenSize(sizes[s][0], sizes[s][1]);
                        SetScreenDpi(c.dpi);
                        scaler->set_uiScaleMode(c.mode);
                        // Set for each row although only constant pixel size expects 1.5. Were the
                        // factor to leak into another mode, that row's scales would come out
                        // wrong.
                        scaler->set_scaleFactor(1.5f);
                        scaler->set_referenceResolution(Vector2(800, 600));
                        scaler->set_screenMatchMode(c.match);
                        scaler->set_matchWidthOrHeight(c.matchWidthOrHeight);
                        scaler->set_physicalUnit(c.unit);
                        // The canvas is read only after whole frames have run; the test makes no
                        // claim about its scale directly after the setters.
                        Frame();
                        Frame();
                        // The result is read from the canvas and not from the scaler, whose own
                        // scale factor would just return the 1.5 set above.
                        const float got = m_Canvas->GetComponent<KolviEngine::Canvas>()->get_scaleFactor();
                        EXPECT_NEAR(got, c.scales[s], 0.0005f) << c.name << " at " << sizes[s][0] << "x" << sizes[s][1];
                        // The root canvas covers the screen in its own units.
                        KolviEngine::Rect r = RectOf(m_Canvas)->get_rect();
                        // Size in canvas units times the scale gives back the pixels: at 1200 wide
                        // and scale 1.5 the rectangle is 800 units wide. The tolerance is wider
                        // than for the scale because the product magnifies a small error in it.
                        EXPECT_NEAR(r.get_width() * got, float(sizes[s][0]), 0.05f) << c.name;
                    });
    }

    // Adds a vertical scroll view whose handlers the tests call directly. Dragging and letting go
    // are separate helpers, so a test can look at the content while it is still held.
    class ScrollViewTest : public ScrollTest
    {
      protected:
        // A 200 x 200 view at the screen's centre (400, 300) with a 200 x 400 content pinned
        // to its top: the content's y runs 0 (top shown) .. 200 (bottom shown).
        void SetUp() override
        {
            // Must come first: it creates m_Canvas, the parent of the view.
            ScrollTest::SetUp();
            Ref<GameObject> view = MakeUI("View", m_Canvas);
            Place(view, 0, 0, 200, 200);
            m_Scroll = Add<ScrollRect>(view, "ScrollRect");
            Ref<GameObject> content = MakeUI("Content", view);
            Ref<RectTransform> rt = RectOf(content);
            // Both anchors lie on the view's top edge and span its width. A size delta of (0, 400)
            // therefore means as wide as the view, 200, and 400 high.
            rt->set_anchorMin(Vector2(0, 1));
            rt->set_anchorMax(Vector2(1, 1));
            // With the pivot on the content's top edge, the anchored y is directly how far the
            // content has moved up past the view's top. A centred pivot would shift the numbers
            // the tests expect.
            rt->set_pivot(Vector2(0.5f, 1));
            rt->set_sizeDelta(Vector2(0, 400));
            rt->set_anchoredPosition(Vector2(0, 0));
            m_Content = rt;
            m_Scroll->set_content(rt);
            // With the horizontal axis off, sideways drift in Drag must leave x at 0, and a
            // permanent horizontal scrollbar must stay hidden; tests below rely on both.
            m_Scroll->set_horizontal(false);
            m_Scroll->set_vertical(true);
            Frame();
        }

        // Builds the event by hand, so no raycast or input module takes part in the drag tests.
        // Positions are in screen pixels, where (400, 300) is the view's centre.
        Ref<PointerEventData> Pointer(float x, float y)
        {
            Ref<PointerEventData> p = xk::New<PointerEventData>(m_Events);
            p->button = PointerEventData::InputButton::Left;
            p->position = Vector2(x, y);
            return p;
        }

        // Drags from the view's centre upwards by `dy` in `steps` frames of 20 ms (the
        // finger also drifts sideways, which a vertical view ignores), then lets go.
        void Drag(float dy, int steps)
        {
            // One event object serves the whole gesture and only its position changes. Its
            // starting point is the reference the later positions are measured from.
            Ref<PointerEventData> p = Pointer(400, 300);
            // The handlers are called in the order of a real gesture: potential drag, begin, then
            // the moves. Beginning at the centre before any movement makes the full `dy` count.
            m_Scroll->OnInitializePotentialDrag(p);
            m_Scroll->OnBeginDrag(p);
            // Counting from 1 to `steps` makes the last position land on the full distance:
            // Drag(100, 10) moves by 10, 20, ... 100. `steps` must be above zero or nothing moves.
            for (int i = 1; i <= steps; ++i)
            {
                p->position = Vector2(400 + float(i), 300 + dy * float(i) / float(steps));
                m_Scroll->OnDrag(p);
                // A frame has to follow each move, because the view measures its velocity from
                // frame to frame. All moves within one frame would give a different speed on
                // release.
                Frame(0.02);
            }
        }
        // Sends a new event at the view's centre, not at the last drag position. The tests still
        // expect the content where the drag left it, so ending a drag must not move it by the
        // event's position.
        void Release() { m_Scroll->OnEndDrag(Pointer(400, 300)); }

        // Between 0 and 200 the content covers the view; above 200 it has been pulled past its
        // bottom end, below 0 past its top.
        float Y() { return m_Content->get_anchoredPosition().y; }

        Ref<ScrollRect> m_Scroll;
        Ref<RectTransform> m_Content;
    };

    TEST_F(ScrollViewTest, MovementTypesBeyondTheContent)
    {
        // A row gives the position while held and the range it must come to rest in. All rows
        // share one drag, 300 up, which is 100 more than the content can scroll.
        struct Case
        {
            const char* name;
            ScrollRect::MovementType type;
            bool inertia;
            float dragged; // content y while held 300 up
            // A range because a glide ends only roughly where predicted. The drag leaves about
            // 1339 units a second (1500 x (1 - 0.8^10)); decaying by 0.135 per second in 20 ms
            // frames, that carries the content some 655 further, to about 955. Rows that end at a
            // fixed place use the same number for both bounds.
            float restMin; // where it comes to rest, at least ...
            float restMax; // ... and at most
        };
        // Elastic: 100 beyond the end pulls 200 * (1 - 1 / (1 + 100 * 0.55 / 200)) = 43.14.
        const Case cases[] = {
            {"unrestricted, no inertia", ScrollRect::MovementType::Unrestricted, false, 300, 300, 300},
            {"unrestricted, inertia", ScrollRect::MovementType::Unrestricted, true, 300, 800, 1200},
            {"clamped", ScrollRect::MovementType::Clamped, true, 200, 200, 200},
            {"elastic", ScrollRect::MovementType::Elastic, true, 243.137f, 200, 200},
            {"elastic, no inertia", ScrollRect::MovementType::Elastic, false, 243.137f, 200, 200},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    // The rows share one view, so position and velocity are both reset. Inertia
                    // left over from the previous row would otherwise add to the new drag.
                    m_Content->set_anchoredPosition(Vector2(0, 0));
                    m_Scroll->StopMovement();
                    m_Scroll->set_movementType(c.type);
                    m_Scroll->set_inertia(c.inertia);
                    // Set explicitly, so the expected numbers do not hang on the view's defaults.
                    m_Scroll->set_elasticity(0.1f);
                    m_Scroll->set_decelerationRate(0.135f);
                    // Lets the view take in the reset position and the new settings before the
                    // gesture begins.
                    Frame();
                    // Ten steps of 30 units, each in a 20 ms frame: a steady 1500 units a second.
                    Drag(300, 10);
                    EXPECT_NEAR(Y(), c.dragged, 0.01f) << c.name << ": held";
                    EXPECT_EQ(m_Content->get_anchoredPosition().x, 0.0f) << c.name << ": a vertical view keeps x";
                    Release();
                    // Inertia carries it on; the spring lets the flick run out, then pulls it
                    // back to the end without passing it.
                    float previous = Y();
                    // `fell` latches at the first frame in which the content drops. Before that an
                    // elastic view may still rise from the flick; after it, any rise counts as a
                    // bounce and fails the row.
                    bool monotonic = true, fell = false;
                    // 300 frames of 20 ms are six seconds, enough for the glide to die out and the
                    // spring to bring the content back.
                    for (int i = 0; i < 300; ++i)
                    {
                        Frame(0.02);
                        if (c.type == ScrollRect::MovementType::Elastic)
                        {
                            // Updated before the check below, so the first falling frame is
                            // already judged as falling. The 0.001 margin keeps rounding noise
                            // from counting as movement.
                            fell = fell || Y() < previous - 0.001f;
                            // The last condition catches overshoot: a spring that swings under 200
                            // fails here even if it settles at 200 afterwards.
                            monotonic = monotonic && (!fell || Y() <= previous + 0.001f) && Y() >= 200 - 0.01f;
                        }
                        else
                            monotonic = monotonic && Y() >= previous - 0.001f;
                        previous = Y();
                    }
                    EXPECT_TRUE(monotonic) << c.name;
                    EXPECT_GE(Y(), c.restMin - 0.01f) << c.name << ": at rest";
                    EXPECT_LE(Y(), c.restMax + 0.01f) << c.name << ": at rest";
                    // The comparison with zero is exact. Decay alone would still leave roughly
                    // 0.008 after six seconds, so the view has to cut off a slow movement and set
                    // its velocity to zero.
                    EXPECT_EQ(m_Scroll->get_velocity().y, 0.0f) << c.name << ": stopped";
                });
    }

    TEST_F(ScrollViewTest, InertiaDeceleratesByTheRatePerSecond)
    {
        // Unrestricted keeps the clamp and the spring out of the motion, so the speed depends on
        // the drag and the deceleration rate alone.
        m_Scroll->set_movementType(ScrollRect::MovementType::Unrestricted);
        m_Scroll->set_inertia(true);
        m_Scroll->set_decelerationRate(0.135f);
        // 10 a frame of 20 ms, 500 a second; the measured velocity eases towards it by a
        // fifth of the difference a frame (dt x 10).
        Drag(100, 10);
        // Each frame keeps 0.8 of the gap to 500, so after ten frames 0.8^10 = 0.107 of it remains
        // and the velocity is about 446.3.
        EXPECT_NEAR(m_Scroll->get_velocity().y, 500.0f * (1 - std::pow(0.8f, 10.0f)), 0.05f);
        Release();
        // Taken after the release and before the next frame: the starting point for exactly one
        // step of decay.
        const float v0 = m_Scroll->get_velocity().y;
        const float y0 = Y();
        Frame(0.02);
        // The rate is what remains after a whole second, so a 20 ms frame keeps 0.135^0.02 = 0.961
        // of the speed: about 446.3 becomes 428.8.
        EXPECT_NEAR(m_Scroll->get_velocity().y, v0 * std::pow(0.135f, 0.02f), 0.5f);
        // Pins the order within a frame: decay first, then move. That gives 428.8 x 0.02 = 8.58;
        // moving by the old velocity would give 8.93, outside the tolerance.
        EXPECT_NEAR(Y() - y0, m_Scroll->get_velocity().y * 0.02f, 0.05f) << "moved by the decayed velocity";
    }

    TEST_F(ScrollViewTest, NormalizedPositions)
    {
        struct Case
        {
            float normalized, y;
        };
        // 1 is the top and 0 the bottom, so y = (1 - normalized) x 200: 0.25 gives 150. Values
        // outside 0 .. 1 are not clamped: 1.5 gives -100 and -0.5 gives 300.
        const Case cases[] = {{1, 0}, {0, 200}, {0.5f, 100}, {0.25f, 150}, {1.5f, -100}, {-0.5f, 300}};
        for (const Case& c : cases)
            Run(
                [&]
                {
                    // Read back with no frame in between, so the setter has to move the content at
                    // once.
                    m_Scroll->set_verticalNormalizedPosition(c.normalized);
                    EXPECT_NEAR(Y(), c.y, 0.01f) << c.normalized;
                    Frame();
                    // A jump in position can be measured as velocity, and inertia would then carry
                    // the content off the value under test. Movement is stopped after each such
                    // jump.
                    m_Scroll->StopMovement();
                    // Writes the position directly, so the getter is tested on its own and not
                    // merely against the setter's result.
                    m_Content->set_anchoredPosition(Vector2(0, c.y));
                    Frame();
                    m_Scroll->StopMovement();
                    EXPECT_NEAR(m_Scroll->get_verticalNormalizedPosition(), c.normalized, 0.001f) << c.y;
                    // Comes at the end, so the first row runs under the view's initial movement
                    // type; at y 0 it lies within the content. The later rows beyond 0 .. 1 need
                    // the unrestricted type, or the view would bring the content back to its end.
                    m_Scroll->set_movementType(ScrollRect::MovementType::Unrestricted);
                });
    }

    TEST_F(ScrollViewTest, WithoutContentTheSettersAndTheScrollbarDoNothing)
    {
        Ref<GameObject> bar = MakeUI("Bar", m_Canvas);
        Ref<Scrollbar> scrollbar = Add<Scrollbar>(bar, "Scrollbar");
        // The scrollbar is attached while the view still has content, which is taken away
        // afterwards. Its value change below therefore reaches a view with nothing to move.
        m_Scroll->set_verticalScrollbar(scrollbar);
        m_Scroll->set_content(nullptr);
        Run(
            [&]
            {
                // Tries the three ways in: one axis, both axes and the scrollbar. The frames after
                // them give the view's per-frame work a chance to trip over the null content.
                m_Scroll->set_verticalNormalizedPosition(0.5f);
                m_Scroll->set_normalizedPosition(Vector2(0.25f, 0.25f));
                scrollbar->set_value(0.75f);
                for (int i = 0; i < 3; ++i)
                    Frame();
            });
        // m_Content still refers to the old content, so Y() keeps working after the view has
        // dropped it.
        EXPECT_EQ(Y(), 0.0f) << "the content it no longer has stays where it was";
        EXPECT_EQ(LogsContaining("Exception").size(), 0u);
    }

    // The view scrolls vertically only, and its content is as wide as the view: the vertical
    // scrollbar is needed, the horizontal one is not.
    TEST_F(ScrollViewTest, ScrollbarsShowByTheirVisibilityMode)
    {
        // Switches the playing state for one scope and puts the old one back on every way out, so
        // a row that is not playing cannot affect the next row or test.
        struct PlayingScope
        {
            // Member initializers run before the constructor's body, so this captures the state
            // before SetIsPlaying changes it.
            bool was = IsPlaying();
            explicit PlayingScope(bool playing) { SetIsPlaying(playing); }
            ~PlayingScope() { SetIsPlaying(was); }
        };
        using Visibility = ScrollRect::ScrollbarVisibility;
        // Visibility is given per axis, because the same mode must hide one scrollbar and show the
        // other.
        struct Case
        {
            const char* name;
            Visibility mode;
            bool playing;
            bool horizontalShown, verticalShown;
        };
        const Case cases[] = {
            // Permanent follows the axis: the horizontal axis is off.
            {"permanent", Visibility::Permanent, true, false, true},
            {"auto-hide", Visibility::AutoHide, true, false, true},
            {"auto-hide, expanding the viewport", Visibility::AutoHideAndExpandViewport, true, false, true},
            // Outside the running application every scrollbar counts as needed.
            {"auto-hide, not playing", Visibility::AutoHide, false, true, true},
        };
        Ref<Scrollbar> horizontal = Add<Scrollbar>(MakeUI("Horizontal", m_Scroll->get_gameObject()), "Scrollbar");
        Ref<Scrollbar> vertical = Add<Scrollbar>(MakeUI("Vertical", m_Scroll->get_gameObject()), "Scrollbar");
        m_Scroll->set_horizontalScrollbar(horizontal);
        m_Scroll->set_verticalScrollbar(vertical);
        for (const Case& c : cases)
            Run(
                [&]
                {
                    // Each case starts from the opposite of what it wants.
                    horizontal->get_gameObject()->SetActive(!c.horizontalShown);
                    // Starting from the opposite state means an update that does nothing fails the
                    // row.
                    vertical->get_gameObject()->SetActive(!c.verticalShown);
                    m_Scroll->set_horizontalScrollbarVisibility(c.mode);
                    m_Scroll->set_verticalScrollbarVisibility(c.mode);
                    // Declared after the objects have been switched, so only the update and the
                    // checks run in the chosen state.
                    PlayingScope playing(c.playing);
                    // Called directly instead of through Frame(), so visibility is decided by this
                    // one update while the playing state is overridden.
                    m_Scroll->LateUpdate();
                    // activeSelf is the object's own flag and does not depend on whether its
                    // parents are active.
                    EXPECT_EQ(horizontal->get_gameObject()->get_activeSelf(), c.horizontalShown) << c.name;
                    EXPECT_EQ(vertical->get_gameObject()->get_activeSelf(), c.verticalShown) << c.name;
                });
    }

    TEST_F(ScrollTest, SlidersMapValuesToFillAndHandle)
    {
        // `set` is what goes in, `value` and `normalized` what must come out after clamping and
        // rounding. The last three are positions along the slider's axis, from 0 to 1.
        struct Case
        {
            Slider::Direction direction;
            float min, max;
            bool whole;
            float set;
            float value, normalized;
            // Anchors along the slider's axis: fill min and max, handle.
            float fillMin, fillMax, handle;
        };
        // Right to left mirrors the positions: 0.25 puts the handle at 0.75 and the fill from
        // there to 1. With whole numbers 3.6 becomes 4, which is 0.4 of 10. 2 is clamped to the
        // maximum 1, normalized 1, and top to bottom places that at 0. A range of 5 to 5 has no
        // width; its normalized value is 0 instead of a division by zero.
        const Case cases[] = {
            {Slider::Direction::LeftToRight, 0, 1, false, 0.25f, 0.25f, 0.25f, 0, 0.25f, 0.25f},
            {Slider::Direction::RightToLeft, 0, 1, false, 0.25f, 0.25f, 0.25f, 0.75f, 1, 0.75f},
            {Slider::Direction::BottomToTop, 0, 10, true, 3.6f, 4, 0.4f, 0, 0.4f, 0.4f},
            {Slider::Direction::TopToBottom, -1, 1, false, 2, 1, 1, 0, 1, 0},
            {Slider::Direction::LeftToRight, 5, 5, false, 7, 5, 0, 0, 0, 0},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<GameObject> go = MakeUI("Slider", m_Canvas);
                    Place(go, 0, 0, 200, 20);
                    Ref<GameObject> fill = MakeUI("Fill", go);
                    Ref<GameObject> handle = MakeUI("Handle", go);
                    Ref<Slider> slider = Add<Slider>(go, "Slider");
                    slider->set_fillRect(RectOf(fill));
                    slider->set_handleRect(RectOf(handle));
                    slider->set_direction(c.direction);
                    // Range and rounding are set before the value, which is clamped and rounded by
                    // the limits in force; 3.6 needs the maximum of 10 in place first.
                    slider->set_minValue(c.min);
                    slider->set_maxValue(c.max);
                    slider->set_wholeNumbers(c.whole);
                    slider->set_value(c.set);
                    const std::string label = std::to_string(int(c.direction)) + " set " + std::to_string(c.set);
                    EXPECT_NEAR(slider->get_value(), c.value, 0.0001f) << label;
                    EXPECT_NEAR(slider->get_normalizedValue(), c.normalized, 0.0001f) << label;
                    // Anchors have two components and only the one along the slider carries the
                    // value: x for the horizontal directions, y for the vertical ones.
                    const int axis =
                        c.direction == Slider::Direction::LeftToRight || c.direction == Slider::Direction::RightToLeft
                            ? 0
                            : 1;
                    auto along = [axis](Vector2 v) { return axis == 0 ? v.x : v.y; };
                    EXPECT_NEAR(along(RectOf(fill)->get_anchorMin()), c.fillMin, 0.0001f) << label;
                    EXPECT_NEAR(along(RectOf(fill)->get_anchorMax()), c.fillMax, 0.0001f) << label;
                    // Both handle anchors are expected at the same point: a slider's handle marks
                    // a position and does not stretch, unlike a scrollbar's.
                    EXPECT_NEAR(along(RectOf(handle)->get_anchorMin()), c.handle, 0.0001f) << label;
                    EXPECT_NEAR(along(RectOf(handle)->get_anchorMax()), c.handle, 0.0001f) << label;
                    // Removed at once, so sliders do not pile up on the shared canvas from row to
                    // row.
                    KolviEngine::Object::DestroyImmediate(go);
                });
    }

    TEST_F(ScrollTest, ScrollbarsPlaceAHandleOfTheirSize)
    {
        // `handleMin` and `handleMax` are the ends of the handle along the bar, as parts of the
        // sliding area; they lie `size` apart.
        struct Case
        {
            Scrollbar::Direction direction;
            float size;
            int steps;
            float set;
            float value;
            float handleMin, handleMax;
        };
        // The handle starts at value x (1 - size): 0.5 x 0.75 = 0.375, and ends 0.25 later. Right
        // to left mirrors this, so value 0 sits at 0.75 .. 1. With five steps 0.3 snaps to 0.25,
        // giving 0.125 .. 0.625 for size 0.5. A handle of size 1 fills the bar whatever the value.
        const Case cases[] = {
            {Scrollbar::Direction::LeftToRight, 0.25f, 0, 0.5f, 0.5f, 0.375f, 0.625f},
            {Scrollbar::Direction::RightToLeft, 0.25f, 0, 0.0f, 0.0f, 0.75f, 1.0f},
            {Scrollbar::Direction::BottomToTop, 0.5f, 5, 0.3f, 0.25f, 0.125f, 0.625f},
            {Scrollbar::Direction::TopToBottom, 1.0f, 0, 0.7f, 0.7f, 0.0f, 1.0f},
            // The value is kept as given; the handle is drawn clamped.
            {Scrollbar::Direction::LeftToRight, 0.0f, 0, 2.0f, 2.0f, 1.0f, 1.0f},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<GameObject> go = MakeUI("Bar", m_Canvas);
                    Place(go, 0, 0, 200, 20);
                    // Anchors are relative to the parent, so the sliding area between bar and
                    // handle is what the expected fractions refer to.
                    Ref<GameObject> area = MakeUI("Sliding Area", go);
                    Ref<GameObject> handle = MakeUI("Handle", area);
                    Ref<Scrollbar> bar = Add<Scrollbar>(go, "Scrollbar");
                    bar->set_handleRect(RectOf(handle));
                    bar->set_direction(c.direction);
                    bar->set_size(c.size);
                    bar->set_numberOfSteps(c.steps);
                    bar->set_value(c.set);
                    const std::string label = std::to_string(int(c.direction)) + " size " + std::to_string(c.size);
                    EXPECT_NEAR(bar->get_value(), c.value, 0.0001f) << label;
                    const int axis = c.direction == Scrollbar::Direction::LeftToRight ||
                                             c.direction == Scrollbar::Direction::RightToLeft
                                         ? 0
                                         : 1;
                    auto along = [axis](Vector2 v) { return axis == 0 ? v.x : v.y; };
                    EXPECT_NEAR(along(RectOf(handle)->get_anchorMin()), c.handleMin, 0.0001f) << label;
                    EXPECT_NEAR(along(RectOf(handle)->get_anchorMax()), c.handleMax, 0.0001f) << label;
                    KolviEngine::Object::DestroyImmediate(go);
                });
    }

    // With steps the value reads snapped and its event carries the snapped value; a set is
    // compared raw before against snapped after, and a change of steps alone can fire it.
    TEST_F(ScrollTest, AScrollbarOfStepsSnapsItsValueAndItsEvents)
    {
        Ref<GameObject> go = MakeUI("Bar", m_Canvas);
        Place(go, 0, 0, 200, 20);
        Ref<GameObject> handle = MakeUI("Handle", MakeUI("Sliding Area", go));
        Ref<Scrollbar> bar = Add<Scrollbar>(go, "Scrollbar");
        bar->set_handleRect(RectOf(handle));
        // The listener appends here in order, so the test can check both how often the event fired
        // and which value it carried.
        std::vector<float> heard;
        auto listener =
            xk::MakeDelegate<KolviEngine::Events::KolviAction1<float>>([&heard](float v) { heard.push_back(v); });
        bar->get_onValueChanged()->AddListener(listener);
        Run(
            [&]
            {
                // Sets the starting state. Events fired by these two calls are not under test, so
                // the list is cleared after them.
                bar->set_numberOfSteps(5);
                bar->set_value(0.25f);
                heard.clear();
                // 0.3 x 4 = 1.2 rounds to 1: snapped 0.25 is the raw 0.25 before, no event.
                bar->set_value(0.3f);
                // The snapped value equals the one before, so listeners hear nothing although the
                // number passed in was different.
                EXPECT_TRUE(heard.empty());
                EXPECT_FLOAT_EQ(bar->get_value(), 0.25f);
                // 0.375 x 4 = 1.5 rounds to the even 2.
                bar->set_value(0.375f);
                // ASSERT and not EXPECT, because the next line reads heard[0]. Inside the lambda
                // it leaves only the lambda, not the test.
                ASSERT_EQ(heard.size(), 1u);
                EXPECT_FLOAT_EQ(heard[0], 0.5f);
                EXPECT_FLOAT_EQ(bar->get_value(), 0.5f);
                // Three steps snap the raw 0.375 to 0.5 as well: the raw value before differs, so
                // the event fires with no value set.
                heard.clear();
                // Three steps leave 0, 0.5 and 1: 0.375 x 2 = 0.75 rounds to 1, which is 0.5.
                bar->set_numberOfSteps(3);
                ASSERT_EQ(heard.size(), 1u);
                EXPECT_FLOAT_EQ(heard[0], 0.5f);
                EXPECT_FLOAT_EQ(bar->get_stepSize(), 0.5f);
                bar->set_numberOfSteps(0);
                // The step size is 1 / (steps - 1), so three steps gave 0.5; without steps it is a
                // fixed 0.1.
                EXPECT_FLOAT_EQ(bar->get_stepSize(), 0.1f);
            });
    }

    TEST_F(ScrollTest, RaycastHitsAreOrderedAcrossCanvasesDepthsAndDistances)
    {
        // Two more overlay canvases: "Front" sorted above "Back".
        Ref<GameObject> back = MakeCanvas("Back");
        back->GetComponent<KolviEngine::Canvas>()->set_sortingOrder(1);
        Ref<GraphicRaycaster> backRaycaster = Add<GraphicRaycaster>(back, "GraphicRaycaster");
        Ref<GameObject> front = MakeCanvas("Front");
        front->GetComponent<KolviEngine::Canvas>()->set_sortingOrder(5);
        Ref<GraphicRaycaster> frontRaycaster = Add<GraphicRaycaster>(front, "GraphicRaycaster");
        // Lets the canvases take up their sorting orders before the raycasters are compared.
        Frame();
        struct Hit
        {
            // Decides which canvas the hit belongs to; the other fields are plain numbers chosen
            // by the row.
            Ref<GraphicRaycaster> module;
            int32_t depth;
            float distance;
            float index;
            // Defaulted so that rows which are not about layers can leave them out.
            int32_t sortingLayer = 0, sortingOrder = 0;
        };
        struct Case
        {
            const char* name;
            Hit a, b;
            int sign; // of RaycastComparer(a, b): negative when a comes first
        };
        // Each row ties the keys that outrank the one it tests. The first two pit depth 9 on the
        // lower canvas against depth 0 on the upper one: the canvas wins, in either argument
        // order. Within a canvas the larger depth comes first, then the smaller distance, then the
        // smaller index.
        const Case cases[] = {
            {"the canvas sorted above first", {frontRaycaster, 0, 0, 0}, {backRaycaster, 9, 0, 0}, -1},
            {"the canvas sorted below last", {backRaycaster, 9, 0, 0}, {frontRaycaster, 0, 0, 0}, 1},
            {"one canvas: the deeper graphic first", {frontRaycaster, 7, 0, 0}, {frontRaycaster, 3, 0, 0}, -1},
            {"equal depths: the nearer first", {frontRaycaster, 3, 5, 0}, {frontRaycaster, 3, 2, 0}, 1},
            {"all equal: the raycaster's order", {frontRaycaster, 3, 2, 1}, {frontRaycaster, 3, 2, 4}, -1},
            {"the same hit", {frontRaycaster, 3, 2, 4}, {frontRaycaster, 3, 2, 4}, 0},
            // Ids that name no layer have one value: the sorting order decides.
            {"layers of one value: the higher order first",
             {frontRaycaster, 3, 2, 4, 1234567, 5},
             {frontRaycaster, 3, 2, 4, 7654321, 2},
             -1},
        };
        auto result = [](const Hit& h)
        {
            RaycastResult r;
            r.module = h.module;
            r.depth = h.depth;
            r.distance = h.distance;
            r.index = h.index;
            r.sortingLayer = h.sortingLayer;
            r.sortingOrder = h.sortingOrder;
            // No graphic is really hit; the raycaster's own object serves as the target.
            r.m_GameObject = h.module->get_gameObject();
            return r;
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    const int32_t got = EventSystem::RaycastComparer(result(c.a), result(c.b));
                    // Reduces the result to -1, 0 or 1, since only the sign of a comparison
                    // matters, not its size.
                    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.name;
                });
    }

    TEST_F(ScrollTest, ARectangularMaskClipsAndCullsItsChildren)
    {
        Ref<GameObject> view = MakeUI("View", m_Canvas);
        Place(view, 0, 0, 100, 100);
        Add<RectMask2D>(view, "RectMask2D");
        struct Case
        {
            const char* name;
            float x, y;
            bool culled;
        };
        // The mask reaches from -50 to 50 and a child 20 to each side of its centre. At x 60 it
        // covers 40 .. 80 and still overlaps, so it is clipped but not culled; at 200 (180 .. 220)
        // and at y -120 (-140 .. -100) nothing overlaps.
        const Case cases[] = {
            {"inside", 0, 0, false},
            {"across the edge", 60, 0, false},
            {"outside to the right", 200, 0, true},
            {"outside below", 0, -120, true},
        };
        std::vector<Ref<Image>> images;
        for (const Case& c : cases)
        {
            Ref<GameObject> go = MakeUI(c.name, view);
            Place(go, c.x, c.y, 40, 40);
            AddNative(go, "CanvasRenderer");
            // Pushed in table order, so images[i] belongs to cases[i]; the checks below and the
            // later uses of images[0] and images[2] depend on it.
            images.push_back(Add<Image>(go, "Image"));
        }
        Frame();
        Frame();
        for (size_t i = 0; i < images.size(); ++i)
        {
            const Case& c = cases[i];
            // The clip rectangle is read from the engine object behind the scripting wrapper, so
            // the test sees what actually arrived at the renderer.
            UI::CanvasRenderer* native = static_cast<UI::CanvasRenderer*>(
                Scripting::GetEngineObjectFromWrapper(images[i]->get_canvasRenderer().raw()));
            ASSERT_NE(native, nullptr);
            // Expected for every child, the culled ones included: culling comes on top of the clip
            // rectangle and does not replace it.
            EXPECT_TRUE(native->HasRectClipping()) << c.name;
            // The mask's rectangle in the canvas's space (the canvas's centre is its origin).
            EXPECT_NEAR(native->GetClipRect().x, -50, 0.01f) << c.name;
            EXPECT_NEAR(native->GetClipRect().y, -50, 0.01f) << c.name;
            EXPECT_NEAR(native->GetClipRect().width, 100, 0.01f) << c.name;
            EXPECT_NEAR(native->GetClipRect().height, 100, 0.01f) << c.name;
            EXPECT_EQ(images[i]->get_canvasRenderer()->get_cull(), c.culled) << c.name;
        }
        // Moved inside, the culled child is drawn again.
        Place(images[2]->get_gameObject(), 10, 10, 40, 40);
        // The child now covers -10 .. 30 on both axes, well within the mask. One frame must be
        // enough to lift the cull.
        Frame();
        EXPECT_FALSE(images[2]->get_canvasRenderer()->get_cull());
        // Out of the mask, nothing clips the child any more.
        images[0]->get_transform()->SetParent(m_Canvas->get_transform(), false);
        // The canvas itself has no mask, so after the move there is no rectangle left to apply,
        // and the old one must be cleared instead of lingering.
        Frame();
        UI::CanvasRenderer* moved = static_cast<UI::CanvasRenderer*>(
            Scripting::GetEngineObjectFromWrapper(images[0]->get_canvasRenderer().raw()));
        EXPECT_FALSE(moved->HasRectClipping());
    }

    // A canvas added above a graphic, or one that starts sorting on its own, tells the
    // graphics below: they find their new canvas and count their stencil depth again (a
    // sort-overriding canvas ends the masks that count).
    TEST_F(ScrollTest, GraphicsHearOfTheCanvasesAboveThem)
    {
        using KolviEngine::Object;
        // Starts as a plain object without a canvas, so the image at first belongs to the outer
        // canvas.
        Ref<GameObject> nested = MakeUI("Nested", m_Canvas);
        Place(nested, 0, 0, 100, 100);
        Ref<GameObject> go = MakeUI("Image", nested);
        Place(go, 0, 0, 40, 40);
        AddNative(go, "CanvasRenderer");
        Ref<Image> image = Add<Image>(go, "Image");
        Frame();
        Run(
            [&]
            {
                EXPECT_TRUE(Object::op_Equality(image->get_canvas()->get_gameObject(), m_Canvas));
                // No frame runs between adding the canvas and the check: the image must learn of
                // it during the call.
                AddNative(nested, "Canvas");
                EXPECT_TRUE(Object::op_Equality(image->get_canvas()->get_gameObject(), nested));
            });
        // Uses up the stencil recalculation that adding the canvas may have asked for, so the flag
        // is down before the next step.
        Frame();
        Run(
            [&]
            {
                // Checks the starting point; if the flag were still up, the check after
                // set_overrideSorting would prove nothing.
                EXPECT_FALSE(image->m_ShouldRecalculateStencil);
                nested->GetComponent<KolviEngine::Canvas>()->set_overrideSorting(true);
                EXPECT_TRUE(image->m_ShouldRecalculateStencil);
            });
    }

    TEST_F(ScrollTest, StencilMaterialsKeepTheBaseMaterialWhenTheyCannotApply)
    {
        ::Material* native = ::Object::Produce<::Material>();
        native->Reset();
        // StencilMaterial takes the scripting wrapper, while the native object is created by this
        // test and is destroyed by it at the end.
        Ref<KolviEngine::Material> plain =
            Ref<KolviEngine::Material>::FromRaw(Scripting::GetManagedWrapperForObject(native));
        struct Case
        {
            int32_t stencil;
            ColorWriteMask mask;
            bool warns;
        };
        // A stencil test of nothing and every colour written: the base as it is, quietly;
        // any other on a material without the stencil properties: the base, with a warning.
        const Case cases[] = {
            {0, ColorWriteMask::All, false}, {1, ColorWriteMask::All, true}, {0, ColorWriteMask::Red, true}};
        for (const Case& c : cases)
            Run(
                [&]
                {
                    // The log keeps growing over the rows, so each row counts the messages before
                    // and after and looks at the difference.
                    const size_t before = LogsContaining("doesn't have").size();
                    Ref<KolviEngine::Material> got =
                        StencilMaterial::Add(plain, c.stencil, StencilOp::Replace, CompareFunction::Always, c.mask);
                    // Compares the references themselves: the very same material must come back,
                    // not a copy that looks like it.
                    EXPECT_EQ(got.raw(), plain.raw()) << c.stencil;
                    EXPECT_EQ(LogsContaining("doesn't have").size() - before, c.warns ? 1u : 0u) << c.stencil;
                });
        // Without a base material there is nothing to fall back on, so the result is null as well.
        EXPECT_EQ(
            StencilMaterial::Add(nullptr, 1, StencilOp::Replace, CompareFunction::Always, ColorWriteMask::All).raw(),
            nullptr);
        ::Object::DestroyAndFree(native);
    }
} // namespace scroll_tests
