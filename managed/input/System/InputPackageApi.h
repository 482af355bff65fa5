#pragma once
// The package's entry point for games and the package's own code: every operation goes to
// the one manager of InputPackage (made on first use), after the checks that belong here.
// ArgumentNullException for a missing device, control path, list or layout name;
// ArgumentException for an invalid event or an empty description; InvalidOperationException
// for an update type the settings do not run and for events of devices that were never
// added. Main thread, as the manager.
#include "input/Actions/InputActionState.h"
#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/PackedControlList.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/System/InputPackage.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputRemoting;
}

namespace KolviEngine::InputSystem::InputPackage
{
    const std::vector<InputDevice*>& devices();
    const std::vector<InputDevice*>& disconnectedDevices();
    InputMetrics metrics();
    // The manager's sampling frequency of polled devices (ArgumentException for one not above 0).
    float pollingFrequency();
    void set_pollingFrequency(float hertz);

    // Added from the layout; from a description by the layout its matchers choose
    // (ArgumentException when no layout fits or the description is empty).
    InputDevice& AddDevice(std::string_view layout, std::string_view name = {}, std::string_view variants = {});
    // A device built outside joins the manager, which owns it (ArgumentNullException for none).
    InputDevice& AddDevice(std::unique_ptr<InputDevice> device);
    InputDevice& AddDevice(const InputDeviceDescription& description);
    // Not kept on the list of available devices.
    void RemoveDevice(InputDevice& device);
    void ForgetDisconnectedDevices();
    // The first device whose name, else whose layout, is the text (ignoring case); none
    // without. ArgumentException for an empty text.
    InputDevice* GetDevice(std::string_view nameOrLayout);
    InputDevice* GetDeviceById(int32_t deviceId);
    int32_t GetUnsupportedDevices(std::vector<InputDeviceDescription>& descriptions);
    // The same in a new list.
    std::vector<InputDeviceDescription> GetUnsupportedDevices();
    void EnableDevice(InputDevice& device);
    void DisableDevice(InputDevice& device);
    // 'SYNC' (a header only); true when the device answered without failing.
    bool RequestDeviceSync(InputDevice* device);
    bool RequestDeviceReset(InputDevice* device);
    // The device's usages become this one (none for an empty one).
    void SetDeviceUsage(InputDevice& device, std::string_view usage);
    void AddDeviceUsage(InputDevice& device, std::string_view usage);
    void RemoveDeviceUsage(InputDevice& device, std::string_view usage);

    // The first match on the devices in order; all matches on all devices, in a list the
    // caller keeps (empty for an empty path).
    InputControl* FindControl(std::string_view path);
    PackedControlList<InputControl> FindControls(std::string_view path);
    // Appends the matches to the list; the number added (0 for an empty path).
    int32_t FindControls(std::string_view path, PackedControlList<InputControl>& controls);

    // Typed forms. A device of the class TDevice from the layout registered for the class
    // (else the one named like it), renamed when a name is given; a device of another class
    // goes again and InvalidOperationException names TDevice.
    template <class TDevice> TDevice& AddDevice(std::string_view name = {})
    {
        return manager().AddDevice<TDevice>(name);
    }
    // The most recently updated added device of the class (the first among equal times),
    // with the usage (ignoring case) when one is given; none without.
    template <class TDevice> TDevice* GetDevice()
    {
        return manager().GetDevice<TDevice>();
    }
    template <class TDevice> TDevice* GetDevice(const InternedString& usage)
    {
        return manager().GetDevice<TDevice>(usage);
    }
    template <class TDevice> TDevice* GetDevice(std::string_view usage)
    {
        return GetDevice<TDevice>(InternedString(usage));
    }
    // Appends the matches of the class on all devices, in device order; the number added (0
    // for an empty path).
    template <class TControl> int32_t FindControls(std::string_view path, PackedControlList<TControl>& controls)
    {
        if (path.empty())
            return 0;
        int32_t added = 0;
        for (InputDevice* device : manager().devices())
            added += InputControlPath::FindControls<TControl>(device, path, 0, controls);
        return added;
    }
    // A new list the caller keeps, no allocator chosen yet.
    template <class TControl> PackedControlList<TControl> FindControls(std::string_view path)
    {
        PackedControlList<TControl> controls;
        FindControls<TControl>(path, controls);
        return controls;
    }
    // The merged layout registered for the control class; ArgumentException naming the class
    // when none is.
    template <class TControl> std::shared_ptr<Layouts::InputControlLayout> LoadLayout()
    {
        static_assert(std::is_base_of_v<InputControl, TControl>, "layouts are registered for control classes");
        const InternedString name = manager().layouts().FindLayoutForClass<TControl>();
        if (name.isEmpty())
            throw ArgumentException("no layout is registered for class '" +
                                    Layouts::TypeHelpers::SimpleClassName(typeid(TControl)) + "'");
        return manager().TryLoadControlLayout(name);
    }

