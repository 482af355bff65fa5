#pragma once
// The package's manager of devices: builds a device from a layout (registered JSON layouts
// and the built-in ones), keeps the device list and its state buffers, and runs updates: at
// the start of each update the state-callback devices reset their per-update values, then
// the update's events are walked and applied ("STAT" and "DLTA" into the device's front
// buffer after one front/back exchange per update step; "TEXT" and "IMES" to text
// receivers; "DCFG" and "DREM"). Devices that process their own state (pointers, touchscreens)
// get their state events handed to them.
//
// One manager per input system; the previous manager's statics are replaced by the latest
// one that runs an update. Thread of the input updates.
#include "input/Devices/InputDevice.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/State/InputStateBuffers.h"
#include "input/Utilities/InlineFirstArray.h"
#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem
{
    enum class InputDeviceChange : int32_t
    {
        Added = 0,
        Removed = 1,
        // A native device the back end removed; kept for reconnection.
        Disconnected = 2,
        // A disconnected device the back end reported again: the same object, a new id.
        Reconnected = 3,
        Enabled = 4,
        Disabled = 5,
        UsageChanged = 6,
        ConfigurationChanged = 7,
    };

    // The manager's statistics: maxima and totals it keeps, current values from a snapshot.
    struct InputMetrics
    {
        int32_t maxNumDevices = 0;
        int32_t currentNumDevices = 0;
        int32_t maxStateSizeInBytes = 0;
        int32_t currentStateSizeInBytes = 0;
        int32_t currentControlCount = 0;
        int32_t currentLayoutCount = 0;
        int32_t totalEventBytes = 0;
        int32_t totalEventCount = 0;
        int32_t totalUpdateCount = 0;
        double totalEventProcessingTime = 0.0;
        double totalEventLagTime = 0.0;
        double averageEventBytesPerFrame() const
        {
            return totalUpdateCount > 0 ? double(totalEventBytes) / totalUpdateCount : 0.0;
        }
        double averageProcessingTimePerEvent() const
        {
            return totalEventCount > 0 ? totalEventProcessingTime / totalEventCount : 0.0;
        }
        double averageLagTimePerEvent() const
        {
            return totalEventCount > 0 ? totalEventLagTime / totalEventCount : 0.0;
        }
    };

    // A device the back end reported, whether or not a device exists for it: none when no
    // layout fits (a later layout or settings change may still make one), none while the
    // settings' supported devices leave it out (`isRemoved`).
    struct AvailableDevice
    {
        InputDeviceDescription description;
        int32_t deviceId = 0;
        bool isNative = false;
        bool isRemoved = false;
    };

    // Hears when the state of a watched control changes, and when a timer it set runs out.
    // The index is the monitor's own; with the monitor it names one registration.
    class IInputStateChangeMonitor
    {
      public:
        virtual ~IInputStateChangeMonitor() = default;
        virtual void NotifyControlStateChanged(InputControl& control, double time, LowLevel::InputEventPtr eventPtr,
                                               int64_t monitorIndex) = 0;
        virtual void NotifyTimerExpired(InputControl& control, double time, int64_t monitorIndex,
                                        int32_t timerIndex) = 0;
    };

    enum class InputControlLayoutChange : int32_t
    {
        Added = 0,
        Removed = 1,
        Replaced = 2,
    };

    class IInputInteraction;
    class InputBindingComposite;

    // A listener naming its target object and its member operation. Two are equal when both
    // are the same, so the lists that keep a listener once (event, before- and after-update,
    // settings) find it already held, as they find the same plain function. Closures have no
    // equality: each one added is a new entry.
    template <class Signature> class BoundListener;
    template <class Result, class... Args> class BoundListener<Result(Args...)>
    {
      public:
        template <auto Operation, class Target> static BoundListener Of(Target& target)
        {
            return BoundListener(&target, &s_OperationKey<Operation>,
                                 [](void* held, Args... args) -> Result
                                 { return (static_cast<Target*>(held)->*Operation)(std::forward<Args>(args)...); });
        }
        Result operator()(Args... args) const { return m_Call(m_Target, std::forward<Args>(args)...); }
        bool operator==(const BoundListener& other) const
        {
            return m_Target == other.m_Target && m_Operation == other.m_Operation;
        }

      private:
        using Call = Result (*)(void*, Args...);
        BoundListener(void* target, const void* operation, Call call)
            : m_Target(target), m_Operation(operation), m_Call(call)
        {
        }
        // One object per operation: its address tells operations apart.
        template <auto Operation> static inline char s_OperationKey = 0;
        void* m_Target;
        const void* m_Operation;
        Call m_Call;
    };

    class InputManager
    {
      public:
        // Registers the built-in layouts and control classes.
        InputManager();
        ~InputManager();
        InputManager(const InputManager&) = delete;
        InputManager& operator=(const InputManager&) = delete;

        Layouts::InputControlLayoutCollection& layouts() { return m_Layouts; }
        // Name to class of the processors, interactions and binding composites that layout and
        // binding texts name: the built-ins, then what is registered on this manager. The
        // current manager's are the ones device builds and binding resolution look in.
        ProcessorTable& processors() { return m_Processors; }
        Utilities::TypeTable<IInputInteraction>& interactions() { return m_Interactions; }
        Utilities::TypeTable<InputBindingComposite>& composites() { return m_Composites; }
        // Copies the input settings' press point and tap settings to the controls that read
        // them and sets the update types that run from the update mode (NotSupportedException
        // for a mode outside 1..3; the mask is then unchanged). With supported devices named,
        // devices of other layouts leave (kept on the available list) and reported devices of
        // those layouts are added; then the settings-change listeners run.
        void ApplySettings();
        // Empty settings support every layout; otherwise the layout or one it is based on
        // must be named (ignoring case).
        bool IsDeviceLayoutSupportedBySettings(const InternedString& layout) const;
        using SettingsListener = std::function<void()>;
        int32_t AddSettingsChangeListener(SettingsListener listener);
        void RemoveSettingsChangeListener(int32_t id);
        // The InputUpdateType bits the manager runs: 3 until settings are applied, then 9, 10
        // or 24 (dynamic, fixed or manual, each with the editor bit; before-render kept).
        int32_t updateMask() const { return m_UpdateMask; }
        // A different mask is stored and, with devices, their state memory is laid out again (each
        // device's current state kept); the same mask does nothing.
        void set_updateMask(int32_t mask);
        // How often polled devices (sensors, game controllers) are sampled, in Hz; 60 at first.
        // A value not above 0 (NaN included) raises ArgumentException and keeps the old one;
        // another is stored and handed to the installed runtime.
        float pollingFrequency() const { return m_PollingFrequency; }
        void set_pollingFrequency(float hertz);
        // True for the type 0 and for types the mask holds.
        bool ShouldRunUpdate(InputUpdateType updateType) const
        {
            return int32_t(updateType) == 0 || (int32_t(updateType) & m_UpdateMask) != 0;
        }
        // Manual with the manual bit, else dynamic with the dynamic bit, else the fixed bit (or 0).
        InputUpdateType defaultUpdateType() const;
        // LayoutNotFoundException, InvalidOperationException from the builder;
        // InvalidOperationException for an id another added device has. `variants` picks the
        // layout's controls of those variants (none: the default ones). A name given replaces
        // the layout's before the device joins, so that those told of it hear it by that name.
        InputDevice& AddDevice(std::string_view layoutName, const InputDeviceDescription& description = {},
                               int32_t deviceId = 0, std::string_view variants = {}, std::string_view name = {});
        // A device built outside (InputDevice::BuildDevice) joins the manager, which owns it from
        // then on; one without an id gets a local one. ArgumentNullException for none;
        // InvalidOperationException for one a manager already holds or whose id another added
        // device has (the manager then keeps it as a removed device).
        InputDevice& AddDevice(std::unique_ptr<InputDevice> device);
        // A device from the layout registered for the C++ class (else the layout named like the
        // class), renamed when a name is given.
        InputDevice& AddDevice(const std::type_info& deviceClass, std::string_view name = {});
        // A device this manager removed joins again: the same object with its controls, name
        // and id. One already added stays as it is; InvalidOperationException for a device this
        // manager does not hold.
        InputDevice& AddDevice(InputDevice& device);
        // The same, as a TDevice: when the layout builds another class, that device goes again
        // and InvalidOperationException names TDevice.
        template <class TDevice> TDevice& AddDevice(std::string_view name = {})
        {
            InputDevice& device = AddDevice(typeid(TDevice), name);
            if (auto* typed = dynamic_cast<TDevice*>(&device))
                return *typed;
            RemoveDevice(device);
            throw InvalidOperationException("layout '" + device.layout() + "' does not make a device of class '" +
                                            Layouts::TypeHelpers::SimpleClassName(typeid(TDevice)) + "'");
        }
        // The device stays valid (not added: its controls have no state) while the manager
        // lives. Its available-device record is marked removed when kept, else dropped.
        void RemoveDevice(InputDevice& device, bool keepOnListOfAvailableDevices = false);
        // A device the back end reports (its JSON description): a disconnected device whose
        // description fits comes back (same object, the new id, `Reconnected`); else a device
        // of the layout that fits is added. Null when none is added: no layout (the back end
        // is told to disable it: 'DSBL'), a layout the settings do not support, or a failure
        // (logged). Either way the report joins the available devices.
        InputDevice* OnNativeDeviceDiscovered(int32_t deviceId, std::string_view descriptorJson);
        const std::vector<AvailableDevice>& availableDevices() const { return m_AvailableDevices; }
        // Native devices the back end removed ('DREM'), oldest first, until reported again.
        const std::vector<InputDevice*>& disconnectedDevices() const { return m_DisconnectedDevices; }
        void FlushDisconnectedDevices() { m_DisconnectedDevices.clear(); }
        // Appends the descriptions of reported devices no device exists for; their number.
        int32_t GetUnsupportedDevices(std::vector<InputDeviceDescription>& descriptions) const;
        // A new name, made unique among the devices (cached paths follow).
        void RenameDevice(InputDevice& device, const std::string& name);
        // The device's usages become `usage` (none for an empty one); one usage more or less
        // (ArgumentException for an empty one). A change is announced (actions resolve again,
        // then the device-change listeners hear UsageChanged) and makes the device current;
        // what changes nothing says nothing.
        void SetDeviceUsage(InputDevice& device, const InternedString& usage);
        void AddDeviceUsage(InputDevice& device, const InternedString& usage);
        void RemoveDeviceUsage(InputDevice& device, const InternedString& usage);
        // Unless the device already is in that state (asked once, 'QENB'): sends 'ENBL' or
        // 'DSBL' (whatever it answers), keeps the new state and tells the device-change
        // listeners (Enabled, Disabled).
        void EnableOrDisableDevice(InputDevice& device, bool enable);
        // A layout for devices the matcher fits (kept by the layout collection); the best fit
        // wins, then the layout named by the description's device class.
        void RegisterLayoutMatcher(const InternedString& layout, const InputDeviceMatcher& matcher);
        // Empty when no layout fits.
        InternedString FindLayoutForDevice(const InputDeviceDescription& description) const;
        // Asked, in the order added, for a device the back end reports when no disconnected
        // device takes the report: the description (a hook may fill in its capabilities), the
        // layout the matchers found (may be empty) and a way to send commands to the reported
        // device. The first name a hook gives is the device's layout.
        // The command sender is bound to the reported device's id, which may have no device yet.
        using InputDeviceExecuteCommandDelegate = std::function<int64_t(InputDeviceCommand&)>;
        using FindLayoutForDeviceCallback = std::function<std::optional<std::string>(
            InputDeviceDescription&, const std::string&, const InputDeviceExecuteCommandDelegate&)>;
        using FindLayoutHook = FindLayoutForDeviceCallback;
        int32_t AddFindLayoutHook(FindLayoutHook hook);
        void RemoveFindLayoutHook(int32_t id);
        // Reported devices no device exists for are tried again (a layout may fit them now).
        void AddAvailableDevicesThatAreNowRecognized();
        // The matchers' layout, else the description's device class when that is a layout;
        // then each hook in order, the first name one gives winning.
        InternedString TryFindMatchingControlLayout(InputDeviceDescription& description, int32_t deviceId);

        // Layouts at run time: a JSON layout (the name given or the text's; an override patches
        // the layouts it names), a layout built in code, a matcher. Each registration raises
        // the version, builds the devices that use the layout (or one it overrides, or one
        // based on it) again and tells the layout-change listeners (Added, or Replaced for a
        // name known already); a matcher replaces devices it now fits better and adds
        // reported devices it fits that had no device (sending them 'ENBL'). The collection's
        // errors (ArgumentNullException, ArgumentException, NotSupportedException) pass on.
        InternedString RegisterControlLayout(std::string_view json, std::string_view name = {},
                                             bool isOverride = false);
        void RegisterControlLayoutBuilder(Layouts::InputControlLayoutCollection::LayoutBuilderCallback builder,
                                          std::string_view name, std::string_view baseLayout = {});
        // A layout generated as JSON the first time it loads (a HID device's), registered as
        // the builders are: the version rises and the layout-change listeners hear of it.
        // ArgumentException for no name or no function.
        void RegisterGeneratedControlLayout(const InternedString& name, const InternedString& baseLayout,
                                            std::function<std::string()> build);
        // A layout derived from a described class under `name`; its base is the layout
        // registered for its nearest base class. ArgumentNullException for an empty name, then
        // ArgumentException for a class that is no control class.
        InternedString RegisterControlLayout(const Layouts::InputTypeDescription& type, std::string_view name);
        // ArgumentNullException for an empty name, ArgumentException for an empty matcher.
        void RegisterControlLayoutMatcher(const InternedString& layout, const InputDeviceMatcher& matcher);
        // The devices using the layout go (their reports kept, to come back when a layout fits
        // them again), the name leaves the collection and the listeners hear Removed. The
        // namespace, when given, is joined before the name with "::". ArgumentNullException for
        // an empty name.
        void RemoveControlLayout(std::string_view name, std::string_view nameSpace = {});
        std::shared_ptr<Layouts::InputControlLayout> TryLoadControlLayout(const InternedString& name);
        // The registered names as registered: those registered by class, then JSON ones, then
        // builders, each table once; with a base only those based on it (not the base itself).
        std::vector<std::string> ListControlLayouts(std::string_view baseLayout = {}) const;
        int32_t layoutRegistrationVersion() const { return m_LayoutRegistrationVersion; }
        using LayoutChangeListener = std::function<void(const std::string&, InputControlLayoutChange)>;
        int32_t AddLayoutChangeListener(LayoutChangeListener listener);
        void RemoveLayoutChangeListener(int32_t id);
        // The first disconnected device whose interface, product, manufacturer and class are
        // each empty or the report's, taken off the list; none without.
        InputDevice* TryMatchDisconnectedDevice(std::string_view descriptorJson);
        // A name unique among the other added devices (cached paths follow).
        void MakeDeviceNameUnique(InputDevice& device, const std::string& name);
        // InvalidOperationException when another added device has the device's id.
        void AssignUniqueDeviceId(const InputDevice& device) const;
        InputDevice* TryGetDeviceById(int32_t deviceId) const
        {
            // Every event of an update looks its device up here.
            for (size_t slot = DeviceIdSlot(deviceId);; slot = (slot + 1) & (m_DevicesById.size() - 1))
            {
                const DeviceIdEntry& entry = m_DevicesById[slot];
                if (entry.device == nullptr || entry.deviceId == deviceId)
                    return entry.device;
            }
        }
        const std::vector<InputDevice*>& devices() const { return m_DeviceList; }
        // The first device whose name, else the first whose layout, is the text (ignoring
        // case); none without. ArgumentException for an empty text, and from GetDevice when
        // nothing matches.
        InputDevice* TryGetDevice(std::string_view nameOrLayout) const;
        InputDevice& GetDevice(std::string_view nameOrLayout) const;
        // The most recently updated added device of the class (the first in order among equal
        // times), with the usage (ignoring case) when one is given; null for none.
        template <class TDevice> TDevice* GetDevice() const { return MostRecentDevice<TDevice>(nullptr); }
        template <class TDevice> TDevice* GetDevice(const InternedString& usage) const
        {
            return MostRecentDevice<TDevice>(&usage);
        }
        template <class TDevice> TDevice* GetDevice(std::string_view usage) const
        {
            return GetDevice<TDevice>(InternedString(usage));
        }

        // Walks the events of one update. Events of unknown devices are skipped. With the
        // fixed update mode, events stamped at or after the fixed update's time are held back:
        // `events` then holds them, packed at its start, for the next update (the back end
        // keeps them and puts new events behind them); otherwise it is emptied.
        void Update(InputUpdateType updateType, LowLevel::InputEventBuffer& events);
        // The same over events nobody keeps: what a fixed update would hold back is dropped.
        void Update(InputUpdateType updateType, const LowLevel::InputEventBuffer& events);
        // Losing focus puts every enabled device back to its default state (noisy controls
        // keep theirs) and asks it to reset, except, when the application runs in the
        // background, devices that say they can run there. Gaining focus changes nothing.
        void OnFocusChanged(bool focus, bool runInBackground = false);
        bool hasFocus() const { return m_HasFocus; }
        // The engine's application focus as the package binds to its first runtime; later
        // changes come through OnFocusChanged.
        void TakeApplicationFocus(bool focused) { m_HasFocus = focused; }
        InputMetrics metrics() const;
        // Writes `size` bytes of state at `offsetInDevice` of a device (a state event's payload,
        // a part of it, or a control's value), with the exchange rules of an update.
        // The exchange follows `updateType` when one is given, else the running update's type.
        void WriteState(InputDevice& device, uint32_t offsetInDevice, const void* data, uint32_t size,
                        double internalTime, LowLevel::InputEventPtr eventPtr = {},
                        std::optional<InputUpdateType> updateType = std::nullopt);
        // Applies a "STAT" or "DLTA" event to its device, format checked (ArgumentException).
        void ApplyStateEvent(InputDevice& device, LowLevel::InputEventPtr eventPtr,
                             std::optional<InputUpdateType> updateType = std::nullopt);
        // The state of a "STAT" (from the device's start, cut to its size) or "DLTA" event (at
        // its offset, cut to the device's end; nothing past it) written as WriteState does,
        // with the event's time. False when nothing was written.
        bool UpdateState(InputDevice& device, LowLevel::InputEventPtr eventPtr,
                         std::optional<InputUpdateType> updateType = std::nullopt);
        // Writes one control's value (byte-aligned) into its device's current state.
        // The event, when one caused the change, reaches the state-change monitors.
        void ChangeControlState(InputControl& control, const void* value, uint32_t size, double internalTime,
                                LowLevel::InputEventPtr eventPtr = {},
                                std::optional<InputUpdateType> updateType = std::nullopt);

        using DeviceListener = std::function<void(InputDevice&, InputDeviceChange)>;
        // Same ids as the update listeners; a listener may remove itself while it is told.
        int32_t AddDeviceChangeListener(DeviceListener listener)
        {
            m_DeviceChangeListeners.emplace_back(m_NextListenerId, std::move(listener));
            return m_NextListenerId++;
        }
        void RemoveDeviceChangeListener(int32_t id);
        // The runtime's command path. A manager starts with one that refuses every command
        // (the generic failure), as a back end without the device would; null removes it.
        void SetCommandHandler(InputDevice::CommandHandler handler) { m_CommandHandler = std::move(handler); }
        // Straight to the runtime, no listener asked: its result unchanged, failures negative.
        // ArgumentNullException when no runtime is installed: nothing is sent, and a caller
        // cannot mistake the missing back end for a device that refused.
        int64_t DeviceCommandForRecord(int32_t deviceId, InputDeviceCommand& command);
        // DeviceCommandForRecord with the device's id.
        int64_t ExecuteCommand(InputDevice& device, InputDeviceCommand& command);
        // ArgumentNullException for no device, before any listener is asked. The listeners
        // are asked in order before the runtime; the first that answers decides.
        int64_t ExecuteCommand(InputDevice* device, InputDeviceCommand& command);
        using CommandListener = InputDeviceCommandDelegate;
        int32_t AddDeviceCommandListener(CommandListener listener)
        {
            m_DeviceCommandListeners.Append({m_NextListenerId, std::move(listener)}, 10);
            return m_NextListenerId++;
        }
        void RemoveDeviceCommandListener(int32_t id);
        // The facade's listener additions and removals hold it (other threads may add).
        std::recursive_mutex& listenerLock() { return m_ListenerLock; }

        // Monitors of a control's state region: compared before each write of its device's
        // state, notified after it when the bits differ. InvalidOperationException for a
        // control of a device that is not added. Removal only empties the slot; the next write
        // of the device compacts it.
        void AddStateChangeMonitor(InputControl& control, IInputStateChangeMonitor& monitor, int64_t monitorIndex);
        void RemoveStateChangeMonitor(InputControl& control, IInputStateChangeMonitor& monitor, int64_t monitorIndex);
        // A timer due at `time` (event time base) fires once, at the end of the first update
        // whose current time reaches it, with that current time.
        void AddStateChangeMonitorTimeout(InputControl& control, IInputStateChangeMonitor& monitor, double time,
                                          int64_t monitorIndex, int32_t timerIndex);
        void RemoveStateChangeMonitorTimeout(IInputStateChangeMonitor& monitor, int64_t monitorIndex,
                                             int32_t timerIndex);
        size_t stateChangeMonitorTimeoutCount() const;

        // Listener lists; the id a listener is added under removes it. Listeners run in the
        // order they were added; one that throws is logged and the rest still run. The update,
        // event and settings lists keep a listener once: adding one equal to a held listener
        // (see BoundListener) adds nothing and gives the held one's id. The others take
        // duplicates.
        using UpdateListener = std::function<void()>;
        int32_t AddBeforeUpdateListener(UpdateListener listener);
        int32_t AddAfterUpdateListener(UpdateListener listener);
        void RemoveUpdateListener(int32_t id);
        // Event listeners: each event of an update, before the manager applies it, with its
        // device (none for an event of no added device). Same rules as the update listeners.
        using EventListener = std::function<void(LowLevel::InputEventPtr, InputDevice*)>;
        int32_t AddEventListener(EventListener listener);
        void RemoveEventListener(int32_t id);
        // Told of every write of a device's state, after its monitors, with the event that
        // wrote it (none for a write of the manager's own). Run in order like the update
        // listeners, but a listener added twice is held, and told, twice.
        using DeviceStateChangeListener = std::function<void(InputDevice&, LowLevel::InputEventPtr)>;
        int32_t AddDeviceStateChangeListener(DeviceStateChangeListener listener);
        void RemoveDeviceStateChangeListener(int32_t id);
        // A copy of the event goes into the next update, after the runtime's events (a
        // replay's events). Queued from inside an update's before-update listeners, into that
        // update; from its event processing, into the next one. ArgumentException for an
        // event whose size is under its header.
        void QueueEvent(const LowLevel::InputEvent& event);
        // The manager the action system binds to: the latest one made that is still alive.
        static InputManager* current() { return s_Current; }
        // Whether this manager is made and not yet gone (one that went may be any address).
        static bool IsLive(const InputManager* manager);
        // Process-wide, each hook once: told when a manager starts to go, before it frees its
        // devices, so that what outlives it (users' pairings, touch fingers, on-screen
        // devices) lets go of its devices and of the manager.
        using TeardownHook = void (*)(InputManager& manager);
        static void AddTeardownHook(TeardownHook hook);

        InputUpdateType currentUpdateType() const { return m_CurrentUpdateType; }
        const LowLevel::InputStateBuffers& stateBuffers() const { return m_StateBuffers; }

      private:
        template <class TDevice> TDevice* MostRecentDevice(const InternedString* usage) const
        {
            TDevice* found = nullptr;
            for (InputDevice* device : m_DeviceList)
            {
                auto* typed = dynamic_cast<TDevice*>(device);
                if (typed == nullptr)
                    continue;
                if (usage != nullptr && !device->usages().Contains(*usage))
                    continue;
                if (found == nullptr || device->lastUpdateTime() > found->lastUpdateTime())
                    found = typed;
            }
            return found;
        }
        struct StateChangeMonitorTimeout
        {
            InputControl* control = nullptr;
            double time = 0.0;
            IInputStateChangeMonitor* monitor = nullptr;
            int64_t monitorIndex = 0;
            int32_t timerIndex = 0;
        };
        // Inlined into WriteState, its one caller: every state write runs it.
        [[gnu::always_inline]] inline bool ProcessStateChangeMonitors(InputDevice& device, const void* newState,
                                                                      uint32_t offsetInDevice, uint32_t size,
                                                                      const void* oldDeviceState);
        void FireStateChangeNotifications(InputDevice& device, double internalTime, LowLevel::InputEventPtr eventPtr);
        // Out of WriteState's line: its copy of the list and its handler would widen every write.
        [[gnu::noinline]] void NotifyDeviceStateChangeListeners(InputDevice& device, LowLevel::InputEventPtr eventPtr);
        void ProcessStateChangeMonitorTimeouts();
        // Every registration and timer of the device's controls.
        void RemoveStateChangeMonitors(InputDevice& device);
        void CallUpdateListeners(bool before);
        void ProcessEvent(LowLevel::InputEventPtr eventPtr);
        // The parts of ProcessEvent off its state path, out of line so that path stays short.
        // True when a listener marked the event handled.
        [[gnu::noinline]] bool NotifyEventListeners(LowLevel::InputEventPtr eventPtr, InputDevice* device);
        [[gnu::noinline]] [[gnu::cold]] static void ReportFailedEvent(LowLevel::InputEventPtr eventPtr,
                                                                      const std::exception& error);
        [[gnu::always_inline]] inline void ProcessStateEvent(InputDevice& device, LowLevel::InputEventPtr eventPtr,
                                                             LowLevel::FourCC type);
        // Whether writing `size` bytes at `offsetInDevice` makes a noisy device current: with the
        // settings' noise filter on, a change confined to its noisy controls does not. Asked
        // before the write, against the state as it stands.
        [[gnu::noinline]] bool IsSignificantChange(const InputDevice& device, uint32_t offsetInDevice, const void* data,
                                                   uint32_t size) const;
        [[gnu::noinline]] void ProcessOtherEvent(InputDevice& device, LowLevel::InputEventPtr eventPtr,
                                                 LowLevel::FourCC type);
        // The device's front and back buffers exchange on its first write of an update step
        // (never in before-render updates); true when they did.
        bool FlipBuffersForDeviceIfNecessary(InputDevice& device, InputUpdateType updateType);
        void ProcessEventBuffer(InputUpdateType updateType, LowLevel::InputEventBuffer& events, bool canRetain);
        // A before-render update takes only the state of devices that update before rendering;
        // it holds every other event back for the next update, in order.
        void ProcessEvents(LowLevel::InputEventBuffer& events, bool retainLate, bool beforeRender, double currentTime,
                           double& totalLag);
        // The core of adding: the device is already in m_Devices (last).
        void AddOwnedDevice(InputDevice& device);
        // A removed device comes back (reconnection).
        void AddRemovedDevice(InputDevice& device);
        void NotifyListeners(InputDevice& device, InputDeviceChange change);
        // Layouts registered at run time (InputManagerLayouts.cpp): after each the devices that
        // use the layout are built again from it and the layout-change listeners hear of it.
        void PerformLayoutPostRegistration(const InternedString& name, const std::vector<InternedString>& bases,
                                           bool isReplacement, bool isOverride);
        void RecreateDevicesUsingLayout(const InternedString& layout);
        bool IsControlUsingLayout(const InputControl& control, const InternedString& layout) const;
        bool IsControlOrChildUsingLayout(const InputDevice& device, const InternedString& layout) const;
        // A new device from the layout in the old one's place: its id, description, variants,
        // native and remote flags and disabled state; the old object is removed, not reused.
        InputDevice& RecreateDevice(InputDevice& oldDevice, const InternedString& layout);
        void RecreateDevicesUsingLayoutWithInferiorMatch(const InputDeviceMatcher& matcher);
        void AddAvailableDevicesMatchingDescription(const InputDeviceMatcher& matcher, const InternedString& layout);
        void NotifyLayoutChange(const std::string& name, InputControlLayoutChange change);
        AvailableDevice* FindAvailableDevice(int32_t deviceId);

        void ReallocateStateBuffers(std::vector<InputDevice*> newList);
        // An id for a device added without one.
        int32_t AllocateDeviceId();
        // The device's controls' defaults into the default-state buffer, then its front and
        // back state; the noise mask has 1 bits for every control that is not noisy.
        void InitializeDefaultState(InputDevice& device);
        void InitializeNoiseMask(InputDevice& device);
        // The action states first, then the device-change listeners.
        void Notify(InputDevice& device, InputDeviceChange change);
        void NotifyActions(InputDevice& device, InputDeviceChange change);

        // Publishes this manager's layouts and type tables as the ones paths, device builds and
        // binding resolution use; the uninstall takes back only what is still this manager's.
        void InstallGlobals();
        void UninstallGlobals();
        // Off the list of live managers; the latest one left becomes current.
        void LeaveLiveManagers();

        Layouts::InputControlLayoutCollection m_Layouts;
        ProcessorTable m_Processors;
        Utilities::TypeTable<IInputInteraction> m_Interactions;
        Utilities::TypeTable<InputBindingComposite> m_Composites;
        std::vector<std::pair<int32_t, FindLayoutHook>> m_DeviceFindLayoutCallbacks;
        std::vector<std::pair<int32_t, LayoutChangeListener>> m_LayoutChangeListeners;
        int32_t m_LayoutRegistrationVersion = 0;
        std::vector<std::unique_ptr<InputDevice>> m_Devices;
        // Removed devices stay valid objects for whoever still holds them (a listener told of
        // the removal, a script's reference); they have no state and leave with the manager.
        std::vector<std::unique_ptr<InputDevice>> m_RemovedDevices;
        std::vector<InputDevice*> m_DeviceList;
        // The added devices by id: open addressing over a power of two of slots, at most a
        // quarter of them used, made anew with the device list (a later device takes a shared id).
        struct DeviceIdEntry
        {
            int32_t deviceId = 0;
            InputDevice* device = nullptr;
        };
        std::vector<DeviceIdEntry> m_DevicesById = std::vector<DeviceIdEntry>(1);
        // The top bits of the id times 2^32 over the golden ratio pick the first slot.
        uint32_t m_DevicesByIdShift = 31;
        size_t DeviceIdSlot(int32_t deviceId) const
        {
            return size_t((uint32_t(deviceId) * 0x9E3779B9u) >> m_DevicesByIdShift) & (m_DevicesById.size() - 1);
        }
        // Some added device handles its own state events.
        bool m_HaveDevicesWithStateCallbackReceivers = false;
        LowLevel::InputStateBuffers m_StateBuffers;
        std::vector<std::pair<int32_t, DeviceListener>> m_DeviceChangeListeners;
        InputDevice::CommandHandler m_CommandHandler = [](int32_t, InputDeviceCommand&)
        { return InputDeviceCommand::kGenericFailure; };
        // Most managers have none or one: the first needs no heap.
        Utilities::InlineFirstArray<std::pair<int32_t, CommandListener>> m_DeviceCommandListeners;
        std::recursive_mutex m_ListenerLock;
        int32_t m_UpdateMask = int32_t(InputUpdateType::Dynamic) | int32_t(InputUpdateType::Fixed);
        float m_PollingFrequency = 60.0f;
        InputUpdateType m_CurrentUpdateType = InputUpdateType::Dynamic;
        // Ids of devices added without a runtime id count down from the top of the 16-bit range
        // that event headers carry; the runtime allocates from the bottom.
        int32_t m_NextLocalDeviceId = 0xFFFF;
        std::vector<StateChangeMonitorTimeout> m_StateChangeMonitorTimeouts;
        std::vector<std::pair<int32_t, UpdateListener>> m_BeforeUpdateListeners;
        std::vector<std::pair<int32_t, UpdateListener>> m_AfterUpdateListeners;
        std::vector<std::pair<int32_t, EventListener>> m_EventListeners;
        std::vector<std::pair<int32_t, DeviceStateChangeListener>> m_DeviceStateChangeListeners;
        std::vector<std::pair<int32_t, SettingsListener>> m_SettingsChangedListeners;
        std::vector<AvailableDevice> m_AvailableDevices;
        std::vector<InputDevice*> m_DisconnectedDevices;
        InputMetrics m_Metrics;
        bool m_HasFocus = true;
        bool m_TearingDown = false;
        std::unique_ptr<LowLevel::InputEventBuffer> m_QueuedEvents;
        int32_t m_NextListenerId = 1;
        static InputManager* s_Current;
    };
} // namespace KolviEngine::InputSystem
