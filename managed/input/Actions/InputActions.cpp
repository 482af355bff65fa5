/*
 * Keeps actions, action maps and assets, and decides when their bindings are resolved into the
 * runtime state that triggers actions. An action made on its own gets a hidden map on first need,
 * so lookup, resolving and enabling take the same path as for an action in a named map. Changes to
 * bindings, masks and devices edit plain members first and then request a resolve, which does
 * nothing while no state exists and is put off while a deferral scope is open. The maps of one
 * asset share a single state that the asset owns; a map without an asset owns its own.
 */
#include "input/Actions/InputActions.h"

#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControl.h"
#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputDevice.h"
#include "input/State/InputStateBuffers.h"
#include "input/Utilities/InputErrors.h"

#include <algorithm>

namespace KolviEngine::InputSystem
{
    using ActionText::EqualsIgnoringCase;

    const char* ToString(InputActionPhase phase)
    {
        switch (phase)
        {
        case InputActionPhase::Disabled:
            return "Disabled";
        case InputActionPhase::Waiting:
            return "Waiting";
        case InputActionPhase::Started:
            return "Started";
        case InputActionPhase::Performed:
            return "Performed";
        case InputActionPhase::Canceled:
            return "Canceled";
        }
        // Reached by a value that none of the cases names, such as a phase cast from a stored
        // byte; it reads as Disabled.
        return "Disabled";
    }

    const char* ToString(InputActionType type)
    {
        switch (type)
        {
        case InputActionType::Value:
            return "Value";
        case InputActionType::Button:
            return "Button";
        case InputActionType::PassThrough:
            return "PassThrough";
        }
        return "Value";
    }

    // ---- InputAction ----

    InputAction::InputAction() = default;

    // Interactions and processors go to the binding when there is one, and to the action itself
    // when there is none. No map is made yet: the binding waits in m_PendingStandaloneBindings
    // until CreateHiddenMap takes it over.
    InputAction::InputAction(std::string name, InputActionType type, std::string binding, std::string interactions,
                             std::string processors, std::string expectedControlType)
        : m_Name(std::move(name)), m_Type(type), m_ExpectedControlType(std::move(expectedControlType))
    {
        if (binding.empty())
        {
            m_Interactions = std::move(interactions);
            m_Processors = std::move(processors);
            return;
        }
        // Uses m_Name because the name parameter was already moved from in the initializer list.
        InputBinding standalone(std::move(binding), m_Name, {}, std::move(processors), std::move(interactions));
        m_PendingStandaloneBindings.push_back(std::move(standalone));
    }

    InputAction::~InputAction()
    {
        // What outlives the action reads it as gone from here on.
        m_Self.reset();
        // The hidden map's state reads this action as it goes.
        m_HiddenMap.reset();
    }

    // The shared pointer owns a stored copy of the address, not the action, so locking the weak
    // reference does not keep the action alive. It is made on the first call and expires when the
    // destructor drops m_Self; a holder must lock it before using the address.
    std::weak_ptr<InputAction* const> InputAction::weakReference()
    {
        if (m_Self == nullptr)
            m_Self = std::make_shared<InputAction* const>(this);
        return m_Self;
    }

    namespace
    {
        // Ids are kept as written (an asset's text, a setup call); a reader of the id gets an
        // identifier or an error, never a text that matches nothing.
        const std::string& CheckedId(const std::string& id, const char* owner, const std::string& name)
        {
            // NormalizeId serves only as the test here; the caller gets the id as it was written,
            // not its normalized form.
            if (!ActionText::NormalizeId(id))
                throw FormatException(std::string(owner) + " '" + name + "' has the id '" + id +
                                      "', which is no identifier");
            return id;
        }
    } // namespace

    const std::string& InputAction::id()
    {
        // An id is generated on the first read and then kept, so later reads return the same text.
        if (m_Id.empty())
            m_Id = ActionText::NewId();
        return CheckedId(m_Id, "action", m_Name);
    }

    InputActionMap* InputAction::actionMap() const
    {
        // The hidden map stays internal: for a standalone action the answer is null even after
        // that map exists.
        return isStandalone() ? nullptr : m_ActionMap;
    }

