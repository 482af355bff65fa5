/*
 * Turns the presses and moves of pointer devices into touches on a touchscreen device that it adds
 * to the input manager. Enable() makes one hidden component; its OnEnable adds the touchscreen,
 * passes the devices already present through OnDeviceChange, and listens for later ones.
 * AddPointer puts state monitors on a pointer's position and buttons, and their reports arrive in
 * OnControlStateChanged, which writes touch states back to the manager. Pointers are known by
 * their index, which ties together the position list, the touch slots and the monitor numbers, so
 * a removal has to renumber all three. OnDisable undoes this but keeps the touchscreen for the
 * next enable.
 */
#include "input/Simulation/TouchSimulation.h"

#include "KolviEngine/GameObject.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/ObjectParts.h"
#include "ui/ClassTables.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ket = KolviEngine::InputSystem::EnhancedTouch;

// clang-format off
XK_BEGIN_CLASS(ket::TouchSimulation, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.EnhancedTouch", "TouchSimulation", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Input/Debug/Touch Simulation"_s))
    XK_FIELD(m_NumPointers, xk::FA_Private)
    XK_FIELD(m_LastTouchId, xk::FA_Private)
    XK_FIELD(m_PrimaryTouchIndex, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Enable, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Disable, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Destroy, xk::MA_Public | xk::MA_Static)
    XK_METHOD(OnEnable, xk::MA_Family)
    XK_METHOD(OnDisable, xk::MA_Family)
    XK_METHOD(OnDestroy, xk::MA_Family)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem::EnhancedTouch
{
    // Held by the component's native part, which other files see: not in the anonymous namespace.
    struct SimulatedTouch
    {
        // Index into both the pointers and the positions of the native part; RemovePointer lowers
        // it when a pointer ahead of this one goes.
        int32_t pointerIndex = 0;
        int32_t buttonIndex = 0;
        // 0 marks a free slot. Ids are counted up before use, so the first touch gets 1.
        int32_t touchId = 0;
    };

    // Forwards the manager's notifications to its component.
    class SimulationMonitor final : public IInputStateChangeMonitor
    {
      public:
        // Keeps a reference to the component whose native part owns this monitor, so the component
        // has to outlive it.
        explicit SimulationMonitor(TouchSimulation& owner) : m_Owner(owner) {}
        void NotifyControlStateChanged(InputControl& control, double time, LowLevel::InputEventPtr eventPtr,
                                       int64_t monitorIndex) override
        {
            // The event is passed on as a bare address, which is wrapped again and tested for
            // validity on the other side.
            m_Owner.OnControlStateChanged(control, time, eventPtr.data(), monitorIndex);
        }
        void NotifyTimerExpired(InputControl&, double, int64_t, int32_t) override {}

      private:
        TouchSimulation& m_Owner;
    };

    namespace
    {
        constexpr const char* kTouchscreenName = "SimulatedTouchscreen";

        // Does not own the component. Destroy and OnDestroy clear it, so that Enable can tell
        // whether a component has to be made.
        TouchSimulation*& Instance()
        {
            static TouchSimulation* instance = nullptr;
            return instance;
        }

        InputManager& SimulationManager()
        {
            return InputManager::current() != nullptr ? *InputManager::current() : InputPackage::manager();
        }

        // The buttons of a pointer that begin touches, in the order of its controls.
        std::vector<ButtonControl*> ButtonsOf(Pointer& pointer)
        {
            std::vector<ButtonControl*> buttons;
            // The place in this list becomes the button's index in its monitor number. Installing
            // and uninstalling both build the list anew, so the order must come out the same.
            for (InputControl* control : pointer.allControls())
                if (auto* button = dynamic_cast<ButtonControl*>(control); button != nullptr && !control->synthetic())
                    buttons.push_back(button);
            return buttons;
        }
    } // namespace

    // The state behind one component. pointers[i] and positions[i] belong together, and touches[k]
    // describes what control k of the touchscreen is showing.
    struct TouchSimulation::Native
    {
        std::unique_ptr<SimulationMonitor> monitor;
        // Not owned. It stays set after a disable, when the device is no longer added, so that the
        // same device can be added again.
        Touchscreen* touchscreen = nullptr;
        std::vector<Pointer*> pointers;
        std::vector<Vector2> positions;
        std::vector<SimulatedTouch> touches;
        // May have gone in the meantime, so it is tested with IsLive before it is used.
        InputManager* manager = nullptr;
        int32_t deviceListener = 0;
        // The manager the component was enabled with, whichever is current now.
        InputManager& EnabledManager() const { return InputManager::IsLive(manager) ? *manager : SimulationManager(); }
    };

    namespace
    {
        using TouchSimulationParts = Utilities::ObjectParts<TouchSimulation, TouchSimulation::Native>;
        TouchSimulationParts& SimulationParts()
        {
            static TouchSimulationParts parts;
            return parts;
        }
    } // namespace

    void TouchSimulation::ctor()
    {
        MonoBehaviour::ctor();
        // -1 stands for no primary touch; 0 would name the first slot.
        m_PrimaryTouchIndex = -1;
    }

    TouchSimulation::Native& TouchSimulation::native()
    {
        Native& part = SimulationParts().Of(this);
        // A new record watches its simulation's touches from the start.
        if (part.monitor == nullptr)
            part.monitor = std::make_unique<SimulationMonitor>(*this);
        return part;
    }

    // Null until the first enable. After a disable it still gives the device, though that is no
    // longer added to a manager.
    Touchscreen* TouchSimulation::simulatedTouchscreen()
    {
        return native().touchscreen;
    }

    TouchSimulation* TouchSimulation::instance()
    {
        return Instance();
    }

    void TouchSimulation::Enable()
    {
        if (Instance() == nullptr)
        {
            Ref<GameObject> go = xk::New<GameObject>(xk::NewStringUtf8("TouchSimulation"));
            // Inactive while the component is put on, so that Instance() is already set when
            // SetActive(true) lets the component wake.
            go->SetActive(false);
            // Hidden and never saved.
            go->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
            Instance() = go->AddComponent<TouchSimulation>().get();
            go->SetActive(true);
        }
        // Needed for a component that exists but was turned off by Disable().
        Instance()->set_enabled(true);
    }

    void TouchSimulation::Disable()
    {
        if (Instance() != nullptr)
            Instance()->set_enabled(false);
    }

    void TouchSimulation::Destroy()
    {
        Disable();
        if (Instance() != nullptr)
        {
            Ref<GameObject> go = Instance()->get_gameObject();
            // Cleared before the object is destroyed, so that an Enable() straight afterwards
            // makes a new component and does not revive the one on its way out.
            Instance() = nullptr;
            Object::Destroy(Ref<Object>(go));
        }
    }

    void TouchSimulation::AddPointer(Pointer* pointer)
    {
        if (pointer == nullptr)
            throw ArgumentNullException("pointer");
        Native& own = native();
        // A pointer already known is skipped: a second entry would give it two sets of monitors
        // and two touches for a press.
        if (std::find(own.pointers.begin(), own.pointers.end(), pointer) != own.pointers.end())
            return;
        own.positions.push_back(Vector2{});
        own.pointers.push_back(pointer);
        // Raised before the monitors go on, since their loop ends at this count. With two pointers
        // present the third gets index 2, and the loop starting at 2 covers just that one.
        m_NumPointers = int32_t(own.pointers.size());
        InstallStateChangeMonitors(m_NumPointers - 1);
    }

    void TouchSimulation::RemovePointer(Pointer* pointer)
    {
        if (pointer == nullptr)
            throw ArgumentNullException("pointer");
        Native& own = native();
        const auto found = std::find(own.pointers.begin(), own.pointers.end(), pointer);
        if (found == own.pointers.end())
            return;
        const int32_t index = int32_t(found - own.pointers.begin());
        // Takes the monitors off this pointer and those behind it while the old indices still
        // hold, because the index is part of the number a monitor is removed by.
        UninstallStateChangeMonitors(index);
        for (size_t k = 0; k < own.touches.size(); ++k)
        {
            SimulatedTouch& slot = own.touches[k];
            // Free slots keep old indices, so the id has to be looked at as well as the pointer.
            if (slot.touchId == 0 || slot.pointerIndex != index)
                continue;
            TouchState touch;
            touch.touchId = slot.touchId;
            touch.SetPhase(TouchPhase::Canceled);
            // The touch is cancelled where the pointer was last seen, which is why the position is
            // erased after this loop.
            touch.position = own.positions[size_t(index)];
            InputManager& manager = own.EnabledManager();
            if (int32_t(k) == m_PrimaryTouchIndex && own.touchscreen->added())
            {
                manager.ChangeControlState(*own.touchscreen->primaryTouch, &touch, sizeof(touch), -1.0);
                m_PrimaryTouchIndex = -1;
            }
            if (own.touchscreen->added())
                manager.ChangeControlState(*own.touchscreen->touches()[int32_t(k)], &touch, sizeof(touch), -1.0);
            slot.touchId = 0;
            slot.pointerIndex = 0;
        }
        // With pointers A, B and C, removing B moves C from index 2 to 1 in both lists. The steps
        // below bring C's touches and monitors to 1 too.
        own.positions.erase(own.positions.begin() + index);
        own.pointers.erase(own.pointers.begin() + index);
        m_NumPointers = int32_t(own.pointers.size());
        // The touches of the pointers behind it follow them to their new indices: left at the
        // old ones, their moves and releases would never find them again (a touch held forever).
        for (SimulatedTouch& slot : own.touches)
            if (slot.touchId != 0 && slot.pointerIndex > index)
                --slot.pointerIndex;
        // The pointers behind it are watched under their new indices.
        if (index < m_NumPointers)
            InstallStateChangeMonitors(index);
    }

    // The monitor number holds the pointer's index in the low 32 bits and the button's in the high
    // 32. Button 1 of pointer 2 gives (1 << 32) | 2.
    void TouchSimulation::InstallStateChangeMonitors(int32_t startIndex)
    {
        Native& own = native();
        InputManager& manager = own.EnabledManager();
        for (int32_t i = startIndex; i < m_NumPointers; ++i)
        {
            Pointer& pointer = *own.pointers[size_t(i)];
            // Has the same number as the pointer's first button, whose index is 0.
            // OnControlStateChanged tells the two apart by the type of the control.
            manager.AddStateChangeMonitor(*pointer.position, *own.monitor, i);
            int64_t button = 0;
            for (ButtonControl* control : ButtonsOf(pointer))
                manager.AddStateChangeMonitor(*control, *own.monitor, (button++ << 32) | i);
        }
    }

    // Has to run before the pointer list or m_NumPointers changes, and must arrive at the same
    // numbers as the install did.
    void TouchSimulation::UninstallStateChangeMonitors(int32_t startIndex)
    {
        Native& own = native();
        InputManager& manager = own.EnabledManager();
        for (int32_t i = startIndex; i < m_NumPointers; ++i)
        {
            Pointer& pointer = *own.pointers[size_t(i)];
            manager.RemoveStateChangeMonitor(*pointer.position, *own.monitor, i);
            int64_t button = 0;
            for (ButtonControl* control : ButtonsOf(pointer))
                manager.RemoveStateChangeMonitor(*control, *own.monitor, (button++ << 32) | i);
        }
    }

    // A button that goes down begins a touch in a free slot, and its release ends that touch; a
    // changed position moves the touches its pointer is holding. The state written replaces the
    // old one whole, so start time, start position and tap count are read back and carried over.
    void TouchSimulation::OnControlStateChanged(InputControl& control, double time, void* eventPtr,
                                                int64_t monitorIndex)
    {
        Native& own = native();
        if (own.touchscreen == nullptr || !own.touchscreen->added())
            return;
        InputManager& manager = own.EnabledManager();
        const int32_t pointerIndex = int32_t(monitorIndex & 0xFFFFFFFF);
        const int32_t buttonIndex = int32_t(monitorIndex >> 32);
        const LowLevel::InputEventPtr event(eventPtr);
        // -1.0 is passed as the time when the change came without an event.
        const double internalTime = event.valid() ? event.internalTime() : -1.0;
        // A primary touch is written twice, first to the control for the primary touch and then to
        // its own slot.
        auto write = [&](int32_t slot, const TouchState& touch, bool primary)
        {
            if (primary)
                manager.ChangeControlState(*own.touchscreen->primaryTouch, &touch, sizeof(touch), internalTime, event);
            manager.ChangeControlState(*own.touchscreen->touches()[slot], &touch, sizeof(touch), internalTime, event);
        };
        if (auto* button = dynamic_cast<ButtonControl*>(&control))
        {
            if (button->isPressed())
            {
                const auto free = std::find_if(own.touches.begin(), own.touches.end(),
                                               [](const SimulatedTouch& t) { return t.touchId == 0; });
                // With all slots taken the press is dropped. Its release then finds no held touch
                // and is dropped as well.
                if (free == own.touches.end())
                    return;
                const int32_t slot = int32_t(free - own.touches.begin());
                *free = SimulatedTouch{pointerIndex, buttonIndex, ++m_LastTouchId};
                // The slot still shows the touch that last ended there, and its tap count is where
                // the new touch goes on counting.
                const TouchState current = own.touchscreen->touches()[slot]->ReadUnprocessedValue();
                TouchState touch;
                touch.touchId = m_LastTouchId;
                touch.position = own.positions[size_t(pointerIndex)];
                touch.SetPhase(TouchPhase::Began);
                touch.startTime = time;
                touch.startPosition = touch.position;
                touch.SetFlag(TouchFlags::PrimaryTouch, m_PrimaryTouchIndex == -1);
                touch.tapCount = current.tapCount;
                // Worked out before the index is set below; afterwards the comparison with -1
                // would be false.
                const bool primary = m_PrimaryTouchIndex == -1;
                if (primary)
                    m_PrimaryTouchIndex = slot;
                write(slot, touch, primary);
                return;
            }
            const auto held = std::find_if(own.touches.begin(), own.touches.end(),
                                           [&](const SimulatedTouch& t) {
                                               // The id is tested too, because an ended touch
                                               // leaves its indices in the slot, and an unused slot
                                               // looks like button 0 of pointer 0.
                                               return t.buttonIndex == buttonIndex && t.pointerIndex == pointerIndex &&
                                                      t.touchId != 0;
                                           });
            if (held == own.touches.end())
                return;
            const int32_t slot = int32_t(held - own.touches.begin());
            const TouchState current = own.touchscreen->touches()[slot]->ReadUnprocessedValue();
            const Vector2 position = own.positions[size_t(pointerIndex)];
            // Distances are compared squared, which spares a root: a release 3 across and 4 up
            // from the start gives 9 + 16 = 25. A tap has to pass both limits, and landing exactly
            // on one still counts.
            const float dx = position.x - current.startPosition.x, dy = position.y - current.startPosition.y;
            const bool tap = time - current.startTime <= Touchscreen::s_TapTime &&
                             dx * dx + dy * dy <= Touchscreen::s_TapRadiusSquared;
            TouchState touch;
            touch.touchId = held->touchId;
            touch.SetPhase(TouchPhase::Ended);
            touch.position = position;
            touch.tapCount = uint8_t(current.tapCount + (tap ? 1 : 0));
            touch.SetFlag(TouchFlags::Tap, tap);
            touch.startTime = current.startTime;
            touch.startPosition = current.startPosition;
            // Read before the index is cleared, so that the end also reaches the primary control.
            // Another touch still held is not promoted; the next press becomes primary.
            const bool primary = slot == m_PrimaryTouchIndex;
            if (primary)
                m_PrimaryTouchIndex = -1;
            write(slot, touch, primary);
            held->touchId = 0;
            return;
        }
        auto* vector = dynamic_cast<Vector2Control*>(&control);
        if (vector == nullptr)
            throw InvalidCastException("control '" + control.path() + "' is neither a button nor a position");
        const Vector2 position = vector->ReadValue();
        Vector2& last = own.positions[size_t(pointerIndex)];
        // Taken before the stored position is overwritten: from (10, 10) to (13, 14) the delta is
        // (3, 4).
        const Vector2 delta{position.x - last.x, position.y - last.y};
        last = position;
        // A pointer may hold several touches, one per pressed button, and they move together. With
        // none held the new position is just remembered, and the next press begins there.
        for (size_t k = 0; k < own.touches.size(); ++k)
        {
            if (own.touches[k].pointerIndex != pointerIndex || own.touches[k].touchId == 0)
                continue;
            const TouchState current = own.touchscreen->touches()[int32_t(k)]->ReadUnprocessedValue();
            TouchState touch;
            touch.touchId = own.touches[k].touchId;
            touch.SetPhase(TouchPhase::Moved);
            touch.position = position;
            touch.delta = delta;
            touch.SetFlag(TouchFlags::PrimaryTouch, int32_t(k) == m_PrimaryTouchIndex);
            touch.tapCount = current.tapCount;
            touch.startTime = current.startTime;
            touch.startPosition = current.startPosition;
            write(int32_t(k), touch, int32_t(k) == m_PrimaryTouchIndex);
        }
    }

    // Touchscreens are not taken as pointers, which keeps the simulated one from feeding its own
    // touches back in. If that device is removed from outside, the simulation turns itself off.
    void TouchSimulation::OnDeviceChange(InputDevice& device, int32_t change)
    {
        Native& own = native();
        auto* pointer = dynamic_cast<Pointer*>(&device);
        if (change == int32_t(InputDeviceChange::Removed))
        {
            if (&device == own.touchscreen)
                Disable();
            else if (pointer != nullptr)
                RemovePointer(pointer);
        }
        else if (change == int32_t(InputDeviceChange::Added) && pointer != nullptr &&
                 dynamic_cast<Touchscreen*>(&device) == nullptr)
            AddPointer(pointer);
    }

    void TouchSimulation::OnEnable()
    {
        Native& own = native();
        InputManager& manager = SimulationManager();
        // A touchscreen of another manager went with it.
        if (own.manager != &manager)
            own.touchscreen = nullptr;
        own.manager = &manager;
        // The touchscreen of that name is taken when there is one; the one removed at the last
        // disable comes back as itself, so those holding it see the touches again.
        if (own.touchscreen == nullptr)
        {
            // A device of that name that is not a touchscreen comes out of the cast as null, and a
            // new touchscreen is added.
            own.touchscreen = dynamic_cast<Touchscreen*>(manager.TryGetDevice(kTouchscreenName));
            if (own.touchscreen == nullptr)
                own.touchscreen = &manager.AddDevice<Touchscreen>(kTouchscreenName);
        }
        else if (!own.touchscreen->added())
            manager.AddDevice(*own.touchscreen);
        // Sized once, with one slot for each touch control of the touchscreen. OnDisable empties
        // the slots without changing their number.
        if (own.touches.empty())
            own.touches.resize(size_t(own.touchscreen->touches().Count()));
        const std::vector<InputDevice*> devices = manager.devices();
        for (InputDevice* device : devices)
            OnDeviceChange(*device, int32_t(InputDeviceChange::Added));
        // Added after the touchscreen and the pass over the present devices, so it reports later
        // changes. It captures this component and therefore has to come off in OnDisable.
        own.deviceListener = manager.AddDeviceChangeListener([this](InputDevice& device, InputDeviceChange change)
                                                             { OnDeviceChange(device, int32_t(change)); });
    }

    void TouchSimulation::OnDisable()
    {
        Native& own = native();
        // The manager it was enabled with, even while a newer one is current; none once that
        // one went (its devices and listeners went with it).
        InputManager* manager = InputManager::IsLive(own.manager) ? own.manager : nullptr;
        // The pointer to the device is kept, which is how OnEnable can add the same one again.
        if (manager != nullptr && own.touchscreen != nullptr && own.touchscreen->added())
            manager->RemoveDevice(*own.touchscreen);
        // Comes before the lists are cleared, since it walks the pointers up to m_NumPointers to
        // find their controls.
        if (manager != nullptr)
            UninstallStateChangeMonitors(0);
        own.pointers.clear();
        own.positions.clear();
        std::fill(own.touches.begin(), own.touches.end(), SimulatedTouch{});
        m_NumPointers = 0;
        // Ids begin at 1 again after the next enable.
        m_LastTouchId = 0;
        m_PrimaryTouchIndex = -1;
        if (manager != nullptr)
            manager->RemoveDeviceChangeListener(own.deviceListener);
        own.deviceListener = 0;
    }

    void TouchSimulation::OnDestroy()
    {
        // After Destroy() the instance may already be a newer component, which this one must not
        // clear.
        if (Instance() == this)
            Instance() = nullptr;
        // The monitor goes with the record.
        SimulationParts().Erase(this);
    }

    void TouchSimulation::Finalize()
    {
        // One that never woke heard no OnDestroy; its record must not pass to a new one made
        // at the same address.
        TouchSimulationParts::Forget(this);
    }
} // namespace KolviEngine::InputSystem::EnhancedTouch
