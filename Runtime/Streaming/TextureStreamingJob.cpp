/*
 * Works out a mip level for each texture from camera distances, fits those levels to a memory
 * budget and picks which textures to load or drop. A higher level number is coarser and takes
 * fewer bytes. RunTextureStreamingJob refills one batch, merges all batches by minimum, totals the
 * memory, sorts by importance and then runs one of two budget passes. The steps share the results
 * object and depend on their order: the passes need the sorted order, and request selection needs
 * both budgetedMip and loadedMemory. desiredMip keeps what was asked for, while budgetedMip is
 * what the passes change.
 */
#include "Runtime/Streaming/TextureStreamingJob.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    // Smaller squared distances count as touching the box, and smaller density products are
    // replaced by 1. This keeps zero out of the logarithm and the divisor.
    constexpr float kMinValue = 0.000001f;

    // Adds up, per axis, how far the point lies beyond the half extent. An axis on which the point
    // is within the box adds nothing, so a point inside gives 0. With centre 10 and extent 0.5 on
    // one axis, a point at 0 is 9.5 away and adds 90.25.
    float SqrDistanceToBox(const Vector3f& p, const AABB& box)
    {
        float sum = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float d = std::fabs(p[axis] - box.GetCenter()[axis]) - box.GetExtent()[axis];
            if (d > 0.0f)
                sum += d * d;
        }
        return sum;
    }

    // Referenced textures start at the coarsest level because later steps merge by minimum and can
    // only make it finer. If no camera reaches them, they stay there.
    int InitialLevel(const StreamingTexture& texture, int minMip, int maxMipReduction)
    {
        // A texture no renderer has referenced is asked for at its finest allowed level.
        return texture.IsReferenced() ? maxMipReduction : minMip;
    }

    // Folds the needs of all cameras into the batch by minimum, so the caller must have reset the
    // batch first.
    void CameraPass(TextureStreamingJob& job, const TextureStreamingData& data,
                    dynamic_array<StreamingBatchEntry>& batch)
    {
        const TextureStreamingResults& results = *job.results;
        const auto& renderers = data.GetRenderers();
        const auto& entries = data.GetEntries();
        const auto& inUse = data.GetTextureInUse();
        const int64_t perBatch = results.renderersPerBatch;
        // Computed in 64 bits so that the product can't overflow. The last batch may be short, and
        // a batch starting past the end of the list simply runs no loop.
        const int64_t first = int64_t(job.batchIndex) * perBatch;
        const int64_t end = std::min<int64_t>(first + perBatch, int64_t(renderers.size()));
        for (const StreamingCamera& camera : job.cameras)
        {
            const float screenFactor = ComputeStreamingScreenFactor(camera);
            for (int64_t r = first; r < end; ++r)
            {
                const StreamingRenderer& renderer = renderers[size_t(r)];
                const uint32_t count = renderer.GetEntryCount();
                // A renderer without an entry block has firstEntry -1, which must not be used as
                // an offset.
                if (renderer.firstEntry < 0)
                    continue;
                const float sqrDistance = SqrDistanceToBox(camera.position, renderer.bounds);
                for (uint32_t e = 0; e < count; ++e)
                {
                    const StreamingRendererEntry& entry = entries[size_t(renderer.firstEntry) + e];
                    const size_t t = size_t(entry.textureIndex);
                    // The texture must lie within both arrays, as the results may be sized for a
                    // different number of textures than the snapshot. A slot reused since the last
                    // flag refresh still reads 0 and is passed over.
                    if (entry.textureIndex < 0 || t >= inUse.size() || t >= batch.size() || inUse[t] == 0)
                        continue;
                    const int level = ComputeStreamingMipLevel(sqrDistance, data.GetTextures()[t].texelCount,
                                                               entry.uvDensity * renderer.scale, screenFactor,
                                                               camera.mipBias, job.minMip, job.maxMipReduction);
                    StreamingBatchEntry& out = batch[t];
                    // The finest need wins: if one renderer asks for level 3 and another for level
                    // 5, the texture stays at 3. The nearest distance is tracked separately and is
                    // used for sorting.
                    out.mip = uint8_t(std::min<int>(out.mip, level));
                    out.sqrDistance = std::min(out.sqrDistance, sqrDistance);
                }
            }
        }
    }

    // Lowers budgeted levels, least important first and one level a walk, until the
    // textures fit the budget or nothing more can be lowered.
    void ReductionPass(TextureStreamingJob& job, const TextureStreamingData& data, uint64_t& memory)
    {
        TextureStreamingResults& results = *job.results;
        const auto& textures = data.GetTextures();
        const size_t count = std::min(textures.size(), results.textureResults.size());
        // Starts at the lowest priority present, so the first walk already has something to
        // consider.
        int threshold = 127;
        for (size_t t = 0; t < count; ++t)
            if (textures[t].IsValid())
                threshold = std::min<int>(threshold, textures[t].priority);
        // The threshold rises by one after each walk, so lower priorities get a head start. If the
        // lowest priority is 0, a texture of priority 5 is first lowered in the sixth walk, when
        // the priority 0 textures may already be five levels down.
        while (memory > job.memoryBudget)
        {
            bool passedOver = false;
            const uint64_t before = memory;
            // Goes from the back of the order, where the least important textures are. Testing
            // before decrementing lets the unsigned index reach 0 without wrapping.
            for (size_t i = results.order.size(); i-- > 0;)
            {
                const size_t t = size_t(results.order[i]);
                if (t >= count || !textures[t].IsValid())
                    continue;
                StreamingTextureResult& result = results.textureResults[t];
                // Sizes are recorded up to level 8, so a texture already there has nothing more to
                // give. It is skipped before the priority test and therefore doesn't keep the
                // outer loop running.
                if (result.budgetedMip > 7)
                    continue;
                if (textures[t].priority > threshold)
                {
                    // Remembers that a higher priority still waits its turn, so a walk that lowers
                    // nothing doesn't end the pass too early.
                    passedOver = true;
                    continue;
                }
                if (result.budgetedMip < job.maxMipReduction)
                {
                    // The total already includes the current level's size, so swapping it for the
                    // next one can't wrap below zero.
                    memory =
                        memory + textures[t].SizeAt(result.budgetedMip + 1) - textures[t].SizeAt(result.budgetedMip);
                    ++result.budgetedMip;
                    // Stops in the middle of a walk, leaving the more important textures ahead in
                    // the order untouched.
                    if (memory <= job.memoryBudget)
                        return;
                }
            }
            // Nothing was held back and nothing changed, so the budget can't be met and further
            // walks would loop forever.
            if (!passedOver && memory == before)
                return;
            ++threshold;
        }
    }

    // Spare budget keeps finer levels already loaded or loading, most important first.
    void KeepPass(TextureStreamingJob& job, const TextureStreamingData& data, uint64_t memory)
    {
        TextureStreamingResults& results = *job.results;
        const auto& textures = data.GetTextures();
        const size_t count = std::min(textures.size(), results.textureResults.size());
        for (int32_t index : results.order)
        {
            const size_t t = size_t(index);
            if (t >= count || !textures[t].IsValid() || textures[t].GetRequestedMip() == 127)
                continue;
            StreamingTextureResult& result = results.textureResults[t];
            const int requested = textures[t].GetRequestedMip();
            // This pass only makes levels finer. A request that is equal or coarser leaves the
            // budgeted level alone.
            if (result.budgetedMip <= requested)
                continue;
            const uint64_t newMemory = memory - textures[t].SizeAt(result.budgetedMip) + textures[t].SizeAt(requested);
            // Ends the pass instead of skipping the texture, so a less important one can't take
            // memory that a more important one was refused.
            if (newMemory > job.memoryBudget)
                return;
            result.budgetedMip = uint8_t(requested);
            memory = newMemory;
        }
    }

    // Searches loads from the front of the order and drops from the back, and writes texture
    // indices to the first requestCount slots. A request holds no level: the target is the
    // texture's budgetedMip.
    void SelectRequests(TextureStreamingJob& job, const TextureStreamingData& data)
    {
        TextureStreamingResults& results = *job.results;
        // Cleared before the early return, so a run without request slots doesn't leave an old
        // count behind.
        results.requestCount = 0;
        const auto& textures = data.GetTextures();
        const auto& inUse = data.GetTextureInUse();
        const size_t count = std::min(textures.size(), results.textureResults.size());
        const size_t maxRequests = results.requests.size();
        if (maxRequests == 0)
            return;
        // The range checks come first because the order list can hold indices beyond the
        // snapshot's textures.
        const auto idle = [&](size_t t)
        { return t < count && t < inUse.size() && inUse[t] != 0 && !textures[t].IsLoadInFlight(); };
        const auto isLoad = [&](size_t t)
        { return idle(t) && results.textureResults[t].budgetedMip < textures[t].GetLoadedMip(); };
        const auto isDrop = [&](size_t t)
        { return idle(t) && results.textureResults[t].budgetedMip > textures[t].GetLoadedMip(); };
        // Signed arithmetic: in-flight loads may already have spent more than the budget.
        int64_t available = int64_t(job.memoryBudget) - int64_t(job.loadedMemory);
        // Treats transfers in flight as finished. A load from level 4 to 0 is charged the
        // difference in size, while a drop under way has a negative cost and so adds to what is
        // available.
        for (size_t t = 0; t < count; ++t)
            if (textures[t].IsValid() && textures[t].IsLoadInFlight())
                available -= int64_t(textures[t].SizeAt(textures[t].GetRequestedMip())) -
                             int64_t(textures[t].SizeAt(textures[t].GetLoadedMip()));

        const size_t orderSize = results.order.size();
        size_t loadCursor = 0;         // next position to search forward
        size_t dropCursor = orderSize; // one past the next position to search backward
        // Leaves the cursor on the texture it finds. The caller moves on only after taking the
        // request, so a load that doesn't fit is tried again after the next drop.
        const auto nextLoad = [&]() -> int64_t
        {
            while (loadCursor < orderSize)
            {
                const size_t t = size_t(results.order[loadCursor]);
                if (isLoad(t))
                    return int64_t(t);
                ++loadCursor;
            }
            return -1;
        };
        const auto nextDrop = [&]() -> int64_t
        {
            while (dropCursor > 0)
            {
                const size_t t = size_t(results.order[dropCursor - 1]);
                if (isDrop(t))
                    return int64_t(t);
                --dropCursor;
            }
            return -1;
        };
        while (size_t(results.requestCount) < maxRequests)
        {
            const int64_t load = nextLoad();
            const int64_t drop = nextDrop();
            if (load >= 0)
            {
                const StreamingTexture& texture = textures[size_t(load)];
                const int64_t cost = int64_t(texture.SizeAt(results.textureResults[size_t(load)].budgetedMip)) -
                                     int64_t(texture.SizeAt(texture.GetLoadedMip()));
                // A load goes out if it fits, or if no drop is left that could make room for it.
                // In the second case available may go below zero.
                if (available >= cost || drop < 0)
                {
                    results.requests[size_t(results.requestCount++)] = int32_t(load);
                    available -= cost;
                    ++loadCursor;
                    continue;
                }
            }
            // Without a drop there can be no load either, because the branch above would have
            // taken it.
            if (drop < 0)
                return;
            const StreamingTexture& texture = textures[size_t(drop)];
            results.requests[size_t(results.requestCount++)] = int32_t(drop);
            // Credits the bytes this drop will free, so the next round can try the waiting load
            // again.
            available += int64_t(texture.SizeAt(texture.GetLoadedMip())) -
                         int64_t(texture.SizeAt(results.textureResults[size_t(drop)].budgetedMip));
            --dropCursor;
        }
    }
} // namespace