    // Two cases count as standalone: no map made yet, and a map that was created as this action's
    // hidden one.
    bool InputAction::isStandalone() const
    {
        return m_ActionMap == nullptr || m_ActionMap->m_StandaloneAction == this;
    }

    // Methods that need a map come through here, so even a reading call such as phase() or
    // bindings() can create the hidden map.
    InputActionMap& InputAction::EnsureMap()
    {
        if (m_ActionMap == nullptr)
            CreateHiddenMap();
        return *m_ActionMap;
    }

    // The action owns the hidden map, and the map lists the action only in m_Actions, not in
    // m_OwnedActions. Ownership therefore runs one way and the map does not delete the action.
    void InputAction::CreateHiddenMap()
    {
        m_HiddenMap = std::make_unique<InputActionMap>();
        m_HiddenMap->m_Actions.push_back(this);
        m_HiddenMap->m_StandaloneAction = this;
        m_HiddenMap->m_Bindings = std::move(m_PendingStandaloneBindings);
        // A vector that was moved from has no promised content, so it is emptied explicitly.
        m_PendingStandaloneBindings.clear();
        m_ActionMap = m_HiddenMap.get();
    }

    // Fills in this action's name when the binding names no action, so that lookups by action text
    // find it. The returned reference points into the map's vector and is valid only until that
    // vector grows or is replaced.
    InputBinding& InputAction::AddBinding(InputBinding binding)
    {
        if (binding.action.empty())
            binding.action = m_Name;
        InputActionMap& map = EnsureMap();
        map.m_Bindings.push_back(std::move(binding));
        const size_t index = map.m_Bindings.size() - 1;
        if (map.m_State != nullptr)
            map.RequestResolve();
        return map.m_Bindings[index];
    }

    // Setting the mask that is already there, or clearing one that is not, returns early and
    // spares a resolve. Without a state nothing is requested either, because the first resolve
    // starts from the members as they are then.
    void InputAction::SetBindingMask(std::optional<InputBinding> mask)
    {
        if (!mask && !m_BindingMask)
            return;
        if (mask && m_BindingMask && *mask == *m_BindingMask)
            return;
        // Whatever action the caller's mask names, the stored mask names this one.
        if (mask)
            mask->action = m_Name;
        m_BindingMask = std::move(mask);
        InputActionMap& map = EnsureMap();
        if (map.m_State != nullptr)
            map.RequestResolve();
    }

    // The nearest mask wins and the others are not merged in: the action's own, then its map's,
    // then the asset's. With a mask on both the action and the asset, only the action's is
    // returned.
    std::optional<InputBinding> InputAction::effectiveBindingMask() const
    {
        if (m_BindingMask)
            return m_BindingMask;
        if (m_ActionMap != nullptr)
        {
            if (m_ActionMap->m_BindingMask)
                return m_ActionMap->m_BindingMask;
            if (m_ActionMap->m_Asset != nullptr)
                return m_ActionMap->m_Asset->m_BindingMask;
        }
        return std::nullopt;
    }

    // Returns copies; changing them does not change the map's bindings.
    std::vector<InputBinding> InputAction::bindings()
    {
        return EnsureMap().GetBindingsForAction(*this);
    }

    // Resolves first if needed, so this can build the state of an action that was never enabled. A
    // control reached through two bindings is listed twice.
    std::vector<InputControl*> InputAction::controls()
    {
        InputActionMap& map = EnsureMap();
        map.EnsureResolved();
        return map.GetControlsForAction(*this);
    }

    // Does not resolve: an action that has no state yet, or no index in it, gives an empty
    // context.
    CallbackContext InputAction::context()
    {
        InputActionMap& map = EnsureMap();
        if (map.m_State == nullptr || m_StateActionIndex < 0)
            return {};
        return CallbackContext{map.m_State, m_StateActionIndex};
    }

    InputActionPhase InputAction::phase()
    {
        InputActionMap& map = EnsureMap();
        if (map.m_State == nullptr || m_StateActionIndex < 0)
            return InputActionPhase::Disabled;
        return map.m_State->actionStates[size_t(m_StateActionIndex)].phase;
    }

