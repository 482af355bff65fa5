#pragma once
// The texture streaming job: from a snapshot of the streaming data, the mip level each
// streamed texture should have — the level the cameras need (distance, texture size, the
// mesh's UV density), lowered where the memory budget demands, least important first — and
// the few textures whose data should now be loaded finer or dropped coarser.
//
// One run processes one batch of renderers; the other batches keep what their last run
// wrote, so the merged levels reflect the whole renderer list over one cycle of batches.
// Threading: runs on a job worker with no lock. It reads the snapshot through its own
// reference (released at the end of the run) and writes only the results, which the main
// thread touches after completing the job's fence.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Streaming/TextureStreamingData.h"
#include "Runtime/Streaming/TextureStreamingResults.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct StreamingCamera
{
    Vector3f position = Vector3f(0, 0, 0);
    float fieldOfView = 60.0f;
    int32_t pixelHeight = 0;
    float mipBias = 0.0f;
    float aspect = 1.0f;
};

struct TextureStreamingJob
{
    int32_t batchIndex = 0;
    dynamic_array<StreamingCamera> cameras{kMemTextureStreaming};
    uint64_t memoryBudget = 0;
    uint64_t nonStreamingMemory = 0;
    int32_t maxMipReduction = 0;
    int32_t minMip = 0;
    // The snapshot, one reference held for the run.
    TextureStreamingDataRef data;
    TextureStreamingResults* results = nullptr;
    uint64_t loadedMemory = 0;
};

// The whole run on the calling thread; releases the job's data reference at the end.
void RunTextureStreamingJob(TextureStreamingJob& job);
// The job-system entry point (data: the TextureStreamingJob).
void TextureStreamingJobFunc(void* data);
// The mip level a camera asks of a texture: squared distance to the renderer's bounds, the
// texture's texel count, the density product (uv density x renderer scale) and the camera's
// screen factor and bias, clamped to [minMip, maxMipReduction].
int ComputeStreamingMipLevel(float sqrDistance, float texelCount, float densityProduct, float screenFactor, float bias,
                             int minMip, int maxMipReduction);
float ComputeStreamingScreenFactor(const StreamingCamera& camera);
