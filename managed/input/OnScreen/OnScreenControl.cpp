/*
 * Connects UI components to shared virtual devices, kept in one process-wide list with an entry
 * per device layout. Enabling a component resolves its path, finds or adds the device and links
 * the component into the entry's chain; from then on it holds raw pointers to its control and to
 * the shared event. Sending a value uses those pointers, not the list. Disabling unlinks the
 * component, and the last one out removes the device. If the manager goes first, a teardown hook
 * clears the pointers, so later calls find no control.
 */
#include "input/OnScreen/OnScreenControl.h"

#include "KolviEngine/Debug.h"
#include "input/Controls/InputControlExtensions.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Processors/InputProcessors.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/InlineFirstArray.h"
#include "input/Utilities/InputErrors.h"
#include "ui/ClassTables.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kos = KolviEngine::InputSystem::OnScreen;

// clang-format off
XK_BEGIN_CLASS(kos::OnScreenControl, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.OnScreen", "OnScreenControl", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_Control, xk::FA_Private)
    XK_FIELD(m_NextControlOnDevice, xk::FA_Private)
    XK_FIELD(m_InputEventPtr, xk::FA_Private)
    XK_METHOD(get_controlPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_controlPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family)
    XK_METHOD(OnDisable, xk::MA_Family)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem::OnScreen
{
    namespace
    {
        // One virtual device, its state event and the components sharing it.
        // A value record, copied in and out of the list: the event memory is shared by the
        // copies, so the components' event pointers hold while the list moves its entries.
        struct OnScreenDeviceInfo
        {
            // The event header followed by the device's state. It is not resized after set-up,
            // since m_InputEventPtr of the components points into it.
            std::shared_ptr<std::vector<uint8_t>> buffer;
            InputDevice* device = nullptr;
            // Head of a chain through m_NextControlOnDevice, newest first. Set-up and disabling
            // take an entry whose head is null out of the list.
            OnScreenControl* firstControl = nullptr;
            LowLevel::InputEvent* eventPtr() const
            {
                return buffer != nullptr ? reinterpret_cast<LowLevel::InputEvent*>(buffer->data()) : nullptr;
            }
        };
        using OnScreenDeviceList = Utilities::InlineFirstArray<OnScreenDeviceInfo>;
        void ForgetManager(InputManager& manager);

        OnScreenDeviceList& OnScreenDevices()
        {
            // Never destroyed: a manager going at exit still finds it whole.
            static auto* devices = new OnScreenDeviceList();
            // The initializer of the static runs once, at the first use of the list, so the hook
            // is added a single time however many devices come and go.
            static const bool hooked = (InputManager::AddTeardownHook(&ForgetManager), true);
            (void)hooked;
            return *devices;
        }

        // A manager that goes takes its virtual devices along: their components let go of
        // them (a later disable or value finds no control) instead of reaching freed controls.
        void ForgetManager(InputManager& manager)
        {
            OnScreenDeviceList& devices = OnScreenDevices();
            // The index moves on only past an entry that stays: after RemoveAt(i) the next entry
            // stands at i, and an increment would skip it.
            for (int32_t i = 0; i < devices.Count();)
            {
                const OnScreenDeviceInfo& entry = devices[i];
                if (entry.device == nullptr || entry.device->manager() != &manager)
                {
                    ++i;
                    continue;
                }
                for (OnScreenControl* at = entry.firstControl; at != nullptr;)
                {
                    // Taken before the link is cleared below, or the walk would end at the first
                    // component.
                    OnScreenControl* next = at->m_NextControlOnDevice.get();
                    at->m_Control = nullptr;
                    at->m_InputEventPtr = nullptr;
                    at->m_NextControlOnDevice = nullptr;
                    at = next;
                }
                devices.RemoveAt(i);
            }
        }

        // Used just for adding a device. Sending and removing ask the device for its manager,
        // which need not be the current one.
        InputManager& Manager()
        {
            return InputManager::current() != nullptr ? *InputManager::current() : InputPackage::manager();
        }

        void LogScreenError(const std::string& message, Object* context)
        {
            Debug::LogError(Ref<System::Object>(xk::NewStringUtf8(message.c_str())), Ref<Object>(context));
        }

        // Works on the caller's copy, so the caller still has to remove the entry from the list.
        // The added() test skips a device its manager has already let go.
        void DestroyEntry(OnScreenDeviceInfo& entry)
        {
            // Its own manager's, whichever is current now.
            if (entry.device != nullptr && entry.device->added())
                entry.device->manager()->RemoveDevice(*entry.device);
            entry.buffer.reset();
            entry.device = nullptr;
        }
    } // namespace

    void OnScreenControl::ctor()
    {
        MonoBehaviour::ctor();
        m_Control = nullptr;
        m_InputEventPtr = nullptr;
    }

    int32_t OnScreenControl::deviceCount()
    {
        return OnScreenDevices().Count();
    }

    void OnScreenControl::set_controlPath(Ref<System::String> value)
    {
        // The old device's list lets go of this component first: linked into a second list,
        // it would stay in the first after its release (keeping that device, and a pointer to
        // a component that may be destroyed).
        const bool enabled = get_isActiveAndEnabled();
        if (enabled)
            OnDisableInputControl();
        set_controlPathInternal(value);
        if (enabled)
            SetupInputControl();
    }

    void OnScreenControl::OnEnable()
    {
        SetupInputControl();
    }

    void OnScreenControl::OnDisable()
    {
        OnDisableInputControl();
    }

    // Expects a component that is in no chain, as ctor and OnDisableInputControl leave it. The
    // pointers are set at the very end, so a failure on the way leaves the component without a
    // control. An empty path is no error and returns without a log.
    void OnScreenControl::SetupInputControl()
    {
        const std::string path = xk::Utf8Of(get_controlPathInternal());
        if (path.empty())
            return;
        // The messages name the component's class, so a scene of buttons and sticks says which.
        const std::string component = xk::Utf8Of(GetType()->get_Name());
        // "<Gamepad>/buttonSouth" gives "Gamepad". The wildcard "*" would match devices but names
        // none that could be created.
        const std::optional<std::string> layout = InputControlPath::TryGetDeviceLayout(path);
        if (!layout || layout->empty() || *layout == "*")
        {
            LogScreenError("Cannot determine device layout to use based on control path '" + path +
                               "' used in on-screen control of type '" + component + "'",
                           this);
            return;
        }
        OnScreenDeviceList& devices = OnScreenDevices();
        // Only the layout is compared: a second "<Gamepad>" path joins the gamepad already listed,
        // even if another manager is current by now.
        const InternedString wanted(*layout);
        int32_t index = -1;
        for (int32_t i = 0; i < devices.Count() && index == -1; ++i)
            if (devices[i].device->internedLayout() == wanted)
                index = i;
        if (index == -1)
        {
            OnScreenDeviceInfo entry;
            try
            {
                entry.device = &Manager().AddDevice(*layout);
            }
            catch (const Layouts::LayoutNotFoundException& error)
            {
                LogScreenError("Could not create device with layout '" + *layout +
                                   "' used in on-screen control of type '" + component + "': " + error.what(),
                               this);
                return;
            }
            // A state event for the whole device, kept for the components to write into.
            const uint32_t stateSize = entry.device->stateBlock().alignedSizeInBytes();
            // Room for header and state: a state of 28 bytes takes kStateOffset + 28, and the same
            // sum goes into the header as the event's size.
            entry.buffer = std::make_shared<std::vector<uint8_t>>(LowLevel::StateEvent::kStateOffset + stateSize, 0);
            *entry.eventPtr() = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, uint32_t(entry.buffer->size()),
                                                           entry.device->deviceId());
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(entry.eventPtr());
            stateEvent->stateFormat = entry.device->stateBlock().format;
            // An event carries the state of the whole device, so it starts from the defaults; a
            // control that no component has written would otherwise be sent as zero bits, whatever
            // its default is.
            std::memcpy(stateEvent->state(),
                        static_cast<const uint8_t*>(entry.device->defaultStatePtr()) +
                            entry.device->stateOffsetRelativeToDeviceRoot(),
                        stateSize);
            index = devices.Append(std::move(entry));
        }
        // A copy: the new head set below counts only once Set writes it back.
        OnScreenDeviceInfo entry = devices[index];
        InputControl* found = InputControlPath::TryFindControl(*entry.device, path);
        if (found == nullptr)
        {
            LogScreenError("Cannot find control with path '" + path + "' on device of type '" + *layout +
                               "' referenced by on-screen control of type '" + component + "'",
                           this);
            // No users means that the device was added just now for this component, so it goes
            // again. A device with users stays as it is.
            if (entry.firstControl == nullptr)
            {
                DestroyEntry(entry);
                devices.RemoveAt(index);
            }
            return;
        }
        m_Control = found;
        m_InputEventPtr = entry.eventPtr();
        // Linked in at the front: with south enabled first and east second the chain is east,
        // south, null. The old head is read before it is replaced, or the component would link to
        // itself.
        m_NextControlOnDevice = Ref<OnScreenControl>(entry.firstControl);
        entry.firstControl = this;
        devices.Set(index, std::move(entry));
    }

    void OnScreenControl::OnDisableInputControl()
    {
        // Covers a component whose set-up failed, one already released and one whose manager went
        // first.
        if (m_Control == nullptr)
            return;
        OnScreenDeviceList& devices = OnScreenDevices();
        for (int32_t i = 0; i < devices.Count(); ++i)
        {
            OnScreenDeviceInfo entry = devices[i];
            // The entry is found through the control, so m_Control has to stay set until then.
            if (entry.device != control()->device())
                continue;
            // A head hands over to its successor; elsewhere the component in front takes over the
            // link. In the chain east, south, null, removing east makes south the head, and
            // removing south leaves east linked to null.
            if (entry.firstControl == this)
                entry.firstControl = m_NextControlOnDevice.get();
            else
                for (OnScreenControl* at = entry.firstControl; at != nullptr; at = at->m_NextControlOnDevice.get())
                    if (at->m_NextControlOnDevice.get() == this)
                    {
                        at->m_NextControlOnDevice = m_NextControlOnDevice;
                        break;
                    }
            m_NextControlOnDevice = nullptr;
            if (entry.firstControl == nullptr)
            {
                DestroyEntry(entry);
                devices.RemoveAt(i);
            }
            else
                devices.Set(i, std::move(entry));
            break;
        }
        m_Control = nullptr;
        m_InputEventPtr = nullptr;
    }

    // Without a control the cast gives null as well, and SendValue then returns quietly. With one,
    // the event pointer is set too, since set-up and release change both together.
    void OnScreenControl::SendValueToControl(float value)
    {
        if (auto* typed = dynamic_cast<TypedInputControl<float>*>(control()))
        {
            auto* event = static_cast<LowLevel::InputEvent*>(m_InputEventPtr);
            // The same event serves one send after another, so its time is renewed for each.
            event->internalTime = InputRuntimeClock::currentTime();
            // Changes only this control's part of the state; what the other components wrote stays
            // and is sent again. After presses of south and east, releasing south sends south 0
            // and east 1.
            InputControlExtensions::WriteValueIntoEvent(*typed, value, LowLevel::InputEventPtr(event));
            typed->device()->manager()->QueueEvent(*event);
            return;
        }
        SendValue(&value, sizeof(value), "float");
    }

    void OnScreenControl::SendValueToControl(const Vector2& value)
    {
        if (auto* typed = dynamic_cast<TypedInputControl<Vector2>*>(control()))
        {
            auto* event = static_cast<LowLevel::InputEvent*>(m_InputEventPtr);
            event->internalTime = InputRuntimeClock::currentTime();
            InputControlExtensions::WriteValueIntoEvent(*typed, value, LowLevel::InputEventPtr(event));
            typed->device()->manager()->QueueEvent(*event);
            return;
        }
        SendValue(&value, sizeof(value), "Vector2");
    }

    // Reached when the cast to the typed control gave null, for one of two reasons: there is no
    // control, and the value is dropped, or the control holds another type, and the exception
    // names the path, the layout and the type expected.
    void OnScreenControl::SendValue(const void*, size_t, const char* typeName)
    {
        if (control() == nullptr)
            return;
        throw ArgumentException("The control path " + xk::Utf8Of(get_controlPathInternal()) +
                                " yields a control of type " + control()->layout() + " which is not an InputControl<" +
                                typeName + ">");
    }
} // namespace KolviEngine::InputSystem::OnScreen