float ComputeStreamingScreenFactor(const StreamingCamera& camera)
{
    // Dividing by 360 combines halving the angle with turning degrees into radians. For 256 pixels
    // and 90 degrees this is 128 / tan(45 degrees) = 128, and the squared factor is 16384.
    const float half = float(camera.pixelHeight) * 0.5f / std::tan(camera.fieldOfView * float(M_PI) / 360.0f);
    float factor = half * half;
    if (camera.aspect > 1.0f)
        factor *= camera.aspect;
    return factor;
}

int ComputeStreamingMipLevel(float sqrDistance, float texelCount, float densityProduct, float screenFactor, float bias,
                             int minMip, int maxMipReduction)
{
    int level = 0;
    // At distance zero the logarithm would be minus infinity, so the level stays 0 and is then
    // limited as usual.
    if (sqrDistance >= kMinValue)
    {
        const float s = densityProduct < kMinValue ? 1.0f : densityProduct;
        // Half the logarithm of a squared ratio, so doubling the distance adds one level. With a
        // squared distance of 2^6.4, equal texel count and screen factor, density 1 and no bias,
        // the value is 3.2 and the level 3.
        const float value = 0.5f * std::log2(sqrDistance * texelCount / (s * screenFactor)) + bias;
        // True only for NaN, as from 0 / 0, and must be caught before the conversion to int, which
        // is undefined for it. Large values are cut off before converting for the same reason. For
        // negative values, truncating after the subtraction rounds down: -0.5 becomes about -1.5
        // and then -1.
        if (!(value == value))
            level = maxMipReduction;
        else if (value >= 0.0f)
            level = value >= float(maxMipReduction) ? maxMipReduction : int(value);
        else
            level = value <= -1000.0f ? -1000 : int(value + -0.99999994f);
    }
    level = std::min(level, maxMipReduction);
    // Applied last, so minMip wins if the two limits cross: 5 and 3 give 5.
    return std::max(level, minMip);
}

