/*
 * Holds the device reference, frame counters and frame semaphore behind plain functions; the
 * counters are atomic because the GPU's completion handler and the device thread both use them.
 */
#include "Runtime/GfxDevice/metal/MetalGlobals.h"

#include "Runtime/Threads/Semaphore.h"

#include "platform/metal/Device.h"

#include <atomic>
#include <memory>

namespace
{
    mtl::Ref<mtl::Device> s_Device;
    std::atomic<int32_t> s_CurrentFrame{1};
    std::atomic<int32_t> s_CompletedFrame{0};
    std::unique_ptr<CappedSemaphore> s_FrameSemaphore;
} // namespace

mtl::Device* GetMetalDevice()
{
    return s_Device.get();
}

void SetMetalDevice(mtl::Device* device)
{
    s_Device = mtl::Ref<mtl::Device>(device);
}

int32_t GetMetalCurrentFrameIndex()
{
    return s_CurrentFrame.load(std::memory_order_acquire);
}

int32_t GetMetalCompletedFrameIndex()
{
    return s_CompletedFrame.load(std::memory_order_acquire);
}

void SetMetalCompletedFrameIndex(int32_t index)
{
    // The release store pairs with the acquire load in the getter: a thread that sees this index
    // also sees what was written before it.
    s_CompletedFrame.store(index, std::memory_order_release);
}

void AdvanceMetalCurrentFrameIndex()
{
    // Atomic addition wraps without undefined behaviour: 2147483647 is followed by -2147483648.
    s_CurrentFrame.fetch_add(1, std::memory_order_acq_rel);
}

void ResetMetalFrameIndices()
{
    s_CurrentFrame.store(1);
    s_CompletedFrame.store(0);
}

void SetMetalCurrentFrameIndexForTesting(int32_t index)
{
    s_CurrentFrame.store(index, std::memory_order_release);
}

CappedSemaphore* GetMetalFrameSemaphore()
{
    return s_FrameSemaphore.get();
}

void CreateMetalFrameSemaphore(int maximum)
{
    // Replaces any earlier semaphore, so nobody may still be using that one.
    s_FrameSemaphore = std::make_unique<CappedSemaphore>(maximum);
    s_FrameSemaphore->Signal(maximum);
}

void DestroyMetalFrameSemaphore()
{
    s_FrameSemaphore.reset();
}
