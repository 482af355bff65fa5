// The managed immediate-mode GUI over the real internal calls and GUI state: key
// descriptions of Event.KeyboardEvent, event equality, the slider handler's press, drag
// and trough paging, and the layout groups' sizing and placement.
#include "KolviEngine/Event.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/GUILayoutUtility.h"
#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUISkin.h"
#include "KolviEngine/ScriptableObject.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/utf8.h"
#include "xk/icall.h"
#include "Modules/IMGUI/GUIControlIDs.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace managed_gui_tests
{
    using namespace KolviEngine;
    using namespace xk::literals;
    using xk::Ref;

    // Its OnGUI is registered below with a GUITargetAttribute of 1, for which
    // GetGUITargetAttrValue answers 2. The body is empty because only the method's metadata is
    // read. Asked for "Update", which it does not have, the same type gives -1.
    class SecondDisplayGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SecondDisplayGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI() {}
    };
    // A kind of GUI target of its own: only the GUI's own attribute class names displays.
    class OtherGUITargetAttribute : public KolviEngine::GUITargetAttribute
    {
        XK_CLASS(OtherGUITargetAttribute, KolviEngine::GUITargetAttribute)
    };
    // Two attributes sit on its OnGUI: the derived kind with 3 comes first, the GUI's own with 1
    // after it. The look-up must answer 2, the value that belongs to 1, so a match that also
    // accepted subclasses would stop at the wrong attribute and show here.
    class OwnTargetAfterAnotherGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OwnTargetAfterAnotherGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI() {}
    };
    // Registered as virtual with a target of 2, which answers 4. Together with 1 answering 2 this
    // fits one bit per display, 1 << index.
    class BaseTargetGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BaseTargetGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI() {}
    };
    // Its registration lists OnGUI as virtual but gives it no attribute, so the 4 expected for
    // this class can only come from BaseTargetGUI's method. An attribute added here would leave
    // the inheritance rule untested.
    class OverridingGUI : public BaseTargetGUI
    {
        XK_CLASS(OverridingGUI, BaseTargetGUI)
      public:
        void OnGUI() {}
    };
    // A control's state with initial values of its own.
    class CountingState : public System::Object
    {
        XK_CLASS(CountingState, System::Object)
      public:
        int32_t count = 0;
        // The member initialiser gives 0 and only this constructor gives 7, so a state object that
        // was allocated without running its constructor is told apart by its count.
        void ctor() { count = 7; }
    };
    // Without an attribute the look-up answers -1, as it does for a missing method or a null type.
    // The class is also the quiet case of the behaviour calls: an OnGUI that does nothing reports
    // 0 and logs nothing.
    class AnyDisplayGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AnyDisplayGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI() {}
    };

    // A layout group of a kind the layout does not know, which sets itself up in its own
    // constructor.
    class SpacedGroup : public KolviEngine::GUILayoutGroup
    {
        XK_CLASS(SpacedGroup, KolviEngine::GUILayoutGroup)
      public:
        void ctor()
        {
            // The base constructor goes first, so that the two values set after it are the ones
            // that remain. The test reads them as proof that this constructor ran, and the
            // existing, empty entries list as proof that the group's own part was set up as well.
            GUILayoutGroup::ctor();
            spacing = 7;
            isVertical = false;
        }
    };

    // OnGUI bodies of the behaviour GUI call's cases: whether they use the event, then
    // whether they leave through GUIUtility.ExitGUI or another exception.
    class UsingGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(UsingGUI, KolviEngine::MonoBehaviour)
      public:
        // The behaviour call reports this use as 1.
        void OnGUI() { Event::get_current()->Use(); }
    };
    class ExitingAfterUseGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ExitingAfterUseGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI()
        {
            // The exit unwinds the method but does not take the use back, so the call still
            // reports 1.
            Event::get_current()->Use();
            GUIUtility::ExitGUI();
        }
    };
    class ExitingGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ExitingGUI, KolviEngine::MonoBehaviour)
      public:
        // Leaves without touching the event: an exit alone does not count as a use, so the call
        // reports 0.
        void OnGUI() { GUIUtility::ExitGUI(); }
    };
    class FailingAfterUseGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FailingAfterUseGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI()
        {
            // The event is used first on purpose. After ExitGUI the same use is reported as 1;
            // after an ordinary exception the call has to answer 0 in spite of it, and without
            // this line the two rules would look alike.
            Event::get_current()->Use();
            xk::Throw(xk::New<System::InvalidOperationException>(u"OnGUI failed"_s));
        }
    };
} // namespace managed_gui_tests

