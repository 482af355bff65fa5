/*
 * Moves device matchers and control layouts between JSON text and runtime objects, with plain
 * JSON-shaped structs as the middle stage. On the way in, text is parsed into a rapidjson
 * document, its members are copied into a struct, and ToMatcher or ToLayout then resolves names,
 * formats and flags. On the way out, FromMatcher, FromLayout or FromControlItems fills the struct
 * and ToJson prints it. Structural checks on names, duplicates and settings wait until ToLayout,
 * so a struct that parsed well can still throw there. The structs own their strings and hold
 * nothing of the document, which lives only for the length of a FromJson call.
 */
#include "input/Layouts/InputControlLayoutJson.h"

#include "input/Controls/InputControl.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"
#include "input/Utilities/JsonDocument.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <utility>

namespace KolviEngine::InputSystem::Layouts
{
    namespace
    {
        using Json = rapidjson::Value;
        using PrettyJsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;
        namespace JsonDocument = Utilities::JsonDocument;

        // Copies the member into an owned string, because the rapidjson document that holds the
        // characters is destroyed when the calling FromJson returns.
        std::string Text(const Json& object, const char* key)
        {
            return std::string(JsonDocument::String(object, key));
        }
        // Keeps a missing key apart from a key whose text is empty, which Text alone cannot
        // express. ToLayout relies on this to decide whether a default, minimum or maximum was
        // given at all.
        std::optional<std::string> OptionalText(const Json& object, const char* key)
        {
            if (!JsonDocument::Has(object, key))
                return std::nullopt;
            return Text(object, key);
        }
        // Each view points into the document, so the loop builds owned copies. Empty elements are
        // kept.
        std::vector<std::string> Texts(const Json& object, const char* key)
        {
            std::vector<std::string> texts;
            for (std::string_view text : JsonDocument::Strings(object, key))
                texts.emplace_back(text);
            return texts;
        }
        // Reads a 32-bit number that may be written as unsigned or as negative. A missing key, a
        // string, a fraction or a number outside 32 bits gives the fallback instead of an error.
        uint32_t UIntMember(const Json& object, const char* key, uint32_t fallback)
        {
            const Json::ConstMemberIterator found = object.FindMember(key);
            if (found == object.MemberEnd())
                return fallback;
            if (found->value.IsUint())
                return found->value.GetUint();
            // Only negative numbers get this far, as IsUint has already taken zero and above. The
            // cast wraps modulo 2^32, so -1 becomes 4294967295 and -2 becomes 4294967294.
            if (found->value.IsInt())
                return uint32_t(found->value.GetInt()); // -2 asks for automatic placement
            return fallback;
        }
        // Missing, non-integer and out-of-range values all read as 0, so a caller cannot tell them
        // from a written 0.
        int32_t IntMember(const Json& object, const char* key)
        {
            const Json::ConstMemberIterator found = object.FindMember(key);
            return found != object.MemberEnd() && found->value.IsInt() ? found->value.GetInt() : 0;
        }

        void Key(PrettyJsonWriter& writer, const char* key)
        {
            writer.Key(key);
        }
        // An empty value leaves out the key as well, which keeps the output short. Callers that
        // must record an empty string write the key themselves, as WriteControl does for
        // useStateFrom.
        void WriteText(PrettyJsonWriter& writer, const char* key, const std::string& value)
        {
            if (value.empty())
                return;
            Key(writer, key);
            // The explicit length lets a NUL character inside the value through, where a plain C
            // string would end at it.
            writer.String(value.data(), rapidjson::SizeType(value.size()));
        }
        // An empty list leaves no key, but an empty string inside a filled list is still written,
        // so positions in the array stay the same.
        void WriteTexts(PrettyJsonWriter& writer, const char* key, const std::vector<std::string>& values)
        {
            if (values.empty())
                return;
            Key(writer, key);
            writer.StartArray();
            for (const std::string& value : values)
                writer.String(value.data(), rapidjson::SizeType(value.size()));
            writer.EndArray();
        }
        // Writes the flag only when it is true; a false flag is expressed by the absence of its
        // key.
        void WriteFlag(PrettyJsonWriter& writer, const char* key, bool value)
        {
            if (!value)
                return;
            Key(writer, key);
            writer.Bool(true);
        }

