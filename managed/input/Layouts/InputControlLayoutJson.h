#pragma once
// The JSON records a layout is read from and written as: the whole layout (LayoutJson), one
// control object (ControlItemJson), the header a registration reads
// (LayoutJsonNameAndDescriptorOnly) and a device matcher (MatcherJson). Reading takes text from
// outside the package and keeps the limits of InputControlLayout.h (ArgumentException); writing
// is pretty-printed, keys in the records' order, and leaves out what a layout keeps only for
// itself (a control's state source, the layout's common usages and before-render setting).
// Thread of the input system.

#include "input/Devices/InputDeviceMatcher.h"
#include "input/Layouts/InputControlLayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem::Layouts
{
    struct MatcherJson
    {
        struct Capability
        {
            std::string path;
            std::string value;
        };
        std::string interface;
        std::vector<std::string> interfaces;
        std::string deviceClass;
        std::vector<std::string> deviceClasses;
        std::string manufacturer;
        std::vector<std::string> manufacturers;
        std::string product;
        std::vector<std::string> products;
        std::string version;
        std::vector<std::string> versions;
        std::vector<Capability> capabilities;

        // Every text may be a regular expression; capabilities come last.
        InputDeviceMatcher ToMatcher() const;
        // The first pattern of a property fills its single key, later ones its list.
        static MatcherJson FromMatcher(const InputDeviceMatcher& matcher);
        // A JSON object; "{}" for an empty matcher.
        std::string ToJson() const;
        // ArgumentException for text that is no JSON object or breaks the limits.
        static MatcherJson FromJson(std::string_view json);
    };

    struct ControlItemJson
    {
        std::string name;
        std::string layout;
        std::string variants;
        std::string usage;
        std::string alias;
        std::optional<std::string> useStateFrom;
        uint32_t offset = ControlItem::kInvalidOffset;
        uint32_t bit = ControlItem::kInvalidOffset;
        uint32_t sizeInBits = 0;
        std::string format;
        int32_t arraySize = 0;
        std::vector<std::string> usages;
        std::vector<std::string> aliases;
        std::string parameters;
        std::string processors;
        std::string displayName;
        std::string shortDisplayName;
        bool noisy = false;
        bool synthetic = false;
        std::optional<std::string> defaultState;
        std::optional<std::string> minValue;
        std::optional<std::string> maxValue;

        ControlItem ToLayout() const;
        static std::vector<ControlItemJson> FromControlItems(const std::vector<ControlItem>& items);
    };

    struct LayoutJson
    {
        std::string name;
        std::string extend;
        std::vector<std::string> extendMultiple;
        std::string format;
        std::string beforeRender;
        std::optional<std::vector<std::string>> commonUsages;
        std::string displayName;
        std::string description;
        std::string type;
        std::string variant;
        bool isGenericDeviceType = false;
        bool hiddenInUI = false;
        std::optional<std::vector<ControlItemJson>> controls;

        // InvalidOperationException for a control without name, a duplicate control or an
        // unknown "beforeRender" word; ArgumentException for a format text over four characters.
        std::shared_ptr<InputControlLayout> ToLayout() const;
        static LayoutJson FromLayout(const InputControlLayout& layout);
        static LayoutJson FromJson(std::string_view json);
        std::string ToJson() const;
    };

    struct LayoutJsonNameAndDescriptorOnly
    {
        std::string name;
        std::string extend;
        std::vector<std::string> extendMultiple;
        MatcherJson device;

        static LayoutJsonNameAndDescriptorOnly FromJson(std::string_view json);
    };

    // InvalidOperationException when `items` already holds a control of the item's name
    // (ignoring case) and variants.
    void ThrowIfControlItemIsDuplicate(const ControlItem& item, const std::vector<ControlItem>& items,
                                       const InternedString& layoutName);
} // namespace KolviEngine::InputSystem::Layouts
