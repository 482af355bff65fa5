/*
 * Keeps the live devices and the state memory their controls read, and turns incoming events into
 * state writes, change notifications and listener calls. Devices come in through the AddDevice
 * overloads or a back-end report and meet in AddOwnedDevice, which rebuilds the state buffers;
 * RemoveDevice takes them out but keeps the object for a later return. An update runs through
 * ProcessEventBuffer: before-update listeners, events, monitor timeouts, after-update listeners.
 * Event, control and focus-loss writes meet in WriteState, which compares, exchanges buffers,
 * copies and then notifies. The current manager publishes its tables and buffers through
 * process-wide pointers, so managers must hand these over in order.
 */
#include "input/Devices/InputManager.h"

#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControlPath.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputDeviceBuilder.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/System/InputRuntime.h"
#include "input/Utilities/InputLog.h"
#include "input/Utilities/MemoryHelpers.h"
#include "input/Utilities/StringHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace KolviEngine::InputSystem
{
    using LowLevel::InputEventPtr;
    using LowLevel::InputStateBlock;
    using LowLevel::InputStateBuffers;
    using LowLevel::InputUpdate;

    // The constructor sets this to the newest manager, and LeaveLiveManagers sets it back to the
    // newest one still alive, or to null when none is left.
    InputManager* InputManager::s_Current = nullptr;

    namespace
    {
        // Equal listeners: the same plain function, or the same target and operation.
        template <class Result, class... Args>
        bool SameListener(const std::function<Result(Args...)>& held, const std::function<Result(Args...)>& added)
        {
            using Function = Result (*)(Args...);
            using Bound = BoundListener<Result(Args...)>;
            // std::function has no equality between two functions, so the stored target is
            // recovered by its type: target<T>() gives null unless the function holds exactly a T.
            // Plain functions are then compared by address.
            if (const Function* function = added.template target<Function>())
            {
                const Function* other = held.template target<Function>();
                return other != nullptr && *other == *function;
            }
            // A bound target is compared with its own equality. If the held listener stores
            // another type, target gives null and the two count as different.
            if (const Bound* bound = added.template target<Bound>())
            {
                const Bound* other = held.template target<Bound>();
                return other != nullptr && *other == *bound;
            }
            // Lambdas and other callables cannot be compared, so they count as different: adding
            // the same lambda twice makes two entries with two ids.
            return false;
        }

        // Appends the listener unless an equal one is held; either way the entry's id.
        template <class Listener>
        int32_t AddListenerOnce(std::vector<std::pair<int32_t, Listener>>& list, int32_t& nextId, Listener listener)
        {
            // A repeated add returns the id already given out and leaves nextId alone. Both
            // callers then share one entry, so a removal by either of them ends it for both.
            for (const auto& entry : list)
                if (SameListener(entry.second, listener))
                    return entry.first;
            list.emplace_back(nextId, std::move(listener));
            // The entry and the caller get the value before the increment: with nextId at 5 both
            // get 5, and the next listener gets 6.
            return nextId++;
        }

        // Every manager alive, oldest first: managers may go in any order, and the one made
        // before a manager that goes may be gone already. This and the hooks are never
        // destroyed: the package's manager goes at exit, after statics made later than it.
        std::vector<InputManager*>& LiveManagers()
        {
            // Created on first use, so it can be reached from the constructors of other statics
            // whatever order they are initialised in.
            static auto* managers = new std::vector<InputManager*>();
            return *managers;
        }

        std::vector<InputManager::TeardownHook>& TeardownHooks()
        {
            static auto* hooks = new std::vector<InputManager::TeardownHook>();
            return *hooks;
        }
    } // namespace

    void InputManager::AddTeardownHook(TeardownHook hook)
    {
        // A null hook is ignored and a repeated one is held once. The list belongs to the process
        // and not to one manager, so a hook runs for the teardown of whichever manager goes and is
        // handed that manager as its argument.
        std::vector<TeardownHook>& hooks = TeardownHooks();
        if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
            hooks.push_back(hook);
    }

    bool InputManager::IsLive(const InputManager* manager)
    {
        // Compares addresses without reading through the pointer, so it can be asked about a
        // manager that is already gone. A newer manager that happens to sit at the same address
        // counts as live.
        const std::vector<InputManager*>& live = LiveManagers();
        return manager != nullptr && std::find(live.begin(), live.end(), manager) != live.end();
    }

    InputManager::InputManager()
    {
        // Being last in the list makes this manager the one LeaveLiveManagers falls back to once
        // the managers made after it are gone.
        LiveManagers().push_back(this);
        s_Current = this;
        RegisterBuiltInControlClasses();
        BuiltInLayouts::RegisterAll(m_Layouts);
        // The built-ins go straight into the collection, but each is a registration all the
        // same: the version counts them as RegisterControlLayout would have.
        m_LayoutRegistrationVersion = int32_t(m_Layouts.layoutCount());
        // The registries are initialised, then filled with the built-ins, then published by
        // InstallGlobals. In this order a lookup through the globals finds the built-in names from
        // the start.
        m_Processors.Initialize();
        m_Interactions.Initialize();
        m_Composites.Initialize();
        InputProcessorRegistry::RegisterBuiltIns(m_Processors);
        InputActionRegistries::RegisterBuiltInInteractions(m_Interactions);
        InputActionRegistries::RegisterBuiltInComposites(m_Composites);
        // Replaces the tables of the manager that was current before. That one gets them back
        // through LeaveLiveManagers if this manager goes first.
        InstallGlobals();
        // A new manager counts its updates from the start.
        InputUpdate::Restore({});
        try
        {
            // Derives the update mask from the settings. An update mode outside the known values
            // throws NotSupportedException, which then leaves the constructor.
            ApplySettings();
        }
        catch (...)
        {
            // No destructor runs for a manager whose construction fails: it must not stay the
            // current one, nor its tables the ones lookups read.
            LeaveLiveManagers();
            throw;
        }
        // The platform back end names three of its motion sensors by what they measure.
        const InputDeviceMatcher platform = InputDeviceMatcher().WithInterface("iOS");
        // The With methods are const and return a new matcher, so the shared interface prefix is
        // not changed by the three calls. A description has to fit both patterns, because one
        // failing pattern makes the match 0.
        RegisterLayoutMatcher(InternedString("GravitySensor"), platform.WithDeviceClass("Gravity"));
        RegisterLayoutMatcher(InternedString("AttitudeSensor"), platform.WithDeviceClass("Attitude"));
        RegisterLayoutMatcher(InternedString("LinearAccelerationSensor"),
                              platform.WithDeviceClass("LinearAcceleration"));
    }

    void InputManager::RegisterLayoutMatcher(const InternedString& layout, const InputDeviceMatcher& matcher)
    {
        // Reported devices are not tried again here. One that fits this new matcher gets its
        // device at the next sweep over the reports, which a settings change or a new layout hook
        // starts.
        m_Layouts.AddMatcher(layout, matcher);
    }

    InternedString InputManager::FindLayoutForDevice(const InputDeviceDescription& description) const
    {
        // Matchers come first; the device class serves as a layout name only when they yield
        // nothing. An empty result means that no layout fits.
        const InternedString best = m_Layouts.TryFindMatchingLayout(description);
        if (!best.isEmpty())
            return best;
        // Only a device layout can make the device: a class naming a control layout ("Button")
        // names no layout for it.
        const InternedString byClass(description.deviceClass);
        if (byClass.isEmpty())
            return InternedString();
        const Layouts::InputTypeDescription* type = m_Layouts.GetControlTypeForLayout(byClass);
        return type != nullptr && Layouts::InputTypeDescription::InputDeviceType().IsAssignableFrom(*type)
                   ? byClass
                   : InternedString();
    }

    int32_t InputManager::AddFindLayoutHook(FindLayoutHook hook)
    {
        // The counter is shared with the listener lists, so an id handed out here does not turn up
        // in one of those as well.
        const int32_t id = m_NextListenerId++;
        m_DeviceFindLayoutCallbacks.emplace_back(id, std::move(hook));
        // The new hook may know reported devices no layout fitted so far.
        AddAvailableDevicesThatAreNowRecognized();
        return id;
    }

    void InputManager::RemoveFindLayoutHook(int32_t id)
    {
        // An unknown id removes nothing. Devices that were added with a layout this hook named
        // stay as they are.
        std::erase_if(m_DeviceFindLayoutCallbacks, [id](const auto& entry) { return entry.first == id; });
    }

    InternedString InputManager::TryFindMatchingControlLayout(InputDeviceDescription& description, int32_t deviceId)
    {
        // Without hooks the result of the matchers and the device class stands. The description is
        // taken by non-const reference, and the sweep over reported devices stores it back into
        // its record after this call.
        const InternedString matched = FindLayoutForDevice(description);
        if (m_DeviceFindLayoutCallbacks.empty())
            return matched;
        // Lets a hook send commands to the device being examined. With id 0 there is no back-end
        // device to ask, so the answer is a generic failure. The function captures the manager, so
        // a hook that keeps it must not call it once the manager is gone.
        const std::function<int64_t(InputDeviceCommand&)> executor = [this, deviceId](InputDeviceCommand& command)
        { return deviceId == 0 ? InputDeviceCommand::kGenericFailure : DeviceCommandForRecord(deviceId, command); };
        // Every hook runs; the first that names a layout decides, and the hooks after it are
        // told that layout as the one found so far. A copy: a hook may add or remove hooks.
        InternedString found = matched;
        bool decided = false;
        const auto hooks = m_DeviceFindLayoutCallbacks;
        for (const auto& entry : hooks)
        {
            // Suppose the matchers found "A", the first hook returns nothing, the second "B" and
            // the third "C". The first two are told "A", the third is told "B", and "B" is the
            // result. An empty text counts as no answer.
            const std::optional<std::string> layout = entry.second(description, found.ToString(), executor);
            if (!decided && layout && !layout->empty())
            {
                found = InternedString(*layout);
                decided = true;
            }
        }
        return found;
    }

    void InputManager::EnableOrDisableDevice(InputDevice& device, bool enable)
    {
        // Asking for the state the device already has sends no command and notifies nobody.
        if (device.enabled() == enable)
            return;
        // kDisabledStateValid marks the kDisabled bit as a known answer, which ProcessStateEvent
        // then reads from the flags without a call. The flags are set before the command goes out,
        // and the command's result does not alter them.
        device.m_DeviceFlags =
            (enable ? device.m_DeviceFlags & ~InputDevice::kDisabled : device.m_DeviceFlags | InputDevice::kDisabled) |
            InputDevice::kDisabledStateValid;
        EnableDeviceCommand enableCommand;
        DisableDeviceCommand disableCommand;
        // Through the device's own command path: a command listener may answer in the back end's place.
        ExecuteCommand(&device, enable ? enableCommand.baseCommand : disableCommand.baseCommand);
        NotifyListeners(device, enable ? InputDeviceChange::Enabled : InputDeviceChange::Disabled);
    }

    InputUpdateType InputManager::defaultUpdateType() const
    {
        // The order of the tests is the precedence when several bits are set: manual before
        // dynamic, dynamic before fixed.
        if ((m_UpdateMask & int32_t(InputUpdateType::Manual)) != 0)
            return InputUpdateType::Manual;
        if ((m_UpdateMask & int32_t(InputUpdateType::Dynamic)) != 0)
            return InputUpdateType::Dynamic;
        // The masking yields Fixed, or the value 0 when that bit is missing too, as with an empty
        // mask.
        return InputUpdateType(m_UpdateMask & int32_t(InputUpdateType::Fixed));
    }

    void InputManager::set_updateMask(int32_t mask)
    {
        // An unchanged mask ends here, which spares moving the state of the devices into newly
        // allocated buffers.
        if (mask == m_UpdateMask)
            return;
        m_UpdateMask = mask;
        if (!m_DeviceList.empty())
            ReallocateStateBuffers(m_DeviceList);
    }

    void InputManager::ApplySettings()
    {
        InputSettings& settings = InputSettings::current();
        // An unset mode is written back as dynamic into the shared settings, so later readers such
        // as ProcessEventBuffer see the mode that is really in use.
        if (int32_t(settings.updateMode) == 0)
            settings.updateMode = EventProcessingMode::InDynamicUpdate;
        const int32_t kEditor = int32_t(InputUpdateType::Editor);
        int32_t mask = 0;
        // The editor bit goes with each mode, next to exactly one of dynamic, fixed and manual. An
        // unknown mode throws before the mask or a device has been touched.
        switch (settings.updateMode)
        {
        case EventProcessingMode::InDynamicUpdate:
            mask = int32_t(InputUpdateType::Dynamic) | kEditor;
            break;
        case EventProcessingMode::InFixedUpdate:
            mask = int32_t(InputUpdateType::Fixed) | kEditor;
            break;
        case EventProcessingMode::Manually:
            mask = int32_t(InputUpdateType::Manual) | kEditor;
            break;
        default:
            throw NotSupportedException("update mode " + std::to_string(int32_t(settings.updateMode)) +
                                        " is none of dynamic (1), fixed (2) and manual (3)");
        }
        // BeforeRender is carried over because it belongs to the devices and not to the settings:
        // AddOwnedDevice sets it for a device that asks for it, and RemoveDevice clears it with
        // the last one.
        set_updateMask(mask | (m_UpdateMask & int32_t(InputUpdateType::BeforeRender)));
        // Reports turned away under the earlier settings are tried again first; the loop below
        // then drops the devices that the new settings no longer admit.
        AddAvailableDevicesThatAreNowRecognized();
        // The index moves on only when the device stays, since RemoveDevice closes the gap in
        // m_DeviceList. With A, B and C listed and B unsupported, i stays at 1 and reads C next.
        if (!settings.supportedDevices.empty())
            for (size_t i = 0; i < m_DeviceList.size();)
            {
                InputDevice& device = *m_DeviceList[i];
                // A device without a back-end report, such as one added from code, stays even if
                // its layout is not listed. Passing true keeps the report of a dropped device, so
                // that wider settings can give it a device again.
                if (FindAvailableDevice(device.deviceId()) != nullptr &&
                    !IsDeviceLayoutSupportedBySettings(device.internedLayout()))
                    RemoveDevice(device, true);
                else
                    ++i;
            }
        // These four values are static, so they hold for the whole process and the manager that
        // applied settings last decides them.
        ButtonControl::globalDefaultButtonPressPoint = settings.defaultPressPoint;
        Touchscreen::s_TapTime = settings.defaultTapTime;
        Touchscreen::s_TapDelayTime = settings.multiTapDelayTime;
        // Kept squared, a radius of 5 as 25, so it has to be compared with a squared distance,
        // which needs no square root.
        Touchscreen::s_TapRadiusSquared = settings.tapRadius * settings.tapRadius;
        // A copy: a listener may remove itself. Unguarded: the settings are applied by now, and
        // a listener's error goes to whoever applied them.
        const auto listeners = m_SettingsChangedListeners;
        for (const auto& entry : listeners)
            entry.second();
    }

    bool InputManager::IsDeviceLayoutSupportedBySettings(const InternedString& layout) const
    {
        const std::vector<std::string>& supported = InputSettings::current().supportedDevices;
        // An empty list means no restriction, not that nothing is supported.
        if (supported.empty())
            return true;
        for (const std::string& entry : supported)
        {
            const InternedString listed(entry);
            // An entry may name the layout itself or one that the collection relates to it by
            // IsBasedOn, so a general entry can cover a family of layouts.
            if (listed == layout || m_Layouts.IsBasedOn(listed, layout))
                return true;
        }
        return false;
    }

    int32_t InputManager::AddSettingsChangeListener(SettingsListener listener)
    {
        // The listener is not called on being added; it first hears of the next ApplySettings. An
        // equal listener already held keeps its entry and its id.
        return AddListenerOnce(m_SettingsChangedListeners, m_NextListenerId, std::move(listener));
    }

    void InputManager::RemoveSettingsChangeListener(int32_t id)
    {
        std::erase_if(m_SettingsChangedListeners, [id](const auto& entry) { return entry.first == id; });
    }

    AvailableDevice* InputManager::FindAvailableDevice(int32_t deviceId)
    {
        // The result points into the list itself, so it must be used before a record is added or
        // erased. If an id occurs twice, the first record is the answer.
        for (AvailableDevice& record : m_AvailableDevices)
            if (record.deviceId == deviceId)
                return &record;
        return nullptr;
    }

    void InputManager::AddAvailableDevicesThatAreNowRecognized()
    {
        // By index: adding a device appends nothing to the list, but a listener might.
        for (size_t i = 0; i < m_AvailableDevices.size(); ++i)
        {
            // Worked on as a copy, because hooks and listeners called below may append to the list
            // and move its records in memory. The description, which a hook may have filled in, is
            // written back by index.
            AvailableDevice record = m_AvailableDevices[i];
            // The report already has its device. The lookup goes by id alone, so a device added
            // from code under the same id counts as well.
            if (TryGetDeviceById(record.deviceId) != nullptr)
                continue;
            const InternedString layout = TryFindMatchingControlLayout(record.description, record.deviceId);
            m_AvailableDevices[i].description = record.description;
            if (!IsDeviceLayoutSupportedBySettings(layout))
                continue;
            if (layout.isEmpty())
            {
                // Still unrecognised: the back end keeps it disabled.
                if (record.deviceId != 0)
                {
                    // Sent by id, since no InputDevice object exists for this report. Command
                    // listeners are not asked on this way.
                    DisableDeviceCommand disable;
                    DeviceCommandForRecord(record.deviceId, disable.baseCommand);
                }
                continue;
            }
            // Every revisit would repeat the failure (each settings change, each new hook): the
            // report stays without a device, quietly, as it was.
            try
            {
                // With a non-zero id the new device is marked as native, and AddOwnedDevice clears
                // the removed mark of the report with that id.
                AddDevice(layout.ToString(), record.description, record.deviceId);
            }
            catch (const std::exception&)
            {
            }
        }
    }

    InputDevice* InputManager::TryMatchDisconnectedDevice(std::string_view descriptorJson)
    {
        // Compares the descriptions of devices that left with the JSON text of the new report. A
        // property missing from the report fits only an empty one here. Serial and version are not
        // compared, so of two identical units the one that left first is taken.
        for (auto it = m_DisconnectedDevices.begin(); it != m_DisconnectedDevices.end(); ++it)
        {
            const InputDeviceDescription& known = (*it)->description();
            if (InputDeviceDescription::ComparePropertyToDeviceDescriptor("interface", known.interfaceName,
                                                                          descriptorJson) &&
                InputDeviceDescription::ComparePropertyToDeviceDescriptor("product", known.product, descriptorJson) &&
                InputDeviceDescription::ComparePropertyToDeviceDescriptor("manufacturer", known.manufacturer,
                                                                          descriptorJson) &&
                InputDeviceDescription::ComparePropertyToDeviceDescriptor("type", known.deviceClass, descriptorJson))
            {
                InputDevice* matched = *it;
                // Taken off the list so that a second report of the same kind cannot claim this
                // object too. The object itself is still owned by m_RemovedDevices. The erase ends
                // the iterator's validity, hence the return right after it.
                m_DisconnectedDevices.erase(it);
                return matched;
            }
        }
        return nullptr;
    }

    InputDevice* InputManager::OnNativeDeviceDiscovered(int32_t deviceId, std::string_view descriptorJson)
    {
        // A returning device is looked for first, so its old object is used again and references
        // to its controls stay good instead of leading to a retired copy.
        InputDevice* matched = TryMatchDisconnectedDevice(descriptorJson);
        AvailableDevice record;
        record.deviceId = deviceId;
        record.isNative = true;
        InputDevice* added = nullptr;
        try
        {
            // Reading the JSON can throw, so it happens inside the try. The report is then
            // recorded with an empty description and logged as failed.
            record.description =
                matched != nullptr ? matched->description() : InputDeviceDescription::FromJson(descriptorJson);
            const InternedString layout = matched != nullptr
                                              ? matched->internedLayout()
                                              : TryFindMatchingControlLayout(record.description, deviceId);
            // A layout the settings leave out is no error: the report is kept and marked, and a
            // later settings change can still make a device for it.
            if (!layout.isEmpty() && !IsDeviceLayoutSupportedBySettings(layout))
                record.isRemoved = true;
            else if (matched != nullptr)
            {
                // The new id has to be in place before the device is added again, because the
                // check for duplicate ids and the id table built during the add both read it.
                matched->m_DeviceId = deviceId;
                AddRemovedDevice(*matched);
                added = matched;
                // Listeners hear this after the Added notification that the add itself has sent,
                // so one return yields two notifications.
                NotifyListeners(*matched, InputDeviceChange::Reconnected);
            }
            else if (layout.isEmpty())
            {
                InputLog::Error("no layout for input device " + std::to_string(deviceId) + " (" +
                                record.description.ToString() + ")");
                DisableDeviceCommand disable;
                DeviceCommandForRecord(deviceId, disable.baseCommand);
            }
            else
                added = &AddDevice(layout.ToString(), record.description, deviceId);
        }
        catch (const std::exception& error)
        {
            InputLog::Error("could not add input device " + std::to_string(deviceId) + " (" +
                            record.description.ToString() + "): " + error.what());
            added = nullptr;
        }
        // Recorded after a failure too. That lets GetUnsupportedDevices list the device and later
        // sweeps try it again.
        m_AvailableDevices.push_back(std::move(record));
        return added;
    }

    int32_t InputManager::GetUnsupportedDevices(std::vector<InputDeviceDescription>& descriptions) const
    {
        // Appends to the caller's vector without clearing it, and returns the number appended, not
        // the vector's size. Reports whose device was removed but whose record was kept count too,
        // since the test is just whether a live device has the id.
        int32_t count = 0;
        for (const AvailableDevice& record : m_AvailableDevices)
            if (TryGetDeviceById(record.deviceId) == nullptr)
            {
                descriptions.push_back(record.description);
                ++count;
            }
        return count;
    }

    // The steps go from the outside in: hooks and the devices' own removed step run while devices
    // and state memory are whole, then the memory is freed, and the process-wide pointers are
    // handed on last.
    InputManager::~InputManager()
    {
        // Holders of its devices that outlive it let go of them while they are still whole.
        for (TeardownHook hook : std::vector<TeardownHook>(TeardownHooks()))
            hook(*this);
        // Action states can outlive their manager (a destroyed player's actions wait for the
        // collector). They resolve away from its devices now, last added first, instead of
        // keeping controls freed below that a later manager's device change would read. The
        // listeners hear nothing: their owners may be gone before the manager.
        if (!InputActionState::globalList().empty())
        {
            // Silences the device-change listeners in RemoveDevice; the action states are still
            // told.
            m_TearingDown = true;
            // Each call shortens m_DeviceList by one, which ends the loop. This relies on the
            // listed devices being owned in m_Devices, as RemoveDevice returns without effect for
            // one that is not.
            while (!m_DeviceList.empty())
                RemoveDevice(*m_DeviceList.back());
        }
        // Devices still listed here, because no action state existed, get their own removed step
        // alone. The rebuild of the buffers after each removal is spared, since they are freed
        // next.
        for (InputDevice* device : m_DeviceList)
            device->NotifyRemoved();
        m_StateBuffers.FreeAll();
        LeaveLiveManagers();
    }

    void InputManager::LeaveLiveManagers()
    {
        std::vector<InputManager*>& live = LiveManagers();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
        // With A, B and C alive, the end of B leaves C current, and the end of C then makes A
        // current again.
        s_Current = live.empty() ? nullptr : live.back();
        // Paths, builds and bindings resolve against the current manager's tables, never freed ones.
        UninstallGlobals();
        // Installed anew even when the manager that leaves was not the current one, because
        // UninstallGlobals clears the layout collection whoever had set it.
        if (s_Current != nullptr)
            s_Current->InstallGlobals();
    }

    void InputManager::InstallGlobals()
    {
        // The globals receive addresses of members, so a manager must stay at its place in memory
        // for as long as it is installed.
        InputControlPath::SetLayoutCollection(&m_Layouts);
        InputProcessorRegistry::Install(&m_Processors);
        InputActionRegistries::Install(&m_Interactions, &m_Composites);
        // Controls read through the published buffers: a manager current again after a later one
        // went (which freed and unpublished its own) has its devices read their own state at once,
        // not only from its next update. A manager without state memory leaves the buffers alone.
        if (m_StateBuffers.totalSize() > 0)
        {
            InputStateBuffers::SwitchTo(m_StateBuffers, InputUpdateType::Dynamic);
            InputStateBuffers::s_DefaultStateBuffer = m_StateBuffers.defaultStateBuffer();
            InputStateBuffers::s_NoiseMaskBuffer = m_StateBuffers.noiseMaskBuffer();
        }
    }

    void InputManager::UninstallGlobals()
    {
        InputControlPath::SetLayoutCollection(nullptr);
        if (InputProcessorRegistry::installed() == &m_Processors)
            InputProcessorRegistry::Install(nullptr);
        // A registry is withdrawn only if this manager's own is installed; an older manager that
        // goes must not pull away the tables of a newer one. Install sets both registries at once,
        // so the other is passed back unchanged.
        if (InputActionRegistries::installedInteractions() == &m_Interactions)
            InputActionRegistries::Install(nullptr, InputActionRegistries::installedComposites());
        if (InputActionRegistries::installedComposites() == &m_Composites)
            InputActionRegistries::Install(InputActionRegistries::installedInteractions(), nullptr);
    }

    int32_t InputManager::AllocateDeviceId()
    {
        // The back end's ids are its own devices' ids too, so none is given twice; without a
        // back end (or one out of ids) local ids count down from the top of the id range.
        if (LowLevel::IInputRuntime* runtime = LowLevel::InputRuntime::instance)
        {
            // An id of 0 means that the back end gave none, and an id already held by a live
            // device is turned down. Both cases fall through to the local counter.
            const int32_t id = runtime->AllocateDeviceId();
            if (id != 0 && TryGetDeviceById(id) == nullptr)
                return id;
        }
        // The caller gets the value before the decrement. It is not compared with the live ids
        // here; AssignUniqueDeviceId does that when the device is added.
        return m_NextLocalDeviceId--;
    }

    InputDevice& InputManager::AddDevice(std::unique_ptr<InputDevice> device)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        if (device->m_Manager != nullptr)
            throw InvalidOperationException("device '" + device->name() + "' already belongs to an input manager");
        // Taken before the pointer is moved from, which leaves `device` null. Only the ownership
        // moves and the object stays where it is, so the reference remains good.
        InputDevice& added = *device;
        // An id set by the caller is kept, and 0 asks for a fresh one. A kept id that is already
        // in use makes AddOwnedDevice throw.
        if (added.m_DeviceId == 0)
            added.m_DeviceId = AllocateDeviceId();
        m_Devices.push_back(std::move(device));
        AddOwnedDevice(added);
        return added;
    }

    InputDevice& InputManager::AddDevice(std::string_view layoutName, const InputDeviceDescription& description,
                                         int32_t deviceId, std::string_view variants, std::string_view name)
    {
        if (layoutName.empty())
            throw ArgumentNullException("layout");
        std::unique_ptr<InputDevice> device =
            InputDevice::BuildDevice<InputDevice>(m_Layouts, layoutName, variants, description);
        InputDevice& added = *device;
        // Applied before the add, which compares the name with those of the other devices and may
        // still change it to keep them apart.
        if (!name.empty())
            added.Rename(std::string(name));
        if (!description.product.empty())
            added.SetRuntimeDisplayName(description.product);
        // A given id stands for a device of the back end and marks this one as native. That mark
        // later decides whether a remove event puts the device on the disconnected list.
        added.m_DeviceId = deviceId != 0 ? deviceId : AllocateDeviceId();
        if (deviceId != 0)
            added.m_DeviceFlags |= InputDevice::kNative;
        m_Devices.push_back(std::move(device));
        AddOwnedDevice(added);
        return added;
    }

    InputDevice& InputManager::AddDevice(const std::type_info& deviceClass, std::string_view name)
    {
        // A class without a registered layout falls back to its plain class name, which the build
        // then has to find among the layouts.
        InternedString layout = m_Layouts.FindLayoutForClass(deviceClass);
        if (layout.isEmpty())
            layout = InternedString(Layouts::TypeHelpers::SimpleClassName(deviceClass));
        return AddDevice(layout.ToString(), {}, 0, {}, name);
    }

    InputDevice& InputManager::AddDevice(InputDevice& device)
    {
        // Adding a device that is already here changes nothing. One that is neither here nor among
        // this manager's removed devices is refused, because a reference alone gives no ownership
        // to take over.
        if (device.added() && device.manager() == this)
            return device;
        const bool removedHere = std::any_of(m_RemovedDevices.begin(), m_RemovedDevices.end(),
                                             [&](const std::unique_ptr<InputDevice>& d) { return d.get() == &device; });
        if (!removedHere)
            throw InvalidOperationException("device '" + device.name() + "' was not removed from this input system");
        AddRemovedDevice(device);
        return device;
    }

    void InputManager::AddRemovedDevice(InputDevice& device)
    {
        auto owned = std::find_if(m_RemovedDevices.begin(), m_RemovedDevices.end(),
                                  [&](const std::unique_ptr<InputDevice>& d) { return d.get() == &device; });
        if (owned == m_RemovedDevices.end())
            return;
        // The owning pointer moves back to m_Devices before the add, and its emptied slot is
        // erased. The reference stays good throughout, since the object does not move.
        m_Devices.push_back(std::move(*owned));
        m_RemovedDevices.erase(owned);
        AddOwnedDevice(device);
    }

    void InputManager::MakeDeviceNameUnique(InputDevice& device, const std::string& name)
    {
        // The device's own name is left out, otherwise giving it the name it already has would
        // count as a clash with itself.
        std::vector<std::string> names;
        for (const InputDevice* other : m_DeviceList)
            if (other != &device)
                names.push_back(other->name());
        const std::string unique = Utilities::StringHelpers::MakeUniqueName(name, names);
        if (unique != device.name())
            device.Rename(unique);
    }

    void InputManager::AssignUniqueDeviceId(const InputDevice& device) const
    {
        // Despite its name this assigns nothing; it throws when another listed device has the same
        // id. Ids must be unique because events find their device by id alone.
        for (const InputDevice* other : m_DeviceList)
            if (other != &device && other->m_DeviceId == device.m_DeviceId)
                throw InvalidOperationException("device id " + std::to_string(device.m_DeviceId) + " of '" +
                                                device.name() + "' is already used by '" + other->name() + "'");
    }

    // The common last stage of adding. The device must already be the last entry of m_Devices,
    // with its id and name set. If the id is taken, the device is moved to the removed ones; if
    // setting up its state fails, it is destroyed. Both errors go on to the caller, who must not
    // touch the device after the second.
    void InputManager::AddOwnedDevice(InputDevice& added)
    {
        try
        {
            AssignUniqueDeviceId(added);
        }
        catch (...)
        {
            // Not added: it goes back where it came from (a reconnected device stays removed).
            auto owned = std::find_if(m_Devices.begin(), m_Devices.end(),
                                      [&](const std::unique_ptr<InputDevice>& d) { return d.get() == &added; });
            m_RemovedDevices.push_back(std::move(*owned));
            m_Devices.erase(owned);
            throw;
        }
        MakeDeviceNameUnique(added, added.name());
        added.m_Manager = this;
        // Looked up once and kept, so that ProcessStateEvent can tell without a cast for each
        // event whether the device reads its own state.
        added.m_StateCallbacks = dynamic_cast<IInputStateCallbackReceiver*>(&added);
        if (added.m_StateCallbacks != nullptr)
            added.m_DeviceFlags |= InputDevice::kHasStateCallbacks;
        // A device that wants the pose of the frame about to render makes those updates run.
        if (added.updateBeforeRender())
            m_UpdateMask |= int32_t(InputUpdateType::BeforeRender);
        // Laid out from 0 (by the builder, or when it was removed); placed by the migration.
        added.m_StateBlock.byteOffset = InputStateBlock::InvalidOffset;
        // Its state starts over: no exchange of an earlier life counts for this step.
        added.m_Swapped = false;
        // The new device goes to the end, so the devices already there keep their indices.
        std::vector<InputDevice*> list = m_DeviceList;
        list.push_back(&added);
        ReallocateStateBuffers(std::move(list));
        try
        {
            // Both calls write at the places in the buffers that the migration has just given the
            // device's controls, so they cannot run before the reallocation.
            InitializeDefaultState(added);
            InitializeNoiseMask(added);
        }
        catch (...)
        {
            // A default value its control cannot hold: the device is not added.
            std::vector<InputDevice*> without(m_DeviceList.begin(), m_DeviceList.end() - 1);
            added.m_StateBlock.byteOffset = 0;
            ReallocateStateBuffers(std::move(without));
            added.m_DeviceIndex = InputDevice::kInvalidDeviceIndex;
            // This destroys the device, which is why its fields were reset before. `added` must
            // not be used from here on.
            m_Devices.pop_back();
            throw;
        }
        m_Metrics.maxNumDevices = std::max(m_Metrics.maxNumDevices, int32_t(m_DeviceList.size()));
        m_Metrics.maxStateSizeInBytes = std::max(m_Metrics.maxStateSizeInBytes, int32_t(m_StateBuffers.totalSize()));
        for (AvailableDevice& record : m_AvailableDevices)
            if (record.deviceId == added.m_DeviceId)
                record.isRemoved = false;
        // Actions hear of the device before its own added step makes it current.
        NotifyActions(added, InputDeviceChange::Added);
        auto* updating = dynamic_cast<IInputUpdateCallbackReceiver*>(&added);
        // 0 means that no listener is registered, so a device is not hooked up twice. The lambda
        // holds a bare pointer to the device; RemoveDevice takes the listener off again.
        if (updating != nullptr && added.m_DeviceUpdateListener == 0)
            added.m_DeviceUpdateListener = AddBeforeUpdateListener([updating] { updating->OnDeviceUpdate(); });
        added.NotifyAdded();
        added.MakeCurrent();
        if (!m_TearingDown)
            NotifyListeners(added, InputDeviceChange::Added);
    }

    // Takes the device out of use but keeps the object in m_RemovedDevices, so references to it
    // and its controls stay good and it can be added again. A device that is not owned in
    // m_Devices is ignored. The flag decides whether its back-end report is marked as removed or
    // erased.
    void InputManager::RemoveDevice(InputDevice& device, bool keepOnListOfAvailableDevices)
    {
        auto owned = std::find_if(m_Devices.begin(), m_Devices.end(),
                                  [&](const std::unique_ptr<InputDevice>& d) { return d.get() == &device; });
        if (owned == m_Devices.end())
            return;
        std::vector<InputDevice*> list;
        for (InputDevice* other : m_DeviceList)
            if (other != &device)
                list.push_back(other);
        // The devices behind the removed one move down: with three devices, taking out index 1
        // makes index 2 the new 1. The removed device then gets the invalid index below.
        ReallocateStateBuffers(std::move(list));
        RemoveStateChangeMonitors(device);
        device.m_DeviceIndex = InputDevice::kInvalidDeviceIndex;
        // One record at most is touched. Leaving the loop right after the erase is needed, as the
        // iterator is no longer valid then.
        for (auto record = m_AvailableDevices.begin(); record != m_AvailableDevices.end(); ++record)
            if (record->deviceId == device.m_DeviceId)
            {
                if (keepOnListOfAvailableDevices)
                    record->isRemoved = true;
                else
                    m_AvailableDevices.erase(record);
                break;
            }
        // Its tree starts at 0 again, ready to be added anew.
        if (device.m_StateBlock.byteOffset != 0 && device.m_StateBlock.byteOffset != InputStateBlock::InvalidOffset)
            device.BakeOffsetIntoStateBlockRecursive(0u - device.m_StateBlock.byteOffset);
        // Actions hear of the removal before the device's own removed step clears `current`.
        NotifyActions(device, InputDeviceChange::Removed);
        if (device.m_DeviceUpdateListener != 0)
        {
            // An update round already under way works on its own copy of the listeners and may
            // still call this device once more. The object exists then too, as one of the removed
            // devices.
            RemoveUpdateListener(device.m_DeviceUpdateListener);
            device.m_DeviceUpdateListener = 0;
        }
        // The last device that wanted the pose of the frame about to render takes those
        // updates with it.
        if (device.updateBeforeRender() &&
            std::none_of(m_DeviceList.begin(), m_DeviceList.end(),
                         [](const InputDevice* other) { return other->updateBeforeRender(); }))
            m_UpdateMask &= ~int32_t(InputUpdateType::BeforeRender);
        // Runs after the actions were told and before the listeners are, so a listener finds the
        // device with its own removed step done.
        device.NotifyRemoved();
        if (!m_TearingDown)
            NotifyListeners(device, InputDeviceChange::Removed);
        m_RemovedDevices.push_back(std::move(*owned));
        m_Devices.erase(owned);
    }

    void InputManager::RenameDevice(InputDevice& device, const std::string& name)
    {
        // If another device has the wanted name, the result is a variant of it. No change
        // notification is sent from here.
        MakeDeviceNameUnique(device, name);
    }

    InputDevice* InputManager::TryGetDevice(std::string_view nameOrLayout) const
    {
        if (nameOrLayout.empty())
            throw ArgumentException("a device is looked up by a name or a layout");
        // The first device in index order whose name, or else whose layout, is the text.
        const InternedString wanted(nameOrLayout);
        // Name and layout are tested together for one device after the other. If device 0 has the
        // layout "Mouse" and device 1 is named "Mouse", the answer is device 0.
        for (InputDevice* device : m_DeviceList)
            if (InternedString(device->name()) == wanted || device->internedLayout() == wanted)
                return device;
        return nullptr;
    }

    InputDevice& InputManager::GetDevice(std::string_view nameOrLayout) const
    {
        // The same search with a miss turned into an exception. An empty text already throws
        // inside TryGetDevice.
        if (InputDevice* device = TryGetDevice(nameOrLayout))
            return *device;
        throw ArgumentException("no input device named '" + std::string(nameOrLayout) + "' or of that layout");
    }

    void InputManager::SetDeviceUsage(InputDevice& device, const InternedString& usage)
    {
        const ReadOnlyArrayView<InternedString> usages = device.usages();
        // The device is as wanted already: it has exactly this one usage, or none when an empty
        // one is asked for. It is then neither announced nor made current.
        if ((usages.Count() == 1 && usages[0] == usage) || (usages.Count() == 0 && usage.isEmpty()))
            return;
        // The new usage replaces the whole set: a device with two usages keeps just the one given
        // here. An empty usage leaves it with none.
        device.ClearDeviceUsages();
        if (!usage.isEmpty())
            device.AddDeviceUsage(usage);
        Notify(device, InputDeviceChange::UsageChanged);
        device.MakeCurrent();
    }

    void InputManager::AddDeviceUsage(InputDevice& device, const InternedString& usage)
    {
        if (usage.isEmpty())
            throw ArgumentException("an empty usage");
        // A usage the device already has ends the call without a notification, which would make
        // the action states follow a change that did not happen.
        for (const InternedString& known : device.usages())
            if (known == usage)
                return;
        device.AddDeviceUsage(usage);
        Notify(device, InputDeviceChange::UsageChanged);
        device.MakeCurrent();
    }

    void InputManager::RemoveDeviceUsage(InputDevice& device, const InternedString& usage)
    {
        if (usage.isEmpty())
            throw ArgumentException("an empty usage");
        // Looked for first, so that removing a usage the device does not have sends no
        // notification and does not make it current.
        bool present = false;
        for (const InternedString& known : device.usages())
            present = present || known == usage;
        if (!present)
            return;
        device.RemoveDeviceUsage(usage);
        Notify(device, InputDeviceChange::UsageChanged);
        device.MakeCurrent();
    }

    // Renews together the things that depend on the device list: state buffers, m_DeviceList, the
    // indices of the devices, the id table and the published pointers. The list is taken by value,
    // so a caller can pass m_DeviceList itself.
    void InputManager::ReallocateStateBuffers(std::vector<InputDevice*> newList)
    {
        InputStateBuffers buffers;
        buffers.AllocateAll(newList.data(), int32_t(newList.size()));
        // Migration copies out of the old buffers, so they must live until it is done; the move on
        // the next line gives them up.
        buffers.MigrateAll(newList.data(), int32_t(newList.size()), m_StateBuffers);
        m_StateBuffers = std::move(buffers);
        m_DeviceList = std::move(newList);
        // The table of ids has a power of two of slots, at least four for each device, so a search
        // soon meets an empty one. Three devices need 12: the count goes 2, 4, 8, 16, and the
        // shift falls from 31 to 28, leaving the top 4 bits of a 32-bit value for 16 slots.
        // Without devices two empty slots remain.
        size_t slots = 2;
        m_DevicesByIdShift = 31;
        while (slots < m_DeviceList.size() * 4)
        {
            slots *= 2;
            --m_DevicesByIdShift;
        }
        m_DevicesById.assign(slots, DeviceIdEntry{});
        m_HaveDevicesWithStateCallbackReceivers = false;
        for (size_t i = 0; i < m_DeviceList.size(); ++i)
        {
            InputDevice& device = *m_DeviceList[i];
            // Migration puts every survivor's current state in buffer A and its previous one in
            // B, so a device that exchanged them earlier in this step keeps that exchange: a
            // second one now would make its current state its previous frame's.
            device.m_DeviceIndex = int32_t(i);
            m_HaveDevicesWithStateCallbackReceivers |= device.m_StateCallbacks != nullptr;
            size_t slot = DeviceIdSlot(device.m_DeviceId);
            // A slot taken by another id sends the entry to the next one, and the mask wraps round
            // at the end: with 16 slots, 15 is followed by 0. The table is never full, so the loop
            // ends.
            while (m_DevicesById[slot].device != nullptr && m_DevicesById[slot].deviceId != device.m_DeviceId)
                slot = (slot + 1) & (slots - 1);
            m_DevicesById[slot] = DeviceIdEntry{device.m_DeviceId, &device};
        }
        // The published pointers still led into the memory just given up, so they are set again
        // before a control is read.
        InputStateBuffers::SwitchTo(m_StateBuffers, m_CurrentUpdateType);
        InputStateBuffers::s_DefaultStateBuffer = m_StateBuffers.defaultStateBuffer();
        InputStateBuffers::s_NoiseMaskBuffer = m_StateBuffers.noiseMaskBuffer();
    }

    void InputManager::InitializeDefaultState(InputDevice& device)
    {
        // Null means that there is no state memory, and so nothing to fill.
        uint8_t* defaults = m_StateBuffers.defaultStateBuffer();
        if (defaults == nullptr)
            return;
        // Only controls with a default value are written; the rest of the default state stays as
        // the allocation made it.
        for (InputControl* control : device.allControls())
            if (control->hasDefaultState())
                control->stateBlock().WritePrimitiveValue(defaults, control->defaultState());
        // The device starts in its default state.
        const InputStateBlock& deviceBlock = device.stateBlock();
        // Front and back both get the defaults. With one of them left out, a comparison of current
        // and previous state would show a change on a device that has not sent anything yet.
        const LowLevel::DoubleBuffers buffers = m_StateBuffers.GetDoubleBuffersFor(InputUpdateType::Dynamic);
        for (void* buffer : {buffers.GetFrontBuffer(device.deviceIndex()), buffers.GetBackBuffer(device.deviceIndex())})
            std::memcpy(static_cast<uint8_t*>(buffer) + deviceBlock.byteOffset, defaults + deviceBlock.byteOffset,
                        deviceBlock.alignedSizeInBytes());
    }

    void InputManager::InitializeNoiseMask(InputDevice& device)
    {
        uint8_t* noise = m_StateBuffers.noiseMaskBuffer();
        if (noise == nullptr)
            return;
        const InputStateBlock& deviceBlock = device.stateBlock();
        // Every bit counts as signal unless a noisy control covers it.
        std::memset(noise + deviceBlock.byteOffset, 0xFF, deviceBlock.alignedSizeInBytes());
        // Has to follow the fill, as it clears bits in it. Offsets count from the start of the
        // whole buffer: a noisy control of 8 bits at byte 4 turns that byte from 0xFF to 0.
        for (InputControl* control : device.allControls())
            if (control->noisy())
            {
                const InputStateBlock& block = control->stateBlock();
                Utilities::MemoryHelpers::SetBitsInBuffer(noise, int32_t(block.byteOffset), int32_t(block.bitOffset),
                                                          int32_t(block.sizeInBits), false);
            }
    }

    // Actions come first, so a listener that reads an action finds it resolved for the change.
    // AddOwnedDevice and RemoveDevice call the two halves separately, because the device's own
    // step belongs between them.
    void InputManager::Notify(InputDevice& device, InputDeviceChange change)
    {
        NotifyActions(device, change);
        if (!m_TearingDown)
            NotifyListeners(device, change);
    }

    void InputManager::NotifyActions(InputDevice& device, InputDeviceChange change)
    {
        // Action states that use the device (or could) resolve again.
        try
        {
            // A failure is logged and goes no further, so the add or removal that caused this call
            // still runs to its end.
            InputActionState::OnDeviceChange(device, change);
        }
        catch (const std::exception& error)
        {
            InputLog::Error(std::string("actions could not follow the change of '") + device.path() +
                            "': " + error.what());
        }
    }

    void InputManager::NotifyListeners(InputDevice& device, InputDeviceChange change)
    {
        // By index: a listener may add another.
        for (size_t i = 0; i < m_DeviceChangeListeners.size(); ++i)
        {
            try
            {
                // Copied before the call, because a listener that adds another may make the vector
                // grow and move the very function that is running.
                DeviceListener listener = m_DeviceChangeListeners[i].second;
                listener(device, change);
            }
            catch (const std::exception& error)
            {
                InputLog::Error(std::string("device-change listener failed for '") + device.path() +
                                "': " + error.what());
            }
        }
    }

    // ---- State-change monitors and timeouts ----

    void InputManager::AddStateChangeMonitor(InputControl& control, IInputStateChangeMonitor& monitor,
                                             int64_t monitorIndex)
    {
        InputDevice* device = control.device();
        if (device == nullptr || !device->added())
            throw InvalidOperationException("control '" + control.path() + "' belongs to no added device");
        const InputStateBlock& block = control.stateBlock();
        StateChangeMonitorListener listener;
        listener.control = &control;
        listener.monitor = &monitor;
        listener.monitorIndex = monitorIndex;
        // Counted in bits from the start of the device and not of the buffer, so it stays right
        // when a reallocation moves the device. A control at byte 3 with bit offset 2 gives 3 * 8
        // + 2 = 26.
        listener.bitOffset = control.stateOffsetRelativeToDeviceRoot() * 8 + block.bitOffset;
        listener.sizeInBits = block.sizeInBits;
        device->m_StateChangeMonitors.push_back(listener);
        // The range spans from the first to the last watched bit, gaps included: registrations for
        // 26 to 27 and 64 to 96 give 26 to 96. Writes outside it are dismissed without looking at
        // the registrations.
        device->m_MonitoredBitsStart = std::min(device->m_MonitoredBitsStart, listener.bitOffset);
        device->m_MonitoredBitsEnd = std::max(device->m_MonitoredBitsEnd, listener.bitOffset + listener.sizeInBits);
    }

    void InputManager::RemoveStateChangeMonitor(InputControl& control, IInputStateChangeMonitor& monitor,
                                                int64_t monitorIndex)
    {
        InputDevice* device = control.device();
        if (device == nullptr)
            return;
        for (StateChangeMonitorListener& listener : device->m_StateChangeMonitors)
            if (listener.monitor == &monitor && listener.monitorIndex == monitorIndex && listener.sizeInBits != 0)
            {
                // Emptied in place and not erased, since the signal flags go by index and a
                // notification round may be walking the list. A size of 0 marks the gap until
                // ProcessStateChangeMonitors closes it.
                listener = StateChangeMonitorListener{};
                device->m_HasRemovedStateChangeMonitors = true;
                break;
            }
        // Pending timers of the same monitor and index go too, whatever their timer index. Their
        // emptied records are dropped by the next timeout sweep.
        for (StateChangeMonitorTimeout& timeout : m_StateChangeMonitorTimeouts)
            if (timeout.monitor == &monitor && timeout.monitorIndex == monitorIndex)
                timeout = StateChangeMonitorTimeout{};
    }

    void InputManager::RemoveStateChangeMonitors(InputDevice& device)
    {
        device.m_StateChangeMonitors.clear();
        device.m_HasRemovedStateChangeMonitors = false;
        // An empty range has the largest value as its start and 0 as its end, so the min and max
        // of the next registration simply take over its bounds.
        device.m_MonitoredBitsStart = ~0u;
        device.m_MonitoredBitsEnd = 0;
        // Emptied in place, because this may be called by a timeout handler while the sweep is
        // going through the list by index.
        for (StateChangeMonitorTimeout& timeout : m_StateChangeMonitorTimeouts)
            if (timeout.control != nullptr && timeout.control->device() == &device)
                timeout = StateChangeMonitorTimeout{};
    }

    void InputManager::AddStateChangeMonitorTimeout(InputControl& control, IInputStateChangeMonitor& monitor,
                                                    double time, int64_t monitorIndex, int32_t timerIndex)
    {
        // The time is on the scale the sweep compares with: the runtime clock less its offset to
        // the time since startup. Duplicates are not looked for, so the same timer added twice
        // fires twice.
        m_StateChangeMonitorTimeouts.push_back(
            StateChangeMonitorTimeout{&control, time, &monitor, monitorIndex, timerIndex});
    }

    void InputManager::RemoveStateChangeMonitorTimeout(IInputStateChangeMonitor& monitor, int64_t monitorIndex,
                                                       int32_t timerIndex)
    {
        // Stops one timer, the first whose monitor, index and timer index agree. Other timers of
        // the same monitor go on, unlike in RemoveStateChangeMonitor.
        for (StateChangeMonitorTimeout& timeout : m_StateChangeMonitorTimeouts)
            if (timeout.control != nullptr && timeout.monitor == &monitor && timeout.monitorIndex == monitorIndex &&
                timeout.timerIndex == timerIndex)
            {
                timeout = StateChangeMonitorTimeout{};
                return;
            }
    }

    size_t InputManager::stateChangeMonitorTimeoutCount() const
    {
        // Emptied records stay in the list until the next sweep, so the size of the vector would
        // count too many.
        return size_t(std::count_if(m_StateChangeMonitorTimeouts.begin(), m_StateChangeMonitorTimeouts.end(),
                                    [](const StateChangeMonitorTimeout& timeout)
                                    { return timeout.control != nullptr; }));
    }

    namespace
    {
        bool NoBitSet(const Utilities::DynamicBitfield& flags)
        {
            // Goes through the words themselves and not the length in bits. A bitfield without
            // words has no bit set.
            for (int32_t word = 0; word < flags.array.Count(); ++word)
                if (flags.array[word] != 0)
                    return false;
            return true;
        }
    } // namespace

    // Flags the monitors whose bits the write would change, and calls none of them;
    // FireStateChangeNotifications does that once the state is written. `newState` holds just the
    // written bytes, while `oldDeviceState` is the start of the device's whole state. The result
    // says whether this write flagged something.
    bool InputManager::ProcessStateChangeMonitors(InputDevice& device, const void* newState, uint32_t offsetInDevice,
                                                  uint32_t size, const void* oldDeviceState)
    {
        std::vector<StateChangeMonitorListener>& listeners = device.m_StateChangeMonitors;
        if (listeners.empty())
            return false;
        // Removed listeners leave with this write, unless a write being notified (this one's
        // caller) still has flags set: they are by index.
        Utilities::DynamicBitfield& flags = device.m_SignalledStateChangeMonitors;
        if (device.m_HasRemovedStateChangeMonitors && NoBitSet(flags))
        {
            listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                           [](const StateChangeMonitorListener& listener)
                                           { return listener.sizeInBits == 0; }),
                            listeners.end());
            device.m_HasRemovedStateChangeMonitors = false;
            // Worked out again from the listeners that remain, since a removed one may have been
            // what stretched the range.
            device.m_MonitoredBitsStart = ~0u;
            device.m_MonitoredBitsEnd = 0;
            for (const StateChangeMonitorListener& listener : listeners)
            {
                device.m_MonitoredBitsStart = std::min(device.m_MonitoredBitsStart, listener.bitOffset);
                device.m_MonitoredBitsEnd =
                    std::max(device.m_MonitoredBitsEnd, listener.bitOffset + listener.sizeInBits);
            }
        }
        // The end is exclusive: 4 bytes at offset 2 are the bits from 16 up to 48.
        const uint32_t changedStart = offsetInDevice * 8;
        const uint32_t changedEnd = changedStart + size * 8;
        // A write beside every registration (a stick's delta while buttons are watched) is
        // told apart without walking them.
        if (changedEnd <= device.m_MonitoredBitsStart || changedStart >= device.m_MonitoredBitsEnd)
            return false;
        // The new bytes addressed with the same device-relative bit numbers as the old state.
        const uint8_t* newDeviceState = static_cast<const uint8_t*>(newState) - offsetInDevice;
        const auto* oldBytes = static_cast<const uint8_t*>(oldDeviceState);
        bool signalled = false;
        const size_t count = listeners.size();
        if (flags.length != int32_t(count))
            flags.SetLength(int32_t(count));
        const StateChangeMonitorListener* registrations = listeners.data();
        for (size_t i = 0; i < count; ++i)
        {
            const StateChangeMonitorListener& listener = registrations[i];
            // New bytes exist for the written range alone, so just its overlap with the control is
            // compared. A control at bits 12 to 28 and a write at 16 to 48 leave 16 to 28. An
            // emptied registration has size 0 and drops out here.
            const uint32_t start = std::max(listener.bitOffset, changedStart);
            const uint32_t end = std::min(listener.bitOffset + listener.sizeInBits, changedEnd);
            if (start >= end)
                continue;
            // A button's single bit (the common registration) compared in place.
            const bool changed = end - start == 1
                                     ? ((oldBytes[start / 8] ^ newDeviceState[start / 8]) >> (start % 8) & 1u) != 0
                                     : !Utilities::MemoryHelpers::Compare(oldDeviceState, newDeviceState,
                                                                          Utilities::BitRegion(start, end - start));
            // Flags are added here and cleared on delivery, so those still waiting in an outer
            // round are not wiped by a write from within it.
            if (changed)
            {
                // Sized to the registrations just above: each index has its word.
                flags.SetBit(int32_t(i));
                signalled = true;
            }
        }
        return signalled;
    }

    // Delivers the flags in the order of registration. It runs after the bytes are in place, so a
    // monitor that reads its control gets the new value.
    void InputManager::FireStateChangeNotifications(InputDevice& device, double internalTime, InputEventPtr eventPtr)
    {
        // Monitors are told the time since startup, the same scale their timeouts are kept in, and
        // not the internal time of the event.
        const double time = internalTime - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
        // By index and looked up again each step: a monitor may add registrations (after the
        // flagged ones, none of them flagged) or remove them (emptied in place).
        Utilities::DynamicBitfield& flags = device.m_SignalledStateChangeMonitors;
        for (size_t i = 0;; ++i)
        {
            // The words cover the length (they only grow).
            if (i >= device.m_StateChangeMonitors.size() || i >= size_t(flags.length))
                return;
            if (!flags.TestBit(int32_t(i)))
                continue;
            // Cleared before the call. A monitor that writes state itself starts another round
            // over the same flags, and this one must not be delivered twice or wipe a flag that
            // round has set.
            flags.ClearBit(int32_t(i));
            StateChangeMonitorListener& listener = device.m_StateChangeMonitors[i];
            // The registration was removed after it was flagged, for instance by a monitor called
            // earlier in this round.
            if (listener.sizeInBits == 0)
                continue;
            InputControl& control = *listener.control;
            try
            {
                listener.monitor->NotifyControlStateChanged(control, time, eventPtr, listener.monitorIndex);
            }
            catch (const std::exception& error)
            {
                InputLog::Error(Layouts::TypeHelpers::SimpleClassName(typeid(error)) + " while state-change monitor " +
                                Layouts::TypeHelpers::SimpleClassName(typeid(*listener.monitor)) + " was told of '" +
                                control.path() + "': " + error.what());
            }
        }
    }

    void InputManager::ProcessStateChangeMonitorTimeouts()
    {
        if (m_StateChangeMonitorTimeouts.empty())
            return;
        const double now =
            InputRuntimeClock::currentTime() - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
        // Compacting as it goes; the count is read again each step since a handler may add
        // timers (already due ones fire in this sweep). A handler that throws is logged and
        // the sweep goes on, so no record is lost or fired twice.
        size_t write = 0;
        for (size_t read = 0; read < m_StateChangeMonitorTimeouts.size(); ++read)
        {
            // Taken as a copy, as the handler may add timers and so move the memory of the list.
            StateChangeMonitorTimeout timeout = m_StateChangeMonitorTimeouts[read];
            if (timeout.control == nullptr)
                continue;
            if (timeout.time <= now)
            {
                // Emptied before the call: a handler's removal must not hit another record.
                m_StateChangeMonitorTimeouts[read] = StateChangeMonitorTimeout{};
                try
                {
                    timeout.monitor->NotifyTimerExpired(*timeout.control, now, timeout.monitorIndex,
                                                        timeout.timerIndex);
                }
                catch (const std::exception& error)
                {
                    InputLog::Error("state-change monitor timeout failed for '" + timeout.control->path() +
                                    "': " + error.what());
                }
                continue;
            }
            // Closes the gaps of fired and removed records. Of four records, due, waiting, removed
            // and waiting, the second and the fourth end up at 0 and 1, and the list is cut to 2.
            if (write != read)
                m_StateChangeMonitorTimeouts[write] = timeout;
            ++write;
        }
        m_StateChangeMonitorTimeouts.resize(write);
    }

    namespace
    {
        // Unlike AddListenerOnce this does not look for an equal entry: the same listener added
        // twice is held under two ids and called twice.
        template <class Listener>
        int32_t AddListener(std::vector<std::pair<int32_t, Listener>>& list, int32_t& nextId, Listener listener)
        {
            list.emplace_back(nextId, std::move(listener));
            return nextId++;
        }

        template <class Listener> void RemoveListener(std::vector<std::pair<int32_t, Listener>>& list, int32_t id)
        {
            list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; }),
                       list.end());
        }
    } // namespace

    int32_t InputManager::AddBeforeUpdateListener(UpdateListener listener)
    {
        return AddListenerOnce(m_BeforeUpdateListeners, m_NextListenerId, std::move(listener));
    }

    int32_t InputManager::AddAfterUpdateListener(UpdateListener listener)
    {
        return AddListenerOnce(m_AfterUpdateListeners, m_NextListenerId, std::move(listener));
    }

    void InputManager::RemoveUpdateListener(int32_t id)
    {
        // The id does not tell which of the two lists it belongs to, so both are tried. Both draw
        // from one counter, so at most one of them holds it, and the other stays as it is.
        RemoveListener(m_BeforeUpdateListeners, id);
        RemoveListener(m_AfterUpdateListeners, id);
    }

    void InputManager::RemoveDeviceChangeListener(int32_t id)
    {
        RemoveListener(m_DeviceChangeListeners, id);
    }

    int32_t InputManager::AddEventListener(EventListener listener)
    {
        return AddListenerOnce(m_EventListeners, m_NextListenerId, std::move(listener));
    }

    void InputManager::RemoveEventListener(int32_t id)
    {
        RemoveListener(m_EventListeners, id);
    }

    int32_t InputManager::AddDeviceStateChangeListener(DeviceStateChangeListener listener)
    {
        return AddListener(m_DeviceStateChangeListeners, m_NextListenerId, std::move(listener));
    }

    void InputManager::RemoveDeviceStateChangeListener(int32_t id)
    {
        RemoveListener(m_DeviceStateChangeListeners, id);
    }

    void InputManager::QueueEvent(const LowLevel::InputEvent& event)
    {
        // The copy below goes by the size the event states for itself. That size must therefore
        // cover the header at least, and the memory behind `event` must really hold as many bytes.
        if (event.sizeInBytes < sizeof(LowLevel::InputEvent))
            throw ArgumentException("an event of " + std::to_string(event.sizeInBytes) +
                                    " bytes is smaller than its header");
        // Made on first use. It is null as well while ProcessEventBuffer works through the queued
        // events, so whatever is queued meanwhile lands in a buffer of its own.
        if (m_QueuedEvents == nullptr)
            m_QueuedEvents = std::make_unique<LowLevel::InputEventBuffer>();
        LowLevel::InputEvent* copy = m_QueuedEvents->AllocateEvent(event.sizeInBytes);
        std::memcpy(static_cast<void*>(copy), &event, event.sizeInBytes);
    }

    void InputManager::CallUpdateListeners(bool before)
    {
        // A copy: listeners add and remove listeners (the action states hook and unhook).
        const std::vector<std::pair<int32_t, UpdateListener>> listeners =
            before ? m_BeforeUpdateListeners : m_AfterUpdateListeners;
        // A listener that fails is logged and the others still run. One that is removed during the
        // round is still called, since the round goes by the copy.
        for (const auto& entry : listeners)
        {
            try
            {
                entry.second();
            }
            catch (const std::exception& error)
            {
                InputLog::Error(std::string(before ? "before" : "after") + "-update listener failed: " + error.what());
            }
        }
    }

    // Command listeners are asked first, and the first that returns a value answers in the back
    // end's place. The overload that takes a reference skips them, so passing a pointer or a
    // reference decides whether they get a say.
    int64_t InputManager::ExecuteCommand(InputDevice* device, InputDeviceCommand& command)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        // By index, each listener copied before its call: a listener may remove itself.
        for (int32_t index = 0; index < m_DeviceCommandListeners.Count(); ++index)
        {
            const CommandListener listener = m_DeviceCommandListeners[index].second;
            if (const std::optional<int64_t> answer = listener(*device, command))
                return *answer;
        }
        return ExecuteCommand(*device, command);
    }

    void InputManager::RemoveDeviceCommandListener(int32_t id)
    {
        for (int32_t index = 0; index < m_DeviceCommandListeners.Count(); ++index)
            if (m_DeviceCommandListeners[index].first == id)
            {
                m_DeviceCommandListeners.RemoveAt(index);
                return;
            }
    }

    int64_t InputManager::DeviceCommandForRecord(int32_t deviceId, InputDeviceCommand& command)
    {
        // Works by id alone, so it also serves reported devices for which no object exists. It
        // throws while no command handler is set.
        if (!m_CommandHandler)
            throw ArgumentNullException("runtime");
        return m_CommandHandler(deviceId, command);
    }

    int64_t InputManager::ExecuteCommand(InputDevice& device, InputDeviceCommand& command)
    {
        return DeviceCommandForRecord(device.deviceId(), command);
    }

    // Exchanges the device's front and back buffer at its first write of a step, so that the back
    // one keeps the state from before the step. If a value goes from 0 to 1 to 2 within a step,
    // the back buffer must still say 0; a second exchange would leave 1 there.
    bool InputManager::FlipBuffersForDeviceIfNecessary(InputDevice& device, InputUpdateType updateType)
    {
        const uint32_t step = InputUpdate::s_UpdateStepCount;
        // The step number counts only together with m_Swapped: a device just added again has that
        // cleared, so an old number equal to the current step does not block its first exchange.
        // Before-render writes go into the current front buffer.
        if (updateType == InputUpdateType::BeforeRender || (device.m_Swapped && device.m_LastSwapStepCount == step))
            return false;
        InputStateBuffers::s_CurrentBuffers.SwapBuffers(device.deviceIndex());
        device.m_Swapped = true;
        device.m_LastSwapStepCount = step;
        return true;
    }

    namespace
    {
        // Most writes are a control's few bytes or a small device's whole state: two
        // overlapping fixed-size moves instead of the library call.
        inline void CopyStateBytes(uint8_t* to, const uint8_t* from, uint32_t size)
        {
            // Below 32 bytes the two moves overlap, which is harmless as both copy the same bytes
            // there: 20 bytes are covered by 0 to 15 and 4 to 19. The smaller cases work alike, 12
            // bytes by 0 to 7 and 4 to 11.
            if (size >= 16 && size <= 32)
            {
                std::memcpy(to, from, 16);
                std::memcpy(to + size - 16, from + size - 16, 16);
            }
            else if (size >= 8 && size < 16)
            {
                std::memcpy(to, from, 8);
                std::memcpy(to + size - 8, from + size - 8, 8);
            }
            else if (size >= 4 && size < 8)
            {
                std::memcpy(to, from, 4);
                std::memcpy(to + size - 4, from + size - 4, 4);
            }
            else
                std::memcpy(to, from, size);
        }
    } // namespace

    // State events, deltas, control changes and focus resets all end here, and the order counts:
    // compare with the old state, exchange the buffers, fill in the rest, copy, then notify. A
    // time below 0 means a write without an event time. Without an update type, that of the latest
    // update applies.
    void InputManager::WriteState(InputDevice& device, uint32_t offsetInDevice, const void* data, uint32_t size,
                                  double internalTime, InputEventPtr eventPtr,
                                  std::optional<InputUpdateType> updateType)
    {
        const InputStateBlock& block = device.stateBlock();
        const uint32_t deviceSize = block.alignedSizeInBytes();
        // A write that starts behind the device's end is dropped, and one that reaches over it is
        // cut: 8 bytes at offset 12 of a 16-byte device become 4.
        if (offsetInDevice >= deviceSize || size == 0)
            return;
        size = std::min(size, deviceSize - offsetInDevice);
        const LowLevel::DoubleBuffers& buffers = InputStateBuffers::s_CurrentBuffers;
        if (!buffers.valid())
            return;
        const int32_t index = device.deviceIndex();
        auto* front = static_cast<uint8_t*>(buffers.GetFrontBuffer(index)) + block.byteOffset;
        // Compared against the state as it stands, before anything is written.
        const bool signalled = ProcessStateChangeMonitors(device, data, offsetInDevice, size, front);
        // The exchange turns what was the back buffer into the front one, so `front` now points at
        // the wrong memory and is looked up again inside.
        if (FlipBuffersForDeviceIfNecessary(device, updateType.value_or(m_CurrentUpdateType)))
        {
            // A write that covers less than the device starts from its state as it stood, now
            // in the back buffer.
            front = static_cast<uint8_t*>(buffers.GetFrontBuffer(index)) + block.byteOffset;
            // The new front buffer still holds an older step. Without this copy a delta of 4 bytes
            // would send the other controls back to their values of that step. A write of the full
            // device replaces every byte and can skip it.
            if (offsetInDevice != 0 || size != deviceSize)
                std::memcpy(front, static_cast<const uint8_t*>(buffers.GetBackBuffer(index)) + block.byteOffset,
                            deviceSize);
        }
        CopyStateBytes(front + offsetInDevice, static_cast<const uint8_t*>(data), size);
        // Only events move the device's time, and only forward: a write of the manager's own
        // (a pointer's per-update reset) must not make the update's queued events look old.
        if (internalTime >= 0.0 && internalTime > device.m_LastUpdateTimeInternal)
            device.m_LastUpdateTimeInternal = internalTime;
        // Notes that the device was written to in this step, even if the bytes are the same as
        // before.
        device.m_CurrentUpdateStepCount = InputUpdate::s_UpdateStepCount;
        // The device's listeners hear of the write before the monitors (and the actions behind
        // them) are told.
        if (!m_DeviceStateChangeListeners.empty())
            NotifyDeviceStateChangeListeners(device, eventPtr);
        // Found out before the copy but acted on after it. A write without an event time is
        // reported with the clock's present time.
        if (signalled)
            FireStateChangeNotifications(device, internalTime >= 0.0 ? internalTime : InputRuntimeClock::currentTime(),
                                         eventPtr);
    }

    void InputManager::NotifyDeviceStateChangeListeners(InputDevice& device, InputEventPtr eventPtr)
    {
        // A copy: a listener may add or remove listeners.
        const auto listeners = m_DeviceStateChangeListeners;
        for (const auto& [id, listener] : listeners)
        {
            try
            {
                listener(device, eventPtr);
            }
            catch (const std::exception& error)
            {
                InputLog::Error("device state-change listener failed for '" + device.path() + "': " + error.what());
            }
        }
    }

    namespace
    {
        // A state record too short for its own fields carries no state (nor a format).
        bool CarriesState(const LowLevel::InputEvent& event)
        {
            // Whatever is not a state event is measured as a delta, so the answer has a meaning
            // for these two kinds only, and callers have to sort out others first.
            return event.sizeInBytes >= (event.type == LowLevel::StateEvent::Type
                                             ? LowLevel::StateEvent::kStateOffset
                                             : LowLevel::DeltaStateEvent::kDeltaOffset);
        }
    } // namespace

    bool InputManager::UpdateState(InputDevice& device, InputEventPtr eventPtr,
                                   std::optional<InputUpdateType> updateType)
    {
        // The result says whether the event carried state for this device. Format, age and the
        // enabled flag are not looked at here, unlike in ProcessStateEvent, so the caller answers
        // for them.
        const uint32_t deviceSize = device.stateBlock().alignedSizeInBytes();
        const LowLevel::InputEvent* event = eventPtr.data();
        if (!CarriesState(*event))
            return false;
        if (event->type == LowLevel::StateEvent::Type)
        {
            const auto* stateEvent = reinterpret_cast<const LowLevel::StateEvent*>(event);
            WriteState(device, 0, stateEvent->state(), std::min(stateEvent->stateSizeInBytes(), deviceSize),
                       event->internalTime, eventPtr, updateType);
            return true;
        }
        const auto* delta = reinterpret_cast<const LowLevel::DeltaStateEvent*>(event);
        // WriteState would drop such a delta as well, but the caller is to learn that nothing was
        // applied.
        if (delta->stateOffset >= deviceSize)
            return false;
        WriteState(device, delta->stateOffset, delta->deltaState(), delta->deltaStateSizeInBytes(), event->internalTime,
                   eventPtr, updateType);
        return true;
    }

    void InputManager::ApplyStateEvent(InputDevice& device, InputEventPtr eventPtr,
                                       std::optional<InputUpdateType> updateType)
    {
        if (!eventPtr.valid())
            throw ArgumentNullException("eventPtr");
        // Events of other kinds and records too short to hold state are passed over quietly, while
        // a null event throws.
        if ((!eventPtr.IsA(LowLevel::StateEvent::Type) && !eventPtr.IsA(LowLevel::DeltaStateEvent::Type)) ||
            !CarriesState(*eventPtr.data()))
            return;
        // Another format means that the bytes are laid out for other controls. ProcessStateEvent
        // drops such an event for a device without its own state reader; here the caller gets an
        // exception.
        if (eventPtr.stateFormat() != device.stateBlock().format)
            throw ArgumentException("state format '" + eventPtr.stateFormat().ToString() +
                                    "' of event does not match '" + device.stateBlock().format.ToString() +
                                    "' of device '" + device.path() + "'");
        UpdateState(device, eventPtr, updateType);
    }

    void InputManager::ChangeControlState(InputControl& control, const void* value, uint32_t size, double internalTime,
                                          LowLevel::InputEventPtr eventPtr, std::optional<InputUpdateType> updateType)
    {
        InputDevice* device = control.device();
        if (device == nullptr || !device->added())
            throw ArgumentException("control '" + control.path() + "' belongs to no added device");
        const InputStateBlock& block = control.stateBlock();
        // WriteState copies whole bytes, so a control that starts in the middle of one is refused.
        // A bit offset of 16 passes and adds 2 to the byte offset below.
        if (block.bitOffset % 8 != 0)
            throw ArgumentException("control '" + control.path() + "' is not byte-aligned");
        // A value longer than the control is cut, so that it does not run into the state of its
        // neighbour.
        size = std::min(size, block.alignedSizeInBytes());
        WriteState(*device, control.stateOffsetRelativeToDeviceRoot() + block.bitOffset / 8, value, size, internalTime,
                   eventPtr, updateType);
    }

    void InputManager::Update(InputUpdateType updateType, const LowLevel::InputEventBuffer& events)
    {
        // Over the same events, left as they are: nothing is held back.
        LowLevel::InputEventBuffer borrowed(events.bufferPtr(), events.eventCount(), events.sizeInBytes(),
                                            events.capacityInBytes());
        ProcessEventBuffer(updateType, borrowed, false);
    }

    void InputManager::Update(InputUpdateType updateType, LowLevel::InputEventBuffer& events)
    {
        ProcessEventBuffer(updateType, events, true);
    }

    // Runs one update from the choice of buffers to the after-update listeners. What `events`
    // holds on return are the events held back, and the next call expects them at the start of the
    // buffer.
    void InputManager::ProcessEventBuffer(InputUpdateType updateType, LowLevel::InputEventBuffer& events,
                                          bool canRetain)
    {
        // Types the settings do not run leave everything as it is.
        if ((int32_t(updateType) & m_UpdateMask) == 0)
            return;
        // Events held back by the last update are still at the buffer's start: not counted twice.
        m_Metrics.totalEventCount += events.eventCount() - InputUpdate::lastUpdateRetainedEventCount;
        // With 300 bytes in the buffer and 120 of them held back by the last update, 180 are
        // added. A size below 0 stands for an unknown one and counts as 0.
        m_Metrics.totalEventBytes +=
            int32_t(std::max<int64_t>(events.sizeInBytes(), 0)) - InputUpdate::lastUpdateRetainedEventBytes;
        ++m_Metrics.totalUpdateCount;
        InputUpdate::lastUpdateRetainedEventCount = 0;
        InputUpdate::lastUpdateRetainedEventBytes = 0;
        // Stays set after the update, so a write made between two updates goes by the type of the
        // last one.
        m_CurrentUpdateType = updateType;
        InputUpdate::latestUpdateType = updateType;
        // An update type without state buffers (an editor update) is refused here, before it
        // counts as a step: a step flips buffers and ends what `triggered` reports.
        InputStateBuffers::SwitchTo(m_StateBuffers, updateType);
        // FlipBuffersForDeviceIfNecessary compares with this number, so raising it lets each
        // device exchange its buffers once more. Before-render updates leave it and go on in the
        // same step.
        if (updateType == InputUpdateType::Dynamic || updateType == InputUpdateType::Fixed ||
            updateType == InputUpdateType::Manual)
            ++InputUpdate::s_UpdateStepCount;
        InputStateBuffers::s_DefaultStateBuffer = m_StateBuffers.defaultStateBuffer();
        InputStateBuffers::s_NoiseMaskBuffer = m_StateBuffers.noiseMaskBuffer();
        // Goes over a copy, because a receiver may add or remove devices here. Removed devices
        // stay owned by the manager, so the copied pointers still lead to objects.
        if (updateType != InputUpdateType::BeforeRender)
            for (InputDevice* device : std::vector<InputDevice*>(m_DeviceList))
                if (auto* receiver = dynamic_cast<IInputStateCallbackReceiver*>(device))
                    receiver->OnNextUpdate();
        CallUpdateListeners(true);

        // A fixed update runs the events up to its own time; later ones wait for the next.
        const bool retainLate = canRetain && updateType == InputUpdateType::Fixed &&
                                InputSettings::current().updateMode == EventProcessingMode::InFixedUpdate;
        // Fixed updates have a clock of their own. The same value serves as the limit for holding
        // events back and as the basis of the lag.
        const double currentTime = updateType == InputUpdateType::Fixed ? InputRuntimeClock::currentTimeForFixedUpdate()
                                                                        : InputRuntimeClock::currentTime();
        const bool beforeRender = updateType == InputUpdateType::BeforeRender;
        const auto start = std::chrono::steady_clock::now();
        double totalLag = 0.0;
        // Asked beforehand, since processing empties the buffers. An update without events adds
        // nothing to the processing time.
        const bool any = events.eventCount() > 0 || (m_QueuedEvents != nullptr && m_QueuedEvents->eventCount() > 0);
        ProcessEvents(events, retainLate, beforeRender, currentTime, totalLag);
        InputUpdate::lastUpdateRetainedEventCount = events.eventCount();
        InputUpdate::lastUpdateRetainedEventBytes = int32_t(std::max<int64_t>(events.sizeInBytes(), 0));
        // Events queued so far (before this update or in its before-update listeners) come
        // after the runtime's; those queued while these are processed wait for the next.
        if (m_QueuedEvents != nullptr && m_QueuedEvents->eventCount() > 0)
        {
            std::unique_ptr<LowLevel::InputEventBuffer> queued = std::move(m_QueuedEvents);
            ProcessEvents(*queued, retainLate, beforeRender, currentTime, totalLag);
            // Events held back stay in front and those queued meanwhile go behind them, which
            // keeps the order in which they came.
            if (m_QueuedEvents != nullptr)
                for (InputEventPtr eventPtr : *m_QueuedEvents)
                    queued->AppendEvent(eventPtr.data());
            m_QueuedEvents = std::move(queued);
        }
        if (any)
        {
            m_Metrics.totalEventProcessingTime +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            m_Metrics.totalEventLagTime += totalLag;
        }
        // Comes after the events, so a monitor told of a change in this update can still take its
        // timer back before it fires.
        ProcessStateChangeMonitorTimeouts();
        CallUpdateListeners(false);
    }

    // Walks the buffer in place with a read and a write position: events that are processed drop
    // out, and those held back gather at the front. Afterwards the buffer holds just the latter.
    void InputManager::ProcessEvents(LowLevel::InputEventBuffer& events, bool retainLate, bool beforeRender,
                                     double currentTime, double& totalLag)
    {
        if (events.eventCount() <= 0 || events.bufferPtr() == nullptr)
        {
            events.Reset();
            return;
        }
        LowLevel::InputEvent* read = events.bufferPtr();
        LowLevel::InputEvent* write = read;
        int32_t retained = 0;
        int32_t remaining = events.eventCount();
        // Null when the buffer does not know its size: then only the count bounds the walk.
        const uint8_t* const end =
            events.sizeInBytes() >= 0 ? reinterpret_cast<const uint8_t*>(read) + events.sizeInBytes() : nullptr;
        while (remaining > 0)
        {
            const uint32_t size = read->sizeInBytes;
            // An event that reaches past the end of the buffer stops the walk, and one below the
            // smallest size may do so too, as there is no usable step to a next event. What was
            // held back until then is kept.
            if ((size < LowLevel::InputEvent::kBaseEventSize && LowLevel::EventSizeEndsWalk(read)) ||
                (end != nullptr && reinterpret_cast<const uint8_t*>(read) + size > end))
                break;
            const double time = read->internalTime;
            // An event exactly at the limit waits as well: with the fixed time at 2.00, one of
            // 1.99 runs and one of 2.00 is held back.
            bool retain = retainLate && time >= currentTime;
            // Replaces the rule about time. A before-render update takes just the state and delta
            // events of devices that asked for such updates; text, removals and events of unknown
            // devices stay for a later update.
            if (beforeRender)
            {
                const InputDevice* device = TryGetDeviceById(read->deviceId);
                const bool stateEvent =
                    read->type == LowLevel::EventType::kState || read->type == LowLevel::EventType::kDelta;
                retain = !(stateEvent && device != nullptr && device->updateBeforeRender());
            }
            if (!retain)
            {
                // The lag is how long the event waited. One stamped later than the present adds
                // nothing, where the plain difference would be negative.
                if (time <= currentTime)
                    totalLag += currentTime - time;
                ProcessEvent(InputEventPtr(read));
                // The common step inline; the buffer's own step for the rest and its errors.
                auto* next = reinterpret_cast<LowLevel::InputEvent*>(reinterpret_cast<uint8_t*>(read) +
                                                                     LowLevel::AlignTo4(size));
                // Events are spaced by multiples of 4 bytes, so one of 30 bytes is followed 32
                // bytes on. The last event needs no place behind it and `read` stays put;
                // otherwise the next one must start inside the buffer, or the longer way below is
                // taken.
                if (remaining == 1 || end == nullptr || reinterpret_cast<const uint8_t*>(next) < end)
                {
                    if (remaining > 1)
                        read = next;
                    --remaining;
                    continue;
                }
            }
            // Through copies, so the walk's own variables can stay in registers; the step throws
            // before it changes anything.
            LowLevel::InputEvent* nextRead = read;
            LowLevel::InputEvent* nextWrite = write;
            int32_t nextRetained = retained;
            int32_t nextRemaining = remaining;
            try
            {
                // Events held back come this way too: the step is told so by `retain` and hands
                // back the new write position and count.
                events.AdvanceToNextEvent(nextRead, nextWrite, nextRetained, nextRemaining, retain);
            }
            catch (const std::exception& error)
            {
                // The rest of the buffer cannot be walked: it goes.
                InputLog::Error(std::string("input events after a broken one were dropped: ") + error.what());
                break;
            }
            read = nextRead;
            write = nextWrite;
            retained = nextRetained;
            remaining = nextRemaining;
        }
        // Leaves the buffer with the kept events: their count, and the bytes from its start up to
        // `write`. When nothing was held back both are 0.
        events.KeepRetained(retained,
                            reinterpret_cast<uint8_t*>(write) - reinterpret_cast<uint8_t*>(events.bufferPtr()));
    }

    // Losing focus puts enabled devices back to their default state. Otherwise a key held at that
    // moment would stay down, as its release may not arrive here. Gaining focus changes just the
    // flag.
    void InputManager::OnFocusChanged(bool focus, bool runInBackground)
    {
        if (focus)
        {
            m_HasFocus = true;
            return;
        }
        // Clears the flag on each way out, the early return and an exception included. Listeners
        // called during the reset still find it as it was before.
        struct FocusFlag
        {
            InputManager& manager;
            ~FocusFlag() { manager.m_HasFocus = false; }
        } lost{*this};
        const uint8_t* defaults = m_StateBuffers.defaultStateBuffer();
        const uint8_t* noise = m_StateBuffers.noiseMaskBuffer();
        if (defaults == nullptr)
            return;
        const double now = InputRuntimeClock::currentTime();
        std::vector<uint8_t> state;
        std::vector<uint8_t> eventBytes;
        // A copy, because listeners told of the reset may add or remove devices. The test of
        // added() then passes over those removed in the meantime.
        for (InputDevice* device : std::vector<InputDevice*>(m_DeviceList))
        {
            if (!device->added() || !device->enabled())
                continue;
            // A device able to go on in the background keeps its state, provided that the
            // application itself runs there.
            if (runInBackground && device->CanRunInBackground())
                continue;
            const InputStateBlock& block = device->stateBlock();
            const uint32_t size = block.alignedSizeInBytes();
            state.assign(defaults + block.byteOffset, defaults + block.byteOffset + size);
            if (device->noisy())
            {
                // Noisy controls (0 bits of the mask) keep what they read now.
                state.assign(static_cast<const uint8_t*>(
                                 InputStateBuffers::s_CurrentBuffers.GetFrontBuffer(device->deviceIndex())) +
                                 block.byteOffset,
                             static_cast<const uint8_t*>(
                                 InputStateBuffers::s_CurrentBuffers.GetFrontBuffer(device->deviceIndex())) +
                                 block.byteOffset + size);
                // Starting from the current state, the defaults are laid over the bits set in the
                // mask. A current 0x5A with default 0x00 and mask 0xF0 becomes 0x0A: the low half
                // is noise and stays.
                Utilities::MemoryHelpers::MemCpyMasked(state.data(), defaults + block.byteOffset, int32_t(size),
                                                       noise + block.byteOffset);
            }
            // As a state event of its own, so state-change listeners see what reset the device.
            eventBytes.assign(LowLevel::StateEvent::kStateOffset + size, 0);
            auto* reset = reinterpret_cast<LowLevel::StateEvent*>(eventBytes.data());
            reset->baseEvent =
                LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, uint32_t(eventBytes.size()), device->deviceId());
            reset->baseEvent.eventIdAndHandled = 0xFFFFFFFFu;
            reset->stateFormat = block.format;
            std::memcpy(reset->state(), state.data(), size);
            InputEventPtr resetPtr(&reset->baseEvent);
            resetPtr.SetTime(now);
            // The event lives in a buffer used again for the next device, so a listener must not
            // keep the pointer past its call.
            WriteState(*device, 0, reset->state(), size, now, resetPtr);
            device->RequestReset();
        }
    }

    InputMetrics InputManager::metrics() const
    {
        InputMetrics snapshot = m_Metrics;
        snapshot.currentNumDevices = int32_t(m_DeviceList.size());
        snapshot.currentStateSizeInBytes = int32_t(m_StateBuffers.totalSize());
        // Each device counts as one control besides those it lists: two devices with 10 and 5
        // controls give 17.
        snapshot.currentControlCount = int32_t(m_DeviceList.size());
        for (const InputDevice* device : m_DeviceList)
            snapshot.currentControlCount += device->allControls().Count();
        snapshot.currentLayoutCount = m_Layouts.layoutCount();
        return snapshot;
    }

    void InputManager::ProcessEvent(InputEventPtr eventPtr)
    {
        // Looked up for each event anew, as an earlier event or its listeners may have added or
        // removed devices.
        InputDevice* device = TryGetDeviceById(eventPtr.deviceId());
        // A listener that handled the event keeps it from its device.
        if (!m_EventListeners.empty() && NotifyEventListeners(eventPtr, device))
            return;
        // Tested after the listeners, who are therefore told of events for unknown ids too, with a
        // null device.
        if (device == nullptr)
            return;
        const LowLevel::FourCC type = eventPtr.type();
        if (type == LowLevel::EventType::kState || type == LowLevel::EventType::kDelta)
        {
            // A failing event is logged here and the walk goes on with the next one. Let through,
            // the error would end the whole update.
            try
            {
                ProcessStateEvent(*device, eventPtr, type);
            }
            catch (const std::exception& error)
            {
                ReportFailedEvent(eventPtr, error);
            }
            return;
        }
        ProcessOtherEvent(*device, eventPtr, type);
    }

    void InputManager::set_pollingFrequency(float hertz)
    {
        // The negated form refuses NaN too, since NaN > 0 is false; a test for `hertz <= 0` would
        // let it pass.
        if (!(hertz > 0.0f))
            throw ArgumentException("a polling frequency must be above 0 Hz, not " + std::to_string(hertz));
        // Stored first, so the value is kept even while there is no runtime to hand it to.
        m_PollingFrequency = hertz;
        if (LowLevel::IInputRuntime* runtime = LowLevel::InputRuntime::instance)
            runtime->set_pollingFrequency(hertz);
    }

    bool InputManager::NotifyEventListeners(InputEventPtr eventPtr, InputDevice* device)
    {
        // A copy: a listener may remove itself (a trace that stops recording).
        const auto listeners = m_EventListeners;
        for (const auto& entry : listeners)
        {
            try
            {
                entry.second(eventPtr, device);
            }
            catch (const std::exception& error)
            {
                InputLog::Error(std::string("event listener failed: ") + error.what());
            }
        }
        // Read once the round is over, so the listeners after the one that handled the event have
        // heard it too. An event that came in already marked as handled counts the same.
        return eventPtr.handled();
    }

    void InputManager::ReportFailedEvent(InputEventPtr eventPtr, const std::exception& error)
    {
        InputLog::Error(std::string("input event ") + eventPtr.ToString() + " failed: " + error.what());
    }

    // Tells whether a write changes something besides noisy controls, which decides if the device
    // becomes the current one. It compares with the front buffer, so it has to be asked before
    // WriteState changes that.
    bool InputManager::IsSignificantChange(const InputDevice& device, uint32_t offsetInDevice, const void* data,
                                           uint32_t size) const
    {
        const uint8_t* noise = m_StateBuffers.noiseMaskBuffer();
        const LowLevel::DoubleBuffers& buffers = InputStateBuffers::s_CurrentBuffers;
        const uint32_t deviceSize = device.stateBlock().alignedSizeInBytes();
        // With the filter off, or without a mask or buffers to compare, the write counts as
        // significant, as it would for a device without noise.
        if (!InputSettings::current().noiseFilterEnabled || noise == nullptr || !buffers.valid() ||
            offsetInDevice >= deviceSize || size == 0)
            return true;
        size = std::min(size, deviceSize - offsetInDevice);
        // The mask has its bits set for the controls that are not noisy, at the state's own place.
        const uint32_t at = device.stateBlock().byteOffset + offsetInDevice;
        const auto* old = static_cast<const uint8_t*>(buffers.GetFrontBuffer(device.deviceIndex())) + at;
        // MemCmpBitRegion reports equality under the mask, hence the negation. An old 0x10 and a
        // new 0x13 with mask 0xF0 differ in noise bits alone and are no change.
        return !Utilities::MemoryHelpers::MemCmpBitRegion(old, data, 0, size * 8, noise + at);
    }

    // Sorts out events by enabled flag, length, age and format before a byte is written. A device
    // that reads its own state is handed the event as it is, and WriteState is not called from
    // here.
    void InputManager::ProcessStateEvent(InputDevice& device, InputEventPtr eventPtr, LowLevel::FourCC type)
    {
        // The answer the device keeps once it has been asked, without a call.
        const uint32_t flags = device.m_DeviceFlags;
        // Without the valid bit the flags do not know the answer yet, and enabled() has to find
        // it.
        if ((flags & InputDevice::kDisabledStateValid) != 0 ? (flags & InputDevice::kDisabled) != 0 : !device.enabled())
            return;
        if (!CarriesState(*eventPtr.data()))
            return;
        IInputStateCallbackReceiver* receiver = device.m_StateCallbacks;
        // Both kinds keep their format in the same place.
        const LowLevel::FourCC format = reinterpret_cast<const LowLevel::StateEvent*>(eventPtr.data())->stateFormat;
        const bool sameFormat = format == device.stateBlock().format;
        // Equal times pass: with the device at 5.0, another event of 5.0 is taken and one of 4.9
        // is dropped. Several events of one moment thus all arrive.
        const double time = eventPtr.data()->internalTime;
        // An event older than the device's state is out of order: dropped, except that a
        // device reading its own state takes one of another format.
        if (time < device.m_LastUpdateTimeInternal && (receiver == nullptr || sameFormat))
            return;
        // Stays true for a device that reads its own state, since no comparison with noise is made
        // for it.
        bool makeCurrent = true;
        if (receiver != nullptr)
            receiver->OnStateEvent(eventPtr);
        else if (!sameFormat)
            return;
        else if (type == LowLevel::EventType::kState)
        {
            // UpdateState's two cases inline: the checks above are already made.
            const auto* stateEvent = reinterpret_cast<const LowLevel::StateEvent*>(eventPtr.data());
            if (device.noisy())
                makeCurrent = IsSignificantChange(device, 0, stateEvent->state(), stateEvent->stateSizeInBytes());
            WriteState(device, 0, stateEvent->state(), stateEvent->stateSizeInBytes(), time, eventPtr);
        }
        else
        {
            const auto* delta = reinterpret_cast<const LowLevel::DeltaStateEvent*>(eventPtr.data());
            // A delta that starts behind the device's end writes nothing and does not make the
            // device current, though its time still counts below.
            if (delta->stateOffset < device.stateBlock().alignedSizeInBytes())
            {
                makeCurrent = !device.noisy() || IsSignificantChange(device, delta->stateOffset, delta->deltaState(),
                                                                     delta->deltaStateSizeInBytes());
                WriteState(device, delta->stateOffset, delta->deltaState(), delta->deltaStateSizeInBytes(), time,
                           eventPtr);
            }
            else
                makeCurrent = false;
        }
        // WriteState raises the time as well; this also covers events taken by a receiver and
        // deltas that wrote nothing. The test keeps the time from going back, since a receiver may
        // be given an older event of another format.
        if (device.m_LastUpdateTimeInternal <= time)
            device.m_LastUpdateTimeInternal = time;
        if (makeCurrent)
            device.MakeCurrent();
    }

    void InputManager::ProcessOtherEvent(InputDevice& device, InputEventPtr eventPtr, LowLevel::FourCC type)
    {
        try
        {
            if (type == LowLevel::EventType::kText)
            {
                // A device that takes no text lets the event pass without effect.
                if (auto* receiver = dynamic_cast<ITextInputReceiver*>(&device))
                {
                    const int32_t character = LowLevel::TextEvent::From(eventPtr)->character;
                    // Characters outside the basic plane arrive as their two surrogates.
                    if (character > 0xFFFF)
                    {
                        // For 0x1F600, v is 0xF600: its upper bits 0x3D give 0xD83D and its lower
                        // ten bits 0x200 give 0xDE00. The high one must be sent first.
                        const int32_t v = character - 0x10000;
                        receiver->OnTextInput(char16_t(0xD800 + (v >> 10)));
                        receiver->OnTextInput(char16_t(0xDC00 + (v & 0x3FF)));
                    }
                    else
                        receiver->OnTextInput(char16_t(character));
                }
            }
            else if (type == LowLevel::EventType::kIMEComposition)
            {
                if (auto* receiver = dynamic_cast<ITextInputReceiver*>(&device))
                    receiver->OnIMECompositionChanged(
                        reinterpret_cast<const LowLevel::IMECompositionEvent*>(eventPtr.data())->compositionString);
            }
            else if (type == LowLevel::EventType::kDeviceConfiguration)
            {
                // The device takes note of its new configuration before actions and listeners are
                // told, so they read it already updated.
                device.NotifyConfigurationChanged();
                Notify(device, InputDeviceChange::ConfigurationChanged);
            }
            else if (type == LowLevel::EventType::kDeviceRemove)
            {
                // Ends the device's use, not its life: the object moves to m_RemovedDevices and
                // can still be read and stored below.
                RemoveDevice(device);
                // A native device may come back: the back end reports it again.
                if (device.native() && !device.description().empty())
                {
                    // TryMatchDisconnectedDevice searches this list by description. A device with
                    // an empty one is left out, as it would fit a report that names none of the
                    // compared properties.
                    m_DisconnectedDevices.push_back(&device);
                    // Follows the Removed notification sent by RemoveDevice. It goes to the
                    // listeners alone, since the actions have already been told of the removal.
                    NotifyListeners(device, InputDeviceChange::Disconnected);
                }
            }
        }
        catch (const std::exception& error)
        {
            ReportFailedEvent(eventPtr, error);
        }
    }
} // namespace KolviEngine::InputSystem
