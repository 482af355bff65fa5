// 100,000 "STAT" events of a gamepad-sized state (28 bytes: 52-byte records) through the
// input back end's queue and one update, walked by the package's event buffer, against a
// memcpy of the same bytes into a buffer of the same size, in the same run. The ratio of the
// two is the back end's cost per byte over the least that moving the bytes can cost; aim at
// most 3x. Run with --benchmark_repetitions: the "min" rows are the least disturbed.

#include "Modules/Input/InputSystem.h"
#include "input/Events/InputEventBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
    constexpr int kEvents = 100000;
    constexpr uint32_t kStateBytes = 28;
    constexpr uint32_t kEventBytes = InputEventRecord::kStateOffset + kStateBytes;

    std::vector<uint8_t> MakeEvents()
    {
        std::vector<uint8_t> events(size_t(kEvents) * kEventBytes);
        for (int i = 0; i < kEvents; ++i)
        {
            uint8_t* event = events.data() + size_t(i) * kEventBytes;
            InputEventRecord::WriteHeader(event, uint32_t(InputEventType::kState), kEventBytes, 1, i * 0.001);
            InputEventRecord::Write<uint32_t>(event, InputEventRecord::kStateFormatOffset,
                                              MakeFourCC('G', 'P', 'A', 'D'));
            for (uint32_t b = 0; b < kStateBytes; ++b)
                event[InputEventRecord::kStateOffset + b] = uint8_t(i + b);
        }
        return events;
    }

    // The package's side of an update: wrap the buffer, walk every event, consume them all.
    class WalkingManagedSide final : public InputSystemManagedSide
    {
      public:
        uint64_t bytesSeen = 0;
        bool ShouldRunUpdate(NativeInputUpdateType) override { return true; }
        void NotifyDeviceDiscovered(int32_t, const core::string&) override {}
        void NotifyBeforeUpdate(NativeInputUpdateType) override {}
        void NotifyUpdate(NativeInputUpdateType, NativeInputEventBuffer* buffer) override
        {
            using namespace KolviEngine::InputSystem::LowLevel;
            InputEventBuffer events(static_cast<InputEvent*>(buffer->eventBuffer), buffer->eventCount,
                                    buffer->sizeInBytes, buffer->capacityInBytes);
            // Summed in a local: a member would be read and written back for every event.
            uint64_t bytes = 0;
            for (InputEventPtr event : events)
                bytes += event.sizeInBytes();
            bytesSeen += bytes;
            buffer->eventCount = 0;
            buffer->sizeInBytes = 0;
        }
    };

    void BM_StateEventsThroughQueueAndBuffer(benchmark::State& state)
    {
        std::vector<uint8_t> events = MakeEvents();
        InputSystemState system;
        WalkingManagedSide managed;
        system.SetManagedSide(&managed);
        // The first round grows the buffer to its working size, as a running player's has.
        for (int i = 0; i < kEvents; ++i)
            system.QueueEvent(events.data() + size_t(i) * kEventBytes);
        system.Update(NativeInputUpdateType::kDynamic);
        for (auto _ : state)
        {
            for (int i = 0; i < kEvents; ++i)
                system.QueueEvent(events.data() + size_t(i) * kEventBytes);
            system.Update(NativeInputUpdateType::kDynamic);
        }
        benchmark::DoNotOptimize(managed.bytesSeen);
        state.SetBytesProcessed(int64_t(state.iterations()) * kEvents * kEventBytes);
    }
    BENCHMARK(BM_StateEventsThroughQueueAndBuffer)->Unit(benchmark::kMillisecond);

    void BM_MemcpyOfTheSameBytes(benchmark::State& state)
    {
        std::vector<uint8_t> events = MakeEvents();
        std::vector<uint8_t> target(events.size());
        for (auto _ : state)
        {
            // One copy per event, as the queue makes one copy per event.
            for (int i = 0; i < kEvents; ++i)
                std::memcpy(target.data() + size_t(i) * kEventBytes, events.data() + size_t(i) * kEventBytes,
                            kEventBytes);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * kEvents * kEventBytes);
    }
    BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);
} // namespace
