/*
 * Overrides bindings at run time, turns bindings into display text, and runs an interactive
 * rebinding that listens for device input and binds the control it picks. The override functions
 * put a record's override fields on bindings of a map and ask that map to resolve again; the
 * action overloads go through the action's map. An interactive rebinding is configured first.
 * Start then hooks listeners on the input manager, OnEvent collects scored candidates, and
 * OnComplete applies the best one through the same override functions, an added binding or a
 * callback. Completing or cancelling drops the candidates and the listeners but keeps the settings
 * for another Start.
 */
#include "input/Actions/InputActionRebinding.h"

#include "input/Actions/InputActionSetup.h"
#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControlExtensions.h"
#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/NameAndParameters.h"
#include "input/Utilities/StringHelpers.h"

#include <algorithm>
#include <cmath>

namespace KolviEngine::InputSystem
{
    using ActionText::EqualsIgnoringCase;

    namespace
    {
        // The bindings of the action's map that belong to the action, by map index.
        std::vector<int32_t> ActionBindingIndices(InputAction& action)
        {
            const std::vector<InputBinding> own = action.bindings();
            // A standalone action, or one without a map, has no foreign bindings to step over, so
            // its indices are simply 0, 1, 2 and so on.
            InputActionMap* map = action.isStandalone() ? nullptr : action.actionMap();
            std::vector<int32_t> indices;
            if (map == nullptr)
            {
                for (size_t i = 0; i < own.size(); ++i)
                    indices.push_back(int32_t(i));
                return indices;
            }
            // The map's own rule: each binding by its own action text.
            const std::vector<InputBinding>& all = map->bindings();
            // The result is in rising map order, which both index conversions below rely on. If
            // the map's bindings belong to A, B, A, A, the list for A is 0, 2, 3.
            for (size_t i = 0; i < all.size(); ++i)
                if (map->FindAction(all[i].action) == &action)
                    indices.push_back(int32_t(i));
            return indices;
        }

        // Copies all three fields, unset ones included. A record that sets just overrideProcessors
        // therefore also wipes an earlier overridePath, and a record with no overrides works as a
        // removal. The Remove functions are built on this.
        void CopyOverrides(InputBinding& binding, const InputBinding& from)
        {
            binding.overridePath = from.overridePath;
            binding.overrideInteractions = from.overrideInteractions;
            binding.overrideProcessors = from.overrideProcessors;
        }

        // Marked noreturn, so callers can index straight after the check without a return of their
        // own.
        [[noreturn]] void ThrowBindingIndex(int32_t index, const std::string& owner, size_t count)
        {
            throw ArgumentOutOfRangeException("binding index " + std::to_string(index) + " is outside the " +
                                              std::to_string(count) + " bindings of " + owner);
        }

        // The first resolved control of the map binding (none when it resolved to none).
        InputControl* FirstResolvedControl(InputActionMap& map, int32_t mapBindingIndex)
        {
            // Resolving comes before reading the state, because the control ranges used below are
            // filled by it.
            map.EnsureResolved();
            InputActionState* state = map.state();
            if (state == nullptr)
                return nullptr;
            // Binding states are indexed across the whole state, not per map, so the map's start
            // is added. With a map starting at 4, its binding 2 is state binding 6.
            const size_t index = size_t(state->FetchMapIndices(map).bindingStartIndex + mapBindingIndex);
            if (index >= state->bindingStates.size())
                return nullptr;
            const BindingState& binding = state->bindingStates[index];
            return binding.controlCount > 0 ? state->controls[size_t(binding.controlStartIndex)] : nullptr;
        }
    } // namespace

    // ---- Overrides ----

    int32_t InputActionRebinding::ApplyBindingOverride(InputActionMap& map, const InputBinding& bindingOverride)
    {
        // Applies the record to each binding of the map that it matches. The record's path, groups
        // and action serve as the filter and its override fields as the new values; the count of
        // matched bindings is returned.
        int32_t changed = 0;
        for (InputBinding& binding : map.m_Bindings)
            if (bindingOverride.Matches(binding))
            {
                CopyOverrides(binding, bindingOverride);
                ++changed;
            }
        // When nothing matched, no binding was touched, so the map is spared another resolve.
        if (changed > 0)
            map.RequestResolve();
        return changed;
    }

    // Takes the record by value because its action field is overwritten with this action's name.
    // That keeps the override from reaching bindings of other actions in the same map, whatever
    // action the caller had put there.
    void InputActionRebinding::ApplyBindingOverride(InputAction& action, InputBinding bindingOverride)
    {
        bindingOverride.action = action.name();
        ApplyBindingOverride(action.EnsureMap(), bindingOverride);
    }

    void InputActionRebinding::ApplyBindingOverride(InputAction& action, std::string newPath, std::string group,
                                                    std::string path)
    {
        // The path and group here describe the bindings to look for, while newPath is what they
        // get.
        InputBinding record;
        record.path = std::move(path);
        record.groups = std::move(group);
        record.overridePath = std::move(newPath);
        ApplyBindingOverride(action, std::move(record));
    }

    // The index counts bindings of the map, not of one action. No matching takes place: the
    // binding at that place gets the overrides whatever path or groups the record holds.
    void InputActionRebinding::ApplyBindingOverride(InputActionMap& map, int32_t bindingIndex,
                                                    const InputBinding& bindingOverride)
    {
        if (bindingIndex < 0 || size_t(bindingIndex) >= map.m_Bindings.size())
            ThrowBindingIndex(bindingIndex, "map '" + map.name() + "'", map.m_Bindings.size());
        CopyOverrides(map.m_Bindings[size_t(bindingIndex)], bindingOverride);
        map.RequestResolve();
    }

