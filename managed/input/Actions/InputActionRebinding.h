#pragma once
// Run-time changes to bindings without touching what is stored: overrides of a binding's
// path, interactions and processors (set by a record that selects bindings as a mask, or by
// index among an action's bindings), display texts for bindings and composites, and the
// interactive rebinding that listens for the next control the user actuates and applies it
// as an override. Every override change resolves the map again; enabled actions stay so.
//
// Failures: ArgumentNullException for a missing action, map or control;
// ArgumentOutOfRangeException for a binding index outside the action's or map's bindings
// (raised before anything changes). Thread of the input updates.
#include "input/Actions/InputActions.h"
#include "input/Events/InputEvent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputManager;

    // What a binding's display text leaves out or keeps.
    enum class DisplayStringOptions : int32_t
    {
        None = 0,
        DontUseShortDisplayNames = 1 << 0,
        DontOmitDevice = 1 << 1,
        DontIncludeInteractions = 1 << 2,
        IgnoreBindingOverrides = 1 << 3,
    };
    inline DisplayStringOptions operator|(DisplayStringOptions a, DisplayStringOptions b)
    {
        return DisplayStringOptions(int32_t(a) | int32_t(b));
    }
    inline bool HasOption(DisplayStringOptions options, DisplayStringOptions option)
    {
        return (int32_t(options) & int32_t(option)) != 0;
    }

    class InteractiveRebinding;

    class InputActionRebinding
    {
      public:
        // The record's path, action, groups and id select (Matches); its three override fields
        // are stored into every selected binding (none removes an override). The number changed.
        static int32_t ApplyBindingOverride(InputActionMap& map, const InputBinding& bindingOverride);
        // The record limited to the action's bindings (its name goes into the record).
        static void ApplyBindingOverride(InputAction& action, InputBinding bindingOverride);
        static void ApplyBindingOverride(InputAction& action, std::string newPath, std::string group = {},
                                         std::string path = {});
        static void ApplyBindingOverride(InputActionMap& map, int32_t bindingIndex,
                                         const InputBinding& bindingOverride);
        static void ApplyBindingOverride(InputAction& action, int32_t bindingIndex,
                                         const InputBinding& bindingOverride);
        static void ApplyBindingOverride(InputAction& action, int32_t bindingIndex, std::string path);
        // Each record in order.
        static void ApplyBindingOverrides(InputActionMap& map, const std::vector<InputBinding>& overrides);
        static void RemoveBindingOverrides(InputActionMap& map, const std::vector<InputBinding>& overrides);
        static void RemoveBindingOverride(InputAction& action, int32_t bindingIndex);
        // Every binding the record selects loses all three overrides.
        static void RemoveBindingOverride(InputAction& action, InputBinding bindingOverride);
        static void RemoveBindingOverride(InputActionMap& map, InputBinding bindingOverride);
        static void RemoveAllBindingOverrides(InputAction& action);
        static void RemoveAllBindingOverrides(InputActionMap& map);
        // Each binding of the action whose base path names a control at or below `control`
        // is overridden with that control's path; the number overridden.
        static int32_t OverrideBindingsMatchingControl(InputAction& action, InputControl& control);
        static int32_t OverrideBindingsMatchingControl(InputActionMap& map, InputControl& control);

        // Indices among the action's bindings (`InputAction::bindings`); -1 for none.
        static int32_t GetBindingIndex(InputAction& action, const InputBinding& mask);
        static int32_t GetBindingIndex(InputAction& action, std::string group = {}, std::string path = {});
        // The binding that resolved to the control (other actions' bindings do not count).
        static int32_t GetBindingIndexForControl(InputAction& action, InputControl& control);
        static std::optional<InputBinding> GetBindingForControl(InputAction& action, InputControl& control);
        static int32_t ActionBindingIndexToMapIndex(InputAction& action, int32_t bindingIndex);
        static int32_t MapBindingIndexToActionIndex(InputAction& action, int32_t mapBindingIndex);

        // The display texts of the bindings the mask selects (the action's mask, else all),
        // joined by " | ". A composite joins its parts' texts by its display format
        // ("{up}/{left}/{down}/{right}", "{modifier}+{button}" ...), else by "/".
        static std::string GetBindingDisplayString(InputAction& action,
                                                   DisplayStringOptions options = DisplayStringOptions::None,
                                                   std::string group = {});
        static std::string GetBindingDisplayString(InputAction& action, const InputBinding& mask,
                                                   DisplayStringOptions options);
        static std::string GetBindingDisplayString(InputAction& action, int32_t bindingIndex,
                                                   DisplayStringOptions options = DisplayStringOptions::None);
        // Also gives the layout of the bound device and the control's path below it (none for
        // a composite).
        static std::string GetBindingDisplayString(InputAction& action, int32_t bindingIndex,
                                                   std::optional<std::string>& deviceLayoutName,
                                                   std::optional<std::string>& controlPath,
                                                   DisplayStringOptions options = DisplayStringOptions::None);
        // A binding's own display text: its path's (the override unless told to ignore it),
        // interactions' names in front ("Hold or Tap: Space").
        static std::string ToDisplayString(const InputBinding& binding, DisplayStringOptions options,
                                           InputControl* control, std::optional<std::string>& deviceLayoutName,
                                           std::optional<std::string>& controlPath);
        // The display format of a composite by its name; empty when it has none.
        static std::string GetDisplayFormatString(std::string_view compositeName);

        // An interactive rebinding of the (disabled) action, on the given binding or, with -1,
        // on the bindings its mask selects: waits 0.05 s after the last match, ignores the
        // pointer's position, delta and the like, suppresses the events that matched, cancels
        // on escape for actions that are not buttons, and takes only devices of the binding's
        // control schemes. InvalidOperationException for an enabled action or a composite
        // binding.
        static std::unique_ptr<InteractiveRebinding> CreateInteractiveRebinding(InputAction& action,
                                                                                int32_t bindingIndex = -1);
    };

    // One interactive rebinding: started, it watches every state event (before the actions see
    // it), keeps the controls actuated by at least the magnitude threshold as scored
    // candidates, and completes with the best (applying it as an override, as a new binding,
    // or through the apply callback) once the match wait is over, or at once without one; it
    // cancels on its cancel path or its timeout. Setters marked "locked" raise
    // InvalidOperationException while it runs. While it runs it is hooked into the manager
    // that was current at Start: it must go (or end) before that manager does.
    class InteractiveRebinding
    {
      public:
        using Callback = std::function<void(InteractiveRebinding&)>;
        enum Flags : int32_t
        {
            kStarted = 0x1,
            kCompleted = 0x2,
            kCanceled = 0x4,
            kEventHooked = 0x8,
            kAfterUpdateHooked = 0x10,
            kIncludeNoisy = 0x40,
            kKeepExactPath = 0x80,
            kAddNewBinding = 0x100,
            kSuppressMatchingEvents = 0x200,
        };

        InteractiveRebinding();
        ~InteractiveRebinding();
        InteractiveRebinding(const InteractiveRebinding&) = delete;
        InteractiveRebinding& operator=(const InteractiveRebinding&) = delete;

        InputAction* action() const { return m_TargetAction; }
        const std::optional<InputBinding>& bindingMask() const { return m_BindingMask; }
        const std::vector<InputControl*>& candidates() const { return m_Candidates; }
        const std::vector<float>& scores() const { return m_Scores; }
        const std::vector<float>& magnitudes() const { return m_Magnitudes; }
        InputControl* selectedControl() const { return m_Candidates.empty() ? nullptr : m_Candidates[0]; }
        bool started() const { return (m_Flags & kStarted) != 0; }
        bool completed() const { return (m_Flags & kCompleted) != 0; }
        bool canceled() const { return (m_Flags & kCanceled) != 0; }
        double startTime() const { return m_StartTime; }
        float timeout() const { return m_Timeout; }
        const std::string& expectedControlType() const { return m_ExpectedLayout; }

        // Locked; an enabled action raises InvalidOperationException.
        InteractiveRebinding& SetAction(InputAction& action);
        InteractiveRebinding& SuppressMatchingEvents(bool value = true);
        InteractiveRebinding& SetCancelPath(std::string path);
        // The control's own path (locked).
        InteractiveRebinding& SetCancelPath(InputControl& control);
        InteractiveRebinding& SetExpectedLayout(std::string layout);
        // Candidates must also be of the C++ control class TControl (or derived from it); a
        // class that is no control does not compile. InvalidOperationException while running.
        template <class TControl> InteractiveRebinding& WithExpectedControlType()
        {
            static_assert(std::is_base_of_v<InputControl, TControl>, "the expected class must be a control class");
            ThrowIfStarted();
            return SetExpectedControlClass([](const InputControl& control)
                                           { return dynamic_cast<const TControl*>(&control) != nullptr; });
        }
        // The class test of WithExpectedControlType; none lets every class through.
        InteractiveRebinding& SetExpectedControlClass(std::function<bool(const InputControl&)> isOfClass);
        InteractiveRebinding& SetBindingMask(std::optional<InputBinding> mask);
        InteractiveRebinding& SetBindingGroup(std::string group);
        InteractiveRebinding& SetTargetBindingIndex(int32_t index);
        InteractiveRebinding& KeepExactControlPath();
        InteractiveRebinding& AddNewBindingOnComplete(std::string group = {});
        // Locked; ArgumentException for a negative threshold.
        InteractiveRebinding& SetMagnitudeThreshold(float threshold);
        InteractiveRebinding& IncludeNoisyControls();
        // Locked; ArgumentNullException for an empty path; a path already listed is not added.
        InteractiveRebinding& AddIncludePath(std::string path);
        InteractiveRebinding& AddExcludePath(std::string path);
        InteractiveRebinding& SetTimeout(float seconds);
        InteractiveRebinding& SetMatchWaitTime(float seconds);
        InteractiveRebinding& SetCompleteCallback(Callback callback);
        InteractiveRebinding& SetCancelCallback(Callback callback);
        InteractiveRebinding& SetPotentialMatchCallback(Callback callback);
        InteractiveRebinding& SetPathGenerator(std::function<std::string(InputControl&)> generator);
        InteractiveRebinding& SetScoreFunction(std::function<float(InputControl&, LowLevel::InputEventPtr)> score);
        InteractiveRebinding& SetApplyCallback(std::function<void(InteractiveRebinding&, const std::string&)> apply);

        // Hooks into the current input manager (InputManager::current). InvalidOperationException
        // for an action without bindings (unless adding a new one) or no target at all.
        void Start();
        void Cancel();
        void Complete();
        void AddCandidate(InputControl& control, float score, float magnitude = -1.0f);
        void RemoveCandidate(InputControl& control);
        // Back to the defaults (cancelled first when running); the callbacks stay.
        void Reset();
        void Dispose();

        // "<Layout>" of the layout that introduces the control (its device's, or the base
        // that already has it), the device's usages, then its path below the device.
        static std::string GeneratePathForControl(InputControl& control);

      private:
        void ThrowIfStarted() const;
        void OnEvent(LowLevel::InputEventPtr eventPtr, InputDevice* device);
        void OnAfterUpdate();
        void OnComplete();
        void OnCancel();
        void ResetAfterMatch();
        void SortCandidates();
        void Unhook();
        bool LayoutIsOrIsBasedOn(const InputControl& control) const;

        InputAction* m_TargetAction = nullptr;
        std::optional<InputBinding> m_BindingMask;
        std::string m_ExpectedLayout;
        std::function<bool(const InputControl&)> m_ControlClass;
        std::vector<std::string> m_IncludePaths;
        std::vector<std::string> m_ExcludePaths;
        int32_t m_TargetBindingIndex = -1;
        std::string m_NewBindingGroup;
        std::string m_CancelPath;
        float m_MagnitudeThreshold = 0.2f;
        std::vector<float> m_Scores;
        std::vector<float> m_Magnitudes;
        double m_LastMatchTime = -1.0;
        double m_StartTime = -1.0;
        float m_Timeout = 0.0f;
        float m_MatchWaitTime = 0.0f;
        std::vector<InputControl*> m_Candidates;
        Callback m_OnComplete;
        Callback m_OnCancel;
        Callback m_OnPotentialMatch;
        std::function<std::string(InputControl&)> m_PathGenerator;
        std::function<float(InputControl&, LowLevel::InputEventPtr)> m_ScoreFunction;
        std::function<void(InteractiveRebinding&, const std::string&)> m_OnApply;
        int32_t m_Flags = 0;
        std::vector<float> m_StartingActuations;
        std::vector<InputControl*> m_StartingActuationControls;
        // The manager hooked into and the ids of the hooks there.
        InputManager* m_HookedManager = nullptr;
        int32_t m_EventHook = 0;
        int32_t m_AfterUpdateHook = 0;
    };
} // namespace KolviEngine::InputSystem
