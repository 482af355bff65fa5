/*
 * Edits input actions from code: it adds, removes and renames actions, maps, bindings and control
 * schemes, and returns small syntax objects whose chained calls refine what was just added.
 * Additions of bindings end in AddBindingToMap, which appends to the map's vector and gives back
 * an index. A syntax object keeps that index, not a reference, and looks the entry up again on
 * each call, so growth of the vector does not harm it but removal of an earlier entry shifts what
 * it denotes. Changes to a map that already has a resolved state ask for a new resolve, while one
 * without a state is left alone. Adding or removing actions needs a disabled map, and what is
 * removed passes to the caller where the map or asset owned it.
 */
#include "input/Actions/InputActionSetup.h"

#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControl.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeindex>

namespace KolviEngine::InputSystem
{
    using ActionText::EqualsIgnoringCase;

    namespace
    {
        // `text` after `list`'s items, ';' between; an empty text changes nothing.
        void AppendListItems(std::string& list, std::string_view text)
        {
            // Without this return an empty text would leave a trailing ';', so "Gamepad" would
            // become "Gamepad;".
            if (text.empty())
                return;
            // The text may itself hold several items: "A" followed by "B;C" gives "A;B;C". The
            // first item gets no separator in front.
            list = list.empty() ? std::string(text) : list + ";" + std::string(text);
        }

        // Guards the singular Add methods; `what` only names the kind of item in the message. The
        // plural methods skip this check because they accept "A;B" as two items and an empty text
        // as nothing to add.
        void CheckSingleItem(std::string_view item, const char* what)
        {
            if (item.empty())
                throw ArgumentException(std::string("an empty ") + what);
            if (item.find(';') != std::string_view::npos)
                throw ArgumentException(std::string("the ") + what + " '" + std::string(item) +
                                        "' holds ';', which separates several");
        }
    } // namespace

    // ---- Binding syntax ----

    InputBinding& BindingSyntax::Edit()
    {
        // The vector is fetched anew each time, because a binding added since the last call may
        // have moved its elements. For the same reason the returned reference must not be kept
        // past the next addition or removal.
        std::vector<InputBinding>& bindings = InputActionSetup::BindingsOf(*m_ActionMap);
        if (m_BindingIndex < 0 || size_t(m_BindingIndex) >= bindings.size())
            throw ArgumentOutOfRangeException("binding " + std::to_string(m_BindingIndex) + " is outside the " +
                                              std::to_string(bindings.size()) + " bindings of map '" +
                                              m_ActionMap->name() + "'");
        return bindings[size_t(m_BindingIndex)];
    }

    // The cast is harmless to constness in practice, since Edit only looks the binding up and
    // checks the index; it also means that reading through a stale index throws
    // ArgumentOutOfRangeException just as writing does.
    const InputBinding& BindingSyntax::binding() const
    {
        return const_cast<BindingSyntax*>(this)->Edit();
    }

    // Every method here that alters the binding calls this after its edit, so that the map's
    // resolved state follows the new data. A new setter must do the same, or an already resolved
    // map keeps working from the old binding.
    void BindingSyntax::Changed()
    {
        // A map not resolved yet resolves when first used.
        if (m_ActionMap->state() != nullptr)
            m_ActionMap->RequestResolve();
    }

    BindingSyntax& BindingSyntax::SetName(std::string name)
    {
        // Edit throws for an index out of range before anything is assigned, so a failed call
        // changes no binding and requests no resolve.
        Edit().name = std::move(name);
        Changed();
        return *this;
    }

    BindingSyntax& BindingSyntax::SetPath(std::string path)
    {
        // Only the stored path is replaced; a path override on the binding is a separate field and
        // stays in force.
        Edit().path = std::move(path);
        Changed();
        return *this;
    }

    BindingSyntax& BindingSyntax::AddGroup(std::string_view group)
    {
        // "Gamepad;Touch" is refused here but goes through AddGroups as two groups.
        CheckSingleItem(group, "group");
        return AddGroups(group);
    }

    BindingSyntax& BindingSyntax::AddGroups(std::string_view groups)
    {
        // Items are appended as given and duplicates are not filtered: adding "Touch" to
        // "Gamepad;Touch" gives "Gamepad;Touch;Touch".
        AppendListItems(Edit().groups, groups);
        Changed();
        return *this;
    }

