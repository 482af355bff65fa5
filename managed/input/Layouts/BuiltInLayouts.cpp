/*
 * Describes the built-in control classes, state records and devices as InputTypeDescription values
 * and hands them to a layout collection. A state record lists its fields with the controls that
 * lie on them; a device description points to its record and to its base class. The descriptions
 * are function-local statics that refer to one another by address, so they are built on first use
 * and stay put afterwards. RegisterAll registers them with bases ahead of the layouts derived from
 * them. Separately, RegisterBuiltInControlClasses fills a process-wide table from class name to
 * factory, whose names have to agree with the names in the descriptions.
 */
#include "input/Controls/CommonUsages.h"
#include "input/Devices/InputDevice.h"
#include "input/Layouts/InputDeviceBuilder.h"
#include "input/Layouts/InputTypeDescription.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

namespace KolviEngine::InputSystem
{
    namespace
    {
        // A plain function per class, so that &Make<T> can be stored as a factory with one
        // signature for controls and devices alike. T needs a default constructor and must derive
        // from InputControl for the returned pointer to convert; each call gives a new object that
        // the caller owns.
        template <class T> std::unique_ptr<InputControl> Make()
        {
            return std::make_unique<T>();
        }

        using Layouts::InputControlAttribute;
        using Layouts::InputTypeDescription;

        // A value read by a control that is no primitive: its controls, if any, come from a
        // layout of their own.
        InputTypeDescription ValueType(std::string name)
        {
            // The name and the value-type flag are the whole description. It has no fields, so
            // nothing can be derived from it as from a state record; it serves as the value
            // argument of a typed control base.
            InputTypeDescription type;
            type.name = std::move(name);
            type.isValueType = true;
            return type;
        }

        // An empty string leaves that part unstated: the touch record's position passes no layout
        // and no format and gives a display name alone. The control's name is not set here either,
        // so the control goes by the name of its field or property unless the caller fills in a
        // name, as it must when several controls share one field.
        InputControlAttribute Control(const char* layout, const char* format, const char* displayName)
        {
            InputControlAttribute attribute;
            attribute.layout = layout;
            attribute.format = format;
            attribute.displayName = displayName;
            return attribute;
        }

        // Works on its own copy and returns it, so it can wrap a Control(...) call inside an
        // initializer list without changing an attribute the caller still holds.
        InputControlAttribute Synthetic(InputControlAttribute attribute)
        {
            attribute.synthetic = true;
            return attribute;
        }

        // One contact's record: the touch control's children, each on its field.
        const InputTypeDescription& TouchStateType()
        {
            // Built once by the lambda on the first call; C++ makes concurrent first calls wait
            // for it. Returning a reference to the static matters, because the touch control class
            // keeps the address of this description as its state type.
            static const InputTypeDescription type = []
            {
                using LowLevel::PrimitiveType;
                InputTypeDescription state = InputTypeDescription::StateRecord<TouchState>("TouchState");
                // Offsets arrive as size_t from offsetof and are narrowed to the 32 bits a member
                // holds. The closing flag is false for fields of a primitive type; the fields of
                // inline bytes further down, which have no value type, pass true.
                const auto field = [](const char* name, PrimitiveType value, size_t offset,
                                      std::vector<InputControlAttribute> attributes)
                {
                    return Layouts::InputMemberDescription{name,
                                                           &InputTypeDescription::Primitive(value),
                                                           Layouts::InputMemberKind::Field,
                                                           uint32_t(offset),
                                                           std::move(attributes),
                                                           false};
                };
                // Lies on the same byte as the touch phase and turns it into a press. Two controls
                // are declared on that field, so this one needs a name of its own, while the
                // unnamed one goes by the field's name, "phase", which is what useStateFrom refers
                // to. Renaming the field would break that reference.
                InputControlAttribute press = Control("TouchPress", "", "Touch Contact?");
                press.name = "press";
                press.useStateFrom = "phase";
                // This control and tap below are single bits of the flags byte, told apart by name
                // and bit. Bit 0 is the mask 0x01 and bit 5 the mask 0x20, so a flags value of
                // 0x21 means an indirect touch that is also a tap.
                InputControlAttribute indirect = Synthetic(Control("Button", "BIT", "Indirect Touch?"));
                indirect.name = "indirectTouch";
                indirect.bit = 0;
                InputControlAttribute tap = Control("Button", "BIT", "Tap");
                tap.name = "tap";
                tap.bit = 5;
                // The offsets come from offsetof, so reordering TouchState needs no change here,
                // but a changed member type does, since the primitive type is written by hand.
                // Fields with an empty attribute list (displayIndex and updateStepCount) belong to
                // the record without becoming controls. Note that "phase" describes the member
                // phaseId.
                state.fields = {
                    field("touchId", PrimitiveType::Int32, offsetof(TouchState, touchId),
                          {Synthetic(Control("Integer", "", "Touch ID"))}),
                    field("position", PrimitiveType::Vector2, offsetof(TouchState, position),
                          {Control("", "", "Position")}),
                    field("delta", PrimitiveType::Vector2, offsetof(TouchState, delta), {Control("", "", "Delta")}),
                    field("pressure", PrimitiveType::Single, offsetof(TouchState, pressure),
                          {Control("Axis", "", "Pressure")}),
                    field("radius", PrimitiveType::Vector2, offsetof(TouchState, radius), {Control("", "", "Radius")}),
                    field("phase", PrimitiveType::Byte, offsetof(TouchState, phaseId),
                          {Synthetic(Control("TouchPhase", "", "Touch Phase")), press}),
                    field("tapCount", PrimitiveType::Byte, offsetof(TouchState, tapCount),
                          {Control("Integer", "", "Tap Count")}),
                    field("displayIndex", PrimitiveType::Byte, offsetof(TouchState, displayIndex), {}),
                    field("flags", PrimitiveType::Byte, offsetof(TouchState, flags), {indirect, tap}),
                    field("updateStepCount", PrimitiveType::UInt32, offsetof(TouchState, updateStepCount), {}),
                    field("startTime", PrimitiveType::Double, offsetof(TouchState, startTime),
                          {Synthetic(Control("Double", "", "Start Time"))}),
                    field("startPosition", PrimitiveType::Vector2, offsetof(TouchState, startPosition),
                          {Synthetic(Control("", "", "Start Position"))}),
                };
                return state;
            }();
            return type;
        }

        // The control classes, each deriving from the typed control base over the value it
        // reads or from the control class it refines, in the order of their C++ classes.
        struct ControlClasses
        {
            // Called from the member initializers below, while the object is still under
            // construction. That works because it reads no member of this struct; it must stay
            // that way.
            const InputTypeDescription& Typed(LowLevel::PrimitiveType value)
            {
                return InputTypeDescription::TypedInputControl(InputTypeDescription::Primitive(value));
            }