    // True only during the update step in which the action last performed: performed in step 7, it
    // reads true while the count is 7 and false from 8 on. A stored 0 counts as never performed,
    // so it must not match a step count that is still 0.
    bool InputAction::triggered()
    {
        InputActionMap& map = EnsureMap();
        if (map.m_State == nullptr || m_StateActionIndex < 0)
            return false;
        const uint32_t last = map.m_State->actionStates[size_t(m_StateActionIndex)].lastPerformedInUpdate;
        return last != 0 && last == LowLevel::InputUpdate::s_UpdateStepCount;
    }

    InputControl* InputAction::activeControl()
    {
        return context().control();
    }

    void InputAction::Enable()
    {
        if (enabled())
            return;
        InputActionMap& map = EnsureMap();
        // Must come before the next line, which uses m_State without a test. It also carries out a
        // resolve that was put off, so that the action is enabled with its current bindings.
        map.EnsureResolved();
        map.m_State->EnableSingleAction(*this);
    }

    void InputAction::Disable()
    {
        if (!enabled())
            return;
        // Relies on enabled() being true only for an action that has a map with a state; neither
        // pointer is tested here.
        m_ActionMap->m_State->DisableSingleAction(*this);
    }

    // The clone is standalone even when the source sits in a map, and takes only the bindings that
    // belong to this action. The id, the binding mask and the enabled state are not carried over;
    // the clone gets an id of its own when it is first read.
    std::unique_ptr<InputAction> InputAction::Clone()
    {
        auto clone = std::make_unique<InputAction>(m_Name, m_Type);
        clone->m_ExpectedControlType = m_ExpectedControlType;
        clone->m_Interactions = m_Interactions;
        clone->m_Processors = m_Processors;
        clone->m_PendingStandaloneBindings = bindings();
        return clone;
    }

    // Drops the state of the whole map, not just this action's part of it. For a map in an asset
    // that is the shared state, so the asset's other maps are affected too.
    void InputAction::Dispose()
    {
        if (m_ActionMap != nullptr)
            m_ActionMap->Dispose();
    }

    // Gives for example gameplay/jump[pathA,pathB], with the map's name only for a named map and
    // the brackets only when controls are bound. Since it calls controls(), asking for the text
    // can trigger a resolve.
    std::string InputAction::ToString()
    {
        std::string text = m_Name.empty() ? "<Unnamed>" : m_Name;
        if (!m_Name.empty() && m_ActionMap != nullptr && !isStandalone() && !m_ActionMap->m_Name.empty())
            text = m_ActionMap->m_Name + "/" + m_Name;
        const std::vector<InputControl*> bound = controls();
        if (!bound.empty())
        {
            text += "[";
            for (size_t i = 0; i < bound.size(); ++i)
                text += (i == 0 ? "" : ",") + bound[i]->path();
            text += "]";
        }
        return text;
    }

    // ---- InputActionMap ----

    int32_t InputActionMap::s_DeferralDepth = 0;

    InputActionMap::InputActionMap(std::string name) : m_Name(std::move(name)) {}

    InputActionMap::~InputActionMap()
    {
        // What outlives the map reads it as gone from here on.
        m_Self.reset();
        // The state first: it reads the maps and actions as it lets go of its monitors. An
        // asset's shared state is gone before its maps (the asset drops it first).
        m_OwnedState.reset();
        // The owned actions are still alive here, because members are destroyed after this body.
        // Clearing their pointer keeps them from following a map that is going away.
        for (InputAction* action : m_Actions)
            if (action->m_ActionMap == this && action->m_HiddenMap.get() != this)
                action->m_ActionMap = nullptr;
    }

    std::weak_ptr<InputActionMap* const> InputActionMap::weakReference()
    {
        if (m_Self == nullptr)
            m_Self = std::make_shared<InputActionMap* const>(this);
        return m_Self;
    }

    const std::string& InputActionMap::id()
    {
        if (m_Id.empty())
            m_Id = ActionText::NewId();
        return CheckedId(m_Id, "action map", m_Name);
    }