    // Layouts: registered from JSON (the name given, else the text's) with an optional matcher;
    // the layout a description gets (empty for none); base names. A registration builds the
    // devices using the layout again, and a matcher gives reported devices it fits a device
    // (the manager's RegisterControlLayout and RegisterControlLayoutMatcher).
    std::string RegisterLayout(std::string_view json, std::string_view name = {},
                               const std::optional<InputDeviceMatcher>& matcher = std::nullopt);
    // A layout derived from a described control or device class (ArgumentNullException for
    // none), under `name` or else the class's own name, then the matcher for that name.
    std::string RegisterLayout(const Layouts::InputTypeDescription* type, std::string_view name = {},
                               const std::optional<InputDeviceMatcher>& matcher = std::nullopt);
    // An override merged into each layout it names ("extend", "extendMultiple") whenever
    // that layout loads: ArgumentException when it names none.
    std::string RegisterLayoutOverride(std::string_view json, std::string_view name = {});
    // A layout the callback builds each time it is loaded (ArgumentNullException for no
    // callback or an empty name), with an optional base layout and matcher.
    void RegisterLayoutBuilder(Layouts::InputControlLayoutCollection::LayoutBuilderCallback builder,
                               std::string_view name, std::string_view baseLayout = {},
                               const std::optional<InputDeviceMatcher>& matcher = std::nullopt);
    void RegisterLayoutMatcher(std::string_view layout, const InputDeviceMatcher& matcher);
    // The matcher for the layout the device class is registered under, whatever its name:
    // ArgumentException for an empty matcher, then for a class no layout is registered for.
    template <class TDevice> void RegisterLayoutMatcher(const InputDeviceMatcher& matcher)
    {
        if (matcher.empty())
            throw ArgumentException("an empty matcher fits no device");
        const InternedString layout = manager().layouts().FindLayoutForClass<TDevice>();
        if (layout.isEmpty())
            throw ArgumentException("no layout is registered for class '" +
                                    Layouts::TypeHelpers::SimpleClassName(typeid(TDevice)) + "'");
        RegisterLayoutMatcher(layout.ToString(), matcher);
    }
    // The devices using it go (their reports kept) and the name leaves the collection.
    void RemoveLayout(std::string_view name);
    std::vector<std::string> ListLayouts();
    // ArgumentNullException for an empty base; the base itself is not listed.
    std::vector<std::string> ListLayoutsBasedOn(std::string_view baseLayout);
    // The merged layout, none for an unknown name (ArgumentNullException for an empty one).
    std::shared_ptr<Layouts::InputControlLayout> LoadLayout(std::string_view name);
    // Told (name, Added / Removed / Replaced) after each registration or removal.
    int32_t AddLayoutChangeListener(InputManager::LayoutChangeListener listener);
    void RemoveLayoutChangeListener(int32_t id);
    std::string FindLayoutForDescription(const InputDeviceDescription& description);
    // None for a layout without base (or unknown); ArgumentNullException for an empty name.
    std::optional<std::string> GetBaseLayoutName(std::string_view layout);
    // The same name (ignoring case), or the first derives from the second.
    bool IsLayoutBasedOn(std::string_view first, std::string_view second);

    // Events: ArgumentException for an invalid one. A time below 0 is now; others are
    // seconds since start-up, moved onto the input clock.
    void QueueEvent(LowLevel::InputEventPtr eventPtr);
    void QueueConfigurationChangeEvent(InputDevice* device, double time = -1.0);
    void QueueTextEvent(InputDevice* device, char32_t character, double time = -1.0);
    // The default update type; a given one must be one the settings run (0 always runs).
    void Update();
    void Update(InputUpdateType updateType);

    // Every added device with haptics, in device order, pauses, resumes or resets them.
    void PauseHaptics();
    void ResumeHaptics();
    void ResetHaptics();

    // The package's own remoting, none unless a host component installs one; it belongs to the
    // package from then on and goes with the manager it mirrors (Shutdown).
    InputRemoting* remoting();
    void SetRemoting(std::unique_ptr<InputRemoting> remoting);

    // The version of the package's code, as its scripts' module reports it.
    struct PackageVersion
    {
        int32_t major = 0;
        int32_t minor = 0;
        int32_t build = 0;
        int32_t revision = 0;
        // "major.minor.build.revision".
        std::string ToString() const;
    };
    PackageVersion version();