    void InputActionRebinding::ApplyBindingOverride(InputAction& action, int32_t bindingIndex,
                                                    const InputBinding& bindingOverride)
    {
        // The caller's index counts the action's own bindings, so it is translated first. An index
        // out of range throws here, before anything is changed.
        const int32_t mapIndex = ActionBindingIndexToMapIndex(action, bindingIndex);
        InputBinding record = bindingOverride;
        record.action = action.name();
        ApplyBindingOverride(action.EnsureMap(), mapIndex, record);
    }

    void InputActionRebinding::ApplyBindingOverride(InputAction& action, int32_t bindingIndex, std::string path)
    {
        InputBinding record;
        record.overridePath = std::move(path);
        ApplyBindingOverride(action, bindingIndex, record);
    }

    void InputActionRebinding::ApplyBindingOverrides(InputActionMap& map, const std::vector<InputBinding>& overrides)
    {
        // Records are applied in order. Where two of them match the same binding, the later one
        // replaces all three override fields of the earlier.
        for (const InputBinding& bindingOverride : overrides)
            ApplyBindingOverride(map, bindingOverride);
    }

    void InputActionRebinding::RemoveBindingOverrides(InputActionMap& map, const std::vector<InputBinding>& overrides)
    {
        for (const InputBinding& bindingOverride : overrides)
            RemoveBindingOverride(map, bindingOverride);
    }

    void InputActionRebinding::RemoveBindingOverride(InputActionMap& map, InputBinding bindingOverride)
    {
        // With the override fields unset, the record still selects bindings by its other fields,
        // and applying it clears whatever overrides those bindings had.
        bindingOverride.overridePath.reset();
        bindingOverride.overrideInteractions.reset();
        bindingOverride.overrideProcessors.reset();
        ApplyBindingOverride(map, bindingOverride);
    }

    void InputActionRebinding::RemoveBindingOverride(InputAction& action, int32_t bindingIndex)
    {
        // A default record has no overrides set, so copying it onto the binding clears them.
        ApplyBindingOverride(action, bindingIndex, InputBinding());
    }

    void InputActionRebinding::RemoveBindingOverride(InputAction& action, InputBinding bindingOverride)
    {
        bindingOverride.overridePath.reset();
        bindingOverride.overrideInteractions.reset();
        bindingOverride.overrideProcessors.reset();
        ApplyBindingOverride(action, std::move(bindingOverride));
    }

    void InputActionRebinding::RemoveAllBindingOverrides(InputAction& action)
    {
        InputActionMap& map = action.EnsureMap();
        for (InputBinding& binding : map.m_Bindings)
            // By name only: a binding that names the action by its id keeps its overrides.
            if (EqualsIgnoringCase(binding.action, action.name()))
                CopyOverrides(binding, InputBinding());
        // Requested even when no binding carried an override; unlike the matching overload, this
        // one keeps no count.
        map.RequestResolve();
    }

    void InputActionRebinding::RemoveAllBindingOverrides(InputActionMap& map)
    {
        // Goes by index instead of by one matching record, so each binding is cleared no matter
        // how the matching rule treats its action, groups or path.
        for (size_t i = 0; i < map.m_Bindings.size(); ++i)
            ApplyBindingOverride(map, int32_t(i), InputBinding());
    }

    // Pins the action's bindings to concrete controls. A binding whose path finds a control at or
    // below the given one is overridden with that control's exact path, so a binding meant for a
    // kind of device then names this one device. Returns how many bindings were overridden.
    int32_t InputActionRebinding::OverrideBindingsMatchingControl(InputAction& action, InputControl& control)
    {
        int32_t count = 0;
        // A copy, so the overrides written in the loop do not disturb the walk. The search uses
        // the original path, not an override already in place.
        const std::vector<InputBinding> bindings = action.bindings();
        for (size_t i = 0; i < bindings.size(); ++i)
        {
            if (bindings[i].path.empty())
                continue;
            if (InputControl* found = InputControlPath::TryFindControl(control, bindings[i].path))
            {
                ApplyBindingOverride(action, int32_t(i), found->path());
                ++count;
            }
        }
        return count;
    }

    int32_t InputActionRebinding::OverrideBindingsMatchingControl(InputActionMap& map, InputControl& control)
    {
        int32_t count = 0;
        for (InputAction* action : map.actions())
            count += OverrideBindingsMatchingControl(*action, control);
        return count;
    }

    // ---- Lookups ----

    int32_t InputActionRebinding::ActionBindingIndexToMapIndex(InputAction& action, int32_t bindingIndex)
    {
        // Translates by position in the action's list. With indices 0, 2, 3, action binding 1 is
        // map binding 2, and action binding 3 throws because there are just three.
        const std::vector<int32_t> indices = ActionBindingIndices(action);
        if (bindingIndex < 0 || size_t(bindingIndex) >= indices.size())
            ThrowBindingIndex(bindingIndex, "action '" + action.name() + "'", indices.size());
        return indices[size_t(bindingIndex)];
    }

    // The reverse of ActionBindingIndexToMapIndex. With the action's bindings at map places 0, 2
    // and 3, map index 2 gives 1, since one of them stands before it. Map index 1, a binding of
    // another action, also gives 1. It does not throw on an index out of range.
    int32_t InputActionRebinding::MapBindingIndexToActionIndex(InputAction& action, int32_t mapBindingIndex)
    {
        // How many of the action's bindings stand before that place in the map: its own index
        // for one of its bindings, and where one would go for any other place.
        const std::vector<int32_t> indices = ActionBindingIndices(action);
        return int32_t(
            std::count_if(indices.begin(), indices.end(), [&](int32_t index) { return index < mapBindingIndex; }));
    }

    // Returns the index of the first match, counted among the action's own bindings, or -1 when
    // none matches. Later matches are not reported.
    int32_t InputActionRebinding::GetBindingIndex(InputAction& action, const InputBinding& mask)
    {
        const std::vector<InputBinding> bindings = action.bindings();
        for (size_t i = 0; i < bindings.size(); ++i)
            if (mask.Matches(bindings[i]))
                return int32_t(i);
        return -1;
    }

