/*
 * Answers named axis, button and pointer requests by passing them from the static router calls to
 * whichever of two source objects is active. One source works on shared entries held in its own
 * tables, the other asks the current engine object afresh on each call. The entries call back into
 * the router as well, for the frame number they stamp and for their own removal, so router,
 * sources and entries all depend on one shared state object. Set the engine before the first
 * press, since frame stamps are compared with its counter.
 */
#include "app/auxiliary/virtualinput/InputRouter.h"

#include <cstdio>
#include <stdexcept>

namespace auxiliary
{
    namespace
    {
        // Stands in until the host sets the engine: frame 0, an idle device.
        class IdleInputEngine : public InputEngine
        {
          public:
            // With a counter fixed at 0, a press is stamped 0 and JustPushed compares 0 with 1, so
            // presses and releases are held but their one-frame tests stay false.
            int32_t FrameCount() override { return 0; }
            // The text goes in as an argument to "%s" rather than as the format, so a percent sign
            // in an entry's name prints as it is.
            void LogError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
            float GetAxis(const std::string&) override { return 0.0f; }
            float GetAxisRaw(const std::string&) override { return 0.0f; }
            bool GetButton(const std::string&) override { return false; }
            bool GetButtonDown(const std::string&) override { return false; }
            bool GetButtonUp(const std::string&) override { return false; }
            Vector3f MousePosition() override { return Vector3f::zero; }
        };

        // Both pointers start out aimed at members of the same object. A copy would still point
        // into the original, so the state is handed out by reference only.
        struct RouterState
        {
            IdleInputEngine idleEngine;
            InputEngine* engine = &idleEngine;
            VirtualInputSource virtualSource;
            DeviceInputSource deviceSource;
            InputSource* activeSource = &virtualSource;
        };

        // Made on first use.
        RouterState& Router()
        {
            // A function-local static is built on the first call, so code that runs during static
            // initialisation in another file can already use the router.
            static RouterState state;
            return state;
        }
    } // namespace

    // Removal goes by key in the source active now, which need not be the one the entry was
    // registered in. The table's pointer may be the last owner, so a caller that goes on using the
    // entry must hold its own shared_ptr.
    void SoftAxis::Drop()
    {
        InputRouter::DropAxis(key);
    }

    void SoftButton::Push()
    {
        // A control may push on every frame it is touched. Pushed at frames 10 and 11 without this
        // check, the stamp would move to 11 and JustPushed would be true again in frame 12.
        if (isDown)
            return;
        isDown = true;
        pushFrame = InputRouter::Engine().FrameCount();
    }

    // The push stamp is left alone, so a tap pushed and lifted within frame 10 reads in frame 11
    // as just pushed, just lifted and not held.
    void SoftButton::Lift()
    {
        isDown = false;
        liftFrame = InputRouter::Engine().FrameCount();
    }

    // Pushed in frame 10, this is false for the rest of frame 10, true all through frame 11 and
    // false from 12. Testing the following frame gives every reader the same answer, whether it
    // runs before or after the control within a frame.
    bool SoftButton::JustPushed() const
    {
        return InputRouter::Engine().FrameCount() == pushFrame + 1;
    }
    bool SoftButton::JustLifted() const
    {
        return InputRouter::Engine().FrameCount() == liftFrame + 1;
    }
    void SoftButton::Drop()
    {
        InputRouter::DropButton(key);
    }

    // The pieces are joined around the key, so the space that ends each prefix and the one that
    // starts the suffix are part of the message.
    const char* const InputSource::kDuplicateAxisPrefix = "There is already a virtual axis named ";
    const char* const InputSource::kDuplicateButtonPrefix = "There is already a virtual button named ";
    const char* const InputSource::kDuplicateSuffix = " registered.";
    const char* const DeviceInputSource::kDeviceRefusal =
        "The device input source reads the engine's input and cannot be set from script; use the virtual source";

    // The pointer must not be null, as its key is read at once. The check comes first because
    // emplace on a taken key would keep the old entry without a word.
    void InputSource::AddAxis(const std::shared_ptr<SoftAxis>& axis)
    {
        if (axisTable.count(axis->key))
        {
            InputRouter::Engine().LogError(kDuplicateAxisPrefix + axis->key + kDuplicateSuffix);
            return;
        }
        axisTable.emplace(axis->key, axis);
    }

    void InputSource::AddButton(const std::shared_ptr<SoftButton>& button)
    {
        if (buttonTable.count(button->key))
        {
            InputRouter::Engine().LogError(kDuplicateButtonPrefix + button->key + kDuplicateSuffix);
            return;
        }
        buttonTable.emplace(button->key, button);
    }

