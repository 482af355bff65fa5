/*
 * Gives callers free functions over the one input manager, for layouts, devices, controls, events,
 * updates, haptics and listeners. Most of them check their arguments, throw on a null or empty
 * one, and pass the work to manager(), so a first call to one of those also makes and starts the
 * manager. Names arrive as text and are interned where the manager wants that. The enabled-action
 * functions and the action change list work on static state instead and need no manager. Helpers
 * in the unnamed namespaces hold the shared parts: event times, type registration, listener lists
 * and the walk over haptic devices.
 */
#include "input/System/InputPackageApi.h"

#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControlPath.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Utilities/InputErrors.h"

namespace KolviEngine::InputSystem::InputPackage
{
    namespace
    {
        // With an offset of 100, a time of 2.5 becomes 102.5 and 0 becomes 100, since 0 is a real
        // time (start-up). Any negative value, such as -1, gives the current input time without
        // the offset.
        double EventTime(double time)
        {
            // Below 0: now; else seconds since start-up, onto the input clock.
            return time < 0.0 ? InputRuntimeClock::currentTime()
                              : time + InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
        }

        // Guards the functions that build an event for a device: the event carries only the
        // device's id, so the device must already be added to a manager. Null and not-added
        // devices get different exceptions.
        InputDevice& Added(InputDevice* device)
        {
            if (device == nullptr)
                throw ArgumentNullException("device");
            if (!device->added())
                throw InvalidOperationException("device '" + device->name() + "' has not been added");
            return *device;
        }

        // Shared by processors, interactions and composites. A given name is registered exactly as
        // passed, ending included; only a name taken from the type loses the suffix.
        // "ScaleProcessor" has 14 characters and the suffix "Processor" 9, so it is cut to the
        // first 5, "Scale".
        template <class Base>
        void RegisterType(Utilities::TypeTable<Base>& table, Utilities::TypeHandle<Base> type, std::string_view name,
                          std::string_view suffix)
        {
            if (type == nullptr)
                throw ArgumentNullException("type");
            std::string registered(name);
            if (registered.empty())
            {
                registered = type->name;
                // A class named only by the ending keeps its whole name.
                if (registered.size() > suffix.size() &&
                    registered.compare(registered.size() - suffix.size(), suffix.size(), suffix) == 0)
                    registered.resize(registered.size() - suffix.size());
            }
            // The type is moved only here, after its name has been read above.
            table.AddTypeRegistration(registered, std::move(type));
        }

        // An empty name is a caller's error and throws; any other name gets whatever the table's
        // lookup answers.
        template <class Base>
        Utilities::TypeHandle<Base> FindType(const Utilities::TypeTable<Base>& table, std::string_view name)
        {
            if (name.empty())
                throw ArgumentNullException("name");
            return table.LookupTypeRegistration(name);
        }

        // A list of the manager's, changed under its listener lock unless `locked` is false.
        template <class Listener>
        ListenerList<Listener> ManagerList(int32_t (InputManager::*add)(Listener),
                                           void (InputManager::*remove)(int32_t), bool refusesEmpty, bool locked = true)
        {
            // The returned list keeps this raw pointer in its add and remove functions. A list
            // obtained before Shutdown must not be used after it; ask for a new one, which reaches
            // the new manager.
            InputManager* input = &manager();
            // The member pointers let one helper serve each kind of listener: add returns an id,
            // and remove takes that id back.
            return ListenerList<Listener>([input, add](Listener listener)
                                          { return (input->*add)(std::move(listener)); },
                                          [input, remove](int32_t id) { (input->*remove)(id); }, refusesEmpty,
                                          locked ? &input->listenerLock() : nullptr);
        }
    } // namespace

    void RegisterProcessor(ProcessorTable::Type type, std::string_view name)
    {
        // The last argument is the ending dropped from the class name when `name` is empty; each
        // of the three register functions passes its own.
        RegisterType(manager().processors(), std::move(type), name, "Processor");
    }

    void RegisterInteraction(InteractionTable::Type type, std::string_view name)
    {
        RegisterType(manager().interactions(), std::move(type), name, "Interaction");
    }

    void RegisterBindingComposite(CompositeTable::Type type, std::string_view name)
    {
        RegisterType(manager().composites(), std::move(type), name, "Composite");
    }

