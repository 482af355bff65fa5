// The factory's builds against their specified hierarchies: every object a build makes (by
// path under the root), its rectangle where the factory sets it, and the components'
// settings and wiring; layers copied down a parented subtree.
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "WidgetTestFixture.h"
#include "ui/Button.h"
#include "ui/DefaultControls.h"
#include "ui/Dropdown.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/Mask.h"
#include "ui/ScrollRect.h"
#include "ui/Scrollbar.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "xk/utf8.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace default_controls_tests
{
    using namespace KolviEngine::UI;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::Color;
    using KolviEngine::RectTransform;
    using KolviEngine::Vector2;

    using V = std::optional<Vector2>;
    // One expected rectangle. Rows are written positionally, so the field order below is part of
    // the tables: trailing fields left out become empty optionals and are not checked. The panel's
    // row, for example, checks the anchors, a zero size delta and a zero anchored position, skips
    // the pivot with an empty value, and leaves both offsets out.
    struct Rect
    {
        const char* path; // under the root ("" for the root)
        V anchorMin, anchorMax, sizeDelta, pivot, anchoredPosition, offsetMin, offsetMax;
    };

    // Adds the bookkeeping for built roots and the helpers that look up and compare parts of a
    // build. A test should pass each root it creates through Keep, or TearDown will not find it.
    class DefaultControlsTest : public widget_tests::WidgetTest
    {
      protected:
        // The builds are unparented roots the fixture does not know: they go with the test,
        // so their selectables do not stay for later tests.
        void TearDown() override
        {
            // Keep stores a root before a test has checked it, so the list can hold null as well
            // as objects already destroyed. The test on the engine object passes over such
            // entries.
            for (Ref<GameObject> root : m_Built)
                if (KolviEngine::Object::op_Implicit(Ref<KolviEngine::Object>(root)))
                    KolviEngine::Object::DestroyImmediate(root);
            // The builds are destroyed and their references dropped before the base fixture takes
            // itself down.
            m_Built.clear();
            WidgetTest::TearDown();
        }
        // Returns its argument so that it can wrap a factory call in place. Recording happens at
        // once, so a root is still cleaned up when a later assertion ends the test early.
        Ref<GameObject> Keep(Ref<GameObject> root)
        {
            m_Built.push_back(root);
            return root;
        }
        std::vector<Ref<GameObject>> m_Built;

        // Finds an object by its slash-separated path under the root, or returns null when a step
        // of the path is missing. CheckRects tests the result, while the wiring tests chain
        // straight onto it and rely on the object being there.
        static Ref<GameObject> At(Ref<GameObject> root, const char* path)
        {
            // The empty path stands for the root itself, which a search among its children would
            // not give.
            if (!*path)
                return root;
            Ref<KolviEngine::Transform> t = root->get_transform()->Find(xk::NewStringUtf8(path));
            return t ? t->get_gameObject() : nullptr;
        }

        // An empty optional means that the table makes no claim about this value, so nothing is
        // compared. Otherwise x and y are compared separately, each within 0.0001.
        static void Expect(V want, Vector2 got, const std::string& what)
        {
            if (!want)
                return;
            EXPECT_NEAR(got.x, want->x, 1e-4f) << what;
            EXPECT_NEAR(got.y, want->y, 1e-4f) << what;
        }

        // The fatal assertions return from this function only: a missing object or RectTransform
        // skips the remaining rows of this build, and the caller goes on with the next one.
        static void CheckRects(Ref<GameObject> root, const std::vector<Rect>& rects, const std::string& build)
        {
            for (const Rect& r : rects)
            {
                Ref<GameObject> go = At(root, r.path);
                ASSERT_TRUE(go) << build << ": no object " << r.path;
                Ref<RectTransform> rt = go->GetComponent<RectTransform>();
                ASSERT_TRUE(rt) << build << ": " << r.path;
                // Names the build and the path in each message, since one test runs through all
                // the tables.
                const std::string w = build + ": " + r.path;
                Expect(r.anchorMin, rt->get_anchorMin(), w + " anchor min");
                Expect(r.anchorMax, rt->get_anchorMax(), w + " anchor max");
                Expect(r.sizeDelta, rt->get_sizeDelta(), w + " size delta");
                Expect(r.pivot, rt->get_pivot(), w + " pivot");
                Expect(r.anchoredPosition, rt->get_anchoredPosition(), w + " anchored position");
                // The lower offset is worked out from position, size and pivot, while the upper
                // one is read from its getter. For the toggle's label with a centred pivot,
                // offsets (23, 1) and (-5, -2) mean a size delta of (-28, -3) and a position of
                // (9, -0.5): 9 + 28 * 0.5 gives 23 and -0.5 + 3 * 0.5 gives 1.
                const Vector2 pos = rt->get_anchoredPosition(), size = rt->get_sizeDelta(), pivot = rt->get_pivot();
                Expect(r.offsetMin, Vector2(pos.x - size.x * pivot.x, pos.y - size.y * pivot.y), w + " offset min");
                Expect(r.offsetMax, rt->get_offsetMax(), w + " offset max");
                (void)pos;
            }
        }

        // A null string becomes a visible marker, so a comparison with an empty string fails on
        // null and the message shows the difference.
        static std::string Str(Ref<System::String> s) { return s.raw() != nullptr ? xk::Utf8Of(s) : "<null>"; }
    };

    // Compares only the rows listed. An object that a build makes beyond its rows does not fail
    // the test.
    TEST_F(DefaultControlsTest, EveryBuildMakesItsHierarchyWithItsRectangles)
    {
        Run(
            [&]
            {
                // Fills a position in a row whose value is not checked but is followed by one that
                // is.
                const V none;
                const Vector2 zero(0, 0), one(1, 1);
                // Value-initialised, so the controls are built without supplied sprites; the
                // rectangles must not depend on any.
                DefaultControls::Resources res{};
                struct Build
                {
                    const char* name;
                    // The build is deferred: filling the table creates no objects, and each
                    // control is made when the loop reaches its entry. The lambdas hold res by
                    // reference, so it has to outlive the loop.
                    std::function<Ref<GameObject>()> make;
                    std::vector<Rect> rects;
                };
                // A size delta is added to the span between the anchors. The slider's fill area
                // spans the full width and the middle half of the height of a 160 x 20 root, so
                // with (-20, 0) it is 140 x 10. With a centred pivot, its position of -5 leaves 5
                // at the left and 15 at the right. The toggle and input field entries have no root
                // row, so only their children's rectangles are compared.
                const std::vector<Build> builds = {
                    {"panel",
                     [&] { return Keep(DefaultControls::CreatePanel(res)); },
                     {{"", zero, one, zero, none, zero}}},
                    {"button",
                     [&] { return Keep(DefaultControls::CreateButton(res)); },
                     {{"", none, none, Vector2(160, 30)}, {"Text", zero, one, zero}}},
                    {"text",
                     [&] { return Keep(DefaultControls::CreateText(res)); },
                     {{"", none, none, Vector2(160, 30)}}},
                    {"image",
                     [&] { return Keep(DefaultControls::CreateImage(res)); },
                     {{"", none, none, Vector2(100, 100)}}},
                    {"slider",
                     [&] { return Keep(DefaultControls::CreateSlider(res)); },
                     {{"", none, none, Vector2(160, 20)},
                      {"Background", Vector2(0, 0.25f), Vector2(1, 0.75f), zero},
                      {"Fill Area", Vector2(0, 0.25f), Vector2(1, 0.75f), Vector2(-20, 0), none, Vector2(-5, 0)},
                      {"Fill Area/Fill", none, none, Vector2(10, 0)},
                      {"Handle Slide Area", zero, one, Vector2(-20, 0)},
                      {"Handle Slide Area/Handle", none, none, Vector2(20, 0)}}},
                    {"scrollbar",
                     [&] { return Keep(DefaultControls::CreateScrollbar(res)); },
                     {{"", none, none, Vector2(160, 20)},
                      {"Sliding Area", zero, one, Vector2(-20, -20)},
                      {"Sliding Area/Handle", none, none, Vector2(20, 20)}}},
                    {"toggle",
                     [&] { return Keep(DefaultControls::CreateToggle(res)); },
                     {{"Background", Vector2(0, 1), Vector2(0, 1), Vector2(20, 20), none, Vector2(10, -10)},
                      {"Background/Checkmark", Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f), Vector2(20, 20), none, zero},
                      {"Label", zero, one, none, none, none, Vector2(23, 1), Vector2(-5, -2)}}},
                    {"input field",
                     [&] { return Keep(DefaultControls::CreateInputField(res)); },
                     {{"Placeholder", zero, one, none, none, none, Vector2(10, 6), Vector2(-10, -7)},
                      {"Text", zero, one, none, none, none, Vector2(10, 6), Vector2(-10, -7)}}},
                    {"dropdown",
                     [&] { return Keep(DefaultControls::CreateDropdown(res)); },
                     {{"", none, none, Vector2(160, 30)},
                      {"Label", zero, one, none, none, none, Vector2(10, 6), Vector2(-25, -7)},
                      {"Arrow", Vector2(1, 0.5f), Vector2(1, 0.5f), Vector2(20, 20), none, Vector2(-15, 0)},
                      {"Template", zero, Vector2(1, 0), Vector2(0, 150), Vector2(0.5f, 1), Vector2(0, 2)},
                      {"Template/Viewport", zero, one, Vector2(-18, 0), Vector2(0, 1)},
                      {"Template/Viewport/Content", Vector2(0, 1), one, Vector2(0, 28), Vector2(0.5f, 1), zero},
                      {"Template/Viewport/Content/Item", Vector2(0, 0.5f), Vector2(1, 0.5f), Vector2(0, 20)},
                      {"Template/Viewport/Content/Item/Item Background", zero, one, zero},
                      {"Template/Viewport/Content/Item/Item Checkmark", Vector2(0, 0.5f), Vector2(0, 0.5f),
                       Vector2(20, 20), none, Vector2(10, 0)},
                      {"Template/Viewport/Content/Item/Item Label", zero, one, none, none, none, Vector2(20, 1),
                       Vector2(-10, -2)},
                      {"Template/Scrollbar", Vector2(1, 0), one, Vector2(20, 0), one}}},
                    {"scroll view",
                     [&] { return Keep(DefaultControls::CreateScrollView(res)); },
                     {{"", none, none, Vector2(200, 200)},
                      {"Viewport", zero, one, zero, Vector2(0, 1)},
                      {"Viewport/Content", Vector2(0, 1), one, Vector2(0, 300), Vector2(0, 1)},
                      {"Scrollbar Horizontal", zero, Vector2(1, 0), Vector2(0, 20), zero},
                      {"Scrollbar Vertical", Vector2(1, 0), one, Vector2(20, 0), one}}},
                };
                for (const Build& b : builds)
                {
                    Ref<GameObject> root = b.make();
                    // Fatal, because the lines below dereference the root; a null build ends the
                    // loop and the later builds are not made.
                    ASSERT_TRUE(root) << b.name;
                    EXPECT_FALSE(root->get_transform()->get_parent()) << b.name << " is unparented";
                    CheckRects(root, b.rects, b.name);
                }
            });
    }

    // Checks links between components by reference, so a field pointing at another object's
    // component of the same type fails. Where a caption follows a name or an option, the two are
    // compared with each other and the wording itself stays free.
    TEST_F(DefaultControlsTest, BuildsWireTheirComponentsAndColours)
    {
        Run(
            [&]
            {
                DefaultControls::Resources res{};
                // About 0.196 in each colour channel and opaque. The button's label uses it as it
                // is, the input field's placeholder with its alpha halved.
                const Color grey(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1);

                Ref<GameObject> button = Keep(DefaultControls::CreateButton(res));
                Ref<Image> buttonImage = button->GetComponent<Image>();
                EXPECT_EQ(buttonImage->get_type(), Image::Type::Sliced);
                EXPECT_FALSE(buttonImage->get_sprite());
                EXPECT_EQ(buttonImage->get_color(), Color(1, 1, 1, 1));
                Ref<Text> label = At(button, "Text")->GetComponent<Text>();
                // The label takes the name of the button object itself, as the toggle's label does
                // further down.
                EXPECT_EQ(Str(label->get_text()), Str(button->get_name()));
                EXPECT_EQ(label->get_alignment(), KolviEngine::TextAnchor::MiddleCenter);
                EXPECT_EQ(label->get_color(), grey);

                Ref<GameObject> field = Keep(DefaultControls::CreateInputField(res));
                Ref<Text> placeholder = At(field, "Placeholder")->GetComponent<Text>();
                Ref<Text> text = At(field, "Text")->GetComponent<Text>();
                EXPECT_EQ(placeholder->get_color(), Color(grey.r, grey.g, grey.b, 0.5f));
                EXPECT_EQ(placeholder->get_fontStyle(), KolviEngine::FontStyle::Italic);
                EXPECT_EQ(Str(text->get_text()), "");
                EXPECT_FALSE(text->get_supportRichText());
                // The field must edit the Text child. The placeholder is a Text as well, so
                // checking the type alone would not tell them apart.
                EXPECT_TRUE(xk::ReferenceEquals(field->GetComponent<InputField>()->get_textComponent(), text));

                Ref<GameObject> toggle = Keep(DefaultControls::CreateToggle(res));
                Ref<Toggle> t = toggle->GetComponent<Toggle>();
                EXPECT_TRUE(t->get_isOn());
                // The graphic that shows the state is the checkmark's image, not that of the
                // background around it.
                EXPECT_TRUE(xk::ReferenceEquals(t->graphic, At(toggle, "Background/Checkmark")->GetComponent<Image>()));
                EXPECT_EQ(Str(At(toggle, "Label")->GetComponent<Text>()->get_text()), Str(toggle->get_name()));

                Ref<GameObject> slider = Keep(DefaultControls::CreateSlider(res));
                Ref<Slider> s = slider->GetComponent<Slider>();
                EXPECT_EQ(s->get_direction(), Slider::Direction::LeftToRight);
                EXPECT_TRUE(xk::ReferenceEquals(s->get_handleRect(),
                                                At(slider, "Handle Slide Area/Handle")->GetComponent<RectTransform>()));

                Ref<GameObject> dropdown = Keep(DefaultControls::CreateDropdown(res));
                Ref<Dropdown> d = dropdown->GetComponent<Dropdown>();
                // The template is built inactive, yet the lookups below still reach it and its
                // children, because finding a child by path does not depend on its being active.
                EXPECT_FALSE(At(dropdown, "Template")->get_activeSelf());
                // Fatal, since the caption check below reads option 0.
                ASSERT_EQ(d->get_options()->get_Count(), 3);
                // A new dropdown already shows its first option, so the caption agrees with the
                // list before anything is selected.
                EXPECT_EQ(Str(d->get_captionText()->get_text()), Str(d->get_options()->get_Item(0)->get_text()));
                Ref<ScrollRect> templateScroll = At(dropdown, "Template")->GetComponent<ScrollRect>();
                // The template's list scrolls vertically only, which fits its hierarchy: it has a
                // single scrollbar, set to run from bottom to top.
                EXPECT_FALSE(templateScroll->get_horizontal());
                EXPECT_EQ(templateScroll->get_movementType(), ScrollRect::MovementType::Clamped);
                EXPECT_EQ(templateScroll->get_verticalScrollbarVisibility(),
                          ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
                // The viewport's image gives the mask its shape without being drawn itself.
                EXPECT_FALSE(At(dropdown, "Template/Viewport")->GetComponent<Mask>()->get_showMaskGraphic());
                EXPECT_EQ(At(dropdown, "Template/Scrollbar")->GetComponent<Scrollbar>()->get_direction(),
                          Scrollbar::Direction::BottomToTop);
                // Converted to bytes so that the check is on whole numbers: a channel of 245 /
                // 255, about 0.961, becomes 245.
                const KolviEngine::Color32 itemBackground(
                    At(dropdown, "Template/Viewport/Content/Item/Item Background")->GetComponent<Image>()->get_color());
                EXPECT_EQ(itemBackground.r, 245);
                EXPECT_EQ(itemBackground.a, 255);

                Ref<GameObject> view = Keep(DefaultControls::CreateScrollView(res));
                Ref<Image> viewImage = view->GetComponent<Image>();
                // The tolerance is tight enough to tell 0.392 from 100 / 255, which is about
                // 0.39216 and would fail.
                EXPECT_NEAR(viewImage->get_color().a, 0.392f, 1e-6f);
            });
    }

    // Checks the root and one object two levels down in each of two branches, so a copy that
    // stopped at the direct children or followed a single branch would fail.
    TEST_F(DefaultControlsTest, ParentingCopiesTheLayerDownTheSubtree)
    {
        Run(
            [&]
            {
                // Made through the fixture, so it is not passed to Keep. The slider is, and
                // TearDown destroys it before the base fixture cleans up.
                Ref<GameObject> parent = MakeUI("Parent");
                parent->set_layer(5);
                Ref<GameObject> slider = Keep(DefaultControls::CreateSlider(DefaultControls::Resources{}));
                DefaultControls::SetParentAndAlign(slider, parent);
                EXPECT_EQ(slider->get_layer(), 5);
                EXPECT_EQ(At(slider, "Handle Slide Area/Handle")->get_layer(), 5);
                EXPECT_EQ(At(slider, "Fill Area/Fill")->get_layer(), 5);
                // No parent: nothing changes.
                Ref<GameObject> alone = Keep(DefaultControls::CreateImage(DefaultControls::Resources{}));
                // A null parent is accepted and leaves the image a root.
                DefaultControls::SetParentAndAlign(alone, nullptr);
                EXPECT_FALSE(alone->get_transform()->get_parent());
            });
    }
} // namespace default_controls_tests
