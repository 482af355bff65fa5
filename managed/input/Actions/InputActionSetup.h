#pragma once
// Editing actions, bindings and control schemes in code: the operations of InputActionSetup
// and three small records they hand back that address one binding of a map (BindingSyntax),
// a composite whose parts are added one by one (CompositeSyntax) and one control scheme of an
// asset or a free-standing one (ControlSchemeSyntax). Every binding edit resolves the map
// again (at once, or when the last deferral scope closes). The records hold an index: adding
// or removing entries before it makes them address another entry; one whose index no longer
// addresses an entry raises ArgumentOutOfRangeException when used.
//
// Failures: ArgumentNullException for missing actions, maps, assets and names;
// ArgumentException for bad texts and foreign actions; InvalidOperationException for
// duplicate names and changes to enabled maps. Thread of the input updates.
#include "input/Actions/InputActions.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace KolviEngine::InputSystem
{
    class InputActionSetup;

    class BindingSyntax
    {
      public:
        BindingSyntax(InputActionMap& map, InputAction* action, int32_t bindingIndex)
            : m_ActionMap(&map), m_Action(action), m_BindingIndex(bindingIndex)
        {
        }
        int32_t bindingIndex() const { return m_BindingIndex; }
        const InputBinding& binding() const;

        BindingSyntax& SetName(std::string name);
        BindingSyntax& SetPath(std::string path);
        // One group (ArgumentException for an empty one or one holding ';'); several,
        // appended after those the binding has with ';' between.
        BindingSyntax& AddGroup(std::string_view group);
        BindingSyntax& AddGroups(std::string_view groups);
        BindingSyntax& AddInteraction(std::string_view interaction);
        BindingSyntax& AddInteractions(std::string_view interactions);
        BindingSyntax& AddProcessor(std::string_view processor);
        BindingSyntax& AddProcessors(std::string_view processors);
        // The processor or interaction of a C++ class, by the first name it is registered under
        // in the installed tables; a class registered under none by its own class name.
        template <class TProcessor> BindingSyntax& WithProcessor() { return AddProcessorOfType(typeid(TProcessor)); }
        template <class TInteraction> BindingSyntax& WithInteraction()
        {
            return AddInteractionOfType(typeid(TInteraction));
        }
        // ArgumentException for a stand-alone action.
        BindingSyntax& SetAction(InputAction& action);
        BindingSyntax& Replace(InputBinding binding);
        void Erase();

      private:
        BindingSyntax& AddProcessorOfType(const std::type_info& type);
        BindingSyntax& AddInteractionOfType(const std::type_info& type);
        InputBinding& Edit();
        void Changed();
        InputActionMap* m_ActionMap;
        InputAction* m_Action;
        int32_t m_BindingIndex;
    };

    class CompositeSyntax
    {
      public:
        CompositeSyntax(InputAction* action, InputActionMap& map, int32_t bindingIndex)
            : m_Action(action), m_ActionMap(&map), m_BindingIndex(bindingIndex)
        {
        }
        int32_t bindingIndex() const { return m_BindingIndex; }
        // A part after the composite (and its earlier parts), named by its part name.
        CompositeSyntax& AddPart(std::string partName, std::string path, std::string groups = {});

      private:
        InputAction* m_Action;
        InputActionMap* m_ActionMap;
        int32_t m_BindingIndex;
    };

    class ControlSchemeSyntax
    {
      public:
        ControlSchemeSyntax(InputActionAsset& asset, int32_t schemeIndex) : m_Asset(&asset), m_SchemeIndex(schemeIndex)
        {
        }
        explicit ControlSchemeSyntax(InputControlScheme scheme) : m_ControlScheme(std::move(scheme)) {}
        ControlSchemeSyntax& SetBindingGroup(std::string group);
        ControlSchemeSyntax& AddRequiredDevice(std::string path) { return AddDeviceEntry(std::move(path), 0); }
        ControlSchemeSyntax& AddOptionalDevice(std::string path) { return AddDeviceEntry(std::move(path), 1); }
        ControlSchemeSyntax& AddRequiredDeviceOr(std::string path) { return AddDeviceEntry(std::move(path), 2); }
        ControlSchemeSyntax& AddOptionalDeviceOr(std::string path) { return AddDeviceEntry(std::move(path), 3); }
        ControlSchemeSyntax& AddDeviceEntry(std::string path, int32_t flags);
        // The requirement names the layout the device class is registered under
        // (ArgumentException for a class no layout has, InvalidOperationException with no manager).
        template <class TDevice> ControlSchemeSyntax& AddRequiredDevice()
        {
            return AddDeviceEntry(DevicePath(typeid(TDevice)), 0);
        }
        template <class TDevice> ControlSchemeSyntax& AddOptionalDevice()
        {
            return AddDeviceEntry(DevicePath(typeid(TDevice)), 1);
        }
        template <class TDevice> ControlSchemeSyntax& AddRequiredDeviceOr()
        {
            return AddDeviceEntry(DevicePath(typeid(TDevice)), 2);
        }
        template <class TDevice> ControlSchemeSyntax& AddOptionalDeviceOr()
        {
            return AddDeviceEntry(DevicePath(typeid(TDevice)), 3);
        }
        InputControlScheme Finish() const;

      private:
        static std::string DevicePath(const std::type_info& deviceClass);
        InputControlScheme& Scheme();
        InputActionAsset* m_Asset = nullptr;
        int32_t m_SchemeIndex = -1;
        InputControlScheme m_ControlScheme;
    };

    class InputActionSetup
    {
      public:
        // Refused for an enabled map or a name the map has (ignoring case). Without a binding
        // path the interactions and processors are the action's own (groups then are refused).
        static InputAction& AddAction(InputActionMap& map, std::string name,
                                      InputActionType type = InputActionType::Value, std::string binding = {},
                                      std::string interactions = {}, std::string processors = {},
                                      std::string groups = {}, std::string expectedControlLayout = {});
        // The action leaves its (disabled) map with its bindings and goes on stand-alone; the
        // caller owns it.
        static std::unique_ptr<InputAction> RemoveAction(InputAction& action);
        // The map's bindings that name the action by its old name follow it.
        static void Rename(InputAction& action, std::string newName);

        static BindingSyntax AddBinding(InputAction& action, std::string path, std::string interactions = {},
                                        std::string processors = {}, std::string groups = {});
        static BindingSyntax AddBinding(InputAction& action, InputBinding binding);
        static BindingSyntax AddBinding(InputActionMap& map, InputBinding binding);
        // The control's own path.
        static BindingSyntax AddBinding(InputAction& action, InputControl& control);
        // The binding names the action by its id, so that renaming keeps it (ArgumentException
        // for an action of another map); without an action it names none.
        static BindingSyntax AddBinding(InputActionMap& map, std::string path, InputAction* action,
                                        std::string interactions = {}, std::string groups = {});
        // The binding names its action by the text given, a name or an id; the all-zero id, like
        // no text, names none (ArgumentException for no path).
        static BindingSyntax AddBinding(InputActionMap& map, std::string path, std::string interactions = {},
                                        std::string groups = {}, std::string action = {});
        static CompositeSyntax AddCompositeBinding(InputAction& action, std::string composite,
                                                   std::string interactions = {}, std::string processors = {});
        // The action's binding by its index among the action's; by a mask over its map.
        static BindingSyntax ChangeBinding(InputAction& action, int32_t index);
        static BindingSyntax ChangeBinding(InputAction& action, const InputBinding& match);
        static BindingSyntax ChangeBindingWithId(InputAction& action, std::string id);
        static BindingSyntax ChangeBindingWithGroup(InputAction& action, std::string group);
        static BindingSyntax ChangeBindingWithPath(InputAction& action, std::string path);

        // The (disabled) map leaves the asset and is handed to the caller; none for a map of
        // another asset or a name or id the asset does not have. The asset's other maps stay
        // as they were, enabled ones resolved again without it at once.
        static std::unique_ptr<InputActionMap> RemoveActionMap(InputActionAsset& asset, InputActionMap& map);
        static std::unique_ptr<InputActionMap> RemoveActionMap(InputActionAsset& asset, std::string_view nameOrId);
        // A new map with an id of its own; InvalidOperationException for a name or id the asset has.
        static InputActionMap& AddActionMap(InputActionAsset& asset, std::string name);
        // The asset takes the map over; refused for a map without a name, one in another asset,
        // an enabled one (its actions run on a state of their own) or a name the asset has. A
        // refused map stays the caller's.
        static InputActionMap& AddActionMap(InputActionAsset& asset, std::unique_ptr<InputActionMap>&& map);
        // What the asset's FindAction finds leaves its map as RemoveAction(action) does; none
        // when nothing is found.
        static std::unique_ptr<InputAction> RemoveAction(InputActionAsset& asset, std::string_view nameOrId);

        // InvalidOperationException for a name the asset has; ArgumentException for none.
        static void AddControlScheme(InputActionAsset& asset, InputControlScheme scheme);
        static ControlSchemeSyntax AddControlScheme(InputActionAsset& asset, std::string name);
        static void RemoveControlScheme(InputActionAsset& asset, std::string_view name);
        // A scheme in no asset, edited and handed back (the scheme syntax's rules apply).
        static InputControlScheme SetBindingGroup(InputControlScheme scheme, std::string group);
        static InputControlScheme AddRequiredDevice(InputControlScheme scheme, std::string path);
        static InputControlScheme AddOptionalDevice(InputControlScheme scheme, std::string path);
        static InputControlScheme AddRequiredDeviceOr(InputControlScheme scheme, std::string path);
        static InputControlScheme AddOptionalDeviceOr(InputControlScheme scheme, std::string path);

      private:
        friend class BindingSyntax;
        friend class CompositeSyntax;
        friend class ControlSchemeSyntax;
        static int32_t AddBindingToMap(InputActionMap& map, InputBinding binding);
        static std::vector<InputBinding>& BindingsOf(InputActionMap& map) { return map.m_Bindings; }
        static std::vector<InputControlScheme>& SchemesOf(InputActionAsset& asset) { return asset.m_ControlSchemes; }
        static InputActionMap& MapOf(InputAction& action) { return action.EnsureMap(); }
    };
} // namespace KolviEngine::InputSystem