    // Names are unique within the map regardless of case: after Jump, adding jump throws. The
    // returned reference stays valid as more actions are added, since each action is allocated on
    // its own and the vector moves only the pointers.
    InputAction& InputActionMap::AddAction(std::string name, InputActionType type, std::string binding,
                                           std::string interactions, std::string processors,
                                           std::string expectedControlType)
    {
        if (name.empty())
            throw ArgumentException("an action needs a name");
        for (const InputAction* existing : m_Actions)
            if (EqualsIgnoringCase(existing->m_Name, name))
                throw InvalidOperationException("map '" + m_Name + "' has an action '" + name + "' already");
        // Binding, interactions and processors are left empty on purpose. The constructor would
        // put a binding into the pending list, which is read only when a hidden map is made, and
        // this action gets a real map below.
        auto action = std::make_unique<InputAction>(name, type, std::string{}, std::string{}, std::string{},
                                                    std::move(expectedControlType));
        InputAction& added = *action;
        added.m_ActionMap = this;
        m_OwnedActions.push_back(std::move(action));
        m_Actions.push_back(&added);
        // As in the action's constructor, interactions and processors belong to the binding if
        // there is one and otherwise to the action.
        if (!binding.empty())
            m_Bindings.push_back(
                InputBinding(std::move(binding), name, {}, std::move(processors), std::move(interactions)));
        else
        {
            added.m_Interactions = std::move(interactions);
            added.m_Processors = std::move(processors);
        }
        if (m_State != nullptr)
            RequestResolve();
        return added;
    }

    // The copy belongs to no asset and starts without state, binding mask, device list or ids. Its
    // actions are new objects that it owns, in the same order as the source's.
    std::unique_ptr<InputActionMap> InputActionMap::Clone() const
    {
        auto clone = std::make_unique<InputActionMap>(m_Name);
        for (const InputAction* action : m_Actions)
        {
            auto copy =
                std::make_unique<InputAction>(action->m_Name, action->m_Type, std::string{}, action->m_Interactions,
                                              action->m_Processors, action->m_ExpectedControlType);
            // Set directly, so that the copied action counts as part of this map and does not
            // create a hidden one.
            copy->m_ActionMap = clone.get();
            clone->m_Actions.push_back(copy.get());
            clone->m_OwnedActions.push_back(std::move(copy));
        }
        clone->m_Bindings = m_Bindings;
        // The copied bindings would otherwise share their ids with the source's, and an id could
        // no longer tell the two apart.
        for (InputBinding& binding : clone->m_Bindings)
            binding.id.clear();
        return clone;
    }

    void InputActionMap::Dispose()
    {
        // Through its owner, so that the owner does not keep a pointer to a state that is gone.
        InputActionState* state = m_State;
        if (state == nullptr)
            return;
        // The state is held by the asset or by this map; comparing pointers finds which one, and a
        // state held by neither is left alone. Resetting the asset's pointer ends the state for
        // all of its maps.
        if (m_Asset != nullptr && m_Asset->m_SharedState.get() == state)
            m_Asset->m_SharedState.reset();
        else if (m_OwnedState.get() == state)
            m_OwnedState.reset();
    }

    // Unlike InputAction::AddBinding, this leaves the action text as given, and an empty text
    // belongs to no named action. The returned reference is valid only until the vector of
    // bindings grows or is replaced.
    InputBinding& InputActionMap::AddBinding(InputBinding binding)
    {
        m_Bindings.push_back(std::move(binding));
        const size_t index = m_Bindings.size() - 1;
        if (m_State != nullptr)
            RequestResolve();
        return m_Bindings[index];
    }

    // Adds the head first and its parts right behind it, so a composite with two parts takes three
    // consecutive entries. Interactions and processors go to the head alone, the groups to the
    // parts alone.
    void InputActionMap::AddCompositeBinding(const std::string& action, const std::string& composite,
                                             const std::vector<std::pair<std::string, std::string>>& parts,
                                             const std::string& groups, const std::string& interactions,
                                             const std::string& processors)
    {
        InputBinding head(composite, action, {}, processors, interactions);
        head.SetIsComposite(true);
        m_Bindings.push_back(std::move(head));
        for (const auto& [name, path] : parts)
        {
            InputBinding part(path, action, groups, {}, {}, name);
            part.SetIsPartOfComposite(true);
            m_Bindings.push_back(std::move(part));
        }
        // Requested once, after the last part, so that a resolve does not see a composite with
        // some of its parts missing.
        if (m_State != nullptr)
            RequestResolve();
    }