            // Has to be declared ahead of touchPhaseControl, whose initializer passes it on.
            // Members are initialized in declaration order, whatever order they are used in.
            InputTypeDescription touchPhase = ValueType("TouchPhase");
            // The declaration order here is a dependency order: axis is passed by reference to the
            // initializers of button and dpadAxis, and button to those of the key and press
            // classes. Moving a derived class above its base would hand over an object that has
            // not been constructed.
            InputTypeDescription axis =
                InputTypeDescription::Class<AxisControl>("AxisControl", Typed(LowLevel::PrimitiveType::Single));
            InputTypeDescription button = InputTypeDescription::Class<ButtonControl>("ButtonControl", axis);
            InputTypeDescription anyKey = InputTypeDescription::Class<AnyKeyControl>("AnyKeyControl", button);
            InputTypeDescription key = InputTypeDescription::Class<KeyControl>("KeyControl", button);
            InputTypeDescription discreteButton =
                InputTypeDescription::Class<DiscreteButtonControl>("DiscreteButtonControl", button);
            InputTypeDescription vector2 =
                InputTypeDescription::Class<Vector2Control>("Vector2Control", Typed(LowLevel::PrimitiveType::Vector2));
            InputTypeDescription vector3 =
                InputTypeDescription::Class<Vector3Control>("Vector3Control", Typed(LowLevel::PrimitiveType::Vector3));
            // The base vector2 still has no properties at this moment, since the constructor body
            // adds them once the members are initialized. Nothing that runs during these
            // initializers may rely on finding the base's x and y.
            InputTypeDescription stick = InputTypeDescription::Class<StickControl>("StickControl", vector2);
            InputTypeDescription dpad = InputTypeDescription::Class<DpadControl>("DpadControl", vector2);
            InputTypeDescription dpadAxis = InputTypeDescription::Class<DpadAxisControl>("DpadAxisControl", axis);
            InputTypeDescription quaternion = InputTypeDescription::Class<QuaternionControl>(
                "QuaternionControl", Typed(LowLevel::PrimitiveType::Quaternion));
            InputTypeDescription integer =
                InputTypeDescription::Class<IntegerControl>("IntegerControl", Typed(LowLevel::PrimitiveType::Int32));
            InputTypeDescription real =
                InputTypeDescription::Class<DoubleControl>("DoubleControl", Typed(LowLevel::PrimitiveType::Double));
            InputTypeDescription touchPhaseControl = InputTypeDescription::Class<TouchPhaseControl>(
                "TouchPhaseControl", InputTypeDescription::TypedInputControl(touchPhase));
            InputTypeDescription touchPress =
                InputTypeDescription::Class<TouchPressControl>("TouchPressControl", button);
            // Runs while the static in Get() is being initialized. TouchStateType therefore must
            // not call Get() itself, because re-entering the initialization of the same static is
            // undefined behaviour; it names the layouts of its controls by string and needs no
            // class description.
            InputTypeDescription touch = InputTypeDescription::Class<TouchControl>(
                "TouchControl", InputTypeDescription::TypedInputControl(TouchStateType()));

            // The vectors' axes are properties of their classes, at the offsets of their
            // components (the quaternion's are placed by the builder).
            ControlClasses()
            {
                // This local lambda hides the member of the same name, which is why the value type
                // is written this->axis here and in stickAxis below. The address of that member is
                // stored in each property, so the ControlClasses object must not be moved or
                // copied to a place that outlives the original.
                const auto axis = [this](const char* name, uint32_t offset, const char* format, const char* display)
                {
                    // A property has no field in a record, so the member's own offset stays 0 and
                    // the position goes into the attribute. The components are four-byte floats: x
                    // at 0, y at 4 and, for the three-component vector, z at 8.
                    InputControlAttribute attribute;
                    attribute.layout = "Axis";
                    attribute.offset = offset;
                    attribute.format = format;
                    attribute.displayName = display;
                    return Layouts::InputMemberDescription{name, &this->axis, Layouts::InputMemberKind::Property,
                                                           0,    {attribute}, false};
                };
                // Zero is a real position, that of a first component, so leaving the place open
                // takes a value of its own. With 0 for the four quaternion components they would
                // lie on top of each other. Their format is left empty along with the offset.
                constexpr uint32_t kPlaced = Layouts::ControlItem::kInvalidOffset;
                vector2.properties = {axis("x", 0, "FLT", "X"), axis("y", 4, "FLT", "Y")};
                vector3.properties = {axis("x", 0, "FLT", "X"), axis("y", 4, "FLT", "Y"), axis("z", 8, "FLT", "Z")};
                quaternion.properties = {axis("x", kPlaced, "", "X"), axis("y", kPlaced, "", "Y"),
                                         axis("z", kPlaced, "", "Z"), axis("w", kPlaced, "", "W")};

                // The stick's axes refine the vector's (a range and a deadzone); its four
                // directions are buttons over one half of an axis each.
                const auto property =
                    [](const char* name, const InputTypeDescription& valueType, InputControlAttribute attribute)
                {
                    // The common shape of the stick's and the dpad's properties: one attribute per
                    // property, with no name in it, so the control is called by the property's
                    // name. The value type is held by address and therefore has to be one of this
                    // object's members or something that lives as long.
                    return Layouts::InputMemberDescription{
                        name, &valueType, Layouts::InputMemberKind::Property, 0, {std::move(attribute)}, false};
                };
                // States just what differs from the vector's axis: the range from -1 to 1 and a
                // deadzone. Offset, format and display name are left out, so those are still the
                // ones declared on vector2's x and y.
                const auto stickAxis = [&](const char* name)
                {
                    InputControlAttribute attribute = Control("Axis", "", "");
                    attribute.minValue = PrimitiveValue::FromString("-1");
                    attribute.maxValue = PrimitiveValue::FromString("1");
                    attribute.processors = "axisDeadzone";
                    return property(name, this->axis, attribute);
                };
                // Each direction reads a full axis and keeps the half its parameters allow. With y
                // at -0.6, "up" clamps to the range 0 to 1 and gets 0, while "down" clamps to -1
                // to 0, keeps -0.6 and inverts it to 0.6; the deadzone then works on that result.
                // Both halves thus come out as positive button values.
                const auto direction =
                    [&](const char* name, const char* from, const char* parameters, const char* display)
                {
                    InputControlAttribute attribute = Synthetic(Control("", "", display));
                    attribute.useStateFrom = from;
                    attribute.processors = "axisDeadzone";
                    attribute.parameters = parameters;
                    return property(name, button, attribute);
                };
                // The second argument must be the name of one of the two axes in this list: up and
                // down share y, left and right share x. The halves that point to the negative
                // side, down and left, are the ones that need the invert.
                stick.properties = {
                    stickAxis("x"),
                    stickAxis("y"),
                    direction("up", "y", "clamp=2,clampMin=0,clampMax=1", "Up"),
                    direction("down", "y", "clamp=2,clampMin=-1,clampMax=0,invert", "Down"),
                    direction("left", "x", "clamp=2,clampMin=-1,clampMax=0,invert", "Left"),
                    direction("right", "x", "clamp=2,clampMin=0,clampMax=1", "Right"),
                };
                // The dpad's four bits are its state; its axes read the whole dpad through
                // their parent and take the vector's display names.
                const auto bit = [&](const char* name, uint32_t index, const char* display)
                {
                    // The offset is pinned to 0 for each direction so that the four buttons share
                    // one byte and differ by bit alone. With up at bit 0, down at 1, left at 2 and
                    // right at 3, a state of 9 (binary 1001) is up and right together. The gamepad
                    // record reserves four bits for this layout, in this order.
                    InputControlAttribute attribute = Control("Button", "BIT", display);
                    attribute.offset = 0;
                    attribute.bit = index;
                    return property(name, button, attribute);
                };
                const auto dpadAxisFrom = [&](const char* name, const char* from)
                {
                    // An axis has no storage of its own in the four-bit state, so it borrows the
                    // place of one button, x that of "right" and y that of "up". Both names must
                    // exist among the bits listed below.
                    InputControlAttribute attribute = Synthetic(Control("DpadAxis", "", ""));
                    attribute.useStateFrom = from;
                    return property(name, dpadAxis, attribute);
                };
                dpad.properties = {bit("up", 0, "Up"),       bit("down", 1, "Down"),     bit("left", 2, "Left"),
                                   bit("right", 3, "Right"), dpadAxisFrom("x", "right"), dpadAxisFrom("y", "up")};
                // The attribute has to be created before it is written through on the next line.
                // Creating it again later would discard what had been set, so the same order,
                // emplace first and then the members, is kept for the devices below.
                touch.layoutAttribute.emplace();
                touch.layoutAttribute->stateType = &TouchStateType();
            }

            // The one instance whose members other descriptions point to. It is built on the first
            // call and its addresses stay valid for the rest of the program, which the sensor
            // descriptions rely on when they store a pointer to one of its members.
            static const ControlClasses& Get()
            {
                static const ControlClasses classes;
                return classes;
            }
            // The list FindControlClass searches; a new control class has to be added here to be
            // found by name. The size is written out: raising it without adding an entry leaves a
            // null pointer at the end that the search would dereference, while an entry too many
            // does not compile. The value type touchPhase is absent because it is no control
            // class.
            std::array<const InputTypeDescription*, 16> All() const
            {
                return {&axis,           &button,     &anyKey,     &key,
                        &discreteButton, &vector2,    &vector3,    &stick,
                        &dpad,           &dpadAxis,   &quaternion, &integer,
                        &real,           &touchPress, &touch,      &touchPhaseControl};
            }
        };