    int32_t InputActionRebinding::GetBindingIndex(InputAction& action, std::string group, std::string path)
    {
        InputBinding mask;
        mask.groups = std::move(group);
        mask.path = std::move(path);
        return GetBindingIndex(action, mask);
    }

    int32_t InputActionRebinding::GetBindingIndexForControl(InputAction& action, InputControl& control)
    {
        InputActionMap& map = action.EnsureMap();
        // The control ranges searched below exist after resolving, so the map is resolved before
        // its state is read.
        map.EnsureResolved();
        InputActionState* state = map.state();
        if (state == nullptr)
            return -1;
        const auto at = std::find(state->controls.begin(), state->controls.end(), &control);
        if (at == state->controls.end())
            return -1;
        // Binding states refer to controls by a start and a count in the state's shared list, so
        // the control's position in that list is what gets compared. A binding with start 3 and
        // count 2 covers positions 3 and 4.
        const int32_t controlIndex = int32_t(at - state->controls.begin());
        for (size_t b = 0; b < state->bindingStates.size(); ++b)
        {
            const BindingState& binding = state->bindingStates[b];
            // A composite's range holds its parts' controls, so the composite answers first.
            if (binding.actionIndex != action.m_StateActionIndex || controlIndex < binding.controlStartIndex ||
                controlIndex >= binding.controlStartIndex + binding.controlCount)
                continue;
            // The state index spans all its maps. It is taken back to an index in this map, and
            // then to one among the action's bindings, which is what callers expect.
            const int32_t mapBindingIndex = state->GetBindingIndexInMap(int32_t(b));
            return MapBindingIndexToActionIndex(action, mapBindingIndex);
        }
        return -1;
    }

    std::optional<InputBinding> InputActionRebinding::GetBindingForControl(InputAction& action, InputControl& control)
    {
        const int32_t index = GetBindingIndexForControl(action, control);
        // The -1 has to be caught before the cast below, which would turn it into a huge index.
        if (index < 0)
            return std::nullopt;
        return action.bindings()[size_t(index)];
    }

    // ---- Display texts ----

    std::string InputActionRebinding::GetDisplayFormatString(std::string_view compositeName)
    {
        return compositeName.empty() ? std::string() : InputBindingComposite::GetDisplayFormatString(compositeName);
    }

    std::string InputActionRebinding::ToDisplayString(const InputBinding& binding, DisplayStringOptions options,
                                                      InputControl* control,
                                                      std::optional<std::string>& deviceLayoutName,
                                                      std::optional<std::string>& controlPath)
    {
        // Cleared first so that the early return for a composite leaves no values from an earlier
        // call in the caller's variables.
        deviceLayoutName.reset();
        controlPath.reset();
        if (binding.isComposite())
            return {};
        // An override that is set but empty still counts as an override and is used in place of
        // the path.
        const std::string& path =
            HasOption(options, DisplayStringOptions::IgnoreBindingOverrides) || !binding.overridePath
                ? binding.path
                : *binding.overridePath;
        // The two options are worded as negatives, so the device is left out and short names are
        // used unless the caller asks otherwise.
        int32_t pathOptions = 0;
        if (!HasOption(options, DisplayStringOptions::DontOmitDevice))
            pathOptions |= int32_t(InputControlPath::HumanReadableStringOptions::OmitDevice);
        if (!HasOption(options, DisplayStringOptions::DontUseShortDisplayNames))
            pathOptions |= int32_t(InputControlPath::HumanReadableStringOptions::UseShortNames);
        const std::string text = InputControlPath::ToHumanReadableString(
            path, deviceLayoutName, controlPath, InputControlPath::HumanReadableStringOptions(pathOptions), control);
        const std::string& interactions = binding.effectiveInteractions();
        if (interactions.empty() || HasOption(options, DisplayStringOptions::DontIncludeInteractions))
            return text;
        // Interactions go in front of the control's text, joined by " or ". If the display names
        // are Hold and Tap and the control shows as A, the result is "Hold or Tap: A".
        // Interactions without a display name are left out, and when none has one the plain text
        // is returned.
        std::string names;
        for (const Utilities::NameAndParameters& interaction :
             Utilities::NameAndParameters::ParseMultiple(interactions))
        {
            if (interaction.name.empty())
                continue;
            const std::string name = InputInteraction::GetDisplayName(interaction.name);
            if (!name.empty())
                names += (names.empty() ? "" : " or ") + name;
        }
        return names.empty() ? text : names + ": " + text;
    }

    std::string InputActionRebinding::GetBindingDisplayString(InputAction& action, DisplayStringOptions options,
                                                              std::string group)
    {
        // An explicit group wins over the action's effective mask. Without either, the mask stays
        // a default record.
        InputBinding mask;
        if (!group.empty())
            mask = InputBinding::MaskByGroup(std::move(group));
        else if (std::optional<InputBinding> effective = action.effectiveBindingMask())
            mask = *effective;
        return GetBindingDisplayString(action, mask, options);
    }

    std::string InputActionRebinding::GetBindingDisplayString(InputAction& action, const InputBinding& mask,
                                                              DisplayStringOptions options)
    {
        // Shows each matching binding that is not a composite's part, joined by " | ", such as "A
        // | Space". Without a match the result is empty.
        std::vector<std::string> texts;
        const std::vector<InputBinding> bindings = action.bindings();
        for (size_t i = 0; i < bindings.size(); ++i)
        {
            // A composite's parts show through their composite.
            if (bindings[i].isPartOfComposite() || !mask.Matches(bindings[i]))
                continue;
            texts.push_back(GetBindingDisplayString(action, int32_t(i), options));
        }
        return Utilities::StringHelpers::JoinTexts(" | ", texts).value_or(std::string());
    }

    std::string InputActionRebinding::GetBindingDisplayString(InputAction& action, int32_t bindingIndex,
                                                              DisplayStringOptions options)
    {
        std::optional<std::string> deviceLayoutName;
        std::optional<std::string> controlPath;
        return GetBindingDisplayString(action, bindingIndex, deviceLayoutName, controlPath, options);
    }

