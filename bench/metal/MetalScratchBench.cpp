// Per-frame cost of the Metal device's per-draw constants: 100,000 draws a frame each take
// a 64-byte region of scratch memory and write a matrix's worth of constants into it,
// with frames completing as the GPU timeline would report them; against a bump allocator
// over one malloc'd block doing the same writes.
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/ScratchMemoryMetal.h"

#include "platform/metal/Metal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace
{
    const int kDrawsPerFrame = 100000;
    const uint32_t kConstantBytes = 64;

    float g_Constants[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};

    void BM_MetalScratchConstants(benchmark::State& state)
    {
        mtl::Ref<mtl::Device> device = mtl::Make<mtl::Device>();
        SetMetalDevice(device.get());
        ResetMetalFrameIndices();
        MetalRetiredChunks retired;
        {
            MetalScratchBuffer scratch(0, 4194304, 16, 4, 0, &retired);
            for (auto _ : state)
            {
                for (int i = 0; i < kDrawsPerFrame; ++i)
                {
                    void* p = scratch.Allocate(kConstantBytes, nullptr, 16);
                    std::memcpy(p, g_Constants, kConstantBytes);
                    benchmark::DoNotOptimize(p);
                }
                // The frame ends and, as the GPU timeline would, completes.
                SetMetalCompletedFrameIndex(GetMetalCurrentFrameIndex());
                AdvanceMetalCurrentFrameIndex();
                scratch.Update();
            }
        }
        // Going, the scratch buffer retires its chunk of the frame still in flight: freed
        // here, after it, as the device does.
        ReleaseRetiredScratchChunks(retired, true);
        SetMetalDevice(nullptr);
    }
    BENCHMARK(BM_MetalScratchConstants)->Unit(benchmark::kMillisecond);

    void BM_BumpAllocatorConstants(benchmark::State& state)
    {
        const size_t capacity = size_t(kDrawsPerFrame) * kConstantBytes;
        uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity));
        for (auto _ : state)
        {
            size_t offset = 0;
            for (int i = 0; i < kDrawsPerFrame; ++i)
            {
                offset = (offset + 15) & ~size_t(15);
                void* p = block + offset;
                offset += kConstantBytes;
                std::memcpy(p, g_Constants, kConstantBytes);
                benchmark::DoNotOptimize(p);
            }
        }
        std::free(block);
    }
    BENCHMARK(BM_BumpAllocatorConstants)->Unit(benchmark::kMillisecond);
} // namespace
