#pragma once
// What a compute dispatch binds: the records the compute-shader code builds and the
// device's UpdateComputeResources reads, and the GPU fence record of InsertGraphicsFence.
#include <cstdint>

struct ComputeResourceBindings
{
    static constexpr int kMaxEntries = 32;
    uint32_t textureCount = 0;
    uint32_t textureIDs[kMaxEntries] = {};
    uint32_t textureUnits[kMaxEntries] = {};
    uint32_t samplerUnits[kMaxEntries] = {};
    uint32_t bufferCount = 0;
    uint32_t bufferIDs[kMaxEntries] = {};
    uint32_t bufferIndices[kMaxEntries] = {};
    uint32_t randomWriteCount = 0;
    uint32_t randomWriteBufferIDs[kMaxEntries] = {};
    uint32_t randomWriteTextureIDs[kMaxEntries] = {};
    uint8_t randomWriteMipLevels[kMaxEntries] = {};
    // Bit 31 set: a texture entry whose unit is bits 0-30; clear: a buffer at the index.
    uint32_t randomWriteBinds[kMaxEntries] = {};
};

// A GPU fence as InsertGraphicsFence fills it: the value IsFencePassed takes.
struct GfxGPUFence
{
    uint64_t value = 0;
};
