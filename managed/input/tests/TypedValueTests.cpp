// The typed layers under controls and composites: a control's processor chain and its boxed,
// buffer and state forms of one value type; a composite's buffer and boxed reads from its
// typed one; an action's value boxed, processors included.
#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Controls/InputControlExtensions.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/NameAndParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace typed_value_tests
{
    using namespace KolviEngine::InputSystem;

    // An axis over a float and a two-axis value over two more, with room after them.
    constexpr const char* kProbeLayout = R"J({"name":"TypedProbe","format":"TYPR","controls":[
        {"name":"axis","layout":"Axis","offset":0,"format":"FLT"},
        {"name":"scaled","layout":"Axis","offset":4,"format":"FLT","processors":"scale(factor=2),clamp(min=0,max=3)",
         "defaultState":"0.5"},
        {"name":"pair","layout":"Vector2","offset":8,"format":"VEC2"}]})J";

    // Shared setup for tests of the layout above: one device built from it, raw pointers to its
    // three controls and a byte block holding its state. Bytes 0, 4 and 8 of the block belong to
    // axis, scaled and pair, so a test can place a float there and read it through the control
    // without any event.
    struct Probe
    {
        InputManager manager;
        InputDevice* device = nullptr;
        AxisControl* axis = nullptr;
        AxisControl* scaled = nullptr;
        Vector2Control* pair = nullptr;
        std::vector<uint8_t> state;
        Probe()
        {
            // The layout has to be registered first, because AddDevice finds it by name.
            manager.layouts().RegisterLayout(kProbeLayout);
            device = &manager.AddDevice("TypedProbe");
            axis = &device->GetChildControl<AxisControl>("axis");
            scaled = &device->GetChildControl<AxisControl>("scaled");
            pair = &device->GetChildControl<Vector2Control>("pair");
            // The size comes from the device, not from the sixteen bytes the three controls take,
            // since a read of the whole device returns the aligned size. The zeros make a control
            // that no test has written read as raw 0.
            state.assign(device->stateBlock().alignedSizeInBytes(), 0);
        }
        // A state laid out as the device's with the floats at their offsets.
        void* With(uint32_t offset, float value)
        {
            // Four bytes change and the rest stay, so values from earlier calls remain: With(4,
            // 2.0f) followed by With(0, 0.25f) leaves both floats in the block.
            std::memcpy(state.data() + offset, &value, sizeof(value));
            // Controls add their absolute offset, the device's part included, to the pointer they
            // get. Taking the device's byteOffset off cancels that part: with a device at 32,
            // scaled would read at pointer + 36, which is state[4].
            return state.data() - device->stateBlock().byteOffset;
        }
    };

    // An axis scales, clamps, normalises and inverts in that order, with the layouts' parameter
    // texts; its magnitude reads the value against its range, -1 without one.
    TEST(TypedValues, AnAxisPreprocessesInOrderAndMeasuresItsMagnitudeAgainstItsRange)
    {
        struct Row
        {
            const char* parameters;
            float raw, value;
        };
        // Several rows depend on the order of the steps. Scaling 2 by 2 gives 4, which the clamp
        // to 0..3 cuts to 3; clamping first would leave 4. With invert, 0.5 is clamped to 0 by the
        // range -1..0 and then negated; inverting first would give -0.5. With clamp=3 a value
        // outside the range turns into clampConstant, so 2 becomes 0.5 while 0.3 stays.
        const Row rows[] = {
            {"clamp=2,clampMin=0,clampMax=1", -0.5f, 0.0f},
            {"clamp=2,clampMin=-1,clampMax=0,invert", 0.5f, 0.0f},
            {"clamp=2,clampMin=-1,clampMax=0,invert", -0.5f, 0.5f},
            {"clamp=3,clampMin=0,clampMax=1,clampConstant=0.5", 2.0f, 0.5f},
            {"clamp=3,clampMin=0,clampMax=1,clampConstant=0.5", 0.3f, 0.3f},
            {"normalize,normalizeMin=0,normalizeMax=255,normalizeZero=128", 255.0f, 1.0f},
            {"normalize,normalizeMin=0,normalizeMax=255,normalizeZero=128", 0.0f, -1.0f},
            {"normalize,normalizeMin=0,normalizeMax=255,normalizeZero=0", 0.0f, 0.0f},
            {"scale,scaleFactor=2,clamp=1,clampMin=0,clampMax=3", 2.0f, 3.0f},
        };
        // Normalising measures from normalizeZero. With 128 as the zero of 0..255, raw 255 gives
        // (255 - 128) / 127 = 1 and raw 0 gives -1; with the zero at the lower end, raw 0 stays 0.
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.parameters) + " on " + std::to_string(row.raw));
            // A new control for each row, since parameters set on a control stay on it and would
            // leak into the next row.
            AxisControl axis;
            // A name without a value, such as normalize or invert, has to arrive as a flag that is
            // set; otherwise the first normalize row would give back 255 instead of 1.
            for (const Utilities::NamedValue& parameter : Utilities::NamedValue::ParseMultiple(row.parameters))
                axis.SetParameter(parameter.name, parameter.value);
            EXPECT_FLOAT_EQ(axis.Preprocess(row.raw), row.value);
        }
        EXPECT_EQ(AxisControl().MagnitudeOfValue(0.5f), -1.0f) << "no range";

        InputManager manager;
        // The cast is to a reference, so a layout that builds some other class throws here and no
        // null pointer reaches the checks.
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // On a range of -1..1 the sign is dropped and the distance from 0 is what counts. A value
        // past the end, like the 1.5 below, is held at 1.
        EXPECT_FLOAT_EQ(pad.leftStick->x->MagnitudeOfValue(-0.25f), 0.25f) << "range -1..1";
        EXPECT_FLOAT_EQ(pad.leftStick->x->MagnitudeOfValue(1.5f), 1.0f);
        EXPECT_FLOAT_EQ(pad.buttonSouth->MagnitudeOfValue(0.5f), 0.5f) << "a button's range 0..1";

        ButtonControl& south = *pad.buttonSouth;
        // A value equal to the press point is already pressed; the same holds for the global
        // default of 0.7 below.
        south.pressPoint = 0.4f;
        EXPECT_TRUE(south.IsValueConsideredPressed(0.4f));
        south.pressPoint = -1.0f;
        // The default press point is static and shared by the buttons that set none of their own.
        // It is saved here and put back at the end, or later tests would see 0.7.
        const float global = ButtonControl::globalDefaultButtonPressPoint;
        ButtonControl::globalDefaultButtonPressPoint = 0.7f;
        EXPECT_FALSE(south.IsValueConsideredPressed(0.6f)) << "a negative press point is not set";
        EXPECT_TRUE(south.IsValueConsideredPressed(0.7f));
        ButtonControl::globalDefaultButtonPressPoint = global;
    }

    // A discrete button over a 4-bit hat: a range that wraps around presses from minValue up to
    // wrapAtValue and from 0 up to maxValue, never at nullValue; a wrap value left at nullValue
    // becomes minValue at the first read, in the field itself.
    TEST(TypedValues, ADiscreteButtonPressesInsideItsRangeAndAWrappingRangeFixesItsWrapValue)
    {
        InputManager manager;
        // The three buttons lie over the same four bits, so one state byte drives them all and
        // their answers differ through their parameters alone.
        manager.layouts().RegisterLayout(R"J({"name":"HatProbe","format":"HATP","controls":[
            {"name":"hat","layout":"DiscreteButton","offset":0,"bit":0,"sizeInBits":4,"format":"BIT",
             "parameters":"minValue=7,maxValue=1,wrapAtValue=7,nullValue=8"},
            {"name":"plain","layout":"DiscreteButton","offset":0,"bit":0,"sizeInBits":4,"format":"BIT",
             "parameters":"minValue=7,maxValue=1"},
            {"name":"range","layout":"DiscreteButton","offset":0,"bit":0,"sizeInBits":4,"format":"BIT",
             "parameters":"minValue=2,maxValue=4"}]})J");
        InputDevice& device = manager.AddDevice("HatProbe");
        auto& hat = device.GetChildControl<DiscreteButtonControl>("hat");
        auto& plain = device.GetChildControl<DiscreteButtonControl>("plain");
        auto& range = device.GetChildControl<DiscreteButtonControl>("range");
        std::vector<uint8_t> state(device.stateBlock().alignedSizeInBytes(), 0);
        // Puts a hat value into the first byte and reads one button from it, shifting the pointer
        // as Probe does. The control is const here, yet the first read of plain changes its
        // wrapAtValue, so that field has to be writable from a const read.
        const auto read = [&](const DiscreteButtonControl& control, uint8_t n)
        {
            state[0] = n;
            return control.ReadUnprocessedValueFromState(state.data() - device.stateBlock().byteOffset);
        };
        // This has to run before any read of plain: the field still has its starting 0, the same
        // as the nullValue the layout leaves unset, and the first read replaces it.
        EXPECT_EQ(plain.wrapAtValue, 0);
        EXPECT_EQ(read(plain, 7), 1.0f);
        EXPECT_EQ(plain.wrapAtValue, 7) << "fixed at the first read";
        struct Row
        {
            uint8_t n;
            float hat, plain, range;
        };
        // Value 0 tells hat and plain apart: hat is pressed because 0 lies in the wrapped part
        // 0..1, while for plain 0 is the nullValue. At 8 hat meets its own nullValue, and plain is
        // past its wrap value 7. Values 2 and 4 show that both ends of a plain range count as
        // inside.
        const Row rows[] = {
            {7, 1, 1, 0}, {0, 1, 0, 0}, {1, 1, 1, 0}, {8, 0, 0, 0}, {4, 0, 0, 1}, {2, 0, 0, 1}, {5, 0, 0, 0},
        };
        for (const Row& row : rows)
        {
            EXPECT_EQ(read(hat, row.n), row.hat) << "hat at " << int(row.n);
            EXPECT_EQ(read(plain, row.n), row.plain) << "plain at " << int(row.n);
            EXPECT_EQ(read(range, row.n), row.range) << "range at " << int(row.n);
        }
        // A wrap value given by the layout is left alone by the reads.
        EXPECT_EQ(hat.wrapAtValue, 7);
        EXPECT_THROW(hat.WriteValueIntoState(1.0f, state.data()), NotImplementedException);
    }

    // A dpad's vector from its four buttons (diagonals shortened to 0.707107, opposites
    // cancelling), its axes' components of it, and the touch phase tests.
    TEST(TypedValues, DpadVectorsAndTouchPhaseTests)
    {
        struct Row
        {
            bool up, down, left, right;
            float x, y;
        };
        // The comparison is exact, so the diagonal must be the six-digit constant 0.707107f; the
        // float nearest to 1/sqrt(2) is a different number. In the last row left and right cancel
        // before the length is looked at, so down keeps its full -1.
        for (const Row& row : {Row{true, false, false, true, 0.707107f, 0.707107f}, Row{true, true, false, false, 0, 0},
                               Row{false, false, true, false, -1, 0}, Row{false, true, true, true, 0, -1}})
        {
            const Vector2 v = DpadControl::MakeDpadVector(row.up, row.down, row.left, row.right);
            EXPECT_EQ(v.x, row.x);
            EXPECT_EQ(v.y, row.y);
        }
        // The fifth argument switches the shortening off, so a diagonal keeps the full 1 on its
        // axes.
        EXPECT_EQ(DpadControl::MakeDpadVector(true, false, false, true, false).x, 1.0f) << "not normalised";
        // Analog directions subtract, with no shortening of diagonals.
        const Vector2 analog = DpadControl::MakeDpadVector(0.75f, 0.25f, 0.5f, 1.0f);
        // x is right minus left, 1 - 0.5, and y is up minus down, 0.75 - 0.25.
        EXPECT_EQ(analog.x, 0.5f);
        EXPECT_EQ(analog.y, 0.5f);

        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // This block includes the room in front of the device, so state.data() can be passed as it
        // is, with no offset taken off.
        std::vector<uint8_t> state(pad.stateBlock().byteOffset + pad.stateBlock().alignedSizeInBytes(), 0);
        const InputStateBlock& leftBlock = pad.dpad->left->stateBlock();
        // Sets the one bit of the left button, leaving its neighbours at 0. The shift into a
        // single byte relies on the button's bitOffset being below 8.
        state[leftBlock.byteOffset] |= uint8_t(1u << leftBlock.bitOffset);
        // The axis does not read bits of its own: it builds the vector from the four buttons of
        // the dpad above it and returns one component, here 0 - 1 for x.
        EXPECT_EQ(pad.dpad->x->ReadUnprocessedValueFromState(state.data()), -1.0f);
        EXPECT_EQ(pad.dpad->y->ReadUnprocessedValueFromState(state.data()), 0.0f);
        // An axis made on its own has no parent to take the buttons from, so the read throws
        // before the state matters.
        DpadAxisControl orphan;
        EXPECT_THROW(orphan.ReadUnprocessedValueFromState(state.data()), NullReferenceException) << "no dpad above";

        // Values 0 and 6 belong to neither group, so the two tests must not be used as opposites
        // of each other.
        for (int phase = 0; phase <= 6; ++phase)
        {
            SCOPED_TRACE(phase);
            EXPECT_EQ(IsEndedOrCanceled(TouchPhase(phase)), phase == 3 || phase == 4);
            EXPECT_EQ(IsInProgress(TouchPhase(phase)), phase == 1 || phase == 2 || phase == 5);
        }
    }

    // Reading from an event depends on whether its bytes cover the control. One event here has the
    // whole state and the other just the first four bytes, which gives the covered and the
    // uncovered case for scaled at offset 4.
    TEST(TypedValues, ValuesAreReadOutOfEventsThatHoldTheControl)
    {
        using namespace InputControlExtensions;
        Probe probe;
        // Both events live in this buffer, so it has to outlast the event pointers taken from it.
        LowLevel::InputEventBuffer buffer;
        // A delta of `bytes` at `offset` (a whole state when negative).
        auto event = [&](int32_t offset, std::vector<float> values)
        {
            const bool delta = offset >= 0;
            // The state bytes start at a different place in the two kinds of event, as a delta
            // also stores the offset it applies to.
            const uint32_t header =
                delta ? LowLevel::DeltaStateEvent::kDeltaOffset : LowLevel::StateEvent::kStateOffset;
            const uint32_t bytes = uint32_t(values.size() * sizeof(float));
            // The size covers header and floats together: whole takes its header plus 16 bytes,
            // axisOnly its header plus 4.
            LowLevel::InputEvent* e = buffer.AllocateEvent(header + bytes);
            *e = LowLevel::InputEvent::Make(delta ? LowLevel::DeltaStateEvent::Type : LowLevel::StateEvent::Type,
                                            header + bytes, probe.device->deviceId(), 1.0);
            auto* raw = reinterpret_cast<uint8_t*>(e);
            // The same four letters as the format in the layout, so that the event describes this
            // device's state.
            const Utilities::FourCC format('T', 'Y', 'P', 'R');
            std::memcpy(raw + 20, &format, 4);
            // The offset counts bytes from the start of the device's state and follows the format
            // directly. A whole state has no such field.
            if (delta)
                std::memcpy(raw + 24, &offset, 4);
            std::memcpy(raw + header, values.data(), bytes);
            return LowLevel::InputEventPtr(e);
        };
        // In layout order: 0.25 for axis, 1 for scaled, and two zeros for pair.
        const LowLevel::InputEventPtr whole = event(-1, {0.25f, 1.0f, 0.0f, 0.0f});
        EXPECT_TRUE(whole.IsA<LowLevel::StateEvent>());
        EXPECT_FALSE(whole.IsA<LowLevel::DeltaStateEvent>());
        // A null event pointer is of no event type and answers false; it does not throw.
        EXPECT_FALSE(LowLevel::InputEventPtr().IsA<LowLevel::StateEvent>());
        EXPECT_FALSE(LowLevel::InputEventPtr().IsA<LowLevel::TextEvent>());

        // Starts at a value none of the reads should give, so a call that left it untouched would
        // show.
        float value = -1.0f;
        EXPECT_TRUE(TryReadValueFromEvent<float>(*probe.scaled, whole, value));
        EXPECT_FLOAT_EQ(value, 2.0f) << "scaled by its processor";
        EXPECT_TRUE(TryReadUnprocessedValueFromEvent<float>(*probe.scaled, whole, value));
        EXPECT_FLOAT_EQ(value, 1.0f);
        EXPECT_FLOAT_EQ(ReadValueFromEvent<float>(*probe.axis, whole), 0.25f);

        // A delta over the axis alone does not hold the scaled control.
        const LowLevel::InputEventPtr axisOnly = event(0, {0.75f});
        EXPECT_TRUE(axisOnly.IsA<LowLevel::DeltaStateEvent>());
        // The call reports false and still fills value: the default state 0.5 goes through the
        // processors, 0.5 * 2 = 1. A caller that ignores the result gets the default, not its old
        // value.
        EXPECT_FALSE(TryReadValueFromEvent<float>(*probe.scaled, axisOnly, value));
        EXPECT_FLOAT_EQ(value, 1.0f) << "its default 0.5, processed";
        // The form that returns the value cannot report the miss and yields a zero float, so a
        // caller cannot tell it from a real 0.
        EXPECT_FLOAT_EQ(ReadValueFromEvent<float>(*probe.scaled, axisOnly), 0.0f) << "zero, not the default";
        EXPECT_FLOAT_EQ(ReadValueFromEvent<float>(*probe.axis, axisOnly), 0.75f);

        // The write changes the event's own bytes, and the read below sees it without a new event.
        WriteValueIntoEvent(*probe.axis, 0.5f, axisOnly);
        EXPECT_FLOAT_EQ(ReadValueFromEvent<float>(*probe.axis, axisOnly), 0.5f);
        // Read through the processors, 2.5 would come back as 3 (5 after scaling, then clamped);
        // the unprocessed read shows what was stored.
        WriteValueIntoEvent(*probe.scaled, 2.5f, whole);
        EXPECT_TRUE(TryReadUnprocessedValueFromEvent<float>(*probe.scaled, whole, value));
        EXPECT_FLOAT_EQ(value, 2.5f) << "written as given, no processors";
        // Writing scaled would touch bytes 4 to 7, beyond the four this delta has. The call gives
        // no sign of the miss, and the axis value is checked afterwards to show it was left alone.
        EXPECT_NO_THROW(WriteValueIntoEvent(*probe.scaled, 2.5f, axisOnly)) << "not held: nothing written";
        EXPECT_FLOAT_EQ(ReadValueFromEvent<float>(*probe.axis, axisOnly), 0.5f);
        EXPECT_THROW(WriteValueIntoEvent(*probe.axis, 0.5f, LowLevel::InputEventPtr()), ArgumentNullException);
    }

    TEST(TypedValues, ControlsAreCollectedDepthFirstParentBeforeChildren)
    {
        Probe probe;
        std::vector<InputControl*> all;
        InputControlExtensions::CollectControlsRecursive<InputControl>(*probe.device, all,
                                                                       [](InputControl&) { return true; });
        // The walk includes the device it starts from, which allControls does not count; hence the
        // one more.
        ASSERT_EQ(all.size(), size_t(probe.device->allControls().Count()) + 1);
        EXPECT_EQ(all[0], probe.device);
        const auto pairAt = std::find(all.begin(), all.end(), probe.pair);
        ASSERT_NE(pairAt, all.end());
        // pair sits last in the layout, yet its x comes directly after it, so children are visited
        // before the walk goes on.
        EXPECT_EQ(*(pairAt + 1), probe.pair->x) << "a control's children follow it";
        std::vector<AxisControl*> axes;
        InputControlExtensions::CollectControlsRecursive<AxisControl>(
            *probe.device, axes, [](AxisControl& axis) { return axis.name() != "y"; });
        // The type filter skips pair but the walk still enters it, which is how its x is found.
        // The predicate then drops y, and it gets the typed control, so no cast is needed in it.
        EXPECT_EQ(axes, (std::vector<AxisControl*>{probe.axis, probe.scaled, probe.pair->x}));
    }

    TEST(TypedValues, AControlsChainRunsInTheOrderItWasBuilt)
    {
        Probe probe;
        const void* s = probe.With(4, 1.0f);
        EXPECT_FLOAT_EQ(probe.scaled->ReadUnprocessedValueFromState(s), 1.0f);
        EXPECT_FLOAT_EQ(probe.scaled->ReadValueFromState(s), 2.0f) << "scaled first, then clamped";
        // Raw 1 gives 2 in either order, so this second value settles it: 2 scales to 4 and clamps
        // to 3, whereas clamping first would end at 4.
        s = probe.With(4, 2.0f);
        EXPECT_FLOAT_EQ(probe.scaled->ReadValueFromState(s), 3.0f);
        const std::vector<const TypedInputProcessor<float>*> chain = probe.scaled->GetProcessors();
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_NE(dynamic_cast<const ScaleProcessor*>(chain[0]), nullptr);
        EXPECT_NE(dynamic_cast<const ClampProcessor*>(chain[1]), nullptr);
        EXPECT_TRUE(probe.axis->GetProcessors().empty());
        s = probe.With(0, 0.25f);
        EXPECT_FLOAT_EQ(probe.axis->ReadValueFromState(s), probe.axis->ReadUnprocessedValueFromState(s));

        // Caught by hand because the message is examined, which EXPECT_THROW does not allow. The
        // mismatch compiles; it is found when the processor is added.
        try
        {
            probe.pair->AddProcessor(std::make_unique<ScaleProcessor>());
            ADD_FAILURE() << "a float processor on a Vector2 control";
        }
        catch (const ArgumentException& error)
        {
            const std::string text = error.what();
            const size_t processor = text.find("ScaleProcessor");
            const size_t control = text.find(probe.pair->ToString());
            EXPECT_NE(processor, std::string::npos) << text;
            EXPECT_NE(control, std::string::npos) << text;
            EXPECT_LT(processor, control) << "the processor, then the control: " << text;
        }
        EXPECT_TRUE(probe.pair->GetProcessors().empty()) << "the refused processor is not kept";
        EXPECT_THROW(probe.pair->AddProcessor(nullptr), ArgumentNullException) << "no processor is refused too";
        EXPECT_TRUE(probe.pair->GetProcessors().empty());
    }

    TEST(TypedValues, BuffersAndBoxedValuesAreCheckedBeforeAnythingIsRead)
    {
        Probe probe;
        void* s = probe.With(0, 0.5f);
        // The 9 is a marker: it must survive, which shows that a read copies exactly four bytes
        // and not the whole buffer.
        float buffer[2] = {0.0f, 9.0f};
        probe.axis->ReadValueFromStateIntoBuffer(s, buffer, sizeof(float));
        EXPECT_FLOAT_EQ(buffer[0], 0.5f);
        EXPECT_FLOAT_EQ(buffer[1], 9.0f);
        EXPECT_THROW(probe.axis->ReadValueFromStateIntoBuffer(s, buffer, sizeof(float) - 1), ArgumentException);

        // Runs a call and returns the text of its null argument error, which is expected to be the
        // bare parameter name. Other exceptions pass through and fail the test.
        auto nullNamed = [](auto call)
        {
            try
            {
                call();
            }
            catch (const ArgumentNullException& error)
            {
                return std::string(error.what());
            }
            return std::string("nothing");
        };
        // Both pointers are null, so the name tells which is checked first: the state when reading
        // into a buffer, the buffer when writing from one.
        EXPECT_EQ(nullNamed([&] { probe.axis->ReadValueFromStateIntoBuffer(nullptr, nullptr, 4); }), "statePtr");
        EXPECT_EQ(nullNamed([&] { probe.axis->WriteValueFromBufferIntoState(nullptr, 4, nullptr); }), "buffer");
        EXPECT_EQ(nullNamed([&] { probe.axis->ReadValueFromBufferAsObject(nullptr, 4); }), "buffer");

        const Vector2 pair{1.5f, -2.0f};
        const std::any boxed = probe.pair->ReadValueFromBufferAsObject(&pair, sizeof(pair));
        // The pointer form of any_cast gives null for another type, so the test stops here before
        // the value cast below could throw.
        ASSERT_NE(std::any_cast<Vector2>(&boxed), nullptr);
        EXPECT_FLOAT_EQ(std::any_cast<Vector2>(boxed).y, -2.0f);
        EXPECT_THROW(probe.pair->ReadValueFromBufferAsObject(&pair, sizeof(pair) - 1), ArgumentException);

        // Each too-small buffer is named with the sizes in the order its message gives them.
        const auto refusal = [](auto call)
        {
            try
            {
                call();
            }
            catch (const ArgumentException& error)
            {
                return std::string(error.what());
            }
            return std::string("nothing");
        };
        // Each search begins behind the previous hit, so the parts must follow one another. This
        // matters for the sizes: the copying calls name 7 before 8, the boxing call 8 before 7.
        const auto inOrder = [](const std::string& text, const std::vector<std::string>& parts)
        {
            size_t at = 0;
            for (const std::string& part : parts)
            {
                at = text.find(part, at);
                if (at == std::string::npos)
                    return false;
                at += part.size();
            }
            return true;
        };
        float eight[2] = {};
        const std::string readInto = refusal([&] { probe.pair->ReadValueFromStateIntoBuffer(s, eight, 7); });
        EXPECT_TRUE(inOrder(readInto, {"bufferSize", "7", "8"})) << readInto;
        const std::string writeFrom = refusal([&] { probe.pair->WriteValueFromBufferIntoState(eight, 7, s); });
        EXPECT_EQ(writeFrom, readInto) << "reading into and writing from a buffer say the same";
        const std::string boxing = refusal([&] { probe.pair->ReadValueFromBufferAsObject(eight, 7); });
        EXPECT_TRUE(inOrder(boxing, {"bufferSize", "8", "Vector2", "7"})) << boxing;
        EXPECT_EQ(probe.pair->valueType(), typeid(Vector2));
        EXPECT_EQ(probe.device->valueType(), typeid(std::vector<uint8_t>));
        // A device has no value type of its own beyond its bytes, so its boxed value is a copy of
        // the whole state, as long as the block in Probe.
        const std::any whole = probe.device->ReadValueFromStateAsObject(s);
        ASSERT_NE(std::any_cast<std::vector<uint8_t>>(&whole), nullptr);
        EXPECT_EQ(std::any_cast<std::vector<uint8_t>>(whole).size(), probe.state.size());
    }

    TEST(TypedValues, BoxedWritesConvertNumbersAndNumericTexts)
    {
        Probe probe;
        void* s = probe.With(0, 0.0f);
        struct Row
        {
            const char* what;
            std::any value;
            float expected;
        };
        // The kinds of value that convert to a float. The result is read back unprocessed, so the
        // check sees what was stored.
        const Row rows[] = {{"float", std::any(0.25f), 0.25f},
                            {"double", std::any(0.5), 0.5f},
                            {"integer", std::any(int32_t(1)), 1.0f},
                            {"text", std::any(std::string("0.75")), 0.75f}};
        for (const Row& row : rows)
        {
            probe.axis->WriteValueFromObjectIntoState(row.value, s);
            EXPECT_FLOAT_EQ(probe.axis->ReadUnprocessedValueFromState(s), row.expected) << row.what;
        }
        // The exception tells the cases apart: a text that is no number has the wrong format, a
        // type with no conversion is a bad cast, and an empty any counts as a null argument.
        EXPECT_THROW(probe.axis->WriteValueFromObjectIntoState(std::any(std::string("half")), s), FormatException);
        EXPECT_THROW(probe.axis->WriteValueFromObjectIntoState(std::any(Vector2{}), s), InvalidCastException);
        EXPECT_THROW(probe.axis->WriteValueFromObjectIntoState(std::any(), s), ArgumentNullException);
        EXPECT_THROW(probe.axis->WriteValueFromObjectIntoState(std::any(0.5f), nullptr), ArgumentNullException);
        EXPECT_THROW(probe.pair->WriteValueFromObjectIntoState(std::any(2.0), s), InvalidCastException)
            << "a number does not make a vector";
    }

    // CompareValue returns true when the two states differ, so true here means a change.
    TEST(TypedValues, ChangesAreTheProcessedValuesBytes)
    {
        Probe probe;
        std::vector<uint8_t> first(probe.state.size()), second(probe.state.size());
        // Writes one float into either block and returns the pointer shifted in the same way as
        // Probe's, so two states can be compared side by side.
        auto at = [&](std::vector<uint8_t>& bytes, uint32_t offset, float value)
        {
            std::memcpy(bytes.data() + offset, &value, sizeof(value));
            return bytes.data() - probe.device->stateBlock().byteOffset;
        };
        // An axis compares approximately by its own rule; the typed layer compares bytes.
        EXPECT_TRUE(probe.pair->CompareValue(at(first, 8, 0.0f), at(second, 8, -0.0f))) << "signed zeros differ";
        // Raw 5 and 7 scale to 10 and 14, and the clamp makes both 3. The raw bytes differ but the
        // processed ones do not, so no change is reported.
        EXPECT_FALSE(probe.scaled->CompareValue(at(first, 4, 5.0f), at(second, 4, 7.0f)))
            << "both clamp to 3 after scaling";
    }
} // namespace typed_value_tests
