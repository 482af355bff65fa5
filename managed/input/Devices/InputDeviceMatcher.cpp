/*
 * Describes devices and scores how well a matcher fits one. A matcher is a list of patterns that
 * is not changed once built: each With call returns a new matcher with one pattern more, and
 * copies share the list. MatchPercentage takes each pattern to a field of the description or, when
 * its key names no field, to a path in the capabilities JSON. One mismatch makes the score 0;
 * otherwise it grows with the number of patterns. Descriptions compare and hash without regard to
 * case, and convert to and from JSON.
 */
#include "input/Devices/InputDeviceMatcher.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/JsonDocument.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <charconv>
#include <cctype>

namespace KolviEngine::InputSystem
{
    using Utilities::InternedString;
    using Utilities::JsonAnyValue;
    using Utilities::JsonParser;
    using Utilities::JsonValue;

    namespace
    {
        bool SameIgnoringCase(std::string_view a, std::string_view b)
        {
            return InternedString::ToLowerInvariant(a) == InternedString::ToLowerInvariant(b);
        }

        // Letters, digits and white space only: a plain name, never an expression.
        bool IsPlainText(std::string_view text)
        {
            // The cast matters: isalnum and isspace are undefined for negative values, which a
            // char above 127 can become. Empty text counts as plain.
            for (char c : text)
                if (!std::isalnum(uint8_t(c)) && !std::isspace(uint8_t(c)))
                    return false;
            return true;
        }
        bool IsNumberText(std::string_view text)
        {
            // from_chars takes neither leading white space, a plus sign nor commas, so they are
            // removed by hand first: " +1,234.5 " is read as 1234.5.
            while (!text.empty() && std::isspace(uint8_t(text.front())))
                text.remove_prefix(1);
            while (!text.empty() && std::isspace(uint8_t(text.back())))
                text.remove_suffix(1);
            if (!text.empty() && text.front() == '+')
                text.remove_prefix(1);
            std::string digits;
            for (char c : text)
                if (c != ',')
                    digits.push_back(c);
            double value = 0.0;
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The whole text has to be used up. For "1.2.3" from_chars stops after 1.2, so it is
            // not a number and With may treat it as an expression.
            return !digits.empty() && result.ec == std::errc() && result.ptr == digits.data() + digits.size();
        }

        // Null is an answer, not an error: MatchPercentage then takes the key as a path into the
        // capabilities. The serial number has no key here, so it is not reachable as a field. The
        // pointer leads into the description and is valid only while that lives.
        const std::string* FieldFor(const InputDeviceDescription& d, const InternedString& key)
        {
            if (key == InputDeviceMatcher::InterfaceKey())
                return &d.interfaceName;
            if (key == InputDeviceMatcher::DeviceClassKey())
                return &d.deviceClass;
            if (key == InputDeviceMatcher::ManufacturerKey())
                return &d.manufacturer;
            if (key == InputDeviceMatcher::ProductKey())
                return &d.product;
            if (key == InputDeviceMatcher::VersionKey())
                return &d.version;
            return nullptr;
        }

        // Lower case first, so that descriptions equal under operator== hash alike. std::hash
        // promises the same value only within one run of the program, so the result must not be
        // stored.
        int32_t StringHash(const std::string& text)
        {
            return text.empty() ? 0 : int32_t(std::hash<std::string>()(InternedString::ToLowerInvariant(text)));
        }
    } // namespace

    // ---- InputDeviceDescription ----

    bool InputDeviceDescription::empty() const
    {
        return interfaceName.empty() && deviceClass.empty() && manufacturer.empty() && product.empty() &&
               serial.empty() && version.empty() && capabilities.empty();
    }

    // Picks the first name at hand: manufacturer with product, then product, device class, or the
    // first 40 bytes of the capabilities. The interface follows in parentheses: manufacturer Acme,
    // product Pad and interface HID give "Acme Pad (HID)". An interface alone is returned bare, as
    // "HID".
    std::string InputDeviceDescription::ToString() const
    {
        const std::string interfaceText = interfaceName.empty() ? "" : " (" + interfaceName + ")";
        if (!product.empty() && !manufacturer.empty())
            return manufacturer + " " + product + interfaceText;
        std::string main;
        if (!product.empty())
            main = product;
        else if (!deviceClass.empty())
            main = deviceClass;
        else if (!capabilities.empty())
            main = capabilities.size() > 40 ? capabilities.substr(0, 40) + "..." : capabilities;
        else
            return interfaceName.empty() ? "<Empty Device Description>" : interfaceName;
        return main + interfaceText;
    }

