// Selectables: the state each pointer and selection event leads to and the colour tint it
// shows, interactability through the selectable itself and its canvas groups, the
// animation transition without an animator, and navigation (automatic, explicit,
// one-axis and none) between buttons of a grid, also through move events.
#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/GameObject.h"
#include "WidgetTestFixture.h"
#include "ui/Button.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "ui/Image.h"
#include "ui/Selectable.h"
#include "xk/test/collect.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace selectable_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::EventSystems;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::Color;
    using State = Selectable::SelectionState;

    // Fixture shared by the selectable tests and, through NavigationTest, by the grid tests. It
    // holds one canvas and one event system. Tests call the handlers on a button directly, let a
    // frame pass with Frame, and then read back the state and the shown colour.
    class SelectableTest : public widget_tests::WidgetTest
    {
      public:
        // These members are public because the step lambdas below reach m_Events through a
        // SelectableTest reference. A TEST_F body belongs to a derived class, and C++ does not let
        // a derived class touch a protected member through a reference to its base.
        void SetUp() override
        {
            // The base fixture goes first, since MakeCanvas, MakeUI and Add belong to it.
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
            Ref<GameObject> events = MakeUI("EventSystem");
            // The event system is kept because pointer and axis event data are constructed with
            // it, and because tests set and read the selected object through it.
            m_Events = Add<EventSystem>(events, "EventSystems.EventSystem");
            Add<StandaloneInputModule>(events, "EventSystems.StandaloneInputModule");
        }

        // A 60 x 40 button at (x, y) whose colour tint changes at once.
        Ref<Button> MakeButton(const char* name, float x = 0, float y = 0, Ref<GameObject> parent = nullptr)
        {
            // Without a parent the button goes straight under the shared canvas. The canvas group
            // test passes its inner group here instead.
            Ref<GameObject> go = MakeUI(name, parent ? parent : m_Canvas);
            Place(go, x, y, 60, 40);
            AddNative(go, "CanvasRenderer");
            Ref<Image> image = Add<Image>(go, "Image");
            Ref<Button> button = Add<Button>(go, "Button");
            // The tint is applied to the target graphic, so this has to be the image whose canvas
            // renderer Shown reads.
            button->set_targetGraphic(image);
            ColorBlock colors = ColorBlock::get_defaultColorBlock();
            // With no fade, the tint does not depend on elapsed time, so a single Frame after an
            // event is enough for Shown to read the final colour. A longer fade would leave the
            // tests comparing a colour somewhere between two states.
            colors.set_fadeDuration(0);
            button->set_colors(colors);
            return button;
        }

        Ref<PointerEventData> Pointer()
        {
            // Fills in just the button. Position and raycast results keep their defaults, because
            // tests hand the data straight to a handler instead of sending it through the input
            // module.
            Ref<PointerEventData> data = xk::New<PointerEventData>(m_Events);
            data->button = PointerEventData::InputButton::Left;
            return data;
        }

        // Reads the colour from the canvas renderer, where the transition puts its tint, and not
        // the colour property of the image. The button must have a target graphic with a renderer,
        // as MakeButton sets up.
        static Color Shown(Ref<Button> button) { return button->get_targetGraphic()->get_canvasRenderer()->GetColor(); }

        Ref<GameObject> m_Canvas;
        Ref<EventSystem> m_Events;
    };

    // Runs one button and one pointer event through the whole table. The steps are not
    // independent: each starts in the state the former one left, so inserting, removing or
    // reordering a row changes what the later rows should expect.
    TEST_F(SelectableTest, EventsLeadToTheirStatesAndTints)
    {
        // MakeButton starts from this same default block and changes just the fade duration, so
        // these colours are the ones its buttons show.
        const ColorBlock defaults = ColorBlock::get_defaultColorBlock();
        struct Step
        {
            const char* name;
            // Gets the fixture, the button and the pointer as arguments, so the lambdas capture
            // nothing. The fixture is there for the steps that change the selection through the
            // event system.
            std::function<void(SelectableTest&, Ref<Button>, Ref<PointerEventData>)> act;
            State state;
            Color tint;
        };
        // The order shows which state wins when several apply. On release the pointer is still
        // inside, yet the state is Selected, so selection outranks hovering; clearing the
        // selection then uncovers Highlighted. Likewise Pressed outranks both while the button is
        // held. "interactable again" expects Normal, which shows that a press and release made
        // while disabled leave neither a pressed nor a selected state behind.
        const std::vector<Step> steps = {
            {"at rest", [](SelectableTest&, Ref<Button>, Ref<PointerEventData>) {}, State::Normal,
             defaults.get_normalColor()},
            {"pointer enters", [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerEnter(p); },
             State::Highlighted, defaults.get_highlightedColor()},
            {"pointer goes down", [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerDown(p); },
             State::Pressed, defaults.get_pressedColor()},
            // Held, it stays pressed outside too.
            {"pointer leaves, held",
             [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerExit(p); }, State::Pressed,
             defaults.get_pressedColor()},
            {"pointer comes back",
             [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerEnter(p); }, State::Pressed,
             defaults.get_pressedColor()},
            // Pressing selected it.
            {"pointer goes up", [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerUp(p); },
             State::Selected, defaults.get_selectedColor()},
            {"deselected",
             [](SelectableTest& t, Ref<Button>, Ref<PointerEventData>) { t.m_Events->SetSelectedGameObject(nullptr); },
             State::Highlighted, defaults.get_highlightedColor()},
            {"pointer leaves", [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerExit(p); },
             State::Normal, defaults.get_normalColor()},
            {"not interactable",
             [](SelectableTest&, Ref<Button> b, Ref<PointerEventData>) { b->set_interactable(false); }, State::Disabled,
             defaults.get_disabledColor()},
            {"pointer goes down, disabled",
             [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerDown(p); }, State::Disabled,
             defaults.get_disabledColor()},
            {"pointer goes up, disabled",
             [](SelectableTest&, Ref<Button> b, Ref<PointerEventData> p) { b->OnPointerUp(p); }, State::Disabled,
             defaults.get_disabledColor()},
            {"interactable again",
             [](SelectableTest&, Ref<Button> b, Ref<PointerEventData>) { b->set_interactable(true); }, State::Normal,
             defaults.get_normalColor()},
            {"selected by the event system",
             [](SelectableTest& t, Ref<Button> b, Ref<PointerEventData>)
             { t.m_Events->SetSelectedGameObject(b->get_gameObject()); },
             State::Selected, defaults.get_selectedColor()},
        };
        Ref<Button> button = MakeButton("B");
        Ref<PointerEventData> pointer = Pointer();
        Frame();
        for (const Step& s : steps)
            Run(
                [&]
                {
                    s.act(*this, button, pointer);
                    Frame();
                    // Cast to int so that a failure prints plain numbers for the two states.
                    EXPECT_EQ(int(button->get_currentSelectionState()), int(s.state)) << s.name;
                    const Color shown = Shown(button);
                    // Red and alpha stand for the tint, within a tolerance for float rounding.
                    // States whose colours agree in both are told apart by the state check above.
                    EXPECT_NEAR(shown.r, s.tint.r, 0.001f) << s.name;
                    EXPECT_NEAR(shown.a, s.tint.a, 0.001f) << s.name;
                });
    }

    // Puts a button inside two nested canvas groups and checks that the button is interactable
    // when the inner group allows it and either the outer group allows it too or the inner group
    // ignores its parents.
    TEST_F(SelectableTest, ACanvasGroupThatForbidsInteractionDisablesItsSelectables)
    {
        struct Case
        {
            bool outerInteractable, innerInteractable, innerIgnoresParents;
            bool interactable;
        };
        // The last two rows show the limits of ignoring parents. With {false, true, true} the
        // outer group forbids interaction but is not consulted, so the button stays interactable.
        // With {false, false, true} the inner group itself forbids it, and ignoring parents does
        // not help.
        const Case cases[] = {
            {true, true, false, true}, {false, true, false, false}, {true, false, false, false},
            {false, true, true, true}, {false, false, true, false},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<GameObject> outer = MakeUI("Outer", m_Canvas);
                    AddNative(outer, "CanvasGroup");
                    Ref<GameObject> inner = MakeUI("Inner", outer);
                    AddNative(inner, "CanvasGroup");
                    Ref<Button> button = MakeButton("B", 0, 0, inner);
                    // The groups are changed after the button exists, so the test also covers the
                    // change reaching a selectable already in place. The state is read after the
                    // next Frame.
                    outer->GetComponent<KolviEngine::CanvasGroup>()->set_interactable(c.outerInteractable);
                    Ref<KolviEngine::CanvasGroup> innerGroup = inner->GetComponent<KolviEngine::CanvasGroup>();
                    innerGroup->set_interactable(c.innerInteractable);
                    innerGroup->set_ignoreParentGroups(c.innerIgnoresParents);
                    Frame();
                    // Three digits, one for each flag in the order of the table: the row {false,
                    // true, true, true} is labelled "011".
                    const std::string label = std::to_string(c.outerInteractable) +
                                              std::to_string(c.innerInteractable) +
                                              std::to_string(c.innerIgnoresParents);
                    EXPECT_EQ(button->IsInteractable(), c.interactable) << label;
                    // Compares two booleans, so it fails both when a forbidden button is not
                    // Disabled and when an allowed one is.
                    EXPECT_EQ(button->get_currentSelectionState() == State::Disabled, !c.interactable) << label;
                    // Destroying the outer object takes the inner group and the button with it, so
                    // the next case builds its hierarchy on an empty canvas.
                    KolviEngine::Object::DestroyImmediate(outer);
                    Frame();
                });
    }

    // Covers two gaps in the animation setup: first no trigger set at all, then a trigger set but
    // still no animator on the object. Neither may throw or log, and the selection state must
    // still advance.
    TEST_F(SelectableTest, AnAnimationTransitionWithoutAnimatorOrTriggersDoesNothingQuietly)
    {
        Ref<Button> button = MakeButton("B");
        button->set_transition(Selectable::Transition::Animation);
        Frame();
        Run(
            [&]
            {
                // Null triggers are in place for entering and pressing, so two transitions run
                // without them.
                button->set_animationTriggers(nullptr);
                button->OnPointerEnter(Pointer());
                button->OnPointerDown(Pointer());
                Frame();
                // From here the triggers exist and the missing animator is the remaining gap, met
                // by the transition on release.
                button->set_animationTriggers(xk::New<AnimationTriggers>());
                button->OnPointerUp(Pointer());
                Frame();
            });
        // The press selected the button and the release ended the press, so it ends as Selected
        // even though the transition had nothing to play.
        EXPECT_EQ(int(button->get_currentSelectionState()), int(State::Selected));
        EXPECT_EQ(LogsContaining("Exception").size(), 0u);
        // Leaving out the first letter matches both "Error" and "error".
        EXPECT_EQ(LogsContaining("rror").size(), 0u);
    }

    // A 3 x 3 grid of buttons 100 apart; names are "r<row>c<column>", row 0 at the top.
    class NavigationTest : public SelectableTest
    {
      protected:
        void SetUp() override
        {
            SelectableTest::SetUp();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                {
                    const std::string name = "r" + std::to_string(r) + "c" + std::to_string(c);
                    // Columns 0 to 2 map to x = -100, 0, 100 and rows 0 to 2 to y = 100, 0, -100,
                    // since y grows upwards. The centre r1c1 is at the origin. At 60 x 40 the
                    // buttons do not touch, so each direction has a clear neighbour.
                    m_Grid[r][c] = MakeButton(name.c_str(), float(c - 1) * 100, float(1 - r) * 100);
                }
            // Lets the new buttons take their places before a test searches for neighbours by
            // position.
            Frame();
        }
        // Turns a search result into a comparable name, with "none" for no selectable, so a table
        // can expect a missing neighbour like any other.
        static std::string NameOf(Ref<Selectable> s)
        {
            return s ? xk::test::Utf8(s->get_gameObject()->get_name().raw()) : "none";
        }
        // Indexed by row, then column, as in the names.
        Ref<Button> m_Grid[3][3];
    };

    // Checks the four directions for each mode. A one-axis mode answers on its own axis and gives
    // nothing on the other, even though the centre has neighbours on all sides.
    TEST_F(NavigationTest, FindsTheNeighbourTheModeAllows)
    {
        struct Case
        {
            Navigation::Mode mode;
            int row, column;
            const char *left, *right, *up, *down;
        };
        const Case cases[] = {
            {Navigation::Mode::Automatic, 1, 1, "r1c0", "r1c2", "r0c1", "r2c1"},
            {Navigation::Mode::Automatic, 0, 0, "none", "r0c1", "none", "r1c0"},
            {Navigation::Mode::Horizontal, 1, 1, "r1c0", "r1c2", "none", "none"},
            {Navigation::Mode::Vertical, 1, 1, "none", "none", "r0c1", "r2c1"},
            {Navigation::Mode::None, 1, 1, "none", "none", "none", "none"},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<Button> from = m_Grid[c.row][c.column];
                    Navigation nav = Navigation::get_defaultNavigation();
                    nav.set_mode(c.mode);
                    // The mode is set on the starting button alone. The centre is used by several
                    // rows, and each overwrites the mode left by the row before.
                    from->set_navigation(nav);
                    const std::string label = NameOf(from) + " mode " + std::to_string(int(c.mode));
                    EXPECT_EQ(NameOf(from->FindSelectableOnLeft()), c.left) << label;
                    EXPECT_EQ(NameOf(from->FindSelectableOnRight()), c.right) << label;
                    EXPECT_EQ(NameOf(from->FindSelectableOnUp()), c.up) << label;
                    EXPECT_EQ(NameOf(from->FindSelectableOnDown()), c.down) << label;
                });
    }

    TEST_F(NavigationTest, ExplicitNavigationAndMoveEvents)
    {
        Ref<Button> centre = m_Grid[1][1];
        Navigation nav = Navigation::get_defaultNavigation();
        nav.set_mode(Navigation::Mode::Explicit);
        // The explicit targets are deliberately not the neighbours a position search would find:
        // left of the centre is r1c0, but r2c2 is expected. Right and down stay unset, and the
        // check on the right shows that an unset direction gives nothing instead of falling back
        // to r1c2.
        nav.set_selectOnLeft(m_Grid[2][2]);
        nav.set_selectOnUp(m_Grid[2][0]);
        centre->set_navigation(nav);
        EXPECT_EQ(NameOf(centre->FindSelectableOnLeft()), "r2c2");
        EXPECT_EQ(NameOf(centre->FindSelectableOnUp()), "r2c0");
        EXPECT_EQ(NameOf(centre->FindSelectableOnRight()), "none");
        // A selectable that cannot be interacted with is skipped by automatic navigation.
        EXPECT_EQ(NameOf(m_Grid[1][2]->FindSelectableOnLeft()), "r1c1");
        centre->set_interactable(false);
        // With the centre disabled the search from r1c2 goes past it to the next button in the
        // row.
        EXPECT_EQ(NameOf(m_Grid[1][2]->FindSelectableOnLeft()), "r1c0");
        // Needed for the moves below: the third one goes up from r2c1 and expects to land on the
        // centre.
        centre->set_interactable(true);
        struct Case
        {
            MoveDirection direction;
            const char* selected;
        };
        // From the centre: explicit up, then automatic from r2c0.
        const Case moves[] = {{MoveDirection::Up, "r2c0"},
                              {MoveDirection::Right, "r2c1"},
                              {MoveDirection::Up, "r1c1"},
                              {MoveDirection::Left, "r2c2"}};
        m_Events->SetSelectedGameObject(centre->get_gameObject());
        for (const Case& m : moves)
            Run(
                [&]
                {
                    // Each move starts where the former one ended, so the table is a path: r1c1,
                    // r2c0, r2c1, r1c1, r2c2. The last move leaves the centre again and follows
                    // its explicit left target.
                    Ref<Selectable> current = m_Events->get_currentSelectedGameObject()->GetComponent<Selectable>();
                    Ref<AxisEventData> data = xk::New<AxisEventData>(m_Events);
                    data->moveDir = m.direction;
                    current->OnMove(data);
                    EXPECT_EQ(xk::test::Utf8(m_Events->get_currentSelectedGameObject()->get_name().raw()), m.selected)
                        << int(m.direction);
                });
    }
} // namespace selectable_tests