    ProcessorTable::Type FindProcessor(std::string_view name)
    {
        return FindType(manager().processors(), name);
    }

    InteractionTable::Type FindInteraction(std::string_view name)
    {
        return FindType(manager().interactions(), name);
    }

    CompositeTable::Type FindBindingComposite(std::string_view name)
    {
        return FindType(manager().composites(), name);
    }

    std::vector<std::string> ListProcessors()
    {
        return manager().processors().names();
    }

    std::vector<std::string> ListInteractions()
    {
        return manager().interactions().names();
    }

    ListenerList<InputManager::LayoutChangeListener> onLayoutChange()
    {
        // The two flags of these lists differ by kind: this one passes false for `refusesEmpty`,
        // while device changes, commands and events pass true.
        return ManagerList(&InputManager::AddLayoutChangeListener, &InputManager::RemoveLayoutChangeListener, false);
    }

    ListenerList<InputManager::DeviceListener> onDeviceChange()
    {
        return ManagerList(&InputManager::AddDeviceChangeListener, &InputManager::RemoveDeviceChangeListener, true);
    }

    ListenerList<InputManager::CommandListener> onDeviceCommand()
    {
        return ManagerList(&InputManager::AddDeviceCommandListener, &InputManager::RemoveDeviceCommandListener, true);
    }

    ListenerList<InputManager::FindLayoutHook> onLayoutLookup()
    {
        return ManagerList(&InputManager::AddFindLayoutHook, &InputManager::RemoveFindLayoutHook, false);
    }

    ListenerList<InputManager::EventListener> onEvent()
    {
        return ManagerList(&InputManager::AddEventListener, &InputManager::RemoveEventListener, true);
    }

    ListenerList<InputManager::UpdateListener> onBeforeUpdate()
    {
        // Before-update and after-update listeners have separate add functions but share
        // RemoveUpdateListener.
        return ManagerList(&InputManager::AddBeforeUpdateListener, &InputManager::RemoveUpdateListener, false);
    }

    ListenerList<InputManager::UpdateListener> onAfterUpdate()
    {
        return ManagerList(&InputManager::AddAfterUpdateListener, &InputManager::RemoveUpdateListener, false);
    }

    ListenerList<InputManager::SettingsListener> onSettingsChange()
    {
        // The last false leaves out the listener lock, so the list gets a null lock pointer. It is
        // the one manager list here that does so.
        return ManagerList(&InputManager::AddSettingsChangeListener, &InputManager::RemoveSettingsChangeListener, false,
                           false);
    }

    ListenerList<InputActionChanges::Listener> onActionChange()
    {
        // These listeners belong to InputActionChanges and not to the manager, so the list has a
        // lock of its own, static so that each returned list shares it. Being recursive, it can be
        // taken again by a thread that already holds it. No manager is made here.
        static std::recursive_mutex lock;
        return ListenerList<InputActionChanges::Listener>(&InputActionChanges::Add, &InputActionChanges::Remove, true,
                                                          &lock);
    }

    const std::vector<InputDevice*>& devices()
    {
        // A reference to the manager's own list, not a snapshot: copy it before adding or removing
        // devices in a loop, and do not keep it past Shutdown.
        return manager().devices();
    }

    const std::vector<InputDevice*>& disconnectedDevices()
    {
        return manager().disconnectedDevices();
    }

    InputMetrics metrics()
    {
        return manager().metrics();
    }

    float pollingFrequency()
    {
        return manager().pollingFrequency();
    }

    void set_pollingFrequency(float hertz)
    {
        manager().set_pollingFrequency(hertz);
    }

    InputDevice& AddDevice(std::string_view layout, std::string_view name, std::string_view variants)
    {
        if (layout.empty())
            throw ArgumentNullException("layout");
        // The manager takes the variants before the name, the reverse of this function's order.
        // Both are string views, so swapping them would still compile.
        return manager().AddDevice(layout, {}, 0, variants, name);
    }

    InputDevice& AddDevice(std::unique_ptr<InputDevice> device)
    {
        // Checked before the move, while the pointer can still be tested. Ownership then passes to
        // the manager and the caller keeps only the returned reference.
        if (device == nullptr)
            throw ArgumentNullException("device");
        return manager().AddDevice(std::move(device));
    }

