#pragma once
// Control layouts: the named description of one kind of control or device (its class, its
// child control items with their state placement, names, usages, aliases, parameters and
// processors). Layouts come from JSON text or from a builder callback that puts one together
// with LayoutBuilder; the collection (InputControlLayoutCollection) loads one by name, merges
// it with its base chain and the overrides registered against it, and caches the result.
//
// JSON layouts come from outside the package: a text over 1 MB, more than 4096 controls or
// values nested deeper than 32 levels are refused (ArgumentException), before anything is
// built. Thread of the input system.

#include "input/Devices/InputDeviceMatcher.h"
#include "input/Utilities/FourCC.h"
#include "input/Utilities/InternedString.h"
#include "input/Utilities/NameAndParameters.h"
#include "input/Utilities/PrimitiveValue.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputControl;
}

namespace KolviEngine::InputSystem::Layouts
{
    using Utilities::FourCC;
    using Utilities::InternedString;
    using Utilities::NameAndParameters;
    using Utilities::NamedValue;
    using Utilities::PrimitiveValue;

    class InputControlLayoutCollection;
    struct InputTypeDescription;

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
        // The described class of a layout derived from one (or merged from such a base under
        // the same class); null otherwise.
        const InputTypeDescription* type = nullptr;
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
        // Its class is the device class or derives from it (by its description, else by the
        // class registered under its type name); false for a layout of no class.
        bool isDeviceLayout() const;
        bool isControlLayout() const { return !isDeviceLayout(); }
        // The value type argument of the typed control base its described class derives from;
        // null for devices, untyped controls and layouts of no described class.
        const InputTypeDescription* valueType() const;

        // The first item named `path` ignoring case; KeyNotFoundException otherwise.
        const ControlItem& operator[](std::string_view path) const;
        const ControlItem* FindControl(const InternedString& path) const;
        // "touch3" finds the array item "touch" with index 3; an exact name wins with index -1.
        const ControlItem* FindControlIncludingArrayElements(std::string_view path, int32_t& arrayIndex) const;

        // Reads a layout from JSON (see the limits above). InvalidOperationException for a
        // control without name, a duplicate control or an unknown "beforeRender" word.
        static std::shared_ptr<InputControlLayout> FromJson(std::string_view json);
        // Derives a layout from a described class (see InputTypeDescription.h): the items of
        // its layout attribute's state record, else of its own members. Layouts an item names
        // are looked up in `layouts`. InvalidOperationException for two items of one name and
        // variant.
        static std::shared_ptr<InputControlLayout> FromType(std::string_view name, const InputTypeDescription& type,
                                                            const InputControlLayoutCollection& layouts);
        // The layout as pretty-printed JSON text that FromJson reads back (without the items'
        // state sources, the common usages and the before-render setting).
        std::string ToJson() const;
        // The name, the base layouts and the "device" matcher of a layout text.
        static void ParseHeaderFromJson(std::string_view json, InternedString& name,
                                        std::vector<InternedString>& baseLayouts, InputDeviceMatcher& matcher);
        // Merges `base` into this layout in place.
        void MergeLayout(const InputControlLayout& base);

