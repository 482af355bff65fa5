#include "Runtime/Math/VertexWelding.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstring>

namespace
{
    const uint32_t kWeldEmptyBucket = 0xFFFFFFFFu;

    uint32_t WeldFloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    uint32_t WeldBucket(const Vector3f& p, uint32_t bucketMask)
    {
        const uint32_t h = (WeldFloatBits(p.x) + 11u * WeldFloatBits(p.y) - 17u * WeldFloatBits(p.z)) & 0x7FFFFFFFu;
        return (h ^ (h >> 12) ^ (h >> 22)) & bucketMask;
    }

    bool AttributesMatch(const WeldVertexAttribute& a, const WeldVertexAttribute& b)
    {
        for (int k = 0; k < 4; ++k)
        {
            if (WeldFloatBits(a.data[4 + k]) != WeldFloatBits(b.data[4 + k]))
                return false;
            if (!(std::fabs(a.data[k] - b.data[k]) <= 1e-6f))
                return false;
        }
        return true;
    }

    uint32_t WeldBucketCountFor(uint32_t n)
    {
        uint32_t v = n - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return v + 1;
    }
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttribute>& attributes,
                  dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap)
{
    const bool hasAttributes = !attributes.empty();
    if (hasAttributes && attributes.size() != positions.size())
    {
        ErrorStringFormat("WeldVertices: %u attribute entries for %u vertices", (unsigned)attributes.size(),
                          (unsigned)positions.size());
        return false;
    }
    if (positions.size() >= 0xFFFFFFFFu)
    {
        ErrorString("WeldVertices: too many vertices");
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(positions.size());
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= n)
        {
            ErrorStringFormat("WeldVertices: index %u at position %u is out of range (%u vertices)", indices[i],
                              (unsigned)i, n);
            return false;
        }
    }

    remap.resize_uninitialized(n);
    if (n == 0)
        return false;

    const uint32_t bucketCount = WeldBucketCountFor(n);
    dynamic_array<uint32_t> table(kMemTempAlloc);
    table.resize_uninitialized(bucketCount + n);
    uint32_t* buckets = table.data();
    uint32_t* next = table.data() + bucketCount;
    for (uint32_t b = 0; b < bucketCount; ++b)
        buckets[b] = kWeldEmptyBucket;

    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t bucket = WeldBucket(p, bucketCount - 1);
        uint32_t match = kWeldEmptyBucket;
        for (uint32_t g = buckets[bucket]; g != kWeldEmptyBucket; g = next[g])
        {
            const Vector3f& q = positions[g];
            if (q.x == p.x && q.y == p.y && q.z == p.z &&
                (!hasAttributes || AttributesMatch(attributes[g], attributes[i])))
            {
                match = g;
                break;
            }
        }
        if (match != kWeldEmptyBucket)
        {
            remap[i] = match;
            continue;
        }
        // Kept vertices only ever move down (kept <= i), so slot i's data is read before it can be overwritten.
        remap[i] = kept;
        positions[kept] = p;
        if (hasAttributes)
            attributes[kept] = attributes[i];
        next[kept] = buckets[bucket];
        buckets[bucket] = kept;
        ++kept;
    }

    if (kept == n)
        return false;

    positions.resize_uninitialized(kept);
    if (hasAttributes)
        attributes.resize_uninitialized(kept);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = remap[indices[i]];
    return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap)
{
    dynamic_array<WeldVertexAttribute> noAttributes(kMemTempAlloc);
    return WeldVertices(positions, noAttributes, indices, remap);
}