    // The capabilities are compared as text, so the same JSON with different spacing makes two
    // descriptions unequal. A field added here or in GetHashCode has to keep the two consistent:
    // equal descriptions need equal hashes.
    bool operator==(const InputDeviceDescription& a, const InputDeviceDescription& b)
    {
        return SameIgnoringCase(a.interfaceName, b.interfaceName) && SameIgnoringCase(a.deviceClass, b.deviceClass) &&
               SameIgnoringCase(a.manufacturer, b.manufacturer) && SameIgnoringCase(a.product, b.product) &&
               SameIgnoringCase(a.serial, b.serial) && SameIgnoringCase(a.version, b.version) &&
               SameIgnoringCase(a.capabilities, b.capabilities);
    }

    int32_t InputDeviceDescription::GetHashCode() const
    {
        uint32_t h = uint32_t(StringHash(interfaceName));
        // Unsigned, so the multiplication wraps instead of overflowing. It binds tighter than ^,
        // giving (h * 397) ^ hash at each step, so it matters which field holds a text. A
        // description with all fields empty hashes to 0.
        for (const std::string* field : {&deviceClass, &manufacturer, &product, &serial, &version, &capabilities})
            h = h * 397u ^ uint32_t(StringHash(*field));
        return int32_t(h);
    }

    std::string InputDeviceDescription::ToJson() const
    {
        rapidjson::StringBuffer text;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
        writer.StartObject();
        // The names have to agree with those FromJson reads; the device class goes under "type".
        // Empty fields are written too. The capabilities are written as a string, so JSON inside
        // them is escaped, not nested.
        const std::pair<const char*, const std::string*> fields[] = {
            {"interface", &interfaceName},  {"type", &deviceClass},
            {"product", &product},          {"serial", &serial},
            {"version", &version},          {"manufacturer", &manufacturer},
            {"capabilities", &capabilities}};
        for (const auto& [key, value] : fields)
        {
            writer.Key(key);
            writer.String(value->data(), rapidjson::SizeType(value->size()));
        }
        writer.EndObject();
        return std::string(text.GetString(), text.GetSize());
    }

    InputDeviceDescription InputDeviceDescription::FromJson(std::string_view json)
    {
        rapidjson::Document document;
        Utilities::JsonDocument::ParseObject(json, document, "device description");
        namespace J = Utilities::JsonDocument;
        InputDeviceDescription d;
        // Each text is copied into a string of its own, because the document holding the parsed
        // values is gone when this function returns.
        d.interfaceName = std::string(J::String(document, "interface"));
        d.deviceClass = std::string(J::String(document, "type"));
        d.product = std::string(J::String(document, "product"));
        d.serial = std::string(J::String(document, "serial"));
        d.version = std::string(J::String(document, "version"));
        d.manufacturer = std::string(J::String(document, "manufacturer"));
        d.capabilities = std::string(J::String(document, "capabilities"));
        return d;
    }

    bool InputDeviceDescription::ComparePropertyToDeviceDescriptor(std::string_view path, std::string_view expected,
                                                                   std::string_view capabilitiesJson)
    {
        // A missing property counts as an empty one: it equals an expected "" and nothing else.
        // Unlike in MatchPercentage, an exception from the parser goes on to the caller.
        JsonParser parser(capabilitiesJson);
        if (!parser.NavigateToProperty(path))
            return expected.empty();
        return parser.CurrentPropertyHasValueEqualTo(JsonValue::FromString(expected));
    }

    // ---- InputDeviceMatcher ----

    InternedString InputDeviceMatcher::InterfaceKey()
    {
        // A static inside the function is built on the first call, so a key can be used during the
        // start-up of other translation units, whatever their order of initialisation.
        static const InternedString s_Key("interface");
        return s_Key;
    }
    InternedString InputDeviceMatcher::DeviceClassKey()
    {
        // This key differs from the name in a description's JSON, where the same field is "type".
        static const InternedString s_Key("deviceClass");
        return s_Key;
    }
    InternedString InputDeviceMatcher::ManufacturerKey()
    {
        static const InternedString s_Key("manufacturer");
        return s_Key;
    }
    InternedString InputDeviceMatcher::ProductKey()
    {
        static const InternedString s_Key("product");
        return s_Key;
    }
    InternedString InputDeviceMatcher::VersionKey()
    {
        static const InternedString s_Key("version");
        return s_Key;
    }