        // The control classes' layouts, each after its base class's.
        void RegisterControlClassLayouts(Layouts::InputControlLayoutCollection& layouts)
        {
            const ControlClasses& classes = ControlClasses::Get();
            // The order carries the dependencies: "Axis" before "Button", "Button" before the keys
            // and "TouchPress", "Vector2" before "Stick" and "Dpad". Two classes are registered
            // under two names each, axis as "Axis" and "Analog", integer as "Integer" and
            // "Digital", so attributes may use either name. All pairs must have the same type for
            // the braced list to compile.
            for (auto [name, type] :
                 {std::pair{"Axis", &classes.axis}, std::pair{"Analog", &classes.axis},
                  std::pair{"Button", &classes.button}, std::pair{"Key", &classes.key},
                  std::pair{"AnyKey", &classes.anyKey}, std::pair{"DiscreteButton", &classes.discreteButton},
                  std::pair{"DpadAxis", &classes.dpadAxis}, std::pair{"Integer", &classes.integer},
                  std::pair{"Digital", &classes.integer}, std::pair{"Double", &classes.real},
                  std::pair{"TouchPhase", &classes.touchPhaseControl}, std::pair{"TouchPress", &classes.touchPress},
                  std::pair{"Vector2", &classes.vector2}, std::pair{"Vector3", &classes.vector3},
                  std::pair{"Quaternion", &classes.quaternion}, std::pair{"Stick", &classes.stick},
                  std::pair{"Dpad", &classes.dpad}, std::pair{"Touch", &classes.touch}})
                layouts.RegisterLayout(*type, name);
        }
        using Layouts::InputMemberDescription;
        using LowLevel::PrimitiveType;

        // The enumerator's number is used as a bit index, not as a mask, so an enumerator of value
        // 4 would mean the mask 0x10. The format is left empty here, unlike in BitButton, and so
        // follows from the field the attribute is attached to.
        InputControlAttribute Button(const char* name, GamepadButton bit, const char* displayName,
                                     const char* shortDisplayName = "")
        {
            InputControlAttribute attribute;
            attribute.name = name;
            attribute.layout = "Button";
            attribute.bit = uint32_t(bit);
            attribute.displayName = displayName;
            attribute.shortDisplayName = shortDisplayName;
            return attribute;
        }

        // Not tied to one-dimensional controls: the layout is the caller's choice, and sticks,
        // two-component pointer values and even the triggers (as "Button") are made with it. It
        // sets no format; callers whose control needs a stated one, such as the pen's tilt and
        // twist, add it afterwards.
        InputControlAttribute Analog(const char* name, const char* layout, const std::string& usage,
                                     const char* displayName, const char* shortDisplayName)
        {
            InputControlAttribute attribute;
            attribute.name = name;
            attribute.layout = layout;
            attribute.usage = usage;
            attribute.displayName = displayName;
            attribute.shortDisplayName = shortDisplayName;
            return attribute;
        }

        // The gamepad's layout is derived from its state record: the buttons' bits, then the
        // sticks and triggers at their offsets in GamepadState, each read in the field's format.
        const InputTypeDescription& GamepadStateType()
        {
            static const InputTypeDescription type = []
            {
                InputTypeDescription state = InputTypeDescription::StateRecord<GamepadState>("GamepadState");
                // Covers bits 0 to 3 of the buttons field as one control. The four directions
                // inside it are not listed in this record; they come from the "Dpad" layout, whose
                // bits 0 to 3 count from the start of this control. The size and the starting bit
                // must therefore stay in step with that layout.
                InputControlAttribute dpad;
                dpad.name = "dpad";
                dpad.layout = "Dpad";
                dpad.bit = 0;
                dpad.sizeInBits = 4;
                dpad.format = "BIT";
                dpad.usage = CommonUsages::Hatswitch();
                dpad.displayName = "D-Pad";
                // A control with one usage sets usage, one with several sets the list usages;
                // aliases work the same way against alias. The names follow the position on the
                // pad, and the letters and symbols printed on particular pads are kept as aliases,
                // so a path written with one of them still leads to the same control.
                InputControlAttribute south = Button("buttonSouth", GamepadButton::South, "Button South", "A");
                south.usages = {CommonUsages::PrimaryAction(), CommonUsages::Submit()};
                south.aliases = {"a", "cross"};
                InputControlAttribute west = Button("buttonWest", GamepadButton::West, "Button West", "X");
                west.usage = CommonUsages::SecondaryAction();
                west.aliases = {"x", "square"};
                InputControlAttribute north = Button("buttonNorth", GamepadButton::North, "Button North", "Y");
                north.aliases = {"y", "triangle"};
                InputControlAttribute east = Button("buttonEast", GamepadButton::East, "Button East", "B");
                east.usages = {CommonUsages::Back(), CommonUsages::Cancel()};
                east.aliases = {"b", "circle"};
                InputControlAttribute start = Button("start", GamepadButton::Start, "Start");
                start.usage = CommonUsages::Menu();
                // Eleven controls share this one field, so each attribute brings its own name and
                // bit; none of them is called "buttons". The bits must lie within the 32 of the
                // field.
                state.fields.push_back(InputMemberDescription{
                    "buttons",
                    &InputTypeDescription::Primitive(PrimitiveType::UInt32),
                    Layouts::InputMemberKind::Field,
                    uint32_t(offsetof(GamepadState, buttons)),
                    {dpad, south, west, north, east,
                     Button("leftStickPress", GamepadButton::LeftStick, "Left Stick Press"),
                     Button("rightStickPress", GamepadButton::RightStick, "Right Stick Press"),
                     Button("leftShoulder", GamepadButton::LeftShoulder, "Left Shoulder", "LB"),
                     Button("rightShoulder", GamepadButton::RightShoulder, "Right Shoulder", "RB"), start,
                     Button("select", GamepadButton::Select, "Select")},
                    false});
                // One entry per stick, with the field name doubling as the control's name. The
                // deadzone set here treats the stick as a whole, in addition to the "axisDeadzone"
                // that the "Stick" layout puts on its parts.
                for (auto [name, offset, usage, display, shortName] :
                     {std::tuple{"leftStick", offsetof(GamepadState, leftStick), CommonUsages::Primary2DMotion(),
                                 "Left Stick", "LS"},
                      std::tuple{"rightStick", offsetof(GamepadState, rightStick), CommonUsages::Secondary2DMotion(),
                                 "Right Stick", "RS"}})
                {
                    InputControlAttribute stick = Analog(name, "Stick", usage, display, shortName);
                    stick.processors = "stickDeadzone";
                    state.fields.push_back(
                        InputMemberDescription{name,
                                               &InputTypeDescription::Primitive(PrimitiveType::Vector2),
                                               Layouts::InputMemberKind::Field,
                                               uint32_t(offset),
                                               {stick},
                                               false});
                }
                // A trigger is a float in the record but gets the "Button" layout. That works
                // because the button class derives from the axis class: the control can be read as
                // a value and tested as pressed.
                for (auto [name, offset, display, shortName] :
                     {std::tuple{"leftTrigger", offsetof(GamepadState, leftTrigger), "Left Trigger", "LT"},
                      std::tuple{"rightTrigger", offsetof(GamepadState, rightTrigger), "Right Trigger", "RT"}})
                    state.fields.push_back(InputMemberDescription{
                        name,
                        &InputTypeDescription::Primitive(PrimitiveType::Single),
                        Layouts::InputMemberKind::Field,
                        uint32_t(offset),
                        {Analog(name, "Button", CommonUsages::SecondaryTrigger(), display, shortName)},
                        false});
                return state;
            }();
            return type;
        }

        // Ties the class to its record by address, which is why GamepadStateType returns a static.
        // DualShockGamepadType uses this description as its base, so a control renamed or removed
        // in the record has to be followed up in the properties there.
        const InputTypeDescription& GamepadType()
        {
            static const InputTypeDescription type = []
            {
                InputTypeDescription gamepad =
                    InputTypeDescription::Class<Gamepad>("Gamepad", InputTypeDescription::InputDeviceType());
                gamepad.layoutAttribute.emplace();
                gamepad.layoutAttribute->stateType = &GamepadStateType();
                gamepad.layoutAttribute->isGenericDeviceType = true;
                return gamepad;
            }();
            return type;
        }

