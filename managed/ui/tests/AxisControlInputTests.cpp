// Touches and move events on the one-axis controls: a scrollbar paged by a held press on
// its track (at once, then once a frame until the handle covers the press, in each
// direction; a bar without a handle), where a press is read from, a slider jumping to a
// press on its track and keeping the grab point of a dragged handle, and the value steps
// that move events give both controls.
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/Touch.h"
#include "WidgetTestFixture.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "ui/GraphicRaycaster.h"
#include "ui/Image.h"
#include "ui/Scrollbar.h"
#include "ui/Slider.h"

#include <algorithm>
#include <string>
#include <vector>

namespace axis_control_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::EventSystems;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::RectTransform;
    using KolviEngine::Vector2;

    // The screen is 800 x 600; the controls sit at its centre.
    const Vector2 kCentre(400, 300);

    class AxisControlTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
            Add<GraphicRaycaster>(m_Canvas, "GraphicRaycaster");
            Ref<GameObject> events = MakeUI("EventSystem");
            m_Events = Add<EventSystem>(events, "EventSystems.EventSystem");
            Add<StandaloneInputModule>(events, "EventSystems.StandaloneInputModule");
        }

        void TearDown() override
        {
            SetTouches({});
            WidgetTest::TearDown();
        }

        static Ref<RectTransform> RectOf(Ref<GameObject> go) { return xk::Cast<RectTransform>(go->get_transform()); }

        // A raycast target of this size at the canvas centre.
        Ref<GameObject> MakeTarget(const char* name, float width, float height)
        {
            Ref<GameObject> go = MakeUI(name, m_Canvas);
            Place(go, 0, 0, width, height);
            AddNative(go, "CanvasRenderer");
            Add<Image>(go, "Image");
            return go;
        }

        // A child covering `parent` (width x height) whose own rect adds `handleSize` to its anchors.
        Ref<GameObject> MakeArea(const char* name, Ref<GameObject> parent, float width, float height)
        {
            Ref<GameObject> go = MakeUI(name, parent);
            Place(go, 0, 0, width, height);
            return go;
        }
        Ref<GameObject> MakeHandle(Ref<GameObject> area, Vector2 handleSize)
        {
            Ref<GameObject> go = MakeUI("Handle", area);
            RectOf(go)->set_sizeDelta(handleSize);
            RectOf(go)->set_anchoredPosition(Vector2::get_zero());
            return go;
        }

        // A 200-pixel scrollbar along its direction's axis, 20 across, with a handle of 0.2.
        Ref<Scrollbar> MakeBar(Scrollbar::Direction direction, bool withHandle = true)
        {
            const bool vertical =
                direction == Scrollbar::Direction::BottomToTop || direction == Scrollbar::Direction::TopToBottom;
            const float width = vertical ? 20 : 200, height = vertical ? 200 : 20;
            Ref<GameObject> go = MakeTarget("Bar", width, height);
            Ref<GameObject> area = MakeArea("Sliding Area", go, width, height);
            Ref<Scrollbar> bar = Add<Scrollbar>(go, "Scrollbar");
            if (withHandle)
                bar->set_handleRect(RectOf(MakeHandle(area, Vector2::get_zero())));
            bar->set_direction(direction);
            bar->set_size(0.2f);
            return bar;
        }

        void Listen(Ref<Scrollbar> bar)
        {
            bar->get_onValueChanged()->AddListener(
                xk::MakeDelegate<KolviEngine::Events::KolviAction1<float>>([this](float v) { m_Heard.push_back(v); }));
        }

        void Touch1(int32_t phase, Vector2 at) { SetTouches({MakeTouch(0, phase, at.x, at.y)}); }

        // A frame with its end, as the player runs it: the repeat waits for the end of frames.
        void WholeFrame()
        {
            Frame();
            GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
        }

        Ref<PointerEventData> PressAt(Vector2 screen)
        {
            Ref<PointerEventData> press = xk::New<PointerEventData>(m_Events);
            press->position = screen;
            press->pressPosition = screen;
            press->pointerPressRaycast.screenPosition = screen;
            return press;
        }

        Ref<GameObject> m_Canvas;
        Ref<EventSystem> m_Events;
        std::vector<float> m_Heard;
    };

    // A held press on the track pages by one handle length at once and then once a frame,
    // until the handle covers the press point; a press on the handle pages nothing.
    TEST_F(AxisControlTest, AHeldPressOnTheTrackPagesUntilTheHandleCoversIt)
    {
        struct Case
        {
            const char* name;
            Scrollbar::Direction direction;
            float start;
            // The press, in pixels from the bar's centre along its axis.
            float press;
            std::vector<float> heard;
        };
        const Case cases[] = {
            {"towards the end", Scrollbar::Direction::LeftToRight, 0, 90, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}},
            {"reversed, towards its end", Scrollbar::Direction::RightToLeft, 0, -90, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}},
            {"vertical, towards the start", Scrollbar::Direction::BottomToTop, 1, -90, {0.8f, 0.6f, 0.4f, 0.2f, 0}},
            {"top to bottom, one page", Scrollbar::Direction::TopToBottom, 0, 0, {0.2f, 0.4f}},
            {"on the handle", Scrollbar::Direction::LeftToRight, 0, -90, {}},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<Scrollbar> bar = MakeBar(c.direction);
                    bar->set_value(c.start);
                    Listen(bar);
                    m_Heard.clear();
                    const bool vertical = c.direction == Scrollbar::Direction::BottomToTop ||
                                          c.direction == Scrollbar::Direction::TopToBottom;
                    const Vector2 at = kCentre + (vertical ? Vector2(0, c.press) : Vector2(c.press, 0));
                    WholeFrame();
                    Touch1(kTouchPhaseBegan, at);
                    Frame();
                    // The first page comes with the press itself, the next at the frame's end.
                    EXPECT_EQ(m_Heard.size(), c.heard.empty() ? 0u : 1u) << c.name;
                    GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
                    EXPECT_EQ(m_Heard.size(), std::min<size_t>(c.heard.size(), 2)) << c.name;
                    for (int i = 0; i < 10; ++i)
                    {
                        Touch1(kTouchPhaseStationary, at);
                        WholeFrame();
                    }
                    Touch1(kTouchPhaseEnded, at);
                    WholeFrame();
                    SetTouches({});
                    WholeFrame();
                    ASSERT_EQ(m_Heard.size(), c.heard.size()) << c.name;
                    for (size_t i = 0; i < c.heard.size(); ++i)
                        EXPECT_NEAR(m_Heard[i], c.heard[i], 1e-5f) << c.name << " page " << i;
                    EXPECT_TRUE(LogsContaining("Exception").empty()) << c.name;
                    KolviEngine::Object::DestroyImmediate(bar->get_gameObject());
                });
    }

    // Lifting the finger ends the paging: the frames after it change nothing.
    TEST_F(AxisControlTest, ReleasingThePressStopsThePaging)
    {
        Run(
            [&]
            {
                Ref<Scrollbar> bar = MakeBar(Scrollbar::Direction::LeftToRight);
                Listen(bar);
                WholeFrame();
                const Vector2 at = kCentre + Vector2(90, 0);
                Touch1(kTouchPhaseBegan, at);
                WholeFrame();
                Touch1(kTouchPhaseEnded, at);
                WholeFrame();
                SetTouches({});
                const size_t pages = m_Heard.size();
                EXPECT_GE(pages, 1u);
                EXPECT_LT(pages, 5u);
                for (int i = 0; i < 5; ++i)
                    WholeFrame();
                EXPECT_EQ(m_Heard.size(), pages);
            });
    }

    // A bar without a handle has nothing to page towards: a press on it changes nothing and
    // throws nothing.
    TEST_F(AxisControlTest, APressOnABarWithoutAHandleDoesNothing)
    {
        Run(
            [&]
            {
                Ref<Scrollbar> bar = MakeBar(Scrollbar::Direction::LeftToRight, false);
                Listen(bar);
                WholeFrame();
                const Vector2 at = kCentre + Vector2(90, 0);
                Touch1(kTouchPhaseBegan, at);
                WholeFrame();
                Touch1(kTouchPhaseStationary, at);
                WholeFrame();
                Touch1(kTouchPhaseEnded, at);
                WholeFrame();
                EXPECT_TRUE(m_Heard.empty());
                EXPECT_EQ(bar->get_value(), 0);
                EXPECT_TRUE(LogsContaining("Exception").empty());
                // Called directly, the press does not throw either.
                bar->OnPointerDown(PressAt(at));
                bar->OnPointerUp(PressAt(at));
                EXPECT_TRUE(m_Heard.empty());
            });
    }

    // The press is where the press's raycast met the screen, not the event's press position.
    TEST_F(AxisControlTest, PagingReadsThePressFromItsRaycast)
    {
        Run(
            [&]
            {
                Ref<Scrollbar> bar = MakeBar(Scrollbar::Direction::LeftToRight);
                Listen(bar);
                Ref<PointerEventData> press = PressAt(kCentre + Vector2(90, 0));
                // On the handle: paging from here would page nothing.
                press->pressPosition = kCentre + Vector2(-90, 0);
                bar->OnPointerDown(press);
                ASSERT_EQ(m_Heard.size(), 1u);
                EXPECT_NEAR(m_Heard[0], 0.2f, 1e-5f);
                bar->OnPointerUp(press);
            });
    }

    // A press on the slider's track puts the handle under the pointer; a press on the
    // handle keeps where it grabbed it through the drag that follows.
    TEST_F(AxisControlTest, ASliderJumpsToATrackPressAndKeepsTheGrabPointOfItsHandle)
    {
        struct Case
        {
            const char* name;
            float press;   // pixels from the centre
            float dragTo;  // pixels from the centre
            float pressed; // value after the press
            float dragged; // value after the drag
        };
        const Case cases[] = {
            {"track", 50, 50, 0.75f, 0.75f},
            {"track, then dragged", -50, 0, 0.25f, 0.5f},
            {"handle grabbed off its centre", 5, 55, 0.5f, 0.75f},
            {"handle dragged past the end", -5, 150, 0.5f, 1.0f},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<GameObject> go = MakeTarget("Slider", 200, 20);
                    Ref<GameObject> fillArea = MakeArea("Fill Area", go, 200, 20);
                    Ref<GameObject> fill = MakeHandle(fillArea, Vector2::get_zero());
                    Ref<GameObject> handleArea = MakeArea("Handle Slide Area", go, 200, 20);
                    Ref<GameObject> handle = MakeHandle(handleArea, Vector2(20, 20));
                    AddNative(handle, "CanvasRenderer");
                    Add<Image>(handle, "Image");
                    Ref<Slider> slider = Add<Slider>(go, "Slider");
                    slider->set_fillRect(RectOf(fill));
                    slider->set_handleRect(RectOf(handle));
                    slider->set_value(0.5f);
                    Frame();
                    Touch1(kTouchPhaseBegan, kCentre + Vector2(c.press, 0));
                    Frame();
                    EXPECT_NEAR(slider->get_value(), c.pressed, 1e-4f) << c.name;
                    Touch1(kTouchPhaseMoved, kCentre + Vector2(c.dragTo, 0));
                    Frame();
                    EXPECT_NEAR(slider->get_value(), c.dragged, 1e-4f) << c.name;
                    EXPECT_NEAR(RectOf(fill)->get_anchorMax().x, c.dragged, 1e-4f) << c.name;
                    Touch1(kTouchPhaseEnded, kCentre + Vector2(c.dragTo, 0));
                    Frame();
                    SetTouches({});
                    Frame();
                    KolviEngine::Object::DestroyImmediate(go);
                });
    }

    // Moves along the axis step the value (reversed the other way), clamped to the range;
    // moves across it are the selectable's (which finds nothing here: the value stays).
    TEST_F(AxisControlTest, MovesAlongTheAxisStepTheValue)
    {
        using D = Scrollbar::Direction;
        using M = MoveDirection;
        struct Case
        {
            D direction;
            M move;
            float start, expected;
        };
        const Case bars[] = {
            {D::LeftToRight, M::Right, 0.5f, 0.6f},  {D::LeftToRight, M::Left, 0.5f, 0.4f},
            {D::RightToLeft, M::Right, 0.5f, 0.4f},  {D::BottomToTop, M::Up, 0.5f, 0.6f},
            {D::TopToBottom, M::Up, 0.5f, 0.4f},     {D::TopToBottom, M::Down, 0.5f, 0.6f},
            {D::LeftToRight, M::Up, 0.5f, 0.5f},     {D::BottomToTop, M::Left, 0.5f, 0.5f},
            {D::LeftToRight, M::Right, 0.95f, 1.0f}, {D::LeftToRight, M::None, 0.5f, 0.5f},
        };
        for (const Case& c : bars)
            Run(
                [&]
                {
                    Ref<Scrollbar> bar = MakeBar(c.direction);
                    bar->set_value(c.start);
                    Ref<AxisEventData> move = xk::New<AxisEventData>(m_Events);
                    move->moveDir = c.move;
                    bar->OnMove(move);
                    EXPECT_NEAR(bar->get_value(), c.expected, 1e-5f)
                        << "bar " << int(c.direction) << " move " << int(c.move);
                    KolviEngine::Object::DestroyImmediate(bar->get_gameObject());
                });
        // A slider over 0..10 steps by 1, with whole numbers or without (a tenth of the range).
        struct SliderCase
        {
            Slider::Direction direction;
            bool whole;
            M move;
            float expected;
        };
        const SliderCase sliders[] = {
            {Slider::Direction::LeftToRight, true, M::Right, 6},  {Slider::Direction::LeftToRight, false, M::Right, 6},
            {Slider::Direction::RightToLeft, false, M::Right, 4}, {Slider::Direction::TopToBottom, true, M::Down, 6},
            {Slider::Direction::LeftToRight, true, M::Down, 5},
        };
        for (const SliderCase& c : sliders)
            Run(
                [&]
                {
                    Ref<GameObject> go = MakeTarget("Slider", 200, 20);
                    Ref<Slider> slider = Add<Slider>(go, "Slider");
                    slider->set_direction(c.direction);
                    slider->set_maxValue(10);
                    slider->set_wholeNumbers(c.whole);
                    slider->set_value(5);
                    Ref<AxisEventData> move = xk::New<AxisEventData>(m_Events);
                    move->moveDir = c.move;
                    slider->OnMove(move);
                    EXPECT_NEAR(slider->get_value(), c.expected, 1e-5f)
                        << "slider " << int(c.direction) << " move " << int(c.move);
                    KolviEngine::Object::DestroyImmediate(go);
                });
    }
} // namespace axis_control_tests
