#include "input/Layouts/InputControlLayout.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/JsonDocument.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <utility>

namespace KolviEngine::InputSystem::Layouts
{
    namespace
    {
        using Json = rapidjson::Value;
        namespace JsonDocument = Utilities::JsonDocument;

        std::string Lower(std::string_view text)
        {
            return InternedString::ToLowerInvariant(text);
        }

        uint32_t UIntMember(const Json& object, const char* key, uint32_t fallback)
        {
            const Json::ConstMemberIterator found = object.FindMember(key);
            if (found == object.MemberEnd())
                return fallback;
            if (found->value.IsUint())
                return found->value.GetUint();
            if (found->value.IsInt())
                return uint32_t(found->value.GetInt()); // -2 asks for automatic placement
            return fallback;
        }
        int32_t IntMember(const Json& object, const char* key)
        {
            const Json::ConstMemberIterator found = object.FindMember(key);
            return found != object.MemberEnd() && found->value.IsInt() ? found->value.GetInt() : 0;
        }
        void ParseDocument(std::string_view json, rapidjson::Document& document)
        {
            Utilities::JsonDocument::ParseObject(json, document, "layout");
        }

        std::vector<InternedString> Interned(std::string_view first, const std::vector<std::string_view>& more)
        {
            std::vector<InternedString> names;
            if (!first.empty())
                names.emplace_back(first);
            for (std::string_view name : more)
                names.emplace_back(name);
            return names;
        }

        ControlItem ItemFromJson(const Json& object)
        {
            ControlItem item;
            item.name = InternedString(JsonDocument::String(object, "name"));
            item.layout = InternedString(JsonDocument::String(object, "layout"));
            item.variants = InternedString(JsonDocument::String(object, "variants"));
            if (JsonDocument::Has(object, "useStateFrom"))
                item.useStateFrom = std::string(JsonDocument::String(object, "useStateFrom"));
            item.displayName = std::string(JsonDocument::String(object, "displayName"));
            item.shortDisplayName = std::string(JsonDocument::String(object, "shortDisplayName"));
            item.offset = UIntMember(object, "offset", ControlItem::kInvalidOffset);
            item.bit = UIntMember(object, "bit", ControlItem::kInvalidOffset);
            item.sizeInBits = UIntMember(object, "sizeInBits", 0);
            item.arraySize = IntMember(object, "arraySize");
            const std::string_view format = JsonDocument::String(object, "format");
            if (!format.empty())
                item.format = FourCC::FromText(format);
            item.usages = Interned(JsonDocument::String(object, "usage"), JsonDocument::Strings(object, "usages"));
            item.aliases = Interned(JsonDocument::String(object, "alias"), JsonDocument::Strings(object, "aliases"));
            const std::string_view parameters = JsonDocument::String(object, "parameters");
            if (!parameters.empty())
                item.parameters = NamedValue::ParseMultiple(parameters);
            const std::string_view processors = JsonDocument::String(object, "processors");
            if (!processors.empty())
                item.processors = NameAndParameters::ParseMultiple(processors);
            if (JsonDocument::Has(object, "defaultState"))
                item.defaultState = PrimitiveValue::FromString(JsonDocument::String(object, "defaultState"));
            if (JsonDocument::Has(object, "minValue"))
                item.minValue = PrimitiveValue::FromString(JsonDocument::String(object, "minValue"));
            if (JsonDocument::Has(object, "maxValue"))
                item.maxValue = PrimitiveValue::FromString(JsonDocument::String(object, "maxValue"));
            item.flags = ControlItem::kIsDefinedInThisLayout;
            if (item.name.ToString().find('/') != std::string::npos)
                item.flags |= ControlItem::kModifiesExistingControl;
            if (JsonDocument::Bool(object, "noisy"))
                item.flags |= ControlItem::kIsNoisy;
            if (JsonDocument::Bool(object, "synthetic"))
                item.flags |= ControlItem::kIsSynthetic;
            return item;
        }