    std::string InputActionRebinding::GetBindingDisplayString(InputAction& action, int32_t bindingIndex,
                                                              std::optional<std::string>& deviceLayoutName,
                                                              std::optional<std::string>& controlPath,
                                                              DisplayStringOptions options)
    {
        // Both outputs stay unset when the binding is a composite, since its text comes from
        // several controls and no single one could be named.
        deviceLayoutName.reset();
        controlPath.reset();
        const std::vector<InputBinding> bindings = action.bindings();
        if (bindingIndex < 0 || size_t(bindingIndex) >= bindings.size())
            ThrowBindingIndex(bindingIndex, "action '" + action.name() + "'", bindings.size());
        const InputBinding& binding = bindings[size_t(bindingIndex)];
        if (binding.isComposite())
        {
            std::vector<std::pair<std::string, std::string>> parts;
            // The parts of a composite are the bindings that directly follow it, so the walk stops
            // at the first one that is not a part. Each part's text comes from this same function;
            // the recursion ends there because parts take the non-composite path.
            for (size_t i = size_t(bindingIndex) + 1; i < bindings.size() && bindings[i].isPartOfComposite(); ++i)
                parts.emplace_back(bindings[i].name, GetBindingDisplayString(action, int32_t(i), options));
            const std::string format = GetDisplayFormatString(binding.GetNameOfComposite());
            std::string text;
            if (format.empty())
            {
                // Without a format the parts are strung together in binding order, so parts
                // showing W and S give "W/S".
                for (const auto& part : parts)
                    text += (text.empty() ? "" : "/") + part.second;
                return text;
            }
            // Each "{part}" of the format becomes the texts of the parts of that name.
            for (size_t i = 0; i < format.size(); ++i)
            {
                // A brace without a closing partner is copied as ordinary text. With the format
                // "{a}+{b}", the first brace at 0 closes at 2, giving the fragment "a"; the plus
                // sign is then copied, and "b" is handled the same way.
                const size_t close = format[i] == '{' ? format.find('}', i) : std::string::npos;
                if (close == std::string::npos)
                {
                    text += format[i];
                    continue;
                }
                const std::string_view fragment(format.data() + i + 1, close - i - 1);
                // Several parts may share a name and are joined by "|". Parts a with Shift, a with
                // Ctrl and b with X turn "{a}+{b}" into "Shift|Ctrl+X". A name that no part has
                // becomes empty text.
                std::string joined;
                for (const auto& part : parts)
                    if (EqualsIgnoringCase(part.first, fragment))
                        joined += (joined.empty() ? "" : "|") + part.second;
                text += joined;
                // Moves to the closing brace; the loop's own increment then steps past it.
                i = close;
            }
            return text;
        }
        InputActionMap& map = action.EnsureMap();
        // The resolved control lets the text follow what the binding currently reaches. It may be
        // null when nothing resolved, and ToDisplayString is called all the same.
        InputControl* control = FirstResolvedControl(map, ActionBindingIndexToMapIndex(action, bindingIndex));
        // The action's own interactions show as the binding's.
        InputBinding shown = binding;
        // The combined interactions are written to a copy, so the action's real binding is not
        // changed. Those of the binding come first: "hold" on the binding and "tap" on the action
        // give "hold,tap".
        const std::string& own = binding.effectiveInteractions();
        if (own.empty())
            shown.overrideInteractions = action.interactions();
        else if (!action.interactions().empty())
            shown.overrideInteractions = own + "," + action.interactions();
        return ToDisplayString(shown, options, control, deviceLayoutName, controlPath);
    }

    // Prepares a rebinding with the usual settings but does not start it; the caller may add
    // settings and then calls Start. A negative index means no particular binding. A composite is
    // refused because it has no control of its own to bind.
    std::unique_ptr<InteractiveRebinding> InputActionRebinding::CreateInteractiveRebinding(InputAction& action,
                                                                                           int32_t bindingIndex)
    {
        auto rebinding = std::make_unique<InteractiveRebinding>();
        // Throws if the action is enabled. It also sets the expected layout, which the choice of a
        // cancel path below depends on, so it has to come first.
        rebinding->SetAction(action);
        // Waits 0.05 seconds after the latest new or better match, so a control that reports
        // slightly later can still win over the first one seen.
        rebinding->SetMatchWaitTime(0.05f);
        // Controls that move without the user meaning a binding.
        for (const char* path : {"<Pointer>/position", "<Pointer>/delta", "<Pointer>/press", "<Pointer>/pressure",
                                 "<Touchscreen>/touch*/position"})
            rebinding->AddExcludePath(path);
        rebinding->SuppressMatchingEvents();
        // The cancel path is tested before a control can become a candidate, so with it set Escape
        // could not be bound. It is left off when a button is expected, where Escape is a sensible
        // choice.
        if (!EqualsIgnoringCase(rebinding->expectedControlType(), "Button"))
            rebinding->SetCancelPath("<Keyboard>/escape");
        if (bindingIndex < 0)
            return rebinding;
        const std::vector<InputBinding> bindings = action.bindings();
        if (size_t(bindingIndex) >= bindings.size())
            ThrowBindingIndex(bindingIndex, "action '" + action.name() + "'", bindings.size());
        const InputBinding& binding = bindings[size_t(bindingIndex)];
        if (binding.isComposite())
            throw InvalidOperationException("binding " + std::to_string(bindingIndex) + " of action '" + action.name() +
                                            "' is a composite: rebind its parts one by one");
        rebinding->SetTargetBindingIndex(bindingIndex);
        // A part expects the kind of control its composite asks for, not the one the action asks
        // for. The nearest composite before the part owns it, so the search runs backwards and
        // stops at the first found. An empty layout name leaves the action's expectation in place.
        if (binding.isPartOfComposite())
            for (int32_t i = bindingIndex - 1; i >= 0; --i)
                if (bindings[size_t(i)].isComposite())
                {
                    const std::string composite = bindings[size_t(i)].GetNameOfComposite();
                    const std::string layout =
                        composite.empty() || binding.name.empty()
                            ? std::string()
                            : InputBindingComposite::GetExpectedControlLayoutName(composite, binding.name);
                    if (!layout.empty())
                        rebinding->SetExpectedLayout(layout);
                    break;
                }
        // Only devices of the binding's control schemes.
        InputActionMap* map = action.actionMap();
        // Schemes belong to the asset, so a map without one adds no device limits. Include paths
        // added here make OnEvent pass over controls that match none of them.
        if (map != nullptr && map->asset() != nullptr && !binding.groups.empty())
        {
            size_t start = 0;
            while (start <= binding.groups.size())
            {
                // When no separator is left, find gives npos and min turns it into the text's end.
                // For "Gamepad;Keyboard" the groups are 0 to 7 and 8 to 16; start then becomes 17,
                // past the size of 16, and the loop ends.
                const size_t end = std::min(binding.groups.find(';', start), binding.groups.size());
                const std::string_view group(binding.groups.data() + start, end - start);
                for (const InputControlScheme& scheme : map->asset()->controlSchemes())
                    if (EqualsIgnoringCase(scheme.bindingGroup, group))
                        for (const InputControlScheme::DeviceRequirement& requirement : scheme.deviceRequirements)
                            if (!requirement.controlPath.empty())
                                rebinding->AddIncludePath(requirement.controlPath);
                start = end + 1;
            }
        }
        return rebinding;
    }