        // Merges the single and the plural spelling of one setting into one list, the single one
        // first. With usage "a" and usages ["b", "c"] the result is a, b, c. Only an empty single
        // value is skipped; list entries are taken as they are, and duplicates stay.
        std::vector<InternedString> Interned(const std::string& first, const std::vector<std::string>& more)
        {
            std::vector<InternedString> names;
            if (!first.empty())
                names.emplace_back(first);
            for (const std::string& name : more)
                names.emplace_back(name);
            return names;
        }
        // Builds the comma-separated text that ToLayout later hands to ParseMultiple. The comma
        // goes in front of an entry once there is text before it, so one entry has no comma and an
        // empty list gives an empty string.
        template <typename List> std::string Joined(const List& entries)
        {
            std::string text;
            for (const auto& entry : entries)
                text += (text.empty() ? "" : ",") + entry.ToString();
            return text;
        }

        // Works for a whole document as well as for a nested object, since both are rapidjson
        // values. The argument must be a JSON object, because FindMember may not be called on
        // another kind of value.
        MatcherJson MatcherFrom(const Json& object)
        {
            MatcherJson matcher;
            matcher.interface = Text(object, "interface");
            matcher.interfaces = Texts(object, "interfaces");
            matcher.deviceClass = Text(object, "deviceClass");
            matcher.deviceClasses = Texts(object, "deviceClasses");
            matcher.manufacturer = Text(object, "manufacturer");
            matcher.manufacturers = Texts(object, "manufacturers");
            matcher.product = Text(object, "product");
            matcher.products = Texts(object, "products");
            matcher.version = Text(object, "version");
            matcher.versions = Texts(object, "versions");
            // A capabilities member that is not an array is ignored, and so are array elements
            // that are not objects. An object without a path is still added, with the text that
            // Text returns for the missing key.
            const Json::ConstMemberIterator capabilities = object.FindMember("capabilities");
            if (capabilities != object.MemberEnd() && capabilities->value.IsArray())
                for (const Json& capability : capabilities->value.GetArray())
                    if (capability.IsObject())
                        matcher.capabilities.push_back({Text(capability, "path"), Text(capability, "value")});
            return matcher;
        }

        // Copies one control as written and validates nothing; names, formats and parameter
        // strings are interpreted later in ControlItemJson::ToLayout.
        ControlItemJson ControlFrom(const Json& object)
        {
            ControlItemJson control;
            control.name = Text(object, "name");
            control.layout = Text(object, "layout");
            control.variants = Text(object, "variants");
            control.usage = Text(object, "usage");
            control.alias = Text(object, "alias");
            control.useStateFrom = OptionalText(object, "useStateFrom");
            // Offset and bit fall back to kInvalidOffset rather than 0, because 0 is a real
            // position at the start of the state. The size can use 0 as its fallback.
            control.offset = UIntMember(object, "offset", ControlItem::kInvalidOffset);
            control.bit = UIntMember(object, "bit", ControlItem::kInvalidOffset);
            control.sizeInBits = UIntMember(object, "sizeInBits", 0);
            control.format = Text(object, "format");
            control.arraySize = IntMember(object, "arraySize");
            control.usages = Texts(object, "usages");
            control.aliases = Texts(object, "aliases");
            control.parameters = Text(object, "parameters");
            control.processors = Text(object, "processors");
            control.displayName = Text(object, "displayName");
            control.shortDisplayName = Text(object, "shortDisplayName");
            control.noisy = JsonDocument::Bool(object, "noisy");
            control.synthetic = JsonDocument::Bool(object, "synthetic");
            control.defaultState = OptionalText(object, "defaultState");
            control.minValue = OptionalText(object, "minValue");
            control.maxValue = OptionalText(object, "maxValue");
            return control;
        }