    const std::vector<InputDeviceMatcher::Pattern>& InputDeviceMatcher::patterns() const
    {
        // A matcher without patterns may hold no list at all. The shared empty vector lets callers
        // iterate without a null check, and the returned reference stays valid.
        static const std::vector<Pattern> s_None;
        return m_Patterns != nullptr ? *m_Patterns : s_None;
    }

    InputDeviceMatcher InputDeviceMatcher::Append(Pattern pattern) const
    {
        // The list is copied before it grows, since other matchers may share it. This matcher
        // stays as it was, so a caller has to keep the result. Keys are not merged: using With
        // twice for one key leaves two patterns, and a device has to satisfy both.
        auto grown = std::make_shared<std::vector<Pattern>>(patterns());
        grown->push_back(std::move(pattern));
        InputDeviceMatcher matcher;
        matcher.m_Patterns = std::move(grown);
        return matcher;
    }

    InputDeviceMatcher InputDeviceMatcher::With(const InternedString& key, std::string_view text,
                                                bool supportRegex) const
    {
        Pattern pattern;
        pattern.key = key;
        // Decides between literal and expression. "Pad 2" is plain and "1.5" is a number, so both
        // stay literal and the dot is no wildcard; "Pad.*" becomes an expression. So does
        // "Acme-Pad", because the hyphen is not plain. The choice changes the match: a literal has
        // to equal the whole field, an expression may be found anywhere in it.
        if (supportRegex && !IsPlainText(text) && !IsNumberText(text))
        {
            try
            {
                pattern.expression =
                    std::make_shared<const std::regex>(std::string(text), std::regex::icase | std::regex::ECMAScript);
                // std::regex cannot give back its source, so the text is kept beside it for
                // ToString.
                pattern.expressionText = std::string(text);
                return Append(std::move(pattern));
            }
            catch (const std::regex_error&)
            {
                throw Utilities::JsonNotImplemented("'" + std::string(text) + "' is not a valid regular expression");
            }
        }
        pattern.value = std::string(text);
        return Append(std::move(pattern));
    }

    InputDeviceMatcher InputDeviceMatcher::With(const InternedString& key, JsonAnyValue value) const
    {
        // Text goes through the other overload with expressions allowed, so a string given for a
        // capability can become an expression too. Other values are stored as they are.
        if (const std::string* text = std::get_if<std::string>(&value))
            return With(key, *text, true);
        Pattern pattern;
        pattern.key = key;
        pattern.value = std::move(value);
        return Append(std::move(pattern));
    }

    InputDeviceMatcher InputDeviceMatcher::WithInterface(std::string_view pattern, bool supportRegex) const
    {
        return With(InterfaceKey(), pattern, supportRegex);
    }
    InputDeviceMatcher InputDeviceMatcher::WithDeviceClass(std::string_view pattern, bool supportRegex) const
    {
        return With(DeviceClassKey(), pattern, supportRegex);
    }
    InputDeviceMatcher InputDeviceMatcher::WithManufacturer(std::string_view pattern, bool supportRegex) const
    {
        return With(ManufacturerKey(), pattern, supportRegex);
    }
    InputDeviceMatcher InputDeviceMatcher::WithProduct(std::string_view pattern, bool supportRegex) const
    {
        return With(ProductKey(), pattern, supportRegex);
    }
    InputDeviceMatcher InputDeviceMatcher::WithVersion(std::string_view pattern, bool supportRegex) const
    {
        return With(VersionKey(), pattern, supportRegex);
    }
    InputDeviceMatcher InputDeviceMatcher::WithCapability(std::string_view path, JsonAnyValue value) const
    {
        // The path serves as the key. A path that equals a field key, such as "version", is
        // therefore tested against that field and not against the capabilities.
        return With(InternedString(path), std::move(value));
    }

    bool InputDeviceMatcher::MatchSingleProperty(const Pattern& pattern, std::string_view text)
    {
        // regex_search is not anchored: "Pad.*" also matches "GamePad 2", where the literal "Pad"
        // does not. An expression needs ^ and $ to cover the whole field.
        if (pattern.expression != nullptr)
            return std::regex_search(text.begin(), text.end(), *pattern.expression);
        if (const std::string* expected = std::get_if<std::string>(&pattern.value))
            return SameIgnoringCase(*expected, text);
        // The fields of a description are text, so a number or another value that is not a string
        // never matches one, even if it would print the same.
        return false;
    }

