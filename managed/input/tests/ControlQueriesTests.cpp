/*
 * Checks the queries that work on any control: finding ancestors, telling pressed, actuated and
 * default state apart, and reading or writing values in live state and in raw events. Most tests
 * use a four-byte probe device, so each expected value can be worked out from the bytes that were
 * sent. State gets in by building an event in a buffer and passing it to the manager's Update;
 * other tests keep the event and hand it straight to the query.
 */
#include "input/Controls/InputControlExtensions.h"
#include "input/Devices/InputManager.h"

#include <gtest/gtest.h>

#include <any>
#include <cstring>
#include <vector>

namespace input_control_queries_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::InputControlExtensions;
    using LowLevel::InputEvent;
    using LowLevel::InputEventBuffer;
    using Utilities::FourCC;

    // A device of four bytes: a noisy bit, a quiet bit, an axis byte and an integer byte.
    constexpr const char* kProbeLayout = R"J({"name":"Probe","format":"PROB","controls":[
        {"name":"noisyBit","layout":"Button","offset":0,"bit":0,"noisy":true},
        {"name":"quietBit","layout":"Button","offset":0,"bit":1},
        {"name":"axis","layout":"Axis","offset":1,"format":"BYTE","minValue":"0","maxValue":"1"},
        {"name":"count","layout":"Integer","offset":2,"format":"BYTE"},
        {"name":"pad","layout":"Integer","offset":3,"format":"BYTE"}]})J";
    // The same four characters as the format in the layout; the events below carry this code to
    // say which state they hold.
    const FourCC kProbe('P', 'R', 'O', 'B');

    // Keeps a manager together with its one probe device. The device belongs to the manager, so
    // the pointer here is only borrowed.
    struct Probe
    {
        InputManager manager;
        InputDevice* device = nullptr;
        Probe()
        {
            // The layout has to be registered first, because the device is created from it by name
            // on the next line.
            manager.layouts().RegisterLayout(kProbeLayout);
            device = &manager.AddDevice("Probe");
        }
        InputControl& operator[](const char* path) { return device->GetChildControl(path); }
        // A state event of the whole device, or a delta of `size` bytes at `offset`.
        InputEvent* Event(InputEventBuffer& buffer, const std::vector<uint8_t>& bytes, int32_t offset = -1)
        {
            // The default of -1 asks for a full state event. An offset of 0 is a valid delta that
            // starts at the first byte.
            const bool delta = offset >= 0;
            const uint32_t header =
                delta ? LowLevel::DeltaStateEvent::kDeltaOffset : LowLevel::StateEvent::kStateOffset;
            InputEvent* event = buffer.AllocateEvent(header + uint32_t(bytes.size()));
            *event = InputEvent::Make(delta ? LowLevel::DeltaStateEvent::Type : LowLevel::StateEvent::Type,
                                      header + uint32_t(bytes.size()), device->deviceId(), 1.0);
            // The fields behind the common header are written by byte position: the format code at
            // 20, then for a delta the offset at 24. The state bytes follow where the header of
            // that event type ends. The offset is skipped for a full state event, which has no
            // such field.
            auto* raw = reinterpret_cast<uint8_t*>(event);
            std::memcpy(raw + 20, &kProbe, 4);
            if (delta)
                std::memcpy(raw + 24, &offset, 4);
            std::memcpy(raw + header, bytes.data(), bytes.size());
            return event;
        }
        // Makes the bytes the current state of the device by running an update. Pass four bytes,
        // in layout order: the two bits, axis, count, pad.
        void Apply(const std::vector<uint8_t>& bytes)
        {
            InputEventBuffer buffer;
            Event(buffer, bytes);
            manager.Update(InputUpdateType::Dynamic, buffer);
        }
    };

    TEST(ControlQueries, AnAncestorOfAClassIsTheControlItselfOrTheNearestAbove)
    {
        using InputControlExtensions::FindAncestorOfType;
        InputManager manager;
        // The cast to a reference throws if the layout produced another class, so the member
        // access below cannot run on a wrong type.
        auto& screen = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        InputControl* x = screen.primaryTouch->position->x;
        struct Row
        {
            const char* what;
            const InputControl* found;
            const InputControl* expected;
        };
        // The search starts with the control itself and climbs to the device. From x it meets
        // position first and then the touch, so the class asked for decides which of them is
        // returned.
        const Row rows[] = {
            {"a touch above a part of it", FindAncestorOfType<TouchControl>(x), screen.primaryTouch},
            {"the control itself", FindAncestorOfType<TouchControl>(screen.primaryTouch), screen.primaryTouch},
            {"the nearest of two", FindAncestorOfType<Vector2Control>(x), screen.primaryTouch->position},
            {"the device at the root", FindAncestorOfType<InputDevice>(x), &screen},
            {"none above the device", FindAncestorOfType<TouchControl>(&screen), nullptr},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            EXPECT_EQ(row.found, row.expected);
        }
        EXPECT_THROW(FindAncestorOfType<TouchControl>(nullptr), ArgumentNullException);
    }

    // What a debugger shows of a control: its layout and path, and its value while its
    // device is added and the value reads.
    TEST(ControlQueries, TheDebuggingTextShowsTheValueWhileTheDeviceIsAdded)
    {
        Probe probe;
        // 0x02 sets bit 1, which is quietBit, and leaves noisyBit at 0. The 7 is byte 2, the
        // count.
        probe.Apply({0x02, 0, 7, 0});
        EXPECT_EQ(probe["count"].ToString(), "Integer:/Probe/count");
        EXPECT_EQ(probe["count"].DebuggerDisplay(), "Integer:/Probe/count=7");
        EXPECT_EQ(probe["quietBit"].DebuggerDisplay(), "Button:/Probe/quietBit=1");
        // Looked up while the device is still added, then used after the removal, when only the
        // value disappears from the text and the path remains.
        InputControl& count = probe["count"];
        probe.manager.RemoveDevice(*probe.device);
        EXPECT_EQ(count.DebuggerDisplay(), "Integer:/Probe/count") << "a removed device has no state to read";
    }

    TEST(ControlQueries, PressedActuatedAndDefaultFollowTheState)
    {
        Probe probe;
        EXPECT_FALSE(IsActuated(probe["axis"])) << "at its default";
        EXPECT_FALSE(IsPressed(probe["quietBit"]));
        // The axis maps 0..255 to 0..1, so 102 / 255 gives 0.4.
        probe.Apply({0x03, 102, 7, 0}); // both bits, axis 0.4, count 7
        EXPECT_TRUE(IsPressed(probe["quietBit"]));
        EXPECT_FALSE(IsPressed(probe["axis"])) << "0.4 is below the global press point 0.5";
        // Reaching the press point is enough; the value does not have to exceed it.
        EXPECT_TRUE(IsPressed(probe["axis"], 0.4f));
        // Only a press point of about 0 falls back to the default; a tiny one is kept.
        EXPECT_TRUE(IsPressed(probe["axis"], 5e-7f));
        // A press point of 0 is taken as not given, so the default of 0.5 applies and 0.4 is not
        // pressed.
        EXPECT_FALSE(IsPressed(probe["axis"], 0.0f));
        EXPECT_TRUE(IsActuated(probe["axis"], 5e-7f));
        EXPECT_TRUE(IsActuated(probe["axis"]));
        EXPECT_TRUE(IsActuated(probe["count"])) << "no magnitude, not at default";
        // This byte was sent as 0 and still equals the default, so an integer control is actuated
        // only once its state differs.
        EXPECT_FALSE(IsActuated(probe["pad"]));
        // Under the noise mask the noisy bit's change does not count; the quiet bit's does.
        EXPECT_FALSE(CheckStateIsAtDefault(probe["noisyBit"]));
        // The noisy bit is masked out of the comparison, so its change from 0 to 1 goes unseen
        // here, while the plain check above sees it.
        EXPECT_TRUE(CheckStateIsAtDefaultIgnoringNoise(probe["noisyBit"]));
        EXPECT_FALSE(CheckStateIsAtDefault(probe["quietBit"]));
        EXPECT_FALSE(CheckStateIsAtDefaultIgnoringNoise(probe["quietBit"]));
        // For the device as a whole, the quiet bit, axis and count have changed too, and these
        // remain visible under the mask.
        EXPECT_FALSE(CheckStateIsAtDefaultIgnoringNoise(*probe.device));
        // Writing the current value into the default state makes it the default.
        WriteValueIntoState(probe["count"], const_cast<void*>(probe["count"].defaultStatePtr()));
        // Current and default state now both hold 7. Being at default is a comparison with the
        // stored default state, not with zero.
        EXPECT_TRUE(CheckStateIsAtDefault(probe["count"]));
        EXPECT_THROW(CheckStateIsAtDefault(probe["count"], nullptr), ArgumentNullException);
    }

    // The count is byte 2 and the axis byte 1 of the device. The full event covers both, while the
    // one-byte deltas at 3, 2 and 0 start after the count, cover it exactly, or end before the
    // axis. A query returns null for a delta that does not hold the control.
    TEST(ControlQueries, EventsGiveAControlsStateOnlyWhenTheyHoldAllOfIt)
    {
        Probe probe;
        InputEventBuffer buffer;
        InputEvent* whole = probe.Event(buffer, {0, 200, 9, 0});
        InputEvent* after = probe.Event(buffer, {5}, 3);
        InputEvent* covering = probe.Event(buffer, {9}, 2);
        InputEvent* early = probe.Event(buffer, {1}, 0);
        EXPECT_NE(GetStatePtrFromStateEvent(probe["count"], whole), nullptr);
        EXPECT_EQ(GetStatePtrFromStateEvent(probe["count"], after), nullptr) << "starts after the control";
        EXPECT_EQ(GetStatePtrFromStateEvent(probe["axis"], early), nullptr) << "ends before the control";
        ASSERT_NE(GetStatePtrFromStateEvent(probe["count"], covering), nullptr);
        auto& count = dynamic_cast<IntegerControl&>(probe["count"]);
        // Read through the control, because the payload is a single byte while the control lies at
        // byte 2 of the device. The returned pointer has to account for that difference.
        EXPECT_EQ(count.ReadValueFromState(GetStatePtrFromStateEvent(count, covering)), 9);
        EXPECT_TRUE(HasValueChangeInEvent(count, whole));
        // The delta has no state for the count, and this raises instead of answering false.
        // Callers need to know that the event covers the control before they ask.
        EXPECT_THROW(HasValueChangeInEvent(count, after), ArgumentNullException);
        const LowLevel::TextEvent text = LowLevel::TextEvent::Create(probe.device->deviceId(), U'x', 1.0);
        // A text event carries no device state at all, which is an error of the caller and not an
        // ordinary null result.
        EXPECT_THROW(GetStatePtrFromStateEvent(count, const_cast<InputEvent*>(&text.baseEvent)), ArgumentException);
        EXPECT_THROW(GetStatePtrFromStateEvent(count, LowLevel::InputEventPtr()), ArgumentNullException);

        // Accumulating adds the current value to the event's.
        auto& axis = dynamic_cast<AxisControl&>(probe["axis"]);
        // Gives the axis a current value of 10 / 255. The event holds 200 / 255, so accumulating
        // should leave about 210 / 255 in it.
        probe.Apply({0, 10, 0, 0});
        uint8_t* eventState = GetStatePtrFromStateEvent(axis, whole);
        const float before = axis.stateBlock().ReadFloat(eventState);
        AccumulateValueInEvent(axis, axis.currentStatePtr(), whole);
        // eventState points into the event, so this reads the sum just written. The state is one
        // byte, so rounding may cost up to one step of 1 / 255.
        EXPECT_NEAR(axis.stateBlock().ReadFloat(eventState), before + axis.ReadUnprocessedValue(), 1.0f / 255.0f);
    }

    // Deltas add up as stored, so an axis that doubles what it reads doubles the sum once.
    TEST(ControlQueries, AccumulatedDeltasOfAScaledAxisAreScaledOnce)
    {
        InputManager manager;
        manager.layouts().RegisterLayout(R"J({"name":"DeltaProbe","format":"DLTP","controls":[
            {"name":"delta","layout":"Axis","offset":0,"format":"FLT","parameters":"scale,scaleFactor=2"}]})J");
        InputDevice& device = manager.AddDevice("DeltaProbe");
        auto& delta = device.GetChildControl<AxisControl>("delta");
        const FourCC format('D', 'L', 'T', 'P');
        // Only writes a state event into the buffer and returns it. Nothing reaches the device
        // until the buffer is passed to Update.
        const auto send = [&](InputEventBuffer& buffer, float value)
        {
            // The state is a single float, hence four bytes after the header.
            const uint32_t size = LowLevel::StateEvent::kStateOffset + 4;
            InputEvent* event = buffer.AllocateEvent(size);
            *event = InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), 1.0);
            auto* raw = reinterpret_cast<uint8_t*>(event);
            std::memcpy(raw + 20, &format, 4);
            std::memcpy(raw + LowLevel::StateEvent::kStateOffset, &value, 4);
            return event;
        };
        InputEventBuffer first;
        send(first, 1.0f);
        manager.Update(InputUpdateType::Dynamic, first);
        // The state stores 1, and the factor of 2 is applied on reading.
        ASSERT_FLOAT_EQ(delta.ReadValue(), 2.0f);
        InputEventBuffer second;
        InputEvent* event = send(second, 3.0f);
        // Adds the stored 1 to the stored 3. Adding the scaled value 2 instead would store 5 and
        // read back as 10.
        AccumulateValueInEvent(delta, delta.currentStatePtr(), event);
        EXPECT_FLOAT_EQ(delta.stateBlock().ReadFloat(GetStatePtrFromStateEvent(delta, event)), 4.0f);
        EXPECT_FLOAT_EQ(delta.ReadValueFromState(GetStatePtrFromStateEvent(delta, event)), 8.0f)
            << "(1 + 3) doubled once";
    }

    TEST(ControlQueries, ValuesAreReadAsObjectsAndWrittenFromObjectsIntoEvents)
    {
        Probe probe;
        probe.Apply({0, 255, 9, 0});
        auto& count = dynamic_cast<IntegerControl&>(probe["count"]);
        // any_cast throws unless the object holds exactly this type, so these lines check the type
        // as well as the value.
        EXPECT_EQ(std::any_cast<int32_t>(ReadValueAsObject(count)), 9);
        EXPECT_EQ(std::any_cast<int32_t>(ReadDefaultValueAsObject(count)), 0);
        EXPECT_FLOAT_EQ(std::any_cast<float>(ReadValueAsObject(probe["axis"])), 1.0f);

        InputEventBuffer buffer;
        InputEvent* whole = probe.Event(buffer, {0, 0, 0, 0});
        InputEvent* after = probe.Event(buffer, {5}, 3);
        struct Row
        {
            const char* what;
            InputEvent* event;
            std::any value;
            std::vector<uint8_t> bytes; // the event's state afterwards
        };
        // The first two rows write to the same event in turn, so the 12 is replaced by 3,
        // converted from a double. The delta in the last row holds only byte 3, so there is no
        // place for the count: the write is skipped without an error and the 5 stays.
        const Row rows[] = {
            {"an integer", whole, std::any(int32_t(12)), {0, 0, 12, 0}},
            {"a number of another type", whole, std::any(3.0), {0, 0, 3, 0}},
            {"an event without the control", after, std::any(int32_t(12)), {5}},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            WriteValueFromObjectIntoEvent(count, row.event, row.value);
            // The state bytes begin at a different offset in a delta than in a full state event.
            const auto* state =
                reinterpret_cast<const uint8_t*>(row.event) +
                (row.event == after ? LowLevel::DeltaStateEvent::kDeltaOffset : LowLevel::StateEvent::kStateOffset);
            EXPECT_EQ(std::vector<uint8_t>(state, state + row.bytes.size()), row.bytes);
        }
        // An empty value is rejected, as is a missing event; only an event that lacks the control
        // is passed over quietly.
        EXPECT_THROW(WriteValueFromObjectIntoEvent(count, whole, std::any()), ArgumentNullException);
        EXPECT_THROW(WriteValueFromObjectIntoEvent(count, LowLevel::InputEventPtr(), std::any(1)),
                     ArgumentNullException);
    }

    TEST(ControlQueries, CopyStateCopiesNoMoreThanTheDevice)
    {
        Probe probe;
        probe.Apply({1, 2, 3, 4});
        // The buffer is larger than the device's four bytes and filled with a marker, so a copy
        // that ran too far would overwrite it at index 4.
        std::vector<uint8_t> buffer(16, 0xEE);
        EXPECT_EQ(CopyState(*probe.device, buffer.data(), int64_t(buffer.size())), 4u);
        EXPECT_EQ(buffer[3], 4);
        EXPECT_EQ(buffer[4], 0xEE);
        // A buffer with no room for the state raises instead of returning a copy of zero bytes.
        EXPECT_THROW(CopyState(*probe.device, buffer.data(), 0), ArgumentException);
    }
} // namespace input_control_queries_tests