// The caller must set data and results, and size the results first. The snapshot is gone
// afterwards, so each run needs data assigned again, while loadedMemory remains as an output.
void RunTextureStreamingJob(TextureStreamingJob& job)
{
    TextureStreamingResults& results = *job.results;
    const TextureStreamingData& data = *job.data;
    const auto& textures = data.GetTextures();
    const size_t textureCount = std::min(textures.size(), results.textureResults.size());
    const uint8_t minMip = uint8_t(std::clamp(job.minMip, 0, 127));
    const uint8_t maxReduction = uint8_t(std::clamp(job.maxMipReduction, 0, 127));

    // 1. This batch starts over.
    if (job.batchIndex >= 0 && size_t(job.batchIndex) < results.batchResults.size())
    {
        // With a batch index outside the list, the camera step is skipped and the remaining steps
        // work from what the batches already hold.
        auto& batch = results.batchResults[size_t(job.batchIndex)];
        for (size_t t = 0; t < batch.size() && t < textures.size(); ++t)
        {
            batch[t].sqrDistance = FLT_MAX;
            batch[t].mip = uint8_t(InitialLevel(textures[t], minMip, maxReduction));
        }
        // 2. What each camera asks of this batch's renderers.
        CameraPass(job, data, batch);
    }

    // 3. All batches merged.
    for (size_t t = 0; t < textureCount; ++t)
    {
        StreamingTextureResult& result = results.textureResults[t];
        result.desiredMip = result.budgetedMip = uint8_t(InitialLevel(textures[t], minMip, maxReduction));
        result.sqrDistance = FLT_MAX;
    }
    for (const auto& batch : results.batchResults)
    {
        const size_t n = std::min(textureCount, batch.size());
        for (size_t t = 0; t < n; ++t)
        {
            StreamingTextureResult& result = results.textureResults[t];
            // Both levels start equal here. Only budgetedMip moves from now on, so the two can be
            // compared after the run.
            result.desiredMip = result.budgetedMip = std::min(batch[t].mip, result.desiredMip);
            result.sqrDistance = std::min(batch[t].sqrDistance, result.sqrDistance);
        }
    }

    // 4. Memory at the desired and at the loaded levels.
    uint64_t desiredMemory = job.nonStreamingMemory;
    // Memory outside streaming seeds both totals: it uses up budget, but no pass can lower it.
    job.loadedMemory = job.nonStreamingMemory;
    for (size_t t = 0; t < textureCount; ++t)
    {
        if (!textures[t].IsValid())
            continue;
        desiredMemory += textures[t].SizeAt(results.textureResults[t].desiredMip);
        job.loadedMemory += textures[t].SizeAt(textures[t].GetLoadedMip());
    }

    // 5. Priority order: higher priority first, nearer first within a priority.
    results.order.resize_initialized(results.textureResults.size(), 0);
    for (size_t i = 0; i < results.order.size(); ++i)
    {
        results.order[i] = int32_t(i);
        StreamingTextureResult& result = results.textureResults[i];
        const int priority = i < textures.size() ? textures[i].priority : 0;
        // 16777215 is the largest value that fits the key's low 24 bits. Without the cap, a large
        // distance would spill into the priority byte, and FLT_MAX, left where no camera measured,
        // couldn't be converted at all.
        const float distance = std::min(result.sqrDistance, 16777215.0f);
        // Priority is inverted so that an ascending sort puts the highest first: 127 gives 0, 5
        // gives 122 and -128 gives 255 in the top byte.
        result.sortKey = (uint32_t((127 - priority) & 255) << 24) | uint32_t(distance);
    }
    // Fractions of the squared distance are cut off, so 2.25 and 2.9 tie. std::sort promises no
    // order among equal keys.
    std::sort(results.order.begin(), results.order.end(),
              [&](int32_t a, int32_t b)
              { return results.textureResults[size_t(a)].sortKey < results.textureResults[size_t(b)].sortKey; });

    // 6. The budget.
    uint64_t memory = desiredMemory;
    if (desiredMemory > job.memoryBudget)
        ReductionPass(job, data, memory);
    else
        KeepPass(job, data, memory);

    // 7. What to load or drop next.
    SelectRequests(job, data);

    // 8. The snapshot goes back.
    job.data.Reset();
}

// The pointer is cast without a check, so it must point to a TextureStreamingJob that stays alive
// until the run ends.
void TextureStreamingJobFunc(void* data)
{
    RunTextureStreamingJob(*static_cast<TextureStreamingJob*>(data));
}
