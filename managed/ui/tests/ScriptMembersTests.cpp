// Members of the event system's, the input modules' and the selectables' records, and the canvas scaler's and scroll
// rect's and the layout groups' settings, that scripts call by name: each is in its class table with its parameters,
// the colour block compares by value also through its operators and untyped equality, and the physics raycaster's hit
// comparer exists once its class is first used.
#include "WidgetTestFixture.h"
#include "ui/CanvasScaler.h"
#include "ui/EventSystems/BaseInputModule.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/PhysicsRaycaster.h"
#include "ui/EventSystems/PointerInputModule.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "ui/EventSystems/TouchInputModule.h"
#include "ui/LayoutGroup.h"
#include "ui/ScrollRect.h"
#include "ui/Scrollbar.h"
#include "ui/Slider.h"
#include "ui/Selectable.h"
#include "ui/SelectableTypes.h"
#include "xk/attributes.h"
#include "xk/embed/xenkap.h"
#include "xk/reflection.h"
#include "xk/type.h"
#include "xk/utf8.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace script_members_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::EventSystems;
    using KolviEngine::Color;
    using xk::Ref;

    // Looks members up through the runtime's reflection, as code that binds by name does, so a
    // forgotten class table entry shows up although C++ callers still compile. The largest test
    // collects hand-written entries and accessor pairs generated from tables of settings into one
    // list, then resolves them in a single loop. The other tests read an attribute off an enum,
    // compare colour blocks both directly and boxed, and run a class constructor before reading
    // the static it fills. The fixture adds nothing to its base and serves to group the tests,
    // whose bodies are lambdas handed to Run.
    class ScriptMembersTest : public widget_tests::WidgetTest
    {
    };

    TEST_F(ScriptMembersTest, EveryMemberScriptsCallIsInItsClassTable)
    {
        using Types = std::vector<Ref<System::Type>>;
        // One method to find. The name is a borrowed pointer, to a literal or into settingNames,
        // so whatever it points to must live until the last loop is done. The parameter types are
        // part of the key, because some names below are overloaded.
        struct Member
        {
            Ref<System::Type> type;
            const char* name;
            Types parameters;
        };
        Run(
            [&]
            {
                const Ref<System::Type> colorBlock = xk::TypeOf<ColorBlock>();
                const Ref<System::Type> color = xk::TypeOf<Color>();
                // Means float and nothing else. The one integer setting below, constraintCount,
                // names its own type instead.
                const Ref<System::Type> number = xk::TypeOf<float>();
                const Ref<System::Type> flag = xk::TypeOf<bool>();
                const Ref<System::Type> buttonState = xk::TypeOf<PointerInputModule::ButtonState>();
                const Ref<System::Type> spriteState = xk::TypeOf<SpriteState>();
                const Ref<System::Type> navigation = xk::TypeOf<Navigation>();
                const Ref<System::Type> selectable = xk::TypeOf<Selectable>();
                // Holds what the generated accessor pairs cannot express: plain methods, overloads
                // and properties listed with a getter alone, such as isFocused and stepSize.
                // Overloads have an entry apiece: Equals takes an object or a ColorBlock, and
                // DetermineMoveDirection two or three floats. The list is not const, because the
                // settings are appended to it further down.
                std::vector<Member> members = {
                    {colorBlock, "op_Equality", {colorBlock, colorBlock}},
                    {colorBlock, "op_Inequality", {colorBlock, colorBlock}},
                    {colorBlock, "Equals", {xk::TypeOf<System::Object>()}},
                    {colorBlock, "Equals", {colorBlock}},
                    {colorBlock, "get_defaultColorBlock", {}},
                    {colorBlock, "get_normalColor", {}},
                    {colorBlock, "set_normalColor", {color}},
                    {colorBlock, "get_highlightedColor", {}},
                    {colorBlock, "set_highlightedColor", {color}},
                    {colorBlock, "get_pressedColor", {}},
                    {colorBlock, "set_pressedColor", {color}},
                    {colorBlock, "get_selectedColor", {}},
                    {colorBlock, "set_selectedColor", {color}},
                    {colorBlock, "get_disabledColor", {}},
                    {colorBlock, "set_disabledColor", {color}},
                    {colorBlock, "get_colorMultiplier", {}},
                    {colorBlock, "set_colorMultiplier", {number}},
                    {colorBlock, "get_fadeDuration", {}},
                    {colorBlock, "set_fadeDuration", {number}},
                    {xk::TypeOf<EventSystem>(), "get_sendNavigationEvents", {}},
                    {xk::TypeOf<EventSystem>(), "set_sendNavigationEvents", {flag}},
                    {xk::TypeOf<EventSystem>(), "get_isFocused", {}},
                    {xk::TypeOf<EventSystem>(), "get_alreadySelecting", {}},
                    {xk::TypeOf<EventSystem>(), "OnApplicationFocus", {flag}},
                    {xk::TypeOf<RaycastResult>(), "get_gameObject", {}},
                    {xk::TypeOf<RaycastResult>(), "set_gameObject", {xk::TypeOf<KolviEngine::GameObject>()}},
                    {xk::TypeOf<RaycastResult>(), "ToString", {}},
                    // The step a move takes.
                    {xk::TypeOf<Slider>(), "get_stepSize", {}},
                    {xk::TypeOf<Scrollbar>(), "get_stepSize", {}},
                    // The modules' former names of forceModuleActive, both ways.
                    {xk::TypeOf<StandaloneInputModule>(), "get_allowActivationOnMobileDevice", {}},
                    {xk::TypeOf<StandaloneInputModule>(), "set_allowActivationOnMobileDevice", {flag}},
                    {xk::TypeOf<TouchInputModule>(), "get_allowActivationOnStandalone", {}},
                    {xk::TypeOf<TouchInputModule>(), "set_allowActivationOnStandalone", {flag}},
                    // The input modules' move rule, with and without its dead zone, and a mouse button's state.
                    {xk::TypeOf<BaseInputModule>(), "DetermineMoveDirection", {number, number}},
                    {xk::TypeOf<BaseInputModule>(), "DetermineMoveDirection", {number, number, number}},
                    {buttonState, "get_button", {}},
                    {buttonState, "set_button", {xk::TypeOf<PointerEventData::InputButton>()}},
                    {buttonState, "get_eventData", {}},
                    {buttonState, "set_eventData", {xk::TypeOf<PointerInputModule::MouseButtonEventData>()}},
                    // The sprite swap's, the animation triggers' and the navigation's settings, and their equality.
                    {spriteState, "Equals", {spriteState}},
                    {navigation, "Equals", {navigation}},
                    // A selectable's state flags for its subclasses, and the steps of its transitions and search.
                    {selectable, "get_isPointerInside", {}},
                    {selectable, "set_isPointerInside", {flag}},
                    {selectable, "get_isPointerDown", {}},
                    {selectable, "set_isPointerDown", {flag}},
                    {selectable, "get_hasSelection", {}},
                    {selectable, "set_hasSelection", {flag}},
                    {selectable,
                     "GetPointOnRectEdge",
                     {xk::TypeOf<KolviEngine::RectTransform>(), xk::TypeOf<KolviEngine::Vector2>()}},
                    {selectable, "OnSetProperty", {}},
                    {selectable, "RemoveInvalidSelectables", {}},
                    {selectable, "EvaluateAndTransitionToSelectionState", {}},
                    {selectable, "StartColorTween", {color, flag}},
                    {selectable, "DoSpriteSwap", {xk::TypeOf<KolviEngine::Sprite>()}},
                    {selectable, "TriggerAnimation", {xk::TypeOf<System::String>()}},
                    {xk::TypeOf<CanvasScaler>(), "SetScaleFactor", {number}},
                    {xk::TypeOf<CanvasScaler>(), "SetReferencePixelsPerUnit", {number}},
                };
                // Every setting of the canvas scaler, read and written by name.
                const std::vector<std::pair<const char*, Ref<System::Type>>> scalerSettings = {
                    {"uiScaleMode", xk::TypeOf<CanvasScaler::ScaleMode>()},
                    {"referencePixelsPerUnit", number},
                    {"scaleFactor", number},
                    {"referenceResolution", xk::TypeOf<KolviEngine::Vector2>()},
                    {"screenMatchMode", xk::TypeOf<CanvasScaler::ScreenMatchMode>()},
                    {"matchWidthOrHeight", number},
                    {"physicalUnit", xk::TypeOf<CanvasScaler::Unit>()},
                    {"fallbackScreenDPI", number},
                    {"defaultSpriteDPI", number},
                    {"dynamicPixelsPerUnit", number},
                };
                // Every setting of the scroll rect, read and written by name.
                const std::vector<std::pair<const char*, Ref<System::Type>>> scrollSettings = {
                    {"content", xk::TypeOf<KolviEngine::RectTransform>()},
                    {"horizontal", flag},
                    {"vertical", flag},
                    {"movementType", xk::TypeOf<ScrollRect::MovementType>()},
                    {"elasticity", number},
                    {"inertia", flag},
                    {"decelerationRate", number},
                    {"scrollSensitivity", number},
                    {"viewport", xk::TypeOf<KolviEngine::RectTransform>()},
                    {"horizontalScrollbar", xk::TypeOf<Scrollbar>()},
                    {"verticalScrollbar", xk::TypeOf<Scrollbar>()},
                    {"horizontalScrollbarVisibility", xk::TypeOf<ScrollRect::ScrollbarVisibility>()},
                    {"verticalScrollbarVisibility", xk::TypeOf<ScrollRect::ScrollbarVisibility>()},
                    {"horizontalScrollbarSpacing", number},
                    {"verticalScrollbarSpacing", number},
                    {"onValueChanged", xk::TypeOf<ScrollRect::ScrollRectEvent>()},
                    {"velocity", xk::TypeOf<KolviEngine::Vector2>()},
                    {"normalizedPosition", xk::TypeOf<KolviEngine::Vector2>()},
                    {"horizontalNormalizedPosition", number},
                    {"verticalNormalizedPosition", number},
                };
                // Added by itself because a line in the table above would also ask for a
                // set_viewRect.
                members.push_back({xk::TypeOf<ScrollRect>(), "get_viewRect", {}});
                const Ref<System::Type> sprite = xk::TypeOf<KolviEngine::Sprite>();
                // The animation triggers are held as strings, so their accessors deal in text and
                // not in a trigger type.
                const Ref<System::Type> text = xk::TypeOf<System::String>();
                // This table and those like it hold the property name and its type, without the
                // owner. The owner is paired with the table in the loop below, which derives both
                // accessors from each line.
                const std::vector<std::pair<const char*, Ref<System::Type>>> spriteSettings = {
                    {"highlightedSprite", sprite},
                    {"pressedSprite", sprite},
                    {"selectedSprite", sprite},
                    {"disabledSprite", sprite},
                };
                const std::vector<std::pair<const char*, Ref<System::Type>>> triggerSettings = {
                    {"normalTrigger", text},   {"highlightedTrigger", text}, {"pressedTrigger", text},
                    {"selectedTrigger", text}, {"disabledTrigger", text},
                };
                // The four directions refer to other selectables, while mode is an enum nested in
                // Navigation.
                const std::vector<std::pair<const char*, Ref<System::Type>>> navigationSettings = {
                    {"mode", xk::TypeOf<Navigation::Mode>()},
                    {"selectOnUp", selectable},
                    {"selectOnDown", selectable},
                    {"selectOnLeft", selectable},
                    {"selectOnRight", selectable},
                };
                const Ref<System::Type> grid = xk::TypeOf<GridLayoutGroup>();
                // Spacing is a single float for rows and columns but a Vector2 for the grid, so
                // the two kinds of group need separate tables. These settings are looked up on the
                // shared base of the horizontal and vertical groups.
                const std::vector<std::pair<const char*, Ref<System::Type>>> rowSettings = {
                    {"spacing", number},         {"childForceExpandWidth", flag}, {"childForceExpandHeight", flag},
                    {"childControlWidth", flag}, {"childControlHeight", flag},    {"childScaleWidth", flag},
                    {"childScaleHeight", flag},
                };
                const std::vector<std::pair<const char*, Ref<System::Type>>> gridSettings = {
                    {"startCorner", xk::TypeOf<GridLayoutGroup::Corner>()},
                    {"startAxis", xk::TypeOf<GridLayoutGroup::Axis>()},
                    {"cellSize", xk::TypeOf<KolviEngine::Vector2>()},
                    {"spacing", xk::TypeOf<KolviEngine::Vector2>()},
                    {"constraint", xk::TypeOf<GridLayoutGroup::Constraint>()},
                    {"constraintCount", xk::TypeOf<int32_t>()},
                };
                // Kept apart from the row and grid tables because LayoutGroup itself declares
                // these two. Listed under a derived group they would be found as inherited members
                // and fail the check of the declaring type.
                const std::vector<std::pair<const char*, Ref<System::Type>>> groupSettings = {
                    {"padding", xk::TypeOf<KolviEngine::RectOffset>()},
                    {"childAlignment", xk::TypeOf<KolviEngine::TextAnchor>()},
                };
                // Reserved: the members point into these names.
                std::vector<std::string> settingNames;
                // Growing the vector would move the strings, and a short string keeps its
                // characters inside the object, so pointers taken earlier would dangle. Each
                // setting needs two names: the tables hold 10, 20, 4, 5, 5, 7, 6 and 2 lines,
                // which is 59 settings and 118 names. A new table has to be added to this sum as
                // well as to the loop.
                settingNames.reserve(2 * (scalerSettings.size() + scrollSettings.size() + spriteSettings.size() +
                                          triggerSettings.size() + navigationSettings.size() + rowSettings.size() +
                                          gridSettings.size() + groupSettings.size()));
                // Pairs each table with the class that must declare its accessors. The tables go
                // in by pointer, which avoids copying them and gives the pairs one common type, as
                // a braced list in a range loop requires.
                for (const auto& [settings, owner] :
                     {std::pair{&scalerSettings, xk::TypeOf<CanvasScaler>()},
                      std::pair{&scrollSettings, xk::TypeOf<ScrollRect>()}, std::pair{&spriteSettings, spriteState},
                      std::pair{&triggerSettings, xk::TypeOf<AnimationTriggers>()},
                      std::pair{&navigationSettings, navigation},
                      std::pair{&rowSettings, xk::TypeOf<HorizontalOrVerticalLayoutGroup>()},
                      std::pair{&gridSettings, grid}, std::pair{&groupSettings, xk::TypeOf<LayoutGroup>()}})
                    for (const auto& [name, type] : *settings)
                    {
                        // The string is stored before its pointer is taken, since the member must
                        // refer to the stored copy and not to a temporary. For the scaler,
                        // uiScaleMode gives get_uiScaleMode without parameters and set_uiScaleMode
                        // with one ScaleMode.
                        settingNames.push_back(std::string("get_") + name);
                        members.push_back({owner, settingNames.back().c_str(), {}});
                        settingNames.push_back(std::string("set_") + name);
                        members.push_back({owner, settingNames.back().c_str(), {type}});
                    }
                // Static is needed beside Instance because the colour block's operators and its
                // default getter are static. Public and non-public members are both accepted, so
                // this test says nothing about a member's visibility.
                const int32_t flags = System::Reflection::Instance | System::Reflection::Static |
                                      System::Reflection::Public | System::Reflection::NonPublic;
                for (const Member& m : members)
                {
                    // A getter gets an array of length zero, which asks for a method without
                    // parameters. That is a different request from leaving the parameter types
                    // open.
                    Ref<xk::Array<Ref<System::Type>>> types =
                        xk::Array<Ref<System::Type>>::New(int32_t(m.parameters.size()));
                    // The array was made with exactly as many slots as there are parameters, so
                    // the unchecked index stays in range.
                    for (size_t i = 0; i < m.parameters.size(); ++i)
                        types->at_unchecked(int32_t(i)) = m.parameters[i];
                    // The class's own: an inherited ToString or Equals is not the one meant.
                    Ref<System::Reflection::MethodInfo> method =
                        xk::FindMethod(m.type, xk::NewStringUtf8(m.name), flags, types);
                    // The null test comes first, so a method that was not found fails the
                    // expectation instead of being dereferenced. As an expectation and not an
                    // assertion it lets the loop go on, and one run names all the entries that are
                    // absent. The parameter count in the message tells overloads apart.
                    EXPECT_TRUE(method.raw() && method->get_DeclaringType()->Equals(m.type))
                        << xk::Utf8Of(m.type->get_Name()) << "." << m.name << " with " << m.parameters.size();
                }
            });
    }

    // The standalone module's input mode is obsolete as a whole, with the text its property carries.
    TEST_F(ScriptMembersTest, TheInputModeEnumIsObsoleteWithItsText)
    {
        Run(
            [&]
            {
                // Asks for ObsoleteAttribute alone, so other attributes on the enum would not
                // disturb the count below.
                Ref<xk::Array<Ref<System::Object>>> found = xk::GetClassAttributes(
                    xk::ClassOf<StandaloneInputModule::InputMode>(), xk::ClassOf<System::ObsoleteAttribute>(), false);
                // A failed assertion returns from the lambda and not from the test function. That
                // is enough here, since the lines that would use the null array are in the same
                // lambda.
                ASSERT_TRUE(found.raw());
                // Has to come before the unchecked read of element 0, and it also rules out a
                // second copy of the attribute.
                ASSERT_EQ(found->get_Length(), 1);
                // The cast yields null for an object of another class, hence the second assertion
                // before the message is read.
                Ref<System::ObsoleteAttribute> obsolete = xk::As<System::ObsoleteAttribute>(found->at_unchecked(0));
                ASSERT_TRUE(obsolete.raw());
                // The whole text is compared, so a change in wording or punctuation fails. The two
                // literals join into one sentence, and the space that separates them is at the end
                // of the first.
                EXPECT_EQ(xk::Utf8Of(obsolete->_message),
                          "Mode is no longer needed on input module as it handles both mouse and keyboard "
                          "simultaneously.");
            });
    }

    TEST_F(ScriptMembersTest, ColorBlocksCompareByValue)
    {
        Run(
            [&]
            {
                const ColorBlock defaults = ColorBlock::get_defaultColorBlock();
                // Wraps a block as an untyped object, so that a call with the result picks the
                // Equals overload that takes any object. The block comes in by value because
                // BoxValue is given the address of a variable, and the blocks used below are
                // const.
                auto boxed = [](ColorBlock block)
                { return Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<ColorBlock>(), &block)); };
                // One edit and the word that names it in a failure message. The lambdas capture
                // nothing, so a plain function pointer can hold them.
                struct Case
                {
                    const char* change;
                    void (*apply)(ColorBlock&);
                };
                // Together these cover the seven settings that the colour block has setters for in
                // the member list above. An equality that left one out would pass the other cases
                // and fail under that setting's name. A value chosen here must differ from the
                // default, or the case would compare two equal blocks.
                const Case cases[] = {
                    {"normal", [](ColorBlock& b) { b.set_normalColor(Color(0, 0, 0, 1)); }},
                    {"highlighted", [](ColorBlock& b) { b.set_highlightedColor(Color(1, 0, 0, 1)); }},
                    {"pressed", [](ColorBlock& b) { b.set_pressedColor(Color(1, 0, 0, 1)); }},
                    {"selected", [](ColorBlock& b) { b.set_selectedColor(Color(1, 0, 0, 1)); }},
                    {"disabled", [](ColorBlock& b) { b.set_disabledColor(Color(1, 0, 0, 1)); }},
                    {"multiplier", [](ColorBlock& b) { b.set_colorMultiplier(2); }},
                    {"fade", [](ColorBlock& b) { b.set_fadeDuration(0.2f); }},
                };
                // Fetched by a second call, so that equality is tested between two separate values
                // and not between a block and itself.
                const ColorBlock same = ColorBlock::get_defaultColorBlock();
                EXPECT_TRUE(ColorBlock::op_Equality(defaults, same));
                // Inequality is checked beside equality throughout, because the two are separate
                // table entries and must give opposite answers.
                EXPECT_FALSE(ColorBlock::op_Inequality(defaults, same));
                EXPECT_TRUE(defaults.Equals(boxed(same)));
                for (const Case& c : cases)
                {
                    // Starts from the defaults on every turn. If the edits piled up, an ignored
                    // field would be hidden by the differences made before it.
                    ColorBlock changed = defaults;
                    c.apply(changed);
                    EXPECT_FALSE(ColorBlock::op_Equality(defaults, changed)) << c.change;
                    EXPECT_TRUE(ColorBlock::op_Inequality(defaults, changed)) << c.change;
                    // The typed overload, called with the block itself; the next line sends the
                    // same block through the untyped one. Both must see the difference.
                    EXPECT_FALSE(defaults.Equals(changed)) << c.change;
                    EXPECT_FALSE(defaults.Equals(boxed(changed))) << c.change;
                }
                // Anything else, null included, is unequal.
                EXPECT_FALSE(defaults.Equals(Ref<System::Object>()));
                // A string is an object that is not a boxed value at all, so the comparison has to
                // reject it without trying to unbox it.
                EXPECT_FALSE(defaults.Equals(Ref<System::Object>(xk::NewStringUtf8("colors"))));
                // The harder case is a boxed value of another struct. Equals must compare the
                // class of the box before it reads the contents as a colour block, and being a
                // boxed value is not enough.
                KolviEngine::Vector4 v(1, 1, 1, 1);
                EXPECT_FALSE(defaults.Equals(
                    Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<KolviEngine::Vector4>(), &v))));
            });
    }

    TEST_F(ScriptMembersTest, TheHitComparerIsMadeWhenItsClassIsFirstUsed)
    {
        Run(
            [&]
            {
                // The static below is filled by the class constructor, and reading a C++ static
                // does not run one by itself. It is therefore run by hand first; with the order
                // reversed, the read could find null.
                xk_class_run_cctor(xk::ClassOf<PhysicsRaycaster::RaycastHitComparer>());
                Ref<PhysicsRaycaster::RaycastHitComparer> shared = PhysicsRaycaster::RaycastHitComparer::instance;
                // Asserted rather than expected, because the comparisons below call through this
                // reference.
                ASSERT_TRUE(shared.raw());
                KolviEngine::RaycastHit near, far;
                // Distance is the one field set on the two hits, and it is what the expected order
                // rests on.
                near.m_Distance = 1;
                far.m_Distance = 2;
                // Checks the sign and not an exact number: distance 1 against 2 must be negative,
                // which sorts nearer hits first. Swapping the arguments must turn the sign, and a
                // hit compared with itself must give exactly 0.
                EXPECT_LT(shared->Compare(near, far), 0);
                EXPECT_GT(shared->Compare(far, near), 0);
                EXPECT_EQ(shared->Compare(far, far), 0);
                // One instance, however often it is asked for.
                EXPECT_EQ(PhysicsRaycaster::RaycastHitComparer::Shared().raw(), shared.raw());
            });
    }
} // namespace script_members_tests
