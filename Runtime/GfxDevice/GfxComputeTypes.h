#pragma once
// What a compute dispatch binds: the records the compute-shader code builds and the
// device's UpdateComputeResources reads, and the GPU fence record of InsertGraphicsFence.
#include <cstdint>

struct ComputeResourceBindings
{
    // One kernel's limits: a dispatch hands the device at most this many of each.
    static constexpr int kMaxTextures = 64;
    static constexpr int kMaxBuffers = 32;
    static constexpr int kMaxRandomWrites = 8;
    static constexpr int kMaxBuiltinSamplers = 32;
    uint32_t textureCount = 0;
    uint32_t textureIDs[kMaxTextures] = {};
    // The bound textures' dimensions (the property sheet's codes: 2 2D, 3 3D, 4 cube, ...).
    int32_t textureDimensions[kMaxTextures] = {};
    uint32_t textureUnits[kMaxTextures] = {};
    uint32_t samplerUnits[kMaxTextures] = {};
    // The kernel's built-in samplers: a sampler state word and the unit it binds to.
    uint32_t builtinSamplerCount = 0;
    uint32_t builtinSamplerWords[kMaxBuiltinSamplers] = {};
    int32_t builtinSamplerUnits[kMaxBuiltinSamplers] = {};
    uint32_t bufferCount = 0;
    uint32_t bufferIDs[kMaxBuffers] = {};
    uint32_t bufferIndices[kMaxBuffers] = {};
    uint32_t randomWriteCount = 0;
    uint32_t randomWriteBufferIDs[kMaxRandomWrites] = {};
    uint32_t randomWriteTextureIDs[kMaxRandomWrites] = {};
    uint8_t randomWriteMipLevels[kMaxRandomWrites] = {};
    // Bit 31 set: a texture entry whose unit is bits 0-30; clear: a buffer at the index.
    uint32_t randomWriteBinds[kMaxRandomWrites] = {};
    int32_t randomWriteTextureDimensions[kMaxRandomWrites] = {};
    // Per read buffer and per written target: the two values the device gave the resource
    // when it resolved the program, the first in the low half; -1 when it gave none.
    int64_t bufferPlatformValues[kMaxBuffers];
    int64_t randomWritePlatformValues[kMaxRandomWrites];

    ComputeResourceBindings()
    {
        for (int64_t& value : bufferPlatformValues)
            value = -1;
        for (int64_t& value : randomWritePlatformValues)
            value = -1;
    }
};

// A GPU fence as InsertGraphicsFence fills it: the value IsFencePassed takes.
struct GfxGPUFence
{
    uint64_t value = 0;
};