    void DisableAllEnabledActions();
    int32_t ListEnabledActions(std::vector<InputAction*>& actions);
    // The same in a new list.
    std::vector<InputAction*> ListEnabledActions();

    // Processors, interactions and binding composites by the names layout and binding texts
    // use, in the current manager's tables (a registration goes with its manager). With no
    // name, the class's own name less its "Processor", "Interaction" or "Composite" ending.
    // ArgumentNullException for no class, or no name to find; none for an unknown name.
    void RegisterProcessor(ProcessorTable::Type type, std::string_view name = {});
    void RegisterInteraction(InteractionTable::Type type, std::string_view name = {});
    void RegisterBindingComposite(CompositeTable::Type type, std::string_view name = {});
    // The same for a class given as the type argument, made with its default constructor and
    // known by its own name.
    template <class TProcessor> void RegisterProcessor(std::string_view name = {})
    {
        RegisterProcessor(
            Utilities::TypeOf<InputProcessor, TProcessor>(Layouts::TypeHelpers::SimpleClassName(typeid(TProcessor))),
            name);
    }
    template <class TInteraction> void RegisterInteraction(std::string_view name = {})
    {
        RegisterInteraction(Utilities::TypeOf<IInputInteraction, TInteraction>(
                                Layouts::TypeHelpers::SimpleClassName(typeid(TInteraction))),
                            name);
    }
    template <class TComposite> void RegisterBindingComposite(std::string_view name = {})
    {
        RegisterBindingComposite(Utilities::TypeOf<InputBindingComposite, TComposite>(
                                     Layouts::TypeHelpers::SimpleClassName(typeid(TComposite))),
                                 name);
    }
    ProcessorTable::Type FindProcessor(std::string_view name);
    InteractionTable::Type FindInteraction(std::string_view name);
    CompositeTable::Type FindBindingComposite(std::string_view name);
    std::vector<std::string> ListProcessors();
    std::vector<std::string> ListInteractions();

    // One of the package's listener lists: Add gives the id that Remove takes. An empty
    // listener raises ArgumentNullException on the lists that refuse it; the others add
    // nothing for it (id 0). The manager's lists are changed under its listener lock, so
    // other threads may add and remove. A list handle is for use at once: it names the
    // manager of the moment.
    template <class Listener> class ListenerList
    {
      public:
        ListenerList(std::function<int32_t(Listener)> add, std::function<void(int32_t)> remove, bool refusesEmpty,
                     std::recursive_mutex* lock)
            : m_Add(std::move(add)), m_Remove(std::move(remove)), m_RefusesEmpty(refusesEmpty), m_Lock(lock)
        {
        }
        int32_t Add(Listener listener) const
        {
            if (!listener)
            {
                if (m_RefusesEmpty)
                    throw ArgumentNullException("value");
                return 0;
            }
            std::unique_lock<std::recursive_mutex> held = Hold();
            return m_Add(std::move(listener));
        }
        void Remove(int32_t id) const
        {
            std::unique_lock<std::recursive_mutex> held = Hold();
            m_Remove(id);
        }

      private:
        std::unique_lock<std::recursive_mutex> Hold() const
        {
            return m_Lock != nullptr ? std::unique_lock<std::recursive_mutex>(*m_Lock)
                                     : std::unique_lock<std::recursive_mutex>();
        }
        std::function<int32_t(Listener)> m_Add;
        std::function<void(int32_t)> m_Remove;
        bool m_RefusesEmpty;
        std::recursive_mutex* m_Lock;
    };
    ListenerList<InputManager::LayoutChangeListener> onLayoutChange();
    ListenerList<InputManager::DeviceListener> onDeviceChange();
    ListenerList<InputManager::CommandListener> onDeviceCommand();
    ListenerList<InputManager::FindLayoutHook> onLayoutLookup();
    ListenerList<InputManager::EventListener> onEvent();
    ListenerList<InputManager::UpdateListener> onBeforeUpdate();
    ListenerList<InputManager::UpdateListener> onAfterUpdate();
    // Not locked: settings change on the main thread only.
    ListenerList<InputManager::SettingsListener> onSettingsChange();
    // Every action, map and asset change of every action state (the registry's list).
    ListenerList<InputActionChanges::Listener> onActionChange();

    // Listener lists of the manager (the ids remove them).
    void AddDeviceChangeListener(InputManager::DeviceListener listener);
    int32_t AddEventListener(InputManager::EventListener listener);
    int32_t AddBeforeUpdateListener(InputManager::UpdateListener listener);
    int32_t AddAfterUpdateListener(InputManager::UpdateListener listener);
    int32_t AddSettingsChangeListener(InputManager::SettingsListener listener);
} // namespace KolviEngine::InputSystem::InputPackage
