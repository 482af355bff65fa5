#pragma once
// The per-frame statistics a graphics device keeps (one current and one saved record in
// every device) and the primitive counting shared by every back end's draws.
//
// Storage: plain values inside the device. Threading: the thread that drives the device.

#include <cstdint>

struct DeviceFrameStats
{
    // Everything ResetFrameStats clears, SaveStats and RestoreStats copy.
    struct Counters
    {
        // Buffer uploads (target bit 1 vertex, bit 2 index), kept by the back ends.
        uint64_t vertexBufferBytes;
        uint64_t indexBufferBytes;
        uint32_t vertexBufferUploads;
        uint32_t indexBufferUploads;
        // SetRenderTargets calls that changed the targets.
        uint32_t renderTargetChanges;
        // Draws: AddDrawCallStats.
        uint32_t drawCalls;
        uint32_t batches;
        uint32_t padding0;
        uint64_t triangles;
        uint64_t primitives;
        uint64_t vertices;
        // EndDynamicBatching.
        uint32_t dynamicBatches;
        uint32_t dynamicBatchedMeshes;
        uint64_t dynamicBatchedPrimitives;
        uint64_t dynamicBatchedVertices;
        // Written by the renderers and render textures.
        uint32_t renderTextureCount;
        uint32_t usedTextureCount;
        uint64_t renderTextureBytes;
        uint64_t usedTextureBytes;
        uint32_t shadowCasters;
        uint32_t padding1;
        // AddSetPassCallStat.
        uint64_t setPassCalls;
        // Time spent in dynamic batching, in ProcessClock ticks.
        uint64_t dynamicBatchingTicks;
        // Instances drawn (a draw of instance count 0 or 1 counts one): AddDrawCallStats.
        uint64_t instances;
    };

    Counters counters;
    // Seconds between BeginFrameStats and EndFrameStats, accumulated.
    float accumulatedFrameTime;
    uint32_t frameTimeWord; // copied with the accumulated time
    // Untouched by reset, save and restore.
    double frameStartTime;
    bool running;
    // Fixed at construction (64, 64, 4, 4, 4, 0, 49152, 0, 0, 0); nothing here reads it.
    uint32_t constantBlock[10];

    DeviceFrameStats();
    void ResetCounters();
    // Counters, accumulated time and the word after it.
    void CopyCountersFrom(const DeviceFrameStats& other);
};

// Primitives drawn for `count` indices (or vertices) of a topology: triangles n / 3,
// strip n - 2, quads (already triangles) n / 4 * 2, lines n / 2, line strip n - 1,
// points n; 0 when the result would be negative.
uint64_t GetPrimitiveCount(int topology, uint64_t count);
// Primitives of a dynamically batched index stream (quads arrive as triangles: n / 3).
uint64_t GetBatchedPrimitiveCount(int topology, uint64_t count);