    int32_t InputActionMap::FindActionIndex(std::string_view text) const
    {
        if (text.empty())
            return -1;
        if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        {
            const std::string_view inner = text.substr(1, text.size() - 2);
            // For the text {} the inner part is empty and would compare equal to every id; the
            // emptiness test stops that from picking the first action.
            for (size_t i = 0; i < m_Actions.size(); ++i)
                if (m_Actions[i]->m_Id.compare(0, inner.size(), inner) == 0 && !inner.empty())
                    return int32_t(i);
        }
        // Braced text that matched no id ends up here too, so an action whose name itself contains
        // braces can still be found. An id must match exactly, a name in any case, and the first
        // hit in map order wins.
        for (size_t i = 0; i < m_Actions.size(); ++i)
            if (m_Actions[i]->m_Id == text || EqualsIgnoringCase(m_Actions[i]->m_Name, text))
                return int32_t(i);
        return -1;
    }

    int32_t InputActionMap::FindBinding(const InputBinding& match) const
    {
        for (size_t i = 0; i < m_Bindings.size(); ++i)
            if (match.Matches(m_Bindings[i]))
                return int32_t(i);
        return -1;
    }

    InputAction* InputActionMap::FindAction(std::string_view nameOrId, bool throwIfNotFound) const
    {
        const int32_t index = FindActionIndex(nameOrId);
        if (index >= 0)
            return m_Actions[size_t(index)];
        if (throwIfNotFound)
            throw ArgumentException("no action '" + std::string(nameOrId) + "' in map '" + m_Name + "'");
        return nullptr;
    }

    bool InputActionMap::Contains(const InputAction* action) const
    {
        // Goes through actionMap(), so a hidden map answers false even for its own action.
        return action != nullptr && action->actionMap() == this;
    }

