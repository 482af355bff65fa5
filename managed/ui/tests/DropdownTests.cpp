// Dropdowns on a canvas of real game objects: the value and its event (clamped, unchanged
// values raise nothing, silent sets), options and caption, the template check (its errors
// and a template assigned later being prepared again), and the pop-up list: one item per
// option laid out in the content, the list canvas above the blocker, choosing an item, a
// click on the blocker, flipping above the dropdown near the bottom edge, and disabling
// while open. Run for the UI library's dropdown; the text package's shares the behaviour.
#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "WidgetTestFixture.h"
#include "ui/Button.h"
#include "ui/Dropdown.h"
#include "ui/EventSystems/PhysicsRaycaster.h"
#include "ui/GraphicRaycaster.h"
#include "textmesh/GLR_Dropdown.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "xk/delegate.h"
#include "xk/utf8.h"

#include <string>
#include <vector>

namespace dropdown_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::EventSystems;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::RectTransform;
    using KolviEngine::Vector2;

    // Builds a working dropdown out of real objects and checks what it does through its public
    // calls and its open-list state. The fixture sets up a canvas with a raycaster and an event
    // system; MakeDropdown hangs a caption, a template and its item under that canvas and records
    // each value the change event reports. A test then advances time with Frame, opens the list
    // with Show and inspects the list, items and blocker the dropdown holds. Choices and clicks
    // are made by setting a toggle or invoking the button's event, so no pointer input is
    // simulated.
    class DropdownTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
            // The library's dropdown gives its list and blocker the kinds of raycaster found on
            // this canvas, which the last test relies on when it adds a second kind here.
            AddScriptOfClass(m_Canvas, UIClass("GraphicRaycaster"));
            Ref<GameObject> events = MakeUI("EventSystem");
            m_Events = Add<EventSystem>(events, "EventSystems.EventSystem");
            Add<StandaloneInputModule>(events, "EventSystems.StandaloneInputModule");
        }

        // Added as the engine's AddComponent does, with a script asset, so that the copies
        // the dropdown clones carry the behaviours too.
        template <class T> static Ref<T> Script(Ref<GameObject> go) { return go->AddComponent<T>(); }

        static Ref<RectTransform> Rect(Ref<GameObject> go) { return xk::Cast<RectTransform>(go->get_transform()); }

        // Anchors at opposite corners plus a zero size delta make the rect exactly as large as its
        // parent, and it then follows the parent's size. With any other size delta it would be
        // larger or smaller by that amount.
        static void Stretch(Ref<GameObject> go)
        {
            Rect(go)->set_anchorMin(Vector2(0, 0));
            Rect(go)->set_anchorMax(Vector2(1, 1));
            Rect(go)->set_sizeDelta(Vector2(0, 0));
        }

        Ref<Text> MakeText(const char* name, Ref<GameObject> parent)
        {
            Ref<GameObject> go = MakeUI(name, parent);
            Stretch(go);
            AddNative(go, "CanvasRenderer");
            return Script<Text>(go);
        }

        // A 240 x 40 dropdown at (x, y) from the canvas centre with a 150-high template below
        // it: content 40 high at its top, one 40-high item with a label.
        Ref<Dropdown> MakeDropdown(float x, float y, int options = 3)
        {
            // Each call overwrites m_Caption and m_ItemLabel, so after a second dropdown is made
            // they refer to that one. The recorded values of both dropdowns go into the same
            // vector.
            Ref<GameObject> root = MakeUI("Dropdown", m_Canvas);
            Place(root, x, y, 240, 40);
            AddNative(root, "CanvasRenderer");
            Ref<Image> image = Script<Image>(root);
            m_Caption = MakeText("Label", root);
            Ref<GameObject> templ = MakeUI("Template", root);
            // Anchored along the dropdown's bottom edge with its pivot at the top, the template
            // hangs downwards and takes the dropdown's width. For a dropdown at y = 100 the bottom
            // edge is at 80, so the template's top is at 78 and its bottom at -72.
            Rect(templ)->set_anchorMin(Vector2(0, 0));
            Rect(templ)->set_anchorMax(Vector2(1, 0));
            Rect(templ)->set_pivot(Vector2(0.5f, 1));
            Rect(templ)->set_anchoredPosition(Vector2(0, -2));
            Rect(templ)->set_sizeDelta(Vector2(0, 150));
            AddNative(templ, "CanvasRenderer");
            Script<Image>(templ);
            Ref<GameObject> content = MakeUI("Content", templ);
            // The content hangs from the template's top edge, so extra height added for more items
            // grows downwards.
            Rect(content)->set_anchorMin(Vector2(0, 1));
            Rect(content)->set_anchorMax(Vector2(1, 1));
            Rect(content)->set_pivot(Vector2(0.5f, 1));
            Rect(content)->set_sizeDelta(Vector2(0, 40));
            Ref<GameObject> item = MakeUI("Item", content);
            // Anchored at half the content's height, the single item fills the 40-high content
            // exactly. That leaves no margin above or below it, which is why three items later
            // need 3 x 40 = 120 units and no more.
            Rect(item)->set_anchorMin(Vector2(0, 0.5f));
            Rect(item)->set_anchorMax(Vector2(1, 0.5f));
            Rect(item)->set_sizeDelta(Vector2(0, 40));
            AddNative(item, "CanvasRenderer");
            Ref<Image> itemImage = Script<Image>(item);
            // A template needs a toggle below it to pass the dropdown's check; the bare template
            // used further down has none and is refused.
            Ref<Toggle> toggle = Script<Toggle>(item);
            toggle->set_targetGraphic(itemImage);
            m_ItemLabel = MakeText("Item Label", item);

            // The dropdown component goes on last, when the objects it is to refer to exist. Its
            // references are then set one by one, before the options are added.
            Ref<Dropdown> dropdown = Script<Dropdown>(root);
            dropdown->set_targetGraphic(image);
            dropdown->set_template(Rect(templ));
            dropdown->set_captionText(m_Caption);
            dropdown->set_itemText(m_ItemLabel);
            Ref<xk::List<Ref<System::String>>> names = xk::New<xk::List<Ref<System::String>>>();
            // Four names are at hand, so options must lie between 0 and 4.
            const char* all[] = {"Red", "Green", "Blue", "Cyan"};
            for (int i = 0; i < options; ++i)
                names->Add(xk::NewStringUtf8(all[i]));
            dropdown->AddOptions(names);
            // Listening starts after the options are in, so m_Events_ holds just what a test
            // causes later. The listener captures this fixture and must not be raised once the
            // fixture is gone.
            dropdown->get_onValueChanged()->AddListener(xk::MakeDelegate<KolviEngine::Events::KolviAction1<int32_t>>(
                [this](int32_t v) { m_Events_.push_back(v); }));
            return dropdown;
        }

        // A null string becomes visible text, so a comparison with "" tells a caption that is
        // empty from one that is null.
        static std::string Str(Ref<System::String> s) { return s.raw() != nullptr ? xk::Utf8Of(s) : "<null>"; }

        Ref<GameObject> m_Canvas;
        Ref<EventSystem> m_Events;
        Ref<Text> m_Caption;
        Ref<Text> m_ItemLabel;
        // The values reported by the change event, oldest first. Not to be confused with m_Events,
        // the event system.
        std::vector<int32_t> m_Events_;
    };

    TEST_F(DropdownTest, ValuesAreClampedAndOnlyChangesRaiseTheEvent)
    {
        Run(
            [&]
            {
                Ref<Dropdown> dropdown = MakeDropdown(0, 0);
                Frame();
                EXPECT_EQ(Str(m_Caption->get_text()), "Red");
                // The value is already 0, so setting it again must leave the record empty.
                dropdown->set_value(0);
                EXPECT_TRUE(m_Events_.empty());
                // With three options the last index is 2, so 10 is clamped to 2. The event must
                // carry the clamped value, not the one passed in.
                dropdown->set_value(10);
                EXPECT_EQ(dropdown->get_value(), 2);
                EXPECT_EQ(m_Events_, std::vector<int32_t>{2});
                EXPECT_EQ(Str(m_Caption->get_text()), "Blue");
                // The silent set still refreshes the caption; the record stays at the one entry
                // made by the clamped set.
                dropdown->SetValueWithoutNotify(1);
                EXPECT_EQ(Str(m_Caption->get_text()), "Green");
                EXPECT_EQ(m_Events_.size(), 1u);
                // Clearing moves the value from 1 back to 0 and empties the caption, again without
                // an event, so the count remains 1.
                dropdown->ClearOptions();
                EXPECT_EQ(dropdown->get_value(), 0);
                EXPECT_EQ(Str(m_Caption->get_text()), "");
                EXPECT_EQ(m_Events_.size(), 1u);
            });
    }

    TEST_F(DropdownTest, ShowLaysOutOneItemPerOptionAboveABlocker)
    {
        Run(
            [&]
            {
                // At y = 100 there is ample room below the dropdown, so the list opens downwards
                // and no flip disturbs the positions checked here.
                Ref<Dropdown> dropdown = MakeDropdown(0, 100);
                Frame();
                dropdown->Show();
                // Kept to compare with after the second Show, which must leave this very object in
                // place.
                Ref<GameObject> list = dropdown->m_Dropdown;
                ASSERT_TRUE(list);
                ASSERT_EQ(dropdown->m_Items->get_Count(), 3);
                const char* names[] = {"Item 0: Red", "Item 1: Green", "Item 2: Blue"};
                for (int i = 0; i < 3; ++i)
                {
                    Ref<Dropdown::DropdownItem> item = dropdown->m_Items->get_Item(i);
                    EXPECT_EQ(Str(item->get_gameObject()->get_name()), names[i]);
                    // The value is 0, so just the first item starts switched on.
                    EXPECT_EQ(item->get_toggle()->get_isOn(), i == 0);
                    // Stacked from the content's top: 40 units each.
                    EXPECT_FLOAT_EQ(item->get_rectTransform()->get_anchoredPosition().y, 40.0f * (2 - i) + 20.0f) << i;
                }
                Ref<RectTransform> content =
                    xk::Cast<RectTransform>(dropdown->m_Items->get_Item(0)->get_rectTransform()->get_parent());
                EXPECT_FLOAT_EQ(content->get_sizeDelta().y, 120.0f);
                // The list shrinks from 150 to its content.
                EXPECT_FLOAT_EQ(Rect(list)->get_rect().get_height(), 120.0f);
                // The list sorts one step above the blocker's 29999. The blocker covers the rest
                // of the canvas while the items on top of it can still be clicked.
                EXPECT_EQ(list->GetComponent<KolviEngine::Canvas>()->get_sortingOrder(), 30000);
                ASSERT_TRUE(dropdown->m_Blocker);
                EXPECT_EQ(dropdown->m_Blocker->GetComponent<KolviEngine::Canvas>()->get_sortingOrder(), 29999);
                // The list is a copy, and the template it was copied from stays inactive while the
                // list is open.
                EXPECT_FALSE(dropdown->m_Template->get_gameObject()->get_activeSelf());
                // Fading in over 0.15 s of real time.
                for (int i = 0; i < 10; ++i)
                    Frame(0.02);
                // Ten frames of 0.02 s make 0.2 s, which is past the end of the fade, so the alpha
                // must have arrived at exactly 1.
                EXPECT_FLOAT_EQ(list->GetComponent<KolviEngine::CanvasGroup>()->get_alpha(), 1.0f);
                // A second show while open changes nothing.
                dropdown->Show();
                EXPECT_TRUE(xk::ReferenceEquals(dropdown->m_Dropdown, list));
            });
    }

    TEST_F(DropdownTest, ChoosingAnItemSetsTheValueAndClosesTheList)
    {
        Run(
            [&]
            {
                Ref<Dropdown> dropdown = MakeDropdown(0, 100);
                Frame();
                dropdown->Show();
                Frame();
                // Switching the toggle on stands in for a click: its change is what makes the
                // dropdown take the item's index as the value and close.
                dropdown->m_Items->get_Item(2)->get_toggle()->set_isOn(true);
                EXPECT_EQ(dropdown->get_value(), 2);
                EXPECT_EQ(m_Events_, std::vector<int32_t>{2});
                EXPECT_EQ(Str(m_Caption->get_text()), "Blue");
                // The blocker goes at once, so the rest of the canvas can be clicked again while
                // the list is still fading.
                EXPECT_FALSE(dropdown->m_Blocker);
                // Closing: the list stays for the fade out, then goes.
                EXPECT_TRUE(dropdown->m_Dropdown);
                // Twelve frames of 0.02 s make 0.24 s, longer than the 0.15 s fade, which leaves
                // some frames for the delayed removal.
                for (int i = 0; i < 12; ++i)
                    Frame(0.02);
                EXPECT_FALSE(dropdown->m_Dropdown);

                // Choosing the item already chosen closes without an event.
                dropdown->Show();
                Frame();
                // Item 2 opens switched on because the value is 2. Setting it on again would
                // change nothing, so it is switched off instead, as a click on it would do. The
                // value stays 2 and the record keeps its single entry.
                dropdown->m_Items->get_Item(2)->get_toggle()->set_isOn(false);
                EXPECT_EQ(m_Events_.size(), 1u);
                EXPECT_FALSE(dropdown->m_Blocker);
            });
    }

    TEST_F(DropdownTest, TheBlockerClosesWithoutChangingTheValue)
    {
        Run(
            [&]
            {
                Ref<Dropdown> dropdown = MakeDropdown(0, 100);
                Frame();
                dropdown->Show();
                Frame();
                // The blocker carries a button, and closing hangs on its click event; invoking the
                // event takes the same path as a real click.
                Ref<Button> blocker = dropdown->m_Blocker->GetComponent<Button>();
                ASSERT_TRUE(blocker);
                blocker->get_onClick()->Invoke();
                EXPECT_FALSE(dropdown->m_Blocker);
                EXPECT_TRUE(m_Events_.empty());
                EXPECT_EQ(dropdown->get_value(), 0);
            });
    }

    TEST_F(DropdownTest, NearTheBottomTheListOpensUpwards)
    {
        Run(
            [&]
            {
                // The screen is 600 high: a dropdown 260 below the centre leaves 20 units below it.
                Ref<Dropdown> dropdown = MakeDropdown(0, -260);
                Frame();
                dropdown->Show();
                Ref<RectTransform> list = Rect(dropdown->m_Dropdown);
                // The flip mirrors the template's vertical layout: pivot 1 becomes 0, anchor 0
                // becomes 1 and the offset -2 becomes 2. The list then stands on the dropdown's
                // top edge with the same gap.
                EXPECT_FLOAT_EQ(list->get_pivot().y, 0.0f);
                EXPECT_FLOAT_EQ(list->get_anchorMin().y, 1.0f);
                EXPECT_FLOAT_EQ(list->get_anchoredPosition().y, 2.0f);
            });
    }

    TEST_F(DropdownTest, DisablingWhileOpenLeavesNoListOrBlocker)
    {
        Run(
            [&]
            {
                Ref<Dropdown> dropdown = MakeDropdown(0, 100);
                Frame();
                dropdown->Show();
                // Checked without a frame in between: disabling removes the list and blocker
                // immediately and does not wait for a fade.
                dropdown->set_enabled(false);
                EXPECT_FALSE(dropdown->m_Dropdown);
                EXPECT_FALSE(dropdown->m_Blocker);
                Frame();
                // Opening again shows that no leftover state from the interrupted list keeps Show
                // from working.
                dropdown->set_enabled(true);
                dropdown->Show();
                EXPECT_TRUE(dropdown->m_Dropdown);
            });
    }

    TEST_F(DropdownTest, BadTemplatesAreRefusedAndANewTemplateIsCheckedAgain)
    {
        Run(
            [&]
            {
                Ref<Dropdown> dropdown = MakeDropdown(0, 100);
                Frame();
                // This first Show succeeds, so the dropdown has already accepted one template. The
                // later ones must be checked afresh and not pass on that result.
                dropdown->Show();
                // The list must be gone before the next Show, since a Show while a list is open
                // does nothing. The blocker is removed separately and its field cleared, so the
                // dropdown starts from a closed state.
                dropdown->ImmediateDestroyDropdownList();
                KolviEngine::Object::DestroyImmediate(dropdown->m_Blocker);
                dropdown->m_Blocker = nullptr;

                // Another template without a toggle: refused with an error, not shown.
                Ref<GameObject> bare = MakeUI("Bare Template", dropdown->get_gameObject());
                dropdown->set_template(Rect(bare));
                dropdown->Show();
                EXPECT_FALSE(dropdown->m_Dropdown);
                EXPECT_EQ(LogsContaining("The dropdown template is not valid").size(), 1u);
                // Even a refused template is switched off, so it does not remain visible on the
                // canvas.
                EXPECT_FALSE(bare->get_activeSelf());

                // A missing template has its own message, so the count of 1 here is separate from
                // the error above.
                dropdown->set_template(nullptr);
                dropdown->Show();
                EXPECT_EQ(LogsContaining("The dropdown template is not assigned").size(), 1u);
                EXPECT_FALSE(dropdown->m_Dropdown);
            });
    }

    TEST_F(DropdownTest, TheLibrarysListCopiesTheCanvasRaycasterKindsThePackagesTakesOneGraphicRaycaster)
    {
        Run(
            [&]
            {
                // Added before Show, because the raycasters are taken from the canvas when the
                // list and the blocker are made.
                AddScriptOfClass(m_Canvas, UIClass("EventSystems.PhysicsRaycaster"));
                Ref<Dropdown> dropdown = MakeDropdown(0, 100);
                Frame();
                dropdown->Show();
                ASSERT_TRUE(dropdown->m_Dropdown);
                EXPECT_TRUE(dropdown->m_Dropdown->GetComponent<PhysicsRaycaster>());
                EXPECT_TRUE(dropdown->m_Dropdown->GetComponent<GraphicRaycaster>());
                EXPECT_TRUE(dropdown->m_Blocker->GetComponent<PhysicsRaycaster>());

                // The text package's dropdown over a hierarchy of its own (its texts left unset).
                Ref<Dropdown> other = MakeDropdown(0, -100);
                Ref<GameObject> root = other->get_gameObject();
                // Read before the component is destroyed; the template object itself stays under
                // the root and is reused.
                Ref<RectTransform> templ = other->get_template();
                // Destroyed immediately, so the root no longer carries the first dropdown when the
                // text package's one is added to it.
                KolviEngine::Object::DestroyImmediate(other);
                Ref<Zavazozizu::GLR_Dropdown> text = root->AddComponent<Zavazozizu::GLR_Dropdown>();
                text->set_template(templ);
                Ref<xk::List<Ref<System::String>>> names = xk::New<xk::List<Ref<System::String>>>();
                names->Add(xk::NewStringUtf8("One"));
                names->Add(xk::NewStringUtf8("Two"));
                text->AddOptions(names);
                Frame();
                text->Show();
                ASSERT_TRUE(text->m_Dropdown);
                EXPECT_EQ(text->m_Items->get_Count(), 2);
                EXPECT_TRUE(text->m_Dropdown->GetComponent<GraphicRaycaster>());
                // The canvas still has its physics raycaster, so its absence here shows that this
                // dropdown does not copy the canvas's kinds.
                EXPECT_FALSE(text->m_Dropdown->GetComponent<PhysicsRaycaster>());
                EXPECT_FALSE(text->m_Blocker->GetComponent<PhysicsRaycaster>());
                // Its fades take 0.15 s whatever happens: gone after the fade out.
                text->Hide();
                // Ten frames of 0.02 s are 0.2 s, enough for the 0.15 s fade and the removal after
                // it.
                for (int i = 0; i < 10; ++i)
                    Frame(0.02);
                EXPECT_FALSE(text->m_Dropdown);
            });
    }
} // namespace dropdown_tests
