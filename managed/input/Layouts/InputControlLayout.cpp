/*
 * Merges, builds, registers and loads control layouts. The collection keeps each layout as source
 * text, a class description or a builder callback, and turns it into an object when it is loaded.
 * Loading constructs the layout, merges it onto its recursively loaded base, then lays registered
 * overrides on top and may cache the result. Merging pairs control items by lowercase name and
 * variant, with the derived side's set values winning. Every registration empties the cache,
 * because a merged layout holds copies of what its bases said. Cached layouts are shared objects,
 * so callers must not modify them.
 */
#include "input/Layouts/InputControlLayout.h"

#include "input/Devices/InputDevice.h"
#include "input/Layouts/InputControlLayoutJson.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/StringHelpers.h"

#include <algorithm>
#include <utility>

namespace KolviEngine::InputSystem::Layouts
{
    namespace
    {
        std::string Lower(std::string_view text)
        {
            return InternedString::ToLowerInvariant(text);
        }

        // Decides by creating an instance of the named class and casting it, so the class's
        // constructor runs on each call. An empty name, or a name for which no instance comes
        // back, counts as not a device.
        bool IsDeviceClass(const std::string& typeName)
        {
            if (typeName.empty())
                return false;
            const std::unique_ptr<InputControl> instance = InputControlClasses::Create(typeName);
            return dynamic_cast<const InputDevice*>(instance.get()) != nullptr;
        }

        // Linear search that returns a pointer into the table, or null. The pointer dies as soon
        // as the vector grows or loses entries, so use it before changing the table.
        template <typename Value>
        const Value* FindIn(const std::vector<std::pair<InternedString, Value>>& table, const InternedString& name)
        {
            for (const auto& [key, value] : table)
                if (key == name)
                    return &value;
            return nullptr;
        }
        template <typename Value>
        Value* FindIn(std::vector<std::pair<InternedString, Value>>& table, const InternedString& name)
        {
            for (auto& [key, value] : table)
                if (key == name)
                    return &value;
            return nullptr;
        }
        // Replaces the value in place when the name is known, so registering again keeps the
        // entry's position. Position matters because searches over these tables stop at the first
        // hit.
        template <typename Value>
        void SetIn(std::vector<std::pair<InternedString, Value>>& table, const InternedString& name, Value value)
        {
            if (Value* existing = FindIn(table, name))
                *existing = std::move(value);
            else
                table.emplace_back(name, std::move(value));
        }

        bool HasCommonVariant(std::string_view a, std::string_view b)
        {
            return Utilities::StringHelpers::CharacterSeparatedListsHaveCommonElement(
                a, b, InputControlLayout::kVariantSeparator);
        }

        // Keys in insertion order; a later item of the same key replaces the earlier in place.
        using LookupTable = std::vector<std::pair<std::string, ControlItem>>;
        // Stands between name and variant in a key, so that name "ab" with variant "c" and name
        // "a" with variant "bc" do not fall together.
        constexpr char kKeySeparator = '\x1F';