        // Replaces the single usage of a copy and leaves a usages list as it was. It lets a usage
        // be added within an initializer list to an attribute that came from one of the other
        // helpers.
        InputControlAttribute WithUsage(InputControlAttribute attribute, const std::string& usage)
        {
            attribute.usage = usage;
            return attribute;
        }

        // Describes a field of a primitive type for the device records below. An empty attribute
        // list is allowed and declares the field without a control on it; inline byte arrays do
        // not go through here, as they have no primitive type.
        InputMemberDescription Field(const char* name, PrimitiveType type, size_t offset,
                                     std::vector<InputControlAttribute> attributes)
        {
            return {name,
                    &InputTypeDescription::Primitive(type),
                    Layouts::InputMemberKind::Field,
                    uint32_t(offset),
                    std::move(attributes),
                    false};
        }

        // The pointer's controls from PointerState; its id takes no control.
        const InputTypeDescription& PointerType()
        {
            // The record and the device are two statics initialized in this order, so the device's
            // lambda can take the address of a finished record. Neither lambda needs a capture,
            // since a static is reachable without one. The other devices with a record of their
            // own are built the same way.
            static const InputTypeDescription state = []
            {
                InputTypeDescription type = InputTypeDescription::StateRecord<PointerState>("PointerState");
                // Reads one bit of the 32-bit buttons field, which is why the format is stated:
                // without it the control would take its format from the field. The subclasses
                // below redirect or replace this press by declaring the same name again.
                InputControlAttribute press;
                press.name = "press";
                press.layout = "Button";
                press.bit = 0;
                press.format = "BIT";
                press.displayName = "Press";
                type.fields = {
                    Field("pointerId", PrimitiveType::UInt32, offsetof(PointerState, pointerId), {}),
                    Field("position", PrimitiveType::Vector2, offsetof(PointerState, position),
                          {Analog("position", "Vector2", CommonUsages::Point(), "Position", "")}),
                    Field("delta", PrimitiveType::Vector2, offsetof(PointerState, delta),
                          {Analog("delta", "Vector2", CommonUsages::Secondary2DMotion(), "Delta", "")}),
                    Field("pressure", PrimitiveType::Single, offsetof(PointerState, pressure),
                          {Analog("pressure", "Analog", CommonUsages::Pressure(), "Pressure", "")}),
                    Field("radius", PrimitiveType::Vector2, offsetof(PointerState, radius),
                          {Analog("radius", "Vector2", CommonUsages::Radius(), "Radius", "")}),
                    Field("buttons", PrimitiveType::UInt32, offsetof(PointerState, buttons), {press}),
                };
                return type;
            }();
            static const InputTypeDescription pointer = []
            {
                InputTypeDescription type =
                    InputTypeDescription::Class<Pointer>("Pointer", InputTypeDescription::InputDeviceType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->stateType = &state;
                type.layoutAttribute->isGenericDeviceType = true;
                return type;
            }();
            return pointer;
        }

        // The touchscreen's controls from TouchscreenState: the pointer's controls read the
        // primary touch; the slots are one array of touch controls over the inline records.
        const InputTypeDescription& TouchscreenType()
        {
            // Starts from the pointer's controls without declaring a position, delta, pressure or
            // radius field of its own. Those inherited names are pointed into the primary touch
            // instead, so its children must keep the names used here.
            static const InputTypeDescription state = []
            {
                InputTypeDescription type = InputTypeDescription::StateRecord<TouchscreenState>("TouchscreenState");
                // Carries a name and a source and nothing else, so the inherited control keeps its
                // other settings and changes just the place it reads from. The source is a path:
                // "primaryTouch/position" is the position child of the control primaryTouch.
                const auto refer = [](const char* name, const char* from)
                {
                    InputControlAttribute attribute;
                    attribute.name = name;
                    attribute.useStateFrom = from;
                    return attribute;
                };
                InputControlAttribute primary;
                primary.name = "primaryTouch";
                primary.layout = "Touch";
                primary.displayName = "Primary Touch";
                primary.synthetic = true;
                InputControlAttribute tap;
                // A name with a slash addresses a child of another control rather than adding a
                // new one. The tap child itself comes from the "Touch" layout; this attribute adds
                // the usage to it for the primary touch alone, leaving the taps of the slots
                // without it.
                tap.name = "primaryTouch/tap";
                tap.usage = CommonUsages::PrimaryAction();
                // The pointer's press is a bit in a buttons field, which this record does not
                // have. Here the press is worked out from the phase byte, so both the source and
                // the layout have to change: a plain "Button" would misread a phase number as a
                // button value.
                InputControlAttribute press = refer("press", "primaryTouch/phase");
                press.layout = "TouchPress";
                press.synthetic = true;
                // One attribute stands for the whole row of slots, starting at the offset of
                // touchData and kMaxTouches long. The count is taken from the record, so layout
                // and storage cannot drift apart when it changes.
                InputControlAttribute slots;
                slots.name = "touch";
                slots.layout = "Touch";
                slots.displayName = "Touch";
                slots.arraySize = TouchscreenState::kMaxTouches;
                type.fields = {
                    // Both are inline bytes: the touch records' controls come from the "Touch"
                    // layout, not from the records spread over the screen's own.
                    {"primaryTouchData",
                     nullptr,
                     Layouts::InputMemberKind::Field,
                     uint32_t(offsetof(TouchscreenState, primaryTouchData)),
                     {primary, tap, refer("position", "primaryTouch/position"), refer("delta", "primaryTouch/delta"),
                      refer("pressure", "primaryTouch/pressure"), refer("radius", "primaryTouch/radius"), press},
                     true},
                    {"touchData",
                     nullptr,
                     Layouts::InputMemberKind::Field,
                     uint32_t(offsetof(TouchscreenState, touchData)),
                     {slots},
                     true},
                };
                return type;
            }();
            // Derives from the pointer, which supplies the controls the record above redirects.
            // The pointer's layout has to be in the collection first; RegisterAll sees to that.
            static const InputTypeDescription touchscreen = []
            {
                InputTypeDescription type = InputTypeDescription::Class<Touchscreen>("Touchscreen", PointerType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->stateType = &state;
                type.layoutAttribute->isGenericDeviceType = true;
                return type;
            }();
            return touchscreen;
        }

        // The generic joystick's trigger bit and stick, from JoystickState.
        const InputTypeDescription& JoystickType()
        {
            // A small record for sticks without a layout of their own: one bit and one vector.
            // Both controls share names with nothing inherited, so they are complete as written
            // here.
            static const InputTypeDescription state = []
            {
                InputTypeDescription type = InputTypeDescription::StateRecord<JoystickState>("JoystickState");
                InputControlAttribute trigger;
                // Takes bit 4 of the buttons field, the mask 0x10. Bits 0 to 3 and those above 4
                // have no control in this layout, so setting them in the state changes nothing
                // that can be read through it.
                trigger.name = "trigger";
                trigger.layout = "Button";
                trigger.bit = 4;
                trigger.format = "BIT";
                trigger.usages = {CommonUsages::PrimaryTrigger(), CommonUsages::PrimaryAction(),
                                  CommonUsages::Submit()};
                trigger.displayName = "Trigger";
                InputControlAttribute stick = Analog("stick", "Stick", CommonUsages::Primary2DMotion(), "Stick", "");
                stick.processors = "stickDeadzone";
                type.fields = {Field("buttons", PrimitiveType::UInt32, offsetof(JoystickState, buttons), {trigger}),
                               Field("stick", PrimitiveType::Vector2, offsetof(JoystickState, stick), {stick})};
                return type;
            }();
            static const InputTypeDescription joystick = []
            {
                InputTypeDescription type =
                    InputTypeDescription::Class<Joystick>("Joystick", InputTypeDescription::InputDeviceType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->stateType = &state;
                type.layoutAttribute->isGenericDeviceType = true;
                return type;
            }();
            return joystick;
        }

        // The common base of the sensors, with no record and no controls, since the concrete
        // sensors differ in what they measure. The template below has the same name; a call
        // without template arguments and parameters selects this function.
        const InputTypeDescription& SensorType()
        {
            static const InputTypeDescription type = []
            {
                InputTypeDescription sensor =
                    InputTypeDescription::Class<Sensor>("Sensor", InputTypeDescription::InputDeviceType());
                sensor.layoutAttribute.emplace();
                sensor.layoutAttribute->isGenericDeviceType = true;
                return sensor;
            }();
            return type;
        }

        // A motion sensor's layout comes from its record: the one noisy value, read through
        // the screen-orientation processor.
        struct SensorRecord
        {
            // The names of the record type and of the device class as text, which the registering
            // macro makes from the type names themselves. The strings are held as plain pointers,
            // so they should be literals or otherwise outlive the call that uses them.
            const char* stateName;
            const char* className;
            const char* layoutDisplayName;
            // Names both the record's field and the control on it, because the attribute built
            // from this entry is given no name of its own.
            const char* control;
            // Must be the name of a registered layout and fit valueType below: a three-component
            // value goes with "Vector3", a quaternion with "Quaternion". The macro ensures the
            // match by taking both from one token.
            const char* controlLayout;
            PrimitiveType valueType;
            // Processors for the control as a whole, in the text form the other attributes use,
            // not a list of separate strings.
            const char* processors;
            const char* displayName;
        };

        // The statics exist once per pair of template arguments, so the record is read on the
        // first call for that pair and ignored on later ones. Two sensors must therefore never
        // share both types with different records. The lambdas capture by reference but run at
        // once, so passing a temporary record is fine.
        template <class TState, class TDevice> const InputTypeDescription& SensorType(const SensorRecord& record)
        {
            static const InputTypeDescription state = [&]
            {
                InputTypeDescription type = InputTypeDescription::StateRecord<TState>(record.stateName);
                InputControlAttribute value;
                value.layout = record.controlLayout;
                value.noisy = true;
                value.processors = record.processors;
                value.displayName = record.displayName;
                // The offset is a fixed 0 rather than an offsetof, so each motion sensor's state
                // has to begin with its value. Placing another member in front of it would make
                // the control read that member instead.
                type.fields.push_back(InputMemberDescription{record.control,
                                                             &InputTypeDescription::Primitive(record.valueType),
                                                             Layouts::InputMemberKind::Field,
                                                             0,
                                                             {value},
                                                             false});
                return type;
            }();
            static const InputTypeDescription sensor = [&]
            {
                // Derives from the generic sensor, so a collection needs that layout first;
                // RegisterSensorLayouts keeps to this.
                InputTypeDescription type = InputTypeDescription::Class<TDevice>(record.className, SensorType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->stateType = &state;
                type.layoutAttribute->displayName = record.layoutDisplayName;
                return type;
            }();
            return sensor;
        }

        // An environment sensor declares its one control on its class, and the device builder
        // places its state; the class keeps the format of its own events.
        template <class TDevice>
        const InputTypeDescription& EnvironmentSensorType(const char* className, const char* displayName,
                                                          const char* control, const InputTypeDescription& controlClass,
                                                          const char* controlDisplayName)
        {
            // As with the motion sensors, the static belongs to the device class, so the arguments
            // count on the first call for it and are not looked at again.
            static const InputTypeDescription sensor = [&]
            {
                InputTypeDescription type = InputTypeDescription::Class<TDevice>(className, SensorType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->displayName = displayName;
                // There is no state record here to take a format from, so it is set from the
                // class's own code, turned into text. Leaving it out would lose the link between
                // this layout and the events the device sends.
                type.layoutAttribute->stateFormat = TDevice::kFormat.ToString();
                // Has neither name, layout nor offset. The control goes by the property's name,
                // its kind follows from the property's value type, and its place is left to the
                // builder.
                InputControlAttribute value;
                value.noisy = true;
                value.displayName = controlDisplayName;
                // Stores the address of controlClass, not a copy, although the parameter is a
                // reference that would also accept a temporary. The argument must outlive this
                // static; the members of ControlClasses::Get() do.
                type.properties.push_back(
                    {control, &controlClass, Layouts::InputMemberKind::Property, 0, {value}, false});
                return type;
            }();
            return sensor;
        }

        void RegisterSensorLayouts(Layouts::InputControlLayoutCollection& layouts)
        {
            // The generic sensor goes in ahead of the sensors expanded below, which name it as
            // their base.
            layouts.RegisterLayout(SensorType());
// Each sensor listed in the included file turns into one registration; f0 to f3 are not used for
// layouts. The token Value is used twice, as text for the control's layout and as an enumerator,
// so Vector3 gives "Vector3" and PrimitiveType::Vector3 and must exist as both. The macro is
// defined again with another body further down without an #undef, so the included list has to
// undefine it.
#define KOLVI_MOTION_SENSOR(Name, State, f0, f1, f2, f3, Value, control, layoutName, processors, controlName)          \
    layouts.RegisterLayout(SensorType<State, Name>(                                                                    \
        {#State, #Name, layoutName, #control, #Value, PrimitiveType::Value, processors, controlName}));
#include "input/Devices/Sensors.inc"
            // Used from within the macro below under exactly this name, though no line here shows
            // it. The valueClass of a sensor in the list has to be the name of a ControlClasses
            // member, since it is pasted behind "classes.".
            const ControlClasses& classes = ControlClasses::Get();
#define KOLVI_ENVIRONMENT_SENSOR(Name, f0, f1, f2, f3, Value, valueClass, control, layoutName, controlName)            \
    layouts.RegisterLayout(EnvironmentSensorType<Name>(#Name, layoutName, #control, classes.valueClass, controlName));
#include "input/Devices/Sensors.inc"
        }

        // Indexed by key number minus one, so the order must match the Key enumeration: key 2 is
        // shown with the text at index 1, "Enter". The digit row runs from 1 to 9 and ends with 0,
        // while the numpad starts at 0. Too many entries fail to compile, but one too few leaves a
        // null pointer at the end, which must not reach a std::string. The last five keys have an
        // empty display name.
        const char* const kKeyDisplayNames[Keyboard::kKeyCount] = {"Space",
                                                                   "Enter",
                                                                   "Tab",
                                                                   "`",
                                                                   "'",
                                                                   ";",
                                                                   ",",
                                                                   ".",
                                                                   "/",
                                                                   "\\",
                                                                   "[",
                                                                   "]",
                                                                   "-",
                                                                   "=",
                                                                   "A",
                                                                   "B",
                                                                   "C",
                                                                   "D",
                                                                   "E",
                                                                   "F",
                                                                   "G",
                                                                   "H",
                                                                   "I",
                                                                   "J",
                                                                   "K",
                                                                   "L",
                                                                   "M",
                                                                   "N",
                                                                   "O",
                                                                   "P",
                                                                   "Q",
                                                                   "R",
                                                                   "S",
                                                                   "T",
                                                                   "U",
                                                                   "V",
                                                                   "W",
                                                                   "X",
                                                                   "Y",
                                                                   "Z",
                                                                   "1",
                                                                   "2",
                                                                   "3",
                                                                   "4",
                                                                   "5",
                                                                   "6",
                                                                   "7",
                                                                   "8",
                                                                   "9",
                                                                   "0",
                                                                   "Left Shift",
                                                                   "Right Shift",
                                                                   "Left Alt",
                                                                   "Right Alt",
                                                                   "Left Control",
                                                                   "Right Control",
                                                                   "Left System",
                                                                   "Right System",
                                                                   "Context Menu",
                                                                   "Escape",
                                                                   "Left Arrow",
                                                                   "Right Arrow",
                                                                   "Up Arrow",
                                                                   "Down Arrow",
                                                                   "Backspace",
                                                                   "Page Down",
                                                                   "Page Up",
                                                                   "Home",
                                                                   "End",
                                                                   "Insert",
                                                                   "Delete",
                                                                   "Caps Lock",
                                                                   "Num Lock",
                                                                   "Print Screen",
                                                                   "Scroll Lock",
                                                                   "Pause/Break",
                                                                   "Numpad Enter",
                                                                   "Numpad /",
                                                                   "Numpad *",
                                                                   "Numpad +",
                                                                   "Numpad -",
                                                                   "Numpad .",
                                                                   "Numpad =",
                                                                   "Numpad 0",
                                                                   "Numpad 1",
                                                                   "Numpad 2",
                                                                   "Numpad 3",
                                                                   "Numpad 4",
                                                                   "Numpad 5",
                                                                   "Numpad 6",
                                                                   "Numpad 7",
                                                                   "Numpad 8",
                                                                   "Numpad 9",
                                                                   "F1",
                                                                   "F2",
                                                                   "F3",
                                                                   "F4",
                                                                   "F5",
                                                                   "F6",
                                                                   "F7",
                                                                   "F8",
                                                                   "F9",
                                                                   "F10",
                                                                   "F11",
                                                                   "F12",
                                                                   "",
                                                                   "",
                                                                   "",
                                                                   "",
                                                                   ""};

        // Expects a key number from 1 to Keyboard::kKeyCount; 0 would read in front of the display
        // name table. The number is also the key's bit, so bit 0 belongs to no key, and key 60
        // lies at bit 4 of byte 7 of the key field, as 60 is 7 * 8 + 4.
        InputControlAttribute KeyAttribute(int32_t key)
        {
            InputControlAttribute attribute;
            attribute.name = std::string(Keyboard::KeyName(key));
            attribute.layout = "Key";
            attribute.bit = uint32_t(key);
            attribute.format = "BIT";
            attribute.displayName = kKeyDisplayNames[key - 1];
            if (key == int32_t(Key::Enter))
                attribute.usage = CommonUsages::Submit();
            // Relies on the enumeration keeping the shift, alt, control and system keys in one
            // unbroken run that ends with the context menu key, which is included. A key inserted
            // into that run would become a modifier too.
            if (key >= int32_t(Key::LeftShift) && key <= int32_t(Key::ContextMenu))
                attribute.usage = CommonUsages::Modifier();
            // Needs the list because the key has two usages; none of the conditions in this
            // function overlap in a way that would set both the single usage and the list for one
            // key.
            if (key == int32_t(Key::Escape))
                attribute.usages = {CommonUsages::Back(), CommonUsages::Cancel()};
            // The extra names on this key and the two below are alternatives for lookup. They
            // leave the control's own name and its display text as they are, so the same key can
            // be addressed by what different platforms call it.
            if (key == int32_t(Key::RightAlt))
                attribute.alias = "AltGr";
            if (key == int32_t(Key::LeftMeta))
                attribute.aliases = {"LeftWindows", "LeftApple", "LeftCommand"};
            if (key == int32_t(Key::RightMeta))
                attribute.aliases = {"RightWindows", "RightApple", "RightCommand"};
            return attribute;
        }

        // The keyboard's controls all lie on KeyboardState's one bit field: the any-key span
        // (bits 0-108, starting at bit 0 of its byte), one key per bit, the three modifier pairs
        // read as two-bit numbers, and the IME flag.
        const InputTypeDescription& KeyboardType()
        {
            static const InputTypeDescription state = []
            {
                InputTypeDescription type = InputTypeDescription::StateRecord<KeyboardState>("KeyboardState");
                // One field of inline bytes without a value type carries every control of the
                // keyboard. Since it has no primitive format to pass on, the attributes on it
                // state "BIT" themselves.
                InputMemberDescription keys{
                    "keys", nullptr, Layouts::InputMemberKind::Field, uint32_t(offsetof(KeyboardState, keys)),
                    {},     true};
                InputControlAttribute any;
                any.name = "anyKey";
                any.layout = "AnyKey";
                // Bits 0 to 108 make 109 bits. Bit 0 is part of the span although no key uses it,
                // so it must stay clear in the state, or the control would see a key that does not
                // exist.
                any.sizeInBits = 109;
                any.format = "BIT";
                any.synthetic = true;
                any.displayName = "Any Key";
                keys.attributes.push_back(any);
                // Runs from 1 up to and including the count, as key numbers start at 1. This
                // matches the table above, where the last key reads index kKeyCount - 1.
                for (int32_t key = 1; key <= Keyboard::kKeyCount; ++key)
                    keys.attributes.push_back(KeyAttribute(key));
                // Just the left key of each pair is named. The right one has to have the next
                // number, since the combined control spans two neighbouring bits beginning at the
                // left key.
                for (auto [name, display, first] :
                     {std::tuple{"shift", "Shift", Key::LeftShift}, std::tuple{"alt", "Alt", Key::LeftAlt},
                      std::tuple{"ctrl", "Control", Key::LeftCtrl}})
                {
                    InputControlAttribute pair;
                    pair.name = name;
                    pair.layout = "DiscreteButton";
                    pair.bit = uint32_t(first);
                    pair.sizeInBits = 2;
                    pair.format = "BIT";
                    pair.usage = CommonUsages::Modifier();
                    pair.synthetic = true;
                    // The two bits form a number with the left key as the low bit: left alone is
                    // 1, right alone is 2 and both together are 3. The range 1 to 3 therefore
                    // counts any of them as a press, while 0, with neither key down, falls outside
                    // it.
                    pair.parameters = "minValue=1,maxValue=3";
                    pair.displayName = display;
                    keys.attributes.push_back(pair);
                }
                // Declared apart from the keys because it is a state flag and not a key: it uses
                // "Button" instead of "Key" and is marked synthetic. Its bit is the enumerator's
                // number, in the same bit field as the keys.
                InputControlAttribute ime;
                ime.name = "IMESelected";
                ime.layout = "Button";
                ime.bit = uint32_t(Key::IMESelected);
                ime.format = "BIT";
                ime.synthetic = true;
                keys.attributes.push_back(ime);
                // Moves the member with its long attribute list into the record, so it has to come
                // after the last attribute has been added.
                type.fields.push_back(std::move(keys));
                return type;
            }();
            static const InputTypeDescription keyboard = []
            {
                InputTypeDescription type =
                    InputTypeDescription::Class<Keyboard>("Keyboard", InputTypeDescription::InputDeviceType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->stateType = &state;
                type.layoutAttribute->isGenericDeviceType = true;
                return type;
            }();
            return keyboard;
        }

        // The start for an attribute that changes an existing control: with just a name set,
        // whatever is not filled in afterwards is left to the layout that declared the control.
        // The name may be a path to a child, such as "scroll/x".
        InputControlAttribute Named(const char* name)
        {
            InputControlAttribute attribute;
            attribute.name = name;
            return attribute;
        }

        // States the bit format itself, so the control reads a single bit whatever the type of the
        // field below it. The mouse and the pen use it on 16-bit fields, which means their bit
        // numbers have to stay below 16.
        InputControlAttribute BitButton(const char* name, uint32_t bit, const char* displayName)
        {
            InputControlAttribute attribute = Named(name);
            attribute.layout = "Button";
            attribute.bit = bit;
            attribute.format = "BIT";
            attribute.displayName = displayName;
            return attribute;
        }

        // A control a pointer subclass adds behind its record, placed by the device builder.
        InputControlAttribute Automatic(const char* name, const char* layout, const char* format,
                                        uint32_t sizeInBits = 0)
        {
            // The offset must be stated: an attribute on a field that gives none sits on that
            // field, and these are attached to the mouse's buttons. A size of 0 leaves the size
            // open; a control in the "BIT" format passes how many bits it needs, as pointerId does
            // with 1.
            InputControlAttribute attribute = Named(name);
            attribute.layout = layout;
            attribute.offset = LowLevel::InputStateBlock::AutomaticOffset;
            attribute.format = format;
            attribute.sizeInBits = sizeInBits;
            return attribute;
        }

        // The press of a pointer subclass is its primary button.
        InputControlAttribute PressFrom(const char* button)
        {
            // Declares the inherited "press" again with another source. The named button must be a
            // control of the same device, and it keeps its own name and usage; both controls then
            // read the same bit, which is why this one is marked synthetic.
            InputControlAttribute attribute = Named("press");
            attribute.useStateFrom = button;
            attribute.synthetic = true;
            return attribute;
        }

        // The mouse's record redeclares the pointer's position and delta at its own offsets and
        // moves pressure, radius and pointerId behind itself.
        const InputTypeDescription& MouseType()
        {
            static const InputTypeDescription state = []
            {
                InputTypeDescription type = InputTypeDescription::StateRecord<MouseState>("MouseState");
                // The name is given although it equals the field's, since this field carries three
                // attributes: the scroll itself and the two changes to its children.
                InputControlAttribute scroll = Named("scroll");
                scroll.layout = "Vector2";
                scroll.format = "VEC2";
                scroll.displayName = "Scroll";
                // Adds names and a usage to the x child that the "Vector2" layout creates under
                // scroll; its offset and format are not touched. The y child below is treated the
                // same way.
                InputControlAttribute horizontal = Named("scroll/x");
                horizontal.alias = "horizontal";
                horizontal.usage = CommonUsages::ScrollHorizontal();
                horizontal.displayName = "Left/Right";
                InputControlAttribute vertical = Named("scroll/y");
                vertical.alias = "vertical";
                vertical.usage = CommonUsages::ScrollVertical();
                vertical.displayName = "Up/Down";
                vertical.shortDisplayName = "Wheel";
                // A usage is optional here: the middle button passes an empty string and ends up
                // with none. The short display name is assigned even when empty.
                const auto button = [](const char* name, MouseButton bit, const std::string& usage, const char* display,
                                       const char* shortName)
                {
                    InputControlAttribute attribute = BitButton(name, uint32_t(bit), display);
                    if (!usage.empty())
                        attribute.usage = usage;
                    attribute.shortDisplayName = shortName;
                    return attribute;
                };
                InputControlAttribute clickCount = Named("clickCount");
                clickCount.layout = "Integer";
                clickCount.format = "INT";
                clickCount.displayName = "Click Count";
                clickCount.synthetic = true;
                // Position and delta are given by name and usage alone; their places come from
                // this record's fields, which override the pointer's. Pressure, radius and
                // pointerId have no field in MouseState. They hang on the buttons entry because an
                // attribute needs some member to belong to, and their automatic offset keeps them
                // from being read out of the button bits.
                type.fields = {
                    Field("position", PrimitiveType::Vector2, offsetof(MouseState, position),
                          {WithUsage(Named("position"), CommonUsages::Point())}),
                    Field("delta", PrimitiveType::Vector2, offsetof(MouseState, delta),
                          {WithUsage(Named("delta"), CommonUsages::Secondary2DMotion())}),
                    Field("scroll", PrimitiveType::Vector2, offsetof(MouseState, scroll),
                          {scroll, horizontal, vertical}),
                    Field("buttons", PrimitiveType::UInt16, offsetof(MouseState, buttons),
                          {PressFrom("leftButton"),
                           button("leftButton", MouseButton::Left, CommonUsages::PrimaryAction(), "Left Button", "LMB"),
                           button("rightButton", MouseButton::Right, CommonUsages::SecondaryAction(), "Right Button",
                                  "RMB"),
                           button("middleButton", MouseButton::Middle, "", "Middle Button", "MMB"),
                           button("forwardButton", MouseButton::Forward, CommonUsages::Forward(), "Forward", ""),
                           button("backButton", MouseButton::Back, CommonUsages::Back(), "Back", ""),
                           WithUsage(Automatic("pressure", "Axis", "FLT"), CommonUsages::Pressure()),
                           WithUsage(Automatic("radius", "Vector2", "VEC2"), CommonUsages::Radius()),
                           Automatic("pointerId", "Digital", "BIT", 1)}),
                    Field("displayIndex", PrimitiveType::UInt16, offsetof(MouseState, displayIndex), {}),
                    Field("clickCount", PrimitiveType::Int32, offsetof(MouseState, clickCount), {clickCount}),
                };
                return type;
            }();
            static const InputTypeDescription mouse = []
            {
                // Takes the pointer as its base, so controls such as "press" that the record names
                // without a layout are already known from there.
                InputTypeDescription type = InputTypeDescription::Class<Mouse>("Mouse", PointerType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->stateType = &state;
                type.layoutAttribute->isGenericDeviceType = true;
                return type;
            }();
            return mouse;
        }

        // The pen's record ends in 16 bits no control reads, so its radius and id are placed
        // at the next four-byte boundary behind it, at 36 and 44.
        const InputTypeDescription& PenType()
        {
            static const InputTypeDescription state = []
            {
                InputTypeDescription type = InputTypeDescription::StateRecord<PenState>("PenState");
                InputControlAttribute tilt = Analog("tilt", "Vector2", CommonUsages::Tilt(), "Tilt", "");
                tilt.format = "VEC2";
                // Declared in full, unlike position and delta, because the pen also sets a default
                // value. With 0 stated as the default, a pen at rest reads as no pressure.
                InputControlAttribute pressure = WithUsage(Named("pressure"), CommonUsages::Pressure());
                pressure.layout = "Analog";
                pressure.format = "FLT";
                pressure.defaultState = PrimitiveValue::FromSingle(0.0f);
                InputControlAttribute twist = Analog("twist", "Axis", CommonUsages::Twist(), "Twist", "");
                twist.format = "FLT";
                // Pass an empty string, not a null pointer, for a button without an alias, since
                // the first character is read unchecked.
                const auto button = [](const char* name, PenButton bit, const char* display, const char* alias)
                {
                    InputControlAttribute attribute = BitButton(name, uint32_t(bit), display);
                    if (alias[0] != '\0')
                        attribute.alias = alias;
                    return attribute;
                };
                // The tip is what the pen's press reads, through PressFrom("tip") in the field
                // list, so this name has to stay the same in both places.
                InputControlAttribute tip =
                    WithUsage(button("tip", PenButton::Tip, "Tip", ""), CommonUsages::PrimaryAction());
                InputControlAttribute inRange = button("inRange", PenButton::InRange, "In Range?", "");
                inRange.synthetic = true;
                InputControlAttribute radius = WithUsage(Named("radius"), CommonUsages::Radius());
                radius.layout = "Vector2";
                // Follows from the record's fields: three vectors take 24 bytes, two floats 8 and
                // two 16-bit numbers 4, together 36. The radius takes 8 bytes from there, which
                // puts pointerId at 44. Both offsets are plain numbers, so they must be raised by
                // hand when PenState grows, or these controls would overlap its new fields.
                radius.offset = 36;
                radius.format = "VEC2";
                InputControlAttribute pointerId = Named("pointerId");
                pointerId.layout = "Digital";
                pointerId.offset = 44;
                pointerId.format = "UINT";
                pointerId.sizeInBits = 32;
                // The radius and pointerId attributes are attached to the buttons field without
                // lying on it; the offsets set above take precedence over the field's. The field
                // displayIndex is listed without controls.
                type.fields = {
                    Field("position", PrimitiveType::Vector2, offsetof(PenState, position),
                          {WithUsage(Named("position"), CommonUsages::Point())}),
                    Field("delta", PrimitiveType::Vector2, offsetof(PenState, delta),
                          {WithUsage(Named("delta"), CommonUsages::Secondary2DMotion())}),
                    Field("tilt", PrimitiveType::Vector2, offsetof(PenState, tilt), {tilt}),
                    Field("pressure", PrimitiveType::Single, offsetof(PenState, pressure), {pressure}),
                    Field("twist", PrimitiveType::Single, offsetof(PenState, twist), {twist}),
                    Field("buttons", PrimitiveType::UInt16, offsetof(PenState, buttons),
                          {tip, PressFrom("tip"), button("eraser", PenButton::Eraser, "Eraser", ""), inRange,
                           WithUsage(button("barrel1", PenButton::BarrelFirst, "Barrel Button #1", "barrelFirst"),
                                     CommonUsages::SecondaryAction()),
                           button("barrel2", PenButton::BarrelSecond, "Barrel Button #2", "barrelSecond"),
                           button("barrel3", PenButton::BarrelThird, "Barrel Button #3", "barrelThird"),
                           button("barrel4", PenButton::BarrelFourth, "Barrel Button #4", "barrelFourth"), radius,
                           pointerId}),
                    Field("displayIndex", PrimitiveType::UInt16, offsetof(PenState, displayIndex), {}),
                };
                return type;
            }();
            static const InputTypeDescription pen = []
            {
                // As with the mouse, the pointer is the base and must be registered first. The
                // record replaces the pointer's own, so inherited controls have to find a place in
                // it or be moved, as the field list does.
                InputTypeDescription type = InputTypeDescription::Class<Pen>("Pen", PointerType());
                type.layoutAttribute.emplace();
                type.layoutAttribute->stateType = &state;
                type.layoutAttribute->isGenericDeviceType = true;
                return type;
            }();
            return pen;
        }

        // The DualShock gamepad keeps the gamepad's record: its own properties rename the
        // inherited controls, and its extra button, the touchpad press, lies in a byte of its
        // own past the record.
        const InputTypeDescription& DualShockGamepadType()
        {
            static const InputTypeDescription type = []
            {
                // No state type is set on this description, so the offsets and formats of the
                // gamepad's controls stay in force and a plain gamepad state can be read by the
                // inherited ones.
                InputTypeDescription pad =
                    InputTypeDescription::Class<DualShockGamepad>("DualShockGamepad", GamepadType());
                pad.layoutAttribute.emplace();
                pad.layoutAttribute->displayName = "PS4 Controller";
                // The first name is the class's property and the second the inherited control it
                // changes: "squareButton" gives "buttonWest" the display name "Square" and, with
                // withShort, replaces its short name "X" by "Square" as well. Without withShort
                // the short name is not stated. The control name must match one in
                // GamepadStateType, or the entry would describe a new control without a layout or
                // place.
                const auto rename = [](const char* property, const char* control, const char* display, bool withShort)
                {
                    InputControlAttribute attribute = Named(control);
                    attribute.displayName = display;
                    if (withShort)
                        attribute.shortDisplayName = display;
                    return InputMemberDescription{property, nullptr,     Layouts::InputMemberKind::Property,
                                                  0,        {attribute}, false};
                };
                // Lies in bit 0 of the first byte behind GamepadState, so the device's state is
                // longer than that record. A buffer or event that holds just a GamepadState does
                // not contain this button. The property is called "extraButton", but the control
                // is found as "touchpadButton", the name in the attribute.
                InputControlAttribute touchpad = Named("touchpadButton");
                touchpad.layout = "Button";
                touchpad.offset = uint32_t(sizeof(GamepadState));
                touchpad.bit = 0;
                touchpad.displayName = "Touchpad Press";
                pad.properties = {
                    rename("squareButton", "buttonWest", "Square", true),
                    rename("triangleButton", "buttonNorth", "Triangle", true),
                    rename("circleButton", "buttonEast", "Circle", true),
                    rename("crossButton", "buttonSouth", "Cross", true),
                    rename("optionsButton", "start", "Options", false),
                    rename("shareButton", "select", "Share", false),
                    rename("L1", "leftShoulder", "L1", true),
                    rename("R1", "rightShoulder", "R1", true),
                    rename("L2", "leftTrigger", "L2", true),
                    rename("R2", "rightTrigger", "R2", true),
                    rename("L3", "leftStickPress", "L3", true),
                    rename("R3", "rightStickPress", "R3", true),
                    {"extraButton", nullptr, Layouts::InputMemberKind::Property, 0, {touchpad}, false},
                };
                return pad;
            }();
            return type;
        }
    } // namespace

    // Fills the table that turns a class name into an object. It is separate from RegisterAll,
    // which supplies descriptions to one collection; this table belongs to the process, so it may
    // be requested any number of times.
    void RegisterBuiltInControlClasses()
    {
        // Guards against repeated and concurrent calls: the first caller registers, others wait
        // until it has finished. Should a registration throw, the flag stays unset and the next
        // call starts again from the top.
        static std::once_flag once;
        std::call_once(once,
                       []
                       {
                           // The text must equal the name given to InputTypeDescription::Class for
                           // the same class, such as "AxisControl" in ControlClasses. These are
                           // class names and not layout names; "Axis" and "Analog" both lead to
                           // this one class. A renamed class has to be changed in both places.
                           InputControlClasses::Register("AxisControl", &Make<AxisControl>);
                           InputControlClasses::Register("ButtonControl", &Make<ButtonControl>);
                           InputControlClasses::Register("KeyControl", &Make<KeyControl>);
                           InputControlClasses::Register("AnyKeyControl", &Make<AnyKeyControl>);
                           InputControlClasses::Register("DiscreteButtonControl", &Make<DiscreteButtonControl>);
                           InputControlClasses::Register("DpadAxisControl", &Make<DpadAxisControl>);
                           InputControlClasses::Register("IntegerControl", &Make<IntegerControl>);
                           InputControlClasses::Register("DoubleControl", &Make<DoubleControl>);
                           InputControlClasses::Register("TouchPhaseControl", &Make<TouchPhaseControl>);
                           InputControlClasses::Register("TouchPressControl", &Make<TouchPressControl>);
                           InputControlClasses::Register("Vector2Control", &Make<Vector2Control>);
                           InputControlClasses::Register("Vector3Control", &Make<Vector3Control>);
                           InputControlClasses::Register("QuaternionControl", &Make<QuaternionControl>);
                           InputControlClasses::Register("StickControl", &Make<StickControl>);
                           InputControlClasses::Register("DpadControl", &Make<DpadControl>);
                           InputControlClasses::Register("TouchControl", &Make<TouchControl>);
                           // From here on the entries are devices. They share the table with the
                           // controls, as a device is an InputControl too, so a device and a
                           // control class must not have the same name.
                           InputControlClasses::Register("InputDevice", &Make<InputDevice>);
                           InputControlClasses::Register("Gamepad", &Make<Gamepad>);
                           InputControlClasses::Register("DualShockGamepad", &Make<DualShockGamepad>);
                           InputControlClasses::Register("Keyboard", &Make<Keyboard>);
                           InputControlClasses::Register("Pointer", &Make<Pointer>);
                           InputControlClasses::Register("Mouse", &Make<Mouse>);
                           InputControlClasses::Register("Pen", &Make<Pen>);
                           InputControlClasses::Register("Touchscreen", &Make<Touchscreen>);
                           InputControlClasses::Register("Joystick", &Make<Joystick>);
                           InputControlClasses::Register("Sensor", &Make<Sensor>);
// Both macros are defined before a single include of the list, so one pass registers the motion
// and the environment sensors in the order they appear. RegisterSensorLayouts instead makes one
// pass per kind. A sensor added to the list therefore gets its factory and its layout without a
// change here.
#define KOLVI_MOTION_SENSOR(Name, State, f0, f1, f2, f3, Value, control, layoutName, processors, controlName)          \
    InputControlClasses::Register(#Name, &Make<Name>);
#define KOLVI_ENVIRONMENT_SENSOR(Name, f0, f1, f2, f3, Value, valueClass, control, layoutName, controlName)            \
    InputControlClasses::Register(#Name, &Make<Name>);
#include "input/Devices/Sensors.inc"
                       });
    }

    namespace BuiltInLayouts
    {
        // Gives code outside this unnamed namespace the same static description that RegisterAll
        // uses, so its address can serve as a base or be compared.
        const Layouts::InputTypeDescription& GamepadLayoutType()
        {
            return GamepadType();
        }

        // Compares the exact class name, with case: "AxisControl" is found, while the layout name
        // "Axis" gives null, and so do device classes such as "Gamepad". The caller must check for
        // null. A pointer that is returned stays valid for the rest of the program and is not to
        // be deleted.
        const Layouts::InputTypeDescription* FindControlClass(std::string_view className)
        {
            for (const InputTypeDescription* type : ControlClasses::Get().All())
                if (type->name == className)
                    return type;
            return nullptr;
        }

        // Can be called for several collections, which then share the same static descriptions.
        // The order has to hold: the control layouts come first because the devices' attributes
        // name them, "Pointer" precedes the touchscreen, mouse and pen, and "Gamepad" precedes the
        // DualShock pad. A new device goes behind the one it derives from.
        void RegisterAll(Layouts::InputControlLayoutCollection& layouts)
        {
            RegisterControlClassLayouts(layouts);
            layouts.RegisterLayout(GamepadType());
            layouts.RegisterLayout(PointerType());
            layouts.RegisterLayout(TouchscreenType());
            layouts.RegisterLayout(JoystickType());
            RegisterSensorLayouts(layouts);
            layouts.RegisterLayout(DualShockGamepadType());
            layouts.RegisterLayout(MouseType());
            layouts.RegisterLayout(PenType());
            layouts.RegisterLayout(KeyboardType());
        }
    } // namespace BuiltInLayouts
} // namespace KolviEngine::InputSystem
