// Touches through the standalone input module, the event system and the graphic raycaster
// to the widgets: which clicks, presses, enters and exits a sequence of touch phases gives,
// and what the raycaster finds under a point (nearest first, filtered as the widgets ask).
#include "KolviEngine/Events/PersistentCall.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "Runtime/Input/Touch.h"
#include "WidgetTestFixture.h"
#include "ui/Button.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "ui/GraphicRaycaster.h"
#include "ui/Image.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <string>
#include <vector>

namespace input_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::EventSystems;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    // The log shared by the recorders below and the tests. Each entry is a verb and a name, such
    // as "down A", in the order of arrival. It is a global, so it outlives a fixture and has to be
    // cleared before a test compares it.
    std::vector<std::string> g_Events;

    // Counts a button's clicks.
    class ClickRecorder : public System::Object
    {
        XK_CLASS(ClickRecorder, System::Object)
      public:
        // Set by MakeButton to the button's name. This recorder is a plain object with no game
        // object to ask for one.
        Ref<System::String> m_Name;
        // Bound to a button's click event as a delegate in MakeButton. It writes the same text as
        // PointerRecorder::OnPointerClick, so with equal names the two could not be told apart in
        // the log.
        void OnClick() { g_Events.push_back("click " + xk::test::Utf8(m_Name.raw())); }
    };

    // Logs the pointer events that reach its game object.
    class PointerRecorder : public KolviEngine::MonoBehaviour,
                            public IPointerEnterHandler,
                            public IPointerExitHandler,
                            public IPointerDownHandler,
                            public IPointerUpHandler,
                            public IPointerClickHandler
    {
        XK_CLASS(PointerRecorder, KolviEngine::MonoBehaviour)
      public:
        // Reads the name from the game object at the time of the event, so a recorder needs no
        // setting up after it is added.
        std::string Name() { return xk::test::Utf8(get_gameObject()->get_name().raw()); }
        // The event data is ignored here and in the handlers below: the log holds which event
        // came, to which object and in what order, but not where.
        void OnPointerEnter(Ref<PointerEventData>) override { g_Events.push_back("enter " + Name()); }
        void OnPointerExit(Ref<PointerEventData>) override { g_Events.push_back("exit " + Name()); }
        void OnPointerDown(Ref<PointerEventData>) override { g_Events.push_back("down " + Name()); }
        void OnPointerUp(Ref<PointerEventData>) override { g_Events.push_back("up " + Name()); }
        void OnPointerClick(Ref<PointerEventData>) override { g_Events.push_back("click " + Name()); }
        // The target of a stored call.
        void OnStoredCall() { g_Events.push_back("stored call " + Name()); }
    };
} // namespace input_tests