    // Tests the device against the binding paths alone. No resolve is needed, and binding masks
    // and the device list play no part in the answer.
    bool InputActionMap::CanUseDevice(InputDevice* device) const
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        for (const InputBinding& binding : m_Bindings)
        {
            const std::string& path = binding.effectivePath();
            if (!path.empty() && InputControlPath::Matches(path, *device))
                return true;
        }
        return false;
    }

    const std::vector<InputControlScheme>& InputActionMap::controlSchemes() const
    {
        // Static because the method returns a reference, which must stay valid when there is no
        // asset to take the list from.
        static const std::vector<InputControlScheme> kNone;
        return m_Asset != nullptr ? m_Asset->controlSchemes() : kNone;
    }

    InputAction& InputActionMap::operator[](std::string_view nameOrId) const
    {
        InputAction* action = FindAction(nameOrId);
        if (action == nullptr)
            throw KeyNotFoundException("no action '" + std::string(nameOrId) + "' in map '" + m_Name + "'");
        return *action;
    }

    void InputActionMap::SetBindingMask(std::optional<InputBinding> mask)
    {
        if (!mask && !m_BindingMask)
            return;
        if (mask && m_BindingMask && *mask == *m_BindingMask)
            return;
        m_BindingMask = std::move(mask);
        RequestResolve();
    }

    // A list set on the map wins over the asset's, and an empty list counts as set: it hides the
    // asset's list. Only a map with no list at all falls back.
    const std::optional<std::vector<InputDevice*>>& InputActionMap::devices() const
    {
        if (!m_Devices && m_Asset != nullptr)
            return m_Asset->m_Devices;
        return m_Devices;
    }

    void InputActionMap::SetDevices(std::optional<std::vector<InputDevice*>> devices)
    {
        // The comparison includes the order, so the same devices listed in another order count as
        // a change and cause a resolve.
        if (devices == m_Devices)
            return;
        m_Devices = std::move(devices);
        RequestResolve();
    }

    std::vector<InputBinding> InputActionMap::GetBindingsForAction(const InputAction& action) const
    {
        // In a hidden map all bindings belong to the one action, whatever action text they carry.
        if (m_StandaloneAction == &action)
            return m_Bindings;
        // Each binding goes by its own action text, as the resolver reads it (a name in any
        // case, an id, an id in braces), composite parts too; in the map's order.
        std::vector<InputBinding> result;
        for (const InputBinding& binding : m_Bindings)
            if (FindAction(binding.action) == &action)
                result.push_back(binding);
        return result;
    }

    std::vector<InputControl*> InputActionMap::GetControlsForAction(const InputAction& action) const
    {
        std::vector<InputControl*> result;
        if (m_State == nullptr || action.m_StateActionIndex < 0)
            return result;
        // Each matching binding owns a stretch of the state's control array: start 4 and count 2
        // add controls 4 and 5. Composite heads are passed over. The result follows the order of
        // the bindings and keeps duplicates.
        for (const BindingState& binding : m_State->bindingStates)
            if (binding.actionIndex == action.m_StateActionIndex && !binding.isComposite)
                for (int32_t c = 0; c < binding.controlCount; ++c)
                    result.push_back(m_State->controls[size_t(binding.controlStartIndex + c)]);
        return result;
    }

    void InputActionMap::Enable()
    {
        // Returns when there is nothing left to enable, and an empty map does not even build a
        // state. With one of three actions enabled it goes on, so the remaining two are enabled.
        if (m_Actions.empty() || m_EnabledActionsCount == int32_t(m_Actions.size()))
            return;
        EnsureResolved();
        m_State->EnableMap(*this);
    }

    void InputActionMap::Disable()
    {
        // A count above zero implies a state, since enabling goes through one; that is why m_State
        // is used untested below.
        if (m_EnabledActionsCount < 1)
            return;
        m_State->DisableMap(*this);
    }

    // Returns true only if the resolve ran now. Without a state there is nothing to bring up to
    // date, and inside a deferral scope the map is only marked, to be settled by
    // ResolvePendingMaps or by the next EnsureResolved.
    bool InputActionMap::RequestResolve()
    {
        if (m_State == nullptr)
            return false;
        if (s_DeferralDepth > 0)
        {
            m_ResolvePending = true;
            return false;
        }
        ResolveBindings();
        return true;
    }

    // Ignores the deferral depth on purpose: its callers go on to read or enable resolved bindings
    // at once, so a pending resolve cannot wait for the scope to close.
    void InputActionMap::EnsureResolved()
    {
        if (m_State == nullptr || m_ResolvePending)
            ResolveBindings();
    }

    // For a map in an asset this resolves all maps of the asset together, so a request made
    // through any one of them covers the rest. Callers such as Enable use m_State right afterwards
    // and so rely on Resolve to attach the state to the maps it is given.
    void InputActionMap::ResolveBindings()
    {
        std::vector<InputActionMap*> set;
        std::optional<InputBinding> assetMask;
        if (m_Asset != nullptr)
        {
            for (auto& map : m_Asset->m_ActionMaps)
                set.push_back(map.get());
            assetMask = m_Asset->m_BindingMask;
        }
        else
            set.push_back(this);
        // An existing state is resolved again in place; a new one is made only when the map has
        // none, and is stored with its owner before Resolve runs.
        InputActionState* state = m_State;
        if (state == nullptr)
        {
            if (m_Asset != nullptr)
            {
                m_Asset->m_SharedState = std::make_unique<InputActionState>();
                state = m_Asset->m_SharedState.get();
            }
            else
            {
                m_OwnedState = std::make_unique<InputActionState>();
                state = m_OwnedState.get();
            }
        }
        state->Resolve(set, assetMask);
    }

    std::string InputActionMap::ToString() const
    {
        if (m_Asset != nullptr)
            return m_Asset->m_Name + ":" + m_Name;
        return m_Name.empty() ? "<Unnamed Action Map>" : m_Name;
    }

    InputActionMap::BindingResolutionDeferral::BindingResolutionDeferral()
    {
        // The depth is static, so an open scope puts off the requests of all maps, not just those
        // of one map or asset.
        ++s_DeferralDepth;
    }

    InputActionMap::BindingResolutionDeferral::~BindingResolutionDeferral()
    {
        if (s_DeferralDepth >= 1)
            --s_DeferralDepth;
        // Every scope that closes settles what waits, an inner one too: what it deferred is
        // resolved before its caller goes on.
        ResolvePendingMaps();
    }

    void InputActionMap::ResolvePendingMaps()
    {
        // Walking the live states is enough, because RequestResolve marks a map as pending only
        // when it has a state.
        InputActionState::ForEachLiveState(
            [](InputActionState& state)
            {
                // Walks a copy, since the resolve in the loop is handed a new set of maps and
                // works on the same state.
                for (InputActionMap* map : std::vector<InputActionMap*>(state.maps))
                    if (map->m_ResolvePending)
                    {
                        // This runs from the scope's destructor, where an escaping exception would
                        // end the program. Logging the error instead also lets the other states
                        // have their turn.
                        try
                        {
                            // Calls ResolveBindings rather than RequestResolve: when an inner
                            // scope closes, the depth is still above zero and a request would only
                            // be put off again.
                            map->ResolveBindings();
                        }
                        catch (const std::exception& error)
                        {
                            InputLog::Error(std::string("resolving the bindings of '") + map->ToString() +
                                            "' failed: " + error.what());
                        }
                        // One resolve covers all maps of the state, so the first pending map
                        // stands for the rest. After a failure the same state is not tried again
                        // in this pass.
                        break;
                    }
            });
    }

    // ---- InputActionAsset ----

    InputActionAsset::InputActionAsset() = default;

    InputActionAsset::~InputActionAsset()
    {
        // Disabling needs both the maps and the shared state, so it comes first. The state is then
        // dropped before the maps, which are destroyed as members after this body.
        Disable();
        m_SharedState.reset();
    }

    std::vector<InputActionMap*> InputActionAsset::actionMaps() const
    {
        std::vector<InputActionMap*> maps;
        for (const auto& map : m_ActionMaps)
            maps.push_back(map.get());
        return maps;
    }

    bool InputActionAsset::enabled() const
    {
        return std::any_of(m_ActionMaps.begin(), m_ActionMaps.end(),
                           [](const std::unique_ptr<InputActionMap>& map) { return map->enabled(); });
    }

    InputActionMap& InputActionAsset::AddActionMap(std::string name)
    {
        if (name.empty())
            throw ArgumentException("an action map needs a name");
        // FindActionMap also looks at ids, so a name that reads as the id of an existing map is
        // refused as well.
        if (FindActionMap(name) != nullptr)
            throw InvalidOperationException("asset '" + m_Name + "' has a map '" + name + "' already");
        auto map = std::make_unique<InputActionMap>(std::move(name));
        map->m_Asset = this;
        InputActionMap& added = *map;
        m_ActionMaps.push_back(std::move(map));
        // Goes through the first map because the new one has no state yet, and its own request
        // would do nothing. The resolve covers the whole asset, the new map included.
        if (m_SharedState)
            m_ActionMaps.front()->RequestResolve();
        return added;
    }

    void InputActionAsset::AddControlScheme(InputControlScheme scheme)
    {
        m_ControlSchemes.push_back(std::move(scheme));
    }

    // Without a slash the text is a name or id, and the first map that has it wins. With one, only
    // names are compared, split at the first slash: a/b/c means action b/c in map a. An empty
    // half, as in /jump, throws even when throwIfNotFound is false.
    InputAction* InputActionAsset::FindAction(std::string_view text, bool throwIfNotFound) const
    {
        InputAction* found = nullptr;
        const size_t slash = text.find('/');
        if (slash == std::string_view::npos)
        {
            for (const auto& map : m_ActionMaps)
                if ((found = map->FindAction(text)) != nullptr)
                    break;
        }
        else
        {
            const std::string_view mapName = text.substr(0, slash);
            const std::string_view actionName = text.substr(slash + 1);
            if (mapName.empty() || actionName.empty())
                throw ArgumentException("'" + std::string(text) + "' is no map/action name");
            for (const auto& map : m_ActionMaps)
                if (EqualsIgnoringCase(map->m_Name, mapName))
                {
                    for (InputAction* action : map->m_Actions)
                        if (EqualsIgnoringCase(action->m_Name, actionName))
                        {
                            found = action;
                            break;
                        }
                    // The first map of that name settles the search, whether or not it has the
                    // action.
                    break;
                }
        }
        if (found == nullptr && throwIfNotFound)
            throw ArgumentException("no action '" + std::string(text) + "' in asset '" + m_Name + "'");
        return found;
    }

    InputActionMap* InputActionAsset::FindActionMap(std::string_view text, bool throwIfNotFound) const
    {
        // Ids are tried only for text with a dash, and both sides are normalized so that different
        // spellings of one id match. A map whose id is not a readable identifier cannot match. A
        // name that contains a dash falls through to the search by name.
        if (text.find('-') != std::string_view::npos)
            if (const std::optional<std::string> id = ActionText::NormalizeId(text))
                for (const auto& map : m_ActionMaps)
                    if (ActionText::NormalizeId(map->m_Id) == id)
                        return map.get();
        for (const auto& map : m_ActionMaps)
            if (EqualsIgnoringCase(map->m_Name, text))
                return map.get();
        if (throwIfNotFound)
            throw ArgumentException("no action map '" + std::string(text) + "' in asset '" + m_Name + "'");
        return nullptr;
    }

    InputAction& InputActionAsset::operator[](std::string_view nameOrId) const
    {
        InputAction* action = FindAction(nameOrId);
        if (action == nullptr)
            throw KeyNotFoundException("no action '" + std::string(nameOrId) + "' in asset '" + m_Name + "'");
        return *action;
    }

    // False for a standalone action, whose actionMap() is null, and for an action in a map of
    // another asset.
    bool InputActionAsset::Contains(const InputAction* action) const
    {
        if (action == nullptr)
            return false;
        const InputActionMap* map = action->actionMap();
        return map != nullptr && map->m_Asset == this;
    }

    // An empty name is an error, while an unknown one gives -1. Case is ignored and the first
    // match wins.
    int32_t InputActionAsset::FindControlSchemeIndex(std::string_view name) const
    {
        if (name.empty())
            throw ArgumentNullException("name");
        for (size_t i = 0; i < m_ControlSchemes.size(); ++i)
            if (EqualsIgnoringCase(m_ControlSchemes[i].name, name))
                return int32_t(i);
        return -1;
    }

    std::optional<InputControlScheme> InputActionAsset::FindControlScheme(std::string_view name) const
    {
        const int32_t index = FindControlSchemeIndex(name);
        if (index < 0)
            return std::nullopt;
        // Returned as a copy, so changing it leaves the asset's scheme as it was.
        return m_ControlSchemes[size_t(index)];
    }

    void InputActionAsset::SetBindingMask(std::optional<InputBinding> mask)
    {
        if (!mask && !m_BindingMask)
            return;
        if (mask && m_BindingMask && *mask == *m_BindingMask)
            return;
        m_BindingMask = std::move(mask);
        // Any map would do, as a resolve takes in the whole asset. Without a shared state nothing
        // is lost: the first resolve reads the mask from the asset.
        if (m_SharedState && !m_ActionMaps.empty())
            m_ActionMaps.front()->RequestResolve();
    }

    // Reaches only the maps without a device list of their own, as InputActionMap::devices()
    // shows.
    void InputActionAsset::SetDevices(std::optional<std::vector<InputDevice*>> devices)
    {
        if (devices == m_Devices)
            return;
        m_Devices = std::move(devices);
        if (m_SharedState && !m_ActionMaps.empty())
            m_ActionMaps.front()->RequestResolve();
    }

    bool InputActionAsset::Enumerator::MoveNext()
    {
        if (m_Asset == nullptr)
            return false;
        const auto& maps = m_Asset->m_ActionMaps;
        // Moving to the next map resets m_Action, and empty maps are stepped over. Maps with 2, 0
        // and 1 actions yield three actions and then false. The position is kept as indices, not
        // iterators, so it survives a vector that grows during the walk.
        for (; m_Map < maps.size(); ++m_Map, m_Action = 0)
            if (m_Action < maps[m_Map]->m_Actions.size())
            {
                m_Current = maps[m_Map]->m_Actions[m_Action++];
                return true;
            }
        m_Current = nullptr;
        return false;
    }

    void InputActionAsset::Enumerator::Reset()
    {
        throw NotSupportedException("an action asset's enumerator cannot be reset");
    }

    // The first map that has actions resolves the bindings of the whole asset, and the later ones
    // find the state ready. If one map throws, the maps before it stay enabled.
    void InputActionAsset::Enable()
    {
        for (auto& map : m_ActionMaps)
            map->Enable();
    }

    // Leaves the shared state in place, so enabling again does not have to build a new one.
    void InputActionAsset::Disable()
    {
        for (auto& map : m_ActionMaps)
            map->Disable();
    }
} // namespace KolviEngine::InputSystem