        static bool VariantsMatch(const InternedString& expected, const InternedString& actual);
    };

    class LayoutBuilder;

    namespace TypeHelpers
    {
        // The class's own name, without its namespaces and template arguments ("Gamepad" for
        // KolviEngine::InputSystem::Gamepad): the name a class is registered under.
        std::string SimpleClassName(const std::type_info& type);
        // A value type as messages name it: the short name of a number or character type
        // ("int", "float", "char", "byte", "short", "long", "double", "uint", "sbyte", "ushort",
        // "ulong"), else the class's own name as above ("bool", "Vector2").
        std::string GetNiceTypeName(const std::type_info& type);
        // One of the eight integer codes, signed and unsigned 8 to 64 bits.
        constexpr bool IsInt(Utilities::TypeCode code)
        {
            return code >= Utilities::TypeCode::SByte && code <= Utilities::TypeCode::UInt64;
        }
    } // namespace TypeHelpers

    // One control item of a LayoutBuilder: every call writes into that item and returns the
    // same builder, so calls chain. Valid while its LayoutBuilder lives.
    class ControlBuilder
    {
      public:
        ControlBuilder(LayoutBuilder& builder, int32_t index) : m_Builder(&builder), m_Index(index) {}
        LayoutBuilder& builder() const { return *m_Builder; }
        int32_t index() const { return m_Index; }

        ControlBuilder WithDisplayName(std::string_view displayName) const;
        // ArgumentException for an empty name.
        ControlBuilder WithLayout(std::string_view layout) const;
        ControlBuilder WithFormat(FourCC format) const;
        ControlBuilder WithByteOffset(uint32_t offset) const;
        ControlBuilder WithBitOffset(uint32_t bit) const;
        ControlBuilder IsSynthetic(bool value) const;
        ControlBuilder IsNoisy(bool value) const;
        ControlBuilder WithSizeInBits(uint32_t sizeInBits) const;
        // Nothing for none; ArgumentException naming the first empty usage.
        ControlBuilder WithUsages(const std::vector<InternedString>& usages) const;
        ControlBuilder WithUsages(std::initializer_list<std::string_view> usages) const;
        // Nothing for an empty text; otherwise parsed as in layout JSON.
        ControlBuilder WithParameters(std::string_view parameters) const;
        ControlBuilder WithProcessors(std::string_view processors) const;
        ControlBuilder WithDefaultState(PrimitiveValue value) const;
        ControlBuilder UsingStateFrom(std::string_view path) const;
        ControlBuilder AsArrayOfControlsWithSize(int32_t arraySize) const;

      private:
        ControlItem& item() const;
        LayoutBuilder* m_Builder;
        int32_t m_Index;
    };

    // Puts a layout together in code, for a layout builder callback. Build gives a layout of
    // the builder's class, else of the plain device class unless it extends a layout.
    class LayoutBuilder
    {
      public:
        std::string name;
        std::string displayName;
        std::string type;
        FourCC stateFormat;
        int32_t stateSizeInBytes = 0;
        std::string extendsLayout;
        TriState updateBeforeRender = TriState::Unset;

        LayoutBuilder& WithName(std::string_view value);
        LayoutBuilder& WithDisplayName(std::string_view value);
        LayoutBuilder& WithType(std::string_view value);
        // The class T, by the name it is registered under.
        template <class T> LayoutBuilder& WithType() { return WithType(TypeHelpers::SimpleClassName(typeid(T))); }
        LayoutBuilder& WithFormat(FourCC format);
        // ArgumentException for a text of no or more than four characters.
        LayoutBuilder& WithFormat(std::string_view format);
        LayoutBuilder& WithSizeInBytes(int32_t sizeInBytes);
        LayoutBuilder& Extend(std::string_view baseLayoutName);

        // ArgumentException for an empty name. The item array grows by 10 slots when full.
        ControlBuilder AddControl(std::string_view name);
        const ControlItem* controls() const { return m_Controls.data(); }
        int32_t controlCount() const { return m_ControlCount; }
        int32_t controlCapacity() const { return int32_t(m_Controls.size()); }
        std::shared_ptr<InputControlLayout> Build() const;

      private:
        friend class ControlBuilder;
        std::vector<ControlItem> m_Controls;
        int32_t m_ControlCount = 0;
    };

    // The registry of every layout the input system knows, by JSON text or by a builder
    // callback, with the one base of each layout, the override layouts registered against a
    // layout and the device matchers; and the cache of merged layouts. Loading a layout
    // merges it with its base chain, then applies its overrides in registration order (each
    // merged fresh, never cached under its own name). Every registration empties the cache;
    // otherwise the cache lives while someone holds a CacheRefInstance and until the last
    // goes (the device builder holds one for a build, so each distinct layout of a device is
    // merged once).
    class InputControlLayoutCollection
    {
      public:
        // Null when the callback has nothing to build (InvalidOperationException on load).
        using LayoutBuilderCallback = std::function<std::shared_ptr<InputControlLayout>()>;
        struct LayoutMatcher
        {
            InternedString layoutName;
            InputDeviceMatcher deviceMatcher;
        };

        // Reads the header (name, bases, the "device" matcher) of `json`: the name given or
        // else the text's (ArgumentException without either; ArgumentNullException for an empty
        // text). A layout extends at most one layout (NotSupportedException); an override names
        // the layouts it overrides (ArgumentException for none). A non-empty matcher is added.
        InternedString RegisterLayout(std::string_view json, std::string_view name = {}, bool isOverride = false);
        InternedString RegisterLayoutOverride(std::string_view json, std::string_view name = {})
        {
            return RegisterLayout(json, name, true);
        }
        // A layout derived from a described class when it loads (InputControlLayout::FromType),
        // under `name` or else the class's name, based on the layout registered for its nearest
        // base class (none when no base class has one). The description must outlive the
        // collection.
        InternedString RegisterLayout(const InputTypeDescription& type, std::string_view name = {});
        // The first name registered for exactly this class; empty for none.
        InternedString TryFindLayoutForType(const InputTypeDescription& type) const;
        // The first name registered for a description of exactly this C++ class; empty for none.
        InternedString FindLayoutForClass(const std::type_info& type) const;
        template <class T> InternedString FindLayoutForClass() const { return FindLayoutForClass(typeid(T)); }
        // The class of a layout registered by class; a JSON layout continues with its base, and
        // one without base is a plain device. Null for a builder layout or an unknown name.
        const InputTypeDescription* GetControlTypeForLayout(const InternedString& name) const;
        // The layout's class reads values that `valueType` can hold; false for a layout of no
        // typed control class.
        bool ValueTypeIsAssignableFrom(const InternedString& name, const InputTypeDescription& valueType) const;
        // ArgumentNullException for no callback or an empty name.
        void RegisterLayoutBuilder(LayoutBuilderCallback builder, std::string_view name,
                                   std::string_view baseLayout = {});
        // A generated layout given as JSON: `build` writes its text the first time the layout
        // loads, and the text is kept (ArgumentException for no name or no function).
        void RegisterLayoutBuilder(const InternedString& name, const InternedString& baseLayout,
                                   std::function<std::string()> build);
        // The JSON text of a layout: the text it was registered with, a generated one's (built
        // now if it was not yet), or a layout built in code as it writes itself; empty for a
        // name registered nowhere.
        std::string LoadLayout(const InternedString& name);
        // Nothing when an equal matcher is registered already (for whichever layout).
        void AddMatcher(const InternedString& layoutName, const InputDeviceMatcher& matcher);
        const std::vector<LayoutMatcher>& layoutMatchers() const { return m_LayoutMatchers; }
        // The best matcher's registered layout; builder layouts count one less. Ties go to the
        // earliest matcher; empty when none fits.
        InternedString TryFindMatchingLayout(const InputDeviceDescription& description) const;

        bool HasLayout(const InternedString& name) const;
        // The name leaves the JSON, builder and base tables; overrides, matchers and the cache
        // stay.
        void RemoveLayout(const InternedString& name);
        // The registered names as registered: layouts registered by class, JSON layouts, then
        // layouts built in code.
        std::vector<InternedString> layoutNames() const;
        bool IsGeneratedLayout(const InternedString& name) const;
        bool IsOverride(const InternedString& name) const;
        InternedString GetBaseLayoutName(const InternedString& name) const;
        // A step of the child's base chain reaches the parent (the child itself does not count;
        // a broken chain that loops ends the walk).
        bool IsBasedOn(const InternedString& parent, const InternedString& child) const;
        // The top of the base chain (the name itself without a base).
        InternedString GetRootLayoutName(const InternedString& name) const;
        // How many base steps lie between two layouts when one is the other (0) or extends
        // it; false (distance 0) when they are unrelated.
        bool ComputeDistanceInInheritanceHierarchy(const InternedString& first, const InternedString& second,
                                                   int32_t& distance) const;
        std::optional<int32_t> ComputeInheritanceDistance(const InternedString& first,
                                                          const InternedString& second) const;
        // The layout up the base chain of the control's device that first declares the device's
        // child holding the control: the device's own layout when no base declares it, the
        // device itself for the device. LayoutNotFoundException for a missing base.
        InternedString FindLayoutThatIntroducesControl(const InputControl& control);
        // Whether a load goes through the cache (device builds: each layout merged once) or
        // builds a layout of its own (a caller that may change what it is given).
        enum class LayoutCacheUse : int32_t
        {
            Cached = 0,
            Fresh = 1,
        };
        // The merged layout, from the cache when it holds it (Fresh: neither read nor filled).
        // LayoutNotFoundException for a missing base; InvalidOperationException when the base
        // chain comes back to a layout it is loading, or a builder builds nothing. Null when the
        // name is registered nowhere.
        std::shared_ptr<InputControlLayout> TryLoadLayout(const InternedString& name,
                                                          LayoutCacheUse cacheUse = LayoutCacheUse::Cached);
        // As TryLoadLayout; LayoutNotFoundException for an unknown name when `throwIfNotFound`.
        std::shared_ptr<InputControlLayout> FindOrLoadLayout(const InternedString& name, bool throwIfNotFound = true);
        void ClearCache() { m_Cache.clear(); }
        int32_t layoutCount() const
        {
            // A base layout with overrides counts once more: its overrides' entry.
            return int32_t(m_LayoutStrings.size() + m_LayoutBuilders.size() + m_LayoutTypes.size() +
                           m_LayoutOverrides.size());
        }

        // Keeps the cache alive while it lives; move-only, and gives its hold back once.
        class CacheRefInstance
        {
          public:
            CacheRefInstance() = default;
            explicit CacheRefInstance(InputControlLayoutCollection* collection) : m_Collection(collection) {}
            CacheRefInstance(CacheRefInstance&& other) noexcept : m_Collection(other.m_Collection)
            {
                other.m_Collection = nullptr;
            }
            CacheRefInstance& operator=(CacheRefInstance&& other) noexcept;
            ~CacheRefInstance() { Dispose(); }
            bool valid() const { return m_Collection != nullptr; }
            void Dispose();

          private:
            InputControlLayoutCollection* m_Collection = nullptr;
        };
        CacheRefInstance CacheRef();
        int32_t cacheRefCount() const { return m_CacheRefCount; }
        bool isCached(const InternedString& name) const;

      private:
        std::shared_ptr<InputControlLayout> Load(const InternedString& name, bool useCache,
                                                 std::vector<InternedString>& loading);
        std::shared_ptr<InputControlLayout> ConstructLayoutInstance(const InternedString& name) const;
        void PostRegistration(const InternedString& name, const std::vector<InternedString>& bases, bool isOverride);

        std::vector<std::pair<InternedString, const InputTypeDescription*>> m_LayoutTypes;
        std::vector<std::pair<InternedString, std::string>> m_LayoutStrings;
        std::vector<std::pair<InternedString, LayoutBuilderCallback>> m_LayoutBuilders;
        struct GeneratedText
        {
            std::function<std::string()> build;
            std::string json;
        };
        // The builders of m_LayoutBuilders that write JSON, with the text once written.
        std::vector<std::pair<InternedString, std::shared_ptr<GeneratedText>>> m_GeneratedTexts;
        std::vector<std::pair<InternedString, InternedString>> m_BaseLayoutTable;
        std::vector<std::pair<InternedString, std::vector<InternedString>>> m_LayoutOverrides;
        std::vector<InternedString> m_LayoutOverrideNames;
        std::vector<LayoutMatcher> m_LayoutMatchers;
        std::vector<std::pair<InternedString, std::shared_ptr<InputControlLayout>>> m_Cache;
        int32_t m_CacheRefCount = 0;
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