    // Gives null for a missing name and creates nothing, unlike a read through the virtual source.
    std::shared_ptr<SoftAxis> InputSource::FindAxis(const std::string& name) const
    {
        auto it = axisTable.find(name);
        return it == axisTable.end() ? nullptr : it->second;
    }

    // Registration goes through the router, so a new entry lands in the active source, the one
    // these calls are reached through.
    SoftAxis& VirtualInputSource::AxisOrNew(const std::string& name)
    {
        if (!HasAxis(name))
            InputRouter::AddAxis(std::make_shared<SoftAxis>(name));
        // The lookup is in this source's own table, so it relies on this source being the active
        // one. Had the new entry landed in the other table, at would throw std::out_of_range.
        return *axisTable.at(name);
    }

    SoftButton& VirtualInputSource::ButtonOrNew(const std::string& name)
    {
        if (!HasButton(name))
            InputRouter::AddButton(std::make_shared<SoftButton>(name));
        return *buttonTable.at(name);
    }

    // The raw flag is ignored: an entry holds a single level with no smoothing, so both kinds of
    // read give the same number.
    float VirtualInputSource::AxisValue(const std::string& name, bool)
    {
        return AxisOrNew(name).Current();
    }
    bool VirtualInputSource::ButtonIsDown(const std::string& name)
    {
        return ButtonOrNew(name).IsDown();
    }
    bool VirtualInputSource::ButtonJustPushed(const std::string& name)
    {
        return ButtonOrNew(name).JustPushed();
    }
    bool VirtualInputSource::ButtonJustLifted(const std::string& name)
    {
        return ButtonOrNew(name).JustLifted();
    }
    void VirtualInputSource::PushButton(const std::string& name)
    {
        ButtonOrNew(name).Push();
    }
    // Lifting a name not seen before creates the button and stamps it, so it reads as just lifted
    // in the next frame though it was never pushed.
    void VirtualInputSource::LiftButton(const std::string& name)
    {
        ButtonOrNew(name).Lift();
    }
    // Replaces the level instead of adding to it: an axis at -1 goes straight to 1.
    void VirtualInputSource::AxisToPositive(const std::string& name)
    {
        AxisOrNew(name).Feed(1.0f);
    }
    void VirtualInputSource::AxisToNegative(const std::string& name)
    {
        AxisOrNew(name).Feed(-1.0f);
    }
    // The entry stays registered at level 0; only dropping it takes the name out of the table.
    void VirtualInputSource::AxisToZero(const std::string& name)
    {
        AxisOrNew(name).Feed(0.0f);
    }
    void VirtualInputSource::FeedAxis(const std::string& name, float value)
    {
        AxisOrNew(name).Feed(value);
    }

    // The tables play no part here. An entry registered while this source is active has no effect
    // on what these reads return.
    float DeviceInputSource::AxisValue(const std::string& name, bool raw)
    {
        return raw ? InputRouter::Engine().GetAxisRaw(name) : InputRouter::Engine().GetAxis(name);
    }
    bool DeviceInputSource::ButtonIsDown(const std::string& name)
    {
        return InputRouter::Engine().GetButton(name);
    }
    bool DeviceInputSource::ButtonJustPushed(const std::string& name)
    {
        return InputRouter::Engine().GetButtonDown(name);
    }
    bool DeviceInputSource::ButtonJustLifted(const std::string& name)
    {
        return InputRouter::Engine().GetButtonUp(name);
    }
    // This and the five feeding calls below throw, so a control still running after a switch to
    // Passthrough must be ready for the exception.
    void DeviceInputSource::PushButton(const std::string&)
    {
        throw std::runtime_error(kDeviceRefusal);
    }
    void DeviceInputSource::LiftButton(const std::string&)
    {
        throw std::runtime_error(kDeviceRefusal);
    }
    void DeviceInputSource::AxisToPositive(const std::string&)
    {
        throw std::runtime_error(kDeviceRefusal);
    }
    void DeviceInputSource::AxisToNegative(const std::string&)
    {
        throw std::runtime_error(kDeviceRefusal);
    }
    void DeviceInputSource::AxisToZero(const std::string&)
    {
        throw std::runtime_error(kDeviceRefusal);
    }
    void DeviceInputSource::FeedAxis(const std::string&, float)
    {
        throw std::runtime_error(kDeviceRefusal);
    }
    Vector3f DeviceInputSource::PointerPosition()
    {
        return InputRouter::Engine().MousePosition();
    }