// clang-format off
XK_BEGIN_CLASS(input_tests::ClickRecorder, "KolviUITests.dll", "Tests", "ClickRecorder", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnClick, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(input_tests::PointerRecorder, "KolviUITests.dll", "Tests", "PointerRecorder", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerEnterHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerExitHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)
    XK_CTOR()
    XK_METHOD(OnPointerEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerExit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnStoredCall, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace input_tests
{
    // Each test gets a canvas with a raycaster and, on an object of its own, the event system with
    // its input module. A test then sets a touch and runs a frame, and the recorders write what
    // came of it into g_Events.
    class InputModuleTest : public widget_tests::WidgetTest
    {
      protected:
        Ref<GameObject> m_Canvas;
        Ref<Button> m_Button;

        void SetUp() override
        {
            WidgetTest::SetUp();
            // Entries left by an earlier test would break the tests that compare the whole log.
            g_Events.clear();
            m_Canvas = MakeCanvas();
            Add<GraphicRaycaster>(m_Canvas, "GraphicRaycaster");
            Ref<GameObject> events = MakeUI("EventSystem");
            Add<EventSystem>(events, "EventSystems.EventSystem");
            Add<StandaloneInputModule>(events, "EventSystems.StandaloneInputModule");
        }

        void TearDown() override
        {
            // Takes away a touch the test may have left set, while the base fixture is still up.
            SetTouches({});
            WidgetTest::TearDown();
        }

        // A 100 x 60 button at the canvas centre, whose clicks are recorded.
        Ref<Button> MakeButton(const char* name, float x = 0, float y = 0)
        {
            // x and y move the button away from the centre. With the default 0, 0 its edges lie 50
            // pixels to the left and right and 30 above and below.
            Ref<GameObject> go = MakeUI(name, m_Canvas);
            Place(go, x, y, 100, 60);
            AddNative(go, "CanvasRenderer");
            Add<Image>(go, "Image");
            Ref<Button> button = Add<Button>(go, "Button");
            Ref<ClickRecorder> recorder = xk::New<ClickRecorder>();
            recorder->m_Name = xk::NewStringUtf8(name);
            button->get_onClick()->AddListener(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(recorder.get(), &ClickRecorder::OnClick));
            // The delegate above is made from a raw pointer. This reference keeps the recorder
            // alive for as long as the fixture, whatever the delegate itself holds.
            m_Recorders.push_back(recorder);
            return button;
        }

        // The screen point of a canvas position (an overlay canvas: its world is the screen).
        Vector2 ScreenOf(Ref<GameObject> go, float dx = 0, float dy = 0)
        {
            Vector3 p = go->get_transform()->get_position();
            return Vector2(p.x + dx, p.y + dy);
        }

        // Replaces the whole touch list with one touch. The first argument is 0 on every call, so
        // phases given frame after frame belong to one finger. Nothing reacts until the next
        // Frame().
        void Touch1(int32_t phase, Vector2 at) { SetTouches({MakeTouch(0, phase, at.x, at.y)}); }

        std::vector<Ref<ClickRecorder>> m_Recorders;
    };

    // One frame's worth of a touch sequence. An offset is on the button while dx stays within 50
    // and dy within 30 of the centre, so 40, 20 is inside and 51, 0 is not.
    struct TouchStep
    {
        int32_t phase;
        // Offset from the button's centre, in pixels (the button is 100 x 60).
        float dx, dy;
    };

    struct ClickCase
    {
        const char* name;
        std::vector<TouchStep> steps;
        int clicks;
    };

    // What counts is where the touch begins and where it ends: both must be on the button, and
    // leaving it in between does no harm. All cases share one button, so each has to end with no
    // touch left.
    TEST_F(InputModuleTest, TouchSequencesOnAButtonGiveTheExpectedClicks)
    {
        const ClickCase cases[] = {
            {"tap", {{kTouchPhaseBegan, 0, 0}, {kTouchPhaseEnded, 0, 0}}, 1},
            {"held, then lifted",
             {{kTouchPhaseBegan, 0, 0}, {kTouchPhaseStationary, 0, 0}, {kTouchPhaseEnded, 0, 0}},
             1},
            {"slides inside", {{kTouchPhaseBegan, -40, 0}, {kTouchPhaseMoved, 40, 20}, {kTouchPhaseEnded, 40, 20}}, 1},
            {"drags off", {{kTouchPhaseBegan, 0, 0}, {kTouchPhaseMoved, 200, 0}, {kTouchPhaseEnded, 200, 0}}, 0},
            {"drags off and back",
             {{kTouchPhaseBegan, 0, 0},
              {kTouchPhaseMoved, 200, 0},
              {kTouchPhaseMoved, 10, 0},
              {kTouchPhaseEnded, 10, 0}},
             1},
            {"starts outside", {{kTouchPhaseBegan, 200, 0}, {kTouchPhaseMoved, 0, 0}, {kTouchPhaseEnded, 0, 0}}, 0},
            {"lifted just past the edge", {{kTouchPhaseBegan, 0, 0}, {kTouchPhaseEnded, 51, 0}}, 0},
            {"two taps",
             {{kTouchPhaseBegan, 0, 0}, {kTouchPhaseEnded, 0, 0}, {kTouchPhaseBegan, 0, 0}, {kTouchPhaseEnded, 0, 0}},
             2},
        };
        m_Button = MakeButton("B");
        // Runs once without a touch, so the new button is set up before the first press.
        Frame();
        for (const ClickCase& c : cases)
        {
            g_Events.clear();
            for (const TouchStep& s : c.steps)
            {
                Touch1(s.phase, ScreenOf(m_Button->get_gameObject(), s.dx, s.dy));
                // One frame for each step: without it the next Touch1 would replace this touch
                // before the input module had read it.
                Frame();
            }
            // Ends the case with a frame that has no touch, so the last touch of this case does
            // not run into the first of the next.
            SetTouches({});
            Frame();
            int clicks = 0;
            // Only the recorder's exact text counts. The comparison gives 0 or 1, so "two taps"
            // adds up to 2.
            for (const std::string& e : g_Events)
                clicks += e == "click B";
            EXPECT_EQ(clicks, c.clicks) << c.name;
            // Printed for the reader of the test output, for passing cases too; the result does
            // not depend on it.
            for (auto& l : Logs())
                printf("LOG %s\n", l.message.c_str());
            for (auto& e : g_Events)
                printf("EV %s\n", e.c_str());
        }
    }

    TEST_F(InputModuleTest, APressEntersThePressedStateAndALiftLeavesIt)
    {
        m_Button = MakeButton("B");
        Frame();
        EXPECT_FALSE(m_Button->get_isPointerDown());
        Touch1(kTouchPhaseBegan, ScreenOf(m_Button->get_gameObject()));
        Frame();
        EXPECT_TRUE(m_Button->get_isPointerDown());
        EXPECT_EQ(m_Button->get_currentSelectionState(), Selectable::SelectionState::Pressed);
        Touch1(kTouchPhaseEnded, ScreenOf(m_Button->get_gameObject()));
        Frame();
        EXPECT_FALSE(m_Button->get_isPointerDown());
        // Pressing selected it: a lifted finger has left, the selection stays.
        EXPECT_EQ(m_Button->get_currentSelectionState(), Selectable::SelectionState::Selected);
    }

    TEST_F(InputModuleTest, PointerEventsArriveInOrderAndAFingerLeavesWhenLifted)
    {
        Ref<GameObject> a = MakeUI("A", m_Canvas);
        Place(a, 0, 0, 100, 60);
        AddNative(a, "CanvasRenderer");
        Add<Image>(a, "Image");
        // Stops the test here if the script could not be added, since every expected entry comes
        // from it.
        ASSERT_TRUE(AddTestScript<PointerRecorder>(a, "PointerRecorder"));
        Frame();
        Touch1(kTouchPhaseBegan, ScreenOf(a));
        Frame();
        Touch1(kTouchPhaseMoved, ScreenOf(a, 10, 0));
        Frame();
        Touch1(kTouchPhaseEnded, ScreenOf(a, 10, 0));
        Frame();
        // The log is compared whole, so an extra event fails as well as a missing one. The slide
        // from 0 to 10 pixels stays inside and adds no entry, and the exit comes last, after the
        // click.
        const std::vector<std::string> expected = {"enter A", "down A", "up A", "click A", "exit A"};
        EXPECT_EQ(g_Events, expected);
    }
} // namespace input_tests

namespace input_tests
{
    // The names of what the event system's raycast finds at a screen point, first first.
    std::vector<std::string> HitsAt(Vector2 at)
    {
        // Asks the event system directly, with no touch and no input module involved. The
        // fixture's SetUp has added the system.
        Ref<EventSystem> system = EventSystem::get_current();
        std::vector<std::string> names;
        // A name that none of the objects has: the comparison fails with a readable text instead
        // of a call through null.
        if (!system)
            return {"no event system"};
        Ref<PointerEventData> data = xk::New<PointerEventData>(system);
        data->position = at;
        Ref<xk::List<RaycastResult>> results = xk::New<xk::List<RaycastResult>>();
        system->RaycastAll(data, results);
        for (int32_t i = 0; i < results->get_Count(); ++i)
            names.push_back(xk::test::Utf8(results->get_Item(i).get_gameObject()->get_name().raw()));
        return names;
    }

    // Offsets from the centre: Back covers -100 to 100 both ways, Front 0 to 100 across and -50 to
    // 50 up, Child -75 to -25 across and -25 to 25 up, Deaf -150 to 150 across and 70 to 90 up.
    TEST_F(InputModuleTest, RaycastHitsComeNearestFirst)
    {
        Ref<GameObject> back = MakeUI("Back", m_Canvas);
        Place(back, 0, 0, 200, 200);
        AddNative(back, "CanvasRenderer");
        Add<Image>(back, "Image");
        Ref<GameObject> front = MakeUI("Front", m_Canvas);
        Place(front, 50, 0, 100, 100);
        AddNative(front, "CanvasRenderer");
        Add<Image>(front, "Image");
        // Placed relative to Back, whose centre is the canvas's, so its numbers compare directly
        // with those of the others.
        Ref<GameObject> child = MakeUI("Child", back);
        Place(child, -50, 0, 50, 50);
        AddNative(child, "CanvasRenderer");
        Add<Image>(child, "Image");
        // Made last and so drawn over Back, yet it must neither appear in the hits nor hide Back
        // at 0, 80.
        Ref<GameObject> deaf = MakeUI("Deaf", m_Canvas);
        Place(deaf, 0, 80, 300, 20);
        AddNative(deaf, "CanvasRenderer");
        Add<Image>(deaf, "Image")->set_raycastTarget(false);
        Frame();
        Vector2 centre = ScreenOf(back);
        struct Case
        {
            float dx, dy;
            std::vector<std::string> hits;
        };
        // The point 0, 0 lies exactly on Front's left edge and still hits it. At 140, 80 there is
        // only Deaf, so the list is empty.
        const Case cases[] = {
            {0, 0, {"Front", "Back"}},   // drawn later: on top
            {-50, 0, {"Child", "Back"}}, // a child draws over its parent
            {-90, 90, {"Back"}},
            {0, 80, {"Back"}}, // over one that is not a raycast target: not hit
            {140, 80, {}},
            {101, 0, {}}, // just past the front's and back's right edges
        };
        for (const Case& c : cases)
            EXPECT_EQ(HitsAt(Vector2(centre.x + c.dx, centre.y + c.dy)), c.hits) << c.dx << "," << c.dy;
    }
} // namespace input_tests

namespace input_tests
{
    TEST_F(InputModuleTest, AStoredCallOfTheClickEventReachesItsBehaviour)
    {
        m_Button = MakeButton("B");
        // Has no image and is not under the canvas, so no touch lands on it: an entry with its
        // name can only come from the stored call.
        Ref<GameObject> listener = MakeUI("Listener");
        Ref<PointerRecorder> target = AddTestScript<PointerRecorder>(listener, "PointerRecorder");
        Ref<KolviEngine::Events::PersistentCall> call = xk::New<KolviEngine::Events::PersistentCall>();
        call->m_Target = target;
        // The method is given as text, which the compiler cannot check. It has to match the name
        // OnStoredCall is registered under above.
        call->m_MethodName = xk::NewStringUtf8("OnStoredCall");
        call->m_Mode = KolviEngine::Events::PersistentListenerMode::Void;
        // Goes straight into the event's stored list, beside the listener MakeButton added with
        // AddListener.
        m_Button->get_onClick()->m_PersistentCalls->m_Calls->Add(call);
        Frame();
        Touch1(kTouchPhaseBegan, ScreenOf(m_Button->get_gameObject()));
        Frame();
        Touch1(kTouchPhaseEnded, ScreenOf(m_Button->get_gameObject()));
        Frame();
        // The stored call runs first, although the button's own listener was added before it. One
        // tap gives each of them exactly once.
        const std::vector<std::string> expected = {"stored call Listener", "click B"};
        EXPECT_EQ(g_Events, expected);
    }
} // namespace input_tests