        // An empty matcher comes out as an empty object. The key names must match those in
        // MatcherFrom, or a written value is not found again when read.
        void WriteMatcher(PrettyJsonWriter& writer, const MatcherJson& matcher)
        {
            writer.StartObject();
            WriteText(writer, "interface", matcher.interface);
            WriteTexts(writer, "interfaces", matcher.interfaces);
            WriteText(writer, "deviceClass", matcher.deviceClass);
            WriteTexts(writer, "deviceClasses", matcher.deviceClasses);
            WriteText(writer, "manufacturer", matcher.manufacturer);
            WriteTexts(writer, "manufacturers", matcher.manufacturers);
            WriteText(writer, "product", matcher.product);
            WriteTexts(writer, "products", matcher.products);
            WriteText(writer, "version", matcher.version);
            WriteTexts(writer, "versions", matcher.versions);
            if (!matcher.capabilities.empty())
            {
                Key(writer, "capabilities");
                writer.StartArray();
                for (const MatcherJson::Capability& capability : matcher.capabilities)
                {
                    writer.StartObject();
                    WriteText(writer, "path", capability.path);
                    WriteText(writer, "value", capability.value);
                    writer.EndObject();
                }
                writer.EndArray();
            }
            writer.EndObject();
        }

        // Mirrors ControlFrom key for key, so a new field has to be added in both places.
        void WriteControl(PrettyJsonWriter& writer, const ControlItemJson& control)
        {
            writer.StartObject();
            WriteText(writer, "name", control.name);
            WriteText(writer, "layout", control.layout);
            WriteText(writer, "variants", control.variants);
            WriteText(writer, "usage", control.usage);
            WriteText(writer, "alias", control.alias);
            // Tests for presence, not for content, so an empty but present string still gets its
            // key and OptionalText can find it again.
            if (control.useStateFrom.has_value())
            {
                Key(writer, "useStateFrom");
                writer.String(control.useStateFrom->c_str(), rapidjson::SizeType(control.useStateFrom->size()));
            }
            // The numbers are written even at their defaults. An automatic offset held as
            // 4294967294 is printed in that unsigned form, and UIntMember reads it back through
            // its IsUint branch to the same value.
            Key(writer, "offset");
            writer.Uint(control.offset);
            Key(writer, "bit");
            writer.Uint(control.bit);
            Key(writer, "sizeInBits");
            writer.Uint(control.sizeInBits);
            WriteText(writer, "format", control.format);
            Key(writer, "arraySize");
            writer.Int(control.arraySize);
            WriteTexts(writer, "usages", control.usages);
            WriteTexts(writer, "aliases", control.aliases);
            WriteText(writer, "parameters", control.parameters);
            WriteText(writer, "processors", control.processors);
            WriteText(writer, "displayName", control.displayName);
            WriteText(writer, "shortDisplayName", control.shortDisplayName);
            WriteFlag(writer, "noisy", control.noisy);
            WriteFlag(writer, "synthetic", control.synthetic);
            // The pairs hold pointers, so the optional strings are not copied into the list. As
            // above, a present but empty value is still written.
            for (const auto& [key, value] :
                 {std::pair("defaultState", &control.defaultState), std::pair("minValue", &control.minValue),
                  std::pair("maxValue", &control.maxValue)})
                if (value->has_value())
                {
                    Key(writer, key);
                    writer.String((*value)->c_str(), rapidjson::SizeType((*value)->size()));
                }
            writer.EndObject();
        }

        // A pattern with a compiled expression gives back the text it was built from, as the
        // expression object itself cannot be printed. Other patterns hold a plain value, which is
        // formatted through JsonValue.
        std::string PatternText(const InputDeviceMatcher::Pattern& pattern)
        {
            return pattern.expression != nullptr ? pattern.expressionText
                                                 : Utilities::JsonValue::FromAny(pattern.value).ToString();
        }
    } // namespace

    // ---- Matcher ----