    BindingSyntax& BindingSyntax::AddInteraction(std::string_view interaction)
    {
        CheckSingleItem(interaction, "interaction");
        return AddInteractions(interaction);
    }

    BindingSyntax& BindingSyntax::AddInteractions(std::string_view interactions)
    {
        // New interactions go behind those already listed, so the order of calls becomes the order
        // in the binding's text.
        AppendListItems(Edit().interactions, interactions);
        Changed();
        return *this;
    }

    BindingSyntax& BindingSyntax::AddProcessor(std::string_view processor)
    {
        CheckSingleItem(processor, "processor");
        return AddProcessors(processor);
    }

    namespace
    {
        std::string ClassName(std::type_index type)
        {
            // The demangler returns a buffer from malloc, hence std::free as the deleter rather
            // than delete. A non-zero status means the name could not be demangled, and the raw
            // type name is then used.
            int status = 0;
            std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                            std::free);
            return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
        }

        // The first name the class is registered under; a class registered under none is
        // named by its own class name (the binding then names what resolving will look up).
        template <class Table> std::string RegisteredTypeText(const Table* table, const std::type_info& type)
        {
            // With no table installed the name stays empty and falls through to the class name
            // below, so these calls also work before any registry exists.
            const Utilities::InternedString name =
                table != nullptr ? table->FindNameForType(std::type_index(type)) : Utilities::InternedString();
            if (name.ToString().empty())
                return Layouts::TypeHelpers::SimpleClassName(type);
            return name.ToString();
        }
    } // namespace

    BindingSyntax& BindingSyntax::AddProcessorOfType(const std::type_info& type)
    {
        // The name is looked up at the time of the call and stored as text. Registering the class
        // under another name later does not change the binding.
        return AddProcessor(RegisteredTypeText(InputProcessorRegistry::installed(), type));
    }

    BindingSyntax& BindingSyntax::AddInteractionOfType(const std::type_info& type)
    {
        return AddInteraction(RegisteredTypeText(InputActionRegistries::installedInteractions(), type));
    }

    BindingSyntax& BindingSyntax::AddProcessors(std::string_view processors)
    {
        AppendListItems(Edit().processors, processors);
        Changed();
        return *this;
    }

    BindingSyntax& BindingSyntax::SetAction(InputAction& action)
    {
        // The bindings of a standalone action belong to that action alone, so a binding cannot be
        // pointed at it from here.
        if (action.isStandalone())
            throw ArgumentException("action '" + action.name() + "' stands alone: its bindings are its own");
        // The action's name is stored, not its id; InputActionSetup::Rename rewrites such
        // references in the map when the action gets a new name.
        Edit().action = action.name();
        Changed();
        return *this;
    }

    // Takes over the given record whole, so its id, groups and overrides replace the old ones
    // instead of being merged with them.
    BindingSyntax& BindingSyntax::Replace(InputBinding binding)
    {
        InputBinding& target = Edit();
        target = std::move(binding);
        // For a standalone action the action field is put back to its name whatever the record
        // says. For an action in a map the record's own action text stands, so replacing can move
        // the binding to another action.
        if (m_Action != nullptr && m_Action->isStandalone())
            target.action = m_Action->name();
        Changed();
        return *this;
    }

    void BindingSyntax::Erase()
    {
        // Called only for its range check: erasing at an index outside the vector would be
        // undefined behaviour.
        Edit();
        std::vector<InputBinding>& bindings = InputActionSetup::BindingsOf(*m_ActionMap);
        // Later bindings move down by one. After erasing index 1 of 3, the former binding 2 sits
        // at index 1, so this object and others with later indices no longer denote the binding
        // they were made for.
        bindings.erase(bindings.begin() + std::ptrdiff_t(m_BindingIndex));
        Changed();
    }

    // ---- Composite syntax ----

    CompositeSyntax& CompositeSyntax::AddPart(std::string partName, std::string path, std::string groups)
    {
        // The constructor takes path, action and groups in that order; the action is left empty
        // here and is filled in below when the composite was made for an action.
        InputBinding part(std::move(path), {}, std::move(groups));
        part.name = std::move(partName);
        part.SetIsPartOfComposite(true);
        // With an action, the part gets that action's name and lands in the action's map. Without
        // one, it goes to the map with no action named, and that overload throws ArgumentException
        // for an empty path. Either way parts are appended in the order of the calls.
        if (m_Action != nullptr)
            InputActionSetup::AddBinding(*m_Action, std::move(part));
        else
            InputActionSetup::AddBinding(*m_ActionMap, std::move(part));
        return *this;
    }

    // ---- Control scheme syntax ----

    InputControlScheme& ControlSchemeSyntax::Scheme()
    {
        // Without an asset the object edits its own copy of a scheme, which Finish hands back.
        // With one it edits the asset's scheme in place, so the calls take effect at once.
        if (m_Asset == nullptr)
            return m_ControlScheme;
        // Looked up by index on each call, because adding another scheme may move the vector's
        // elements.
        std::vector<InputControlScheme>& schemes = InputActionSetup::SchemesOf(*m_Asset);
        if (m_SchemeIndex < 0 || size_t(m_SchemeIndex) >= schemes.size())
            throw ArgumentOutOfRangeException("control scheme " + std::to_string(m_SchemeIndex) + " is outside the " +
                                              std::to_string(schemes.size()) + " schemes of asset '" + m_Asset->name() +
                                              "'");
        return schemes[size_t(m_SchemeIndex)];
    }

    ControlSchemeSyntax& ControlSchemeSyntax::SetBindingGroup(std::string group)
    {
        // Checked before the scheme is touched, so a refused group leaves the old binding group as
        // it was.
        if (group.empty())
            throw ArgumentNullException("group");
        Scheme().bindingGroup = std::move(group);
        return *this;
    }

    ControlSchemeSyntax& ControlSchemeSyntax::AddDeviceEntry(std::string path, int32_t flags)
    {
        if (path.empty())
            throw ArgumentNullException("path");
        // Each call appends one requirement. The order matters for entries joined by "or", because
        // the flags of an entry are read together with its neighbours in the list.
        Scheme().deviceRequirements.push_back({std::move(path), flags});
        return *this;
    }

    std::string ControlSchemeSyntax::DevicePath(const std::type_info& deviceClass)
    {
        // The class must be turned into a layout name, and the layouts live in the running
        // manager, so this route fails without one while the overloads that take a path text do
        // not need it.
        InputManager* manager = InputManager::current();
        if (manager == nullptr)
            throw InvalidOperationException("device layouts are known only while an input manager runs");
        const std::string layout = manager->layouts().FindLayoutForClass(deviceClass).ToString();
        if (layout.empty())
            throw ArgumentException("no device layout is registered for the class '" +
                                    ClassName(std::type_index(deviceClass)) + "'");
        // A class registered for the layout "Gamepad" gives the path "<Gamepad>", which matches by
        // layout and not one particular device.
        return "<" + layout + ">";
    }

    InputControlScheme ControlSchemeSyntax::Finish() const
    {
        // Returns by value: the caller gets a copy of the scheme, and later calls on this object
        // do not reach it.
        return const_cast<ControlSchemeSyntax*>(this)->Scheme();
    }

    // ---- Setup ----

    int32_t InputActionSetup::AddBindingToMap(InputActionMap& map, InputBinding binding)
    {
        // An id given by the caller is kept, and only a missing one is generated, so that the
        // binding can later be found by id.
        if (binding.id.empty())
            binding.GenerateId();
        // Appending at the end keeps the indices held by existing syntax objects valid. In a map
        // with 4 bindings the new one gets index 4, which is the size after the push minus one.
        map.m_Bindings.push_back(std::move(binding));
        if (map.m_State != nullptr)
            map.RequestResolve();
        return int32_t(map.m_Bindings.size() - 1);
    }

    InputAction& InputActionSetup::AddAction(InputActionMap& map, std::string name, InputActionType type,
                                             std::string binding, std::string interactions, std::string processors,
                                             std::string groups, std::string expectedControlLayout)
    {
        if (name.empty())
            throw ArgumentException("an action needs a name");
        // Unlike a binding, an action cannot be added while the map is enabled. This and the name
        // checks run before the map is touched.
        if (map.enabled())
            throw InvalidOperationException("map '" + map.name() + "' is enabled: action '" + name +
                                            "' cannot be added to it");
        // The map finds actions by name and by id: a name that finds one is taken.
        if (map.FindAction(name) != nullptr)
            throw InvalidOperationException("map '" + map.name() + "' has an action found by '" + name + "' already");
        // Interactions and processors go to one place only: on the action when no binding is
        // given, otherwise on the binding added below. With the binding "<Keyboard>/space" and the
        // interaction "hold", the action's own list stays empty and the binding carries "hold".
        InputAction& action =
            map.AddAction(name, type, {}, binding.empty() ? interactions : std::string(),
                          binding.empty() ? processors : std::string(), std::move(expectedControlLayout));
        (void)action.id();
        if (binding.empty())
        {
            if (!groups.empty())
                throw ArgumentException("action '" + name + "' has no binding for the groups '" + groups + "'");
            return action;
        }
        // The overload for actions is used, so the new binding names this action and gets its id
        // in AddBindingToMap.
        AddBinding(action, std::move(binding), std::move(interactions), std::move(processors), std::move(groups));
        return action;
    }

    std::unique_ptr<InputAction> InputActionSetup::RemoveAction(InputAction& action)
    {
        // A standalone action has a map of its own that only holds its bindings. It is treated as
        // being in no map, and removing such an action throws.
        InputActionMap* map = action.isStandalone() ? nullptr : action.actionMap();
        if (map == nullptr)
            throw ArgumentException("action '" + action.name() + "' is in no map");
        if (map->enabled())
            throw ArgumentException("action '" + action.name() + "' is in the enabled map '" + map->name() + "'");
        // A copy is taken first, because the map's bindings are erased further down and the action
        // still needs them afterwards.
        const std::vector<InputBinding> own = action.bindings();
        auto owned = std::find_if(map->m_OwnedActions.begin(), map->m_OwnedActions.end(),
                                  [&](const std::unique_ptr<InputAction>& a) { return a.get() == &action; });
        // Holds the action alive through the rest of the method. It stays null when the map lists
        // the action without owning it; the action is then detached all the same, and its lifetime
        // remains with its present owner.
        std::unique_ptr<InputAction> removed;
        if (owned != map->m_OwnedActions.end())
        {
            removed = std::move(*owned);
            map->m_OwnedActions.erase(owned);
        }
        // The plain pointer list is separate from the owning one, so both must lose the action, or
        // the map would still list an object it no longer keeps alive.
        map->m_Actions.erase(std::find(map->m_Actions.begin(), map->m_Actions.end(), &action));
        // Bindings are compared by value with the copy, not by index, so those of other actions
        // stay, in their old order. For owners A, B, A, removing A leaves the one binding of B.
        std::erase_if(map->m_Bindings, [&](const InputBinding& binding)
                      { return std::find(own.begin(), own.end(), binding) != own.end(); });
        // It goes on alone with its bindings.
        action.m_ActionMap = nullptr;
        action.m_StateActionIndex = -1;
        // The saved bindings are parked on the action.
        action.m_PendingStandaloneBindings = own;
        // A resolved map's arrays held the action: they are built again without it.
        if (map->m_State != nullptr)
            map->RequestResolve();
        return removed;
    }

    std::unique_ptr<InputActionMap> InputActionSetup::RemoveActionMap(InputActionAsset& asset, InputActionMap& map)
    {
        // Tested before the search, so an enabled map raises an exception even when it is not in
        // this asset, whereas a disabled one that is not found gives null.
        if (map.enabled())
            throw InvalidOperationException("action map '" + map.ToString() + "' is enabled and cannot be removed");
        auto owned = std::find_if(asset.m_ActionMaps.begin(), asset.m_ActionMaps.end(),
                                  [&](const std::unique_ptr<InputActionMap>& entry) { return entry.get() == &map; });
        if (owned == asset.m_ActionMaps.end())
            return nullptr;
        // Ownership moves out before the slot is erased; erasing first would destroy the map while
        // `map` still refers to it.
        std::unique_ptr<InputActionMap> removed = std::move(*owned);
        asset.m_ActionMaps.erase(owned);
        if (InputActionState* state = asset.m_SharedState.get())
        {
            // Only this map is known to be disabled. If another map of the asset is enabled, the
            // state must survive and be rebuilt at once, because dropping it would take the
            // running actions with it.
            if (!asset.enabled())
                // Nothing is enabled: the remaining maps resolve afresh when next used.
                asset.m_SharedState.reset();
            else
            {
                // The shared state lists the map until it is resolved again, which must happen
                // while the map is still whole (the caller may drop it at once).
                std::vector<InputActionMap*> remaining;
                // The removed map has already left the vector, so the list holds exactly the maps
                // that stay.
                for (const auto& entry : asset.m_ActionMaps)
                    remaining.push_back(entry.get());
                state->Resolve(remaining, asset.m_BindingMask);
            }
        }
        // Detached only after the state has let go of the map. With the asset, state and indices
        // cleared, the map can live alone or join an asset through AddActionMap, which refuses a
        // map that still has one.
        removed->m_Asset = nullptr;
        removed->m_State = nullptr;
        removed->m_StateMapIndex = -1;
        removed->m_ResolvePending = false;
        for (InputAction* action : removed->m_Actions)
            action->m_StateActionIndex = -1;
        return removed;
    }

    std::unique_ptr<InputActionMap> InputActionSetup::RemoveActionMap(InputActionAsset& asset,
                                                                      std::string_view nameOrId)
    {
        InputActionMap* map = asset.FindActionMap(nameOrId);
        // Null means that no map goes by that name or id; the checks of the other overload apply
        // to one that is found.
        return map != nullptr ? RemoveActionMap(asset, *map) : nullptr;
    }

    InputActionMap& InputActionSetup::AddActionMap(InputActionAsset& asset, std::string name)
    {
        if (name.empty())
            throw ArgumentNullException("name");
        InputActionMap& map = asset.AddActionMap(std::move(name));
        (void)map.id();
        return map;
    }

    // The pointer is taken by rvalue reference and moved from only after all checks have passed,
    // so when this throws the caller still owns the map.
    InputActionMap& InputActionSetup::AddActionMap(InputActionAsset& asset, std::unique_ptr<InputActionMap>&& map)
    {
        if (map == nullptr)
            throw ArgumentNullException("map");
        if (map->name().empty())
            throw InvalidOperationException("a map without a name cannot join asset '" + asset.name() + "'");
        if (map->m_Asset != nullptr)
            throw InvalidOperationException("map '" + map->name() + "' cannot join asset '" + asset.name() +
                                            "': it is in asset '" + map->m_Asset->name() + "'");
        // Names must be unique within the asset, since maps are looked up by name there.
        if (asset.FindActionMap(map->name()) != nullptr)
            throw InvalidOperationException("asset '" + asset.name() + "' has a map '" + map->name() + "' already");
        if (map->enabled())
            throw InvalidOperationException("map '" + map->name() + "' is enabled and cannot join asset '" +
                                            asset.name() + "'");
        // From here the asset's shared state serves it.
        map->Dispose();
        map->m_Asset = &asset;
        // The reference is taken before the move, because `map` is null afterwards.
        InputActionMap& added = *map;
        asset.m_ActionMaps.push_back(std::move(map));
        // Without a shared state nothing has to be rebuilt. Otherwise the request goes through the
        // first map, which exists because one was just pushed.
        if (asset.m_SharedState)
            asset.m_ActionMaps.front()->RequestResolve();
        return added;
    }

    std::unique_ptr<InputAction> InputActionSetup::RemoveAction(InputActionAsset& asset, std::string_view nameOrId)
    {
        InputAction* action = asset.FindAction(nameOrId);
        // An unknown name or id gives null, but an action found in an enabled map still makes the
        // other overload throw.
        return action != nullptr ? RemoveAction(*action) : nullptr;
    }

    void InputActionSetup::Rename(InputAction& action, std::string newName)
    {
        if (newName.empty())
            throw ArgumentNullException("newName");
        // An unchanged name ends here; otherwise the check below would find the action itself and
        // report its name as taken.
        if (action.name() == newName)
            return;
        InputActionMap* map = action.isStandalone() ? nullptr : action.actionMap();
        if (map != nullptr && map->FindAction(newName) != nullptr)
            throw InvalidOperationException("map '" + map->name() + "' has an action '" + newName + "': action '" +
                                            action.name() + "' cannot take that name");
        // The old name must be saved before it is overwritten, because the loop below finds the
        // bindings by it.
        const std::string oldName = action.name();
        action.m_Name = std::move(newName);
        InputActionMap& bindingsMap = action.EnsureMap();
        // Renaming "Fire" to "Shoot" turns bindings that say "Fire" or "fire" into "Shoot".
        // Bindings that refer to the action by id do not match the old name and need no change,
        // since the id stays.
        for (InputBinding& binding : bindingsMap.m_Bindings)
            if (EqualsIgnoringCase(binding.action, oldName))
                binding.action = action.name();
    }

    BindingSyntax InputActionSetup::AddBinding(InputAction& action, std::string path, std::string interactions,
                                               std::string processors, std::string groups)
    {
        // The constructor's order differs from this method's: path, action, groups, processors,
        // interactions. All are texts, so a swapped pair would compile unnoticed. The action is
        // left empty for the next overload to fill in.
        InputBinding binding(std::move(path), {}, std::move(groups), std::move(processors), std::move(interactions));
        return AddBinding(action, std::move(binding));
    }

    BindingSyntax InputActionSetup::AddBinding(InputAction& action, InputBinding binding)
    {
        // Whatever action the record named is overwritten, so a binding copied from another action
        // can be passed in as it is.
        binding.action = action.name();
        InputActionMap& map = action.EnsureMap();
        return BindingSyntax(map, &action, AddBindingToMap(map, std::move(binding)));
    }

    BindingSyntax InputActionSetup::AddBinding(InputAction& action, InputControl& control)
    {
        // Binds to the control's own full path, which names its particular device rather than a
        // layout.
        return AddBinding(action, control.path());
    }

    BindingSyntax InputActionSetup::AddBinding(InputActionMap& map, std::string path, InputAction* action,
                                               std::string interactions, std::string groups)
    {
        if (path.empty())
            throw ArgumentException("a binding needs a path");
        std::string actionText;
        if (action != nullptr)
        {
            // An action of another map is refused, because bindings are matched to actions within
            // their own map.
            if (action->actionMap() != &map)
                throw ArgumentException("action '" + action->name() + "' is not in map '" + map.name() + "'");
            // The id is stored instead of the name, so this binding keeps its action through a
            // rename without being rewritten.
            actionText = action->id();
        }
        return AddBinding(
            map, InputBinding(std::move(path), std::move(actionText), std::move(groups), {}, std::move(interactions)));
    }

    BindingSyntax InputActionSetup::AddBinding(InputActionMap& map, std::string path, std::string interactions,
                                               std::string groups, std::string action)
    {
        if (path.empty())
            throw ArgumentException("a binding needs a path");
        static const std::string kNoId(32, '0');
        // An id made up of zeros only stands for no action and is cleared, so that it is not
        // looked up as a real one. Other texts, names included, are stored as they came.
        if (ActionText::NormalizeId(action) == kNoId)
            action.clear();
        return AddBinding(
            map, InputBinding(std::move(path), std::move(action), std::move(groups), {}, std::move(interactions)));
    }

    BindingSyntax InputActionSetup::AddBinding(InputActionMap& map, InputBinding binding)
    {
        if (binding.path.empty())
            throw ArgumentException("a binding needs a path");
        // The action field is left as given and no action is handed to the syntax object, so
        // Replace on it never rewrites the action name.
        return BindingSyntax(map, nullptr, AddBindingToMap(map, std::move(binding)));
    }

    CompositeSyntax InputActionSetup::AddCompositeBinding(InputAction& action, std::string composite,
                                                          std::string interactions, std::string processors)
    {
        if (composite.empty())
            throw ArgumentException("a composite binding needs its composite");
        // The composite's text, its name with any parameters, is stored in the path field; the
        // composite flag set next is what makes it read as a composite and not as a control path.
        InputBinding binding(std::move(composite), action.name(), {}, std::move(processors), std::move(interactions));
        binding.SetIsComposite(true);
        InputActionMap& map = action.EnsureMap();
        // The action goes along so that each AddPart names the same action as the composite.
        return CompositeSyntax(&action, map, AddBindingToMap(map, std::move(binding)));
    }

    BindingSyntax InputActionSetup::ChangeBinding(InputAction& action, int32_t index)
    {
        // The caller counts among the action's bindings, the syntax object among the map's. If the
        // map's bindings belong to A, B, A, index 1 of A becomes map index 2.
        const int32_t mapIndex = InputActionRebinding::ActionBindingIndexToMapIndex(action, index);
        return BindingSyntax(action.EnsureMap(), &action, mapIndex);
    }

    BindingSyntax InputActionSetup::ChangeBinding(InputAction& action, const InputBinding& match)
    {
        InputActionMap& map = action.EnsureMap();
        // The search runs over the whole map, and the first match wins. In a map with several
        // actions, a match that names no action can therefore select a binding of another one.
        if (const int32_t index = map.FindBinding(match); index >= 0)
            return BindingSyntax(map, &action, index);
        throw ArgumentException("no binding of the map of action '" + action.name() + "' matches " + match.ToString());
    }

    BindingSyntax InputActionSetup::ChangeBindingWithId(InputAction& action, std::string id)
    {
        // Only the id is filled in, so the other fields do not restrict the match.
        InputBinding match;
        match.id = std::move(id);
        return ChangeBinding(action, match);
    }

    BindingSyntax InputActionSetup::ChangeBindingWithGroup(InputAction& action, std::string group)
    {
        return ChangeBinding(action, InputBinding::MaskByGroup(std::move(group)));
    }

    BindingSyntax InputActionSetup::ChangeBindingWithPath(InputAction& action, std::string path)
    {
        InputBinding match;
        match.path = std::move(path);
        return ChangeBinding(action, match);
    }

    void InputActionSetup::AddControlScheme(InputActionAsset& asset, InputControlScheme scheme)
    {
        if (scheme.name.empty())
            throw ArgumentException("a control scheme of asset '" + asset.name() + "' needs a name");
        // The name is checked before the push, so a duplicate leaves the asset's schemes as they
        // were.
        if (asset.FindControlScheme(scheme.name))
            throw InvalidOperationException("asset '" + asset.name() + "' has a control scheme '" + scheme.name +
                                            "' already");
        asset.m_ControlSchemes.push_back(std::move(scheme));
    }

    ControlSchemeSyntax InputActionSetup::AddControlScheme(InputActionAsset& asset, std::string name)
    {
        if (name.empty())
            throw ArgumentNullException("name");
        // The size before the addition is the index the new scheme will get: with 2 schemes
        // present it is 2. If the addition throws, no syntax object is made.
        const int32_t index = int32_t(asset.m_ControlSchemes.size());
        AddControlScheme(asset, InputControlScheme(std::move(name)));
        return ControlSchemeSyntax(asset, index);
    }

    void InputActionSetup::RemoveControlScheme(InputActionAsset& asset, std::string_view name)
    {
        if (name.empty())
            throw ArgumentNullException("name");
        const int32_t index = asset.FindControlSchemeIndex(name);
        // An unknown name is ignored. Schemes behind the removed one move down by one, so syntax
        // objects made for them earlier then denote a different scheme or none.
        if (index >= 0)
            asset.m_ControlSchemes.erase(asset.m_ControlSchemes.begin() + index);
    }

    InputControlScheme InputActionSetup::SetBindingGroup(InputControlScheme scheme, std::string group)
    {
        // Works on the scheme passed by value, with no asset behind it: a scheme copied out of an
        // asset is changed only in the result, and the caller must store that. The four helpers
        // below work the same way.
        return ControlSchemeSyntax(std::move(scheme)).SetBindingGroup(std::move(group)).Finish();
    }

    InputControlScheme InputActionSetup::AddRequiredDevice(InputControlScheme scheme, std::string path)
    {
        return ControlSchemeSyntax(std::move(scheme)).AddRequiredDevice(std::move(path)).Finish();
    }

    InputControlScheme InputActionSetup::AddOptionalDevice(InputControlScheme scheme, std::string path)
    {
        return ControlSchemeSyntax(std::move(scheme)).AddOptionalDevice(std::move(path)).Finish();
    }

    InputControlScheme InputActionSetup::AddRequiredDeviceOr(InputControlScheme scheme, std::string path)
    {
        // Relates the new entry to those already in the scheme, so the order in which the device
        // helpers are called is part of the result.
        return ControlSchemeSyntax(std::move(scheme)).AddRequiredDeviceOr(std::move(path)).Finish();
    }

    InputControlScheme InputActionSetup::AddOptionalDeviceOr(InputControlScheme scheme, std::string path)
    {
        return ControlSchemeSyntax(std::move(scheme)).AddOptionalDeviceOr(std::move(path)).Finish();
    }
} // namespace KolviEngine::InputSystem
