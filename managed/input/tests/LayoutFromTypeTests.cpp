/*
 * Checks control layouts that are derived from described types rather than written as JSON, from
 * single items up to built devices. The tests put together type descriptions by hand, or take the
 * built-in ones, hand them to a layout collection or a manager, and compare the resulting items,
 * formats, flags and base layouts with tables. Later tests load the built-in layouts, compare some
 * of them with JSON texts, and build devices from them by layout name or by C++ class.
 * Descriptions refer to one another by pointer, so the locals holding them must stay in place
 * until the layouts have been made. Tests that use the built-in layouts directly register the
 * control classes and then fill a collection of their own.
 */
#include "input/Devices/InputDevice.h"
#include "input/Controls/PackedControlList.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputDeviceBuilder.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace input_layout_from_type_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::Layouts;
    using LowLevel::InputStateBlock;
    using LowLevel::PrimitiveType;
    using Utilities::FourCC;

    // Stands for "no offset stated" and, in the tables further down, for "no bit stated" as well.
    // It is a marker value, so it must not take part in offset arithmetic.
    constexpr uint32_t kInvalid = ControlItem::kInvalidOffset;

    // A record nested in another, at a real byte offset of each.
    struct InnerState
    {
        // The four characters are what a layout's state format is compared with, so the two
        // records need different codes for a test to tell which record supplied the format.
        static constexpr FourCC kFormat{'I', 'N', 'N', 'R'};
        float pressure = 0;
        float tilt = 0;
    };
    struct OuterState
    {
        static constexpr FourCC kFormat{'O', 'U', 'T', 'R'};
        double time = 0;
        InnerState inner;
    };
    // The first test expects tilt at 8 + 4 = 12 bytes from the start of the outer record. Should a
    // compiler pad the records differently, the build stops here instead of the test failing with
    // an unexplained number.
    static_assert(offsetof(OuterState, inner) == 8 && offsetof(InnerState, tilt) == 4);

    // Describes a data member for the tests. The description keeps the address of the type it is
    // given, so that type has to outlive the member: pass a named local or one of the shared
    // descriptions, not a temporary.
    InputMemberDescription Field(std::string name, const InputTypeDescription& type, size_t offset,
                                 std::vector<InputControlAttribute> attributes = {})
    {
        // The values follow the declaration order of InputMemberDescription, so reordering its
        // members means changing this line and the property written out by hand further down.
        return {std::move(name), &type, InputMemberKind::Field, uint32_t(offset), std::move(attributes), false};
    }
    // Gives an attribute that states a name and leaves the rest at its defaults, so that what a
    // test sets afterwards is exactly what the test is about.
    InputControlAttribute Named(std::string name)
    {
        InputControlAttribute attribute;
        attribute.name = std::move(name);
        return attribute;
    }
    // Hands back a reference because some tests compare descriptions by address: an expected
    // &Float() matches if the code under test found this same object.
    const InputTypeDescription& Float()
    {
        return InputTypeDescription::Primitive(PrimitiveType::Single);
    }
    // Looks an item up by name or path through the layout's index operator. The result is a
    // reference, so the layout has to be kept alive while it is used.
    const ControlItem& Item(const InputControlLayout& layout, const char* name)
    {
        return layout[name];
    }

    // The device description names OuterState as its state record, and that record's one field is
    // itself a record without attributes. Deriving the layout therefore has to descend into
    // InnerState and add the 8 bytes at which it lies to the offsets found there.
    TEST(LayoutFromType, ANestedRecordShiftsItsByteOffsetsAndKeepsPathsAndAutomaticOnes)
    {
        InputTypeDescription inner = InputTypeDescription::StateRecord<InnerState>("InnerState");
        InputControlAttribute automatic = Named("placed");
        automatic.layout = "Axis";
        // This asks for the control to be placed later and is no position. Adding the nested
        // record's 8 bytes to it would turn the request into a false offset, so it has to come
        // through unchanged, as checked below.
        automatic.offset = InputStateBlock::AutomaticOffset;
        // A name with a slash addresses a child of another control, here the up button of a stick,
        // so the resulting item modifies a control and does not define one.
        InputControlAttribute path = Named("stick/up");
        // The pressure field has one attribute and tilt has two, which makes the three items
        // expected below: one under the name "placed", one under tilt's own name and one under the
        // path.
        inner.fields = {Field("pressure", Float(), offsetof(InnerState, pressure), {automatic}),
                        Field("tilt", Float(), offsetof(InnerState, tilt), {Named(""), path})};
        InputTypeDescription outer = InputTypeDescription::StateRecord<OuterState>("OuterState");
        outer.fields = {Field("inner", inner, offsetof(OuterState, inner))};
        InputTypeDescription device = InputTypeDescription::Class("Probe", InputTypeDescription::InputDeviceType());
        device.layoutAttribute.emplace();
        // The pointer is followed when FromType runs, so outer, and the inner record its field
        // refers to, must still exist at both calls below.
        device.layoutAttribute->stateType = &outer;
        // A member of a control type would normally give an item. It stands here to show that a
        // class with a state record takes its items from the record instead.
        device.fields = {Field("ignored", InputTypeDescription::InputControlType(), 0)};

        InputControlLayoutCollection layouts;
        std::shared_ptr<InputControlLayout> layout = InputControlLayout::FromType("Probe", device, layouts);
        // An assertion and not an expectation, because the lookups that follow make no sense if
        // the items are missing.
        ASSERT_EQ(layout->controls->size(), 3u) << "the device class's own members give nothing";
        EXPECT_EQ(layout->typeName, "Probe");
        EXPECT_EQ(layout->stateFormat, OuterState::kFormat);
        EXPECT_EQ(Item(*layout, "placed").offset, InputStateBlock::AutomaticOffset);
        // The record lies at 8 and tilt at 4 within it: 8 + 4 = 12.
        EXPECT_EQ(Item(*layout, "tilt").offset, 12u);
        // The attribute states no format, so this one is worked out from the field's float type.
        EXPECT_EQ(Item(*layout, "tilt").format, InputStateBlock::FormatFloat);
        const ControlItem& up = Item(*layout, "stick/up");
        // The attribute sits on tilt, but the item speaks of the stick's button. Giving it tilt's
        // offset of 12 or its float format would move and retype a control that is defined
        // elsewhere, so offset, layout and format must stay unset.
        EXPECT_EQ(up.offset, kInvalid);
        EXPECT_TRUE(up.isModifyingExistingControl());
        EXPECT_TRUE(up.layout.isEmpty());
        EXPECT_EQ(up.format, FourCC());

        // The record still carries its own code at this point, so the second derivation shows
        // which of the two sources takes precedence.
        device.layoutAttribute->stateFormat = "OVRD";
        EXPECT_EQ(InputControlLayout::FromType("Probe", device, layouts)->stateFormat, FourCC('O', 'V', 'R', 'D'))
            << "the attribute's format wins over the record's";
    }

    // Calls the conversion of one attribute directly, without deriving a whole layout. The rows
    // share a member at offset 16, so a 16 in the result comes from the member and another number
    // from the attribute.
    TEST(LayoutFromType, EachAttributeBecomesOneItemAsItsFieldsSay)
    {
        // A row holds the attribute to convert and the complete result expected of it. Aliases and
        // usages are compared as sequences, so their order counts, and flags are compared as a
        // whole, so an extra flag fails as much as a missing one.
        struct Row
        {
            const char* what;
            InputControlAttribute attribute;
            // Replaces the member's own type. Null stands for a value whose type has no
            // description, from which no format can be worked out.
            const InputTypeDescription* valueType;
            FourCC format;
            uint32_t offset;
            std::vector<std::string> aliases;
            std::vector<std::string> usages;
            uint32_t flags;
        };
        InputControlAttribute bit5 = Named("bits");
        // A bit picks out a part of the value, so the member's float type says nothing about how
        // to read it. Inferring the float format here would describe 32 bits where one was meant,
        // and the row expects no format instead.
        bit5.bit = 5;
        InputControlAttribute altGr = Named("rightAlt");
        altGr.alias = "AltGr";
        altGr.usage = "Modifier";
        altGr.noisy = true;
        // Fills the single and the list form of alias together, and states both a format and an
        // offset. The row then shows that "first" precedes "second" and "third", and that SHRT at
        // 30 replaces the float at 16 which the member would give.
        InputControlAttribute many = Named("many");
        many.alias = "first";
        many.aliases = {"second", "third"};
        many.usages = {"A", "B"};
        many.synthetic = true;
        many.format = "SHRT";
        many.offset = 30;
        // The names in this table contain no path, so their items define controls and carry this
        // flag. The noisy and synthetic rows add their own flag to it.
        const uint32_t defined = ControlItem::kIsDefinedInThisLayout;
        const std::vector<Row> rows = {
            {"a bit without format has none", bit5, &Float(), FourCC(), 16, {}, {}, defined},
            {"no bit on a float reads a float",
             Named("plain"),
             &Float(),
             InputStateBlock::FormatFloat,
             16,
             {},
             {},
             defined},
            {"one alias and one usage",
             altGr,
             &Float(),
             InputStateBlock::FormatFloat,
             16,
             {"AltGr"},
             {"Modifier"},
             defined | ControlItem::kIsNoisy},
            {"the single forms come first; given format and offset win",
             many,
             &Float(),
             FourCC('S', 'H', 'R', 'T'),
             30,
             {"first", "second", "third"},
             {"A", "B"},
             defined | ControlItem::kIsSynthetic},
            {"a value of no described type has no format", Named("untyped"), nullptr, FourCC(), 16, {}, {}, defined},
        };
        InputControlLayoutCollection layouts;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            // Field takes its type by reference and cannot express a missing one, so the member is
            // made with a float first and its type is then replaced by the row's, which may be
            // null.
            InputMemberDescription member = Field("field", Float(), 16, {row.attribute});
            member.valueType = row.valueType;
            const ControlItem item = CreateControlItemFromMember(member, &row.attribute, layouts);
            EXPECT_EQ(item.name, row.attribute.name);
            EXPECT_EQ(item.format, row.format);
            EXPECT_EQ(item.offset, row.offset);
            EXPECT_EQ(item.flags, row.flags);
            // Converted to plain strings so that the spelling is compared too. Interned strings
            // compare without regard to case, as the "Lefty" and "lefty" check further down shows,
            // and would let a change of case pass.
            std::vector<std::string> aliases, usages;
            for (const InternedString& alias : item.aliases)
                aliases.push_back(alias.ToString());
            for (const InternedString& usage : item.usages)
                usages.push_back(usage.ToString());
            EXPECT_EQ(aliases, row.aliases);
            EXPECT_EQ(usages, row.usages);
        }

        // Covers the attribute fields the table leaves out, above all those given as text that has
        // to be split into lists.
        InputControlAttribute full = Named("full");
        // Two settings separated by a comma, hence two parameters in the result.
        full.parameters = "clamp=2,clampMax=0.5";
        // The text in parentheses belongs to scale, so this makes two processors: invert, and
        // scale with its factor.
        full.processors = "invert,scale(factor=2)";
        full.useStateFrom = "x";
        full.variants = "Lefty";
        full.displayName = "Full";
        full.shortDisplayName = "F";
        full.arraySize = 3;
        full.minValue = PrimitiveValue::FromSingle(-1.0f);
        const ControlItem item = CreateControlItemFromMember(Field("field", Float(), 0), &full, layouts);
        EXPECT_EQ(item.parameters.size(), 2u);
        EXPECT_EQ(item.processors.size(), 2u);
        EXPECT_EQ(item.useStateFrom, "x");
        // The attribute says "Lefty"; the comparison holds because variants are interned strings,
        // which ignore case.
        EXPECT_EQ(item.variants, InternedString("lefty"));
        EXPECT_EQ(item.shortDisplayName, "F");
        EXPECT_EQ(item.arraySize, 3);
        EXPECT_EQ(item.minValue.ToSingle(), -1.0f);
        // A limit that was not stated stays empty. A 0 in its place could not be told from a real
        // limit at 0.
        EXPECT_TRUE(item.maxValue.isEmpty());
    }

    // Fields of control types need no attribute to become items: the field gives the name and
    // offset, and the class of its type leads to the layout. The four control types here cover the
    // different outcomes of that search.
    TEST(LayoutFromType, ControlFieldsWithoutAttributesFindTheirClassesLayout)
    {
        // Control classes are registered for the whole process and not in a collection, while
        // layouts go into the collection passed below. Other tests make this same call in the same
        // run, so it has to bear being repeated.
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        const InputTypeDescription& control = InputTypeDescription::InputControlType();
        // ButtonControl leads to the layout "Button" and Axis to the layout of its own name, so a
        // class may be found with or without the Control ending in its name. ThingControl has no
        // layout to find.
        const InputTypeDescription button = InputTypeDescription::Class("ButtonControl", control);
        const InputTypeDescription axis = InputTypeDescription::Class("Axis", control);
        const InputTypeDescription unknown = InputTypeDescription::Class("ThingControl", control);
        const InputTypeDescription trigger = InputTypeDescription::Class("TriggerControl", control);
        // "Pull" has nothing in common with the class name, so the field can get this layout
        // through the registration of its class but not through a search by name. This has to
        // happen before FromType runs.
        layouts.RegisterLayout(trigger, "Pull");

        InputTypeDescription device = InputTypeDescription::Class("Pad", InputTypeDescription::InputDeviceType());
        // The offsets 4, 8, 12, 16 and 20 are all different and none is 0, so an item that mixed
        // up its field or lost its offset would show.
        device.fields = {Field("fire", button, 4), Field("throttle", axis, 8), Field("thing", unknown, 12),
                         Field("pull", trigger, 16),
                         Field("count", InputTypeDescription::Primitive(PrimitiveType::Int32), 20)};
        // Written out in full because Field describes data members. It has a control type but no
        // attribute, which is enough for a field and not for a property.
        device.properties = {{"hidden", &button, InputMemberKind::Property, 0, {}, false}};
        std::shared_ptr<InputControlLayout> layout = InputControlLayout::FromType("Pad", device, layouts);
        // Five fields and a property go in. The int and the property fall away, which leaves four;
        // the field of the unknown class is still among them.
        ASSERT_EQ(layout->controls->size(), 4u)
            << "a plain value and a control property without attributes give nothing";
        struct Row
        {
            const char* name;
            const char* layout;
            uint32_t offset;
        };
        for (const Row& row :
             {Row{"fire", "Button", 4}, Row{"throttle", "Axis", 8}, Row{"thing", "", 12}, Row{"pull", "Pull", 16}})
        {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(Item(*layout, row.name).layout.ToString(), row.layout);
            EXPECT_EQ(Item(*layout, row.name).offset, row.offset);
        }
        EXPECT_EQ(layout->stateFormat, FourCC()) << "no attribute, no format";
        // Without a layout attribute on the class there is nothing to take flags from, so none may
        // be set by default.
        EXPECT_EQ(layout->flags, 0u);
    }

    // Two items clash when both their names and their variants agree. Names are compared without
    // regard to case, which is why the spellings here differ.
    TEST(LayoutFromType, DuplicateItemsAreRefusedUnlessTheirVariantsDiffer)
    {
        InputControlAttribute lefty = Named("Fire");
        lefty.variants = "Lefty";
        InputTypeDescription device = InputTypeDescription::Class("Dupe", InputTypeDescription::InputDeviceType());
        // Both attributes sit on one field at one offset and mean the same name, but one of them
        // belongs to the Lefty variant, so the two may stand side by side.
        device.fields = {Field("a", Float(), 0, {Named("fire"), lefty})};
        InputControlLayoutCollection layouts;
        EXPECT_EQ(InputControlLayout::FromType("Dupe", device, layouts)->controls->size(), 2u);
        // Its different field and offset do not help: "FIRE" equals "fire", and neither names a
        // variant. The same description that was accepted a moment ago is now refused as a whole.
        device.fields.push_back(Field("b", Float(), 4, {Named("FIRE")}));
        EXPECT_THROW(InputControlLayout::FromType("Dupe", device, layouts), InvalidOperationException);
    }

    // Follows one described class through its life in a collection: registered, extended by a JSON
    // layout, loaded, written as JSON and read back, built into a device through the extending
    // layout, and removed.
    TEST(LayoutFromType, ALayoutRegisteredByClassLoadsMergesAndBuildsADevice)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        EXPECT_EQ(layouts.TryFindLayoutForType(BuiltInLayouts::GamepadLayoutType()), InternedString("Gamepad"));
        // The plain device class is tied to no built-in layout. The lookup answers that with an
        // empty name and does not throw.
        EXPECT_TRUE(layouts.TryFindLayoutForType(InputTypeDescription::InputDeviceType()).isEmpty());

        InputTypeDescription inner = InputTypeDescription::StateRecord<InnerState>("InnerState");
        InputControlAttribute pressure = Named("pressure");
        pressure.layout = "Axis";
        pressure.usage = "Pressure";
        inner.fields = {Field("pressure", Float(), offsetof(InnerState, pressure), {pressure}),
                        Field("tilt", Float(), offsetof(InnerState, tilt), {Named("tilt")})};
        // Set on the attribute stored in the member, since the helper that made it accepts a name
        // and nothing else.
        inner.fields[1].attributes[0].layout = "Axis";
        // The description bears the name of an existing device class because a device is built
        // from its layout later. The name of the layout itself is separate and is given on
        // registration.
        InputTypeDescription device =
            InputTypeDescription::Class("InputDevice", InputTypeDescription::InputDeviceType());
        device.layoutAttribute.emplace();
        // The inner record serves as the whole device state here, so its offsets start at 0 and
        // are not shifted as in the first test.
        device.layoutAttribute->stateType = &inner;
        device.layoutAttribute->displayName = "Stylus Probe";
        device.layoutAttribute->commonUsages = std::vector<std::string>{"LeftHand", "RightHand"};
        device.layoutAttribute->hiddenInUI = true;
        EXPECT_EQ(layouts.RegisterLayout(device, "StylusProbe"), InternedString("StylusProbe"));
        // Registered as "StylusProbe" and found in lower case: layout names ignore case like other
        // interned strings.
        EXPECT_TRUE(layouts.HasLayout(InternedString("stylusprobe")));
        // Extends a layout that came from a class with one written as text. The record is two
        // floats, 8 bytes long, so the barrel's bit at byte 8 lies just behind it and overlaps
        // neither pressure nor tilt.
        layouts.RegisterLayout(R"({"name":"StylusProbePlus","extend":"StylusProbe","controls":[
            {"name":"barrel","layout":"Button","offset":8,"bit":0,"format":"BIT"}]})");

        std::shared_ptr<InputControlLayout> loaded = layouts.TryLoadLayout(InternedString("StylusProbe"));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->displayName(), "Stylus Probe");
        EXPECT_EQ(loaded->commonUsages.size(), 2u);
        // The flag is tested by itself, as the layout may carry others beside it.
        EXPECT_TRUE((loaded->flags & InputControlLayout::kHiddenInUI) != 0);
        // LoadLayout gives the layout as JSON text. Parsing that text again and finding both
        // controls shows that nothing a reader needs is lost in the writing.
        std::shared_ptr<InputControlLayout> text =
            InputControlLayout::FromJson(layouts.LoadLayout(InternedString("StylusProbe")));
        EXPECT_EQ(text->controls->size(), 2u) << "a class layout writes itself as JSON that reads back";

        // Built from the extending layout and not the one registered by class, so what the checks
        // below find of the record has come through the merge with the base.
        std::unique_ptr<InputDevice> built = InputDeviceBuilder(layouts).Build(InternedString("StylusProbePlus"));
        ASSERT_NE(built, nullptr);
        // The extending text states no format, so this is the record's code, handed down from the
        // base layout.
        EXPECT_EQ(built->stateBlock().format, InnerState::kFormat);
        ASSERT_NE(built->TryGetChildControl("tilt"), nullptr);
        // Tilt keeps its place in the record at 4, after the first float, and the barrel the byte
        // 8 that its text states.
        EXPECT_EQ(built->TryGetChildControl("tilt")->stateBlock().byteOffset, 4u);
        EXPECT_EQ(built->TryGetChildControl("barrel")->stateBlock().byteOffset, 8u);

        // Removal has to clear the link from the class as well as the name. If that link stayed, a
        // lookup by class would return a layout that can no longer be loaded.
        layouts.RemoveLayout(InternedString("StylusProbe"));
        EXPECT_FALSE(layouts.HasLayout(InternedString("StylusProbe")));
        EXPECT_TRUE(layouts.TryFindLayoutForType(device).isEmpty());
    }

    // The second description derives from the first, so registering it should make the first one's
    // layout its base without anyone naming it.
    TEST(LayoutFromType, TheManagerRegistersAClassUnderTheLayoutOfItsBaseClass)
    {
        InputManager manager;
        InputTypeDescription probe =
            InputTypeDescription::Class("InputDevice", InputTypeDescription::InputDeviceType());
        InputControlAttribute fire = Named("fire");
        fire.layout = "Button";
        probe.fields = {Field("fire", Float(), 0, {fire})};
        // Both descriptions bear the name "InputDevice", so the name cannot tell base and derived
        // class apart; the link between them is the base passed here. It refers to probe, which
        // must stay alive.
        InputTypeDescription plus = InputTypeDescription::Class("InputDevice", probe);
        InputControlAttribute boost = Named("boost");
        boost.layout = "Button";
        plus.fields = {Field("boost", Float(), 4, {boost})};
        // The base class goes first. ProbePlus takes its base from the layout that is already
        // registered for probe, so the order of these two calls matters.
        EXPECT_EQ(manager.RegisterControlLayout(probe, "Probe"), InternedString("Probe"));
        EXPECT_EQ(manager.RegisterControlLayout(plus, "ProbePlus"), InternedString("ProbePlus"));
        EXPECT_EQ(manager.layouts().GetBaseLayoutName(InternedString("ProbePlus")), InternedString("Probe"));
        InputDevice& device = manager.AddDevice("ProbePlus");
        EXPECT_NE(device.TryGetChildControl("fire"), nullptr) << "the base class's items come through its layout";
        // This item is stated by ProbePlus itself; together with "fire" it shows that the merge
        // adds to the base's items and does not replace them.
        EXPECT_NE(device.TryGetChildControl("boost"), nullptr);

        // A state record describes a piece of memory and is neither a control nor a device class,
        // so the manager must refuse to make a layout of it.
        const InputTypeDescription record = InputTypeDescription::StateRecord<InnerState>("InnerState");
        EXPECT_THROW(manager.RegisterControlLayout(record, "InnerState"), ArgumentException);
        // The name is checked first, whatever the class.
        EXPECT_THROW(manager.RegisterControlLayout(record, ""), ArgumentNullException);
        EXPECT_THROW(manager.RegisterControlLayout(probe, ""), ArgumentNullException);
    }

    // Loads five built-in sensor layouts and compares what their classes and records give: the
    // record's code as state format, one vector or quaternion control, and the display names of
    // both control and layout.
    TEST(LayoutFromType, TheMotionSensorsLayoutsComeFromTheirRecords)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        struct Row
        {
            const char* layout;
            FourCC format;
            const char* control;
            const char* controlLayout;
            FourCC controlFormat;
            const char* displayName;
            // Kept apart from the layout's name because the two may differ: GravitySensor, for
            // instance, is shown as "Gravity".
            const char* layoutDisplayName;
        };
        const Row rows[] = {
            {"Accelerometer", AccelerometerState::kFormat, "acceleration", "Vector3", InputStateBlock::FormatVector3,
             "Acceleration", "Accelerometer"},
            {"Gyroscope", GyroscopeState::kFormat, "angularVelocity", "Vector3", InputStateBlock::FormatVector3,
             "Angular Velocity", "Gyroscope"},
            {"GravitySensor", GravityState::kFormat, "gravity", "Vector3", InputStateBlock::FormatVector3, "Gravity",
             "Gravity"},
            {"AttitudeSensor", AttitudeState::kFormat, "attitude", "Quaternion", InputStateBlock::FormatQuaternion,
             "Attitude", "Attitude"},
            {"LinearAccelerationSensor", LinearAccelerationState::kFormat, "acceleration", "Vector3",
             InputStateBlock::FormatVector3, "Acceleration", "Linear Acceleration"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.layout);
            EXPECT_EQ(layouts.GetBaseLayoutName(InternedString(row.layout)), InternedString("Sensor"));
            std::shared_ptr<InputControlLayout> layout = layouts.TryLoadLayout(InternedString(row.layout));
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(layout->stateFormat, row.format);
            EXPECT_EQ(layout->displayName(), row.layoutDisplayName);
            EXPECT_FALSE((layout->flags & InputControlLayout::kIsGenericDeviceType) != 0)
                << "a sensor keeps its own flag, not its base's";
            const ControlItem& item = (*layout)[row.control];
            EXPECT_EQ(item.layout.ToString(), row.controlLayout);
            // The control lies at the very start of its record, so its offset has to be a real 0
            // and not the marker for a missing one.
            EXPECT_EQ(item.offset, 0u);
            EXPECT_EQ(item.format, row.controlFormat);
            EXPECT_EQ(item.displayName, row.displayName);
            // The number of processors is checked but not which one it is, so a swapped processor
            // would not be noticed here.
            EXPECT_EQ(item.processors.size(), 1u);
            EXPECT_TRUE((item.flags & ControlItem::kIsNoisy) != 0);
        }
        // Completes the flag check in the loop: the base does carry the generic flag, so its
        // absence from the sensors shows that merging leaves it behind.
        EXPECT_TRUE(
            (layouts.TryLoadLayout(InternedString("Sensor"))->flags & InputControlLayout::kIsGenericDeviceType) != 0);
    }

    // MyPad extends DualShockGamepad, which extends Gamepad. The search follows this chain and
    // settles on the base furthest along it that declares the control, not on the layout the
    // device was made from.
    TEST(LayoutCollection, TheLayoutThatIntroducesAControlIsTheLastBaseDeclaringItsDeviceChild)
    {
        InputManager manager;
        // The new layout adds a single button of its own, so the device holds controls from three
        // levels of the chain.
        manager.RegisterControlLayout(R"({"name":"MyPad","extend":"DualShockGamepad","controls":[
            {"name":"paddle","layout":"Button","offset":29,"bit":0}]})");
        InputDevice& device = manager.AddDevice("MyPad");
        Layouts::InputControlLayoutCollection& layouts = manager.layouts();
        struct Row
        {
            const char* path;
            const char* layout;
        };
        // For leftStick/x it is the device's own child leftStick that decides, and Gamepad
        // declares it. The layout of the stick, where x itself is declared, is not the answer.
        for (const Row& row : {Row{"buttonSouth", "Gamepad"}, Row{"leftStick/x", "Gamepad"},
                               Row{"touchpadButton", "DualShockGamepad"}, Row{"paddle", "MyPad"}})
        {
            SCOPED_TRACE(row.path);
            InputControl* control = device.TryGetChildControl(row.path);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(layouts.FindLayoutThatIntroducesControl(*control).ToString(), row.layout);
        }
        // A device is no child of anything that could declare it, so the answer is the layout it
        // was built from.
        EXPECT_EQ(layouts.FindLayoutThatIntroducesControl(device).ToString(), "MyPad");
    }

    // An element of an array of children (touch3 of the touchscreen's "touch" array) is
    // introduced by the base that declares the array: looked up by its own name alone, no base
    // declares it and the device's own layout, which adds nothing, would be named.
    TEST(LayoutCollection, AnArrayElementIsIntroducedByTheBaseDeclaringItsArray)
    {
        InputManager manager;
        // Adds no controls, so naming MyScreen for a touch would be wrong whatever the path.
        manager.RegisterControlLayout(R"({"name":"MyScreen","extend":"Touchscreen"})");
        InputDevice& device = manager.AddDevice("MyScreen");
        Layouts::InputControlLayoutCollection& layouts = manager.layouts();
        // The second path lies one level deeper. It has to lead back to its element touch3 first,
        // and from there to the array, to reach the same answer.
        for (const char* path : {"touch3", "touch3/position"})
        {
            SCOPED_TRACE(path);
            InputControl* control = device.TryGetChildControl(path);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(layouts.FindLayoutThatIntroducesControl(*control).ToString(), "Touchscreen");
        }
    }

    // Compares the built-in joystick layout with its record, taking the offsets from offsetof so
    // that the checks keep up with changes to the record.
    TEST(LayoutFromType, TheJoystickLayoutComesFromItsRecord)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        std::shared_ptr<InputControlLayout> layout = layouts.TryLoadLayout(InternedString("Joystick"));
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->stateFormat, JoystickState::kFormat);
        EXPECT_TRUE((layout->flags & InputControlLayout::kIsGenericDeviceType) != 0);
        const ControlItem& trigger = (*layout)["trigger"];
        // Buttons share one field of the record: the offset says where that field starts and the
        // bit, 4 for the trigger, says which part of it to read.
        EXPECT_EQ(trigger.offset, offsetof(JoystickState, buttons));
        EXPECT_EQ(trigger.bit, 4u);
        EXPECT_EQ(trigger.usages.size(), 3u);
        const ControlItem& stick = (*layout)["stick"];
        EXPECT_EQ(stick.offset, offsetof(JoystickState, stick));
        // The stick fills a whole field of two floats, so it has a vector format where the trigger
        // has a bit.
        EXPECT_EQ(stick.format, InputStateBlock::FormatVector2);
        EXPECT_EQ(stick.processors.size(), 1u);
    }
    // Checks one or two telling controls for each layout: one addressed by bit, one that fills a
    // field, and one added behind an inherited record.
    TEST(LayoutFromType, TheKeyboardPointerSubclassesAndDualShockLayoutsComeFromTheirClasses)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        // Offset and bit together place the control. A control that fills its field expects
        // kInvalid as its bit, and a base of no characters means that the layout extends nothing.
        struct Row
        {
            const char* layout;
            const char* base;
            FourCC format;
            bool generic;
            const char* control;
            uint32_t offset;
            uint32_t bit;
        };
        // The keyboard's keys are bits counted from the start of the record, so rightMeta has
        // offset 0 and its key number as bit. Mouse and pen buttons count from the start of their
        // buttons field instead.
        const Row rows[] = {
            {"Keyboard", "", KeyboardState::kFormat, true, "rightMeta", 0, uint32_t(Key::RightMeta)},
            {"Mouse", "Pointer", MouseState::kFormat, true, "clickCount", offsetof(MouseState, clickCount), kInvalid},
            {"Mouse", "Pointer", MouseState::kFormat, true, "middleButton", offsetof(MouseState, buttons),
             uint32_t(MouseButton::Middle)},
            {"Pen", "Pointer", PenState::kFormat, true, "twist", offsetof(PenState, twist), kInvalid},
            {"Pen", "Pointer", PenState::kFormat, true, "barrel3", offsetof(PenState, buttons),
             uint32_t(PenButton::BarrelThird)},
            // The DualShock's record is the gamepad's: its own button lies just past it.
            {"DualShockGamepad", "Gamepad", FourCC(), false, "touchpadButton", sizeof(GamepadState), 0},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.layout) + "/" + row.control);
            const InternedString name(row.layout);
            // Searches the layout's text for its class, which here has the same name as the
            // layout. The match includes the single space after the colon, so a change in how JSON
            // is written would fail here too.
            EXPECT_TRUE(layouts.LoadLayout(name).find("\"type\": \"" + std::string(row.layout) + "\"") !=
                        std::string::npos);
            EXPECT_EQ(layouts.GetBaseLayoutName(name).ToString(), row.base);
            std::shared_ptr<InputControlLayout> layout = layouts.TryLoadLayout(name);
            ASSERT_NE(layout, nullptr);
            // An unset format in the row means that the table makes no statement about it. The
            // DualShock row uses this, and its format is checked after the loop.
            if (row.format != FourCC())
            {
                EXPECT_EQ(layout->stateFormat, row.format);
            }
            EXPECT_EQ((layout->flags & InputControlLayout::kIsGenericDeviceType) != 0, row.generic);
            const ControlItem& item = (*layout)[row.control];
            EXPECT_EQ(item.offset, row.offset);
            EXPECT_EQ(item.bit, row.bit);
        }
        EXPECT_EQ(layouts.TryLoadLayout(InternedString("DualShockGamepad"))->stateFormat, GamepadState::kFormat)
            << "the format is the gamepad's, merged from its base";
        // The pen states its pressure's rest as a real 0, where the pointer's states none.
        const PrimitiveValue& rest = (*layouts.TryLoadLayout(InternedString("Pen")))["pressure"].defaultState;
        // The type is checked along with the number, since what counts is that a float 0 is stored
        // and the value is not merely empty.
        EXPECT_EQ(rest.type(), KolviEngine::InputSystem::Utilities::TypeCode::Single);
        EXPECT_EQ(rest.ToSingle(), 0.0f);
        EXPECT_TRUE((*layouts.TryLoadLayout(InternedString("Pointer")))["pressure"].defaultState.isEmpty());
    }
    // Every field of an item as text, so two items compare field by field and a difference
    // names its field.
    std::vector<std::pair<std::string, std::string>> Fields(const ControlItem& item)
    {
        // Joins a list in its own order with commas, for example "invert,scale", so a changed
        // order shows up as a difference just like a missing entry.
        const auto joined = [](const auto& list)
        {
            std::string text;
            for (const auto& entry : list)
                text += (text.empty() ? "" : ",") + entry.ToString();
            return text;
        };
        // The order of these pairs is the same for all items, which lets the caller compare two
        // results index by index. The item's name is left out because the caller has already
        // matched the names. Missing references and formats read "(none)" to stand out in a
        // failure.
        return {{"layout", item.layout.ToString()},
                {"variants", item.variants.ToString()},
                {"useStateFrom", item.useStateFrom.value_or("(none)")},
                {"displayName", item.displayName},
                {"shortDisplayName", item.shortDisplayName},
                {"usages", joined(item.usages)},
                {"aliases", joined(item.aliases)},
                {"parameters", joined(item.parameters)},
                {"processors", joined(item.processors)},
                {"offset", std::to_string(item.offset)},
                {"bit", std::to_string(item.bit)},
                {"sizeInBits", std::to_string(item.sizeInBits)},
                {"format", item.format == FourCC() ? "(none)" : item.format.ToString()},
                {"flags", std::to_string(item.flags)},
                {"arraySize", std::to_string(item.arraySize)},
                {"defaultState", item.defaultState.ToString()},
                {"minValue", item.minValue.ToString()},
                {"maxValue", item.maxValue.ToString()}};
    }

    // Reads each text, loads the layout derived from the class, and compares them item by item and
    // field by field. A mismatch is accepted if the table lists it with its exact value. Sensors
    // are in addition built into devices both ways, because the builder fills in places that their
    // derived items leave open.
    TEST(LayoutFromType, TheStickDpadTouchAndEnvironmentSensorLayoutsFromTheirClassesEqualTheTextsTheyReplace)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        // The texts these layouts were registered with before they were derived.
        const char* const stick = R"({"name":"Stick","type":"StickControl","controls":[
            {"name":"x","layout":"Axis","offset":0,"format":"FLT","minValue":"-1","maxValue":"1",
             "processors":"axisDeadzone","displayName":"X"},
            {"name":"y","layout":"Axis","offset":4,"format":"FLT","minValue":"-1","maxValue":"1",
             "processors":"axisDeadzone","displayName":"Y"},
            {"name":"up","layout":"Button","useStateFrom":"y","processors":"axisDeadzone",
             "parameters":"clamp=2,clampMin=0,clampMax=1","synthetic":true,"displayName":"Up"},
            {"name":"down","layout":"Button","useStateFrom":"y","processors":"axisDeadzone",
             "parameters":"clamp=2,clampMin=-1,clampMax=0,invert","synthetic":true,"displayName":"Down"},
            {"name":"left","layout":"Button","useStateFrom":"x","processors":"axisDeadzone",
             "parameters":"clamp=2,clampMin=-1,clampMax=0,invert","synthetic":true,"displayName":"Left"},
            {"name":"right","layout":"Button","useStateFrom":"x","processors":"axisDeadzone",
             "parameters":"clamp=2,clampMin=0,clampMax=1","synthetic":true,"displayName":"Right"}]})";
        // The four directions are bits 0 to 3 of the first byte. The axes state no place of their
        // own and read the state of a direction instead.
        const char* const dpad = R"({"name":"Dpad","type":"DpadControl","controls":[
            {"name":"up","layout":"Button","offset":0,"bit":0,"format":"BIT","displayName":"Up"},
            {"name":"down","layout":"Button","offset":0,"bit":1,"format":"BIT","displayName":"Down"},
            {"name":"left","layout":"Button","offset":0,"bit":2,"format":"BIT","displayName":"Left"},
            {"name":"right","layout":"Button","offset":0,"bit":3,"format":"BIT","displayName":"Right"},
            {"name":"x","layout":"DpadAxis","useStateFrom":"right","synthetic":true},
            {"name":"y","layout":"DpadAxis","useStateFrom":"up","synthetic":true}]})";
        // The offsets follow the sizes of the values: the position at 4 takes two floats, so delta
        // starts at 12, pressure at 20, radius at 24 and phase at 32. Byte 35 holds two flags, at
        // bits 0 and 5. The start time is a double and lies at 40, a multiple of 8, with the start
        // position 8 bytes later at 48.
        const char* const touch = R"({"name":"Touch","type":"TouchControl","format":"TOUC","controls":[
            {"name":"touchId","layout":"Integer","offset":0,"format":"INT","displayName":"Touch ID","synthetic":true},
            {"name":"position","layout":"Vector2","offset":4,"format":"VEC2","displayName":"Position"},
            {"name":"delta","layout":"Vector2","offset":12,"format":"VEC2","displayName":"Delta"},
            {"name":"pressure","layout":"Axis","offset":20,"format":"FLT","displayName":"Pressure"},
            {"name":"radius","layout":"Vector2","offset":24,"format":"VEC2","displayName":"Radius"},
            {"name":"phase","layout":"TouchPhase","offset":32,"format":"BYTE","displayName":"Touch Phase","synthetic":true},
            {"name":"press","layout":"TouchPress","useStateFrom":"phase","displayName":"Touch Contact?"},
            {"name":"tapCount","layout":"Integer","offset":33,"format":"BYTE","displayName":"Tap Count"},
            {"name":"indirectTouch","layout":"Button","offset":35,"bit":0,"format":"BIT","displayName":"Indirect Touch?","synthetic":true},
            {"name":"tap","layout":"Button","offset":35,"bit":5,"format":"BIT","displayName":"Tap"},
            {"name":"startTime","layout":"Double","offset":40,"format":"DBL","displayName":"Start Time","synthetic":true},
            {"name":"startPosition","layout":"Vector2","offset":48,"format":"VEC2","displayName":"Start Position","synthetic":true}]})";
        // Writes the text of a sensor with a single control at offset 0, using the name for both
        // the layout and its class. The arguments are pasted in as they are, so they must not
        // contain quotes or backslashes.
        const auto sensor = [](const char* name, const char* format, const char* display, const char* control,
                               const char* layout, const char* controlFormat, const char* controlDisplay)
        {
            return std::string(R"({"name":")") + name + R"(","extend":"Sensor","type":")" + name + R"(","format":")" +
                   format + R"(","displayName":")" + display + R"(","controls":[{"name":")" + control +
                   R"(","layout":")" + layout + R"(","offset":0,"format":")" + controlFormat +
                   R"(","noisy":true,"displayName":")" + controlDisplay + R"("}]})";
        };
        const std::string magnetic = sensor("MagneticFieldSensor", "MAGN", "Magnetic Field", "magneticField", "Vector3",
                                            "VEC3", "Magnetic Field");
        const std::string light = sensor("LightSensor", "LGHT", "Light", "lightLevel", "Axis", "FLT", "Light Level");
        const std::string pressure =
            sensor("PressureSensor", "PRES", "Pressure", "atmosphericPressure", "Axis", "FLT", "Atmospheric Pressure");
        const std::string proximity =
            sensor("ProximitySensor", "PROX", "Proximity", "distance", "Axis", "FLT", "Distance");
        const std::string humidity =
            sensor("HumiditySensor", "HUMD", "Humidity", "relativeHumidity", "Axis", "FLT", "Relative Humidity");
        const std::string temperature = sensor("AmbientTemperatureSensor", "TEMP", "Ambient Temperature",
                                               "ambientTemperature", "Axis", "FLT", "Ambient Temperature");
        const std::string steps =
            sensor("StepCounter", "STEP", "Step Counter", "stepCounter", "Integer", "INT", "Step Counter");
        // Where the derived item differs, and what it holds instead. Items merged from the
        // vector's lose the defined-here flag (8); the dpad's axes take the vector's display
        // names and its unused offsets; the touch press sits on the phase field it reads.
        struct Difference
        {
            // Names the item, and the next two members give the field as spelled in Fields and the
            // derived value as the text Fields makes of it. An entry with a misspelled control or
            // field would match nothing, and the real mismatch would then be reported.
            const char* control;
            const char* field;
            const char* derived;
        };
        struct Row
        {
            const char* layout;
            // Holds a string of its own because the sensor texts are put together at run time,
            // while the others are literals.
            std::string json;
            const char* base;
            std::vector<Difference> differences;
        };
        // A sensor's one control is placed by the device builder, in the format of its class.
        const auto placed = [](const char* control) {
            // 4294967295 is the largest 32-bit unsigned number, which here marks an offset that
            // was not stated. The text says 0 for the same control, and the devices built below
            // show that the two end up in the same place.
            return std::vector<Difference>{{control, "offset", "4294967295"}, {control, "format", "(none)"}};
        };
        // Flags are sums of bits. The dpad's axes are synthetic and defined in the text, 4 + 8 =
        // 12, but come from the vector when derived and keep 4; the stick's axes go from 8 to 0 in
        // the same way. "FLT " ends in a space because a format code has four characters.
        const Row rows[] = {
            {"Stick", stick, "Vector2", {{"x", "flags", "0"}, {"y", "flags", "0"}}},
            {"Dpad",
             dpad,
             "Vector2",
             {{"x", "displayName", "X"},
              {"x", "offset", "0"},
              {"x", "format", "FLT "},
              {"x", "flags", "4"},
              {"y", "displayName", "Y"},
              {"y", "offset", "4"},
              {"y", "format", "FLT "},
              {"y", "flags", "4"}}},
            {"Touch", touch, "", {{"press", "offset", "32"}, {"press", "format", "BYTE"}}},
            {"MagneticFieldSensor", magnetic, "Sensor", placed("magneticField")},
            {"LightSensor", light, "Sensor", placed("lightLevel")},
            {"PressureSensor", pressure, "Sensor", placed("atmosphericPressure")},
            {"ProximitySensor", proximity, "Sensor", placed("distance")},
            {"HumiditySensor", humidity, "Sensor", placed("relativeHumidity")},
            {"AmbientTemperatureSensor", temperature, "Sensor", placed("ambientTemperature")},
            {"StepCounter", steps, "Sensor", placed("stepCounter")},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.layout);
            // The text is parsed by itself, without its base, while the derived layout is loaded
            // with the base merged in. Several of the listed differences come from that.
            const std::shared_ptr<InputControlLayout> text = InputControlLayout::FromJson(row.json);
            const std::shared_ptr<InputControlLayout> derived = layouts.TryLoadLayout(InternedString(row.layout));
            ASSERT_NE(derived, nullptr);
            EXPECT_EQ(layouts.GetBaseLayoutName(InternedString(row.layout)).ToString(), row.base);
            EXPECT_EQ(derived->typeName, text->typeName);
            EXPECT_EQ(derived->stateFormat, text->stateFormat);
            // These compare the flags of the layout as a whole; the flags of the items come later,
            // as one of their fields.
            EXPECT_EQ(derived->flags, text->flags);
            EXPECT_EQ(derived->storedDisplayName, text->storedDisplayName);
            EXPECT_EQ(layouts.GetControlTypeForLayout(InternedString(row.layout)), derived->type)
                << "the layout answers its class";
            // Must hold before the loop, which uses one index for both lists and would otherwise
            // run past the shorter one.
            ASSERT_EQ(derived->controls->size(), text->controls->size());
            for (size_t index = 0; index < text->controls->size(); ++index)
            {
                const ControlItem& expected = (*text->controls)[index];
                const ControlItem& actual = (*derived->controls)[index];
                // Stops the test at the first item out of place, as comparing the fields of two
                // different controls would bury the cause under many failures.
                ASSERT_EQ(actual.name, expected.name) << "items in the same order";
                const auto expectedFields = Fields(expected);
                const auto actualFields = Fields(actual);
                for (size_t field = 0; field < expectedFields.size(); ++field)
                {
                    const std::string& fieldName = expectedFields[field].first;
                    SCOPED_TRACE(expected.name.ToString() + "." + fieldName);
                    // Looks for an entry that names both this control and this field. Without one,
                    // the two texts have to be equal.
                    const auto difference =
                        std::find_if(row.differences.begin(), row.differences.end(),
                                     [&](const Difference& entry)
                                     { return expected.name == entry.control && fieldName == entry.field; });
                    if (difference != row.differences.end())
                    {
                        // A listed difference is checked from both sides: the derived item holds
                        // the listed value, and the text does not. Once the two sides agree, the
                        // second check fails and the entry has to go from the table.
                        EXPECT_EQ(actualFields[field].second, difference->derived);
                        EXPECT_NE(expectedFields[field].second, difference->derived);
                    }
                    else
                        EXPECT_EQ(actualFields[field].second, expectedFields[field].second);
                }
            }
            // Stick, Dpad and Touch describe controls and not devices, so there is nothing to
            // build for them.
            if (std::string_view(row.base) != "Sensor")
                continue;
            // The devices built both ways hold their controls' state alike.
            InputControlLayoutCollection textual;
            BuiltInLayouts::RegisterAll(textual);
            textual.RegisterLayout(row.json);
            const std::unique_ptr<InputDevice> fromText = InputDeviceBuilder(textual).Build(InternedString(row.layout));
            const std::unique_ptr<InputDevice> fromClass =
                InputDeviceBuilder(layouts).Build(InternedString(row.layout));
            // Compared after building, when the control without a stated offset has been given its
            // place and format.
            EXPECT_EQ(fromClass->stateBlock().format, fromText->stateBlock().format);
            EXPECT_EQ(fromClass->stateBlock().sizeInBits, fromText->stateBlock().sizeInBits);
            EXPECT_EQ(fromClass->displayName(), fromText->displayName());
            // Stops here if the counts differ, since the loop below reads both lists with the same
            // index.
            ASSERT_EQ(fromClass->allControls().Count(), fromText->allControls().Count());
            for (int32_t index = 0; index < fromText->allControls().Count(); ++index)
            {
                InputControl& expected = *fromText->allControls()[index];
                InputControl& actual = *fromClass->allControls()[index];
                SCOPED_TRACE(expected.path());
                EXPECT_EQ(actual.path(), expected.path());
                EXPECT_EQ(actual.layout(), expected.layout());
                // Here the derived control has to lie where the text puts it, although its item
                // stated no offset at all.
                EXPECT_EQ(actual.stateBlock().byteOffset, expected.stateBlock().byteOffset);
                EXPECT_EQ(actual.stateBlock().bitOffset, expected.stateBlock().bitOffset);
                EXPECT_EQ(actual.stateBlock().sizeInBits, expected.stateBlock().sizeInBits);
                EXPECT_EQ(actual.stateBlock().format, expected.stateBlock().format);
                EXPECT_EQ(actual.noisy(), expected.noisy());
            }
        }
    }

    // Asks for the argument given to a generic type somewhere above a class, such as the value
    // type of a typed control. The built-in KeyControl covers the way through base classes; a
    // small hierarchy made here covers the way through interfaces.
    TEST(LayoutFromType, AGenericArgumentIsFoundThroughBaseClassesAndInterfaces)
    {
        const InputTypeDescription& key = *BuiltInLayouts::FindControlClass("KeyControl");
        const InputTypeDescription& typed = InputTypeDescription::TypedInputControlDefinition();
        // An interface over a value, implemented by a base class two levels up.
        InputTypeDescription definition =
            InputTypeDescription::Class("IValueSource`1", InputTypeDescription::InputControlType());
        // Class describes an ordinary class with a base, so turning it into an interface takes two
        // steps: mark it as one, and take the base away so that it does not count as a control
        // type.
        definition.isInterface = true;
        definition.baseType = nullptr;
        // Makes the generic interface over double from a copy of its definition. The link back to
        // definition is what a search recognises, so definition must stay where it is.
        InputTypeDescription source = definition;
        source.genericDefinition = &definition;
        source.genericArguments = {&InputTypeDescription::Primitive(PrimitiveType::Double)};
        InputTypeDescription derivedSource =
            InputTypeDescription::Class("IDerivedSource", InputTypeDescription::InputControlType());
        derivedSource.isInterface = true;
        derivedSource.baseType = nullptr;
        // An interface that extends another. It keeps the typed interface one step away from the
        // class, so a search that looked at a class's direct interfaces alone would miss it.
        derivedSource.interfaces = {&source};
        InputTypeDescription root = InputTypeDescription::Class("Root", InputTypeDescription::InputControlType());
        root.interfaces = {&derivedSource};
        const InputTypeDescription middle = InputTypeDescription::Class("Middle", root);
        // The way to the answer leads from Leaf over Middle to Root, from there to IDerivedSource
        // and on to the interface over double, whose first argument is the expected result.
        const InputTypeDescription leaf = InputTypeDescription::Class("Leaf", middle);
        struct Row
        {
            const char* what;
            const InputTypeDescription* type;
            const InputTypeDescription* definition;
            const InputTypeDescription* expected;
        };
        // The rows pair a successful search with a fruitless one for both base classes and
        // interfaces. Finding nothing is an ordinary result and gives null.
        const Row rows[] = {
            {"two levels below the typed base", &key, &typed, &Float()},
            {"a device reads no typed value", &InputTypeDescription::InputDeviceType(), &typed, nullptr},
            {"an interface a base class implements through another", &leaf, &definition,
             &InputTypeDescription::Primitive(PrimitiveType::Double)},
            {"no interface of that definition", &key, &definition, nullptr},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            // Index 0 asks for the first argument. The results are compared by address, so the
            // search has to return the shared description itself and not an equal copy.
            EXPECT_EQ(TypeHelpers::GetGenericTypeArgumentFromHierarchy(row.type, row.definition, 0), row.expected);
        }
        EXPECT_THROW(TypeHelpers::GetGenericTypeArgumentFromHierarchy(nullptr, &typed, 0), ArgumentNullException);
        EXPECT_THROW(TypeHelpers::GetGenericTypeArgumentFromHierarchy(&key, nullptr, 0), ArgumentNullException);
        // A negative index is refused as an argument. Index 1 in the next check is a valid number,
        // but the typed base has a single argument, and it ends in a different exception.
        EXPECT_THROW(TypeHelpers::GetGenericTypeArgumentFromHierarchy(&key, &typed, -1), ArgumentOutOfRangeException);
        EXPECT_THROW(TypeHelpers::GetGenericTypeArgumentFromHierarchy(&key, &typed, 1), std::out_of_range);
        // Read this as "can something of type source hold a leaf". It can, by the same path
        // through Root that the search above takes.
        EXPECT_TRUE(source.IsAssignableFrom(leaf)) << "an interface holds a class implementing it through a base";
        EXPECT_FALSE(source.IsAssignableFrom(key));
        // The relation has one direction: Root is the base of Leaf, so a place meant for a Leaf
        // cannot take any Root.
        EXPECT_FALSE(leaf.IsAssignableFrom(root));
    }

    // Asks a layout by name for its class and for the values it can hold, covering layouts made
    // from classes, from text and by a builder, and a name that was not registered.
    TEST(LayoutFromType, ALayoutsControlClassAndValueTypeComeFromItsClassOrItsBase)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        // Neither this text nor the next states a type, so the answers for both have to come from
        // the layouts they extend.
        layouts.RegisterLayout(R"({"name":"Trigger","extend":"Button"})");
        layouts.RegisterLayout(R"({"name":"PadPlus","extend":"Gamepad"})");
        // The function makes the layout when it is needed. Until then the collection has a name
        // but no class or base to report.
        layouts.RegisterLayoutBuilder([] { return InputControlLayout::FromJson(R"({"name":"Built"})"); }, "Built");
        const InputTypeDescription& single = Float();
        const InputTypeDescription& vector2 = InputTypeDescription::Primitive(PrimitiveType::Vector2);
        // The None type serves as the general object type here, which can hold a value of any
        // type.
        const InputTypeDescription& object = InputTypeDescription::Primitive(PrimitiveType::None);
        struct Row
        {
            const char* layout;
            // The two pointers are compared by address. A null control type means that no class
            // was found, and a null value type that the layout holds no value, as with devices.
            const InputTypeDescription* controlType;
            const InputTypeDescription* valueType;
            bool holdsSingle;
            bool holdsVector2;
            bool device;
        };
        const Row rows[] = {
            {"Button", BuiltInLayouts::FindControlClass("ButtonControl"), &single, true, false, false},
            {"Analog", BuiltInLayouts::FindControlClass("AxisControl"), &single, true, false, false},
            {"Digital", BuiltInLayouts::FindControlClass("IntegerControl"),
             &InputTypeDescription::Primitive(PrimitiveType::Int32), false, false, false},
            // A JSON layout continues with its base; without one it stands for a plain device.
            {"Trigger", BuiltInLayouts::FindControlClass("ButtonControl"), &single, true, false, false},
            {"PadPlus", &BuiltInLayouts::GamepadLayoutType(), nullptr, false, false, true},
            {"Vector2", BuiltInLayouts::FindControlClass("Vector2Control"), &vector2, false, true, false},
            {"Stick", BuiltInLayouts::FindControlClass("StickControl"), &vector2, false, true, false},
            {"Gamepad", &BuiltInLayouts::GamepadLayoutType(), nullptr, false, false, true},
            // A builder's layout has no class to look up, but a layout read without one is a device.
            {"Built", nullptr, nullptr, false, false, true},
            {"Nothing", nullptr, nullptr, false, false, false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.layout);
            const InternedString name(row.layout);
            EXPECT_EQ(layouts.GetControlTypeForLayout(name), row.controlType);
            EXPECT_EQ(layouts.ValueTypeIsAssignableFrom(name, single), row.holdsSingle);
            EXPECT_EQ(layouts.ValueTypeIsAssignableFrom(name, vector2), row.holdsVector2);
            // Being able to hold a value follows from having a value type at all. Devices and
            // unknown names have none, so even the general object type is refused for them.
            EXPECT_EQ(layouts.ValueTypeIsAssignableFrom(name, object), row.valueType != nullptr)
                << "any value is an object";
            // Where no layout loads there is nothing more to ask, and the lookups above are the
            // whole check for that name.
            if (std::shared_ptr<InputControlLayout> layout = layouts.TryLoadLayout(name); layout != nullptr)
            {
                EXPECT_EQ(layout->valueType(), row.valueType);
                EXPECT_EQ(layout->isDeviceLayout(), row.device);
                // A layout is either for a device or for a control, so the two answers must be
                // opposites.
                EXPECT_EQ(layout->isControlLayout(), !row.device);
            }
        }
        EXPECT_EQ(layouts.GetBaseLayoutName(InternedString("Key")).ToString(), "Button")
            << "a control class's layout is based on its base class's";
    }
    // A device class no layout is registered for; one whose layout, named like the class,
    // builds a plain device.
    class UnlistedDevice final : public InputDevice
    {
    };
    // Its text layout states no type, and the class is not registered under its name as Remote is.
    // Building therefore gives a plain InputDevice, which BuildDevice has to refuse when a
    // Handheld was asked for.
    class Handheld final : public InputDevice
    {
    };
    // One whose text layout, named like it, builds it.
    class Remote final : public InputDevice
    {
    };

    // Asks for devices by C++ class. The layout is the one registered for the class, or else the
    // one with its name, or one the caller names; in each case the device built must be of the
    // class asked for or derived from it.
    TEST(BuildDevice, EachClassGetsTheLayoutRegisteredForItOrTheOneNamedLikeIt)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        layouts.RegisterLayout(R"({"name":"Handheld","controls":[{"name":"trigger","layout":"Button"}]})");
        // The factory ties the name "Remote" to the C++ class, so the "type" in the layout
        // registered next can be turned into an object. Without it there would be no way from the
        // text to this class.
        InputControlClasses::Register("Remote", [] { return std::unique_ptr<InputControl>(new Remote); });
        layouts.RegisterLayout(
            R"({"name":"Remote","type":"Remote","controls":[{"name":"trigger","layout":"Button"}]})");
        struct Row
        {
            const char* what;
            // Holds the build as a function so that it runs inside the loop, where a failure is
            // traced to its row and exceptions are caught. Building in the table itself would
            // throw before the loop began.
            std::function<std::unique_ptr<InputDevice>()> build;
            const char* layout; // the device's; null when the build fails
            std::string error;  // part of the failure's message
        };
        // The device class cannot be deduced from an argument, which is why the rows call
        // operator() with it spelled out. The function returned refers to the local collection, so
        // it must not outlive this test.
        const auto of = [&]<class TDevice>(const char* layoutName = "")
        { return [&layouts, layoutName] { return InputDevice::BuildDevice<TDevice>(layouts, layoutName); }; };
        const Row rows[] = {
            {"Gamepad", of.operator()<Gamepad>(), "Gamepad", ""},
            {"DualShockGamepad", of.operator()<DualShockGamepad>(), "DualShockGamepad", ""},
            {"Keyboard", of.operator()<Keyboard>(), "Keyboard", ""},
            {"Pointer", of.operator()<Pointer>(), "Pointer", ""},
            {"Mouse", of.operator()<Mouse>(), "Mouse", ""},
            {"Pen", of.operator()<Pen>(), "Pen", ""},
            {"Touchscreen", of.operator()<Touchscreen>(), "Touchscreen", ""},
            {"Joystick", of.operator()<Joystick>(), "Joystick", ""},
            {"Accelerometer", of.operator()<Accelerometer>(), "Accelerometer", ""},
            {"Gyroscope", of.operator()<Gyroscope>(), "Gyroscope", ""},
            {"GravitySensor", of.operator()<GravitySensor>(), "GravitySensor", ""},
            {"AttitudeSensor", of.operator()<AttitudeSensor>(), "AttitudeSensor", ""},
            {"LinearAccelerationSensor", of.operator()<LinearAccelerationSensor>(), "LinearAccelerationSensor", ""},
            {"LightSensor", of.operator()<LightSensor>(), "LightSensor", ""},
            {"StepCounter", of.operator()<StepCounter>(), "StepCounter", ""},
            // Registered as text, not by class: found by the class's name.
            {"a layout named like the class", of.operator()<Remote>(), "Remote", ""},
            {"a named layout of a derived class", of.operator()<Gamepad>("DualShockGamepad"), "DualShockGamepad", ""},
            {"a plain device wanted", of.operator()<InputDevice>("Keyboard"), "Keyboard", ""},
            {"an unregistered class", of.operator()<UnlistedDevice>(), nullptr, "UnlistedDevice"},
            {"a layout of another class", of.operator()<Gamepad>("Keyboard"), nullptr,
             "expected device of class 'Gamepad' but layout 'Keyboard' built a device of class 'Keyboard'"},
            {"a class whose layout makes a plain device", of.operator()<Handheld>(), nullptr,
             "expected device of class 'Handheld' but layout 'Handheld' built a device of class 'InputDevice'"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            // Null stands for a build that has to fail; the row then states a part of the message
            // instead.
            if (row.layout != nullptr)
            {
                const std::unique_ptr<InputDevice> device = row.build();
                ASSERT_NE(device, nullptr);
                EXPECT_EQ(device->layout(), row.layout);
            }
            else
            {
                // Written out instead of using EXPECT_THROW because the message is checked as
                // well. A missing layout and a layout of the wrong class raise different
                // exceptions, and either type is accepted for a row as long as its text matches.
                try
                {
                    row.build();
                    // Reached when the build succeeded although it should not have. It records the
                    // failure and lets the loop go on with the next row.
                    ADD_FAILURE() << "built a device";
                }
                catch (const LayoutNotFoundException& error)
                {
                    EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
                }
                catch (const ArgumentException& error)
                {
                    EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
                }
            }
            // Checked after failed builds too: a build that throws halfway has to give up its hold
            // on the layout cache just like one that succeeds.
            EXPECT_EQ(layouts.cacheRefCount(), 0) << "the builder lets the cache go";
        }
    }

    TEST(BuildDevice, AClassFindsTheFirstLayoutRegisteredForIt)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        EXPECT_EQ(layouts.FindLayoutForClass<Gamepad>().ToString(), "Gamepad");
        // Axis and Analog are both registered for AxisControl. One class can thus have several
        // layouts, and the earliest registration is the answer, so the order inside RegisterAll
        // matters.
        EXPECT_EQ(layouts.FindLayoutForClass<AxisControl>().ToString(), "Axis") << "registered before Analog";
        EXPECT_EQ(layouts.FindLayoutForClass<StickControl>().ToString(), "Stick");
        EXPECT_EQ(layouts.FindLayoutForClass<TouchControl>().ToString(), "Touch");
        EXPECT_EQ(layouts.FindLayoutForClass<LightSensor>().ToString(), "LightSensor");
        // The text has the name of the class but is not linked to it. This lookup goes by
        // registered class alone, whereas BuildDevice also accepts a layout named like the class,
        // as the Remote row shows.
        layouts.RegisterLayout(R"({"name":"UnlistedDevice"})");
        EXPECT_TRUE(layouts.FindLayoutForClass<UnlistedDevice>().isEmpty()) << "a text layout names no C++ class";
        // The class lives in this file's namespace, and the spelling of type names differs between
        // compilers. The helper has to reduce them to the bare class name, without namespace or,
        // as the next check shows, template arguments.
        EXPECT_EQ(TypeHelpers::SimpleClassName(typeid(UnlistedDevice)), "UnlistedDevice");
        EXPECT_EQ(TypeHelpers::SimpleClassName(typeid(PackedControlList<ButtonControl>)), "PackedControlList");
        LayoutBuilder builder;
        // The builder takes the type's name from the C++ class, in the same short form that the
        // "type" entry of a JSON layout uses.
        EXPECT_EQ(builder.WithType<DualShockGamepad>().type, "DualShockGamepad");
    }
} // namespace input_layout_from_type_tests
