#pragma once
// Actions: named input intents bound to controls. An action belongs to a map, which holds the
// bindings of all its actions in one array, or stands alone with its own bindings (served by a
// hidden one-action map). Maps of one asset share one action state (InputActionState.h): it
// resolves the bindings into controls, interactions, processors and composites, watches the
// controls through the manager's state-change monitors and moves each action through its
// phases, calling the action's and the map's callbacks with a CallbackContext.
//
// Names compare ignoring case. Failures are the package's exceptions (InputErrors.h). Thread
// of the input updates; callbacks run inside the update that caused them.

#include "input/Actions/InputBinding.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <algorithm>
#include <any>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputControl;
    class InputDevice;
    class InputAction;
    class InputActionMap;
    class InputActionAsset;
    class InputActionState;
    class IInputInteraction;

    enum class InputActionType : int32_t
    {
        Value = 0,
        Button = 1,
        PassThrough = 2,
    };

    enum class InputActionPhase : uint8_t
    {
        Disabled = 0,
        Waiting = 1,
        Started = 2,
        Performed = 3,
        Canceled = 4,
    };
    const char* ToString(InputActionPhase phase);
    const char* ToString(InputActionType type);

    enum class InputActionChange : int32_t
    {
        ActionEnabled = 0,
        ActionDisabled = 1,
        ActionMapEnabled = 2,
        ActionMapDisabled = 3,
        ActionStarted = 4,
        ActionPerformed = 5,
        ActionCanceled = 6,
        BoundControlsAboutToChange = 7,
        BoundControlsChanged = 8,
    };

    // What action callbacks are given: the action's state at the time of the call.
    struct CallbackContext
    {
        InputActionState* m_State = nullptr;
        int32_t m_ActionIndex = -1;

        InputActionPhase phase() const;
        bool started() const { return phase() == InputActionPhase::Started; }
        bool performed() const { return phase() == InputActionPhase::Performed; }
        bool canceled() const { return phase() == InputActionPhase::Canceled; }
        InputAction* action() const;
        InputControl* control() const;
        IInputInteraction* interaction() const;
        // InvalidOperationException on a context without state.
        int32_t bindingIndex() const;
        int32_t controlIndex() const;
        int32_t interactionIndex() const;
        double time() const;
        double startTime() const;
        double duration() const { return time() - startTime(); }
        // The composite's type for a part binding, else the control's; none without a control.
        const std::type_info* valueType() const;
        size_t valueSizeInBytes() const;
        // ArgumentNullException for no buffer; ArgumentException for one smaller than the value.
        // A larger buffer takes the value at its start and keeps the rest of its bytes.
        void ReadValue(void* buffer, size_t bufferSize) const;
        // The value as the type, which must be the type the control or composite gives
        // (InvalidOperationException naming both otherwise).
        void ReadValue(void* buffer, size_t bufferSize, const std::type_info& type) const;
        // The typed read gives the type's default (all zeros) in a canceled callback: what was
        // canceled has no value any more, whatever its control still reads. The buffer and
        // boxed reads still read the control.
        template <class T> T ReadValue() const
        {
            T value{};
            if (m_State != nullptr && controlIndex() >= 0 && phase() != InputActionPhase::Canceled)
                ReadValue(&value, sizeof(T), typeid(T));
            return value;
        }
        bool ReadValueAsButton() const;
        // The value boxed (std::any of the value's type); empty when no control is active.
        std::any ReadValueAsObject() const;
        std::string ToString() const;
    };

    // Callback lists keyed by the id they were added under (ids start at 1). The first entry
    // lives in the list itself, so a list of one subscriber allocates nothing for it; the
    // rest follow in an array, in the order they were added.
    template <class... Args> class CallbackList
    {
      public:
        using Callback = std::function<void(Args...)>;
        int32_t Add(Callback callback)
        {
            // During a walk the first place may still hold a removed callback that is running.
            if (m_FirstId == kRemoved && !m_First && m_Entries.empty() && m_Walks == 0)
            {
                m_First = std::move(callback);
                m_FirstId = m_NextId;
            }
            else
                m_Entries.push_back({m_NextId, std::make_unique<Callback>(std::move(callback))});
            ++m_LiveCount;
            return m_NextId++;
        }
        // During a walk the entry only stops being called: the callback running may be the one
        // removed, and its function object must outlive its call. It goes when the walk ends.
        // The order of the rest is kept.
        void Remove(int32_t id)
        {
            if (id == kRemoved)
                return;
            if (m_FirstId == id)
            {
                --m_LiveCount;
                m_FirstId = kRemoved;
                if (m_Walks == 0)
                    Settle();
                return;
            }
            for (size_t i = 0; i < m_Entries.size(); ++i)
                if (m_Entries[i].first == id)
                {
                    --m_LiveCount;
                    if (m_Walks > 0)
                        m_Entries[i].first = kRemoved;
                    else
                        m_Entries.erase(m_Entries.begin() + std::ptrdiff_t(i));
                    return;
                }
        }
        // The same, the last entry moving into the freed place (the order of the rest is not
        // kept); during a walk as Remove, so that no entry still due is passed over.
        void RemoveMovingLast(int32_t id)
        {
            if (id == kRemoved || m_Walks > 0)
                return Remove(id);
            if (m_FirstId == id)
            {
                --m_LiveCount;
                m_FirstId = kRemoved;
                m_First = nullptr;
                if (!m_Entries.empty())
                {
                    m_First = std::move(*m_Entries.back().second);
                    m_FirstId = m_Entries.back().first;
                    m_Entries.pop_back();
                }
                return;
            }
            for (size_t i = 0; i < m_Entries.size(); ++i)
                if (m_Entries[i].first == id)
                {
                    --m_LiveCount;
                    m_Entries[i] = std::move(m_Entries.back());
                    m_Entries.pop_back();
                    return;
                }
        }
        bool empty() const { return m_LiveCount == 0; }
        // Entries kept in the array beside the first (removed ones still awaiting their walk's
        // end included).
        size_t additionalEntries() const { return m_Entries.size(); }
        void Clear()
        {
            m_LiveCount = 0;
            m_FirstId = kRemoved;
            for (auto& entry : m_Entries)
                entry.first = kRemoved;
            if (m_Walks == 0)
                Settle();
        }
        // Each callback in order, once; one that throws is logged under `what` and the rest
        // still run. A callback may add callbacks (they are called in this walk too) or remove
        // any, itself included: a removed one that has not run yet is not called, and the others
        // keep their turns.
        void InvokeCallbacksSafe(const char* what, Args... args) const
        {
            if (m_FirstId != kRemoved || !m_Entries.empty())
                InvokeEach(what, args...);
        }

      private:
        void InvokeEach(const char* what, Args... args) const;
        static void Call(const char* what, const Callback& callback, Args... args);
        // Outside walks: removed entries go, and when the first place is free the next entry
        // moves into it, so that the order holds.
        void Settle() const
        {
            if (m_FirstId == kRemoved)
                m_First = nullptr;
            m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                           [](const auto& entry) { return entry.first == kRemoved; }),
                            m_Entries.end());
            if (m_FirstId == kRemoved && !m_Entries.empty())
            {
                m_First = std::move(*m_Entries.front().second);
                m_FirstId = m_Entries.front().first;
                m_Entries.erase(m_Entries.begin());
            }
        }
        static constexpr int32_t kRemoved = 0;
        // The first entry (kRemoved: none). Neither an Add nor a Remove moves or destroys it
        // while a walk is under way.
        mutable int32_t m_FirstId = kRemoved;
        mutable Callback m_First;
        // Each further function object on its own, so that neither an Add that grows the list
        // nor a Remove moves or destroys the one being called.
        mutable std::vector<std::pair<int32_t, std::unique_ptr<Callback>>> m_Entries;
        int32_t m_NextId = 1;
        int32_t m_LiveCount = 0;
        // Walks under way (a callback may start another over the same list).
        mutable int32_t m_Walks = 0;
    };

    class InputAction
    {
      public:
        using Callback = CallbackList<const CallbackContext&>::Callback;

        InputAction();
        // With a binding path the action stands alone with that one binding, which takes the
        // interactions and processors; without, they are the action's own.
        explicit InputAction(std::string name, InputActionType type = InputActionType::Value, std::string binding = {},
                             std::string interactions = {}, std::string processors = {},
                             std::string expectedControlType = {});
        ~InputAction();
        InputAction(const InputAction&) = delete;
        InputAction& operator=(const InputAction&) = delete;

        const std::string& name() const { return m_Name; }
        InputActionType type() const { return m_Type; }
        bool isValueAction() const { return m_Type == InputActionType::Value; }
        const std::string& expectedControlType() const { return m_ExpectedControlType; }
        void SetExpectedControlType(std::string value) { m_ExpectedControlType = std::move(value); }
        const std::string& processors() const { return m_Processors; }
        const std::string& interactions() const { return m_Interactions; }
        // Generated on first read; FormatException for a stored text that is no identifier.
        const std::string& id();
        const std::string& idWithoutGenerating() const { return m_Id; }
        // None for a stand-alone action.
        InputActionMap* actionMap() const;
        bool isStandalone() const;

        const std::optional<InputBinding>& bindingMask() const { return m_BindingMask; }
        void SetBindingMask(std::optional<InputBinding> mask);
        std::optional<InputBinding> effectiveBindingMask() const;

        std::vector<InputBinding> bindings();
        std::vector<InputControl*> controls();
        // Appends a stand-alone binding (an action in a map adds to its map).
        InputBinding& AddBinding(InputBinding binding);

        InputActionPhase phase();
        bool enabled() { return phase() != InputActionPhase::Disabled; }
        bool triggered();
        InputControl* activeControl();
        template <class T> T ReadValue() { return context().ReadValue<T>(); }
        // Empty while no control drives the action (or its map has no state).
        std::any ReadValueAsObject() { return context().ReadValueAsObject(); }
        // The action's state as its callbacks see it (a default context while unresolved).
        CallbackContext context();

        int32_t AddStarted(Callback callback) { return m_OnStarted.Add(std::move(callback)); }
        int32_t AddPerformed(Callback callback) { return m_OnPerformed.Add(std::move(callback)); }
        int32_t AddCanceled(Callback callback) { return m_OnCanceled.Add(std::move(callback)); }
        void RemoveStarted(int32_t id) { m_OnStarted.Remove(id); }
        void RemovePerformed(int32_t id) { m_OnPerformed.Remove(id); }
        void RemoveCanceled(int32_t id) { m_OnCanceled.Remove(id); }

        void Enable();
        void Disable();
        // A stand-alone copy of the definition: the bindings keep their ids and the action names
        // they carry; no id, map, mask or callbacks.
        std::unique_ptr<InputAction> Clone();
        // Lets go of the map's state, which stops every action of the map (an asset's state
        // serves all its maps); the next use resolves afresh.
        void Dispose();
        std::string ToString();

        // For what may outlive the action (a trace's recorded events): reads null once the
        // action is gone.
        std::weak_ptr<InputAction* const> weakReference();

      private:
        friend class InputActionMap;
        friend class InputActionState;
        friend class InputActionAsset;
        friend class InputActionRebinding;
        friend class InputActionSetup;
        friend struct CallbackContext;
        friend struct InputActionJsonReader;
        friend struct InputBindingResolver;
        InputActionMap& EnsureMap();
        // The map a stand-alone action lives in: it holds only this action and takes the
        // bindings given before it existed.
        void CreateHiddenMap();

        std::string m_Name;
        InputActionType m_Type = InputActionType::Value;
        std::string m_ExpectedControlType;
        std::string m_Id;
        std::string m_Processors;
        std::string m_Interactions;
        std::optional<InputBinding> m_BindingMask;
        int32_t m_StateActionIndex = -1;
        InputActionMap* m_ActionMap = nullptr;
        // The map that serves a stand-alone action; its bindings are the stand-alone ones.
        std::unique_ptr<InputActionMap> m_HiddenMap;
        std::vector<InputBinding> m_PendingStandaloneBindings;
        CallbackList<const CallbackContext&> m_OnStarted;
        CallbackList<const CallbackContext&> m_OnCanceled;
        CallbackList<const CallbackContext&> m_OnPerformed;
        // Made on the first weakReference(); dies with the action.
        std::shared_ptr<InputAction* const> m_Self;
    };

    class InputActionMap
    {
      public:
        using Callback = InputAction::Callback;

        explicit InputActionMap(std::string name = {});
        ~InputActionMap();
        InputActionMap(const InputActionMap&) = delete;
        InputActionMap& operator=(const InputActionMap&) = delete;

        const std::string& name() const { return m_Name; }
        // Generated on first read; FormatException for a stored text that is no identifier.
        const std::string& id();
        const std::string& idWithoutGenerating() const { return m_Id; }
        InputActionAsset* asset() const { return m_Asset; }
        const std::vector<InputAction*>& actions() const { return m_Actions; }
        const std::vector<InputBinding>& bindings() const { return m_Bindings; }
        bool enabled() const { return m_EnabledActionsCount > 0; }

        // InvalidOperationException for a name already used in the map or an empty one.
        InputAction& AddAction(std::string name, InputActionType type = InputActionType::Value,
                               std::string binding = {}, std::string interactions = {}, std::string processors = {},
                               std::string expectedControlType = {});
        // The binding's action text names the action (set to `action`'s name when empty).
        InputBinding& AddBinding(InputBinding binding);
        // A composite ("2DVector(mode=1)") and its parts, name and path each.
        void AddCompositeBinding(const std::string& action, const std::string& composite,
                                 const std::vector<std::pair<std::string, std::string>>& parts,
                                 const std::string& groups = {}, const std::string& interactions = {},
                                 const std::string& processors = {});

        InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;
        int32_t FindActionIndex(std::string_view nameOrId) const;
        // True when the action is one of this map's.
        bool Contains(const InputAction* action) const;
        // Whether a binding's path (its override first) leads to the device (ArgumentNullException
        // for none).
        bool CanUseDevice(InputDevice* device) const;
        // The asset's schemes; none for a map in no asset.
        const std::vector<InputControlScheme>& controlSchemes() const;
        // The index of the first binding the match record matches; -1 for none.
        int32_t FindBinding(const InputBinding& match) const;
        // KeyNotFoundException for a text that names no action.
        InputAction& operator[](std::string_view nameOrId) const;

        const std::optional<InputBinding>& bindingMask() const { return m_BindingMask; }
        void SetBindingMask(std::optional<InputBinding> mask);
        // None: every device of the system.
        const std::optional<std::vector<InputDevice*>>& devices() const;
        void SetDevices(std::optional<std::vector<InputDevice*>> devices);

        int32_t AddActionTriggered(Callback callback) { return m_ActionTriggeredCallbacks.Add(std::move(callback)); }
        // The last callback added moves into the place of the one removed.
        void RemoveActionTriggered(int32_t id) { m_ActionTriggeredCallbacks.RemoveMovingLast(id); }
        // For what may outlive the map (a trace subscribed to it): reads null once the map is gone.
        std::weak_ptr<InputActionMap* const> weakReference();

        void Enable();
        void Disable();
        // A copy with the same name, actions and bindings, in no asset; the copies have no ids,
        // so they are told apart from the originals.
        std::unique_ptr<InputActionMap> Clone() const;
        // Lets go of the map's state (for an asset's map, the state all its maps share).
        void Dispose();
        // Resolves again now (or when the last deferral scope closes); enabled actions stay so.
        bool RequestResolve();
        void EnsureResolved();
        void ResolveBindings();
        std::vector<InputBinding> GetBindingsForAction(const InputAction& action) const;
        std::vector<InputControl*> GetControlsForAction(const InputAction& action) const;
        InputActionState* state() const { return m_State; }
        std::string ToString() const;

        // Map lists in JSON ({"maps": [...]}, and the older top-level "actions" list when read).
        static std::vector<std::unique_ptr<InputActionMap>> FromJson(std::string_view json);
        static std::string ToJson(const std::vector<InputActionMap*>& maps);
        // This map alone in a map list; it gets an id now when it has none.
        std::string ToJson();

        // Defers resolution while a scope lives; each one closing resolves the pending maps.
        class BindingResolutionDeferral
        {
          public:
            BindingResolutionDeferral();
            ~BindingResolutionDeferral();
            BindingResolutionDeferral(const BindingResolutionDeferral&) = delete;
            BindingResolutionDeferral& operator=(const BindingResolutionDeferral&) = delete;
        };
        // A deferral scope for the caller to hold: `auto scope = BeginDeferredBindingResolution();`.
        static BindingResolutionDeferral BeginDeferredBindingResolution() { return {}; }
        // Resolves, in every live state, the maps that wait for it (one resolution covers all
        // maps of a state); a map whose resolution throws is logged and the others still run.
        static void ResolvePendingMaps();

      private:
        friend class InputAction;
        friend class InputActionState;
        friend class InputActionAsset;
        friend class InputActionRebinding;
        friend class InputActionSetup;
        friend struct InputBindingResolver;
        friend struct InputActionJsonReader;

        std::string m_Name;
        std::string m_Id;
        InputActionAsset* m_Asset = nullptr;
        std::vector<InputAction*> m_Actions;
        std::vector<std::unique_ptr<InputAction>> m_OwnedActions;
        std::vector<InputBinding> m_Bindings;
        int32_t m_EnabledActionsCount = 0;
        InputAction* m_StandaloneAction = nullptr;
        int32_t m_StateMapIndex = -1;
        // Owned here unless the map belongs to an asset (the asset owns the shared state).
        InputActionState* m_State = nullptr;
        std::unique_ptr<InputActionState> m_OwnedState;
        bool m_ResolvePending = false;
        std::optional<InputBinding> m_BindingMask;
        std::optional<std::vector<InputDevice*>> m_Devices;
        CallbackList<const CallbackContext&> m_ActionTriggeredCallbacks;
        // Made on the first weakReference(); dies with the map.
        std::shared_ptr<InputActionMap* const> m_Self;
        static int32_t s_DeferralDepth;
    };

    // An asset: maps, control schemes, a mask and a device restriction for all its maps, which
    // share one action state. Its JSON form is what ".inputactions" files hold.
    class InputActionAsset
    {
      public:
        // Outside text is refused above these (ArgumentException).
        static constexpr size_t kMaxJsonBytes = 1024 * 1024;
        static constexpr size_t kMaxMaps = 1024;
        static constexpr size_t kMaxActions = 4096;
        static constexpr size_t kMaxBindings = 16384;

        InputActionAsset();
        ~InputActionAsset();
        InputActionAsset(const InputActionAsset&) = delete;
        InputActionAsset& operator=(const InputActionAsset&) = delete;

        const std::string& name() const { return m_Name; }
        void SetName(std::string name) { m_Name = std::move(name); }
        std::vector<InputActionMap*> actionMaps() const;
        const std::vector<InputControlScheme>& controlSchemes() const { return m_ControlSchemes; }
        bool enabled() const;

        InputActionMap& AddActionMap(std::string name);
        void AddControlScheme(InputControlScheme scheme);
        // "map/action" searches only the first map of that name.
        InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;
        InputActionMap* FindActionMap(std::string_view nameOrId, bool throwIfNotFound = false) const;
        // KeyNotFoundException for a text that names no action.
        InputAction& operator[](std::string_view nameOrId) const;
        // True when the action is in one of the asset's maps (a stand-alone action is in none).
        bool Contains(const InputAction* action) const;
        int32_t FindControlSchemeIndex(std::string_view name) const;
        // None when no scheme has that name (ignoring case).
        std::optional<InputControlScheme> FindControlScheme(std::string_view name) const;
        const std::optional<InputBinding>& bindingMask() const { return m_BindingMask; }
        void SetBindingMask(std::optional<InputBinding> mask);
        const std::optional<std::vector<InputDevice*>>& devices() const { return m_Devices; }
        void SetDevices(std::optional<std::vector<InputDevice*>> devices);

        void Enable();
        void Disable();

        // Every action of every map, maps in order and each map's actions in order, read as it
        // steps (a map emptied meanwhile is passed over). Current is none before the first
        // step and past the last; Reset raises NotSupportedException.
        class Enumerator
        {
          public:
            explicit Enumerator(const InputActionAsset& asset) : m_Asset(&asset) {}
            // Over no asset: no steps (the end of a range-for).
            Enumerator() : m_Asset(nullptr) {}
            bool MoveNext();
            InputAction* Current() const { return m_Current; }
            [[noreturn]] void Reset();

          private:
            const InputActionAsset* m_Asset;
            size_t m_Map = 0;
            size_t m_Action = 0;
            InputAction* m_Current = nullptr;
        };
        Enumerator GetEnumerator() const { return Enumerator(*this); }
        // Range-for over the same steps.
        class Iterator
        {
          public:
            explicit Iterator(const InputActionAsset& asset) : m_Steps(asset), m_More(m_Steps.MoveNext()) {}
            Iterator() : m_More(false) {}
            InputAction* operator*() const { return m_Steps.Current(); }
            Iterator& operator++()
            {
                m_More = m_Steps.MoveNext();
                return *this;
            }
            bool operator!=(const Iterator& end) const { return m_More != end.m_More; }

          private:
            Enumerator m_Steps;
            bool m_More;
        };
        Iterator begin() const { return Iterator(*this); }
        Iterator end() const { return Iterator(); }

        // The asset's JSON, pretty-printed; maps without an id get one now.
        std::string ToJson();
        // Replaces name, maps and schemes; on any error the asset stays as it was.
        void LoadFromJson(std::string_view json);
        static std::unique_ptr<InputActionAsset> FromJson(std::string_view json);

      private:
        friend class InputActionSetup;
        friend class InputAction;
        friend class InputActionMap;
        friend class InputActionState;
        friend struct InputBindingResolver;
        std::string m_Name;
        std::vector<std::unique_ptr<InputActionMap>> m_ActionMaps;
        std::vector<InputControlScheme> m_ControlSchemes;
        std::unique_ptr<InputActionState> m_SharedState;
        std::optional<InputBinding> m_BindingMask;
        std::optional<std::vector<InputDevice*>> m_Devices;
    };

    // Listeners of every action change of every state (the object is the InputAction,
    // InputActionMap or InputActionAsset the change is about). A listener that throws is
    // logged; the action's and the map's callbacks still run.
    namespace InputActionChanges
    {
        using Listener = std::function<void(void* object, InputActionChange change)>;
        int32_t Add(Listener listener);
        void Remove(int32_t id);
        // Told of BoundControlsChanged only (after the Add listeners), with the action, map
        // or asset whose controls changed; the same containment.
        using ControlsChangedListener = std::function<void(void* object)>;
        int32_t AddControlsChanged(ControlsChangedListener listener);
        void RemoveControlsChanged(int32_t id);
    } // namespace InputActionChanges

    template <class... Args> void CallbackList<Args...>::Call(const char* what, const Callback& callback, Args... args)
    {
        try
        {
            callback(args...);
        }
        catch (const std::exception&)
        {
            // The kind first: a person reading the log tells a fault of the callback's code
            // (an index or null error) from the data it was given.
            InputLog::Error(std::string(what) + " failed: " + ExceptionHelpers::Describe(std::current_exception()));
        }
    }

    template <class... Args> void CallbackList<Args...>::InvokeEach(const char* what, Args... args) const
    {
        struct Walk
        {
            const CallbackList& list;
            explicit Walk(const CallbackList& walked) : list(walked) { ++list.m_Walks; }
            ~Walk()
            {
                if (--list.m_Walks == 0)
                    list.Settle();
            }
        } walk(*this);
        if (m_FirstId != kRemoved)
            Call(what, m_First, args...);
        // By index and the length read after each call: callbacks added meanwhile are reached.
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            if (m_Entries[i].first == kRemoved)
                continue;
            Call(what, *m_Entries[i].second, args...);
        }
    }
} // namespace KolviEngine::InputSystem