    float InputDeviceMatcher::MatchPercentage(const InputDeviceDescription& d) const
    {
        // A matcher without patterns fits no device, rather than every device.
        if (m_Patterns == nullptr || m_Patterns->empty())
            return 0.0f;
        for (const Pattern& pattern : *m_Patterns)
        {
            if (const std::string* field = FieldFor(d, pattern.key))
            {
                // An empty field fails before the pattern is tried, so even an expression such as
                // ".*" demands that the field be filled in.
                if (field->empty() || !MatchSingleProperty(pattern, *field))
                    return 0.0f;
                continue;
            }
            if (d.capabilities.empty())
                return 0.0f;
            // A new parser for each pattern, so that one navigation does not depend on where the
            // previous one stopped.
            JsonParser parser(d.capabilities);
            try
            {
                if (!parser.NavigateToProperty(pattern.key.ToString()))
                    return 0.0f;
                const JsonValue expected = pattern.expression != nullptr ? JsonValue::FromAny(*pattern.expression)
                                                                         : JsonValue::FromAny(pattern.value);
                if (!parser.CurrentPropertyHasValueEqualTo(expected))
                    return 0.0f;
            }
            catch (const std::logic_error&)
            {
                // A path or a value the reader cannot compare does not match.
                return 0.0f;
            }
        }
        // The serial number is left out because no field key covers it. The capabilities count as
        // one field, however many patterns look into them.
        int filled = 0;
        for (const std::string* field :
             {&d.interfaceName, &d.deviceClass, &d.manufacturer, &d.product, &d.version, &d.capabilities})
            filled += field->empty() ? 0 : 1;
        if (filled == 0)
            return 0.0f;
        // Reached only when every pattern matched. With interface, manufacturer, product and
        // capabilities filled in, two patterns score 2/4 = 0.5 and three score 0.75, so the more
        // specific of two matchers wins.
        return (1.0f / float(filled)) * float(m_Patterns->size());
    }

    InputDeviceMatcher InputDeviceMatcher::FromDeviceDescription(const InputDeviceDescription& d)
    {
        // Empty fields are skipped, since a pattern on one could not match. Expressions are off: a
        // product named "Pad (v2)" has to match itself literally, not as a group. Serial number
        // and capabilities are not carried over, so a device with all five other fields and
        // capabilities scores 5/6 against its own matcher.
        InputDeviceMatcher matcher;
        if (!d.interfaceName.empty())
            matcher = matcher.WithInterface(d.interfaceName, false);
        if (!d.deviceClass.empty())
            matcher = matcher.WithDeviceClass(d.deviceClass, false);
        if (!d.manufacturer.empty())
            matcher = matcher.WithManufacturer(d.manufacturer, false);
        if (!d.product.empty())
            matcher = matcher.WithProduct(d.product, false);
        if (!d.version.empty())
            matcher = matcher.WithVersion(d.version, false);
        return matcher;
    }

    std::string InputDeviceMatcher::ToString() const
    {
        if (empty())
            return "<empty>";
        std::string text;
        for (const Pattern& pattern : *m_Patterns)
        {
            const std::string value =
                pattern.expression != nullptr ? pattern.expressionText : JsonValue::FromAny(pattern.value).ToString();
            // The comma goes in only once there is text before it, as in
            // "interface=HID|USB,product=Pad.*".
            text += (text.empty() ? "" : ",") + pattern.key.ToString() + "=" + value;
        }
        return text;
    }

    bool operator==(const InputDeviceMatcher& a, const InputDeviceMatcher& b)
    {
        // Covers copies, which share one list, and two matchers that both have none.
        if (a.m_Patterns == b.m_Patterns)
            return true;
        if (a.m_Patterns == nullptr || b.m_Patterns == nullptr || a.m_Patterns->size() != b.m_Patterns->size())
            return false;
        for (const InputDeviceMatcher::Pattern& p : *a.m_Patterns)
        {
            // Looked up by key rather than by position, so matchers built from the same patterns
            // in a different order can be equal.
            const InputDeviceMatcher::Pattern* other = nullptr;
            for (const InputDeviceMatcher::Pattern& q : *b.m_Patterns)
                if (q.key == p.key)
                {
                    other = &q;
                    break;
                }
            if (other == nullptr)
                return false;
            // Expressions are equal only as the same object.
            if (p.expression != nullptr || other->expression != nullptr)
            {
                // Two matchers built separately from "Pad.*" differ, while copies of one matcher,
                // or matchers extended from it, share the expression object. A literal against an
                // expression also ends here, as one of the pointers is null.
                if (p.expression != other->expression)
                    return false;
                continue;
            }
            if (!(JsonValue::FromAny(p.value) == JsonValue::FromAny(other->value)))
                return false;
        }
        return true;
    }
} // namespace KolviEngine::InputSystem