        bool HasCommonVariant(std::string_view a, std::string_view b)
        {
            size_t i = 0;
            while (i <= a.size())
            {
                const size_t end = std::min(a.find(InputControlLayout::kVariantSeparator, i), a.size());
                const std::string left = Lower(a.substr(i, end - i));
                size_t j = 0;
                while (j <= b.size())
                {
                    const size_t bEnd = std::min(b.find(InputControlLayout::kVariantSeparator, j), b.size());
                    if (left == Lower(b.substr(j, bEnd - j)))
                        return true;
                    j = bEnd + 1;
                }
                i = end + 1;
            }
            return false;
        }

        // Keys in insertion order; a later item of the same key replaces the earlier in place.
        using LookupTable = std::vector<std::pair<std::string, ControlItem>>;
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

    InternedString InputControlLayout::DefaultVariant()
    {
        static const InternedString s_Default("Default");
        return s_Default;
    }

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
        merged.offset = item.offset != kInvalidOffset ? item.offset : base.offset;
        merged.bit = item.bit != kInvalidOffset ? item.bit : base.bit;
        merged.sizeInBits = item.sizeInBits != 0 ? item.sizeInBits : base.sizeInBits;
        merged.arraySize = item.arraySize != 0 ? item.arraySize : base.arraySize;
        merged.format = item.format != FourCC() ? item.format : base.format;
        merged.flags =
            (item.flags & kModifiesExistingControl) | ((item.flags | base.flags) & (kIsNoisy | kIsSynthetic));
        merged.defaultState = !item.defaultState.isEmpty() ? item.defaultState : base.defaultState;
        merged.minValue = !item.minValue.isEmpty() ? item.minValue : base.minValue;
        merged.maxValue = !item.maxValue.isEmpty() ? item.maxValue : base.maxValue;
        return merged;
    }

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

