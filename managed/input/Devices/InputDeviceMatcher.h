#pragma once
// What the platform reports about a device (interface, class, manufacturer, product, serial,
// version, a capabilities JSON text), and matchers: lists of patterns over those properties
// that rate how well a description fits a layout. Descriptions come from outside the
// package: their JSON is read within the 1 MB / 32-level limits (ArgumentException).
// Thread of the input system.

#include "input/Utilities/InternedString.h"
#include "input/Utilities/JsonParser.h"

#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    using Utilities::InternedString;

    struct InputDeviceDescription
    {
        std::string interfaceName;
        std::string deviceClass;
        std::string manufacturer;
        std::string product;
        std::string serial;
        std::string version;
        std::string capabilities;

        bool empty() const;
        std::string ToString() const;
        // Field by field ignoring case; an empty field equals only an empty one.
        friend bool operator==(const InputDeviceDescription& a, const InputDeviceDescription& b);
        friend bool operator!=(const InputDeviceDescription& a, const InputDeviceDescription& b) { return !(a == b); }
        // Of the fields as equality compares them (ignoring case), so equal descriptions hash alike.
        int32_t GetHashCode() const;

        // Keys "interface", "type", "product", "serial", "version", "manufacturer", "capabilities".
        std::string ToJson() const;
        static InputDeviceDescription FromJson(std::string_view json);
        // Not found: true exactly when `expected` is empty.
        static bool ComparePropertyToDeviceDescriptor(std::string_view path, std::string_view expected,
                                                      std::string_view capabilitiesJson);
    };

    class InputDeviceMatcher
    {
      public:
        static InternedString InterfaceKey();
        static InternedString DeviceClassKey();
        static InternedString ManufacturerKey();
        static InternedString ProductKey();
        static InternedString VersionKey();

        struct Pattern
        {
            InternedString key;
            // A plain text, a number or boolean of code, or a case-insensitive expression.
            Utilities::JsonAnyValue value;
            std::shared_ptr<const std::regex> expression;
            std::string expressionText;
        };

        bool empty() const { return m_Patterns == nullptr; }
        const std::vector<Pattern>& patterns() const;

        // A text that is not only letters, digits and white space, nor a number, becomes a
        // regular expression when `supportRegex`.
        InputDeviceMatcher WithInterface(std::string_view pattern, bool supportRegex = true) const;
        InputDeviceMatcher WithDeviceClass(std::string_view pattern, bool supportRegex = true) const;
        InputDeviceMatcher WithManufacturer(std::string_view pattern, bool supportRegex = true) const;
        InputDeviceMatcher WithProduct(std::string_view pattern, bool supportRegex = true) const;
        InputDeviceMatcher WithVersion(std::string_view pattern, bool supportRegex = true) const;
        InputDeviceMatcher WithCapability(std::string_view path, Utilities::JsonAnyValue value) const;
        InputDeviceMatcher With(const InternedString& key, std::string_view text, bool supportRegex) const;
        InputDeviceMatcher With(const InternedString& key, Utilities::JsonAnyValue value) const;

        // (patterns matched) / (filled fields of the description but serial); 0 when any
        // pattern fails or there are none.
        float MatchPercentage(const InputDeviceDescription& description) const;
        // A text pattern equals the text ignoring case; an expression is found anywhere in it;
        // a pattern of another kind (a number, a boolean) fits no text.
        static bool MatchSingleProperty(const Pattern& pattern, std::string_view text);
        static InputDeviceMatcher FromDeviceDescription(const InputDeviceDescription& description);
        std::string ToString() const;
        friend bool operator==(const InputDeviceMatcher& a, const InputDeviceMatcher& b);

      private:
        InputDeviceMatcher Append(Pattern pattern) const;
        std::shared_ptr<const std::vector<Pattern>> m_Patterns;
    };
} // namespace KolviEngine::InputSystem