    // The pointer is kept but not owned, so the engine must outlive its use here or be replaced
    // first. Passing null goes back to the idle engine, which keeps Engine() from ever
    // dereferencing null.
    void InputRouter::SetEngine(InputEngine* engine)
    {
        RouterState& router = Router();
        router.engine = engine ? engine : &router.idleEngine;
    }

    InputEngine& InputRouter::Engine()
    {
        return *Router().engine;
    }

    InputSource& InputRouter::Active()
    {
        return *Router().activeSource;
    }

    // Both sources live as long as the router and only the pointer moves. An axis fed 0.5 before a
    // switch to Passthrough reads 0.5 again after switching back.
    void InputRouter::UseSource(InputSourceMode mode)
    {
        RouterState& router = Router();
        if (mode == InputSourceMode::Virtual)
            router.activeSource = &router.virtualSource;
        else if (mode == InputSourceMode::Passthrough)
            router.activeSource = &router.deviceSource;
    }

    // Worked out from the pointer instead of stored beside it, so the mode cannot disagree with
    // the source in use.
    InputSourceMode InputRouter::ActiveMode()
    {
        RouterState& router = Router();
        return router.activeSource == &router.virtualSource ? InputSourceMode::Virtual : InputSourceMode::Passthrough;
    }

    // Looks only at registered entries and creates none. With the device source active, an axis
    // known just to the engine gives false here although it can be read.
    bool InputRouter::HasAxis(const std::string& name)
    {
        return Active().HasAxis(name);
    }
    bool InputRouter::HasButton(const std::string& name)
    {
        return Active().HasButton(name);
    }
    void InputRouter::AddAxis(const std::shared_ptr<SoftAxis>& axis)
    {
        Active().AddAxis(axis);
    }
    void InputRouter::AddButton(const std::shared_ptr<SoftButton>& button)
    {
        Active().AddButton(button);
    }

    // A name that is not empty but not registered is passed over quietly, because erasing a
    // missing key does nothing.
    void InputRouter::DropAxis(const std::string& name)
    {
        if (name.empty())
            throw std::invalid_argument("name");
        Active().DropAxis(name);
    }

    void InputRouter::DropButton(const std::string& name)
    {
        // The table's own refusal of an absent key.
        if (name.empty())
            throw std::invalid_argument("key");
        Active().DropButton(name);
    }

    // The returned pointer shares ownership, so the entry outlives its removal from the table, but
    // feeding it then no longer reaches those who read by name.
    std::shared_ptr<SoftAxis> InputRouter::FindAxis(const std::string& name)
    {
        return Active().FindAxis(name);
    }
    float InputRouter::AxisValue(const std::string& name)
    {
        return Active().AxisValue(name, false);
    }
    float InputRouter::AxisValueRaw(const std::string& name)
    {
        return Active().AxisValue(name, true);
    }
    bool InputRouter::ButtonIsDown(const std::string& name)
    {
        return Active().ButtonIsDown(name);
    }
    bool InputRouter::ButtonJustPushed(const std::string& name)
    {
        return Active().ButtonJustPushed(name);
    }
    bool InputRouter::ButtonJustLifted(const std::string& name)
    {
        return Active().ButtonJustLifted(name);
    }
    void InputRouter::PushButton(const std::string& name)
    {
        Active().PushButton(name);
    }
    void InputRouter::LiftButton(const std::string& name)
    {
        Active().LiftButton(name);
    }
    void InputRouter::AxisToPositive(const std::string& name)
    {
        Active().AxisToPositive(name);
    }
    void InputRouter::AxisToNegative(const std::string& name)
    {
        Active().AxisToNegative(name);
    }
    void InputRouter::AxisToZero(const std::string& name)
    {
        Active().AxisToZero(name);
    }
    void InputRouter::FeedAxis(const std::string& name, float value)
    {
        Active().FeedAxis(name, value);
    }
    Vector3f InputRouter::PointerPosition()
    {
        return Active().PointerPosition();
    }
    // Each source stores its own pointer position, so a value set before a switch is not seen
    // after it. The device source accepts these three setters without throwing, yet its
    // PointerPosition still returns the engine's mouse position.
    void InputRouter::SetPointerX(float v)
    {
        Active().SetPointerX(v);
    }
    void InputRouter::SetPointerY(float v)
    {
        Active().SetPointerY(v);
    }
    void InputRouter::SetPointerZ(float v)
    {
        Active().SetPointerZ(v);
    }
} // namespace auxiliary