        void Put(LookupTable& table, std::string key, const ControlItem& item)
        {
            for (auto& entry : table)
                if (entry.first == key)
                {
                    entry.second = item;
                    return;
                }
            table.emplace_back(std::move(key), item);
        }
        LookupTable::iterator Find(LookupTable& table, const std::string& key)
        {
            return std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == key; });
        }

        // Keys an item without variants, or with exactly the default variant, by its lowercase
        // name alone. Any other item gets one entry per variant: "Stick" with variants A and B is
        // stored under stick+a and stick+b. When variantNames is given it collects each variant in
        // lower case, duplicates included.
        LookupTable CreateLookupTableForControls(const std::vector<ControlItem>& items,
                                                 std::vector<std::string>* variantNames)
        {
            LookupTable table;
            for (const ControlItem& item : items)
            {
                const std::string name = Lower(item.name.ToString());
                if (item.variants.isEmpty() || item.variants == InputControlLayout::DefaultVariant())
                {
                    Put(table, name, item);
                    continue;
                }
                const std::string variants = Lower(item.variants.ToString());
                size_t start = 0;
                // The bound is inclusive and a missing separator is clamped to the string's end,
                // so the last part is handled like the others. After it, start becomes size + 1
                // and the loop ends.
                while (start <= variants.size())
                {
                    const size_t end =
                        std::min(variants.find(InputControlLayout::kVariantSeparator, start), variants.size());
                    const std::string part = variants.substr(start, end - start);
                    if (variantNames != nullptr)
                        variantNames->push_back(part);
                    Put(table, name + kKeySeparator + part, item);
                    start = end + 1;
                }
            }
            return table;
        }
    } // namespace

    // The static is created on first use, which avoids depending on the initialization order of
    // globals in other source files.
    InternedString InputControlLayout::DefaultVariant()
    {
        static const InternedString s_Default("Default");
        return s_Default;
    }

    // Combines two items for the same control field by field: a value set on item wins, an unset
    // one falls back to base. "Unset" is a marker per field, so an item cannot reset an inherited
    // value to that marker, for example clear a list of usages by giving an empty one.
    ControlItem ControlItem::Merge(const ControlItem& item, const ControlItem& base)
    {
        ControlItem merged;
        merged.name = item.name;
        merged.layout = !item.layout.isEmpty() ? item.layout : base.layout;
        merged.variants = !item.variants.isEmpty() ? item.variants : base.variants;
        merged.useStateFrom = item.useStateFrom.has_value() ? item.useStateFrom : base.useStateFrom;
        merged.displayName = !item.displayName.empty() ? item.displayName : base.displayName;
        merged.shortDisplayName = !item.shortDisplayName.empty() ? item.shortDisplayName : base.shortDisplayName;
        merged.usages = !item.usages.empty() ? item.usages : base.usages;
        merged.aliases = !item.aliases.empty() ? item.aliases : base.aliases;
        merged.parameters = !item.parameters.empty() ? item.parameters : base.parameters;
        merged.processors = !item.processors.empty() ? item.processors : base.processors;
        // Zero is a real offset, so unset is marked by kInvalidOffset here, while zero means unset
        // for the sizes below. An item at offset 0 over a base at offset 4 yields 0, but a size of
        // 0 over 8 bits yields 8.
        merged.offset = item.offset != kInvalidOffset ? item.offset : base.offset;
        merged.bit = item.bit != kInvalidOffset ? item.bit : base.bit;
        merged.sizeInBits = item.sizeInBits != 0 ? item.sizeInBits : base.sizeInBits;
        merged.arraySize = item.arraySize != 0 ? item.arraySize : base.arraySize;
        merged.format = item.format != FourCC() ? item.format : base.format;
        // Noisy and synthetic add up, so a derived item cannot switch off what its base switched
        // on. The modifies-existing mark comes from item alone. kIsDefinedInThisLayout is dropped,
        // since a merged control already existed in the base.
        merged.flags =
            (item.flags & kModifiesExistingControl) | ((item.flags | base.flags) & (kIsNoisy | kIsSynthetic));
        merged.defaultState = !item.defaultState.isEmpty() ? item.defaultState : base.defaultState;
        merged.minValue = !item.minValue.isEmpty() ? item.minValue : base.minValue;
        merged.maxValue = !item.maxValue.isEmpty() ? item.maxValue : base.maxValue;
        return merged;
    }

    // The order of the tests sets the rule. A control without variants, or whose list includes the
    // default, fits any layout, and a layout that asks for no variant accepts any control. Only
    // when both sides name variants must the two lists share an element.
    bool InputControlLayout::VariantsMatch(const InternedString& expected, const InternedString& actual)
    {
        if (actual.isEmpty())
            return true;
        if (HasCommonVariant(actual.ToString(), DefaultVariant().ToString()))
            return true;
        if (expected.isEmpty())
            return true;
        return HasCommonVariant(expected.ToString(), actual.ToString());
    }

    // Throws when the control is missing, where FindControl returns null. The reference points
    // into the shared control vector and is valid only as long as that vector lives.
    const ControlItem& InputControlLayout::operator[](std::string_view path) const
    {
        if (path.empty())
            throw ArgumentNullException("path");
        if (controls != nullptr)
            for (const ControlItem& item : *controls)
                if (item.name == path)
                    return item;
        throw KeyNotFoundException("cannot find control '" + std::string(path) + "' in layout '" + name.ToString() +
                                   "'");
    }

    const ControlItem* InputControlLayout::FindControl(const InternedString& path) const
    {
        if (path.isEmpty())
            throw ArgumentNullException("path");
        if (controls != nullptr)
            for (const ControlItem& item : *controls)
                if (item.name == path)
                    return &item;
        return nullptr;
    }

    // Finds a control by its own name or as an element of an array control. For path "touch12" and
    // an item "touch" with a non-zero array size, it returns that item and sets arrayIndex to 12.
    // A match on the full name leaves arrayIndex at -1. Items are tried in order, and the first
    // that matches either way is returned.
    const ControlItem* InputControlLayout::FindControlIncludingArrayElements(std::string_view path,
                                                                             int32_t& arrayIndex) const
    {
        if (path.empty())
            throw ArgumentNullException("path");
        arrayIndex = -1;
        if (controls == nullptr)
            return nullptr;
        // Walks back over trailing digits: for "touch12" digits stops at 5, the length of "touch".
        size_t digits = path.size();
        while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9')
            --digits;
        // A prefix length of 0 switches array matching off. That covers a path with no trailing
        // digits and one made of digits alone, which has no name left to compare.
        const size_t prefixLength = digits == path.size() || digits == 0 ? 0 : digits;
        int64_t index = 0;
        // Clamping at every step keeps a long run of digits from overflowing: the largest
        // intermediate value is INT32_MAX * 10 + 9, which fits in 64 bits.
        for (size_t i = digits; i < path.size() && prefixLength > 0; ++i)
            index = std::min<int64_t>(index * 10 + (path[i] - '0'), INT32_MAX);
        const std::string lowerPath = Lower(path);
        for (const ControlItem& item : *controls)
        {
            const std::string itemName = Lower(item.name.ToString());
            if (itemName == lowerPath)
                return &item;
            if (item.arraySize > 0 && prefixLength > 0 && itemName.size() == prefixLength &&
                lowerPath.compare(0, prefixLength, itemName) == 0)
            {
                arrayIndex = int32_t(index);
                return &item;
            }
        }
        return nullptr;
    }

    std::shared_ptr<InputControlLayout> InputControlLayout::FromJson(std::string_view json)
    {
        return LayoutJson::FromJson(json).ToLayout();
    }

    std::string InputControlLayout::ToJson() const
    {
        return LayoutJson::FromLayout(*this).ToJson();
    }

    // Reads just the name, bases and device matcher, so registration does not need to build the
    // controls. The single base from "extend" goes first, followed by those from "extendMultiple".
    // Earlier contents of baseLayouts are discarded.
    void InputControlLayout::ParseHeaderFromJson(std::string_view json, InternedString& name,
                                                 std::vector<InternedString>& baseLayouts, InputDeviceMatcher& matcher)
    {
        const LayoutJsonNameAndDescriptorOnly header = LayoutJsonNameAndDescriptorOnly::FromJson(json);
        name = InternedString(header.name);
        baseLayouts.clear();
        if (!header.extend.empty())
            baseLayouts.emplace_back(header.extend);
        for (const std::string& base : header.extendMultiple)
            baseLayouts.emplace_back(base);
        matcher = header.device.ToMatcher();
    }

    // Called on the derived layout, with a base that has already been merged with its own bases.
    // Scalar fields are taken from the base where this layout leaves them unset; controls are then
    // matched item by item. The base itself is not changed.
    void InputControlLayout::MergeLayout(const InputControlLayout& base)
    {
        if (updateBeforeRender == TriState::Unset)
            updateBeforeRender = base.updateBeforeRender;
        if (variants.isEmpty())
            variants = base.variants;
        // The more derived class wins. Without class reflection the one relation known is that
        // of a device class to the plain device class (an override or a layout without class
        // reads as a plain device until merged).
        if (type == nullptr && (typeName.empty() || typeName == base.typeName))
            type = base.type;
        // A layout that names no class takes the base's. One that names just the plain device
        // class gives way to a more specific device class in the base, while any other class name
        // stays as it is.
        if (typeName.empty())
            typeName = base.typeName;
        else if (InternedString(typeName) == InternedString(kDeviceTypeName) && IsDeviceClass(base.typeName))
            typeName = base.typeName;
        // Read after the base's variants have been taken over, so it is true only if neither
        // layout names any. In that case no base control is filtered out by variant below.
        const bool layoutVariantsEmpty = variants.isEmpty();
        if (stateFormat == FourCC())
            stateFormat = base.stateFormat;

        // The base's usages come first and this layout's new ones follow, so the order is stable
        // and no usage of this layout repeats one already listed.
        std::vector<InternedString> usages = base.commonUsages;
        for (const InternedString& usage : commonUsages)
            if (std::find(usages.begin(), usages.end(), usage) == usages.end())
                usages.push_back(usage);
        commonUsages = std::move(usages);
        for (const InternedString& applied : base.appliedOverrides)
            if (std::find(appliedOverrides.begin(), appliedOverrides.end(), applied) == appliedOverrides.end())
                appliedOverrides.push_back(applied);
        if (storedDisplayName.empty())
            storedDisplayName = base.storedDisplayName;

        // With no controls of its own, the layout shares the base's vector instead of copying it.
        // This is why a control vector must not be edited in place once a layout has it; the full
        // merge below builds a new one.
        if (controls == nullptr)
        {
            controls = base.controls;
            return;
        }
        if (base.controls == nullptr)
            return;

        std::vector<std::string> baseVariants;
        // Works as the list of base controls not yet used. Each match erases its entry, so
        // whatever is left after the loop is purely inherited.
        LookupTable baseTable = CreateLookupTableForControls(*base.controls, &baseVariants);
        const LookupTable thisTable = CreateLookupTableForControls(*controls, nullptr);
        std::vector<ControlItem> result;
        for (const auto& [key, item] : thisTable)
        {
            // First choice is the same name with the same variant, or the same name with no
            // variant on both sides.
            auto found = Find(baseTable, key);
            if (found != baseTable.end())
            {
                result.push_back(ControlItem::Merge(item, found->second));
                baseTable.erase(found);
                continue;
            }
            // A variant item without an exact partner refines the base's plain control of that
            // name. If there is none, the control is new, and it is kept only if its variant suits
            // this layout.
            if (!item.variants.isEmpty() && item.variants != DefaultVariant())
            {
                auto byName = Find(baseTable, Lower(item.name.ToString()));
                if (byName != baseTable.end())
                {
                    result.push_back(ControlItem::Merge(item, byName->second));
                    baseTable.erase(byName);
                }
                else if (VariantsMatch(variants, item.variants))
                    result.push_back(item);
                continue;
            }
            // A plain item applies to each fitting variant of the control in the base. If the base
            // has "stick" for variants A and B and this layout adds a plain "stick", two merged
            // items result, and each keeps its base variant because the item has none.
            bool merged = false;
            for (const std::string& variant : baseVariants)
            {
                if (!layoutVariantsEmpty && !VariantsMatch(variants, InternedString(variant)))
                    continue;
                auto byVariant = Find(baseTable, Lower(item.name.ToString()) + kKeySeparator + variant);
                if (byVariant != baseTable.end())
                {
                    result.push_back(ControlItem::Merge(item, byVariant->second));
                    baseTable.erase(byVariant);
                    merged = true;
                }
            }
            // No base variant took the item up, so it is a control that this layout introduces.
            if (!merged)
                result.push_back(item);
        }
        // Remaining base controls follow this layout's own items. Those for other variants are
        // dropped, and the rest lose the mark that says they were defined here.
        for (auto& [key, item] : baseTable)
        {
            if (!layoutVariantsEmpty && !VariantsMatch(variants, item.variants))
                continue;
            ControlItem inherited = item;
            inherited.flags &= ~ControlItem::kIsDefinedInThisLayout;
            result.push_back(std::move(inherited));
        }
        controls = std::make_shared<std::vector<ControlItem>>(std::move(result));
    }

    // ---- Builder ----

    ControlItem& ControlBuilder::item() const
    {
        return m_Builder->m_Controls[size_t(m_Index)];
    }
    ControlBuilder ControlBuilder::WithDisplayName(std::string_view displayName) const
    {
        item().displayName = std::string(displayName);
        return *this;
    }
    // An empty layout name is refused here rather than stored, since merging would read it as
    // "take the base's layout".
    ControlBuilder ControlBuilder::WithLayout(std::string_view layout) const
    {
        if (layout.empty())
            throw ArgumentException("a control's layout cannot be empty (control '" + item().name.ToString() +
                                    "' of layout '" + m_Builder->name + "')");
        item().layout = InternedString(layout);
        return *this;
    }
    ControlBuilder ControlBuilder::WithFormat(FourCC format) const
    {
        item().format = format;
        return *this;
    }
    ControlBuilder ControlBuilder::WithByteOffset(uint32_t offset) const
    {
        item().offset = offset;
        return *this;
    }
    ControlBuilder ControlBuilder::WithBitOffset(uint32_t bit) const
    {
        item().bit = bit;
        return *this;
    }
    // Passing false clears the bit on this item alone. Merging ORs the flag with the base's, so it
    // does not cancel an inherited one.
    ControlBuilder ControlBuilder::IsSynthetic(bool value) const
    {
        item().flags = value ? item().flags | ControlItem::kIsSynthetic : item().flags & ~ControlItem::kIsSynthetic;
        return *this;
    }
    ControlBuilder ControlBuilder::IsNoisy(bool value) const
    {
        item().flags = value ? item().flags | ControlItem::kIsNoisy : item().flags & ~ControlItem::kIsNoisy;
        return *this;
    }
    ControlBuilder ControlBuilder::WithSizeInBits(uint32_t sizeInBits) const
    {
        item().sizeInBits = sizeInBits;
        return *this;
    }
    // Replaces the whole usage list rather than adding to it. An empty list leaves earlier usages
    // alone, and an empty entry throws before anything is changed, with its index in the message.
    ControlBuilder ControlBuilder::WithUsages(const std::vector<InternedString>& usages) const
    {
        if (usages.empty())
            return *this;
        for (size_t i = 0; i < usages.size(); ++i)
            if (usages[i].isEmpty())
                throw ArgumentException("empty usage entry at index " + std::to_string(i) + " for control '" +
                                        item().name.ToString() + "' in layout '" + m_Builder->name + "'");
        item().usages = usages;
        return *this;
    }
    // Converts the names and hands them to the other overload, so both forms share its checks.
    ControlBuilder ControlBuilder::WithUsages(std::initializer_list<std::string_view> usages) const
    {
        std::vector<InternedString> interned;
        for (std::string_view usage : usages)
            interned.emplace_back(usage);
        return WithUsages(interned);
    }
    // An empty string is ignored, so it does not clear parameters set earlier; a non-empty one
    // replaces them all. Processors follow the same rule.
    ControlBuilder ControlBuilder::WithParameters(std::string_view parameters) const
    {
        if (!parameters.empty())
            item().parameters = NamedValue::ParseMultiple(parameters);
        return *this;
    }
    ControlBuilder ControlBuilder::WithProcessors(std::string_view processors) const
    {
        if (!processors.empty())
            item().processors = NameAndParameters::ParseMultiple(processors);
        return *this;
    }
    ControlBuilder ControlBuilder::WithDefaultState(PrimitiveValue value) const
    {
        item().defaultState = value;
        return *this;
    }
    // An empty path leaves the optional without a value. Storing an empty string would count as
    // set and hide the base's path when merging.
    ControlBuilder ControlBuilder::UsingStateFrom(std::string_view path) const
    {
        if (!path.empty())
            item().useStateFrom = std::string(path);
        return *this;
    }
    ControlBuilder ControlBuilder::AsArrayOfControlsWithSize(int32_t arraySize) const
    {
        item().arraySize = arraySize;
        return *this;
    }

    LayoutBuilder& LayoutBuilder::WithName(std::string_view value)
    {
        name = std::string(value);
        return *this;
    }
    LayoutBuilder& LayoutBuilder::WithDisplayName(std::string_view value)
    {
        displayName = std::string(value);
        return *this;
    }
    LayoutBuilder& LayoutBuilder::WithType(std::string_view value)
    {
        type = std::string(value);
        return *this;
    }
    LayoutBuilder& LayoutBuilder::WithFormat(FourCC format)
    {
        stateFormat = format;
        return *this;
    }
    LayoutBuilder& LayoutBuilder::WithFormat(std::string_view format)
    {
        stateFormat = FourCC::FromText(format);
        return *this;
    }
    LayoutBuilder& LayoutBuilder::WithSizeInBytes(int32_t sizeInBytes)
    {
        stateSizeInBytes = sizeInBytes;
        return *this;
    }
    LayoutBuilder& LayoutBuilder::Extend(std::string_view baseLayoutName)
    {
        extendsLayout = std::string(baseLayoutName);
        return *this;
    }

    // Appends a control and returns a handle for setting its details. The name is checked before
    // the count moves, so a refused call leaves the builder as it was.
    ControlBuilder LayoutBuilder::AddControl(std::string_view controlName)
    {
        if (controlName.empty())
            throw ArgumentException("a control needs a name (layout '" + name + "')");
        // The vector grows ten slots at a time and m_ControlCount tells how many are in use, so
        // m_Controls.size() is not the number of controls.
        if (size_t(m_ControlCount) == m_Controls.size())
            m_Controls.resize(m_Controls.size() + 10);
        ControlItem& item = m_Controls[size_t(m_ControlCount)];
        item = ControlItem();
        item.name = InternedString(controlName);
        // A slash makes the name a path to a child of another control, such as "stick/x", so the
        // item adjusts an existing control instead of adding one.
        if (controlName.find('/') != std::string_view::npos)
            item.flags |= ControlItem::kModifiesExistingControl;
        return ControlBuilder(*this, m_ControlCount++);
    }

    // Copies the state into a new layout and leaves the builder unchanged, so it can be called
    // again. With no controls added, the control pointer stays null, which lets merging share the
    // base's vector.
    std::shared_ptr<InputControlLayout> LayoutBuilder::Build() const
    {
        auto layout = std::make_shared<InputControlLayout>();
        layout->name = InternedString(name);
        // The class defaults to the plain device only for a layout that extends nothing. With a
        // base, the name stays empty so that MergeLayout can fill it in.
        layout->typeName = !type.empty() || !extendsLayout.empty() ? type : InputControlLayout::kDeviceTypeName;
        layout->storedDisplayName = displayName;
        layout->stateFormat = stateFormat;
        layout->stateSizeInBytes = stateSizeInBytes;
        layout->updateBeforeRender = updateBeforeRender;
        if (!extendsLayout.empty())
            layout->baseLayouts.emplace_back(extendsLayout);
        // Copies just the slots in use; the spare ones at the end of the vector would otherwise
        // appear as nameless controls.
        if (m_ControlCount > 0)
            layout->controls =
                std::make_shared<std::vector<ControlItem>>(m_Controls.begin(), m_Controls.begin() + m_ControlCount);
        return layout;
    }

    // ---- Collection ----

    InternedString InputControlLayoutCollection::RegisterLayout(std::string_view json, std::string_view name,
                                                                bool isOverride)
    {
        if (json.empty())
            throw ArgumentNullException("json");
        InternedString textName;
        std::vector<InternedString> bases;
        InputDeviceMatcher matcher;
        InputControlLayout::ParseHeaderFromJson(json, textName, bases, matcher);
        const InternedString layoutName = !name.empty() ? InternedString(name) : textName;
        if (layoutName.isEmpty())
            throw ArgumentException("a layout needs a name, given or in its text");
        // An override without a base would be attached to nothing, whereas it may name several
        // layouts to change. An ordinary layout may extend one at most, because the base table
        // holds a single base per name.
        if (isOverride && bases.empty())
            throw ArgumentException("override layout '" + layoutName.ToString() +
                                    "' must name the layouts it overrides ('extend' or 'extendMultiple')");
        if (!isOverride && bases.size() > 1)
            throw NotSupportedException("layout '" + layoutName.ToString() + "' extends more than one layout");
        SetIn(m_LayoutStrings, layoutName, std::string(json));
        if (isOverride)
        {
            if (!IsOverride(layoutName))
                m_LayoutOverrideNames.push_back(layoutName);
            for (const InternedString& overridden : bases)
            {
                // Overrides are listed under the layout they change, in registration order, which
                // is also the order in which Load applies them. Registering the same override
                // again does not apply it twice.
                std::vector<InternedString>* list = FindIn(m_LayoutOverrides, overridden);
                if (list == nullptr)
                {
                    m_LayoutOverrides.emplace_back(overridden, std::vector<InternedString>());
                    list = &m_LayoutOverrides.back().second;
                }
                if (std::find(list->begin(), list->end(), layoutName) == list->end())
                    list->push_back(layoutName);
            }
        }
        PostRegistration(layoutName, bases, isOverride);
        if (!matcher.empty())
            AddMatcher(layoutName, matcher);
        return layoutName;
    }

    // The callback runs at load time, not here. The base is given separately so that the
    // inheritance chain can be followed without building the layout.
    void InputControlLayoutCollection::RegisterLayoutBuilder(LayoutBuilderCallback builder, std::string_view name,
                                                             std::string_view baseLayout)
    {
        if (!builder)
            throw ArgumentNullException("builder");
        if (name.empty())
            throw ArgumentNullException("name");
        const InternedString layoutName(name);
        SetIn(m_LayoutBuilders, layoutName, std::move(builder));
        // Text kept for an earlier builder of this name would otherwise still be returned by
        // LoadLayout.
        std::erase_if(m_GeneratedTexts, [&](const auto& entry) { return entry.first == layoutName; });
        std::vector<InternedString> bases;
        if (!baseLayout.empty())
            bases.emplace_back(baseLayout);
        PostRegistration(layoutName, bases, false);
    }

    void InputControlLayoutCollection::RegisterLayoutBuilder(const InternedString& name,
                                                             const InternedString& baseLayout,
                                                             std::function<std::string()> build)
    {
        if (name.isEmpty() || !build)
            throw ArgumentException("a layout builder needs a name and a build function");
        // The loader callback and m_GeneratedTexts share this object, so the text is built once,
        // by whichever needs it first. Later loads parse the stored text again.
        auto text = std::make_shared<GeneratedText>(GeneratedText{std::move(build), std::string()});
        RegisterLayoutBuilder(
            [text]
            {
                if (text->json.empty())
                    text->json = text->build();
                return InputControlLayout::FromJson(text->json);
            },
            name.ToString(), baseLayout.ToString());
        // Has to come after the call above, which removes any text entry under this name and would
        // otherwise delete this one.
        m_GeneratedTexts.emplace_back(name, std::move(text));
    }

    // Stores a pointer to the description, not a copy, so the description must outlive the
    // collection.
    InternedString InputControlLayoutCollection::RegisterLayout(const InputTypeDescription& type, std::string_view name)
    {
        const InternedString layoutName(!name.empty() ? name : std::string_view(type.name));
        if (layoutName.isEmpty())
            throw ArgumentException("a layout registered by class needs a name, given or the class's");
        SetIn(m_LayoutTypes, layoutName, &type);
        // The base is the layout registered for the nearest base class below the control base.
        std::vector<InternedString> bases;
        // Base classes must be registered before the classes derived from them, since the lookup
        // sees only what is in the table now. If C derives from B and B from A, with only A
        // registered, C's layout gets A's as its base. Skipping layoutName keeps a layout from
        // becoming its own base.
        for (const InputTypeDescription* base = type.baseType;
             base != nullptr && base != &InputTypeDescription::InputControlType() && bases.empty();
             base = base->baseType)
        {
            const InternedString baseName = TryFindLayoutForType(*base);
            if (!baseName.isEmpty() && baseName != layoutName)
                bases.push_back(baseName);
        }
        PostRegistration(layoutName, bases, false);
        return layoutName;
    }

    // Compares addresses, so it finds the very description that was registered and not an equal
    // copy. If a class was registered under several names, the earliest entry wins.
    InternedString InputControlLayoutCollection::TryFindLayoutForType(const InputTypeDescription& type) const
    {
        for (const auto& [name, registered] : m_LayoutTypes)
            if (registered == &type)
                return name;
        return {};
    }

    InternedString InputControlLayoutCollection::FindLayoutForClass(const std::type_info& type) const
    {
        for (const auto& [name, registered] : m_LayoutTypes)
            if (registered->classInfo != nullptr && *registered->classInfo == type)
                return name;
        return {};
    }

    // Finds the class without loading the layout, by following text layouts down to one registered
    // by class. A text layout without a base counts as a plain device. Null results if the chain
    // ends at a name with neither text nor class, such as one known only by its builder.
    const InputTypeDescription* InputControlLayoutCollection::GetControlTypeForLayout(const InternedString& name) const
    {
        InternedString current = name;
        // Each step goes one base down; a base chain has no cycle once loaded, and the bound
        // keeps a cycle registered but never loaded from looping.
        for (size_t step = 0; step <= m_LayoutStrings.size(); ++step)
        {
            if (FindIn(m_LayoutStrings, current) == nullptr)
            {
                const InputTypeDescription* const* type = FindIn(m_LayoutTypes, current);
                return type != nullptr ? *type : nullptr;
            }
            const InternedString base = GetBaseLayoutName(current);
            if (base.isEmpty())
                return &InputTypeDescription::InputDeviceType();
            current = base;
        }
        return nullptr;
    }

    // Takes the value type from the typed control base in the class hierarchy. A layout whose
    // class is unknown or has no such value type gives false.
    bool InputControlLayoutCollection::ValueTypeIsAssignableFrom(const InternedString& name,
                                                                 const InputTypeDescription& valueType) const
    {
        const InputTypeDescription* controlType = GetControlTypeForLayout(name);
        if (controlType == nullptr)
            return false;
        const InputTypeDescription* layoutValueType = TypeHelpers::GetGenericTypeArgumentFromHierarchy(
            controlType, &InputTypeDescription::TypedInputControlDefinition(), 0);
        return layoutValueType != nullptr && valueType.IsAssignableFrom(*layoutValueType);
    }

    bool InputControlLayout::isDeviceLayout() const
    {
        // With a class description at hand, its base chain decides. The class name, and with it a
        // trial instance, is the fallback for layouts that have no description.
        if (type != nullptr)
        {
            for (const InputTypeDescription* current = type; current != nullptr; current = current->baseType)
                if (current == &InputTypeDescription::InputDeviceType())
                    return true;
            return false;
        }
        return InternedString(typeName) == InternedString(kDeviceTypeName) || IsDeviceClass(typeName);
    }

    const InputTypeDescription* InputControlLayout::valueType() const
    {
        if (type == nullptr)
            return nullptr;
        return TypeHelpers::GetGenericTypeArgumentFromHierarchy(
            type, &InputTypeDescription::TypedInputControlDefinition(), 0);
    }

    // Returns the layout's own text, without bases or overrides merged in. Registered text comes
    // back as given, generated text is built on demand and kept, and layouts from classes or other
    // builders are constructed and written out as JSON. An unknown name gives an empty string.
    std::string InputControlLayoutCollection::LoadLayout(const InternedString& name)
    {
        if (const std::string* json = FindIn(m_LayoutStrings, name))
            return *json;
        if (const std::shared_ptr<GeneratedText>* text = FindIn(m_GeneratedTexts, name))
        {
            if ((*text)->json.empty())
                (*text)->json = (*text)->build();
            return (*text)->json;
        }
        if (IsGeneratedLayout(name) || FindIn(m_LayoutTypes, name) != nullptr)
            return ConstructLayoutInstance(name)->ToJson();
        return {};
    }

    void InputControlLayoutCollection::PostRegistration(const InternedString& name,
                                                        const std::vector<InternedString>& bases, bool isOverride)
    {
        // Clears everything and not just this name, because cached layouts that derive from it
        // contain its merged controls.
        m_Cache.clear();
        // An override gets no base entry: its targets are recorded in m_LayoutOverrides, and Load
        // merges it from that side.
        if (isOverride)
            return;
        // Registering a name again without a base must also drop the old link, or the layout would
        // go on inheriting from its former base.
        if (!bases.empty())
            SetIn(m_BaseLayoutTable, name, bases.front());
        else
            m_BaseLayoutTable.erase(std::remove_if(m_BaseLayoutTable.begin(), m_BaseLayoutTable.end(),
                                                   [&](const auto& entry) { return entry.first == name; }),
                                    m_BaseLayoutTable.end());
    }

    void InputControlLayoutCollection::AddMatcher(const InternedString& layoutName, const InputDeviceMatcher& matcher)
    {
        // Compares the matcher alone, so if two layouts give an equal one, the layout that came
        // first keeps it.
        for (const LayoutMatcher& existing : m_LayoutMatchers)
            if (existing.deviceMatcher == matcher)
                return;
        m_LayoutMatchers.push_back({layoutName, matcher});
    }

    InternedString InputControlLayoutCollection::TryFindMatchingLayout(const InputDeviceDescription& description) const
    {
        InternedString best;
        float bestQuality = 0.0f;
        for (const LayoutMatcher& entry : m_LayoutMatchers)
        {
            // A matcher may come before its layout; it picks nothing until that is registered.
            if (!HasLayout(entry.layoutName))
                continue;
            float quality = entry.deviceMatcher.MatchPercentage(description);
            // The extra point puts written layouts ahead of generated ones: a written layout
            // matching at 0.4 scores 1.4 and beats a generated one at 0.9. A quality of zero gets
            // no bonus, so it still means no match.
            if (quality > 0.0f && !IsGeneratedLayout(entry.layoutName))
                quality += 1.0f;
            // The strict comparison lets the earlier matcher win a tie, and an empty name is
            // returned if nothing scores above zero.
            if (quality > bestQuality)
            {
                best = entry.layoutName;
                bestQuality = quality;
            }
        }
        return best;
    }

    void InputControlLayoutCollection::RemoveLayout(const InternedString& name)
    {
        const auto named = [&](const auto& entry) { return entry.first == name; };
        std::erase_if(m_LayoutStrings, named);
        std::erase_if(m_LayoutTypes, named);
        std::erase_if(m_LayoutBuilders, named);
        std::erase_if(m_GeneratedTexts, named);
        std::erase_if(m_BaseLayoutTable, named);
    }

    // Starts at the child's base, so a layout does not count as based on itself unless its chain
    // loops. The depth limit ends such a loop.
    bool InputControlLayoutCollection::IsBasedOn(const InternedString& parent, const InternedString& child) const
    {
        InternedString name = GetBaseLayoutName(child);
        for (int32_t depth = 0; depth < 64 && !name.isEmpty(); ++depth)
        {
            if (name == parent)
                return true;
            name = GetBaseLayoutName(name);
        }
        return false;
    }

    // Lists names table by table: classes, then text, then builders, each in the order of first
    // registration.
    std::vector<InternedString> InputControlLayoutCollection::layoutNames() const
    {
        std::vector<InternedString> names;
        names.reserve(size_t(layoutCount()));
        for (const auto& entry : m_LayoutTypes)
            names.push_back(entry.first);
        for (const auto& entry : m_LayoutStrings)
            names.push_back(entry.first);
        for (const auto& entry : m_LayoutBuilders)
            names.push_back(entry.first);
        return names;
    }

    bool InputControlLayoutCollection::HasLayout(const InternedString& name) const
    {
        return FindIn(m_LayoutStrings, name) != nullptr || FindIn(m_LayoutTypes, name) != nullptr ||
               FindIn(m_LayoutBuilders, name) != nullptr;
    }

    bool InputControlLayoutCollection::IsGeneratedLayout(const InternedString& name) const
    {
        return FindIn(m_LayoutBuilders, name) != nullptr;
    }

    bool InputControlLayoutCollection::IsOverride(const InternedString& name) const
    {
        return std::find(m_LayoutOverrideNames.begin(), m_LayoutOverrideNames.end(), name) !=
               m_LayoutOverrideNames.end();
    }

    InternedString InputControlLayoutCollection::GetBaseLayoutName(const InternedString& name) const
    {
        const InternedString* base = FindIn(m_BaseLayoutTable, name);
        return base != nullptr ? *base : InternedString();
    }

    // A name without a base, even one that is not registered, is its own root.
    InternedString InputControlLayoutCollection::GetRootLayoutName(const InternedString& name) const
    {
        // Bounded by the table: a chain that loops cannot run away.
        InternedString current = name;
        for (size_t steps = 0; steps <= m_BaseLayoutTable.size(); ++steps)
        {
            const InternedString base = GetBaseLayoutName(current);
            if (base.isEmpty())
                return current;
            current = base;
        }
        return current;
    }

    // Counts the base steps between two layouts, whichever of them is the ancestor. If A extends B
    // and B extends C, the pair C and A gives 2 in either order, and a name with itself gives 0.
    // Unrelated layouts, siblings included, give false with distance 0, so the return value must
    // be checked.
    bool InputControlLayoutCollection::ComputeDistanceInInheritanceHierarchy(const InternedString& first,
                                                                             const InternedString& second,
                                                                             int32_t& distance) const
    {
        const size_t limit = m_BaseLayoutTable.size() + 1;
        for (const auto& [from, to] : {std::pair(second, first), std::pair(first, second)})
        {
            InternedString name = from;
            for (size_t steps = 0; steps <= limit && !name.isEmpty(); ++steps)
            {
                if (name == to)
                {
                    distance = int32_t(steps);
                    return true;
                }
                name = GetBaseLayoutName(name);
            }
        }
        distance = 0;
        return false;
    }

    std::optional<int32_t> InputControlLayoutCollection::ComputeInheritanceDistance(const InternedString& first,
                                                                                    const InternedString& second) const
    {
        int32_t distance = 0;
        if (!ComputeDistanceInInheritanceHierarchy(first, second, distance))
            return std::nullopt;
        return distance;
    }

    std::shared_ptr<InputControlLayout> InputControlLayoutCollection::TryLoadLayout(const InternedString& name,
                                                                                    LayoutCacheUse cacheUse)
    {
        // Starts empty for each outer call and is passed down the recursion, so it holds just the
        // layouts on the current path.
        std::vector<InternedString> loading;
        return Load(name, cacheUse == LayoutCacheUse::Cached, loading);
    }

    // Finds the layout furthest down the device's base chain that has the control. A control
    // without a device answers with its own layout.
    InternedString InputControlLayoutCollection::FindLayoutThatIntroducesControl(const InputControl& control)
    {
        const InputDevice* device = control.device();
        if (device == nullptr)
            return control.internedLayout();
        // Climbs to the control directly below the device, since that is the name looked up in the
        // device layouts. For a control inside a stick, the stick is what gets searched for.
        const InputControl* child = &control;
        while (child->parent() != nullptr && child->parent() != device)
            child = child->parent();
        InternedString result = device->internedLayout();
        if (child == device)
            return result;
        // Merged layouts hold their bases' items, so the walk goes to the root and the last
        // base that still has the child wins. Bounded by the table: a looping chain ends.
        InternedString base = GetBaseLayoutName(result);
        for (size_t steps = 0; !base.isEmpty() && steps <= m_BaseLayoutTable.size(); ++steps)
        {
            std::shared_ptr<InputControlLayout> layout = FindOrLoadLayout(base);
            int32_t arrayIndex = -1;
            // The search includes array elements because a child created from an array control has
            // an index at the end of its name, which the layout does not list.
            if (layout->FindControlIncludingArrayElements(child->name(), arrayIndex) != nullptr)
                result = base;
            base = GetBaseLayoutName(base);
        }
        return result;
    }

    std::shared_ptr<InputControlLayout> InputControlLayoutCollection::FindOrLoadLayout(const InternedString& name,
                                                                                       bool throwIfNotFound)
    {
        std::shared_ptr<InputControlLayout> layout = TryLoadLayout(name);
        if (layout == nullptr && throwIfNotFound)
            throw LayoutNotFoundException(name.ToString());
        return layout;
    }

    bool InputControlLayoutCollection::isCached(const InternedString& name) const
    {
        return FindIn(m_Cache, name) != nullptr;
    }

    // Builds the layout as its source states it, without base or overrides. If a name has several
    // sources, text goes before class and class before builder. An unknown name gives null,
    // whereas a builder that returns nothing is an error.
    std::shared_ptr<InputControlLayout>
    InputControlLayoutCollection::ConstructLayoutInstance(const InternedString& name) const
    {
        if (const std::string* json = FindIn(m_LayoutStrings, name))
            return InputControlLayout::FromJson(*json);
        if (const InputTypeDescription* const* type = FindIn(m_LayoutTypes, name))
            return InputControlLayout::FromType(name.ToString(), **type, *this);
        if (const LayoutBuilderCallback* builder = FindIn(m_LayoutBuilders, name))
        {
            std::shared_ptr<InputControlLayout> layout = (*builder)();
            if (layout == nullptr)
                throw InvalidOperationException("the builder of layout '" + name.ToString() + "' built no layout");
            return layout;
        }
        return nullptr;
    }

    // Does the work behind the loading calls. It returns null for an unknown name, but throws if a
    // base is missing or the chain loops. Without the cache, the bases are built afresh as well.
    std::shared_ptr<InputControlLayout> InputControlLayoutCollection::Load(const InternedString& name, bool useCache,
                                                                           std::vector<InternedString>& loading)
    {
        if (useCache)
            if (const std::shared_ptr<InputControlLayout>* cached = FindIn(m_Cache, name))
                return *cached;
        // A base chain or an override that returns to a layout being loaded would recurse
        // without end.
        if (std::find(loading.begin(), loading.end(), name) != loading.end())
            throw InvalidOperationException("layout '" + name.ToString() + "' is its own base layout (through '" +
                                            loading.front().ToString() + "')");
        std::shared_ptr<InputControlLayout> layout = ConstructLayoutInstance(name);
        if (layout == nullptr)
            return nullptr;
        // The registered name replaces the one from the source, because the two may differ when a
        // name was passed at registration.
        layout->name = name;
        const bool isOverride = IsOverride(name);
        if (isOverride)
            layout->flags |= InputControlLayout::kIsOverride;
        loading.push_back(name);
        const InternedString baseName = GetBaseLayoutName(name);
        // An override loaded under its own name stays unmerged. Its base is the target it is
        // applied to, and loading that target here would lead straight back to this override.
        if (!isOverride && !baseName.isEmpty())
        {
            // The base arrives with its own overrides applied, so a change made to a base layout
            // by an override reaches the layouts derived from it.
            std::shared_ptr<InputControlLayout> base = Load(baseName, useCache, loading);
            if (base == nullptr)
                throw LayoutNotFoundException(baseName.ToString(), "Cannot find base layout '" + baseName.ToString() +
                                                                       "' of layout '" + name.ToString() + "'");
            layout->MergeLayout(*base);
            if (layout->baseLayouts.empty())
                layout->baseLayouts.push_back(baseName);
        }
        // Iterates over a copy of the names, so the loop stays valid if the table changes while an
        // override is loading.
        if (const std::vector<InternedString>* overrides = FindIn(m_LayoutOverrides, name))
            for (const InternedString& overrideName : std::vector<InternedString>(*overrides))
            {
                // Loaded without the cache because the object is changed below; a cached one is
                // shared and would be turned into the target layout. An override that cannot be
                // constructed is skipped.
                std::shared_ptr<InputControlLayout> applied = Load(overrideName, false, loading);
                if (applied == nullptr)
                    continue;
                // The roles are swapped here: the override is the derived side and the layout so
                // far is its base, so the override's values win. With two overrides, the second is
                // merged over the result of the first and has the last word.
                applied->MergeLayout(*layout);
                // The override's base list names the layouts it targets, and the result stands for
                // one of these itself, so the list must not carry over. The override flag goes for
                // the same reason, and the generic device flag comes from the layout.
                applied->baseLayouts.clear();
                applied->flags =
                    (applied->flags & ~(InputControlLayout::kIsOverride | InputControlLayout::kIsGenericDeviceType)) |
                    (layout->flags & InputControlLayout::kIsGenericDeviceType);
                applied->name = layout->name;
                applied->appliedOverrides.push_back(overrideName);
                layout = std::move(applied);
            }
        loading.pop_back();
        // Stored only when complete, with base and overrides merged, so a cache hit cannot return
        // a half-built layout. An unknown name is not stored and is looked up again next time.
        if (useCache)
            SetIn(m_Cache, name, layout);
        return layout;
    }

    // Takes a reference that holds the cache until disposed; the last one to go empties it. The
    // instance keeps a plain pointer, so the collection must outlive it.
    InputControlLayoutCollection::CacheRefInstance InputControlLayoutCollection::CacheRef()
    {
        ++m_CacheRefCount;
        return CacheRefInstance(this);
    }

    InputControlLayoutCollection::CacheRefInstance&
    InputControlLayoutCollection::CacheRefInstance::operator=(CacheRefInstance&& other) noexcept
    {
        if (this != &other)
        {
            // Gives up the reference held so far before taking the other's. The count stays
            // unchanged for the moved one, because other is set to null and will not release it
            // again.
            Dispose();
            m_Collection = other.m_Collection;
            other.m_Collection = nullptr;
        }
        return *this;
    }

    // May be called repeatedly: the pointer is cleared at the end, so a second call returns at
    // once and the count drops once per reference. Layouts that callers still hold survive the
    // clearing through their shared pointers.
    void InputControlLayoutCollection::CacheRefInstance::Dispose()
    {
        if (m_Collection == nullptr)
            return;
        if (--m_Collection->m_CacheRefCount <= 0)
        {
            m_Collection->m_CacheRefCount = 0;
            m_Collection->m_Cache.clear();
        }
        m_Collection = nullptr;
    }
} // namespace KolviEngine::InputSystem::Layouts