    InputDevice& AddDevice(const InputDeviceDescription& description)
    {
        if (description.empty())
            throw ArgumentException("an input device description without any text");
        // Matching comes first because the manager builds a device from a layout name. An empty
        // result means that no layout fits, which is an error here, whereas
        // FindLayoutForDescription returns it as an empty string.
        const InternedString layout = manager().FindLayoutForDevice(description);
        if (layout.isEmpty())
            throw ArgumentException("no layout fits the input device " + description.ToString());
        return manager().AddDevice(layout.ToString(), description);
    }

    void RemoveDevice(InputDevice& device)
    {
        manager().RemoveDevice(device);
    }

    void ForgetDisconnectedDevices()
    {
        manager().FlushDisconnectedDevices();
    }

    InputDevice* GetDevice(std::string_view nameOrLayout)
    {
        return manager().TryGetDevice(nameOrLayout);
    }

    InputDevice* GetDeviceById(int32_t deviceId)
    {
        return manager().TryGetDeviceById(deviceId);
    }

    int32_t GetUnsupportedDevices(std::vector<InputDeviceDescription>& descriptions)
    {
        return manager().GetUnsupportedDevices(descriptions);
    }

    std::vector<InputDeviceDescription> GetUnsupportedDevices()
    {
        std::vector<InputDeviceDescription> descriptions;
        // The count returned by the other overload is dropped, as the vector's size already tells
        // it.
        GetUnsupportedDevices(descriptions);
        return descriptions;
    }

    void EnableDevice(InputDevice& device)
    {
        manager().EnableOrDisableDevice(device, true);
    }

    void DisableDevice(InputDevice& device)
    {
        manager().EnableOrDisableDevice(device, false);
    }

