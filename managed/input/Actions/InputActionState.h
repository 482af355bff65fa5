#pragma once
// The runtime of enabled actions: one per map, or one for all maps of an asset. Resolution
// (InputBindingResolver) turns the maps' bindings into controls, one interaction object per
// interaction named, one processor per processor named and one composite per composite
// binding, with per-action, per-binding, per-interaction and per-control records. The state
// is a state-change monitor of every enabled control (monitor index: control | binding << 32
// | map << 48); a change runs the binding's interactions or the default behaviour, resolves
// conflicts between several controls of one action and moves the action through its phases,
// calling listeners, the action's callbacks and the map's. Interactions set timers through
// the manager's timeouts.
//
// Thread of the input updates.

#include "input/Actions/InputActions.h"
#include "input/Devices/InputManager.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/PrimitiveValue.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputActionState;
    class InputBindingComposite;

    struct TriggerState
    {
        static constexpr uint8_t kHaveMagnitude = 1;
        static constexpr uint8_t kIsPassThrough = 2;
        static constexpr uint8_t kMayNeedConflictResolution = 4;
        static constexpr uint8_t kHasMultipleConcurrentActuations = 8;

        InputActionPhase phase = InputActionPhase::Disabled;
        uint8_t flags = 0;
        int32_t mapIndex = 0;
        double time = 0.0;
        double startTime = 0.0;
        int32_t controlIndex = -1;
        int32_t bindingIndex = 0;
        int32_t interactionIndex = -1;
        float magnitude = 0.0f;
        uint32_t lastPerformedInUpdate = 0;

        bool Has(uint8_t flag) const { return (flags & flag) != 0; }
        void Set(uint8_t flag, bool value) { flags = value ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }
    };

    struct BindingState
    {
        int32_t controlStartIndex = 0;
        int32_t controlCount = 0;
        int32_t interactionStartIndex = -1;
        int32_t interactionCount = 0;
        int32_t processorStartIndex = -1;
        int32_t processorCount = 0;
        int32_t mapIndex = 0;
        bool isComposite = false;
        bool isPartOfComposite = false;
        bool initialStateCheckPending = false;
        bool wantsInitialStateCheck = false;
        // 1-based part number of a composite's part; -1 otherwise.
        int32_t partIndex = -1;
        int32_t actionIndex = -1;
        // A composite binding's composite; a part's composite binding.
        int32_t compositeOrCompositeBindingIndex = -1;
        uint32_t triggerEventIdForComposite = 0;
    };

    struct InteractionState
    {
        int32_t triggerControlIndex = -1;
        InputActionPhase phase = InputActionPhase::Waiting;
        bool isTimerRunning = false;
        double startTime = 0.0;
    };

    struct ActionMapIndices
    {
        int32_t actionStartIndex = 0, actionCount = 0;
        int32_t controlStartIndex = 0, controlCount = 0;
        int32_t bindingStartIndex = 0, bindingCount = 0;
        int32_t interactionStartIndex = 0, interactionCount = 0;
        int32_t processorStartIndex = 0, processorCount = 0;
        int32_t compositeStartIndex = 0, compositeCount = 0;
    };

    // What an interaction is given: a copy of the trigger with the interaction's own phase and
    // start time, and the state to report phase changes to.
    struct InputInteractionContext
    {
        static constexpr int32_t kTimerHasExpired = 2;
        InputActionState* m_State = nullptr;
        int32_t m_Flags = 0;
        TriggerState m_TriggerState;

        InputAction* action() const;
        InputControl* control() const;
        InputActionPhase phase() const { return m_TriggerState.phase; }
        double time() const { return m_TriggerState.time; }
        double startTime() const { return m_TriggerState.startTime; }
        bool timerHasExpired() const { return (m_Flags & kTimerHasExpired) != 0; }
        void SetTimerHasExpired(bool expired)
        {
            m_Flags = expired ? m_Flags | kTimerHasExpired : m_Flags & ~kTimerHasExpired;
        }
        bool isWaiting() const { return phase() == InputActionPhase::Waiting; }
        bool isStarted() const { return phase() == InputActionPhase::Started; }
        bool ControlIsActuated(float threshold = 0.0f);
        void Started();
        void Performed();
        void PerformedAndGoBackToStarted();
        void PerformedAndStayPerformed();
        void Canceled();
        void Waiting();
        void SetTimeout(float seconds);
        // The triggering binding's value as the type, which must be the type its control or
        // composite gives (InvalidOperationException naming both otherwise); the type's default
        // when no control triggered.
        template <class T> T ReadValue() const
        {
            T value{};
            if (m_TriggerState.controlIndex >= 0)
                ReadValueInto(&value, sizeof(T), typeid(T));
            return value;
        }

      private:
        void ReadValueInto(void* buffer, size_t bufferSize, const std::type_info& type) const;
    };

    class IInputInteraction
    {
      public:
        virtual ~IInputInteraction() = default;
        virtual void Process(InputInteractionContext& context) = 0;
        virtual void Reset() = 0;
        // False when the interaction has no parameter of that name (ignoring case).
        virtual bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) = 0;
        // The one type of value a typed interaction reads; none for the others.
        virtual const std::type_info* valueType() const { return nullptr; }
    };

    // An interaction tied to one type of value (what its bindings' controls give).
    template <class TValue> class TypedInputInteraction : public IInputInteraction
    {
      public:
        using ValueType = TValue;
        const std::type_info* valueType() const final { return &typeid(TValue); }
    };

    // What a composite reads its parts through.
    struct InputBindingCompositeContext
    {
        InputActionState* m_State = nullptr;
        int32_t m_BindingIndex = -1;
        // The greatest value among the part's controls (processors of the part applied);
        // 0 for a part without controls.
        float ReadValue(int32_t partNumber) const;
        // Whether the control that gives the part's value is pressed.
        bool ReadValueAsButton(int32_t partNumber) const;
    };

    class InputBindingComposite
    {
      public:
        virtual ~InputBindingComposite() = default;
        virtual const std::type_info& valueType() const = 0;
        virtual size_t valueSizeInBytes() const = 0;
        // ArgumentNullException for no buffer, ArgumentException for one smaller than the
        // value (the composite is not read then); bytes past the value are not touched.
        virtual void ReadValue(const InputBindingCompositeContext& context, void* buffer, size_t bufferSize) = 0;
        // The value boxed (std::any holding a valueType()).
        virtual std::any ReadValueAsObject(const InputBindingCompositeContext& context) = 0;
        // -1: cannot tell.
        virtual float EvaluateMagnitude(const InputBindingCompositeContext&) { return -1.0f; }
        virtual bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) = 0;
        // The part field of that name (ignoring case); null when there is none.
        virtual int32_t* PartField(std::string_view name) = 0;

        // By the name a composite is registered under, in the installed table (the built-ins
        // while no manager exists), from the class's description: the part fields' names in
        // declaration order (none for an unknown or undescribed composite); the layout a
        // part's controls are expected to have (empty when the composite, the part or its
        // layout is unknown); the display template (empty without). ArgumentNullException for
        // an empty name.
        static std::vector<std::string> GetPartNames(std::string_view composite);
        static std::string GetExpectedControlLayoutName(std::string_view composite, std::string_view part);
        static std::string GetDisplayFormatString(std::string_view composite);
    };

    // What a composite of one value type writes: its typed read. The buffer and boxed reads
    // follow from it.
    template <class TValue> class TypedBindingComposite : public InputBindingComposite
    {
        static_assert(std::is_trivially_copyable_v<TValue>, "composites produce plain value types");

      public:
        virtual TValue ReadValue(const InputBindingCompositeContext& context) = 0;

        const std::type_info& valueType() const override { return typeid(TValue); }
        size_t valueSizeInBytes() const override { return sizeof(TValue); }
        void ReadValue(const InputBindingCompositeContext& context, void* buffer, size_t bufferSize) override
        {
            if (buffer == nullptr)
                throw ArgumentNullException("buffer");
            const size_t size = valueSizeInBytes();
            if (bufferSize < size)
                throw ArgumentException("a composite value of " + std::to_string(size) +
                                        " bytes does not fit a buffer of " + std::to_string(bufferSize) +
                                        " (bufferSize)");
            const TValue value = ReadValue(context);
            // A composite may report more than its value holds; the bytes past the value are not
            // its to give.
            std::memcpy(buffer, &value, std::min(size, sizeof(TValue)));
        }
        std::any ReadValueAsObject(const InputBindingCompositeContext& context) override
        {
            TValue value{};
            // Through the buffer read, so that a composite overriding it is heard.
            InputBindingComposite& self = *this;
            self.ReadValue(context, &value, sizeof(TValue));
            return std::any(value);
        }
    };

    using InteractionTable = Utilities::TypeTable<IInputInteraction>;
    using CompositeTable = Utilities::TypeTable<InputBindingComposite>;

    namespace InputActionRegistries
    {
        // The package's interactions (Press, Tap, SlowTap, Hold, MultiTap) and composites
        // (1DAxis and Axis, 2DVector and Dpad, ButtonWithOneModifier, ButtonWithTwoModifiers).
        void RegisterBuiltInInteractions(InteractionTable& table);
        void RegisterBuiltInComposites(CompositeTable& table);
        // The tables names resolve against: the current manager's; the built-ins alone while
        // no manager exists.
        void Install(const InteractionTable* interactions, const CompositeTable* composites);
        const InteractionTable* installedInteractions();
        const CompositeTable* installedComposites();
        // By name ignoring case; null when not registered.
        std::unique_ptr<IInputInteraction> CreateInteraction(std::string_view name);
        std::unique_ptr<InputBindingComposite> CreateComposite(std::string_view name);
    } // namespace InputActionRegistries

    namespace InputInteraction
    {
        // The display name its description gives, else its class name less the "Interaction"
        // ending. ArgumentNullException for no class.
        std::string GetDisplayName(const InteractionTable::Type& type);
        // The display name of the interaction registered under the name (installed table,
        // else the built-ins), else the name itself. ArgumentNullException for an empty name.
        std::string GetDisplayName(std::string_view name);
        // The display name of the registration of the interaction's class (installed table,
        // else the built-ins); "<unregistered>" for a class registered under no name.
        std::string GetDisplayName(const IInputInteraction& interaction);
        // The value type of a typed interaction class (one is made to ask it); none for an
        // untyped one. ArgumentNullException for no class.
        const std::type_info* GetValueType(const InteractionTable::Type& type);
    } // namespace InputInteraction

    class InputActionState final : public IInputStateChangeMonitor
    {
      public:
        InputActionState();
        ~InputActionState() override;
        InputActionState(const InputActionState&) = delete;
        InputActionState& operator=(const InputActionState&) = delete;

        // A snapshot of this state: its records as they are and the same controls, interaction,
        // processor and composite objects (each lives while a state holds it). The copy is
        // detached: it is not listed among the live states, monitors no control and, when it
        // goes, leaves the maps and their state as they are. It cannot enable, disable or
        // resolve (InvalidOperationException).
        std::unique_ptr<InputActionState> Clone() const;
        bool isClone() const { return m_IsClone; }

        // Resolves the maps (all maps of an asset, or one) into this state; enabled actions
        // stay enabled. The mask is the asset's.
        void Resolve(const std::vector<InputActionMap*>& maps, const std::optional<InputBinding>& assetMask);

        TriggerState& FetchActionState(const InputAction& action)
        {
            return actionStates[size_t(action.m_StateActionIndex)];
        }
        // The action the binding belongs to; none for a binding without one (or no such binding).
        InputAction* GetActionOrNull(int32_t bindingIndex) const;
        // The same for the trigger's binding.
        InputAction* GetActionOrNull(const TriggerState& trigger) const
        {
            return GetActionOrNull(trigger.bindingIndex);
        }
        // The name the typed reads' failures know it by.
        InputAction* GetActionOfBinding(int32_t bindingIndex) const { return GetActionOrNull(bindingIndex); }
        const InputBinding& GetBinding(int32_t bindingIndex) const;
        // The trigger's control and interaction; none for an index of -1.
        InputControl* GetControl(const TriggerState& trigger) const
        {
            return trigger.controlIndex >= 0 ? controls[size_t(trigger.controlIndex)] : nullptr;
        }
        IInputInteraction* GetInteractionOrNull(const TriggerState& trigger) const
        {
            return trigger.interactionIndex >= 0 ? interactions[size_t(trigger.interactionIndex)].get() : nullptr;
        }
        // A binding's index among its map's bindings, and back from a map's binding to the state's.
        int32_t GetBindingIndexInMap(int32_t bindingIndex) const
        {
            return bindingIndex - mapIndices[size_t(bindingStates[size_t(bindingIndex)].mapIndex)].bindingStartIndex;
        }
        int32_t GetBindingIndexInState(int32_t mapIndex, int32_t bindingIndexInMap) const
        {
            return mapIndices[size_t(mapIndex)].bindingStartIndex + bindingIndexInMap;
        }
        // Whether the control's state-change monitor is installed.
        bool IsControlEnabled(int32_t controlIndex) const { return enabledControls[size_t(controlIndex)]; }
        InputActionMap* map(int32_t mapIndex) const { return maps[size_t(mapIndex)]; }
        const ActionMapIndices& FetchMapIndices(const InputActionMap& map) const
        {
            return mapIndices[size_t(map.m_StateMapIndex)];
        }

        void EnableMap(InputActionMap& map);
        void DisableMap(InputActionMap& map);
        void EnableSingleAction(InputAction& action);
        void DisableSingleAction(InputAction& action);
        bool HasEnabledActions() const;
        bool IsUsingDevice(const InputDevice& device) const;
        bool CanUseDevice(InputDevice& device) const;

        // Value reading: a composite part reads its composite, others their control; the
        // binding's processors (the composite binding's for a part) apply.
        void ReadValue(int32_t bindingIndex, int32_t controlIndex, void* buffer, size_t bufferSize) const;
        // The same read of a value of the type: InvalidOperationException, naming the type asked
        // for, the control (its path and class) or the composite, the binding's action and the
        // type they give, when they give another type.
        void ReadValue(int32_t bindingIndex, int32_t controlIndex, void* buffer, size_t bufferSize,
                       const std::type_info& type) const;
        template <class TValue> TValue ReadValue(int32_t bindingIndex, int32_t controlIndex) const
        {
            TValue value{};
            ReadValue(bindingIndex, controlIndex, &value, sizeof(TValue), typeid(TValue));
            return value;
        }
        // The same read boxed, the processors run on the boxed value (one of another value
        // type is passed over, as in the buffer read).
        std::any ReadValueAsObject(int32_t bindingIndex, int32_t controlIndex) const;
        // Of the composite for a part binding, else of the control.
        const std::type_info& GetValueType(int32_t bindingIndex, int32_t controlIndex) const;
        float ReadFloat(int32_t bindingIndex, int32_t controlIndex) const;
        bool ReadValueAsButton(int32_t bindingIndex, int32_t controlIndex) const;
        size_t GetValueSizeInBytes(int32_t bindingIndex, int32_t controlIndex) const;
        // The greatest value among the controls of a composite's part (each with its part
        // binding's processors), the first read kept on a tie; 0 and control -1 for a part
        // without controls. `pressed`, when given, tells whether the control that gave it is
        // pressed (a button by its press point, another control by the default one); without
        // such a control it keeps what the caller put there.
        float ReadCompositePartValue(int32_t compositeBindingIndex, int32_t partNumber, bool* pressed,
                                     int32_t& controlIndex) const;

        void NotifyControlStateChanged(InputControl& control, double time, LowLevel::InputEventPtr eventPtr,
                                       int64_t monitorIndex) override;
        void NotifyTimerExpired(InputControl& control, double time, int64_t monitorIndex, int32_t timerIndex) override;

        // Called by the interactions through their context.
        void ChangePhaseOfInteraction(InputActionPhase newPhase, TriggerState& trigger,
                                      InputActionPhase phaseAfterPerformed = InputActionPhase::Waiting);
        void StartTimeout(float seconds, const TriggerState& trigger);
        bool IsActuated(TriggerState& trigger, float threshold = 0.0f) const;

        // The registry of live states (the device-change handling re-resolves those that use
        // a device). A state joins it when made and leaves it when destroyed. One destroyed
        // while a walk over the registry runs leaves a null entry, which walks skip and which
        // goes when the outermost walk ends or at the next AddToGlobalList.
        static const std::vector<InputActionState*>& globalList() { return s_GlobalList; }
        // Each state listed when the walk starts and still alive when reached; states made
        // during the walk are not visited.
        static void ForEachLiveState(const std::function<void(InputActionState&)>& visit);
        // Drops the null entries, keeping the order of the others; nothing while a walk runs.
        static void CompactGlobalList();
        // Destroys every state through the asset or map that owns it, last listed first:
        // enabled actions stop and every map resolves afresh when next used.
        static void DestroyAllActionMapStates();
        // Back to a fresh start: every state destroyed, the registry and both listener lists
        // emptied.
        static void ResetGlobals();
        static void OnDeviceChange(InputDevice& device, InputDeviceChange change);
        static void NotifyActionChange(void* object, InputActionChange change);
        // The enabled actions of every live state, map by map in order; the number added.
        static int32_t FindAllEnabledActions(std::vector<InputAction*>& actions);
        static void DisableAllEnabledActions();

        std::vector<InputActionMap*> maps;
        std::vector<InputControl*> controls;
        // Shared: a trace's recorded events keep the interactions they resolved to after the
        // state lets go of them (its bindings change, or the state goes).
        std::vector<std::shared_ptr<IInputInteraction>> interactions;
        // Shared with the state's snapshots (Clone).
        std::vector<std::shared_ptr<InputProcessor>> processors;
        std::vector<std::shared_ptr<InputBindingComposite>> composites;
        std::vector<ActionMapIndices> mapIndices;
        std::vector<TriggerState> actionStates;
        std::vector<InteractionState> interactionStates;
        std::vector<BindingState> bindingStates;
        std::vector<float> controlMagnitudes;
        std::vector<float> compositeMagnitudes;
        std::vector<int32_t> controlIndexToBindingIndex;
        // Per action: first index into actionBindingIndices and count.
        std::vector<std::pair<int32_t, int32_t>> actionBindingIndicesAndCounts;
        std::vector<int32_t> actionBindingIndices;
        std::vector<bool> enabledControls;

      private:
        friend struct InputInteractionContext;
        friend struct InputBindingCompositeContext;
        friend struct CallbackContext;
        friend struct InputBindingResolver;

        InputManager* manager() const;
        void SetControlEnabled(int32_t controlIndex, bool state) { enabledControls[size_t(controlIndex)] = state; }
        // Enables again, after a resolution, the actions that were enabled before it and still
        // resolved to this state.
        void RestoreEnabledActions(const std::vector<std::pair<InputAction*, bool>>& wasEnabled);
        void EnableControls(int32_t mapIndex, int32_t controlStartIndex, int32_t numControls);
        void DisableControls(int32_t mapIndex, int32_t controlStartIndex, int32_t numControls);
        void EnableControlsOfAction(const InputAction& action, bool enable);
        void HookOnBeforeUpdate();
        void UnhookOnBeforeUpdate();
        void OnBeforeInitialUpdate();
        void ProcessControlStateChange(int32_t mapIndex, int32_t controlIndex, int32_t bindingIndex, double time,
                                       LowLevel::InputEventPtr eventPtr);
        void ProcessTimeout(double time, int32_t mapIndex, int32_t controlIndex, int32_t bindingIndex,
                            int32_t interactionIndex);
        bool IsConflictingInput(TriggerState& trigger, int32_t actionIndex);
        float ComputeMagnitude(int32_t bindingIndex, int32_t controlIndex) const;
        void KeepDrivingMagnitude(const TriggerState& trigger, int32_t actionIndex);
        void ProcessDefaultInteraction(TriggerState& trigger, int32_t actionIndex);
        void ProcessInteractions(TriggerState& trigger, int32_t start, int32_t count);
        void ChangePhaseOfAction(InputActionPhase newPhase, TriggerState& trigger,
                                 InputActionPhase phaseAfterPerformedOrCanceled = InputActionPhase::Waiting);
        // The trigger takes the new phase too: an interaction that changed the action reads it from
        // its context, so a second call of the same step (a cancel after a perform from waiting,
        // which already ended in a cancel) is not told again.
        void ChangePhaseOfActionInternal(int32_t actionIndex, InputActionPhase newPhase, TriggerState& trigger);
        // Inside every phase change, which mostly stops at its check for listeners.
        [[gnu::always_inline]] inline void CallActionListeners(int32_t actionIndex, InputActionPhase phase);
        // Out of line: most phase changes have no listener and stop at CallActionListeners' check.
        [[gnu::noinline]] void InvokeActionListeners(InputAction& action, int32_t actionIndex, InputActionPhase phase,
                                                     const CallbackList<const CallbackContext&>& list);
        void ResetInteractionState(int32_t interactionIndex);
        void ResetInteractionStateAndCancelIfNecessary(int32_t interactionIndex);
        void ResetActionState(int32_t actionIndex, InputActionPhase toPhase = InputActionPhase::Waiting);
        void StopTimeout(int32_t mapIndex, int32_t controlIndex, int32_t bindingIndex, int32_t interactionIndex);
        InputAction* ActionOf(int32_t actionIndex) const;
        int64_t MonitorIndex(int32_t mapIndex, int32_t controlIndex, int32_t bindingIndex) const
        {
            return int64_t(uint32_t(controlIndex)) | (int64_t(bindingIndex) << 32) | (int64_t(mapIndex) << 48);
        }
        void Clear();
        // A composite part's own control, with the part's processors.
        float ReadPartFloat(int32_t bindingIndex, int32_t controlIndex) const;
        void ApplyProcessors(const BindingState& binding, void* buffer, size_t valueSize, InputControl* control) const;

        static void AddToGlobalList(InputActionState* state);
        // The state's entry goes, the last entry moved into its place (a null left while a
        // walk runs); nothing for a state not listed.
        static void RemoveMapFromGlobalList(InputActionState* state);
        // Never destroyed: the package's manager, going at exit, still reads it.
        static std::vector<InputActionState*>& s_GlobalList;
        static int32_t s_GlobalListWalks;

        struct DetachedTag
        {
        };
        explicit InputActionState(DetachedTag);
        // InvalidOperationException on a snapshot.
        void RequireOriginal() const;

        int32_t m_OnBeforeUpdateListener = 0;
        InputManager* m_HookedManager = nullptr;
        bool m_IsClone = false;
        // The trigger whose magnitude was computed from the control's current state with no
        // callback run since: the first phase change it makes takes that value instead of
        // reading the same state again. Cleared by that change, before its listeners run.
        const TriggerState* m_TriggerWithCurrentMagnitude = nullptr;
        // Per control, set when resolved, where the control is exactly an axis, a button or a
        // key: the magnitudes its range gives a bare bit of 0 and of 1, for ComputeMagnitude to
        // take while the control reads its value as that bit. A control's class and range are
        // fixed once it is built; what may change after (its settings, its processors) is
        // looked at on every read.
        struct BareBitMagnitudes
        {
            bool plainAxis = false;
            float ofBit[2] = {0.0f, 0.0f};
        };
        std::vector<BareBitMagnitudes> m_BareBitMagnitudes;
    };
} // namespace KolviEngine::InputSystem