    InputDeviceMatcher MatcherJson::ToMatcher() const
    {
        InputDeviceMatcher matcher;
        // With returns the extended matcher, so the result must be assigned back or the pattern is
        // lost. The single value goes in before the list, and an empty single value adds no
        // pattern.
        const auto add = [&](const InternedString& key, const std::string& first, const std::vector<std::string>& more)
        {
            if (!first.empty())
                matcher = matcher.With(key, first, true);
            for (const std::string& text : more)
                matcher = matcher.With(key, text, true);
        };
        add(InputDeviceMatcher::InterfaceKey(), interface, interfaces);
        add(InputDeviceMatcher::DeviceClassKey(), deviceClass, deviceClasses);
        add(InputDeviceMatcher::ManufacturerKey(), manufacturer, manufacturers);
        add(InputDeviceMatcher::ProductKey(), product, products);
        add(InputDeviceMatcher::VersionKey(), version, versions);
        // Capability values pass through JsonAnyValue first, unlike the five text properties
        // above, which hand their strings straight to With.
        for (const Capability& capability : capabilities)
            matcher = matcher.WithCapability(capability.path, Utilities::JsonAnyValue(capability.value));
        return matcher;
    }

    // Sorts the flat pattern list back into named fields. The first pattern for a property fills
    // the single field and later ones go to the list: manufacturer patterns "A" and "B" give
    // manufacturer "A" and manufacturers ["B"].
    MatcherJson MatcherJson::FromMatcher(const InputDeviceMatcher& matcher)
    {
        MatcherJson json;
        if (matcher.empty())
            return json;
        // The table points into the local json object, so writing through it fills the result
        // directly. It must not be used after json has been moved or returned.
        const std::pair<InternedString, std::pair<std::string*, std::vector<std::string>*>> properties[] = {
            {InputDeviceMatcher::InterfaceKey(), {&json.interface, &json.interfaces}},
            {InputDeviceMatcher::DeviceClassKey(), {&json.deviceClass, &json.deviceClasses}},
            {InputDeviceMatcher::ManufacturerKey(), {&json.manufacturer, &json.manufacturers}},
            {InputDeviceMatcher::ProductKey(), {&json.product, &json.products}},
            {InputDeviceMatcher::VersionKey(), {&json.version, &json.versions}},
        };
        for (const InputDeviceMatcher::Pattern& pattern : matcher.patterns())
        {
            bool property = false;
            for (const auto& [key, fields] : properties)
                if (pattern.key == key)
                {
                    property = true;
                    if (fields.first->empty())
                        *fields.first = PatternText(pattern);
                    else
                        fields.second->push_back(PatternText(pattern));
                }
            // A key outside the five properties is taken as a capability, with the key text as its
            // path.
            if (!property)
                json.capabilities.push_back({pattern.key.ToString(), PatternText(pattern)});
        }
        return json;
    }

