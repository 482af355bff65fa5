#pragma once
// TextureStreamingResults: the streaming job's working arrays and output — per renderer
// batch the finest level and nearest distance each texture was seen at, per texture the
// merged desired level and the level the budget allows, the textures in priority order,
// and the short list of textures to load or drop next.
//
// Sharing: reference-counted like the data, but never shared with the job by count: the
// manager touches it only after completing the job's fence.
// Threading: main thread, or the job while it runs.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Streaming/TextureStreamingData.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cfloat>
#include <cstdint>

struct StreamingBatchEntry
{
    float sqrDistance = FLT_MAX;
    uint8_t mip = 0;
};

struct StreamingTextureResult
{
    float sqrDistance = FLT_MAX;
    uint8_t desiredMip = 0;
    uint8_t budgetedMip = 0;
    uint32_t sortKey = 0;
};

class TextureStreamingResults
{
  public:
    static TextureStreamingResults* Create();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    TextureStreamingResults* Unshare();
    TextureStreamingResults* CompactCopy() const;
    bool NeedsCompaction(float threshold) const;

    void Reset(int textureCount, int rendererCount);
    void SetRenderersPerBatch(int count);
    void ResizeRequests(int count);

    uint8_t maxMipReduction = 0;
    uint8_t minMip = 0;
    dynamic_array<dynamic_array<StreamingBatchEntry>> batchResults;
    dynamic_array<int32_t> order;
    dynamic_array<StreamingTextureResult> textureResults;
    dynamic_array<int32_t> requests;
    int32_t rendererCount = 0;
    int32_t renderersPerBatch = 512;
    int32_t batchCount = 1;
    int32_t requestCount = 0;

    TextureStreamingResults();
    TextureStreamingResults(const TextureStreamingResults& other);
    TextureStreamingResults& operator=(const TextureStreamingResults&) = delete;

  private:
    int ComputeBatchCount() const;
    dynamic_array<StreamingBatchEntry> MakeBatchArray(size_t size) const;

    std::atomic<int32_t> m_RefCount{1};
};

typedef StreamingRef<TextureStreamingResults> TextureStreamingResultsRef;