    bool RequestDeviceSync(InputDevice* device)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        // The sync command is built and sent here, while a reset is left to the device's own
        // RequestReset. A negative result counts as failure, so 0 and above give true.
        InputDeviceCommand sync{Utilities::FourCC('S', 'Y', 'N', 'C'), 8};
        return device->ExecuteCommand(sync) >= 0;
    }

    bool RequestDeviceReset(InputDevice* device)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        return device->RequestReset();
    }

    void SetDeviceUsage(InputDevice& device, std::string_view usage)
    {
        manager().SetDeviceUsage(device, InternedString(usage));
    }

    void AddDeviceUsage(InputDevice& device, std::string_view usage)
    {
        manager().AddDeviceUsage(device, InternedString(usage));
    }

    void RemoveDeviceUsage(InputDevice& device, std::string_view usage)
    {
        manager().RemoveDeviceUsage(device, InternedString(usage));
    }

    InputControl* FindControl(std::string_view path)
    {
        if (path.empty())
            throw ArgumentNullException("path");
        // Devices are tried in the manager's order and the first match wins: with two gamepads
        // that both fit the path, the control comes from the one listed first. Null when no device
        // has a match; use FindControls to get them all.
        for (InputDevice* device : manager().devices())
            if (InputControl* control = InputControlPath::TryFindControl(*device, path))
                return control;
        return nullptr;
    }

    PackedControlList<InputControl> FindControls(std::string_view path)
    {
        // Persistent allocation, since the list is handed to the caller and outlives this call.
        PackedControlList<InputControl> controls(ControlListAllocator::Persistent);
        FindControls(path, controls);
        return controls;
    }

    int32_t FindControls(std::string_view path, PackedControlList<InputControl>& controls)
    {
        // The explicit template argument matters: it selects the FindControls template. Without
        // it, overload resolution would prefer this non-template function and the call would
        // recurse without end.
        return FindControls<InputControl>(path, controls);
    }

    std::string RegisterLayout(std::string_view json, std::string_view name,
                               const std::optional<InputDeviceMatcher>& matcher)
    {
        // The layout is registered before its matcher, and the matcher goes to the name the
        // manager returned, not to `name`. That returned name is also the caller's result, so it
        // is the one to use for later lookups.
        const InternedString registered = manager().RegisterControlLayout(json, name);
        if (matcher)
            manager().RegisterControlLayoutMatcher(registered, *matcher);
        return registered.ToString();
    }

    std::string RegisterLayout(const Layouts::InputTypeDescription* type, std::string_view name,
                               const std::optional<InputDeviceMatcher>& matcher)
    {
        if (type == nullptr)
            throw ArgumentNullException("type");
        // The class's own name when none is given.
        const InternedString registered = manager().RegisterControlLayout(*type, !name.empty() ? name : type->name);
        // Without a matcher the layout is still registered, and one can be attached later with
        // RegisterLayoutMatcher.
        if (matcher)
            manager().RegisterControlLayoutMatcher(registered, *matcher);
        return registered.ToString();
    }

    std::string RegisterLayoutOverride(std::string_view json, std::string_view name)
    {
        // The third argument marks the JSON as an override. No matcher is taken for it.
        return manager().RegisterControlLayout(json, name, true).ToString();
    }

    void RegisterLayoutBuilder(Layouts::InputControlLayoutCollection::LayoutBuilderCallback builder,
                               std::string_view name, std::string_view baseLayout,
                               const std::optional<InputDeviceMatcher>& matcher)
    {
        manager().RegisterControlLayoutBuilder(std::move(builder), name, baseLayout);
        // Unlike RegisterLayout, nothing is returned here, and the matcher is attached to `name`
        // as passed.
        if (matcher)
            manager().RegisterControlLayoutMatcher(InternedString(name), *matcher);
    }

    void RegisterLayoutMatcher(std::string_view layout, const InputDeviceMatcher& matcher)
    {
        if (layout.empty())
            throw ArgumentNullException("layout");
        manager().RegisterControlLayoutMatcher(InternedString(layout), matcher);
    }

    void RemoveLayout(std::string_view name)
    {
        manager().RemoveControlLayout(name);
    }

    std::vector<std::string> ListLayouts()
    {
        return manager().ListControlLayouts();
    }

    std::vector<std::string> ListLayoutsBasedOn(std::string_view baseLayout)
    {
        // An empty base is refused and does not stand for "all layouts"; ListLayouts is the call
        // for that.
        if (baseLayout.empty())
            throw ArgumentNullException("baseLayout");
        return manager().ListControlLayouts(baseLayout);
    }

    std::shared_ptr<Layouts::InputControlLayout> LoadLayout(std::string_view name)
    {
        if (name.empty())
            throw ArgumentNullException("name");
        return manager().TryLoadControlLayout(InternedString(name));
    }

    int32_t AddLayoutChangeListener(InputManager::LayoutChangeListener listener)
    {
        return manager().AddLayoutChangeListener(std::move(listener));
    }

    void RemoveLayoutChangeListener(int32_t id)
    {
        manager().RemoveLayoutChangeListener(id);
    }

    std::string FindLayoutForDescription(const InputDeviceDescription& description)
    {
        // Gives an empty string when no layout fits, so callers must test for that before using
        // the name.
        return manager().FindLayoutForDevice(description).ToString();
    }

    std::optional<std::string> GetBaseLayoutName(std::string_view layout)
    {
        if (layout.empty())
            throw ArgumentNullException("layout");
        const InternedString base = manager().layouts().GetBaseLayoutName(InternedString(layout));
        // No base is reported as nullopt, so callers never get an empty name.
        if (base.isEmpty())
            return std::nullopt;
        return base.ToString();
    }

    bool IsLayoutBasedOn(std::string_view first, std::string_view second)
    {
        if (first.empty())
            throw ArgumentNullException("first");
        if (second.empty())
            throw ArgumentNullException("second");
        const InternedString derived(first);
        const InternedString base(second);
        // A layout counts as based on itself, and equal names give true without asking the
        // manager, whether or not such a layout is registered. Note the order: this function takes
        // the derived layout first, IsBasedOn takes the base first.
        return derived == base || manager().layouts().IsBasedOn(base, derived);
    }

    void QueueEvent(LowLevel::InputEventPtr eventPtr)
    {
        // Tested before the pointer is dereferenced below.
        if (!eventPtr.valid())
            throw ArgumentException("an invalid event pointer");
        manager().QueueEvent(*eventPtr.data());
    }

    void QueueConfigurationChangeEvent(InputDevice* device, double time)
    {
        // Checks the device before the event is made, so a null or not-added device throws and
        // nothing is queued.
        const InputDevice& target = Added(device);
        const LowLevel::DeviceConfigurationEvent event =
            LowLevel::DeviceConfigurationEvent::Create(target.deviceId(), EventTime(time));
        manager().QueueEvent(event.baseEvent);
    }

    void QueueTextEvent(InputDevice* device, char32_t character, double time)
    {
        const InputDevice& target = Added(device);
        const LowLevel::TextEvent event = LowLevel::TextEvent::Create(target.deviceId(), character, EventTime(time));
        manager().QueueEvent(event.baseEvent);
    }

    void Update()
    {
        // Goes through the overload below, so the default type is put to the same ShouldRunUpdate
        // test as one the caller names.
        Update(manager().defaultUpdateType());
    }

    void Update(InputUpdateType updateType)
    {
        InputManager& input = manager();
        // None means "the default type" and skips the test; it is replaced in the call to the
        // manager below. Any other type must be one that the current update mode runs, otherwise
        // this throws before anything is processed.
        if (updateType != InputUpdateType::None && !input.ShouldRunUpdate(updateType))
            throw InvalidOperationException("an update of type " + std::to_string(int32_t(updateType)) +
                                            " does not run with the update mode " +
                                            std::to_string(int32_t(InputSettings::current().updateMode)));
        // Only what was queued: the back end's events come with its own updates.
        const LowLevel::InputEventBuffer none;
        input.Update(updateType == InputUpdateType::None ? input.defaultUpdateType() : updateType, none);
    }

    namespace
    {
        // Devices that do not implement IDeviceHaptics fail the cast and are skipped. The
        // operation runs while the manager's own list is being walked, so it must not add or
        // remove devices.
        template <class Operation> void ForEachDeviceWithHaptics(Operation operation)
        {
            for (InputDevice* device : manager().devices())
                if (auto* haptics = dynamic_cast<IDeviceHaptics*>(device))
                    operation(*haptics);
        }
    } // namespace

    void PauseHaptics()
    {
        ForEachDeviceWithHaptics([](IDeviceHaptics& haptics) { haptics.PauseHaptics(); });
    }

    void ResumeHaptics()
    {
        ForEachDeviceWithHaptics([](IDeviceHaptics& haptics) { haptics.ResumeHaptics(); });
    }

    void ResetHaptics()
    {
        ForEachDeviceWithHaptics([](IDeviceHaptics& haptics) { haptics.ResetHaptics(); });
    }

    std::string PackageVersion::ToString() const
    {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
               std::to_string(revision);
    }

    PackageVersion version()
    {
        EnsureInitialized();
        return PackageVersion{1, 0, 2, 0};
    }

    void DisableAllEnabledActions()
    {
        // Acts on InputActionState's static record of enabled actions, so it neither needs nor
        // makes a manager.
        InputActionState::DisableAllEnabledActions();
    }

    int32_t ListEnabledActions(std::vector<InputAction*>& actions)
    {
        return InputActionState::FindAllEnabledActions(actions);
    }

    std::vector<InputAction*> ListEnabledActions()
    {
        std::vector<InputAction*> actions;
        ListEnabledActions(actions);
        return actions;
    }

    void AddDeviceChangeListener(InputManager::DeviceListener listener)
    {
        // The manager's id is not passed on here. A listener that has to be removed later is
        // better added through onDeviceChange(), which works with ids.
        manager().AddDeviceChangeListener(std::move(listener));
    }

    int32_t AddEventListener(InputManager::EventListener listener)
    {
        // Keep the returned id: it is what identifies this listener when it is removed. The add
        // functions below work the same way.
        return manager().AddEventListener(std::move(listener));
    }

    int32_t AddBeforeUpdateListener(InputManager::UpdateListener listener)
    {
        return manager().AddBeforeUpdateListener(std::move(listener));
    }

    int32_t AddAfterUpdateListener(InputManager::UpdateListener listener)
    {
        return manager().AddAfterUpdateListener(std::move(listener));
    }

    int32_t AddSettingsChangeListener(InputManager::SettingsListener listener)
    {
        return manager().AddSettingsChangeListener(std::move(listener));
    }
} // namespace KolviEngine::InputSystem::InputPackage