    std::string MatcherJson::ToJson() const
    {
        rapidjson::StringBuffer buffer;
        PrettyJsonWriter writer(buffer);
        WriteMatcher(writer, *this);
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    MatcherJson MatcherJson::FromJson(std::string_view json)
    {
        rapidjson::Document document;
        // The root has to be an object before MatcherFrom searches it for members, so this call
        // must come first. The last argument names the kind of input.
        JsonDocument::ParseObject(json, document, "device matcher");
        return MatcherFrom(document);
    }

    // ---- Controls ----

    void ThrowIfControlItemIsDuplicate(const ControlItem& item, const std::vector<ControlItem>& items,
                                       const InternedString& layoutName)
    {
        // Name and variants together identify a control, so "a" may appear twice with different
        // variants but not twice with the same ones. The item must not be in the list yet, or it
        // would match itself. The scan is linear, which makes checking a whole layout quadratic in
        // its control count.
        for (const ControlItem& existing : items)
            if (existing.name == item.name && existing.variants == item.variants)
                throw InvalidOperationException("duplicate control '" + item.name.ToString() + "' in layout '" +
                                                layoutName.ToString() + "'");
    }

    // Turns the raw strings into runtime types. Empty or absent optional settings skip their
    // parser, which leaves the defaults of ControlItem in place.
    ControlItem ControlItemJson::ToLayout() const
    {
        ControlItem item;
        item.name = InternedString(name);
        item.layout = InternedString(layout);
        item.variants = InternedString(variants);
        item.useStateFrom = useStateFrom;
        item.displayName = displayName;
        item.shortDisplayName = shortDisplayName;
        item.offset = offset;
        item.bit = bit;
        item.sizeInBits = sizeInBits;
        item.arraySize = arraySize;
        if (!format.empty())
            item.format = FourCC::FromText(format);
        item.usages = Interned(usage, usages);
        item.aliases = Interned(alias, aliases);
        if (!parameters.empty())
            item.parameters = NamedValue::ParseMultiple(parameters);
        if (!processors.empty())
            item.processors = NameAndParameters::ParseMultiple(processors);
        // Tests presence rather than emptiness, so an empty string that was present still reaches
        // FromString. An absent value leaves the item's own default, which FromControlItems checks
        // with isEmpty.
        if (defaultState)
            item.defaultState = PrimitiveValue::FromString(*defaultState);
        if (minValue)
            item.minValue = PrimitiveValue::FromString(*minValue);
        if (maxValue)
            item.maxValue = PrimitiveValue::FromString(*maxValue);
        // This is a plain assignment, so it must stay ahead of the lines that add further bits.
        item.flags = ControlItem::kIsDefinedInThisLayout;
        // A slash means the name is a path to a child of another control. "stick/x" therefore gets
        // both kIsDefinedInThisLayout and kModifiesExistingControl, while "stick" gets only the
        // first.
        if (name.find('/') != std::string::npos)
            item.flags |= ControlItem::kModifiesExistingControl;
        if (noisy)
            item.flags |= ControlItem::kIsNoisy;
        if (synthetic)
            item.flags |= ControlItem::kIsSynthetic;
        return item;
    }

    // Produces one entry per item in the same order. Usages and aliases go to the plural lists
    // even when there is just one, and the single fields stay empty; Interned gives the same list
    // from either spelling.
    std::vector<ControlItemJson> ControlItemJson::FromControlItems(const std::vector<ControlItem>& items)
    {
        std::vector<ControlItemJson> controls;
        controls.reserve(items.size());
        for (const ControlItem& item : items)
        {
            ControlItemJson control;
            control.name = item.name.ToString();
            control.layout = item.layout.ToString();
            control.variants = item.variants.ToString();
            control.offset = item.offset;
            control.bit = item.bit;
            control.sizeInBits = item.sizeInBits;
            control.arraySize = item.arraySize;
            // A default format stays an empty string, so WriteText leaves its key out.
            if (item.format != FourCC())
                control.format = item.format.ToString();
            control.displayName = item.displayName;
            control.shortDisplayName = item.shortDisplayName;
            for (const InternedString& usage : item.usages)
                control.usages.push_back(usage.ToString());
            for (const InternedString& alias : item.aliases)
                control.aliases.push_back(alias.ToString());
            control.parameters = Joined(item.parameters);
            control.processors = Joined(item.processors);
            // Only these two flags have JSON fields. ToLayout sets the defined-here bit itself and
            // derives the modifies-existing bit from the slash in the name.
            control.noisy = (item.flags & ControlItem::kIsNoisy) != 0;
            control.synthetic = (item.flags & ControlItem::kIsSynthetic) != 0;
            if (!item.defaultState.isEmpty())
                control.defaultState = item.defaultState.ToString();
            if (!item.minValue.isEmpty())
                control.minValue = item.minValue.ToString();
            if (!item.maxValue.isEmpty())
                control.maxValue = item.maxValue.ToString();
            controls.push_back(std::move(control));
        }
        return controls;
    }

    // ---- Layouts ----

    std::shared_ptr<InputControlLayout> LayoutJson::ToLayout() const
    {
        auto layout = std::make_shared<InputControlLayout>();
        // A known type is used as given and an unknown one falls back to the device type with a
        // log entry, not an exception. With no type, the device type is used if extend is empty
        // too; a layout that names a base in extend keeps the default typeName.
        if (!type.empty() && InputControlClasses::Has(type))
            layout->typeName = type;
        else if (!type.empty())
        {
            // A device described by text still reports its state as raw bytes without its class.
            InputLog::Info("cannot find type '" + type + "' used by layout '" + name + "'; falling back to '" +
                           InputControlLayout::kDeviceTypeName + "'");
            layout->typeName = InputControlLayout::kDeviceTypeName;
        }
        else if (extend.empty())
            layout->typeName = InputControlLayout::kDeviceTypeName;
        layout->name = InternedString(name);
        layout->storedDisplayName = displayName;
        layout->description = description;
        if (isGenericDeviceType)
            layout->flags |= InputControlLayout::kIsGenericDeviceType;
        if (hiddenInUI)
            layout->flags |= InputControlLayout::kHiddenInUI;
        layout->variants = InternedString(variant);
        if (!format.empty())
            layout->stateFormat = FourCC::FromText(format);
        // The base named by extend comes first, followed by extendMultiple in written order.
        layout->baseLayouts = Interned(extend, extendMultiple);
        // Lowercasing makes the setting case-insensitive, so "Ignore" and "IGNORE" both select
        // False. Empty text leaves updateBeforeRender at its default, and any other word throws
        // with the lowercased text in the message.
        const std::string lowerBeforeRender = InternedString::ToLowerInvariant(beforeRender);
        if (lowerBeforeRender == "ignore")
            layout->updateBeforeRender = TriState::False;
        else if (lowerBeforeRender == "update")
            layout->updateBeforeRender = TriState::True;
        else if (!lowerBeforeRender.empty())
            throw InvalidOperationException("invalid beforeRender setting '" + lowerBeforeRender +
                                            "' (should be 'ignore' or 'update')");
        // An absent list leaves the layout's default alone. The empty first argument is skipped by
        // Interned, so only the listed usages are added.
        if (commonUsages)
            layout->commonUsages = Interned({}, *commonUsages);
        // Absent controls leave the layout's pointer at its default, while an empty list still
        // produces a vector with no entries.
        if (controls)
        {
            auto items = std::make_shared<std::vector<ControlItem>>();
            items->reserve(controls->size());
            for (const ControlItemJson& control : *controls)
            {
                if (control.name.empty())
                    throw InvalidOperationException("control with no name in layout '" + name + "'");
                ControlItem item = control.ToLayout();
                // The check runs before the push, so the item is compared only with earlier ones.
                // It compares converted items, which means it sees interned names and variants
                // rather than the raw JSON text.
                ThrowIfControlItemIsDuplicate(item, *items, layout->name);
                items->push_back(std::move(item));
            }
            // The list is attached once every control has passed its checks; an exception before
            // this point discards the unfinished layout with it.
            layout->controls = std::move(items);
        }
        return layout;
    }

    // Copies values out of the layout, so the result does not depend on the layout's lifetime. The
    // type is the one stored in the layout, which may be the device fallback chosen by ToLayout.
    LayoutJson LayoutJson::FromLayout(const InputControlLayout& layout)
    {
        LayoutJson json;
        json.name = layout.name.ToString();
        json.type = layout.typeName;
        json.variant = layout.variants.ToString();
        json.displayName = layout.storedDisplayName;
        json.description = layout.description;
        json.isGenericDeviceType = (layout.flags & InputControlLayout::kIsGenericDeviceType) != 0;
        json.hiddenInUI = (layout.flags & InputControlLayout::kHiddenInUI) != 0;
        // One base uses the single field. Two or more go to the list in order, and no base leaves
        // both fields empty.
        if (layout.baseLayouts.size() == 1)
            json.extend = layout.baseLayouts.front().ToString();
        else
            for (const InternedString& base : layout.baseLayouts)
                json.extendMultiple.push_back(base.ToString());
        json.format = layout.stateFormat.ToString();
        // A null pointer leaves the optional unset, whereas a vector without entries sets it to an
        // empty list.
        if (layout.controls != nullptr)
            json.controls = ControlItemJson::FromControlItems(*layout.controls);
        return json;
    }

    LayoutJson LayoutJson::FromJson(std::string_view text)
    {
        rapidjson::Document document;
        JsonDocument::ParseObject(text, document, "layout");
        LayoutJson json;
        json.name = Text(document, "name");
        json.extend = Text(document, "extend");
        json.extendMultiple = Texts(document, "extendMultiple");
        json.format = Text(document, "format");
        json.beforeRender = Text(document, "beforeRender");
        // The presence test keeps "not mentioned" apart from a list that was given, and ToLayout
        // acts only on the latter.
        if (JsonDocument::Has(document, "commonUsages"))
            json.commonUsages = Texts(document, "commonUsages");
        json.displayName = Text(document, "displayName");
        json.description = Text(document, "description");
        json.type = Text(document, "type");
        json.variant = Text(document, "variant");
        json.isGenericDeviceType = JsonDocument::Bool(document, "isGenericDeviceType");
        json.hiddenInUI = JsonDocument::Bool(document, "hiddenInUI");
        const Json::ConstMemberIterator controls = document.FindMember("controls");
        if (controls != document.MemberEnd() && controls->value.IsArray())
        {
            // The limit is checked before memory is reserved and before any control is converted.
            // It counts all array elements, including those skipped below for not being objects,
            // and a count equal to the limit passes. The number in the message is fixed text and
            // does not follow the constant.
            if (controls->value.Size() > InputControlLayout::kMaxControls)
                throw ArgumentException("layout '" + json.name + "' has more than 4096 controls");
            // Creates the list even for an empty array, so the layout counts as having controls. A
            // missing or non-array member leaves the optional unset.
            json.controls.emplace();
            json.controls->reserve(controls->value.Size());
            for (const Json& object : controls->value.GetArray())
                if (object.IsObject())
                    json.controls->push_back(ControlFrom(object));
        }
        return json;
    }

    // Prints the fields as they stand, without running the checks in ToLayout. The keys must stay
    // in step with those read by FromJson.
    std::string LayoutJson::ToJson() const
    {
        rapidjson::StringBuffer buffer;
        PrettyJsonWriter writer(buffer);
        writer.StartObject();
        WriteText(writer, "name", name);
        WriteText(writer, "extend", extend);
        WriteTexts(writer, "extendMultiple", extendMultiple);
        // Also a zero format, as four NULs, which reads back as zero.
        Key(writer, "format");
        // The length is passed explicitly because the text can start with NUL, where a C string
        // would come out empty.
        writer.String(format.data(), rapidjson::SizeType(format.size()));
        WriteText(writer, "beforeRender", beforeRender);
        if (commonUsages)
            WriteTexts(writer, "commonUsages", *commonUsages);
        WriteText(writer, "displayName", displayName);
        WriteText(writer, "description", description);
        WriteText(writer, "type", type);
        WriteText(writer, "variant", variant);
        WriteFlag(writer, "isGenericDeviceType", isGenericDeviceType);
        WriteFlag(writer, "hiddenInUI", hiddenInUI);
        // The array is written even when it has no entries, so FromJson sees the controls as
        // present and not as missing.
        if (controls)
        {
            Key(writer, "controls");
            writer.StartArray();
            for (const ControlItemJson& control : *controls)
                WriteControl(writer, control);
            writer.EndArray();
        }
        writer.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    // Reads just the name, the bases and the device matcher. The whole text is still parsed as
    // JSON, but controls are not converted or counted, so a layout that LayoutJson::FromJson
    // refuses for too many controls can still give its header here.
    LayoutJsonNameAndDescriptorOnly LayoutJsonNameAndDescriptorOnly::FromJson(std::string_view text)
    {
        rapidjson::Document document;
        JsonDocument::ParseObject(text, document, "layout");
        LayoutJsonNameAndDescriptorOnly header;
        header.name = Text(document, "name");
        header.extend = Text(document, "extend");
        header.extendMultiple = Texts(document, "extendMultiple");
        // A device member that is missing or not an object is ignored, and header.device stays as
        // it was constructed.
        const Json::ConstMemberIterator device = document.FindMember("device");
        if (device != document.MemberEnd() && device->value.IsObject())
            header.device = MatcherFrom(device->value);
        return header;
    }
} // namespace KolviEngine::InputSystem::Layouts
