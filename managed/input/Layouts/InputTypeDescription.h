#pragma once
// Layouts derived from classes. A C++ class carries no member list at run time, so a control or
// device class that wants its layout derived describes itself once in an InputTypeDescription:
// its base class, its layout attribute, and its own public fields then properties in
// declaration order, each with its value type, its byte offset (offsetof for a field) and the
// control attributes placed on it. InputControlLayout::FromType turns such a description into
// a layout; the layout collection does so when it loads a layout registered by class.
//
// Descriptions are referenced by address and must outlive every collection that registered
// them (the built-in ones are function-local statics). Thread of the input system.

#include "input/Layouts/InputControlLayout.h"
#include "input/State/InputStateBlock.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem::Layouts
{
    class InputControlLayoutCollection;
    struct InputTypeDescription;

    // A state record reports its format through a default instance (`T{}.format()`) or its
    // static `kFormat`.
    template <class T>
    concept IInputStateFormatInfo = std::default_initializable<T> &&(
        requires(const T& state) {
            {
                state.format()
                } -> std::convertible_to<FourCC>;
        } ||
        requires {
            {
                T::kFormat
                } -> std::convertible_to<FourCC>;
        });

    template <IInputStateFormatInfo T> FourCC StateFormatOf()
    {
        if constexpr (requires(const T& state) { state.format(); })
            return T{}.format();
        else
            return T::kFormat;
    }

    // The control attribute of one member: every text empty and every offset InvalidOffset
    // when not given, as the item built from it expects.
    struct InputControlAttribute
    {
        std::string name;
        std::string layout;
        std::string variants;
        std::string format;
        std::optional<std::string> alias;
        std::vector<std::string> aliases;
        std::optional<std::string> usage;
        std::vector<std::string> usages;
        std::string parameters;
        std::string processors;
        std::string useStateFrom;
        std::string displayName;
        std::string shortDisplayName;
        uint32_t offset = ControlItem::kInvalidOffset;
        uint32_t bit = ControlItem::kInvalidOffset;
        uint32_t sizeInBits = 0;
        int32_t arraySize = 0;
        bool noisy = false;
        bool synthetic = false;
        std::optional<PrimitiveValue> defaultState;
        std::optional<PrimitiveValue> minValue;
        std::optional<PrimitiveValue> maxValue;
    };

    // The layout attribute of a control or device class.
    struct InputControlLayoutAttribute
    {
        // The record whose members give the layout's items in place of the class's own.
        const InputTypeDescription* stateType = nullptr;
        // Four characters at most; wins over the state record's own format.
        std::string stateFormat;
        std::string variants;
        TriState updateBeforeRender = TriState::Unset;
        bool isGenericDeviceType = false;
        bool hiddenInUI = false;
        std::string description;
        std::string displayName;
        std::optional<std::vector<std::string>> commonUsages;
    };

    // The display template of a binding composite class: each part name in braces stands for
    // the display text of that part's bindings ("{negative}/{positive}").
    struct DisplayStringFormatAttribute
    {
        std::string formatString;
    };

    enum class InputMemberKind : uint8_t
    {
        Field,
        Property,
    };

    struct InputMemberDescription
    {
        std::string name;
        // Null for a value of no described type.
        const InputTypeDescription* valueType = nullptr;
        InputMemberKind kind = InputMemberKind::Field;
        // A field's byte offset in the record that declares it; unused for a property.
        uint32_t offset = 0;
        std::vector<InputControlAttribute> attributes;
        // A fixed-size inline buffer: its value type is no control class, so no layout is
        // inferred from it.
        bool isFixedBuffer = false;
    };

    struct InputTypeDescription
    {
        // The short class name, as InputControlClasses knows it.
        std::string name;
        const InputTypeDescription* baseType = nullptr;
        bool isValueType = false;
        // A value type read as one primitive (float, int, Vector2 ...).
        LowLevel::PrimitiveType primitiveType = LowLevel::PrimitiveType::None;
        // Set for a state record type (one that implements IInputStateFormatInfo).
        std::optional<FourCC> stateRecordFormat;
        std::optional<InputControlLayoutAttribute> layoutAttribute;
        std::optional<DisplayStringFormatAttribute> displayStringFormat;
        // The class's display-name annotation ("Long Tap"), when it has one.
        std::optional<std::string> displayName;
        // Declared by this type itself, in declaration order.
        std::vector<InputMemberDescription> fields;
        std::vector<InputMemberDescription> properties;
        // An interface (implemented, never derived from) and the interfaces this type
        // implements itself, in declaration order.
        bool isInterface = false;
        std::vector<const InputTypeDescription*> interfaces;
        // A constructed generic type: its open definition and its type arguments in order.
        const InputTypeDescription* genericDefinition = nullptr;
        std::vector<const InputTypeDescription*> genericArguments;
        // The C++ class the description stands for, when it has one: the layout collection
        // finds a class's layout by it (FindLayoutForClass).
        const std::type_info* classInfo = nullptr;

        bool isStateRecordType() const { return isValueType && stateRecordFormat.has_value(); }
        // The class is InputControl or derives from it.
        bool IsControlType() const;
        // Its own layout attribute, else its nearest ancestor's; null for none.
        const InputControlLayoutAttribute* FindLayoutAttribute() const;
        // A value of `type` can be stored as this type: the same type, a class derived from
        // it, or one implementing it; everything is an Object (Primitive(None)).
        bool IsAssignableFrom(const InputTypeDescription& type) const;

        // The shared description of a primitive value type.
        static const InputTypeDescription& Primitive(LowLevel::PrimitiveType type);
        // The control base class every control and device class derives from.
        static const InputTypeDescription& InputControlType();
        static const InputTypeDescription& InputDeviceType();
        // The open typed control base, TypedInputControl<TValue>: a control class reads
        // values of its argument.
        static const InputTypeDescription& TypedInputControlDefinition();
        // The typed control base over `valueType` (one shared description per value type).
        static const InputTypeDescription& TypedInputControl(const InputTypeDescription& valueType);
        // A state record described from its C++ type: its format from a default instance.
        template <IInputStateFormatInfo T> static InputTypeDescription StateRecord(std::string name)
        {
            InputTypeDescription type;
            type.name = std::move(name);
            type.isValueType = true;
            type.stateRecordFormat = StateFormatOf<T>();
            return type;
        }
        // A control or device class deriving from `baseType`.
        static InputTypeDescription Class(std::string name, const InputTypeDescription& baseType);
        // The same for the C++ class T, which the description then stands for.
        template <class T> static InputTypeDescription Class(std::string name, const InputTypeDescription& baseType)
        {
            InputTypeDescription type = Class(std::move(name), baseType);
            type.classInfo = &typeid(T);
            return type;
        }
    };

    namespace TypeHelpers
    {
        // The type argument at `argumentIndex` of the first constructed form of `definition`
        // met walking `type` and its base classes; for an interface definition, each type's
        // own interfaces are searched (and the interfaces they derive from) before its base.
        // Null when none is met. ArgumentNullException for a null type or definition,
        // ArgumentOutOfRangeException for a negative index, std::out_of_range for an index
        // past the arguments of the form found.
        const InputTypeDescription* GetGenericTypeArgumentFromHierarchy(const InputTypeDescription* type,
                                                                        const InputTypeDescription* definition,
                                                                        int32_t argumentIndex);
        // What a member holds: a field's type or a property's; null for a value of no
        // described type.
        inline const InputTypeDescription* GetValueType(const InputMemberDescription& member)
        {
            return member.valueType;
        }
    } // namespace TypeHelpers

    // Appends the items of `type`'s fields, then of its properties, to `items`.
    void AddControlItemsFromType(const InputTypeDescription& type, std::vector<ControlItem>& items,
                                 const InternedString& layoutName, const InputControlLayoutCollection& layouts);
    // One item from a member and one of its attributes (or none).
    ControlItem CreateControlItemFromMember(const InputMemberDescription& member,
                                            const InputControlAttribute* attribute,
                                            const InputControlLayoutCollection& layouts);
    // The layout registered for a control class: by class, else by its short name, else by its
    // name without the "Control" suffix; empty for none.
    InternedString GetLayoutNameForControlType(const InputTypeDescription& type,
                                               const InputControlLayoutCollection& layouts);
} // namespace KolviEngine::InputSystem::Layouts
