/*
 * Reads the static descriptions of control and device classes and derives layouts from them.
 * InputControlLayout::FromType picks the type whose members count (the state record of the layout
 * attribute, else the class itself), and AddControlItemsFromType walks its fields and properties,
 * going into nested state records and building one item per attribute. Layout names that an
 * attribute leaves out are looked up in the collection, which is only read here. Types are
 * compared by the address of their description, so the shared ones are function-local statics and
 * a copy of a description counts as a different type. The remaining helpers answer questions about
 * bases, interfaces and type arguments, and turn C++ type names into short ones.
 */
#include "input/Layouts/InputTypeDescription.h"

#include "input/Layouts/InputControlLayoutJson.h"
#include "input/Utilities/InputErrors.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace KolviEngine::InputSystem::Layouts
{
    using LowLevel::InputStateBlock;
    using LowLevel::PrimitiveType;

    namespace
    {
        // Control classes are named "<Layout>Control" ("ButtonControl" for "Button").
        constexpr std::string_view kControlClassSuffix = "Control";

        // Joins the single name and the list form of an attribute, the single one first: alias "a"
        // with aliases "b" and "c" gives a, b, c. Duplicates are kept, and a single name that is
        // present but empty still makes an entry, since only its presence is tested.
        std::vector<InternedString> Interned(const std::optional<std::string>& first,
                                             const std::vector<std::string>& more)
        {
            std::vector<InternedString> names;
            names.reserve(more.size() + (first ? 1 : 0));
            if (first)
                names.emplace_back(*first);
            for (const std::string& name : more)
                names.emplace_back(name);
            return names;
        }

        // A member of no described type gets a default FourCC, the same as an item whose format
        // was never set.
        FourCC PrimitiveFormatOf(const InputTypeDescription* type)
        {
            return type != nullptr ? InputStateBlock::GetPrimitiveFormatFromType(type->primitiveType) : FourCC();
        }

        // Both markers are values of the same uint32_t as real offsets, so arithmetic on an offset
        // has to ask here first.
        bool IsByteOffset(uint32_t offset)
        {
            return offset != ControlItem::kInvalidOffset && offset != InputStateBlock::AutomaticOffset;
        }

        // Recurses with AddControlItemsFromType through nested records. All levels append to the
        // same vector, so the duplicate check for an item sees what nested records and earlier
        // members have already added. Items keep declaration order, with a nested record's
        // controls ahead of the items from the attributes on the member that holds it.
        void AddControlItemsFromMembers(const std::vector<InputMemberDescription>& members,
                                        std::vector<ControlItem>& items, const InternedString& layoutName,
                                        const InputControlLayoutCollection& layouts)
        {
            for (const InputMemberDescription& member : members)
            {
                const InputTypeDescription* valueType = member.valueType;
                const bool isField = member.kind == InputMemberKind::Field;
                if (valueType != nullptr && valueType->isStateRecordType())
                {
                    // A nested record contributes its controls directly, shifted to where it
                    // lies. Items placed automatically stay automatic: the device builder
                    // places those, and a shift would turn the marker into an offset.
                    const size_t first = items.size();
                    // The shift below covers only what this call appended, and it adds up level by
                    // level. A control at byte 4 of a record at byte 8 of another record at byte
                    // 16 goes from 4 to 12 on the inner return and to 28 on the outer one. Offsets
                    // written in attributes are shifted too, so they count from the start of the
                    // record that declares them. A property has no place in memory, so its
                    // record's items stay as they are.
                    AddControlItemsFromType(*valueType, items, layoutName, layouts);
                    if (isField)
                        for (size_t index = first; index < items.size(); ++index)
                            if (IsByteOffset(items[index].offset))
                                items[index].offset += member.offset;
                }
                if (member.attributes.empty())
                {
                    // Only a control field stands for a control without saying so.
                    if (valueType == nullptr || !valueType->IsControlType() || !isField)
                        continue;
                    // With no attribute, the name, layout, offset and format all come from the
                    // member itself.
                    ControlItem item = CreateControlItemFromMember(member, nullptr, layouts);
                    ThrowIfControlItemIsDuplicate(item, items, layoutName);
                    items.push_back(std::move(item));
                    continue;
                }
                // One member can stand for several controls, such as buttons that each take one
                // bit of an integer field. Attributes that give no name all fall back to the
                // member's name, so a second one meets the duplicate check with the same name as
                // the first.
                for (const InputControlAttribute& attribute : member.attributes)
                {
                    ControlItem item = CreateControlItemFromMember(member, &attribute, layouts);
                    ThrowIfControlItemIsDuplicate(item, items, layoutName);
                    items.push_back(std::move(item));
                }
            }
        }
    } // namespace

    // The match is by address, so a base chain has to end in the object InputControlType()
    // returns; a separate description that is also named "InputControl" does not count.
    bool InputTypeDescription::IsControlType() const
    {
        const InputTypeDescription& control = InputControlType();
        for (const InputTypeDescription* type = this; type != nullptr; type = type->baseType)
            if (type == &control)
                return true;
        return false;
    }

    // The nearest attribute is taken whole and never merged with one further up: a class that
    // declares an attribute just to set a display name no longer sees its base's stateType. The
    // pointer leads into the description that holds the attribute.
    const InputControlLayoutAttribute* InputTypeDescription::FindLayoutAttribute() const
    {
        for (const InputTypeDescription* type = this; type != nullptr; type = type->baseType)
            if (type->layoutAttribute)
                return &*type->layoutAttribute;
        return nullptr;
    }

    bool InputTypeDescription::IsAssignableFrom(const InputTypeDescription& type) const
    {
        // Primitive() also returns this entry for a primitive type missing from its table, so such
        // a target accepts everything as well.
        if (this == &Primitive(PrimitiveType::None))
            return true;
        for (const InputTypeDescription* candidate = &type; candidate != nullptr; candidate = candidate->baseType)
        {
            if (candidate == this)
                return true;
            // Only an interface can be reached through interface lists, so class targets skip
            // them. The recursion treats the implemented interface as the candidate and thereby
            // follows the interfaces it derives from: with A implementing B and B listing C, C is
            // assignable from A.
            if (isInterface)
                for (const InputTypeDescription* implemented : candidate->interfaces)
                    if (implemented != nullptr && IsAssignableFrom(*implemented))
                        return true;
        }
        return false;
    }

    // Serves as the key that constructed forms carry in genericDefinition. It has no type
    // arguments of its own.
    const InputTypeDescription& InputTypeDescription::TypedInputControlDefinition()
    {
        static const InputTypeDescription type = Class("TypedInputControl`1", InputControlType());
        return type;
    }

    // Forms are keyed by the address of the value type, which is stored and not copied, so
    // valueType has to live as long as the program too. The base is InputControlType(), which
    // makes classes derived from a form count as controls.
    const InputTypeDescription& InputTypeDescription::TypedInputControl(const InputTypeDescription& valueType)
    {
        // Constructed forms live as long as the program, like the other shared descriptions;
        // node-based, so an address stays put while others are added.
        static std::mutex mutex;
        static std::list<InputTypeDescription> constructed;
        const std::lock_guard<std::mutex> lock(mutex);
        for (const InputTypeDescription& type : constructed)
            if (type.genericArguments.front() == &valueType)
                return type;
        InputTypeDescription& type =
            constructed.emplace_back(Class("TypedInputControl<" + valueType.name + ">", InputControlType()));
        // The lock is still held here, because the search above calls front() on the arguments of
        // each listed form and must not meet one that is not filled in yet.
        type.genericDefinition = &TypedInputControlDefinition();
        type.genericArguments = {&valueType};
        return type;
    }

    namespace TypeHelpers
    {
        namespace
        {
            // The index must not be negative, which GetGenericTypeArgumentFromHierarchy checks
            // before it searches. An index past the end throws instead of returning null, since
            // null means that no form was found.
            const InputTypeDescription* ArgumentOf(const InputTypeDescription& constructed, int32_t argumentIndex)
            {
                if (size_t(argumentIndex) >= constructed.genericArguments.size())
                    throw std::out_of_range("type '" + constructed.name + "' has no type argument " +
                                            std::to_string(argumentIndex));
                return constructed.genericArguments[size_t(argumentIndex)];
            }

            // Depth first through the interfaces `type` declares and those they derive from.
            const InputTypeDescription* FromInterfaces(const InputTypeDescription& type,
                                                       const InputTypeDescription& definition, int32_t argumentIndex)
            {
                for (const InputTypeDescription* implemented : type.interfaces)
                {
                    if (implemented == nullptr)
                        continue;
                    // The first form met in declaration order decides, even when a later interface
                    // is built from the same definition with other arguments.
                    if (implemented->genericDefinition == &definition)
                        return ArgumentOf(*implemented, argumentIndex);
                    if (const InputTypeDescription* found = FromInterfaces(*implemented, definition, argumentIndex))
                        return found;
                }
                return nullptr;
            }
        } // namespace

        const InputTypeDescription* GetGenericTypeArgumentFromHierarchy(const InputTypeDescription* type,
                                                                        const InputTypeDescription* definition,
                                                                        int32_t argumentIndex)
        {
            if (type == nullptr)
                throw ArgumentNullException("type");
            if (definition == nullptr)
                throw ArgumentNullException("genericTypeDefinition");
            if (argumentIndex < 0)
                throw ArgumentOutOfRangeException("argumentIndex");
            // For a class derived from TypedInputControl(Primitive(Single)), asking for
            // TypedInputControlDefinition() at index 0 fails on the class itself, matches on its
            // base and returns the Single description.
            for (const InputTypeDescription* current = type; current != nullptr; current = current->baseType)
            {
                // Interfaces of the current type are searched before moving to its base, so a form
                // declared by a derived class wins over one its base declares.
                if (definition->isInterface)
                {
                    if (const InputTypeDescription* found = FromInterfaces(*current, *definition, argumentIndex))
                        return found;
                }
                else if (current->genericDefinition == definition)
                    return ArgumentOf(*current, argumentIndex);
            }
            return nullptr;
        }

        std::string SimpleClassName(const std::type_info& type)
        {
            int status = 0;
            // The demangler allocates its result with malloc, so it has to be released with free
            // and not delete.
            const std::unique_ptr<char, void (*)(void*)> demangled(
                abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
            // If demangling fails, the raw type name is used in its place. The view points into
            // the demangled buffer, which is freed on return, so the result is copied into a
            // string at the end.
            std::string_view name = status == 0 && demangled != nullptr ? demangled.get() : type.name();
            // Cut the template arguments first: they may name namespaces of their own.
            name = name.substr(0, name.find('<'));
            // A name such as "A::B::Foo<C::D>" has become "A::B::Foo" by now, and the last "::"
            // leaves "Foo". A name without a scope is kept whole.
            const size_t scope = name.rfind("::");
            if (scope != std::string_view::npos)
                name.remove_prefix(scope + 2);
            return std::string(name);
        }

        std::string GetNiceTypeName(const std::type_info& type)
        {
            // Asked in this order; a type none of them is keeps its own name.
            static const std::array<std::pair<const std::type_info*, const char*>, 11> kShortNames{{
                {&typeid(int32_t), "int"},
                {&typeid(float), "float"},
                {&typeid(char16_t), "char"},
                {&typeid(uint8_t), "byte"},
                {&typeid(int16_t), "short"},
                {&typeid(int64_t), "long"},
                {&typeid(double), "double"},
                {&typeid(uint32_t), "uint"},
                {&typeid(int8_t), "sbyte"},
                {&typeid(uint16_t), "ushort"},
                {&typeid(uint64_t), "ulong"},
            }};
            // Compares the type_info objects by value, since one type may have more than one of
            // them across shared libraries. Types outside the table fall through to their C++
            // name: bool stays "bool", and plain char gives "char" just as char16_t does.
            for (const auto& [primitive, name] : kShortNames)
                if (*primitive == type)
                    return name;
            return SimpleClassName(type);
        }
    } // namespace TypeHelpers

    const InputTypeDescription& InputTypeDescription::Primitive(PrimitiveType type)
    {
        // Built once and never changed afterwards, so the address of an entry can stand for its
        // type throughout the program.
        static const auto table = []
        {
            // None has to stay first: the lookup falls back to the front entry, and
            // IsAssignableFrom treats that entry as the type that accepts everything.
            constexpr std::array<std::pair<PrimitiveType, const char*>, 15> kNames{{
                {PrimitiveType::None, "Object"},
                {PrimitiveType::Int32, "Int32"},
                {PrimitiveType::UInt32, "UInt32"},
                {PrimitiveType::Int16, "Int16"},
                {PrimitiveType::UInt16, "UInt16"},
                {PrimitiveType::Byte, "Byte"},
                {PrimitiveType::SByte, "SByte"},
                {PrimitiveType::Single, "Single"},
                {PrimitiveType::Double, "Double"},
                {PrimitiveType::Int64, "Int64"},
                {PrimitiveType::UInt64, "UInt64"},
                {PrimitiveType::Vector2, "Vector2"},
                {PrimitiveType::Vector3, "Vector3"},
                {PrimitiveType::Quaternion, "Quaternion"},
                {PrimitiveType::Boolean, "Boolean"},
            }};
            std::array<InputTypeDescription, kNames.size()> types;
            for (size_t index = 0; index < kNames.size(); ++index)
            {
                types[index].name = kNames[index].second;
                types[index].isValueType = true;
                types[index].primitiveType = kNames[index].first;
            }
            return types;
        }();
        for (const InputTypeDescription& entry : table)
            if (entry.primitiveType == type)
                return entry;
        return table.front();
    }

    // The root of the control classes. Its baseType stays null, which is what ends the walks up
    // the base chain.
    const InputTypeDescription& InputTypeDescription::InputControlType()
    {
        static const InputTypeDescription type = []
        {
            InputTypeDescription control;
            control.name = "InputControl";
            return control;
        }();
        return type;
    }

    const InputTypeDescription& InputTypeDescription::InputDeviceType()
    {
        static const InputTypeDescription type = Class(InputControlLayout::kDeviceTypeName, InputControlType());
        return type;
    }

    // Stores only the address of baseType, so the base must outlive the result; a temporary passed
    // here would leave a dangling pointer. Members, attributes and interfaces start empty for the
    // caller to fill in.
    InputTypeDescription InputTypeDescription::Class(std::string name, const InputTypeDescription& baseType)
    {
        InputTypeDescription type;
        type.name = std::move(name);
        type.baseType = &baseType;
        return type;
    }

    // Takes the members this type declares itself and does not climb to baseType. Fields go first,
    // so when a field and a property produce the same name, it is the property that meets the
    // duplicate check.
    void AddControlItemsFromType(const InputTypeDescription& type, std::vector<ControlItem>& items,
                                 const InternedString& layoutName, const InputControlLayoutCollection& layouts)
    {
        // The members of the control base class are its own machinery, not controls.
        if (&type == &InputTypeDescription::InputControlType())
            return;
        AddControlItemsFromMembers(type.fields, items, layoutName, layouts);
        AddControlItemsFromMembers(type.properties, items, layoutName, layouts);
    }

    // Values given by the attribute win over those inferred from the member. A name with a '/'
    // addresses a control inside another one, for example "stick/x"; layout, offset and format are
    // then not inferred, because the member's type and position say nothing about the control at
    // that path.
    ControlItem CreateControlItemFromMember(const InputMemberDescription& member,
                                            const InputControlAttribute* attribute,
                                            const InputControlLayoutCollection& layouts)
    {
        ControlItem item;
        const bool isField = member.kind == InputMemberKind::Field;
        const std::string& name = attribute != nullptr && !attribute->name.empty() ? attribute->name : member.name;
        const bool hasPath = name.find('/') != std::string::npos;
        item.name = InternedString(name);

        // Stays empty when the lookup knows no layout for the value type, which is the usual case
        // for a plain number whose attribute names no layout.
        if (attribute != nullptr && !attribute->layout.empty())
            item.layout = InternedString(attribute->layout);
        else if (!hasPath && !member.isFixedBuffer && member.valueType != nullptr)
            item.layout = GetLayoutNameForControlType(*member.valueType, layouts);

        // AutomaticOffset counts as given and is passed on. A property without an explicit offset
        // keeps the item's default. The value is relative to the declaring record;
        // AddControlItemsFromMembers adds the position of enclosing records later.
        if (attribute != nullptr && attribute->offset != ControlItem::kInvalidOffset)
            item.offset = attribute->offset;
        else if (isField && !hasPath)
            item.offset = member.offset;

        // Everything below reads the attribute, so this case has to return first; the fields not
        // set here keep the defaults of ControlItem.
        if (attribute == nullptr)
        {
            if (!hasPath)
                item.format = PrimitiveFormatOf(member.valueType);
            item.flags = ControlItem::kIsDefinedInThisLayout;
            if (hasPath)
                item.flags |= ControlItem::kModifiesExistingControl;
            return item;
        }

        item.bit = attribute->bit;
        item.sizeInBits = attribute->sizeInBits;
        // With a bit given, the control covers only part of the member, so the member's own format
        // would be wrong for it: bit 3 of a UInt16 field is not a 16-bit value. The format then
        // stays unset unless the attribute names one.
        if (!attribute->format.empty())
            item.format = FourCC::FromText(attribute->format);
        else if (!hasPath && attribute->bit == ControlItem::kInvalidOffset)
            item.format = PrimitiveFormatOf(member.valueType);
        item.aliases = Interned(attribute->alias, attribute->aliases);
        item.usages = Interned(attribute->usage, attribute->usages);
        if (!attribute->parameters.empty())
            item.parameters = NamedValue::ParseMultiple(attribute->parameters);
        if (!attribute->processors.empty())
            item.processors = NameAndParameters::ParseMultiple(attribute->processors);
        if (!attribute->useStateFrom.empty())
            item.useStateFrom = attribute->useStateFrom;
        if (!attribute->variants.empty())
            item.variants = InternedString(attribute->variants);
        item.displayName = attribute->displayName;
        item.shortDisplayName = attribute->shortDisplayName;
        item.arraySize = attribute->arraySize;
        // These three are optional in the attribute; one left out becomes a default
        // PrimitiveValue, so the item needs no separate flag for it.
        item.defaultState = attribute->defaultState.value_or(PrimitiveValue());
        item.minValue = attribute->minValue.value_or(PrimitiveValue());
        item.maxValue = attribute->maxValue.value_or(PrimitiveValue());
        // A plain assignment that starts the flags afresh, so it has to come before the ones added
        // below.
        item.flags = ControlItem::kIsDefinedInThisLayout;
        if (hasPath)
            item.flags |= ControlItem::kModifiesExistingControl;
        if (attribute->noisy)
            item.flags |= ControlItem::kIsNoisy;
        if (attribute->synthetic)
            item.flags |= ControlItem::kIsSynthetic;
        return item;
    }

    // The lookup by class goes first because a layout may be registered under a name unrelated to
    // its class. The two name guesses count only when the collection has such a layout, so a
    // non-empty result is a registered name.
    InternedString GetLayoutNameForControlType(const InputTypeDescription& type,
                                               const InputControlLayoutCollection& layouts)
    {
        const InternedString byClass = layouts.TryFindLayoutForType(type);
        if (!byClass.isEmpty())
            return byClass;
        const InternedString byName(type.name);
        if (!byName.isEmpty() && layouts.HasLayout(byName))
            return byName;
        const std::string_view name = type.name;
        // The strict size test keeps a class named just "Control" from being cut down to an empty
        // name. "StickControl" is tried as "Stick" here, once no layout called "StickControl" was
        // found.
        if (name.size() > kControlClassSuffix.size() && name.ends_with(kControlClassSuffix))
        {
            const InternedString withoutSuffix(name.substr(0, name.size() - kControlClassSuffix.size()));
            if (layouts.HasLayout(withoutSuffix))
                return withoutSuffix;
        }
        return {};
    }

    // The items are gathered before the layout object exists, so an exception from a duplicate
    // control or a malformed attribute leaves nothing half built.
    std::shared_ptr<InputControlLayout> InputControlLayout::FromType(std::string_view name,
                                                                     const InputTypeDescription& type,
                                                                     const InputControlLayoutCollection& layouts)
    {
        const InternedString layoutName(name);
        std::vector<ControlItem> items;
        // The attribute may be inherited: a class without one of its own takes its items from the
        // state record of its nearest ancestor that has an attribute, and its own members are then
        // not read.
        const InputControlLayoutAttribute* attribute = type.FindLayoutAttribute();
        FourCC stateFormat;
        if (attribute != nullptr && attribute->stateType != nullptr)
        {
            AddControlItemsFromType(*attribute->stateType, items, layoutName, layouts);
            if (attribute->stateType->isStateRecordType())
                stateFormat = *attribute->stateType->stateRecordFormat;
        }
        else
            AddControlItemsFromType(type, items, layoutName, layouts);
        // Has to follow the block above, as it replaces the format taken from the state record.
        // With neither source the format stays a default FourCC.
        if (attribute != nullptr && !attribute->stateFormat.empty())
            stateFormat = FourCC::FromText(attribute->stateFormat);

        auto layout = std::make_shared<InputControlLayout>();
        layout->name = layoutName;
        layout->typeName = type.name;
        // The layout points at the description without owning it, so the description must live at
        // least as long as the layout.
        layout->type = &type;
        layout->controls = std::make_shared<std::vector<ControlItem>>(std::move(items));
        layout->stateFormat = stateFormat;
        if (attribute == nullptr)
            return layout;
        layout->variants = InternedString(attribute->variants);
        layout->updateBeforeRender = attribute->updateBeforeRender;
        if (attribute->isGenericDeviceType)
            layout->flags |= kIsGenericDeviceType;
        if (attribute->hiddenInUI)
            layout->flags |= kHiddenInUI;
        layout->description = attribute->description;
        layout->storedDisplayName = attribute->displayName;
        // A missing list and an empty one have the same effect here: no usages are added.
        if (attribute->commonUsages)
            for (const std::string& usage : *attribute->commonUsages)
                layout->commonUsages.emplace_back(usage);
        return layout;
    }
} // namespace KolviEngine::InputSystem::Layouts
