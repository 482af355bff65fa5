#pragma once
// The process-wide values of the Metal device: the Metal device object taken from the
// shell, the current and completed frame indices, and the frame semaphore that bounds
// the frames in flight.
//
// The current frame index starts at 1 and grows by one (atomically) after each frame's
// command buffer is committed; the completed frame index starts at 0 and is set by a
// frame's completion handler (on the GPU timeline) to the index captured when that
// handler was added. Work stamped with frame F counts as finished once the completed
// index is greater than F. Readers tolerate stale values: they only delay reuse.
#include <cstdint>

namespace mtl
{
    class Device;
}
class CappedSemaphore;

mtl::Device* GetMetalDevice();
// Takes a reference on the new device and drops the previous one.
void SetMetalDevice(mtl::Device* device);

int32_t GetMetalCurrentFrameIndex();
int32_t GetMetalCompletedFrameIndex();
void SetMetalCompletedFrameIndex(int32_t index);
void AdvanceMetalCurrentFrameIndex();
// Back to 1 and 0 (tests that build a fresh device).
void ResetMetalFrameIndices();
// Puts the current index anywhere, so a test can reach the point where it wraps.
void SetMetalCurrentFrameIndexForTesting(int32_t index);
// Whether the GPU has finished the work stamped with `frameIndex`. The indices wrap after
// 2^32 frames, so they are ordered as serial numbers: the completed index is past the stamp
// when it is ahead of it by less than half the counter's range (a signed `<` would call the
// frames just before the wrap unfinished and those just after it finished).
inline bool IsMetalFrameFinished(int32_t frameIndex)
{
    const uint32_t ahead = uint32_t(GetMetalCompletedFrameIndex()) - uint32_t(frameIndex);
    return ahead != 0 && ahead < 0x80000000u;
}

// The frame semaphore (made by the device constructor with `maximum` slots, all free).
CappedSemaphore* GetMetalFrameSemaphore();
void CreateMetalFrameSemaphore(int maximum);
void DestroyMetalFrameSemaphore();