    // ---- Interactive rebinding ----

    InteractiveRebinding::InteractiveRebinding() = default;

    InteractiveRebinding::~InteractiveRebinding()
    {
        Dispose();
    }

    // Guards the settings that OnEvent filters and weighs controls with, so they cannot change
    // halfway through a run. Setters for the target binding, times and callbacks do not call it
    // and may be used while running.
    void InteractiveRebinding::ThrowIfStarted() const
    {
        if (started())
            throw InvalidOperationException("the rebinding is running: cancel it before changing it");
    }

    InteractiveRebinding& InteractiveRebinding::SetAction(InputAction& action)
    {
        ThrowIfStarted();
        if (action.enabled())
            throw InvalidOperationException("action '" + action.name() + "' is enabled: disable it to rebind it");
        // Kept as a plain pointer without ownership, so the action must outlive the rebinding's
        // use of it.
        m_TargetAction = &action;
        // The action's own control type wins, then Button for a button action. If neither applies,
        // a layout set earlier stays. A call to SetExpectedLayout meant to overrule the action
        // therefore has to come after SetAction.
        if (!action.expectedControlType().empty())
            m_ExpectedLayout = action.expectedControlType();
        else if (action.type() == InputActionType::Button)
            m_ExpectedLayout = "Button";
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SuppressMatchingEvents(bool value)
    {
        ThrowIfStarted();
        m_Flags = value ? m_Flags | kSuppressMatchingEvents : m_Flags & ~kSuppressMatchingEvents;
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetCancelPath(std::string path)
    {
        ThrowIfStarted();
        m_CancelPath = std::move(path);
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetCancelPath(InputControl& control)
    {
        return SetCancelPath(control.path());
    }

    InteractiveRebinding& InteractiveRebinding::SetExpectedLayout(std::string layout)
    {
        ThrowIfStarted();
        m_ExpectedLayout = std::move(layout);
        return *this;
    }

    InteractiveRebinding&
    InteractiveRebinding::SetExpectedControlClass(std::function<bool(const InputControl&)> isOfClass)
    {
        ThrowIfStarted();
        m_ControlClass = std::move(isOfClass);
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetBindingMask(std::optional<InputBinding> mask)
    {
        m_BindingMask = std::move(mask);
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetBindingGroup(std::string group)
    {
        return SetBindingMask(InputBinding::MaskByGroup(std::move(group)));
    }

    InteractiveRebinding& InteractiveRebinding::SetTargetBindingIndex(int32_t index)
    {
        // Stored unchecked; OnComplete compares it with the number of bindings at that time. A
        // negative value means no single binding is targeted.
        m_TargetBindingIndex = index;
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::KeepExactControlPath()
    {
        m_Flags |= kKeepExactPath;
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::AddNewBindingOnComplete(std::string group)
    {
        // Also lets Start accept an action without bindings, as there is then no need for one to
        // override.
        m_Flags |= kAddNewBinding;
        m_NewBindingGroup = std::move(group);
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetMagnitudeThreshold(float threshold)
    {
        ThrowIfStarted();
        if (threshold < 0.0f)
            throw ArgumentException("a magnitude threshold of " + std::to_string(threshold) + " is negative");
        m_MagnitudeThreshold = threshold;
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::IncludeNoisyControls()
    {
        ThrowIfStarted();
        m_Flags |= kIncludeNoisy;
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::AddIncludePath(std::string path)
    {
        ThrowIfStarted();
        if (path.empty())
            throw ArgumentNullException("path");
        // Paths are compared without regard to case, so adding the same one twice has no effect.
        if (std::none_of(m_IncludePaths.begin(), m_IncludePaths.end(),
                         [&](const std::string& known) { return EqualsIgnoringCase(known, path); }))
            m_IncludePaths.push_back(std::move(path));
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::AddExcludePath(std::string path)
    {
        ThrowIfStarted();
        if (path.empty())
            throw ArgumentNullException("path");
        if (std::none_of(m_ExcludePaths.begin(), m_ExcludePaths.end(),
                         [&](const std::string& known) { return EqualsIgnoringCase(known, path); }))
            m_ExcludePaths.push_back(std::move(path));
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetTimeout(float seconds)
    {
        // Zero or less turns the timeout off. Start adds the after-update listener only if this or
        // the match wait time is positive, so one of them must be set before starting for either
        // to work.
        m_Timeout = seconds;
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetMatchWaitTime(float seconds)
    {
        m_MatchWaitTime = seconds;
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetCompleteCallback(Callback callback)
    {
        m_OnComplete = std::move(callback);
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetCancelCallback(Callback callback)
    {
        m_OnCancel = std::move(callback);
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetPotentialMatchCallback(Callback callback)
    {
        m_OnPotentialMatch = std::move(callback);
        return *this;
    }

    InteractiveRebinding& InteractiveRebinding::SetPathGenerator(std::function<std::string(InputControl&)> generator)
    {
        m_PathGenerator = std::move(generator);
        return *this;
    }

    InteractiveRebinding&
    InteractiveRebinding::SetScoreFunction(std::function<float(InputControl&, LowLevel::InputEventPtr)> score)
    {
        m_ScoreFunction = std::move(score);
        return *this;
    }

    InteractiveRebinding&
    InteractiveRebinding::SetApplyCallback(std::function<void(InteractiveRebinding&, const std::string&)> apply)
    {
        m_OnApply = std::move(apply);
        return *this;
    }

    void InteractiveRebinding::Start()
    {
        // Starting a running rebinding does nothing. The checks that follow come before the first
        // listener is added, so a failed Start leaves nothing hooked.
        if (started())
            return;
        if (m_TargetAction != nullptr)
        {
            if (m_TargetAction->bindings().empty() && (m_Flags & kAddNewBinding) == 0)
                throw InvalidOperationException("action '" + m_TargetAction->name() + "' has no binding to rebind");
        }
        else if (!m_OnApply)
            throw InvalidOperationException("a rebinding needs an action or an apply callback");
        InputManager* manager = InputManager::current();
        if (manager == nullptr)
            throw InvalidOperationException("no input manager runs");
        // The manager is remembered so that Unhook removes the listeners from the one they were
        // added to, even if another has become current. It has to stay alive until then.
        m_HookedManager = manager;
        m_StartTime = InputRuntimeClock::currentTime();
        if ((m_MatchWaitTime > 0.0f || m_Timeout > 0.0f) && (m_Flags & kAfterUpdateHooked) == 0)
        {
            // Both listeners capture this, so the object must keep its address until Unhook has
            // removed them; the destructor sees to the removal.
            m_AfterUpdateHook = manager->AddAfterUpdateListener([this] { OnAfterUpdate(); });
            m_Flags |= kAfterUpdateHooked;
            // A negative time means no match so far. OnAfterUpdate uses it to tell the timeout
            // phase from the match wait.
            m_LastMatchTime = -1.0;
        }
        if ((m_Flags & kEventHooked) == 0)
        {
            m_EventHook = manager->AddEventListener([this](LowLevel::InputEventPtr eventPtr, InputDevice* device)
                                                    { OnEvent(eventPtr, device); });
            m_Flags |= kEventHooked;
        }
        // Clears the outcome of the previous run, so the same object can be started again.
        m_Flags = (m_Flags & ~(kCompleted | kCanceled)) | kStarted;
    }

    // Climbs from the control's layout through its base layouts until the expected one turns up,
    // so a control whose layout derives from Button passes for Button. The limit of 64 steps ends
    // the climb if the base chain loops.
    bool InteractiveRebinding::LayoutIsOrIsBasedOn(const InputControl& control) const
    {
        InternedString layout = control.internedLayout();
        const InternedString expected(m_ExpectedLayout);
        for (int32_t depth = 0; depth < 64 && !layout.isEmpty(); ++depth)
        {
            if (layout == expected)
                return true;
            if (m_HookedManager == nullptr)
                return false;
            layout = m_HookedManager->layouts().GetBaseLayoutName(layout);
        }
        return false;
    }

    // Runs for each input event. Each control of the device goes through the cancel check, the
    // filters and the magnitude test; those left become candidates or raise their score. Events
    // other than full or delta state, and events without a device, are ignored.
    void InteractiveRebinding::OnEvent(LowLevel::InputEventPtr eventPtr, InputDevice* device)
    {
        if (device == nullptr || !started() ||
            (!eventPtr.IsA<LowLevel::StateEvent>() && !eventPtr.IsA<LowLevel::DeltaStateEvent>()))
            return;
        bool changed = false;
        bool matched = false;
        for (InputControl* control : device->allControls())
        {
            const uint8_t* statePtr = InputControlExtensions::GetStatePtrFromStateEvent(*control, eventPtr);
            if (statePtr == nullptr)
                continue;
            const bool atDefault = InputControlExtensions::CheckStateIsAtDefault(*control, statePtr);
            // Tested before the noise and exclude filters, so these cannot disable cancelling. The
            // control must be away from its default and differ from its current value, which keeps
            // a key that was already held from cancelling by itself.
            if (!m_CancelPath.empty() && InputControlPath::Matches(m_CancelPath, *control) && !atDefault &&
                control->CompareValue(control->currentStatePtr(), statePtr)) // true: the values differ
            {
                // The controls walked so far still decide whether the event is suppressed.
                Cancel();
                break;
            }
            if (control->noisy() && (m_Flags & kIncludeNoisy) == 0)
                continue;
            if (std::any_of(m_ExcludePaths.begin(), m_ExcludePaths.end(),
                            [&](const std::string& path) { return InputControlPath::MatchesPrefix(path, *control); }))
                continue;
            // Set ahead of the include, layout and class filters. When suppression is on, an event
            // is thus marked handled even if its controls turn out unsuitable as candidates, as
            // long as one is neither excluded nor unwanted noise.
            matched = true;
            if (!m_IncludePaths.empty() &&
                std::none_of(m_IncludePaths.begin(), m_IncludePaths.end(),
                             [&](const std::string& path) { return InputControlPath::MatchesPrefix(path, *control); }))
                continue;
            if (!m_ExpectedLayout.empty() && !LayoutIsOrIsBasedOn(*control))
                continue;
            if (m_ControlClass && !m_ControlClass(*control))
                continue;
            const auto starting =
                std::find(m_StartingActuationControls.begin(), m_StartingActuationControls.end(), control);
            // A control back at default gets a baseline of zero. One that was held when the run
            // began can then be chosen by letting go and pressing it again.
            if (atDefault)
            {
                if (starting != m_StartingActuationControls.end())
                    m_StartingActuations[size_t(starting - m_StartingActuationControls.begin())] = 0.0f;
                continue;
            }
            const float magnitude = control->EvaluateMagnitude(statePtr);
            // A negative magnitude skips the baseline test altogether, and the control goes
            // straight on to scoring.
            if (magnitude >= 0.0f)
            {
                float startingActuation;
                if (starting == m_StartingActuationControls.end())
                {
                    // The first time a control is seen, its current state becomes the baseline.
                    // With a threshold of 0.2, a trigger resting at 0.5 is passed over at 0.6, a
                    // change of 0.1, and accepted at 0.8, a change of 0.3.
                    startingActuation = control->EvaluateMagnitude();
                    m_StartingActuationControls.push_back(control);
                    m_StartingActuations.push_back(startingActuation);
                }
                else
                    startingActuation = m_StartingActuations[size_t(starting - m_StartingActuationControls.begin())];
                if (std::fabs(startingActuation - magnitude) < m_MagnitudeThreshold)
                    continue;
            }
            // By default a control that is not synthetic gains one point, so a real control at 0.6
            // scores 1.6 and beats a synthetic one at 1.0. A custom function replaces this rule
            // entirely.
            const float score = m_ScoreFunction ? m_ScoreFunction(*control, eventPtr)
                                                : magnitude + (control->synthetic() ? 0.0f : 1.0f);
            const auto known = std::find(m_Candidates.begin(), m_Candidates.end(), control);
            if (known == m_Candidates.end())
            {
                m_Candidates.push_back(control);
                m_Scores.push_back(score);
                m_Magnitudes.push_back(magnitude);
            }
            else
            {
                float& stored = m_Scores[size_t(known - m_Candidates.begin())];
                // Only a higher score counts as a change. A control held steady at the same value
                // does not renew the match time below, so the wait can run out.
                if (!(score > stored))
                    continue;
                stored = score;
            }
            if (m_MatchWaitTime > 0.0f)
                m_LastMatchTime = InputRuntimeClock::currentTime();
            changed = true;
        }
        if (matched && (m_Flags & kSuppressMatchingEvents) != 0)
            eventPtr.SetHandled(true);
        // After a cancel the candidates are already cleared and the listeners removed, so no match
        // may be reported or completed.
        if (!changed || canceled())
            return;
        // With this callback set, OnEvent does not complete the run by itself. The callback can
        // adjust the sorted candidates and call Complete, or leave it to OnAfterUpdate if a wait
        // time is set.
        if (m_OnPotentialMatch)
        {
            SortCandidates();
            m_OnPotentialMatch(*this);
        }
        else if (m_MatchWaitTime <= 0.0f)
            OnComplete();
        else
            SortCandidates();
    }

    void InteractiveRebinding::OnAfterUpdate()
    {
        const double now = InputRuntimeClock::currentTime();
        // The timeout counts only while no match time is recorded. Once one is, the match wait
        // alone decides when the run ends.
        if (m_LastMatchTime < 0.0 && m_Timeout > 0.0f)
        {
            if (now - m_StartTime > m_Timeout && started())
                Cancel();
            return;
        }
        if (m_MatchWaitTime <= 0.0f || m_LastMatchTime < 0.0)
            return;
        // With a wait of 0.05 and the last improvement at 10.00 seconds, candidates are collected
        // until the first update at about 10.05 or later. A better match at 10.03 moves that to
        // 10.08.
        if (now >= m_LastMatchTime + m_MatchWaitTime && started())
            OnComplete();
    }

    // An insertion sort by falling score that swaps the three lists together, since entry i of
    // each describes the same control. The strict comparison keeps equal scores in the order
    // found: 1.2, 1.9, 1.2 becomes 1.9 and then the two 1.2 entries in their old order.
    void InteractiveRebinding::SortCandidates()
    {
        for (size_t i = 1; i < m_Candidates.size(); ++i)
            for (size_t j = i; j > 0 && m_Scores[j - 1] < m_Scores[j]; --j)
            {
                std::swap(m_Candidates[j - 1], m_Candidates[j]);
                std::swap(m_Scores[j - 1], m_Scores[j]);
                std::swap(m_Magnitudes[j - 1], m_Magnitudes[j]);
            }
    }

    void InteractiveRebinding::AddCandidate(InputControl& control, float score, float magnitude)
    {
        // A control already listed gets the given score even if it is lower, unlike in OnEvent,
        // where a score can only rise.
        const auto known = std::find(m_Candidates.begin(), m_Candidates.end(), &control);
        if (known != m_Candidates.end())
            m_Scores[size_t(known - m_Candidates.begin())] = score;
        else
        {
            m_Candidates.push_back(&control);
            m_Scores.push_back(score);
            m_Magnitudes.push_back(magnitude);
        }
        SortCandidates();
    }

    void InteractiveRebinding::RemoveCandidate(InputControl& control)
    {
        const auto known = std::find(m_Candidates.begin(), m_Candidates.end(), &control);
        if (known == m_Candidates.end())
            return;
        // The index is worked out before the erase, which invalidates the iterator. Erasing keeps
        // the remaining order, so no new sort is needed.
        const size_t index = size_t(known - m_Candidates.begin());
        m_Candidates.erase(known);
        m_Scores.erase(m_Scores.begin() + std::ptrdiff_t(index));
        m_Magnitudes.erase(m_Magnitudes.begin() + std::ptrdiff_t(index));
    }

    void InteractiveRebinding::Complete()
    {
        // Has no effect unless the rebinding is running. It may be called without candidates: the
        // run then completes without applying anything.
        if (started())
            OnComplete();
    }

    void InteractiveRebinding::Cancel()
    {
        if (started())
            OnCancel();
    }

    std::string InteractiveRebinding::GeneratePathForControl(InputControl& control)
    {
        InputDevice* device = control.device();
        if (device == nullptr)
            return control.path();
        // Names the layout that introduces the control instead of the exact device, so the binding
        // can also reach other devices sharing that layout. When the control is the device itself,
        // the device's own layout is used.
        InternedString layout = device->internedLayout();
        if (InputManager* manager = InputManager::current(); manager != nullptr && &control != device)
        {
            try
            {
                layout = manager->layouts().FindLayoutThatIntroducesControl(control);
            }
            catch (const std::exception&)
            {
                // A broken base chain (missing or looping) names the device's own layout.
            }
        }
        return InputControlPath::BuildPath(&control, layout.ToString());
    }

    void InteractiveRebinding::OnComplete()
    {
        // Completion can come from Complete as well as from the listeners, so the list is sorted
        // here again to be sure that entry 0 has the highest score.
        SortCandidates();
        if (!m_Candidates.empty())
        {
            InputControl& control = *m_Candidates[0];
            std::string path = m_PathGenerator ? m_PathGenerator(control) : std::string();
            // An empty answer from the path generator means it has no opinion, and the usual path
            // is built.
            if (path.empty())
                path = (m_Flags & kKeepExactPath) != 0 ? control.path() : GeneratePathForControl(control);
            // The first way that applies is used: the apply callback, a new binding, the mask or
            // all bindings of the action, then the targeted index. The callback comes first
            // because the target action may be null when one is set.
            if (m_OnApply)
                m_OnApply(*this, path);
            else if ((m_Flags & kAddNewBinding) != 0)
                InputActionSetup::AddBinding(*m_TargetAction, InputBinding(path, {}, m_NewBindingGroup));
            else if (m_TargetBindingIndex < 0)
            {
                if (m_BindingMask)
                {
                    // The mask selects the bindings and the copy carries the new path, so the
                    // stored mask is unchanged for a later run.
                    InputBinding record = *m_BindingMask;
                    record.overridePath = path;
                    InputActionRebinding::ApplyBindingOverride(*m_TargetAction, record);
                }
                else
                    InputActionRebinding::ApplyBindingOverride(*m_TargetAction, path);
            }
            else
            {
                // Counted now, because the index was stored without a check and the action's
                // bindings may have changed since.
                const size_t count = m_TargetAction->bindings().size();
                if (size_t(m_TargetBindingIndex) >= count)
                    throw InvalidOperationException("binding " + std::to_string(m_TargetBindingIndex) +
                                                    " is outside the " + std::to_string(count) +
                                                    " bindings of action '" + m_TargetAction->name() + "'");
                InputActionRebinding::ApplyBindingOverride(*m_TargetAction, m_TargetBindingIndex, path);
            }
        }
        // The flag is set before the callback so that it sees the outcome, and the reset comes
        // after it so that the candidates can still be read there.
        m_Flags |= kCompleted;
        if (m_OnComplete)
            m_OnComplete(*this);
        ResetAfterMatch();
    }

    void InteractiveRebinding::OnCancel()
    {
        // Same order as in OnComplete: flag, callback, then reset. OnEvent reads this flag after
        // the reset, which leaves it set.
        m_Flags |= kCanceled;
        if (m_OnCancel)
            m_OnCancel(*this);
        ResetAfterMatch();
    }

    void InteractiveRebinding::ResetAfterMatch()
    {
        // Ends the run but leaves the settings and the completed or canceled flag, so the outcome
        // can be queried and Start can be called again.
        m_Flags &= ~kStarted;
        m_Candidates.clear();
        m_Scores.clear();
        m_Magnitudes.clear();
        m_StartTime = -1.0;
        m_StartingActuations.clear();
        m_StartingActuationControls.clear();
        Unhook();
    }

    void InteractiveRebinding::Unhook()
    {
        // May be called repeatedly: the flags tell which listeners are in place, and clearing them
        // with the pointer makes a second call do nothing.
        if (m_HookedManager != nullptr)
        {
            if ((m_Flags & kEventHooked) != 0)
                m_HookedManager->RemoveEventListener(m_EventHook);
            if ((m_Flags & kAfterUpdateHooked) != 0)
                m_HookedManager->RemoveUpdateListener(m_AfterUpdateHook);
        }
        m_Flags &= ~(kEventHooked | kAfterUpdateHooked);
        m_HookedManager = nullptr;
    }

    void InteractiveRebinding::Reset()
    {
        // Cancelling comes first, while the settings are intact, so the cancel callback still sees
        // the action and options of the run it ends.
        if (started())
            Cancel();
        m_TargetAction = nullptr;
        m_BindingMask.reset();
        m_ExpectedLayout.clear();
        m_ControlClass = nullptr;
        m_IncludePaths.clear();
        m_ExcludePaths.clear();
        m_TargetBindingIndex = -1;
        m_NewBindingGroup.clear();
        m_CancelPath.clear();
        m_MagnitudeThreshold = 0.2f;
        m_Timeout = 0.0f;
        m_MatchWaitTime = 0.0f;
        // Clears the options together with the completed and canceled flags. The callbacks, the
        // path generator and the score function are not touched and carry over to the next use.
        m_Flags = 0;
        m_StartingActuations.clear();
        m_StartingActuationControls.clear();
    }

    void InteractiveRebinding::Dispose()
    {
        // Removes the listeners without calling the cancel callback, so destroying a running
        // rebinding is silent. Call Cancel first if the callback is wanted.
        Unhook();
        m_Candidates.clear();
        m_Candidates.shrink_to_fit();
    }
} // namespace KolviEngine::InputSystem