    const ControlItem& InputControlLayout::operator[](std::string_view path) const
    {
        if (path.empty())
            throw ArgumentNullException("path");
        if (controls != nullptr)
            for (const ControlItem& item : *controls)
                if (item.name == path)
                    return item;
        throw std::out_of_range("cannot find control '" + std::string(path) + "' in layout '" + name.ToString() + "'");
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

    const ControlItem* InputControlLayout::FindControlIncludingArrayElements(std::string_view path,
                                                                             int32_t& arrayIndex) const
    {
        if (path.empty())
            throw ArgumentNullException("path");
        arrayIndex = -1;
        if (controls == nullptr)
            return nullptr;
        size_t digits = path.size();
        while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9')
            --digits;
        const size_t prefixLength = digits == path.size() || digits == 0 ? 0 : digits;
        int64_t index = 0;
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
        rapidjson::Document document;
        ParseDocument(json, document);

        auto layout = std::make_shared<InputControlLayout>();
        const std::string_view type = JsonDocument::String(document, "type");
        const std::string_view extend = JsonDocument::String(document, "extend");
        if (!type.empty())
            layout->typeName = std::string(type);
        else if (extend.empty())
            layout->typeName = kDeviceTypeName;
        layout->name = InternedString(JsonDocument::String(document, "name"));
        layout->storedDisplayName = std::string(JsonDocument::String(document, "displayName"));
        layout->description = std::string(JsonDocument::String(document, "description"));
        if (JsonDocument::Bool(document, "isGenericDeviceType"))
            layout->flags |= kIsGenericDeviceType;
        if (JsonDocument::Bool(document, "hiddenInUI"))
            layout->flags |= kHiddenInUI;
        layout->variants = InternedString(JsonDocument::String(document, "variant"));
        const std::string_view format = JsonDocument::String(document, "format");
        if (!format.empty())
            layout->stateFormat = FourCC::FromText(format);
        layout->baseLayouts = Interned(extend, JsonDocument::Strings(document, "extendMultiple"));
        const std::string beforeRender = Lower(JsonDocument::String(document, "beforeRender"));
        if (beforeRender == "ignore")
            layout->updateBeforeRender = TriState::False;
        else if (beforeRender == "update")
            layout->updateBeforeRender = TriState::True;
        else if (!beforeRender.empty())
            throw InvalidOperationException("invalid beforeRender setting '" + beforeRender +
                                            "' (should be 'ignore' or 'update')");
        if (JsonDocument::Has(document, "commonUsages"))
            layout->commonUsages = Interned({}, JsonDocument::Strings(document, "commonUsages"));

        const Json::ConstMemberIterator controls = document.FindMember("controls");
        if (controls != document.MemberEnd() && controls->value.IsArray())
        {
            if (controls->value.Size() > kMaxControls)
                throw ArgumentException("layout '" + layout->name.ToString() + "' has more than 4096 controls");
            auto items = std::make_shared<std::vector<ControlItem>>();
            for (const Json& object : controls->value.GetArray())
            {
                if (!object.IsObject())
                    continue;
                if (JsonDocument::String(object, "name").empty())
                    throw InvalidOperationException("control with no name in layout '" + layout->name.ToString() + "'");
                ControlItem item = ItemFromJson(object);
                for (const ControlItem& existing : *items)
                    if (existing.name == item.name && existing.variants == item.variants)
                        throw InvalidOperationException("duplicate control '" + item.name.ToString() + "' in layout '" +
                                                        layout->name.ToString() + "'");
                items->push_back(std::move(item));
            }
            layout->controls = std::move(items);
        }
        return layout;
    }

    void InputControlLayout::MergeLayout(const InputControlLayout& base)
    {
        if (updateBeforeRender == TriState::Unset)
            updateBeforeRender = base.updateBeforeRender;
        if (variants.isEmpty())
            variants = base.variants;
        // Without class reflection the base's class wins only when this layout names none.
        if (typeName.empty())
            typeName = base.typeName;
        const bool layoutVariantsEmpty = variants.isEmpty();
        if (stateFormat == FourCC())
            stateFormat = base.stateFormat;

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

        if (controls == nullptr)
        {
            controls = base.controls;
            return;
        }
        if (base.controls == nullptr)
            return;

        std::vector<std::string> baseVariants;
        LookupTable baseTable = CreateLookupTableForControls(*base.controls, &baseVariants);
        const LookupTable thisTable = CreateLookupTableForControls(*controls, nullptr);
        std::vector<ControlItem> result;
        for (const auto& [key, item] : thisTable)
        {
            auto found = Find(baseTable, key);
            if (found != baseTable.end())
            {
                result.push_back(ControlItem::Merge(item, found->second));
                baseTable.erase(found);
                continue;
            }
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
            if (!merged)
                result.push_back(item);
        }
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

    // ---- Collection ----

    InternedString InputControlLayoutCollection::RegisterLayout(std::string_view json)
    {
        rapidjson::Document document;
        ParseDocument(json, document);
        const InternedString name(JsonDocument::String(document, "name"));
        if (name.isEmpty())
            throw ArgumentException("a layout needs a name");
        const std::vector<InternedString> bases =
            Interned(JsonDocument::String(document, "extend"), JsonDocument::Strings(document, "extendMultiple"));
        if (bases.size() > 1)
            throw NotSupportedException("layout '" + name.ToString() + "' extends more than one layout");
        m_Cache.clear();
        Entry entry{name, std::string(json), bases.empty() ? InternedString() : bases.front()};
        for (Entry& existing : m_Layouts)
            if (existing.name == name)
            {
                existing = std::move(entry);
                return name;
            }
        m_Layouts.push_back(std::move(entry));
        return name;
    }

    void InputControlLayoutCollection::RegisterLayoutBuilder(const InternedString& name,
                                                             const InternedString& baseLayout,
                                                             std::function<std::string()> build)
    {
        if (name.isEmpty() || !build)
            throw ArgumentException("a layout builder needs a name and a build function");
        m_Cache.clear();
        Entry entry{name, std::string(), baseLayout, std::move(build)};
        for (Entry& existing : m_Layouts)
            if (existing.name == name)
            {
                existing = std::move(entry);
                return;
            }
        m_Layouts.push_back(std::move(entry));
    }

    std::string InputControlLayoutCollection::LoadLayout(const InternedString& name)
    {
        for (Entry& entry : m_Layouts)
            if (entry.name == name)
            {
                if (entry.json.empty() && entry.builder)
                    entry.json = entry.builder();
                return entry.json;
            }
        return {};
    }

    bool InputControlLayoutCollection::IsGeneratedLayout(const InternedString& name) const
    {
        return std::any_of(m_Layouts.begin(), m_Layouts.end(),
                           [&](const Entry& e) { return e.name == name && e.builder; });
    }

    bool InputControlLayoutCollection::HasLayout(const InternedString& name) const
    {
        return std::any_of(m_Layouts.begin(), m_Layouts.end(), [&](const Entry& e) { return e.name == name; });
    }

    InternedString InputControlLayoutCollection::GetBaseLayoutName(const InternedString& name) const
    {
        for (const Entry& entry : m_Layouts)
            if (entry.name == name)
                return entry.baseLayout;
        return InternedString();
    }

    std::optional<int32_t> InputControlLayoutCollection::ComputeInheritanceDistance(const InternedString& first,
                                                                                    const InternedString& second) const
    {
        // Up from each towards the other; the chain is bounded by the registrations (a
        // broken chain that loops cannot run away).
        const size_t limit = m_Layouts.size() + 1;
        for (const auto& [from, to] : {std::pair(first, second), std::pair(second, first)})
        {
            InternedString name = from;
            for (size_t distance = 0; distance <= limit && !name.isEmpty(); ++distance)
            {
                if (name == to)
                    return int32_t(distance);
                name = GetBaseLayoutName(name);
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<InputControlLayout> InputControlLayoutCollection::TryLoadLayout(const InternedString& name)
    {
        std::vector<InternedString> loading;
        return Load(name, loading);
    }

    std::shared_ptr<InputControlLayout> InputControlLayoutCollection::FindOrLoadLayout(const InternedString& name)
    {
        std::shared_ptr<InputControlLayout> layout = TryLoadLayout(name);
        if (layout == nullptr)
            throw LayoutNotFoundException(name.ToString());
        return layout;
    }

    std::shared_ptr<InputControlLayout> InputControlLayoutCollection::Load(const InternedString& name,
                                                                           std::vector<InternedString>& loading)
    {
        for (const auto& [cachedName, cached] : m_Cache)
            if (cachedName == name)
                return cached;
        // A base chain that returns to a layout being loaded would recurse without end.
        if (std::find(loading.begin(), loading.end(), name) != loading.end())
            throw InvalidOperationException("layout '" + name.ToString() + "' is its own base layout (through '" +
                                            loading.front().ToString() + "')");
        Entry* entry = nullptr;
        for (Entry& candidate : m_Layouts)
            if (candidate.name == name)
                entry = &candidate;
        if (entry == nullptr)
            return nullptr;
        // Built once; the text stays for later loads after the cache empties.
        if (entry->json.empty() && entry->builder)
            entry->json = entry->builder();
        const InternedString baseName = entry->baseLayout;
        std::shared_ptr<InputControlLayout> layout = InputControlLayout::FromJson(entry->json);
        layout->name = name;
        if (!baseName.isEmpty())
        {
            loading.push_back(name);
            std::shared_ptr<InputControlLayout> base = Load(baseName, loading);
            loading.pop_back();
            if (base == nullptr)
                throw LayoutNotFoundException(baseName.ToString(), "Cannot find base layout '" + baseName.ToString() +
                                                                       "' of layout '" + name.ToString() + "'");
            layout->MergeLayout(*base);
            if (layout->baseLayouts.empty())
                layout->baseLayouts.push_back(baseName);
        }
        m_Cache.emplace_back(name, layout);
        return layout;
    }
} // namespace KolviEngine::InputSystem::Layouts
