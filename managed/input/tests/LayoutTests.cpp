/*
 * Checks how a JSON text becomes a layout, which texts are refused and with what kind of error,
 * and how a collection merges a layout with the one it extends. The parsing tests call FromJson
 * directly and read the result. The collection tests register texts first and load by name
 * afterwards, because bases are looked up at loading. Each test builds its own layouts, so the
 * tests share no state.
 */
#include "input/Layouts/InputControlLayout.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace input_layout_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::Layouts;
    using Utilities::FourCC;
    using Utilities::InternedString;

    TEST(InputControlLayout, JsonItemsCarryTheirFields)
    {
        const auto layout = InputControlLayout::FromJson(R"({
            "name": "TestPad", "format": "GPAD", "beforeRender": "Update", "commonUsages": ["Primary"],
            "controls": [
                {"name": "leftStick", "layout": "Stick", "offset": 4, "format": "VEC2", "processors": "stickDeadzone(min=0.1),invert"},
                {"name": "buttonSouth", "layout": "Button", "bit": 0, "usage": "Modifier", "usages": ["Submit", "Primary"],
                 "aliases": ["a", "cross"], "noisy": true, "defaultState": "1"},
                {"name": "dpad/up", "displayName": "Up"},
                {"name": "touch", "layout": "Touch", "arraySize": 10}
            ]})");
        EXPECT_EQ(layout->name, InternedString("testpad"));
        EXPECT_EQ(layout->typeName, "InputDevice") << "no type and no base: a device layout";
        EXPECT_EQ(layout->stateFormat, FourCC::FromText("GPAD"));
        EXPECT_EQ(layout->updateBeforeRender, TriState::True);
        ASSERT_NE(layout->controls, nullptr);
        ASSERT_EQ(layout->controls->size(), 4u);

        // The indexer ignores case, and later in this test it throws for an unknown name, so the
        // reference it returns needs no null check.
        const ControlItem& stick = (*layout)["LEFTSTICK"];
        EXPECT_EQ(stick.offset, 4u);
        EXPECT_EQ(stick.bit, ControlItem::kInvalidOffset) << "an absent bit key keeps the invalid offset";
        ASSERT_EQ(stick.processors.size(), 2u);
        EXPECT_EQ(stick.processors[0].name, "stickDeadzone");

        const ControlItem& south = (*layout)["buttonSouth"];
        // The single "usage" and the "usages" list end in one array: Modifier, then Submit and
        // Primary, which makes three.
        ASSERT_EQ(south.usages.size(), 3u);
        EXPECT_EQ(south.usages[0], InternedString("Modifier")) << "the single usage comes first";
        EXPECT_EQ(south.aliases.size(), 2u);
        EXPECT_TRUE(south.flags & ControlItem::kIsNoisy);
        EXPECT_TRUE(south.isDefinedInThisLayout());
        // The default arrives as the text "1" and is converted to a number on reading.
        EXPECT_EQ(south.defaultState.ToInt32(), 1);
        // A name with a slash addresses a control inside another one, so the item changes that
        // control instead of adding a new one.
        EXPECT_TRUE((*layout)["dpad/up"].isModifyingExistingControl());
        EXPECT_FALSE(stick.isModifyingExistingControl());
        EXPECT_THROW((*layout)["missing"], KeyNotFoundException);

        // The lookup writes this on every call, also when it finds nothing: after "touch12" leaves
        // 12, plain "touch" must bring it back to -1.
        int32_t index = 0;
        struct Case
        {
            const char* path;
            bool found;
            int32_t index;
        };
        // Trailing digits are split off as the element index. "touch12" is found although the
        // array has 10 elements, so the lookup does not check the index against arraySize. "12"
        // has no name before its digits, and "dpad3" fails because only "dpad/up" is an item, not
        // "dpad".
        const Case cases[] = {{"touch3", true, 3}, {"touch12", true, 12}, {"Touch3", true, 3},
                              {"touch", true, -1}, {"12", false, -1},     {"dpad3", false, -1}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            const ControlItem* item = layout->FindControlIncludingArrayElements(c.path, index);
            EXPECT_EQ(item != nullptr, c.found);
            EXPECT_EQ(index, c.index);
        }
    }

    TEST(InputControlLayout, BadLayoutsAreRefusedWithTheirReasons)
    {
        struct Case
        {
            const char* what;
            std::string json;
        };
        // The object and the controls array add two levels to the 40 nested arrays, 42 in all
        // against the limit of 32.
        const std::string deep = R"({"name":"Deep","controls":[)" + std::string(40, '[') + std::string(40, ']') + "]}";
        std::string many = R"({"name":"Many","controls":[)";
        // Counting from 0 to 4096 gives 4097 items, one past the limit. The names differ, so the
        // refusal cannot come from a duplicate name.
        for (int i = 0; i < 4097; ++i)
            many += std::string(i ? "," : "") + R"({"name":"c)" + std::to_string(i) + R"("})";
        many += "]}";
        const Case refused[] = {
            {"not JSON", "{\"name\":"},
            {"deeper than 32 levels", deep},
            {"more than 4096 controls", many},
            {"over 1 MB",
             R"({"name":"Big","description":")" + std::string(InputControlLayout::kMaxJsonBytes, 'x') + "\"}"},
            {"a five-character format", R"({"name":"F","format":"TOOLONG"})"},
        };
        for (const Case& c : refused)
        {
            SCOPED_TRACE(c.what);
            EXPECT_THROW(InputControlLayout::FromJson(c.json), std::invalid_argument);
        }
        // These three texts are well-formed JSON whose content makes no valid layout: a control
        // without a name, two names equal but for case, and an unknown beforeRender word. They
        // raise a different exception from the texts above.
        EXPECT_THROW(InputControlLayout::FromJson(R"({"name":"N","controls":[{"layout":"Button"}]})"),
                     InvalidOperationException);
        EXPECT_THROW(InputControlLayout::FromJson(R"({"name":"D","controls":[{"name":"a"},{"name":"A"}]})"),
                     InvalidOperationException);
        EXPECT_THROW(InputControlLayout::FromJson(R"({"name":"R","beforeRender":"sometimes"})"),
                     InvalidOperationException);
    }

    TEST(InputControlLayoutCollection, ALayoutExtendingAnotherMergesItsItems)
    {
        InputControlLayoutCollection collection;
        // The base gives its item "b" the variant A, while the derived layout names "b" without a
        // variant. The merge has to pair the two all the same.
        collection.RegisterLayout(R"({"name":"Base","format":"BASE","displayName":"Base pad","controls":[
            {"name":"x","layout":"Button","offset":0,"bit":0,"displayName":"X"},
            {"name":"y","layout":"Button","offset":0,"bit":1},
            {"name":"b","layout":"Button","variants":"A"}]})");
        collection.RegisterLayout(R"({"name":"Derived","extend":"Base","controls":[
            {"name":"x","displayName":"Cross"},{"name":"b","displayName":"Bee"},{"name":"z","layout":"Axis"}]})");
        const auto derived = collection.FindOrLoadLayout(InternedString("derived"));
        EXPECT_EQ(derived->typeName, "InputDevice") << "the class comes from the base";
        EXPECT_EQ(derived->stateFormat, FourCC::FromText("BASE"));
        EXPECT_EQ(derived->displayName(), "Base pad");
        ASSERT_EQ(derived->baseLayouts.size(), 1u);
        ASSERT_NE(derived->controls, nullptr);
        const std::vector<ControlItem>& items = *derived->controls;
        // The derived layout's items come first in their own order, x, b, z, and base items it
        // does not mention follow, here y.
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].name, InternedString("x"));
        EXPECT_EQ(items[0].displayName, "Cross");
        EXPECT_EQ(items[0].layout, InternedString("Button"));
        EXPECT_EQ(items[0].bit, 0u);
        // An item merged with a base item counts as inherited, even though the derived layout
        // changed its display name.
        EXPECT_FALSE(items[0].isDefinedInThisLayout());
        EXPECT_EQ(items[1].name, InternedString("b"));
        EXPECT_EQ(items[1].variants, InternedString("A")) << "merged with the base's variant A";
        EXPECT_EQ(items[1].displayName, "Bee");
        EXPECT_EQ(items[2].name, InternedString("z"));
        EXPECT_TRUE(items[2].isDefinedInThisLayout());
        EXPECT_EQ(items[3].name, InternedString("y"));
        EXPECT_FALSE(items[3].isDefinedInThisLayout());
        EXPECT_EQ(collection.FindOrLoadLayout(InternedString("Derived")), derived) << "cached";
    }

    TEST(InputControlLayoutCollection, BaseCyclesAndMissingBasesAreErrorsNotRecursion)
    {
        InputControlLayoutCollection collection;
        // Registering accepts a base that is unknown or leads back to the layout itself; the
        // errors below appear on loading. "self" differs from "Self" in case alone and still
        // closes the circle.
        collection.RegisterLayout(R"({"name":"Self","extend":"self"})");
        collection.RegisterLayout(R"({"name":"A","extend":"B"})");
        collection.RegisterLayout(R"({"name":"B","extend":"C"})");
        collection.RegisterLayout(R"({"name":"C","extend":"A"})");
        collection.RegisterLayout(R"({"name":"Orphan","extend":"Nowhere"})");
        EXPECT_THROW(collection.TryLoadLayout(InternedString("Self")), InvalidOperationException);
        EXPECT_THROW(collection.TryLoadLayout(InternedString("A")), InvalidOperationException);
        EXPECT_THROW(collection.TryLoadLayout(InternedString("C")), InvalidOperationException);
        try
        {
            collection.TryLoadLayout(InternedString("Orphan"));
            ADD_FAILURE() << "no error";
        }
        catch (const LayoutNotFoundException& e)
        {
            // The exception names the base that could not be found, not the layout that asked for
            // it.
            EXPECT_EQ(e.layout(), "Nowhere");
        }
        // An unknown name asked for directly is an ordinary null here, unlike a missing base,
        // which throws from the same method.
        EXPECT_EQ(collection.TryLoadLayout(InternedString("Unknown")), nullptr);
        EXPECT_THROW(collection.FindOrLoadLayout(InternedString("Unknown")), LayoutNotFoundException);
        // More than one base is refused already at registration.
        EXPECT_THROW(collection.RegisterLayout(R"({"name":"Two","extendMultiple":["A","B"]})"), NotSupportedException);
    }

    TEST(InputControlLayout, VariantsMatchRules)
    {
        // An empty side matches whatever the other holds, a list matches through one shared entry,
        // and "Default" in the second list matches A. Entries are separated by semicolons and
        // compared ignoring case.
        EXPECT_TRUE(InputControlLayout::VariantsMatch(InternedString("A"), InternedString()));
        EXPECT_TRUE(InputControlLayout::VariantsMatch(InternedString("A"), InternedString("B;Default")));
        EXPECT_TRUE(InputControlLayout::VariantsMatch(InternedString(), InternedString("B")));
        EXPECT_TRUE(InputControlLayout::VariantsMatch(InternedString("a;c"), InternedString("C")));
        EXPECT_FALSE(InputControlLayout::VariantsMatch(InternedString("A"), InternedString("B")));
    }
} // namespace input_layout_tests
