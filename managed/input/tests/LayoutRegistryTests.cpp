/*
 * Exercises the path of a control layout from its description to a live device. Layouts are made
 * by LayoutBuilder calls or parsed from JSON, registered in an InputControlLayoutCollection,
 * merged with bases and overrides on load, and turned into devices by an InputManager or through
 * InputPackage. The early tests look at single layouts and matchers, the middle ones at a bare
 * collection, the last ones at devices. The InputPackage tests share one global manager, so their
 * fixture shuts it down in between. Log sinks are shared as well: a test that swaps one puts the
 * previous one back before it checks what was collected.
 */
#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Layouts/InputControlLayoutJson.h"
#include "input/State/InputState.h"
#include "input/System/InputPackageApi.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace input_layout_registry_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::Layouts;
    using Utilities::FourCC;
    using Utilities::InternedString;

    // Joins the names in the order given, so a single string comparison checks content, count and
    // order together: A and B give "A,B", and an empty list gives an empty string.
    std::string Names(const std::vector<InternedString>& names)
    {
        std::string text;
        for (const InternedString& name : names)
            text += (text.empty() ? "" : ",") + name.ToString();
        return text;
    }
    // Does the same for the names of a layout's items. A null item array and an empty one both
    // give an empty string, so a test that cares about the difference has to look at the controls
    // pointer itself.
    std::string ItemNames(const InputControlLayout& layout)
    {
        std::string text;
        if (layout.controls != nullptr)
            for (const ControlItem& item : *layout.controls)
                text += (text.empty() ? "" : ",") + item.name.ToString();
        return text;
    }
    // Fills in the product alone. A matcher that also asks for an interface, a manufacturer or a
    // capability therefore fails against the result until the test sets that field too.
    InputDeviceDescription Product(const char* product)
    {
        InputDeviceDescription description;
        description.product = product;
        return description;
    }

    TEST(LayoutBuilder, BuildsTheLayoutItsCallsDescribe)
    {
        LayoutBuilder plain;
        plain.WithName("Plain");
        const auto device = plain.Build();
        EXPECT_EQ(device->typeName, "InputDevice") << "no class and no base: a device";
        EXPECT_TRUE(device->baseLayouts.empty());
        EXPECT_EQ(device->controls, nullptr) << "no items, no item array";
        // No display name was set, so the layout's own name stands in for it.
        EXPECT_EQ(device->displayName(), "Plain");

        LayoutBuilder builder;
        builder.WithName("Pad").WithDisplayName("A pad").WithFormat("PAD").WithSizeInBytes(12).Extend("Gamepad");
        // AddControl hands back a builder for the new item, so the calls chained here fill in that
        // item and not the layout.
        builder.AddControl("fire")
            .WithLayout("Button")
            .WithByteOffset(2)
            .WithBitOffset(3)
            .WithSizeInBits(1)
            .WithFormat(FourCC::FromText("BIT"))
            .IsNoisy(true)
            .WithUsages({"PrimaryAction", "Submit"})
            .WithParameters("pressPoint=0.4")
            .WithProcessors("invert,scale(factor=2)")
            .WithDefaultState(Utilities::PrimitiveValue::FromInt32(1));
        // The slash makes this a path to a child of another control. Such an item changes a
        // control that another layout brings in, which is what isModifyingExistingControl reports
        // below, while a plain name like "fire" adds a control.
        builder.AddControl("dpad/up").WithDisplayName("Up").UsingStateFrom("");
        builder.AddControl("touch").WithLayout("Touch").AsArrayOfControlsWithSize(4).UsingStateFrom("primary");
        const auto layout = builder.Build();
        EXPECT_TRUE(layout->typeName.empty()) << "the class comes from the base it extends";
        EXPECT_EQ(Names(layout->baseLayouts), "Gamepad");
        EXPECT_EQ(layout->stateFormat, FourCC::FromText("PAD"));
        EXPECT_EQ(layout->stateSizeInBytes, 12);
        EXPECT_EQ(layout->displayName(), "A pad");
        ASSERT_EQ(ItemNames(*layout), "fire,dpad/up,touch");
        const ControlItem& fire = (*layout)["fire"];
        EXPECT_EQ(fire.offset, 2u);
        EXPECT_EQ(fire.bit, 3u);
        EXPECT_EQ(fire.sizeInBits, 1u);
        EXPECT_TRUE(fire.flags & ControlItem::kIsNoisy);
        EXPECT_FALSE(fire.isDefinedInThisLayout()) << "only items of JSON or classes are marked so";
        EXPECT_EQ(Names(fire.usages), "PrimaryAction,Submit");
        // Parameter and processor texts are parsed into lists when the layout is made.
        // "pressPoint=0.4" becomes one named value, and "invert,scale(factor=2)" splits at the
        // comma into two processors, with the parenthesised part kept out of the name "scale".
        ASSERT_EQ(fire.parameters.size(), 1u);
        EXPECT_EQ(fire.parameters[0].name, "pressPoint");
        ASSERT_EQ(fire.processors.size(), 2u);
        EXPECT_EQ(fire.processors[1].name, "scale");
        EXPECT_EQ(fire.defaultState.ToInt32(), 1);
        const ControlItem& up = (*layout)["dpad/up"];
        EXPECT_TRUE(up.isModifyingExistingControl());
        EXPECT_FALSE(fire.isModifyingExistingControl());
        EXPECT_EQ(up.offset, ControlItem::kInvalidOffset) << "new items start with invalid offsets";
        EXPECT_FALSE(up.useStateFrom.has_value()) << "an empty state source sets nothing";
        EXPECT_EQ((*layout)["touch"].arraySize, 4);
        EXPECT_EQ((*layout)["touch"].useStateFrom, "primary");
    }

    TEST(LayoutBuilder, ItemsGrowByTenAndBadArgumentsChangeNothing)
    {
        LayoutBuilder builder;
        builder.WithName("Many");
        // Storage for items grows in blocks of ten. The items c0 to c9 just fill the first block,
        // so the capacity is still 10, and c10 makes it 20.
        for (int i = 0; i < 10; ++i)
            builder.AddControl("c" + std::to_string(i));
        EXPECT_EQ(builder.controlCapacity(), 10);
        builder.AddControl("c10");
        EXPECT_EQ(builder.controlCapacity(), 20);
        EXPECT_EQ(builder.controlCount(), 11);
        // The built layout gets an array of the 11 items in use, not of the 20 slots the builder
        // has reserved.
        EXPECT_EQ(builder.Build()->controls->size(), 11u);

        // The name is checked before a slot is taken, so the failed call leaves the count at 11.
        EXPECT_THROW(builder.AddControl(""), ArgumentException);
        EXPECT_EQ(builder.controlCount(), 11);
        // A ControlBuilder can also be made for an item that is already there, by its index: 10 is
        // the eleventh item, c10. It can be const because its calls change the item held by the
        // layout builder, not the ControlBuilder itself.
        const ControlBuilder last(builder, 10);
        EXPECT_THROW(last.WithLayout(""), ArgumentException);
        // Sets a usage that the failing call below could wrongly replace or extend.
        last.WithUsages({"Keep"});
        try
        {
            // The bad entry comes second on purpose. If the usages were stored one by one, "One"
            // would already be in the item when the empty name at index 1 is found, and the last
            // check of this test would show it.
            last.WithUsages(std::vector<InternedString>{InternedString("One"), InternedString()});
            // Reached only when nothing was thrown. The try block takes the place of EXPECT_THROW
            // because the message is checked as well: it has to name the bad index, the item and
            // the layout.
            ADD_FAILURE() << "an empty usage went in";
        }
        catch (const ArgumentException& error)
        {
            const std::string message = error.what();
            EXPECT_NE(message.find("index 1"), std::string::npos) << message;
            EXPECT_NE(message.find("c10"), std::string::npos) << message;
            EXPECT_NE(message.find("Many"), std::string::npos) << message;
        }
        last.WithUsages(std::vector<InternedString>{});
        EXPECT_EQ(Names(builder.controls()[10].usages), "Keep") << "failed and empty calls keep the usages";
    }

    // A text layout naming a class nothing registered still makes a device: a plain one, with
    // a note naming the class and the layout.
    std::vector<std::string>* g_Notes = nullptr;
    TEST(LayoutJson, AnUnknownClassFallsBackToAPlainDeviceWithANote)
    {
        std::vector<std::string> notes;
        // The sink below captures nothing, so it reaches this test's vector through the global
        // pointer.
        g_Notes = &notes;
        const InputLog::Sink previous =
            InputLog::SetInfoSink([](const std::string& note) { g_Notes->push_back(note); });
        InputManager manager;
        manager.RegisterControlLayout(R"({"name":"Strange","type":"NoSuchDeviceClass","format":"STRG",
            "controls":[{"name":"fire","layout":"Button","offset":0,"bit":0}]})");
        InputDevice& device = manager.AddDevice("Strange");
        // The sink goes back before the pointer is cleared. In the other order, a note arriving in
        // between would be pushed through a null pointer, and without either step a later note
        // would reach a vector that is gone.
        InputLog::SetInfoSink(previous);
        g_Notes = nullptr;
        // typeid of a reference gives the class of the object behind it, so this demands a plain
        // InputDevice and would fail for a class derived from it.
        EXPECT_EQ(typeid(device), typeid(InputDevice));
        EXPECT_NE(device.TryGetChildControl("fire"), nullptr);
        // Stops the test here if there is no note, because the next lines read notes[0].
        ASSERT_FALSE(notes.empty());
        EXPECT_NE(notes[0].find("NoSuchDeviceClass"), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find("Strange"), std::string::npos) << notes[0];
    }

    TEST(LayoutJson, WritingAndReadingBackKeepsWhatTheFormatCarries)
    {
        // The layout names a device class; without the built-in classes it would fall back to the
        // bare device type and only pass after another test had made an input manager.
        RegisterBuiltInControlClasses();
        const auto layout = InputControlLayout::FromJson(R"({"name":"Written","extendMultiple":["A","B"],
            "beforeRender":"update","commonUsages":["Left"],"displayName":"Written pad","description":"text",
            "type":"Gamepad","variant":"Lefty","isGenericDeviceType":true,"controls":[
              {"name":"x","layout":"Button","offset":1,"bit":2,"sizeInBits":1,"format":"BIT","usage":"Jump",
               "usages":["Submit"],"aliases":["cross"],"parameters":"pressPoint=0.5",
               "processors":"axisDeadzone(min=0.25),invert","noisy":true,"synthetic":true,
               "defaultState":"1","minValue":"-3","maxValue":"3","useStateFrom":"y","displayName":"X"},
              {"name":"y","layout":"Axis"}]})");
        // The trip through text loses some keys. The writer leaves out useStateFrom, commonUsages
        // and beforeRender, so the layout read back must have the unset values for them, although
        // the source text gave all three.
        const std::string text = layout->ToJson();
        EXPECT_EQ(text.find("\"extend\""), std::string::npos) << "two bases go as extendMultiple only:\n" << text;
        EXPECT_EQ(text.find("useStateFrom"), std::string::npos) << text;
        EXPECT_EQ(text.find("commonUsages"), std::string::npos) << text;
        EXPECT_EQ(text.find("beforeRender"), std::string::npos) << text;
        EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";

        const auto back = InputControlLayout::FromJson(text);
        EXPECT_EQ(back->name, InternedString("Written"));
        // Both bases survive, and in order, which matters because they are a list.
        EXPECT_EQ(Names(back->baseLayouts), "A,B");
        EXPECT_EQ(back->typeName, "Gamepad");
        EXPECT_EQ(back->variants, InternedString("Lefty"));
        EXPECT_EQ(back->storedDisplayName, "Written pad");
        EXPECT_EQ(back->description, "text");
        EXPECT_TRUE(back->flags & InputControlLayout::kIsGenericDeviceType);
        EXPECT_EQ(back->updateBeforeRender, TriState::Unset);
        EXPECT_TRUE(back->commonUsages.empty());
        EXPECT_EQ(back->stateFormat, FourCC()) << "a zero format is written and reads back as zero";
        ASSERT_EQ(ItemNames(*back), "x,y");
        const ControlItem& x = (*back)["x"];
        EXPECT_EQ(x.offset, 1u);
        EXPECT_EQ(x.bit, 2u);
        EXPECT_EQ(x.format, FourCC::FromText("BIT"));
        // The source gives one name under "usage" and another under "usages". Both end in one
        // list, with the single one first: "Jump,Submit".
        EXPECT_EQ(Names(x.usages), "Jump,Submit");
        EXPECT_EQ(Names(x.aliases), "cross");
        ASSERT_EQ(x.parameters.size(), 1u);
        EXPECT_FLOAT_EQ(x.parameters[0].value.ToSingle(), 0.5f);
        ASSERT_EQ(x.processors.size(), 2u);
        EXPECT_EQ(x.processors[0].name, "axisDeadzone");
        ASSERT_EQ(x.processors[0].parameters.size(), 1u);
        EXPECT_FLOAT_EQ(x.processors[0].parameters[0].value.ToSingle(), 0.25f);
        EXPECT_EQ(x.flags & (ControlItem::kIsNoisy | ControlItem::kIsSynthetic),
                  ControlItem::kIsNoisy | ControlItem::kIsSynthetic);
        // The three values are given as text, "1", "-3" and "3", and have to come back as numbers,
        // sign included.
        EXPECT_EQ(x.defaultState.ToInt32(), 1);
        EXPECT_EQ(x.minValue.ToInt32(), -3);
        EXPECT_EQ(x.maxValue.ToInt32(), 3);
        EXPECT_FALSE(x.useStateFrom.has_value()) << "state sources are not written";
        const ControlItem& y = (*back)["y"];
        // The item y names no position. Offset and bit have to come back as the invalid marker and
        // not as 0, since 0 is a real position in the state.
        EXPECT_EQ(y.offset, ControlItem::kInvalidOffset);
        EXPECT_EQ(y.bit, ControlItem::kInvalidOffset);
        EXPECT_TRUE(y.defaultState.isEmpty());

        // The counterpart to the two bases above: a single base is written under "extend", and the
        // list stays empty.
        LayoutJson one = LayoutJson::FromLayout(*InputControlLayout::FromJson(R"({"name":"One","extend":"A"})"));
        EXPECT_EQ(one.extend, "A");
        EXPECT_TRUE(one.extendMultiple.empty());
        EXPECT_FALSE(one.controls.has_value()) << "no item array, no controls key";
    }

    TEST(MatcherJson, ListsAddPatternsThatMustAllMatch)
    {
        const MatcherJson json = MatcherJson::FromJson(
            R"({"product":"Pad","products":["^P.*","d$"],"interface":"HID","capabilities":[{"path":"vendorId","value":"1133"}]})");
        const InputDeviceMatcher matcher = json.ToMatcher();
        // Each entry turns into one pattern: one from "product", two from "products", one from
        // "interface" and one capability make five.
        ASSERT_EQ(matcher.patterns().size(), 5u);
        InputDeviceDescription description = Product("Pad");
        description.interfaceName = "HID";
        // The matcher gives the capability's value as the text "1133", while the device reports
        // the number 1133. The two still have to match.
        description.capabilities = R"({"vendorId":1133})";
        EXPECT_GT(matcher.MatchPercentage(description), 0.0f);
        description.capabilities = R"({"vendorId":1})";
        EXPECT_EQ(matcher.MatchPercentage(description), 0.0f) << "one failing pattern fails the match";

        // Going back, the first product pattern fills "product" and the others go to "products".
        // Reading puts the single one first again, so the order of the patterns is kept.
        const MatcherJson written = MatcherJson::FromMatcher(matcher);
        EXPECT_EQ(written.product, "Pad");
        EXPECT_EQ(written.products, (std::vector<std::string>{"^P.*", "d$"}));
        EXPECT_EQ(written.interface, "HID");
        ASSERT_EQ(written.capabilities.size(), 1u);
        EXPECT_EQ(written.capabilities[0].path, "vendorId");
        const InputDeviceMatcher back = MatcherJson::FromJson(written.ToJson()).ToMatcher();
        EXPECT_EQ(back.ToString(), matcher.ToString()) << "the same patterns in the same order";
        // Expressions are equal only as one object; plain patterns compare by value.
        const InputDeviceMatcher plain = InputDeviceMatcher().WithProduct("Pad").WithCapability("vendorId", 1133);
        EXPECT_TRUE(MatcherJson::FromJson(MatcherJson::FromMatcher(plain).ToJson()).ToMatcher().ToString() ==
                    plain.ToString());
        EXPECT_FALSE(back == matcher);
        // A matcher without patterns writes no keys at all, rather than a row of empty ones.
        EXPECT_EQ(MatcherJson::FromMatcher(InputDeviceMatcher()).ToJson(), "{}");
    }

    TEST(InputControlLayoutCollection, OverridesApplyInRegistrationOrderUnderTheLayoutsName)
    {
        InputControlLayoutCollection collection;
        collection.RegisterLayout(R"({"name":"Pad","displayName":"Pad","isGenericDeviceType":true,"controls":[
            {"name":"x","layout":"Button","offset":0,"bit":0},{"name":"y","layout":"Button","offset":0,"bit":1}]})");
        // SubPad is registered before the overrides of its base. It still shows them below,
        // because bases and overrides are merged when a layout is loaded, not when it is
        // registered.
        collection.RegisterLayout(R"({"name":"SubPad","extend":"Pad"})");
        collection.RegisterLayoutOverride(R"({"name":"First","extend":"Pad",
            "controls":[{"name":"x","aliases":["jump"]},{"name":"z","layout":"Axis","offset":4}]})");
        // An override may name its target under "extendMultiple" as well as under "extend".
        collection.RegisterLayoutOverride(R"({"name":"Second","extendMultiple":["Pad"],"hiddenInUI":true,
            "controls":[{"name":"x","displayName":"Jump"}]})");
        // Layout names are compared without regard to case, so "first" finds the override
        // registered as "First".
        EXPECT_TRUE(collection.IsOverride(InternedString("first")));
        EXPECT_FALSE(collection.IsOverride(InternedString("Pad")));

        const auto pad = collection.FindOrLoadLayout(InternedString("Pad"));
        EXPECT_EQ(pad->name, InternedString("Pad"));
        EXPECT_EQ(Names(pad->appliedOverrides), "First,Second");
        // What an override extends is the layout it changes, not a base of the result, so the
        // merged Pad has no base.
        EXPECT_TRUE(pad->baseLayouts.empty());
        EXPECT_FALSE(pad->flags & InputControlLayout::kIsOverride);
        EXPECT_TRUE(pad->flags & InputControlLayout::kIsGenericDeviceType) << "taken from the overridden layout";
        EXPECT_TRUE(pad->flags & InputControlLayout::kHiddenInUI) << "an override keeps its own";
        EXPECT_EQ(pad->typeName, "InputDevice");
        // Items that the overrides name come first, x and z, followed by what is left of the
        // overridden layout, y.
        ASSERT_EQ(ItemNames(*pad), "x,z,y");
        // The item x is merged field by field from three sources: its display name comes from
        // Second, its alias from First and its bit from Pad itself.
        EXPECT_EQ((*pad)["x"].displayName, "Jump");
        EXPECT_EQ(Names((*pad)["x"].aliases), "jump") << "the first override's alias survives the second";
        EXPECT_EQ((*pad)["x"].bit, 0u);

        // A layout extending the overridden one sees the overrides through its base.
        const auto sub = collection.FindOrLoadLayout(InternedString("SubPad"));
        EXPECT_EQ(ItemNames(*sub), "x,z,y");
        EXPECT_EQ(Names(sub->appliedOverrides), "First,Second");

        // Loaded alone, an override is flagged and not merged with anything.
        const auto first = collection.FindOrLoadLayout(InternedString("First"));
        EXPECT_TRUE(first->flags & InputControlLayout::kIsOverride);
        EXPECT_EQ(ItemNames(*first), "x,z");

        // An override has to name what it overrides, so one without a base is refused at
        // registration. The next two calls fail for other reasons: an empty text counts as a
        // missing argument, and a text without a name needs one passed beside it.
        EXPECT_THROW(collection.RegisterLayoutOverride(R"({"name":"Nowhere"})"), ArgumentException);
        EXPECT_THROW(collection.RegisterLayout(""), ArgumentNullException);
        EXPECT_THROW(collection.RegisterLayout(R"({"controls":[]})"), ArgumentException);
        EXPECT_EQ(collection.RegisterLayout(R"({"controls":[]})", "Named"), InternedString("Named"))
            << "a given name stands for the text's";
    }

    TEST(InputControlLayoutCollection, AnOverrideOfAnOverrideOrOfItselfIsAnErrorNotRecursion)
    {
        InputControlLayoutCollection collection;
        // Registration accepts these loops, and it has to accept a target that is not known yet,
        // as B is when A is registered. The loop is found only on load, where following it without
        // a check would recurse without end.
        collection.RegisterLayoutOverride(R"({"name":"Loop","extend":"Loop"})");
        collection.RegisterLayoutOverride(R"({"name":"A","extend":"B"})");
        collection.RegisterLayoutOverride(R"({"name":"B","extend":"A"})");
        EXPECT_THROW(collection.TryLoadLayout(InternedString("Loop")), InvalidOperationException);
        EXPECT_THROW(collection.TryLoadLayout(InternedString("A")), InvalidOperationException);
    }

    TEST(InputControlLayoutCollection, BuilderLayoutsAreBuiltOnEachLoadAndMatchedBelowOthers)
    {
        InputControlLayoutCollection collection;
        collection.RegisterLayout(
            R"({"name":"Base","controls":[{"name":"fire","layout":"Button","offset":0,"bit":0}]})");
        // Counts the builder's calls, so that the checks below can tell a cached layout from one
        // built again.
        int builds = 0;
        collection.RegisterLayoutBuilder(
            [&builds]
            {
                ++builds;
                LayoutBuilder builder;
                builder.WithName("ignored").Extend("Base");
                builder.AddControl("boost").WithLayout("Button").WithByteOffset(0).WithBitOffset(1);
                return builder.Build();
            },
            "Built", "Base");
        EXPECT_TRUE(collection.HasLayout(InternedString("built")));
        EXPECT_TRUE(collection.IsGeneratedLayout(InternedString("Built")));
        EXPECT_FALSE(collection.IsGeneratedLayout(InternedString("Base")));
        // The base is known from the registration call. The builder has not run at this point, as
        // the count of 1 after the first load shows.
        EXPECT_EQ(collection.GetBaseLayoutName(InternedString("Built")), InternedString("Base"));
        const auto built = collection.FindOrLoadLayout(InternedString("Built"));
        EXPECT_EQ(built->name, InternedString("Built")) << "the registered name, whatever the builder said";
        // The layout's own item comes before the one taken from its base.
        EXPECT_EQ(ItemNames(*built), "boost,fire");
        EXPECT_EQ(builds, 1);
        {
            // The first load was made without a hold and still left its result in the cache, so
            // the load in this block builds nothing. The hold ends with the block, which brings
            // the count of holds to zero and empties the cache, and the load after it has to run
            // the builder a second time.
            const InputControlLayoutCollection::CacheRefInstance cache = collection.CacheRef();
            collection.FindOrLoadLayout(InternedString("Built"));
            EXPECT_EQ(builds, 1) << "cached while held";
        }
        EXPECT_FALSE(collection.isCached(InternedString("Built"))) << "the last hold let the cache go";
        collection.FindOrLoadLayout(InternedString("Built"));
        EXPECT_EQ(builds, 2);

        // A builder that returns null is accepted here, since it is not run until the layout is
        // loaded, and the error comes then. A missing builder or an empty name is refused at once.
        collection.RegisterLayoutBuilder([] { return std::shared_ptr<InputControlLayout>(); }, "Nothing");
        EXPECT_THROW(collection.TryLoadLayout(InternedString("Nothing")), InvalidOperationException);
        EXPECT_THROW(collection.RegisterLayoutBuilder({}, "None"), ArgumentNullException);
        EXPECT_THROW(collection.RegisterLayoutBuilder([] { return LayoutBuilder().Build(); }, ""),
                     ArgumentNullException);

        // A layout registered by text or class outranks a builder layout: 0.5 + 1 beats 1.0.
        collection.AddMatcher(InternedString("Base"),
                              InputDeviceMatcher().WithProduct("Pad").WithInterface("Elsewhere"));
        collection.AddMatcher(InternedString("Built"), InputDeviceMatcher().WithProduct("Pad"));
        InputDeviceDescription pad = Product("Pad");
        pad.manufacturer = "Maker";
        EXPECT_EQ(collection.TryFindMatchingLayout(pad), InternedString("Built")) << "the interface pattern fails Base";
        // A layout may have several matchers, and one that fits is enough. Base now fits by
        // manufacturer, although its first matcher still fails on the interface.
        collection.AddMatcher(InternedString("Base"), InputDeviceMatcher().WithManufacturer("Maker"));
        EXPECT_EQ(collection.TryFindMatchingLayout(pad), InternedString("Base"));
        // Without a manufacturer neither of Base's matchers fits, so the builder layout is picked
        // again. When no matcher fits, the answer is an empty name, not an error.
        EXPECT_EQ(collection.TryFindMatchingLayout(Product("Pad")), InternedString("Built"));
        EXPECT_EQ(collection.TryFindMatchingLayout(Product("Other")), InternedString());

        const size_t matchers = collection.layoutMatchers().size();
        // The equal matcher already there belongs to Built, not to Base, so the comparison ignores
        // which layout a matcher is for. The call is dropped and the product still leads to Built;
        // had it been added, Base would win as the layout registered by text.
        collection.AddMatcher(InternedString("Base"), InputDeviceMatcher().WithProduct("Pad"));
        EXPECT_EQ(collection.layoutMatchers().size(), matchers) << "an equal matcher is not added again";
        EXPECT_EQ(collection.TryFindMatchingLayout(Product("Pad")), InternedString("Built"));
    }

    TEST(InputControlLayoutCollection, AJsonLayoutsDeviceKeyRegistersItsMatcher)
    {
        InputControlLayoutCollection collection;
        collection.RegisterLayout(R"({"name":"Throttle","device":{"product":"Throttle.*","interface":"HID"}})");
        InputDeviceDescription description = Product("Throttle One");
        // The product fits the expression, but the description has no interface yet, and one
        // pattern that fails rules the matcher out.
        EXPECT_EQ(collection.TryFindMatchingLayout(description), InternedString());
        // The layout asks for "HID", so the match below also shows that case does not count.
        description.interfaceName = "hid";
        EXPECT_EQ(collection.TryFindMatchingLayout(description), InternedString("Throttle"));
        collection.RegisterLayout(R"({"name":"Quiet","device":{}})");
        EXPECT_EQ(collection.layoutMatchers().size(), 1u) << "an empty matcher adds nothing";
    }

    // Removing a layout keeps its matcher and its place among the overrides; the matcher then
    // picks nothing, and the next layout that fits is chosen instead of a name no device can
    // be built from, and a removed override is passed over rather than leaving the layout it
    // overrode unloadable.
    TEST(InputControlLayoutCollection, WhatARemovedLayoutLeavesBehindIsPassedOver)
    {
        InputControlLayoutCollection collection;
        collection.RegisterLayout(R"({"name":"Gone","device":{"product":"Pad"}})");
        collection.RegisterLayout(R"({"name":"Kept","device":{"product":"P.d"}})");
        // Both matchers fit the product "Pad", one as plain text and one as an expression, with
        // the same score. The order of registration decides, which is why Gone has to be removed
        // before Kept can be seen.
        EXPECT_EQ(collection.TryFindMatchingLayout(Product("Pad")), InternedString("Gone")) << "ties go to the first";
        collection.RemoveLayout(InternedString("Gone"));
        EXPECT_EQ(collection.layoutMatchers().size(), 2u);
        EXPECT_EQ(collection.TryFindMatchingLayout(Product("Pad")), InternedString("Kept"));

        collection.RegisterLayoutOverride(R"({"name":"Extra","extend":"Kept","displayName":"Extra"})");
        // Shows that the override works before it is removed; without this, the checks after the
        // removal would prove nothing.
        EXPECT_EQ(collection.TryLoadLayout(InternedString("Kept"))->displayName(), "Extra");
        collection.RemoveLayout(InternedString("Extra"));
        // The load above may have left Kept in the cache with the override merged in, so this asks
        // for a fresh one.
        const auto kept =
            collection.TryLoadLayout(InternedString("Kept"), InputControlLayoutCollection::LayoutCacheUse::Fresh);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->appliedOverrides.empty());
        EXPECT_EQ(kept->displayName(), "Kept");
    }

    TEST(InputControlLayoutCollection, ChainQueriesAndTheCacheRules)
    {
        InputControlLayoutCollection collection;
        collection.RegisterLayout(R"({"name":"P"})");
        collection.RegisterLayout(R"({"name":"Q","extend":"P"})");
        collection.RegisterLayout(R"({"name":"R","extend":"Q"})");
        collection.RegisterLayout(R"({"name":"Other"})");
        EXPECT_EQ(collection.GetRootLayoutName(InternedString("R")), InternedString("P"));
        EXPECT_EQ(collection.GetRootLayoutName(InternedString("P")), InternedString("P"));
        // Starts at a value that no answer below has, so a call that leaves it alone would show.
        int32_t distance = -1;
        EXPECT_TRUE(
            collection.ComputeDistanceInInheritanceHierarchy(InternedString("P"), InternedString("Q"), distance));
        EXPECT_EQ(distance, 1);
        // The two layouts may be given in either order: Q to P is one step, as P to Q was. From R
        // to P it is two, by way of Q.
        EXPECT_TRUE(
            collection.ComputeDistanceInInheritanceHierarchy(InternedString("Q"), InternedString("P"), distance));
        EXPECT_EQ(distance, 1);
        EXPECT_TRUE(
            collection.ComputeDistanceInInheritanceHierarchy(InternedString("R"), InternedString("P"), distance));
        EXPECT_EQ(distance, 2);
        EXPECT_FALSE(
            collection.ComputeDistanceInInheritanceHierarchy(InternedString("R"), InternedString("Other"), distance));
        // For layouts without a common chain the distance is set to 0, so the return value has to
        // be read first: 0 here does not mean the same layout.
        EXPECT_EQ(distance, 0);

        // Passing false turns a missing layout into a null result; by default it throws.
        EXPECT_EQ(collection.FindOrLoadLayout(InternedString("Missing"), false), nullptr);
        EXPECT_THROW(collection.FindOrLoadLayout(InternedString("Missing")), LayoutNotFoundException);

        InputControlLayoutCollection::CacheRefInstance first = collection.CacheRef();
        InputControlLayoutCollection::CacheRefInstance second = collection.CacheRef();
        EXPECT_EQ(collection.cacheRefCount(), 2);
        // Keeping this pointer lets the check below compare objects. As r keeps its layout alive,
        // a newly built one could not have the same address, so equality means the cache was used.
        const auto r = collection.FindOrLoadLayout(InternedString("R"));
        first.Dispose();
        first.Dispose();
        EXPECT_EQ(collection.cacheRefCount(), 1) << "disposing twice gives the hold back once";
        EXPECT_EQ(collection.FindOrLoadLayout(InternedString("R")), r);
        // The cache is emptied although the second hold is still open: a hold keeps layouts
        // between loads but does not protect them from a new registration. Layouts that callers
        // already have, such as r, stay valid through their shared pointer.
        collection.RegisterLayout(R"({"name":"S"})");
        EXPECT_FALSE(collection.isCached(InternedString("R"))) << "a registration empties the cache";
        // Moving passes the hold on instead of adding one. The source is no longer valid, and one
        // Dispose of the new owner brings the count from 1 to 0.
        InputControlLayoutCollection::CacheRefInstance moved = std::move(second);
        EXPECT_FALSE(second.valid());
        moved.Dispose();
        EXPECT_EQ(collection.cacheRefCount(), 0);

        // A layout registered again without its base no longer has one.
        collection.RegisterLayout(R"({"name":"Q"})");
        EXPECT_EQ(collection.GetBaseLayoutName(InternedString("Q")), InternedString());
    }

    TEST(InputManagerLayouts, AnOverrideAndABuilderLayoutReachTheDevicesBuiltAfterThem)
    {
        InputManager manager;
        // Has to come before AddDevice, because the device is built from the layout as it is
        // merged at that moment.
        manager.layouts().RegisterLayoutOverride(
            R"({"name":"GamepadJump","extendMultiple":["Gamepad"],"controls":[{"name":"buttonSouth","aliases":["jump"]}]})");
        InputDevice& pad = manager.AddDevice("Gamepad");
        EXPECT_NE(dynamic_cast<Gamepad*>(&pad), nullptr) << "the override keeps the gamepad's class";
        // The alias from the override works as a name in a path, while the control found keeps its
        // own name.
        InputControl* jump = InputControlPath::TryFindControl(pad, "<Gamepad>/jump");
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->name(), "buttonSouth");

        manager.layouts().RegisterLayoutBuilder(
            []
            {
                LayoutBuilder builder;
                builder.WithName("Wheel").WithFormat("WHEL");
                // The angle is a four-byte float at offset 0, so the button takes the first bit of
                // the byte right after it, byte 4.
                builder.AddControl("angle").WithLayout("Axis").WithByteOffset(0).WithFormat(FourCC::FromText("FLT"));
                builder.AddControl("honk").WithLayout("Button").WithByteOffset(4).WithBitOffset(0);
                return builder.Build();
            },
            "Wheel");
        manager.RegisterLayoutMatcher(InternedString("Wheel"), InputDeviceMatcher().WithProduct("Wheel"));
        const InternedString layout = manager.FindLayoutForDevice(Product("Wheel"));
        ASSERT_EQ(layout, InternedString("Wheel"));
        InputDevice& wheel = manager.AddDevice(layout.ToString(), Product("Wheel"));
        EXPECT_EQ(wheel.stateBlock().format, FourCC::FromText("WHEL"));
        ASSERT_NE(wheel.TryGetChildControl("honk"), nullptr);
        // The offset of a built control counts from the start of the shared state memory, and the
        // gamepad was added before the wheel. Subtracting the device's own offset leaves the place
        // within the device, 4.
        EXPECT_EQ(wheel.TryGetChildControl("honk")->stateBlock().byteOffset - wheel.stateBlock().byteOffset, 4u);
        manager.RemoveDevice(wheel);
        manager.RemoveDevice(pad);
    }

    TEST(InputManagerLayouts, ADeviceClassNamesTheDevicesLayoutOnlyWhenThatIsADeviceLayout)
    {
        InputManager manager;
        manager.RegisterControlLayout(R"({"name":"Plain","controls":[{"name":"x","layout":"Axis"}]})");
        manager.RegisterControlLayout(R"({"name":"BigPad","extend":"Gamepad"})");
        manager.RegisterControlLayout(R"({"name":"BigButton","extend":"Button"})");
        // Each row pairs a device class with the layout expected for it, where an empty text means
        // none. BigPad counts as a device through its base, and Plain because a layout with no
        // class and no base is one. Button and Stick are controls, BigButton is one through its
        // base, and the last two name nothing registered.
        const std::pair<const char*, const char*> rows[] = {
            {"Gamepad", "Gamepad"}, {"BigPad", "BigPad"}, {"Plain", "Plain"}, {"Button", ""},
            {"Stick", ""},          {"BigButton", ""},    {"Missing", ""},    {"", ""},
        };
        for (const auto& [deviceClass, layout] : rows)
        {
            InputDeviceDescription description;
            description.deviceClass = deviceClass;
            EXPECT_EQ(manager.FindLayoutForDevice(description).ToString(), layout) << deviceClass;
        }
    }

    // The package's one manager, gone after each test.
    class PackageLayoutsAndState : public ::testing::Test
    {
      protected:
        // Runs even when a test stops at a failed ASSERT, so layouts, devices and listeners of one
        // test do not reach the next.
        void TearDown() override { InputPackage::Shutdown(); }
    };

    TEST_F(PackageLayoutsAndState, TheEntryPointRegistersOverridesAndBuilderLayoutsWithTheirMatchers)
    {
        InputPackage::RegisterLayoutOverride(
            R"({"name":"Extra","extend":"Mouse","controls":[{"name":"leftButton","aliases":["fire"]}]})");
        EXPECT_THROW(InputPackage::RegisterLayoutOverride(R"({"name":"Lost"})"), ArgumentException);
        InputPackage::RegisterLayoutBuilder(
            []
            {
                // Sets no name here; the one given at registration, "Lever", is used. The empty
                // text after it means no base, and the matcher is registered by the same call.
                LayoutBuilder builder;
                builder.AddControl("lever").WithLayout("Axis").WithByteOffset(0).WithFormat(FourCC::FromText("FLT"));
                return builder.Build();
            },
            "Lever", "", InputDeviceMatcher().WithProduct("Lever"));
        // Given a description and no layout name, AddDevice has to find the layout through the
        // matcher registered above.
        InputDevice& lever = InputPackage::AddDevice(Product("Lever"));
        EXPECT_EQ(lever.layout(), "Lever");
        ASSERT_NE(lever.TryGetChildControl("lever"), nullptr);
        InputPackage::AddDevice("Mouse");
        ASSERT_NE(InputPackage::FindControl("<Mouse>/fire"), nullptr);
        EXPECT_EQ(InputPackage::FindControl("<Mouse>/fire")->name(), "leftButton");
    }

    TEST_F(PackageLayoutsAndState, TheStateFacadeChangesADeviceAndItsListenersHearEveryWrite)
    {
        namespace InputState = LowLevel::InputState;
        // The cast to a reference throws if the device is not a Gamepad, so the code below can use
        // its typed controls without a null check.
        auto& pad = dynamic_cast<Gamepad&>(InputPackage::AddDevice("Gamepad"));
        InputPackage::Update();
        EXPECT_EQ(InputState::currentUpdateType(), InputUpdateType::Dynamic);
        // The count is compared with an earlier reading, so the test does not depend on where
        // counting starts.
        const uint32_t steps = InputState::updateCount();
        InputPackage::Update();
        EXPECT_EQ(InputState::updateCount(), steps + 1);

        std::vector<std::string> heard;
        // Notes the device and the event type for each write it hears. The returned id is needed
        // later to remove this listener again.
        const int32_t id = InputState::AddChangeListener(
            [&](InputDevice& device, LowLevel::InputEventPtr event)
            { heard.push_back(device.name() + (event.valid() ? " " + event.type().ToString() : " none")); });
        EXPECT_THROW(InputState::AddChangeListener({}), ArgumentNullException);

        LowLevel::InputEventBuffer events;
        const GamepadState state({GamepadButton::South});
        // The buffer owns the event's memory. The size covers the event up to its state plus the
        // state itself, as the copy below writes sizeof(state) bytes from that offset.
        LowLevel::InputEvent* event = events.AllocateEvent(LowLevel::StateEvent::kStateOffset + sizeof(state));
        *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type,
                                            LowLevel::StateEvent::kStateOffset + sizeof(state), pad.deviceId(), 1.0);
        auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
        stateEvent->stateFormat = GamepadState::kFormat;
        // The state's place in the event is raw memory, so the bytes are copied in.
        std::memcpy(stateEvent->state(), &state, sizeof(state));
        // The change takes effect during the call: the button reads as pressed with no Update in
        // between.
        InputState::Change(&pad, LowLevel::InputEventPtr(event));
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        EXPECT_EQ(heard, (std::vector<std::string>{"Gamepad STAT"}));

        EXPECT_THROW(InputState::Change(nullptr, LowLevel::InputEventPtr(event)), ArgumentNullException);
        EXPECT_THROW(InputState::Change(&pad, LowLevel::InputEventPtr()), ArgumentNullException);
        // The same event is made unfit in place. Its format no longer names the gamepad's state,
        // so Change has to refuse it before writing, and the format has to be put back before the
        // event is used again.
        stateEvent->stateFormat = FourCC::FromText("KEYS");
        EXPECT_THROW(InputState::Change(&pad, LowLevel::InputEventPtr(event)), ArgumentException);
        EXPECT_EQ(heard.size(), 1u) << "a refused event writes nothing";

        // A listener that throws is logged; the others still hear the write.
        static std::vector<std::string> errors;
        // The vector is static so that the sink can use it without a capture. It therefore keeps
        // its content if the test is repeated in one process, and has to be emptied first.
        errors.clear();
        const InputLog::Sink previous =
            InputLog::SetSink([](const std::string& message) { errors.push_back(message); });
        // Registered after the first listener and before the counting one, so the count below
        // shows that listeners following the one that throws are still called.
        const int32_t throwing = InputState::AddChangeListener([](InputDevice&, LowLevel::InputEventPtr)
                                                               { throw std::runtime_error("listener"); });
        int later = 0;
        InputState::AddChangeListener([&](InputDevice&, LowLevel::InputEventPtr) { ++later; });
        stateEvent->stateFormat = GamepadState::kFormat;
        InputState::Change(&pad, LowLevel::InputEventPtr(event));
        InputLog::SetSink(previous);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(later, 1);
        EXPECT_EQ(heard.size(), 2u);

        // The first and the throwing listener go, while the counting one stays. The last write
        // must therefore leave heard at 2 and bring later from 1 to 2, which shows that the write
        // did happen.
        InputState::RemoveChangeListener(id);
        InputState::RemoveChangeListener(throwing);
        InputState::Change(&pad, LowLevel::InputEventPtr(event));
        EXPECT_EQ(heard.size(), 2u) << "a removed listener hears nothing";
        EXPECT_EQ(later, 2);
    }
} // namespace input_layout_registry_tests
