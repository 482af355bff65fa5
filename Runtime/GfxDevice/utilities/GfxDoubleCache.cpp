/*
 * Hashes key bytes and decides when a cache table is resized and to how many buckets.
 */
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

#include <xxhash.h>

uint32_t GfxGenericHashBytes(const void* data, size_t size)
{
    return XXH32(data, size, 0x8F37154Bu);
}

namespace gfxdoublecache
{
    size_t ShrinkThreshold(size_t buckets)
    {
        return static_cast<size_t>(static_cast<float>(buckets) * 0.2f);
    }

    size_t EnlargeThreshold(size_t buckets)
    {
        return static_cast<size_t>(static_cast<float>(buckets) * 0.5f);
    }

    size_t BucketCountFor(size_t entries, size_t minimum)
    {
        size_t size = kMinBuckets;
        // Half the size must be strictly above the entries: 16 entries do not fit 32 buckets and
        // give 64.
        while (size < minimum || static_cast<float>(size) * 0.5f <= static_cast<float>(entries))
            size *= 2;
        return size;
    }

    size_t ResizeDecision(bool considerShrink, size_t bucketCount, size_t elementCount, size_t deletedCount)
    {
        const size_t live = elementCount - deletedCount;
        if (considerShrink && bucketCount > kMinBuckets && live < ShrinkThreshold(bucketCount))
        {
            // With 256 buckets and 10 live entries, 128 and 64 are still too big (limits 25.6 and
            // 12.8), so the result is 32.
            size_t size = bucketCount / 2;
            while (size > kMinBuckets && static_cast<float>(live) < static_cast<float>(size) * 0.2f)
                size /= 2;
            return size;
        }
        if (bucketCount > 0 && elementCount + 1 <= EnlargeThreshold(bucketCount))
            return 0;
        size_t needed = BucketCountFor(elementCount + 1, 0);
        if (needed <= bucketCount)
            return 0;
        // Sized by the live entries alone, so the answer can equal the present count: 32 buckets
        // holding 16 elements, 13 of them deleted, give 32, a rebuild that only sheds the deleted
        // ones.
        return BucketCountFor(live + 1, 0);
    }
} // namespace gfxdoublecache
