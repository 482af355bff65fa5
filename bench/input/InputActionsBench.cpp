// 100,000 state events in one update through the input package's manager, against a plain
// loop that copies the same bytes into the same state buffers, in the same run. Sixteen
// gamepads each with one enabled action (a button bound to its south button); the events
// alternate between whole "STAT" records (28 bytes, the south button toggling) and "DLTA"
// records of the left stick's x. The manager's side looks each device up, checks the format,
// swaps and copies the state, compares the monitored bits and runs the action's phases; the
// reference only copies. The ratio of the two is the manager's cost per event over the least
// that moving the bytes can cost; aim at most 5x. Run with --benchmark_repetitions: the "min"
// rows are the least disturbed.

#include "input/Actions/InputActionState.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/State/InputStateBuffers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
    using namespace KolviEngine::InputSystem;

    constexpr int kEvents = 100000;
    constexpr int kDevices = 16;

    struct Setup
    {
        InputManager manager;
        std::vector<InputDevice*> pads;
        std::vector<std::unique_ptr<InputAction>> actions;
        LowLevel::InputEventBuffer events;
        int32_t performed = 0;

        Setup()
        {
            for (int d = 0; d < kDevices; ++d)
            {
                InputDevice& pad = manager.AddDevice("Gamepad");
                pads.push_back(&pad);
                auto action =
                    std::make_unique<InputAction>("fire", InputActionType::Button, "/" + pad.name() + "/buttonSouth");
                action->AddPerformed([this](const CallbackContext&) { ++performed; });
                action->Enable();
                actions.push_back(std::move(action));
            }
            for (int i = 0; i < kEvents; ++i)
            {
                const InputDevice& pad = *pads[size_t(i % kDevices)];
                const double time = 1.0 + i * 1e-6;
                LowLevel::InputEvent* event = nullptr;
                if (i % 2 == 0)
                {
                    GamepadState state;
                    state.buttons = (i / kDevices) % 4 < 2 ? 1u << uint32_t(GamepadButton::South) : 0u;
                    state.leftStick.y = float(i % 7) * 0.1f;
                    const uint32_t size = LowLevel::StateEvent::kStateOffset + sizeof(state);
                    event = events.AllocateEvent(size);
                    *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, pad.deviceId(), time);
                    auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
                    stateEvent->stateFormat = GamepadState::kFormat;
                    std::memcpy(stateEvent->state(), &state, sizeof(state));
                }
                else
                {
                    const float x = float(i % 5) * 0.2f;
                    const uint32_t size = LowLevel::DeltaStateEvent::kDeltaOffset + sizeof(x);
                    event = events.AllocateEvent(size);
                    *event = LowLevel::InputEvent::Make(LowLevel::DeltaStateEvent::Type, size, pad.deviceId(), time);
                    auto* delta = reinterpret_cast<LowLevel::DeltaStateEvent*>(event);
                    delta->stateFormat = GamepadState::kFormat;
                    delta->stateOffset = 4;
                    std::memcpy(delta->deltaState(), &x, sizeof(x));
                }
                LowLevel::InputEventPtr(event).SetId(uint32_t(i + 1));
            }
        }
    };

    void BM_StateEventsThroughTheManagerWithActions(benchmark::State& state)
    {
        Setup setup;
        for (auto _ : state)
        {
            // Later rounds come later: events older than a device's state would be dropped.
            state.PauseTiming();
            for (LowLevel::InputEventPtr event : setup.events)
                event.SetInternalTime(event.internalTime() + 1.0);
            state.ResumeTiming();
            // The same events every round: the update must leave the buffer as it is.
            setup.manager.Update(InputUpdateType::Dynamic, std::as_const(setup.events));
        }
        benchmark::DoNotOptimize(setup.performed);
        // 12,496 presses a round: the 8 pads that get the button records have 6,250 each, held for
        // two and let go for two, so 1,562 presses each; the first round has 8 more, since a pad
        // ends a round held and starts the next held. A round that dropped its events shows here.
        state.counters["performed/round"] = double(setup.performed) / double(state.iterations());
        state.counters["events/s"] = benchmark::Counter(double(kEvents), benchmark::Counter::kIsIterationInvariantRate);
    }
    BENCHMARK(BM_StateEventsThroughTheManagerWithActions)->Unit(benchmark::kMillisecond);

    void BM_PlainCopyOfTheSameBytes(benchmark::State& state)
    {
        Setup setup;
        for (auto _ : state)
        {
            for (LowLevel::InputEventPtr event : setup.events)
            {
                InputDevice& pad = *setup.pads[size_t(event.deviceId() - setup.pads[0]->deviceId()) % kDevices];
                auto* front = static_cast<uint8_t*>(LowLevel::InputStateBuffers::GetFrontBuffer(pad.deviceIndex())) +
                              pad.stateBlock().byteOffset;
                if (event.IsA(LowLevel::StateEvent::Type))
                {
                    auto* stateEvent = LowLevel::StateEvent::From(event);
                    std::memcpy(front, stateEvent->state(), stateEvent->stateSizeInBytes());
                }
                else
                {
                    auto* delta = LowLevel::DeltaStateEvent::From(event);
                    std::memcpy(front + delta->stateOffset, delta->deltaState(), delta->deltaStateSizeInBytes());
                }
            }
            benchmark::ClobberMemory();
        }
        state.counters["events/s"] = benchmark::Counter(double(kEvents), benchmark::Counter::kIsIterationInvariantRate);
    }
    BENCHMARK(BM_PlainCopyOfTheSameBytes)->Unit(benchmark::kMillisecond);
} // namespace
