/*
 * Fills, clears and copies the frame statistics record and turns index or vertex counts into
 * primitive counts.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstring>

DeviceFrameStats::DeviceFrameStats()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    const uint32_t block[10] = {64, 64, 4, 4, 4, 0, 49152, 0, 0, 0};
    std::memcpy(constantBlock, block, sizeof(block));
}

void DeviceFrameStats::ResetCounters()
{
    std::memset(&counters, 0, sizeof(counters));
}

void DeviceFrameStats::CopyCountersFrom(const DeviceFrameStats& other)
{
    counters = other.counters;
    accumulatedFrameTime = other.accumulatedFrameTime;
    frameTimeWord = other.frameTimeWord;
}

uint64_t GetPrimitiveCount(int topology, uint64_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        // The guard keeps the unsigned subtraction from wrapping to a huge count.
        return count >= 2 ? count - 2 : 0;
    case kPrimitiveQuads:
        // Dividing first drops an incomplete quad: 7 gives 2, while 7 * 2 / 4 would give 3.
        return count / 4 * 2;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count >= 1 ? count - 1 : 0;
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}

uint64_t GetBatchedPrimitiveCount(int topology, uint64_t count)
{
    // Two batched quads arrive as 12 indices: 12 / 3 is 4, where GetPrimitiveCount would say 6.
    return topology == kPrimitiveQuads ? count / 3 : GetPrimitiveCount(topology, count);
}
