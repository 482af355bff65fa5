#pragma once
// Bindings tie an action to controls through a path, with interactions, processors and
// groups; a partly filled binding serves as a mask that selects others. Control schemes
// name device requirements and the binding group that belongs to them. Plain value records,
// held by maps and assets. Texts compare ignoring case; an empty text stands for "none".
// Thread of the input updates.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputControl;
    class InputDevice;

    namespace ActionText
    {
        bool EqualsIgnoringCase(std::string_view a, std::string_view b);
        // True when an element of one `separator`-separated list equals one of the other
        // (ignoring case); an empty list shares nothing.
        bool ListsHaveCommonElement(std::string_view first, std::string_view second, char separator);
        // A hash that folds ASCII case, as the equality it serves; 0 for an empty text.
        int32_t HashIgnoringCase(std::string_view text);
        // A new random identifier: 36 lower-case hexadecimal digits and hyphens (8-4-4-4-12).
        std::string NewId();
        // The digits of a written identifier with or without braces and hyphens, lower case;
        // none when the text is no identifier.
        std::optional<std::string> NormalizeId(std::string_view text);
        // A written identifier in the form NewId gives (8-4-4-4-12, lower case); none when the
        // text is no identifier.
        std::optional<std::string> StandardId(std::string_view text);
    } // namespace ActionText

    enum class MatchOptions : int32_t
    {
        None = 0,
        EmptyGroupsMatchAny = 1,
    };

    struct InputBinding
    {
        static constexpr int32_t kIsComposite = 4;
        static constexpr int32_t kIsPartOfComposite = 8;

        std::string name;
        std::string id;
        std::string path;
        std::string interactions;
        std::string processors;
        std::string groups;
        std::string action;
        int32_t m_Flags = 0;
        std::optional<std::string> overridePath;
        std::optional<std::string> overrideInteractions;
        std::optional<std::string> overrideProcessors;

        InputBinding() = default;
        explicit InputBinding(std::string path, std::string action = {}, std::string groups = {},
                              std::string processors = {}, std::string interactions = {}, std::string name = {});

        // The override when set (an empty override counts and wins), else the base text.
        const std::string& effectivePath() const { return overridePath ? *overridePath : path; }
        const std::string& effectiveInteractions() const
        {
            return overrideInteractions ? *overrideInteractions : interactions;
        }
        const std::string& effectiveProcessors() const { return overrideProcessors ? *overrideProcessors : processors; }
        bool isComposite() const { return (m_Flags & kIsComposite) != 0; }
        bool isPartOfComposite() const { return (m_Flags & kIsPartOfComposite) != 0; }
        void SetIsComposite(bool value) { m_Flags = value ? m_Flags | kIsComposite : m_Flags & ~kIsComposite; }
        void SetIsPartOfComposite(bool value)
        {
            m_Flags = value ? m_Flags | kIsPartOfComposite : m_Flags & ~kIsPartOfComposite;
        }
        bool isEmpty() const { return effectivePath().empty() && action.empty() && groups.empty(); }
        // Empty unless a composite: the name of its composite.
        std::string GetNameOfComposite() const;
        void GenerateId() { id = ActionText::NewId(); }

        static InputBinding MaskByGroup(std::string group);
        static InputBinding MaskByGroups(const std::vector<std::string>& groups);
        // This binding as a mask: its path, action and groups (each when set) must share an
        // element with the binding's; its id, when set, must be the binding's.
        bool Matches(const InputBinding& binding, MatchOptions options = MatchOptions::None) const;

        // Effective path, interactions and processors, groups and action, ignoring case.
        friend bool operator==(const InputBinding& a, const InputBinding& b);
        friend bool operator!=(const InputBinding& a, const InputBinding& b) { return !(a == b); }
        // Over the fields equality compares, letter case folded: equal bindings hash alike.
        int32_t GetHashCode() const;
        std::string ToString() const;
    };

    struct InputControlScheme
    {
        struct DeviceRequirement
        {
            static constexpr int32_t kIsOptional = 1;
            static constexpr int32_t kIsOR = 2;
            std::string controlPath;
            int32_t m_Flags = 0;
            bool isOptional() const { return (m_Flags & kIsOptional) != 0; }
            bool isOR() const { return (m_Flags & kIsOR) != 0; }
            bool isAND() const { return !isOR(); }
            void SetIsOptional(bool value) { m_Flags = value ? m_Flags | kIsOptional : m_Flags & ~kIsOptional; }
            void SetIsOR(bool value) { m_Flags = value ? m_Flags | kIsOR : m_Flags & ~kIsOR; }
            void SetIsAND(bool value) { SetIsOR(!value); }
            friend bool operator==(const DeviceRequirement& a, const DeviceRequirement& b)
            {
                return a.controlPath == b.controlPath && a.m_Flags == b.m_Flags;
            }
            int32_t GetHashCode() const;
            // The path and whether it is optional or required.
            std::string ToString() const;
        };

        std::string name;
        std::string bindingGroup;
        std::vector<DeviceRequirement> deviceRequirements;

        InputControlScheme() = default;
        // ArgumentNullException for an empty name. Without a group the group is the name
        // with its ';' removed.
        explicit InputControlScheme(std::string name, std::vector<DeviceRequirement> requirements = {},
                                    std::string bindingGroup = {});
        void SetNameAndBindingGroup(std::string name, std::string bindingGroup = {});
        // True when a requirement's path finds a control on the device; none: false.
        bool SupportsDevice(InputDevice& device) const;

        enum class MatchOutcome : int32_t
        {
            AllSatisfied = 0,
            MissingRequired = 1,
            MissingOptional = 2,
        };
        // How well a set of devices serves the scheme: one control per requirement (none
        // where it took none), an outcome and a score (higher is better).
        struct MatchResult
        {
            MatchOutcome m_Result = MatchOutcome::AllSatisfied;
            float m_Score = 0.0f;
            std::vector<InputControl*> m_Controls;
            std::vector<DeviceRequirement> m_Requirements;

            bool isSuccessfulMatch() const { return m_Result != MatchOutcome::MissingRequired; }
            bool hasMissingRequiredDevices() const { return m_Result == MatchOutcome::MissingRequired; }
            bool hasMissingOptionalDevices() const { return m_Result == MatchOutcome::MissingOptional; }
            float score() const { return m_Score; }
            // The devices of the controls taken, first seen first; none for an unsuccessful match.
            std::vector<InputDevice*> devices() const;

            // What one requirement took; valid while its result lives.
            struct Match
            {
                int32_t m_RequirementIndex = 0;
                const std::vector<DeviceRequirement>* m_Requirements = nullptr;
                const std::vector<InputControl*>* m_Controls = nullptr;

                // None where the requirement took nothing.
                InputControl* control() const { return (*m_Controls)[size_t(m_RequirementIndex)]; }
                InputDevice* device() const;
                int32_t requirementIndex() const { return m_RequirementIndex; }
                const DeviceRequirement& requirement() const { return (*m_Requirements)[size_t(m_RequirementIndex)]; }
                bool isOptional() const { return requirement().isOptional(); }
            };
            int32_t count() const { return int32_t(m_Requirements.size()); }
            // ArgumentOutOfRangeException for an index outside the scheme's requirements.
            Match operator[](int32_t index) const;

            // Every requirement's match in order: MoveNext before the first Current; false
            // past the last (at once for no requirements). Valid while its result lives.
            class Enumerator
            {
              public:
                explicit Enumerator(const MatchResult& result) : m_Result(&result) {}
                bool MoveNext() { return ++m_Index < m_Result->count(); }
                void Reset() { m_Index = -1; }
                // InvalidOperationException before the first step and past the last.
                Match Current() const;

              private:
                const MatchResult* m_Result;
                int32_t m_Index = -1;
            };
            Enumerator GetEnumerator() const { return Enumerator(*this); }
        };
        // A collection as the search reads it: a count and the element at an index, through
        // the list's own reads (and their errors). Made over any list with Count() or size()
        // and an indexer: a vector, a ReadOnlyArrayView, a PackedControlList, a SingleOrList.
        template <class T> struct Source
        {
            using At = T (*)(const void* list, int32_t index);
            // Not an aggregate, so a braced list of devices goes to the vector forms.
            Source(const void* list, int32_t count, At at) : list(list), count(count), at(at) {}

            const void* list;
            int32_t count;
            At at;

            T operator[](int32_t index) const { return at(list, index); }
            template <class TList> static int32_t CountOf(const TList& elements)
            {
                if constexpr (requires { elements.Count(); })
                    return int32_t(elements.Count());
                else
                    return int32_t(elements.size());
            }
        };
        using DeviceSource = Source<InputDevice*>;
        using SchemeSource = Source<const InputControlScheme*>;
        template <class TDevices> static DeviceSource DevicesOf(const TDevices& devices)
        {
            return {&devices, DeviceSource::CountOf(devices), [](const void* list, int32_t index) -> InputDevice* {
                        return (*static_cast<const TDevices*>(list))[index];
                    }};
        }
        // The schemes stay where the collection keeps them: the search hands out their address.
        template <class TSchemes> static SchemeSource SchemesOf(const TSchemes& schemes)
        {
            return {&schemes, SchemeSource::CountOf(schemes),
                    [](const void* list, int32_t index) -> const InputControlScheme*
                    { return &(*static_cast<const TSchemes*>(list))[index]; }};
        }

        // Each requirement takes the first device, in list order, that has a control for its
        // path no earlier requirement took; a favoured device is tried first (the list's
        // first device then takes its place). Alternatives ("OR" requirements) after one that
        // matched take nothing. A control scores 2 on a device of the path's layout, 1 +
        // 1 / (d + 1) on one d base steps away, 1 without a layout in the path or for
        // unrelated layouts; a requirement without a path scores 1. No requirements: all
        // satisfied with 0.5. A failure reading the devices passes on.
        MatchResult PickDevicesFrom(const DeviceSource& devices, InputDevice* favoredDevice = nullptr) const;
        MatchResult PickDevicesFrom(const std::vector<InputDevice*>& devices,
                                    InputDevice* favoredDevice = nullptr) const
        {
            return PickDevicesFrom(DevicesOf(devices), favoredDevice);
        }
        template <class TDevices>
        MatchResult PickDevicesFrom(const TDevices& devices, InputDevice* favoredDevice = nullptr) const
        {
            return PickDevicesFrom(DevicesOf(devices), favoredDevice);
        }
        // The scheme whose match scores highest (ties keep the earlier one); unsuccessful
        // matches only when allowed and scoring above 0; with `mustIncludeDevice`, only
        // matches that use it. False, with no scheme and an empty match, when none fits.
        static bool FindControlSchemeForDevices(const DeviceSource& devices, const SchemeSource& schemes,
                                                const InputControlScheme*& scheme, MatchResult& match,
                                                InputDevice* mustIncludeDevice = nullptr,
                                                bool allowIncompleteMatch = false);
        static bool FindControlSchemeForDevices(const std::vector<InputDevice*>& devices,
                                                const std::vector<InputControlScheme>& schemes,
                                                const InputControlScheme*& scheme, MatchResult& match,
                                                InputDevice* mustIncludeDevice = nullptr,
                                                bool allowIncompleteMatch = false)
        {
            return FindControlSchemeForDevices(DevicesOf(devices), SchemesOf(schemes), scheme, match, mustIncludeDevice,
                                               allowIncompleteMatch);
        }
        template <class TDevices, class TSchemes>
        static bool FindControlSchemeForDevices(const TDevices& devices, const TSchemes& schemes,
                                                const InputControlScheme*& scheme, MatchResult& match,
                                                InputDevice* mustIncludeDevice = nullptr,
                                                bool allowIncompleteMatch = false)
        {
            return FindControlSchemeForDevices(DevicesOf(devices), SchemesOf(schemes), scheme, match, mustIncludeDevice,
                                               allowIncompleteMatch);
        }
        // The scheme only; none when no scheme fits.
        static const InputControlScheme* FindSchemeForDevices(const DeviceSource& devices, const SchemeSource& schemes,
                                                              InputDevice* mustIncludeDevice = nullptr,
                                                              bool allowIncompleteMatch = false);
        static const InputControlScheme* FindSchemeForDevices(const std::vector<InputDevice*>& devices,
                                                              const std::vector<InputControlScheme>& schemes,
                                                              InputDevice* mustIncludeDevice = nullptr,
                                                              bool allowIncompleteMatch = false)
        {
            return FindSchemeForDevices(DevicesOf(devices), SchemesOf(schemes), mustIncludeDevice,
                                        allowIncompleteMatch);
        }
        template <class TDevices, class TSchemes>
        static const InputControlScheme* FindSchemeForDevices(const TDevices& devices, const TSchemes& schemes,
                                                              InputDevice* mustIncludeDevice = nullptr,
                                                              bool allowIncompleteMatch = false)
        {
            return FindSchemeForDevices(DevicesOf(devices), SchemesOf(schemes), mustIncludeDevice,
                                        allowIncompleteMatch);
        }
        // The device alone, as a one-element collection.
        static const InputControlScheme* FindSchemeForDevice(InputDevice& device,
                                                             const std::vector<InputControlScheme>& schemes);
        friend bool operator==(const InputControlScheme& a, const InputControlScheme& b);
        friend bool operator!=(const InputControlScheme& a, const InputControlScheme& b) { return !(a == b); }
        // Name and group, case folded, and the number of requirements: equal schemes hash alike
        // (their requirements may stand in any order).
        int32_t GetHashCode() const;
        std::string ToString() const;
    };
} // namespace KolviEngine::InputSystem

template <> struct std::hash<KolviEngine::InputSystem::InputBinding>
{
    size_t operator()(const KolviEngine::InputSystem::InputBinding& binding) const
    {
        return size_t(uint32_t(binding.GetHashCode()));
    }
};
template <> struct std::hash<KolviEngine::InputSystem::InputControlScheme>
{
    size_t operator()(const KolviEngine::InputSystem::InputControlScheme& scheme) const
    {
        return size_t(uint32_t(scheme.GetHashCode()));
    }
};
template <> struct std::hash<KolviEngine::InputSystem::InputControlScheme::DeviceRequirement>
{
    size_t operator()(const KolviEngine::InputSystem::InputControlScheme::DeviceRequirement& requirement) const
    {
        return size_t(uint32_t(requirement.GetHashCode()));
    }
};