// clang-format off
XK_BEGIN_CLASS(managed_gui_tests::SecondDisplayGUI, "ManagedGUITests.dll", "", "SecondDisplayGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private, XK_ATTRS(XK_ATTR(KolviEngine::GUITargetAttribute, 1)))
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::OtherGUITargetAttribute, "ManagedGUITests.dll", "", "OtherGUITargetAttribute", xk::TA_Public)
    XK_CTOR_SIG(void(int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::OwnTargetAfterAnotherGUI, "ManagedGUITests.dll", "", "OwnTargetAfterAnotherGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private, XK_ATTRS(XK_ATTR(managed_gui_tests::OtherGUITargetAttribute, 3), XK_ATTR(KolviEngine::GUITargetAttribute, 1)))
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::BaseTargetGUI, "ManagedGUITests.dll", "", "BaseTargetGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Public | xk::MA_Virtual, XK_ATTRS(XK_ATTR(KolviEngine::GUITargetAttribute, 2)))
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::OverridingGUI, "ManagedGUITests.dll", "", "OverridingGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::CountingState, "ManagedGUITests.dll", "", "CountingState", xk::TA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::AnyDisplayGUI, "ManagedGUITests.dll", "", "AnyDisplayGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::SpacedGroup, "ManagedGUITests.dll", "", "SpacedGroup", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::UsingGUI, "ManagedGUITests.dll", "", "UsingGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::ExitingAfterUseGUI, "ManagedGUITests.dll", "", "ExitingAfterUseGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::ExitingGUI, "ManagedGUITests.dll", "", "ExitingGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(managed_gui_tests::FailingAfterUseGUI, "ManagedGUITests.dll", "", "FailingAfterUseGUI", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace managed_gui_tests
{

    // Puts a test in the position of code running inside an OnGUI call of display 0: runtime and
    // internal calls up, GUI states created, a current event, and a control ID list the test can
    // read. Tests then replace the event with SetEvent and call the managed controls directly.
    // What one step leaves in the GUI state, such as the hot control, is seen by the next, and
    // many tests rely on that.
    class ManagedGUITest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            RegisterDebugBindings();
            RegisterObjectBindings();
            RegisterValueWrapperBindings();
            RegisterTimeBindings();
            RegisterIMGUIInternalCalls();
            RegisterAllInternalCalls();
            ScriptingRuntime::OpenAssembly("KolviEngine.IMGUIModule.dll");
            CreateGUIStates();
            // The display is pushed once its state exists. The managed master event is a static
            // and outlives a test, so it is cleared before a master event is made current; one
            // left from earlier states would otherwise still be around.
            PushGUIDisplay(0);
            Event::s_MasterEvent = nullptr;
            Event::Internal_MakeMasterEventCurrent(0);
            GUIState& state = GetGUIState();
            // A depth of 1 stands for being inside a GUI call; at 0 the skin and the controls
            // throw ArgumentException. Control IDs are handed out from the list set here, so the
            // fixture's own list lets tests count the entries and rewind them.
            state.onGUIDepth = 1;
            state.currentObjectState = &m_IDs;
            SetEvent(InputEvent::kRepaint, 0, 0);
        }
        void TearDown() override
        {
            // Roughly the reverse of SetUp: the hot control is released and the managed references
            // to the event are dropped while the native states still exist, then the display is
            // popped, and only then are the states destroyed. The runtime goes last.
            GetSharedGUIState().hotControl = 0;
            Event::s_Current = nullptr;
            Event::s_MasterEvent = nullptr;
            PopGUIDisplay();
            DestroyGUIStates();
            ScriptingTest::TearDown();
        }

        // The current event, its position in the GUI's coordinates (no clip pushed).
        void SetEvent(InputEvent::Type type, float x, float y)
        {
            // Writes straight into the native event. Type and position are replaced and the delta
            // is zeroed, but key code and flags keep what the last step left there, so a test that
            // needs a key, modifiers or a wheel delta sets them after this call. The clip's
            // BeginOnGUI comes last so that it works from the new position.
            GUIState& state = GetGUIState();
            state.event->type = type;
            state.event->mousePosition[0] = x;
            state.event->mousePosition[1] = y;
            state.event->delta[0] = state.event->delta[1] = 0;
            GUIClip::BeginOnGUI(state);
        }

        Ref<GUIStyle> Style(float fixedWidth, float fixedHeight)
        {
            // A size of 0 leaves that direction unfixed: layout entries given Style(0, 0) keep the
            // widths they were made with. Margins, padding and names are set by the tests that
            // need them.
            Ref<GUIStyle> style = xk::New<GUIStyle>();
            style->set_fixedWidth(fixedWidth);
            style->set_fixedHeight(fixedHeight);
            return style;
        }

        // The GUI state holds only a pointer to this list. TearDown destroys the states before the
        // fixture's members go, so the pointer does not outlive the list.
        ControlIDList m_IDs;
    };

    TEST_F(ManagedGUITest, KeyboardEventReadsModifiersAndKeyNames)
    {
        struct Case
        {
            const char16_t* key;
            int32_t modifiers;
            int32_t keyCode;
            char16_t character;
        };
        // The prefixes map to bits: # is 1, ^ is 2, & is 4 and % is 8, so "#%&^x" gives 15 in
        // whatever order they stand. "a" carries its character but "^a" does not, while "&return"
        // keeps its newline. Names such as "f5", "page up" and "LEFT" add 64; "#UpArrow" reaches
        // key code 273 with only the 1 of its prefix. Case does not matter for "LEFT".
        const Case cases[] = {
            {u"^a", 2, 97, 0},
            {u"a", 0, 97, u'a'},
            {u"#%&^x", 1 | 8 | 4 | 2, 120, 0},
            {u"", 0, 0, 0},
            {u"return", 0, 13, u'\n'},
            {u"&return", 4, 13, u'\n'},
            {u"f5", 64, 286, 0},
            {u"[+]", 0, 270, u'+'},
            {u"[enter]", 0, 271, u'\n'},
            {u"page up", 64, 280, 0},
            {u"pgdown", 64, 281, 0},
            {u"LEFT", 64, 276, 0},
            {u"tab", 0, 9, 0},
            {u"space", 0, 32, u' '},
            {u"Escape", 0, 27, 0},
            {u"#UpArrow", 1, 273, 0},
            // A modifier character after the key starts belongs to the key's name.
            {u"x^", 0, 0, 0},
        };
        for (const Case& c : cases)
        {
            Ref<Event> e =
                Event::KeyboardEvent(xk::NewString(c.key, int32_t(std::char_traits<char16_t>::length(c.key))));
            const std::u16string key(c.key);
            // Holds for the empty and the unknown key too: KeyboardEvent hands back a key-down
            // event with key code 0 instead of failing, so callers cannot tell a bad name by a
            // null.
            EXPECT_EQ(EventType::KeyDown, e->get_rawType()) << std::string(key.begin(), key.end());
            EXPECT_EQ(c.modifiers, int32_t(e->get_modifiers())) << std::string(key.begin(), key.end());
            EXPECT_EQ(c.keyCode, int32_t(e->get_keyCode())) << std::string(key.begin(), key.end());
            EXPECT_EQ(c.character, e->get_character()) << std::string(key.begin(), key.end());
        }
        // Checked after the loop, so exactly one of the keys above may have produced this message.
        // In "x^" the prefix scan has ended at the x, which makes the whole of "x^" the name.
        EXPECT_EQ(1, CountLogsContaining("Unable to find key name that matches 'x^'"));
    }

    // Scripts catch the GUI's exit by its class name; the dispatcher knows it also inside the
    // wrapper a reflection call puts around it.
    // Scripts and the native core reach these members by name.
    TEST_F(ManagedGUITest, GroupAndScrollViewMembersGoByTheirOwnNames)
    {
        xk::ClassInfo* gui = xk::ClassOf<GUI>();
        // The field goes by scrollViewStates, without the s_ prefix other statics here carry. Both
        // directions are checked, so a rename fails even if the old name were kept beside the new
        // one.
        EXPECT_NE(xk_class_get_field(gui, "scrollViewStates"), nullptr);
        EXPECT_EQ(xk_class_get_field(gui, "s_ScrollViewStates"), nullptr);
        // Name and argument count together pick the method, so adding or dropping a parameter
        // breaks a look-up just as a rename does.
        const struct
        {
            const char* name;
            int32_t arguments;
        } members[] = {{"BeginGroup", 3}, {"BeginGroup_Offset", 4}, {"EndGroup", 0}, {"CallWindowDelegate", 8}};
        for (const auto& m : members)
            EXPECT_NE(xk_class_find_method(gui, m.name, m.arguments, 0, nullptr), nullptr) << m.name;
        // Two forms of BeginGroup that differ in their arguments exist, but only the
        // three-argument one may answer to the plain name.
        EXPECT_EQ(xk_class_find_method(gui, "BeginGroup", 4, 0, nullptr), nullptr)
            << "the offset form is BeginGroup_Offset";
    }

    TEST_F(ManagedGUITest, TheGUIsExitIsAGUIExitException)
    {
        // Starts null, so that an ExitGUI which returned normally is caught by the ASSERT below
        // and not dereferenced.
        Ref<System::Exception> thrown;
        try
        {
            GUIUtility::ExitGUI();
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            thrown = e.get();
        }
        ASSERT_TRUE(thrown.raw() != nullptr);
        // The exception is caught as the base class, so its real class is read from the object.
        // Name and namespace are compared as text because that is what a script's catch clause
        // binds to.
        EXPECT_EQ(xk::Utf8Of(thrown->GetType()->get_Name()), "GUIExitException");
        EXPECT_EQ(xk::Utf8Of(thrown->GetType()->get_Namespace()), "KolviEngine");
        EXPECT_TRUE(GUIUtility::IsExitGUIException(thrown));
        // A plain exception must not pass as an exit, or errors thrown by scripts would be
        // swallowed in silence.
        EXPECT_FALSE(GUIUtility::IsExitGUIException(xk::New<System::Exception>()));
    }

    TEST_F(ManagedGUITest, KeyEventsHashAndCompareByKeyAndModifiers)
    {
        Ref<Event> a = Event::KeyboardEvent(u"#return"_s);
        // The product binds tighter than the or: 13 * 37 = 481, and 481 | 1 is 481 again because
        // the lowest bit is already set. The Shift bit therefore leaves no trace in this
        // particular hash.
        EXPECT_EQ(13 * 37 | 1, a->GetHashCode());
        Ref<Event> b = Event::KeyboardEvent(u"#return"_s);
        // 32 is Caps Lock. It is left out of the comparison, so 1 | 32 equals the plain Shift of
        // the first event, while the event without Shift below differs.
        b->set_modifiers(EventModifiers(1 | 32));
        EXPECT_TRUE(a->Equals(Ref<System::Object>(b)));
        Ref<Event> c = Event::KeyboardEvent(u"return"_s);
        EXPECT_FALSE(a->Equals(Ref<System::Object>(c)));
        Ref<Event> fresh = xk::New<Event>();
        EXPECT_EQ(EventType::Ignore, fresh->get_rawType());
        fresh->set_type(EventType::Repaint);
        Ref<Event> other = xk::New<Event>();
        other->set_type(EventType::Repaint);
        // Both events are new and have the same type, yet they are unequal: having the same type
        // is not enough outside key events.
        EXPECT_FALSE(fresh->Equals(Ref<System::Object>(other)));
        EXPECT_EQ(u""_s, fresh->get_commandName());
        fresh->set_type(EventType(-3));
        // A type outside the named values is stored and read back as it is, with no clamping.
        EXPECT_EQ(-3, int32_t(fresh->get_rawType()));
    }

    TEST_F(ManagedGUITest, ASliderFollowsTheDragFromWhereItBegan)
    {
        // 200 track pixels (210 less a 10-pixel thumb) for 0..100: 2 pixels a unit.
        const Rect track(0, 0, 210, 20);
        // Only the thumb has a fixed width. Its 10 pixels are taken off the 210 of the track,
        // which leaves the 200 that the table's numbers are built on.
        Ref<GUIStyle> slider = Style(0, 0), thumb = Style(10, 0);
        struct Step
        {
            InputEvent::Type type;
            float x;
            float value;  // the value handed in
            float expect; // the value handed back
        };
        struct Case
        {
            const char* name;
            float start, end, size;
            std::vector<Step> steps;
        };
        // The third step of "drag" hands in 70 and expects 50, which shows that a drag counts from
        // the press and not from the value handed in. "jump" presses at 155: less half a thumb
        // that is pixel 150, value 75; 20 pixels further give 85. "page" adds 0.9 * 10 = 9 to 0,
        // and "clamped" would reach 85 + 9 = 94 but stops at 100 - 10 = 90.
        const Case cases[] = {
            // On the thumb (at 50: pixels 100..110): the drag moves 20 units per 40 pixels
            // and going back to the press gives the start value again.
            {"drag",
             0,
             100,
             0,
             {{InputEvent::kMouseDown, 105, 50, 50},
              {InputEvent::kMouseDrag, 145, 50, 70},
              {InputEvent::kMouseDrag, 105, 70, 50},
              {InputEvent::kMouseUp, 105, 50, 50}}},
            // Reversed: dragging right lowers the value.
            {"reversed", 100, 0, 0, {{InputEvent::kMouseDown, 105, 50, 50}, {InputEvent::kMouseDrag, 145, 50, 30}}},
            // Off the thumb, a slider jumps its thumb's centre to the press.
            {"jump", 0, 100, 0, {{InputEvent::kMouseDown, 155, 0, 75}, {InputEvent::kMouseDrag, 175, 75, 85}}},
            // A scrollbar of size 10 pages by 0.9 of its size and stays inside 0..90.
            {"page", 0, 100, 10, {{InputEvent::kMouseDown, 200, 0, 9}, {InputEvent::kMouseUp, 200, 9, 9}}},
            {"clamped", 0, 100, 10, {{InputEvent::kMouseDown, 205, 85, 90}}},
            // An empty slider and a press outside do nothing.
            {"empty", 50, 50, 0, {{InputEvent::kMouseDown, 105, 50, 50}}},
            {"outside", 0, 100, 0, {{InputEvent::kMouseDown, 105, 50, 50}, {InputEvent::kMouseDrag, 145, 50, 50}}},
            // A layout event hands the value back unchanged.
            {"layout", 0, 100, 0, {{InputEvent::kLayout, 105, 42, 42}}},
        };
        int32_t id = 100;
        for (const Case& c : cases)
        {
            // A new ID for each case, so that whatever was stored under the ID of one slider
            // cannot be picked up by the next.
            ++id;
            for (const Step& s : c.steps)
            {
                // The track is 20 high: 10 lies in its middle and 40 below it, which is what makes
                // the "outside" case miss.
                const float y = std::string(c.name) == "outside" ? 40.0f : 10.0f;
                SetEvent(s.type, s.x, y);
                // Built anew for each step, as a control is in each event. What ties a drag to its
                // press must therefore live outside the handler and be found again by the ID.
                SliderHandler handler{track, s.value, c.size, c.start, c.end, slider, thumb, true, id};
                EXPECT_NEAR(s.expect, handler.Handle(), 1e-4f) << c.name << " at " << s.x;
            }
            // Some cases end on a press or a drag without a release and would leave their slider
            // as the hot control for the next case.
            GetSharedGUIState().hotControl = 0;
        }
        // Without a thumb style the handler is inert.
        SetEvent(InputEvent::kMouseDown, 105, 10);
        // The press lies inside the track, so only the null thumb style can be the reason that the
        // value stays 50 and no hot control is taken.
        SliderHandler inert{track, 50, 0, 0, 100, slider, nullptr, true, 999};
        EXPECT_EQ(50, inert.Handle());
        EXPECT_EQ(0, GetSharedGUIState().hotControl);
    }

    // A button answers true only in the event that completes a click inside it (a release
    // outside completes nothing and leaves the changed flag alone) or that activates it from
    // the keyboard without Shift, Control, Alt or Command (Caps Lock does not count); a toggle
    // hands back its flipped value in those events and its own value in every other.
    TEST_F(ManagedGUITest, ButtonsAndTogglesAnswerOnlyACompletedClickOrKey)
    {
        // Covers x from 10 to 90 and y from 10 to 30. The steps use y = 20 throughout, so x alone
        // decides: 20, 30 and 40 are inside, 200 is outside. Key steps have x = 0, outside as
        // well, which shows that the keyboard path does not ask where the mouse is.
        const Rect position(10, 10, 80, 20);
        const int32_t id = 4242;
        constexpr uint8_t kShift = 1, kCommand = 8, kCapsLock = 32;
        struct Step
        {
            const char* what;
            InputEvent::Type type;
            float x;
            uint16_t key;
            uint8_t modifiers;
            bool keyboardFocus;
            bool clicked; // a button's answer; a toggle from on answers !clicked
            bool changed;
            bool held; // the control is the hot control afterwards
        };
        // The order matters, since the hot control carries over from row to row. "release inside"
        // counts only because "press again" took the control, while "release not held" at the same
        // spot does nothing. The keyboard rows neither need nor take the hot control. The last
        // rows leave nothing held, so the second pass, for the toggle, starts as the first did.
        const Step steps[] = {
            {"press inside", InputEvent::kMouseDown, 20, 0, 0, false, false, false, true},
            {"drag away", InputEvent::kMouseDrag, 200, 0, 0, false, false, false, true},
            {"release outside", InputEvent::kMouseUp, 200, 0, 0, false, false, false, false},
            {"press again", InputEvent::kMouseDown, 30, 0, 0, false, false, false, true},
            {"release inside", InputEvent::kMouseUp, 40, 0, 0, false, true, true, false},
            {"release not held", InputEvent::kMouseUp, 40, 0, 0, false, false, false, false},
            {"press outside", InputEvent::kMouseDown, 200, 0, 0, false, false, false, false},
            {"space", InputEvent::kKeyDown, 0, 32, 0, true, true, true, false},
            {"return", InputEvent::kKeyDown, 0, 13, 0, true, true, true, false},
            {"keypad enter with caps lock", InputEvent::kKeyDown, 0, 271, kCapsLock, true, true, true, false},
            {"shift return", InputEvent::kKeyDown, 0, 13, kShift, true, false, false, false},
            {"command space", InputEvent::kKeyDown, 0, 32, kCommand, true, false, false, false},
            {"space without focus", InputEvent::kKeyDown, 0, 32, 0, false, false, false, false},
            {"another key", InputEvent::kKeyDown, 0, 97, 0, true, false, false, false},
            {"layout", InputEvent::kLayout, 20, 0, 0, true, false, false, false},
        };
        Ref<GUIStyle> style = Style(0, 0);
        Ref<GUIContent> content = GUIContent::Temp(u"OK"_s);
        for (bool toggle : {false, true})
        {
            for (const Step& s : steps)
            {
                SCOPED_TRACE(std::string(toggle ? "toggle: " : "button: ") + s.what);
                SetEvent(s.type, s.x, 20);
                GUIState& state = GetGUIState();
                // SetEvent leaves key and modifiers alone, so they are written in every step;
                // otherwise a key row would leak into the rows after it.
                state.event->keyCode = s.key;
                state.event->flags = s.modifiers;
                GUIUtility::set_keyboardControl(s.keyboardFocus ? id : 0);
                // Controls only ever raise this flag here, so it is lowered before each step; what
                // is read below then belongs to this one call.
                GUI::set_changed(false);
                // The toggle is always told that it is on. It answers false, the flipped value, in
                // the clicking rows and true in the others, which is why the expected answer below
                // is the negated one.
                const bool answer = toggle ? GUI::DoToggle(position, id, true, content, style)
                                           : GUI::DoButton(position, id, content, style);
                EXPECT_EQ(toggle ? !s.clicked : s.clicked, answer);
                EXPECT_EQ(s.changed, GUI::get_changed());
                EXPECT_EQ(s.held, GetSharedGUIState().hotControl == id);
            }
            GUIUtility::set_keyboardControl(0);
        }
    }

    // Outside a GUI call the skin and the controls refuse; a box takes its control ID in
    // every event, drawn or not, so later controls keep theirs; drawing a null texture warns
    // once per call, and only in the repaint event; the control hints stay fixed and distinct.
    TEST_F(ManagedGUITest, ControlsCheckTheirCallAndKeepTheirIDsSteady)
    {
        const Rect position(0, 0, 50, 20);
        Ref<GUIStyle> style = Style(0, 0);
        Ref<GUIContent> content = GUIContent::Temp(u"x"_s);
        GUIState& state = GetGUIState();
        state.onGUIDepth = 0;
        // The calls are wrapped in functions so that each runs inside its own EXPECT_THROW.
        // Objects they need were made above, which leaves the depth of 0 as the reason for the
        // exception.
        const std::vector<std::pair<const char*, std::function<void()>>> outside = {
            {"skin get", [] { GUI::get_skin(); }},
            {"skin set", [] { GUI::set_skin(nullptr); }},
            {"box", [&] { GUI::Box(position, content, style); }},
            {"button", [&] { GUI::DoButton(position, 1, content, style); }},
            {"toggle", [&] { GUI::Toggle(position, false, content, style); }},
            {"texture", [&] { GUI::DrawTexture(position, Ref<Texture>()); }},
        };
        for (const auto& [what, call] : outside)
            EXPECT_THROW(call(), xk::Thrown<System::ArgumentException>) << what;
        state.onGUIDepth = 1;

        // Beginning the list anew starts handing out IDs from the front. The box takes the first
        // entry, and the ID fetched after it stands for a later control in the same window.
        SetEvent(InputEvent::kLayout, 10, 10);
        m_IDs.BeginOnGUI();
        GUI::Box(position, content, style);
        EXPECT_EQ(1u, m_IDs.entries.size());
        const int32_t after = GUIUtility::GetControlID(FocusType::Passive);
        // In these events the box draws nothing. If it skipped its ID for that reason, the next
        // GetControlID would get the box's place and differ from the one of the layout event, and
        // a control held by its ID would change identity between events.
        for (InputEvent::Type type : {InputEvent::kMouseDown, InputEvent::kMouseUp, InputEvent::kKeyDown})
        {
            SetEvent(type, 10, 10);
            m_IDs.BeginOnGUI();
            GUI::Box(position, content, style);
            EXPECT_EQ(after, GUIUtility::GetControlID(FocusType::Passive)) << int(type);
        }

        const char* warning = "null texture passed to GUI.DrawTexture";
        SetEvent(InputEvent::kLayout, 0, 0);
        GUI::DrawTexture(position, Ref<Texture>());
        // The log count runs on through the test: 0 after the layout event, then 2 after two
        // repaint calls, one for each overload.
        EXPECT_EQ(0, CountLogsContaining(warning));
        SetEvent(InputEvent::kRepaint, 0, 0);
        GUI::DrawTexture(position, Ref<Texture>());
        GUI::DrawTexture(position, Ref<Texture>(), ScaleMode::ScaleToFit, true, 0, Color(1, 1, 1, 1), 2, 3);
        EXPECT_EQ(2, CountLogsContaining(warning));

        // The static constructor is run by hand twice to show that the hints come out the same
        // each time. IDs are derived from hints, so a hint that changed would move the IDs of its
        // controls.
        GUI::cctor();
        const std::vector<int32_t> hints = {GUI::boxHint,       GUI::buttonHint, GUI::repeatButtonHint,
                                            GUI::toggleHint,    GUI::sliderHint, GUI::beginGroupHint,
                                            GUI::scrollViewHint};
        GUI::cctor();
        EXPECT_EQ(hints, (std::vector<int32_t>{GUI::boxHint, GUI::buttonHint, GUI::repeatButtonHint, GUI::toggleHint,
                                               GUI::sliderHint, GUI::beginGroupHint, GUI::scrollViewHint}));
        std::vector<int32_t> sorted = hints;
        std::sort(sorted.begin(), sorted.end());
        // In a sorted list equal values stand next to each other, so finding no equal neighbours
        // means that the seven hints all differ.
        EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
    }

    // A label registers its tooltip only in the repaint event, only when there is one, and
    // only while the mouse is over both the label and the visible part of its clip.
    // A pushed clip is cut to the one around it and seen in its own coordinates.
    TEST_F(ManagedGUITest, APushedClipIsSeenInItsOwnCoordinatesUntilItIsPopped)
    {
        SetEvent(InputEvent::kRepaint, 0, 0);
        const Rect outer = KolviEngine::GUIClip::get_visibleRect();
        KolviEngine::GUIClip::Push(Rect(10, 20, 50, 40), Vector2(0, 0), Vector2(0, 0), false);
        // In the first clip's coordinates this one spans x 40 to 70 and y 30 to 60. The first clip
        // ends at 50 and 40 there, so 10 by 10 remains. Had the rectangle been taken in screen
        // coordinates, the cut would have come out at 20 by 30.
        KolviEngine::GUIClip::Internal_Push(Rect(40, 30, 30, 30), Vector2(0, 0), Vector2(0, 0), false);
        const Rect inner = KolviEngine::GUIClip::get_visibleRect();
        EXPECT_FLOAT_EQ(inner.get_width(), 10.0f) << "cut to the enclosing clip's right edge";
        EXPECT_FLOAT_EQ(inner.get_height(), 10.0f) << "cut to the enclosing clip's bottom edge";
        // Popping the inner clip must bring back the first one at its full size of 50 by 40; the
        // second pop brings back the rectangle seen before any push.
        KolviEngine::GUIClip::Pop();
        const Rect middle = KolviEngine::GUIClip::get_visibleRect();
        EXPECT_FLOAT_EQ(middle.get_width(), 50.0f);
        EXPECT_FLOAT_EQ(middle.get_height(), 40.0f);
        KolviEngine::GUIClip::Pop();
        EXPECT_FLOAT_EQ(KolviEngine::GUIClip::get_visibleRect().get_width(), outer.get_width());
    }

    TEST_F(ManagedGUITest, ALabelRegistersItsTooltipOnlyWhereItIsSeenUnderTheMouse)
    {
        struct Case
        {
            const char* what;
            InputEvent::Type type;
            const char16_t* tooltip; // null: none
            float x;
            bool clipped; // under a clip 20 wide
            bool registered;
        };
        // The label spans x 10 to 60 and y 10 to 30, and the mouse is at y = 15. So 30 is over it
        // and 80 is beside it. The clip is 20 wide, which hides the label at 30 but shows it at
        // 15: being over the label is not enough when that part is cut away.
        const Case cases[] = {
            {"over it", InputEvent::kRepaint, u"tip", 30, false, true},
            {"an empty tooltip", InputEvent::kRepaint, u"", 30, false, false},
            {"no tooltip", InputEvent::kRepaint, nullptr, 30, false, false},
            {"beside it", InputEvent::kRepaint, u"tip", 80, false, false},
            {"over it but clipped away", InputEvent::kRepaint, u"tip", 30, true, false},
            {"over it in the clip", InputEvent::kRepaint, u"tip", 15, true, true},
            {"a layout event", InputEvent::kLayout, u"tip", 30, false, false},
        };
        const Rect position(10, 10, 50, 20);
        Ref<GUIStyle> style = Style(0, 0);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            SetEvent(c.type, c.x, 15);
            GUIState& state = GetGUIState();
            // The tooltip stays in the state until something replaces it, so it is dropped first;
            // a tooltip found afterwards was registered by this case.
            state.mouseTooltip.reset();
            Ref<System::String> tooltip;
            if (c.tooltip != nullptr)
                tooltip = xk::NewString(c.tooltip, int32_t(std::char_traits<char16_t>::length(c.tooltip)));
            Ref<GUIContent> content = xk::New<GUIContent>(u"label"_s, Ref<Texture>(), tooltip);
            if (c.clipped)
                KolviEngine::GUIClip::Push(Rect(0, 0, 20, 40), Vector2(0, 0), Vector2(0, 0), false);
            GUI::Label(position, content, style);
            // Popped before the checks: a failing ASSERT_EQ returns at once and would leave the
            // clip on the stack.
            if (c.clipped)
                KolviEngine::GUIClip::Internal_Pop();
            // An ASSERT and not an EXPECT, because the next check dereferences the pointer.
            ASSERT_EQ(c.registered, state.mouseTooltip != nullptr);
            if (c.registered)
            {
                EXPECT_TRUE(*state.mouseTooltip == u"tip");
            }
        }
    }

    // A repeat button is true while it is held with the mouse over it (in repaint) and in the
    // release over it; a press takes the hot control and answers false.
    TEST_F(ManagedGUITest, ARepeatButtonIsTrueWhileHeldOverIt)
    {
        const Rect position(10, 10, 50, 20);
        Ref<GUIStyle> style = Style(0, 0);
        Ref<GUIContent> content = GUIContent::Temp(u"+"_s);
        struct Step
        {
            const char* what;
            InputEvent::Type type;
            float x;
            bool answer;
            bool held;
        };
        // The rows form one sequence around the hot control. A press only takes it and answers
        // false. After that repaint answers by position, true at 20 and false at 90, and moving
        // off the button does not give up the hold. The release gives it up and answers true once
        // more, and the same repaint at 20 is false from then on.
        const Step steps[] = {
            {"layout", InputEvent::kLayout, 20, false, false},
            {"press inside", InputEvent::kMouseDown, 20, false, true},
            {"repaint held inside", InputEvent::kRepaint, 20, true, true},
            {"repaint held outside", InputEvent::kRepaint, 90, false, true},
            {"drag", InputEvent::kMouseDrag, 20, false, true},
            {"release inside", InputEvent::kMouseUp, 20, true, false},
            {"repaint released", InputEvent::kRepaint, 20, false, false},
            {"press outside", InputEvent::kMouseDown, 90, false, false},
            {"release not held", InputEvent::kMouseUp, 20, false, false},
        };
        for (const Step& s : steps)
        {
            SCOPED_TRACE(s.what);
            SetEvent(s.type, s.x, 20);
            // The button takes its own ID from the list, so the list is rewound in every step.
            // Without this each step would get another ID and the button would not recognise the
            // hot control it took at the press.
            m_IDs.BeginOnGUI();
            EXPECT_EQ(s.answer, GUI::DoRepeatButton(position, content, style, FocusType::Passive));
            // The button's ID is not known here, so being held is read as any hot control at all;
            // this is the only control in the test.
            EXPECT_EQ(s.held, GetSharedGUIState().hotControl != 0);
        }
    }

    TEST_F(ManagedGUITest, LayoutGroupsCollapseMarginsAndShareSpareWidth)
    {
        Ref<GUIStyle> first = Style(0, 0), second = Style(0, 0);
        // The two margins that face each other differ, 4 and 6, so that taking the larger (6), the
        // smaller or the sum (10) each give another width. The spacing of 2 is added on top of the
        // collapsed margin.
        first->get_margin()->set_right(4);
        second->get_margin()->set_left(6);
        Ref<GUILayoutGroup> row = xk::New<GUILayoutGroup>();
        row->isVertical = false;
        row->spacing = 2;
        row->Add(xk::New<GUILayoutEntry>(50.0f, 50.0f, 10.0f, 10.0f, first));
        row->Add(xk::New<GUILayoutEntry>(50.0f, 100.0f, 10.0f, 10.0f, second));
        // Neither stretches: the spare width stays empty.
        row->entries->get_Item(0)->stretchWidth = row->entries->get_Item(1)->stretchWidth = 0;
        row->CalcWidth();
        // 50 + 2 + max(4, 6) + 50 .. 100; the outer margins go to the group (no style).
        EXPECT_FLOAT_EQ(108, row->minWidth);
        EXPECT_FLOAT_EQ(158, row->maxWidth);
        EXPECT_EQ(0, row->get_marginLeft());
        EXPECT_EQ(0, row->get_marginRight());
        // The group may take 300 but its children ask for 158 at most. Each gets its maximum and
        // the remaining 142 are left over, because nothing stretches.
        row->SetHorizontal(0, 300);
        Ref<GUILayoutEntry> a = row->entries->get_Item(0), b = row->entries->get_Item(1);
        EXPECT_FLOAT_EQ(0, a->rect.get_x());
        EXPECT_FLOAT_EQ(50, a->rect.get_width());
        // Placed 2 + 6 = 8 apart, the second at its maximum.
        EXPECT_FLOAT_EQ(58, b->rect.get_x());
        EXPECT_FLOAT_EQ(100, b->rect.get_width());

        // Stretching children share the spare width: (300 - 150) / 2 more each.
        Ref<GUILayoutGroup> stretch = xk::New<GUILayoutGroup>();
        stretch->isVertical = false;
        for (int i = 0; i < 2; ++i)
        {
            Ref<GUILayoutEntry> e = xk::New<GUILayoutEntry>(50.0f, i == 0 ? 50.0f : 100.0f, 10.0f, 10.0f, nullptr);
            e->stretchWidth = 1;
            stretch->Add(e);
        }
        stretch->CalcWidth();
        stretch->SetHorizontal(0, 300);
        // The maxima add up to 150, which leaves 150 to share. With a stretch of 1 out of 2 each
        // child gets 75 on top of its own maximum: 50 + 75 = 125 and 100 + 75 = 175.
        EXPECT_FLOAT_EQ(125, stretch->entries->get_Item(0)->rect.get_width());
        EXPECT_FLOAT_EQ(175, stretch->entries->get_Item(1)->rect.get_width());

        // Stacked children land on whole pixels, ties to even, from the unrounded sums.
        Ref<GUILayoutGroup> column = xk::New<GUILayoutGroup>();
        for (float h : {2.5f, 1.0f, 1.0f})
            column->Add(xk::New<GUILayoutEntry>(10.0f, 10.0f, h, h, nullptr));
        // Widths are calculated and set before heights, as the height of an entry can depend on
        // the width it was given, for wrapped text for instance.
        column->CalcWidth();
        column->SetHorizontal(0, 10);
        column->CalcHeight();
        column->SetVertical(0, 100);
        EXPECT_FLOAT_EQ(0, column->entries->get_Item(0)->rect.get_y());
        EXPECT_FLOAT_EQ(2, column->entries->get_Item(0)->rect.get_height());
        // The exact tops are 0, 2.5 and 3.5, which round to 0, 2 and 4. Adding up rounded values
        // would put the third child at 3, so the rounding must come after the sum.
        EXPECT_FLOAT_EQ(2, column->entries->get_Item(1)->rect.get_y());
        EXPECT_FLOAT_EQ(4, column->entries->get_Item(2)->rect.get_y());
    }

    // A group's own options and style against its children: a maximum width stops it
    // stretching (else its stretch adds up from what it had); a height option keeps a
    // style-less group's children's outer margins as padding; a style takes the larger of
    // each padding and outer margin; a fixed height word-wraps nothing; a view scrolling
    // sideways asks for at most 32 unless given a minimum, and scrolls when squeezed.
    TEST_F(ManagedGUITest, GroupOptionsStylesAndScrollingLimitTheirSizes)
    {
        // Makes the one-element option array that a layout call would pass. The value is boxed as
        // a float, since an option holds its value as an object.
        const auto options = [](int32_t kind, float value)
        {
            Ref<xk::Array<Ref<GUILayoutOption>>> list = xk::Array<Ref<GUILayoutOption>>::New(1);
            (*list)[0] = xk::New<GUILayoutOption>(
                kind, Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<float>(), &value)));
            return list;
        };
        // Children 40 and 60 wide with outer margins 3 (left of the first) and 5 (right of
        // the last), stacked sideways.
        const auto row = [this](Ref<GUILayoutGroup> group)
        {
            // The margins between the two children stay 0, so the widths add up to 100 exactly and
            // only the outer 3 and 5 can change the result.
            Ref<GUIStyle> first = Style(0, 0), last = Style(0, 0);
            first->get_margin()->set_left(3);
            last->get_margin()->set_right(5);
            group->isVertical = false;
            group->Add(xk::New<GUILayoutEntry>(40.0f, 40.0f, 10.0f, 10.0f, first));
            group->Add(xk::New<GUILayoutEntry>(60.0f, 60.0f, 10.0f, 10.0f, last));
            group->CalcWidth();
            return group;
        };

        Ref<GUIStyle> stretching = Style(0, 0);
        stretching->set_stretchWidth(true);
        Ref<GUILayoutGroup> free = xk::New<GUILayoutGroup>();
        free->set_style(stretching);
        Ref<GUILayoutEntry> child = xk::New<GUILayoutEntry>(10.0f, 20.0f, 10.0f, 10.0f, nullptr);
        child->stretchWidth = 1;
        free->Add(child);
        free->CalcWidth();
        EXPECT_EQ(3, free->stretchWidth) << "1 from the style, 1 from the child, 1 for the style's flag";
        Ref<GUILayoutGroup> limited = xk::New<GUILayoutGroup>();
        limited->set_style(stretching);
        // The same style and child as in the group above, so the maximum alone takes the stretch
        // from 3 down to 0. The maximum then also replaces the width that the child asks for.
        limited->ApplyOptions(options(GUILayoutOption::kMaxWidth, 100));
        limited->Add(child);
        limited->CalcWidth();
        EXPECT_EQ(0, limited->stretchWidth);
        EXPECT_FLOAT_EQ(100, limited->maxWidth);

        // With neither style nor options the group passes its children's outer margins on as its
        // own: 3 and 5 stand beside a width of 100 and are not part of it. That lets them collapse
        // with the margins of the group's neighbours.
        Ref<GUILayoutGroup> pushed = row(xk::New<GUILayoutGroup>());
        EXPECT_EQ(3, pushed->get_marginLeft());
        EXPECT_EQ(5, pushed->get_marginRight());
        EXPECT_FLOAT_EQ(100, pushed->minWidth);
        Ref<GUILayoutGroup> heightLimited = xk::New<GUILayoutGroup>();
        // An option about the height changes how the width is counted: the outer margins now lie
        // inside the group, which gives 108, and the group shows no margins of its own.
        heightLimited->ApplyOptions(options(GUILayoutOption::kMaxHeight, 50));
        row(heightLimited);
        EXPECT_EQ(0, heightLimited->get_marginLeft());
        EXPECT_EQ(0, heightLimited->get_marginRight());
        EXPECT_FLOAT_EQ(3 + 100 + 5, heightLimited->minWidth);
        Ref<GUIStyle> padded = Style(0, 0);
        padded->get_padding()->set_left(1);
        padded->get_padding()->set_right(10);
        Ref<GUILayoutGroup> styled = xk::New<GUILayoutGroup>();
        styled->set_style(padded);
        // Left takes the margin, max(1, 3) = 3, and right takes the padding, max(10, 5) = 10, so
        // the width is 113. Adding them up instead would give 119.
        row(styled);
        EXPECT_FLOAT_EQ(3 + 100 + 10, styled->minWidth);

        Ref<GUIStyle> wrapping = Style(0, 0);
        wrapping->set_wordWrap(true);
        Ref<GUIWordWrapEntry> label =
            xk::New<GUIWordWrapEntry>(wrapping, GUIContent::Temp(u"a long line of words that wraps"_s),
                                      options(GUILayoutOption::kFixedHeight, 30));
        // A width of 1 would wrap this text into many lines, so a height that still comes out at
        // 30 shows that the fixed height wins over the wrapping.
        label->SetHorizontal(0, 1);
        label->CalcHeight();
        EXPECT_FLOAT_EQ(30, label->minHeight);
        EXPECT_FLOAT_EQ(30, label->maxHeight);

        struct Case
        {
            const char* name;
            float givenMin, givenMax;
            float minWidth, maxWidth;
            bool stops; // stops stretching
        };
        // The content asks for 100 to 200. A given minimum replaces the 32 and a given maximum
        // replaces the 200; a 0 counts as not given. Only the given maximum stops the stretching,
        // although the content itself stretches in all three cases.
        const Case cases[] = {
            {"nothing given", 0, 0, 32, 200, false},
            {"a minimum given", 60, 0, 60, 200, false},
            {"a maximum given", 0, 150, 32, 150, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Ref<GUIScrollGroup> view = xk::New<GUIScrollGroup>();
            Ref<GUILayoutEntry> content = xk::New<GUILayoutEntry>(100.0f, 200.0f, 10.0f, 10.0f, nullptr);
            content->stretchWidth = 1;
            view->Add(content);
            // These fields are set before CalcWidth because it reads them as the caller's limits
            // and then overwrites them with its results.
            view->minWidth = c.givenMin;
            view->maxWidth = c.givenMax;
            view->CalcWidth();
            EXPECT_FLOAT_EQ(c.minWidth, view->minWidth);
            EXPECT_FLOAT_EQ(c.maxWidth, view->maxWidth);
            EXPECT_EQ(c.stops, view->stretchWidth == 0);
            // The width the content really needs is kept apart from the smaller one that the view
            // asks for; the choice between scrolling and fitting is made from it.
            EXPECT_FLOAT_EQ(100, view->calcMinWidth);
            // 50 is less than the content's 100, also where a minimum of 60 was given. The view
            // then takes the 50 it gets, lays its content out in a client width of 100 and asks
            // for the bar.
            view->SetHorizontal(0, 50);
            EXPECT_TRUE(view->needsHorizontalScrollbar);
            EXPECT_FLOAT_EQ(50, view->rect.get_width());
            EXPECT_FLOAT_EQ(100, view->clientWidth);
            EXPECT_FLOAT_EQ(100, content->rect.get_width());
        }
    }

    TEST_F(ManagedGUITest, LayoutOptionsFixAndLimitAnEntry)
    {
        struct Case
        {
            const char* name;
            Ref<GUILayoutOption> option;
            float minWidth, maxWidth, minHeight, maxHeight;
            int32_t stretchWidth;
        };
        // The entry starts as 10 to 20 wide, 5 high and stretching sideways. A width of 0 is a
        // real width and not a missing one. A height leaves the width and its stretching alone. A
        // maximum of 8 lies below the minimum of 10 and pulls it down to 8, so that the minimum
        // never exceeds the maximum.
        const Case cases[] = {
            {"width 0", GUILayout::Width(0), 0, 0, 5, 5, 0},
            {"width 30", GUILayout::Width(30), 30, 30, 5, 5, 0},
            {"height 12", GUILayout::Height(12), 10, 20, 12, 12, 1},
            {"expand off", GUILayout::ExpandWidth(false), 10, 20, 5, 5, 0},
            {"max width",
             xk::New<GUILayoutOption>(
                 int32_t(GUILayoutOption::kMaxWidth),
                 Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<float>(), &(const float&)8.0f))),
             8, 8, 5, 5, 0},
        };
        for (const Case& c : cases)
        {
            // The options go in with the constructor, so they are applied over the sizes passed
            // beside them.
            Ref<xk::Array<Ref<GUILayoutOption>>> options = xk::Array<Ref<GUILayoutOption>>::New(1);
            (*options)[0] = c.option;
            Ref<GUILayoutEntry> e = xk::New<GUILayoutEntry>(10.0f, 20.0f, 5.0f, 5.0f, nullptr, options);
            e->stretchWidth = e->stretchWidth; // the style (none) leaves 1
            EXPECT_FLOAT_EQ(c.minWidth, e->minWidth) << c.name;
            EXPECT_FLOAT_EQ(c.maxWidth, e->maxWidth) << c.name;
            EXPECT_FLOAT_EQ(c.minHeight, e->minHeight) << c.name;
            EXPECT_FLOAT_EQ(c.maxHeight, e->maxHeight) << c.name;
            EXPECT_EQ(c.stretchWidth, e->stretchWidth) << c.name;
        }
    }

    TEST_F(ManagedGUITest, GroupsHandOutTheirChildrenInOrderAndThenThrow)
    {

        Ref<GUILayoutGroup> group = xk::New<GUILayoutGroup>();
        // One entry only: the first GetNext uses it up and the second has nothing left to hand
        // out.
        group->Add(xk::New<GUILayoutEntry>(1.0f, 1.0f, 1.0f, 1.0f, nullptr));
        // Nothing handed out yet: logged, and the placeholder rectangle.
        const Rect last = group->GetLast();
        EXPECT_FLOAT_EQ(0, last.get_x());
        EXPECT_FLOAT_EQ(1, last.get_width());
        // The failed GetLast above has not moved the cursor, so this call still gets the first
        // entry.
        group->GetNext();
        bool threw = false;
        try
        {
            // Asking for more entries than the layout pass recorded raises instead of handing back
            // a made-up rectangle. In a GUI this happens when the repaint event calls more
            // controls than the layout event did.
            group->GetNext();
        }
        catch (const xk::Thrown<System::ArgumentException>&)
        {
            threw = true;
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(1, CountLogsContaining("You cannot call GetLast immediately after beginning a group."));
    }
    TEST_F(ManagedGUITest, ALayoutGroupOfAnyDerivedKindIsMadeByItsOwnConstructor)
    {
        Ref<GUILayoutGroup> spaced = GUILayoutUtility::CreateGroup(xk::TypeOf<SpacedGroup>());
        // The cast gives null for any other class, so a plain GUILayoutGroup made in place of the
        // derived one ends the test here.
        ASSERT_NE(nullptr, xk::As<SpacedGroup>(spaced).raw());
        EXPECT_FLOAT_EQ(7, spaced->spacing);
        EXPECT_FALSE(spaced->isVertical);
        ASSERT_NE(nullptr, spaced->entries.raw());
        EXPECT_EQ(0, spaced->entries->get_Count());

        Ref<GUILayoutGroup> scroll = GUILayoutUtility::CreateGroup(xk::TypeOf<GUIScrollGroup>());
        ASSERT_NE(nullptr, xk::As<GUIScrollGroup>(scroll).raw());
        // Read as a sign that the scroll group was set up by its own constructor: in merely zeroed
        // memory this flag would be false.
        EXPECT_TRUE(xk::As<GUIScrollGroup>(scroll)->allowVerticalScroll);
        ASSERT_NE(nullptr, scroll->entries.raw());

        // One type from the layout itself and one from outside it: neither is a group, and both
        // have to be refused before an object is handed out as one.
        for (Ref<System::Type> type : {xk::TypeOf<GUILayoutEntry>(), xk::TypeOf<GUIStyle>()})
            EXPECT_THROW(GUILayoutUtility::CreateGroup(type), xk::Thrown<System::ArgumentException>);
    }

    TEST_F(ManagedGUITest, ASkinEnumeratesTheStylesOfItsLookup)
    {
        Ref<GUISkin> skin = ScriptableObject::CreateInstance<GUISkin>();
        Ref<GUIStyle> custom = xk::New<GUIStyle>();
        custom->set_name(u"Custom"_s);
        Ref<GUIStyle> shadow = xk::New<GUIStyle>();
        shadow->set_name(u"BUTTON"_s);
        // Slot 1 stays null on purpose. Building the lookup has to step over such a gap.
        Ref<xk::Array<Ref<GUIStyle>>> customs = xk::Array<Ref<GUIStyle>>::New(3);
        (*customs)[0] = custom;
        (*customs)[2] = shadow;
        // The fields are written directly and not through a setter, and the lookup is cleared, so
        // the enumerator cannot lean on one that was already there.
        skin->m_CustomStyles = customs;
        skin->m_Styles = nullptr;

        // Nothing built yet: the enumeration builds the lookup first.
        std::vector<const void*> seen;
        Ref<System::Collections::IEnumerator> e = skin->GetEnumerator();
        while (e->MoveNext())
            seen.push_back(e->get_Current().raw());
        // Twenty built-in names and one more custom one; the shadowed button is not among them.
        EXPECT_EQ(21u, seen.size());
        auto has = [&](Ref<GUIStyle> style)
        {
            // The enumerator hands out plain objects, so the style is converted to the same base
            // class before the addresses are compared.
            const void* object = static_cast<System::Object*>(style.raw());
            return std::find(seen.begin(), seen.end(), object) != seen.end();
        };
        EXPECT_TRUE(has(custom));
        EXPECT_TRUE(has(shadow));
        EXPECT_TRUE(has(skin->get_label()));
        EXPECT_FALSE(has(skin->get_button()));
    }

    // Indices outside the eight states and four offsets would address memory past the
    // style's record: the internal calls raise instead.
    TEST_F(ManagedGUITest, StyleStateAndOffsetIndicesOutsideTheStyleRaise)
    {
        using StatePtr = void* (*)(void*, int32_t);
        using Assign = void (*)(void*, int32_t, void*);
        // Resolved by name and called without the managed wrapper, so that the index check being
        // tested is the native one. The casts are unchecked: the signatures above must match the
        // registered functions, with the style itself as first argument.
        auto state = reinterpret_cast<StatePtr>(xk::ResolveInternalCall("KolviEngine.GUIStyle::GetStyleStatePtr"));
        auto offset = reinterpret_cast<StatePtr>(xk::ResolveInternalCall("KolviEngine.GUIStyle::GetRectOffsetPtr"));
        auto assign = reinterpret_cast<Assign>(xk::ResolveInternalCall("KolviEngine.GUIStyle::AssignRectOffset"));
        ASSERT_TRUE(state != nullptr && offset != nullptr && assign != nullptr);
        Ref<GUIStyle> style = xk::New<GUIStyle>();
        void* self = style.raw();
        std::vector<void*> states;
        for (int32_t i = 0; i < 8; ++i)
            states.push_back(state(self, i));
        std::sort(states.begin(), states.end());
        // Eight different addresses: no two state indices share a record.
        EXPECT_EQ(states.end(), std::adjacent_find(states.begin(), states.end()));
        // 8 is the first index past the end, the one that an off-by-one check would let through;
        // -1 would pass a check that only looks at the upper end.
        for (int32_t bad : {-1, 8, 1000})
            EXPECT_THROW(state(self, bad), xk::Thrown<System::ArgumentException>) << bad;
        Ref<RectOffset> source = xk::New<RectOffset>(1, 2, 3, 4);
        // Index 2 is the padding. The source holds left 1, right 2, top 3 and bottom 4, so a top
        // of 3 read back through the style shows that the values landed in the right record and in
        // the right order.
        assign(self, 2, source->m_Ptr);
        EXPECT_EQ(3, style->get_padding()->get_top());
        for (int32_t bad : {-1, 4})
        {
            EXPECT_THROW(offset(self, bad), xk::Thrown<System::ArgumentException>) << bad;
            EXPECT_THROW(assign(self, bad, source->m_Ptr), xk::Thrown<System::ArgumentException>) << bad;
        }
        // A style without its record raises for "_kolvi_self".
        Ref<GUIStyle> dead = xk::New<GUIStyle>();
        // Finalize gives up the native record while the managed object stays reachable. The index
        // 0 is valid, so the exception can only be about the style itself.
        dead->Finalize();
        EXPECT_THROW(state(dead.raw(), 0), xk::Thrown<System::ArgumentNullException>);
    }
    // The native core keeps no windows: any window's rectangle is all zero, also after a move.
    TEST_F(ManagedGUITest, WindowRectanglesOfTheNativeCoreAreEmpty)
    {
        for (int32_t id : {0, 1, -7})
        {
            // Moved to a rectangle without any zero first, so that a position that was kept would
            // show in each of the four checks.
            GUILayoutUtility::Internal_MoveWindow(id, Rect(10, 20, 30, 40));
            const Rect r = GUILayoutUtility::Internal_GetWindowRect(id);
            EXPECT_EQ(0.0f, r.get_x()) << id;
            EXPECT_EQ(0.0f, r.get_y()) << id;
            EXPECT_EQ(0.0f, r.get_width()) << id;
            EXPECT_EQ(0.0f, r.get_height()) << id;
        }
    }

    TEST_F(ManagedGUITest, TheGUITargetOfOnGUINamesItsDisplays)
    {
        // An attribute of 1 answers 2 and, below, one of 2 answers 4. The -1 of the next lines has
        // all bits set, which read as a mask names every display.
        EXPECT_EQ(2, GUITargetAttribute::GetGUITargetAttrValue(xk::TypeOf<SecondDisplayGUI>(), u"OnGUI"_s));
        EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(xk::TypeOf<AnyDisplayGUI>(), u"OnGUI"_s));
        EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(xk::TypeOf<SecondDisplayGUI>(), u"Update"_s));
        EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(nullptr, u"OnGUI"_s));
        // The first attribute of exactly the GUI's class counts, not a subclass before it.
        EXPECT_EQ(2, GUITargetAttribute::GetGUITargetAttrValue(xk::TypeOf<OwnTargetAfterAnotherGUI>(), u"OnGUI"_s));
        // An override without an attribute draws where the method it overrides says.
        EXPECT_EQ(4, GUITargetAttribute::GetGUITargetAttrValue(xk::TypeOf<OverridingGUI>(), u"OnGUI"_s));
        EXPECT_EQ(4, GUITargetAttribute::GetGUITargetAttrValue(xk::TypeOf<BaseTargetGUI>(), u"OnGUI"_s));
    }

    // One state object per control id: the same kind asked again is the same object, another
    // kind replaces it, and a new one is made by its class's own constructor.
    TEST_F(ManagedGUITest, AControlsStateObjectIsKeptUntilAnotherKindTakesItsId)
    {
        const int32_t id = 424242;
        Ref<System::Object> slider = GUIUtility::GetStateObject(xk::TypeOf<KolviEngine::SliderState>(), id);
        ASSERT_NE(slider.raw(), nullptr);
        EXPECT_EQ(slider.raw(), GUIUtility::GetStateObject(xk::TypeOf<KolviEngine::SliderState>(), id).raw());
        // Asked for under the same ID but as another kind: the slider's state is replaced, not
        // kept beside the new one.
        Ref<System::Object> scroll = GUIUtility::GetStateObject(xk::TypeOf<KolviEngine::ScrollViewState>(), id);
        EXPECT_NE(scroll.raw(), slider.raw());
        EXPECT_EQ(xk::ClassOfObject(scroll), xk::ClassOf<KolviEngine::ScrollViewState>());
        // The ID went to the scroll view in between, so the slider starts over with a new object.
        // Two controls of different kinds that end up with one ID therefore lose their state to
        // each other.
        EXPECT_NE(slider.raw(), GUIUtility::GetStateObject(xk::TypeOf<KolviEngine::SliderState>(), id).raw());
        Ref<System::Object> counting = GUIUtility::GetStateObject(xk::TypeOf<CountingState>(), id + 1);
        ASSERT_EQ(xk::ClassOfObject(counting), xk::ClassOf<CountingState>());
        EXPECT_EQ(7, Ref<CountingState>::FromRaw(counting.raw())->count);
    }

    TEST_F(ManagedGUITest, ScaledTextureRectsFitCropOrStretch)
    {
        struct Case
        {
            ScaleMode mode;
            Rect screen, source;
        };
        // A 200 x 100 picture (aspect 2) into 100 x 100 at (10, 20).
        const Case cases[] = {
            {ScaleMode::StretchToFill, Rect(10, 20, 100, 100), Rect(0, 0, 1, 1)},
            {ScaleMode::ScaleAndCrop, Rect(10, 20, 100, 100), Rect(0.25f, 0, 0.5f, 1)},
            {ScaleMode::ScaleToFit, Rect(10, 45, 100, 50), Rect(0, 0, 1, 1)},
        };
        for (const Case& c : cases)
        {
            Rect screen, source;
            EXPECT_TRUE(GUI::CalculateScaledTextureRects(Rect(10, 20, 100, 100), c.mode, 2.0f, screen, source));
            EXPECT_EQ(c.screen, screen) << int(c.mode);
            EXPECT_EQ(c.source, source) << int(c.mode);
        }
        Rect untouched(1, 2, 3, 4), alsoUntouched(5, 6, 7, 8);
        // A mode past the three known ones answers false and must leave both results as they were,
        // so a caller has to look at the answer before using the rectangles.
        EXPECT_FALSE(
            GUI::CalculateScaledTextureRects(Rect(10, 20, 100, 100), ScaleMode(3), 2.0f, untouched, alsoUntouched));
        EXPECT_EQ(Rect(1, 2, 3, 4), untouched);
        EXPECT_EQ(Rect(5, 6, 7, 8), alsoUntouched);
    }

    TEST_F(ManagedGUITest, TheTemporaryContentIsOneRecordRefilledPerCall)
    {
        Ref<GUIContent> a = GUIContent::Temp(u"one"_s);
        a->set_tooltip(u"tip"_s);
        Ref<GUIContent> b = GUIContent::Temp(u"two"_s);
        // Both calls give the same object, so a content from Temp is good only until the next
        // Temp; keeping the first one means seeing the text of the second. The tooltip set above
        // is wiped by the refill as well, so it cannot turn up on another control.
        EXPECT_EQ(a.raw(), b.raw());
        EXPECT_EQ(u"two"_s, b->get_text());
        EXPECT_EQ(u""_s, b->get_tooltip());
        GUIContent::ClearStaticCache();
        // The cache is cleared in place: the reference still held here now reads a null text.
        EXPECT_EQ(nullptr, b->get_text().raw());
        EXPECT_EQ(nullptr, xk::New<GUIContent>(nullptr, nullptr, nullptr)->get_text().raw());
        EXPECT_EQ(u""_s, xk::New<GUIContent>()->get_text());
        EXPECT_NE(GUIContent::get_none().raw(), xk::New<GUIContent>(u""_s).raw());
        EXPECT_EQ(GUIContent::get_none().raw(), GUIContent::get_none().raw());
    }

    TEST_F(ManagedGUITest, AScrollViewTakesItsIDsAndClampsItsPosition)
    {
        Ref<GUIStyle> none = GUIStyle::get_none();
        Ref<GUIStyle> bar = Style(0, 0);
        bar->set_name(u"bar"_s);
        const Rect view(0, 0, 100, 100);
        GUIState& state = GetGUIState();
        // In the layout event the view takes its own ID and six for its bars, and hands the
        // position back as it came.
        SetEvent(InputEvent::kLayout, 0, 0);
        m_IDs.BeginOnGUI();
        // Nothing is clamped in the layout event, although this content has no room to scroll. The
        // seven entries counted below are the view's ID and the six for its bars.
        const Vector2 layout =
            GUI::BeginScrollView(view, Vector2(5, 7), Rect(0, 0, 50, 50), false, false, none, none, none);
        GUI::EndScrollView();
        EXPECT_EQ(Vector2(5, 7), layout);
        EXPECT_EQ(7u, m_IDs.entries.size());
        // Content that fits, without bar styles: the position is clamped into the spare room
        // (none here), and the clip stack is balanced again after the end.
        SetEvent(InputEvent::kRepaint, 0, 0);
        m_IDs.BeginOnGUI();
        // The content of 50 by 50 fits into 100 by 100, so the spare room is 0 both ways and (5,
        // 7) becomes (0, 0). One clip is on the stack between begin and end, and the seven IDs are
        // taken as in the layout event although no bar is shown.
        const Vector2 fits =
            GUI::BeginScrollView(view, Vector2(5, 7), Rect(0, 0, 50, 50), false, false, none, none, none);
        EXPECT_EQ(1u, state.clipState.clips.size());
        GUI::EndScrollView();
        EXPECT_EQ(Vector2(0, 0), fits);
        EXPECT_TRUE(state.clipState.clips.empty());
        EXPECT_EQ(7u, m_IDs.entries.size());
        // Taller content without bar styles keeps the position inside 0..(300 - 100).
        m_IDs.BeginOnGUI();
        const Vector2 tall =
            GUI::BeginScrollView(view, Vector2(0, 500), Rect(0, 0, 50, 300), false, false, none, none, none);
        GUI::EndScrollView();
        EXPECT_EQ(Vector2(0, 200), tall);
        // A wheel turn of 3 over the view moves it 60 down from the next begin on.
        SetEvent(InputEvent::kScrollWheel, 50, 50);
        // Set after SetEvent, which zeroes the delta.
        state.event->delta[0] = 0;
        state.event->delta[1] = 3;
        m_IDs.BeginOnGUI();
        GUI::BeginScrollView(view, Vector2(0, 10), Rect(0, 0, 50, 300), false, false, none, none, none);
        GUI::EndScrollView();
        // The turn is consumed by the view, so an outer view or another control does not scroll by
        // the same event.
        EXPECT_EQ(InputEvent::kUsed, state.event->type);
        SetEvent(InputEvent::kRepaint, 0, 0);
        m_IDs.BeginOnGUI();
        // The same 10 goes in again, and the begin answers 10 + 3 * 20 = 70, within the 200 of
        // spare room. The scrolled position reaches the caller only here, one begin after the
        // wheel event.
        const Vector2 wheeled =
            GUI::BeginScrollView(view, Vector2(0, 10), Rect(0, 0, 50, 300), false, false, none, none, none);
        GUI::EndScrollView();
        EXPECT_EQ(Vector2(0, 70), wheeled);
    }
    // Every built-in style of a skin can be set from a script; the skin then finds it under its
    // fixed name, and the scrollbars' part styles read back through their own properties.
    TEST_F(ManagedGUITest, EverySkinStyleSetterStoresTheStyleAndRebuildsTheLookup)
    {
        struct Case
        {
            void (GUISkin::*set)(Ref<GUIStyle>);
            Ref<GUIStyle> (GUISkin::*get)();
            const char16_t* name;
        };
        // Each row pairs a setter with its own getter and the name it is looked up by, so a setter
        // that stored into a neighbouring field fails at the getter and one with a wrong name
        // fails at FindStyle.
        const Case cases[] = {
            {&GUISkin::set_box, &GUISkin::get_box, u"box"},
            {&GUISkin::set_textField, &GUISkin::get_textField, u"textfield"},
            {&GUISkin::set_textArea, &GUISkin::get_textArea, u"textarea"},
            {&GUISkin::set_horizontalSlider, &GUISkin::get_horizontalSlider, u"horizontalslider"},
            {&GUISkin::set_horizontalSliderThumb, &GUISkin::get_horizontalSliderThumb, u"horizontalsliderthumb"},
            {&GUISkin::set_verticalSlider, &GUISkin::get_verticalSlider, u"verticalslider"},
            {&GUISkin::set_verticalSliderThumb, &GUISkin::get_verticalSliderThumb, u"verticalsliderthumb"},
            {&GUISkin::set_horizontalScrollbar, &GUISkin::get_horizontalScrollbar, u"horizontalscrollbar"},
            {&GUISkin::set_horizontalScrollbarThumb, &GUISkin::get_horizontalScrollbarThumb,
             u"horizontalscrollbarthumb"},
            {&GUISkin::set_horizontalScrollbarLeftButton, &GUISkin::get_horizontalScrollbarLeftButton,
             u"horizontalscrollbarleftbutton"},
            {&GUISkin::set_horizontalScrollbarRightButton, &GUISkin::get_horizontalScrollbarRightButton,
             u"horizontalscrollbarrightbutton"},
            {&GUISkin::set_verticalScrollbar, &GUISkin::get_verticalScrollbar, u"verticalscrollbar"},
            {&GUISkin::set_verticalScrollbarThumb, &GUISkin::get_verticalScrollbarThumb, u"verticalscrollbarthumb"},
            {&GUISkin::set_verticalScrollbarUpButton, &GUISkin::get_verticalScrollbarUpButton,
             u"verticalscrollbarupbutton"},
            {&GUISkin::set_verticalScrollbarDownButton, &GUISkin::get_verticalScrollbarDownButton,
             u"verticalscrollbardownbutton"},
            {&GUISkin::set_scrollView, &GUISkin::get_scrollView, u"scrollview"},
        };
        // One skin serves all rows, so each setter works on a lookup that the rows before it have
        // already built and must bring it up to date.
        Ref<GUISkin> skin = ScriptableObject::CreateInstance<GUISkin>();
        for (const Case& c : cases)
        {
            const std::u16string name(c.name);
            Ref<GUIStyle> style = xk::New<GUIStyle>();
            ((*skin).*c.set)(style);
            EXPECT_EQ(style.raw(), ((*skin).*c.get)().raw()) << std::string(name.begin(), name.end());
            Ref<System::String> key = xk::NewString(c.name, int32_t(name.size()));
            EXPECT_EQ(style.raw(), skin->FindStyle(key).raw()) << std::string(name.begin(), name.end());
            // The test gave the style no name; being placed in the skin names it. A style shared
            // between two places of a skin would thus go by one name only.
            EXPECT_EQ(key, style->get_name()) << std::string(name.begin(), name.end());
        }
    }

    // The module runs the OnGUI of a script behaviour: it reports whether the GUI used the
    // event, and GUIUtility alone decides which exception is logged (once, with the behaviour).
    class BehaviourGUICallTest : public ManagedGUITest
    {
      protected:
        void SetUp() override
        {
            // The module starts on top of a complete base fixture, whose internal calls and GUI
            // assembly it then finds in place.
            ManagedGUITest::SetUp();
            IMGUIModule::Initialize();
        }
        void TearDown() override
        {
            // The objects go first, while the module and the hooks it filled for behaviours are
            // still there.
            for (::GameObject* go : m_Made)
                GameObjectUtility::DestroyObjectHighLevel(go);
            m_Made.clear();
            // The module's clean-up takes the GUI states with it; the base fixture's own
            // clean-up expects them.
            IMGUIModule::Cleanup();
            // States and display are made again only so that the base clean-up has something to
            // pop and destroy; nothing is drawn with them.
            CreateGUIStates();
            PushGUIDisplay(0);
            ManagedGUITest::TearDown();
        }
        ::MonoBehaviour* AddGUI(const char* className)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("ManagedGUITests.dll");
            ScriptingClassPtr klass =
                assembly != nullptr
                    ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "", className)
                    : nullptr;
            // An unknown class name, or an assembly that did not open, ends as a null that the
            // test asserts on. No object has been made by then.
            if (klass == nullptr)
                return nullptr;
            ::GameObject* go = GameObjectUtility::CreateGameObject(className, nullptr);
            // Noted before the component is added, so that the object is destroyed in TearDown
            // even if adding the script fails.
            m_Made.push_back(go);
            return AddScriptComponent(*go, klass);
        }
        std::vector<::GameObject*> m_Made;
    };

    TEST_F(BehaviourGUICallTest, TheCallReportsAUsedEventAndLogsOnlyExceptionsTheGUIRefuses)
    {
        struct Case
        {
            const char* className;
            int32_t result;
            int exceptionLogs;
        };
        const Case cases[] = {
            {"AnyDisplayGUI", 0, 0},
            {"UsingGUI", 1, 0},
            // The GUI's exit is its own: the event it used stays used, nothing is logged.
            {"ExitingAfterUseGUI", 1, 0},
            {"ExitingGUI", 0, 0},
            // Another exception is logged once, and the call reports nothing used.
            {"FailingAfterUseGUI", 0, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.className);
            ::MonoBehaviour* behaviour = AddGUI(c.className);
            ASSERT_NE(behaviour, nullptr);
            // Set anew for each behaviour: a case that uses the event changes its type to used,
            // and the next would start with a spent event.
            SetEvent(InputEvent::kRepaint, 0, 0);
            // Cleared so that the count belongs to this case and the last entry, read below, is
            // the exception it logged.
            Logs().clear();
            EXPECT_EQ(behaviour->DoGUI(0, 0, 0), c.result);
            EXPECT_EQ(CountExceptionLogs(), c.exceptionLogs);
            if (c.exceptionLogs > 0)
            {
                // The log carries the behaviour's instance ID, which ties the message to the
                // object whose OnGUI failed.
                EXPECT_EQ(Logs().back().instanceID, behaviour->GetInstanceID());
            }
        }
    }
} // namespace managed_gui_tests
