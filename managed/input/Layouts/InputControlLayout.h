#pragma once
// Control layouts: the named description of one kind of control or device (its class, its
// child control items with their state placement, names, usages, aliases, parameters and
// processors). Layouts come from JSON text here; the collection (InputControlLayoutCollection)
// loads one by name, merges it with its base chain and caches the result.
//
// JSON layouts come from outside the package: a text over 1 MB, more than 4096 controls or
// values nested deeper than 32 levels are refused (ArgumentException), before anything is
// built. Thread of the input system.

#include "input/Utilities/FourCC.h"
#include "input/Utilities/InternedString.h"
#include "input/Utilities/NameAndParameters.h"
#include "input/Utilities/PrimitiveValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem::Layouts
{
    using Utilities::FourCC;
    using Utilities::InternedString;
    using Utilities::NameAndParameters;
    using Utilities::NamedValue;
    using Utilities::PrimitiveValue;

    enum class TriState : uint8_t
    {
        Unset,
        False,
        True,
    };

    struct ControlItem
    {
        enum Flags : uint32_t
        {
            kModifiesExistingControl = 1u << 0,
            kIsNoisy = 1u << 1,
            kIsSynthetic = 1u << 2,
            kIsDefinedInThisLayout = 1u << 3,
        };
        static constexpr uint32_t kInvalidOffset = 0xFFFFFFFFu;

        InternedString name;
        InternedString layout;
        InternedString variants;
        std::optional<std::string> useStateFrom;
        std::string displayName;
        std::string shortDisplayName;
        std::vector<InternedString> usages;
        std::vector<InternedString> aliases;
        std::vector<NamedValue> parameters;
        std::vector<NameAndParameters> processors;
        uint32_t offset = kInvalidOffset;
        uint32_t bit = kInvalidOffset;
        uint32_t sizeInBits = 0;
        FourCC format;
        uint32_t flags = 0;
        int32_t arraySize = 0;
        PrimitiveValue defaultState;
        PrimitiveValue minValue;
        PrimitiveValue maxValue;

        bool isModifyingExistingControl() const { return (flags & kModifiesExistingControl) != 0; }
        bool isDefinedInThisLayout() const { return (flags & kIsDefinedInThisLayout) != 0; }
        bool isArray() const { return arraySize != 0; }
        // The derived item (this) wins field by field over its base item.
        static ControlItem Merge(const ControlItem& item, const ControlItem& baseItem);
    };

    class InputControlLayout
    {
      public:
        enum Flags : uint32_t
        {
            kIsGenericDeviceType = 1u << 0,
            kHiddenInUI = 1u << 1,
            kIsOverride = 1u << 2,
        };
        // The class name a layout without type and without base gets.
        static constexpr const char* kDeviceTypeName = "InputDevice";
        static InternedString DefaultVariant();
        static constexpr char kVariantSeparator = ';';
        static constexpr size_t kMaxJsonBytes = 1024 * 1024;
        static constexpr size_t kMaxControls = 4096;
        static constexpr int kMaxJsonDepth = 32;

        InternedString name;
        std::string typeName; // the control or device class; empty until merged with a base
        InternedString variants;
        FourCC stateFormat;
        int32_t stateSizeInBytes = 0;
        TriState updateBeforeRender = TriState::Unset;
        std::vector<InternedString> baseLayouts;
        std::vector<InternedString> appliedOverrides;
        std::vector<InternedString> commonUsages;
        // Absent (null) when the layout has no item array; shared with a base that lent it.
        std::shared_ptr<std::vector<ControlItem>> controls;
        std::string storedDisplayName;
        std::string description;
        uint32_t flags = 0;

        std::string displayName() const { return storedDisplayName.empty() ? name.ToString() : storedDisplayName; }
        bool isDeviceLayout() const { return typeName == kDeviceTypeName; }

        // The first item named `path` ignoring case; KeyNotFound (std::out_of_range) otherwise.
        const ControlItem& operator[](std::string_view path) const;
        const ControlItem* FindControl(const InternedString& path) const;
        // "touch3" finds the array item "touch" with index 3; an exact name wins with index -1.
        const ControlItem* FindControlIncludingArrayElements(std::string_view path, int32_t& arrayIndex) const;

        // Reads a layout from JSON (see the limits above). InvalidOperationException for a
        // control without name, a duplicate control or an unknown "beforeRender" word.
        static std::shared_ptr<InputControlLayout> FromJson(std::string_view json);
        // Merges `base` into this layout in place.
        void MergeLayout(const InputControlLayout& base);

        static bool VariantsMatch(const InternedString& expected, const InternedString& actual);
    };

    // The registry of JSON layouts by name with their one base layout, and the cache of
    // merged layouts.
    class InputControlLayoutCollection
    {
      public:
        // Reads the header (name and base) of `json`; NotSupportedException for more than one
        // base. Empties the cache.
        InternedString RegisterLayout(std::string_view json);
        // A generated layout: `build` makes its JSON the first time it is loaded (its base is
        // known up front). Replaces a layout of that name; empties the cache.
        void RegisterLayoutBuilder(const InternedString& name, const InternedString& baseLayout,
                                   std::function<std::string()> build);
        bool IsGeneratedLayout(const InternedString& name) const;
        // The JSON text a layout was registered with (a generated one's, built now if it was
        // not yet); empty for a name registered nowhere.
        std::string LoadLayout(const InternedString& name);
        bool HasLayout(const InternedString& name) const;
        InternedString GetBaseLayoutName(const InternedString& name) const;
        // How many base steps lie between two layouts when one is the other (0) or extends
        // it; none when they are unrelated.
        std::optional<int32_t> ComputeInheritanceDistance(const InternedString& first,
                                                          const InternedString& second) const;
        // The merged layout, from the cache when it holds it. LayoutNotFoundException for a
        // missing base; InvalidOperationException when the base chain comes back to a layout
        // it is loading. Null when the name is registered nowhere.
        std::shared_ptr<InputControlLayout> TryLoadLayout(const InternedString& name);
        // As TryLoadLayout, but LayoutNotFoundException for an unknown name.
        std::shared_ptr<InputControlLayout> FindOrLoadLayout(const InternedString& name);
        void ClearCache() { m_Cache.clear(); }
        int32_t layoutCount() const { return int32_t(m_Layouts.size()); }

      private:
        std::shared_ptr<InputControlLayout> Load(const InternedString& name, std::vector<InternedString>& loading);

        struct Entry
        {
            InternedString name;
            std::string json;
            InternedString baseLayout;
            std::function<std::string()> builder;
        };
        std::vector<Entry> m_Layouts;
        std::vector<std::pair<InternedString, std::shared_ptr<InputControlLayout>>> m_Cache;
    };

    // A layout that is registered nowhere.
    class LayoutNotFoundException : public std::runtime_error
    {
      public:
        explicit LayoutNotFoundException(const std::string& layout, const std::string& message = {})
            : std::runtime_error(message.empty() ? "Cannot find control layout '" + layout + "'" : message),
              m_Layout(layout)
        {
        }
        const std::string& layout() const { return m_Layout; }

      private:
        std::string m_Layout;
    };
} // namespace KolviEngine::InputSystem::Layouts
