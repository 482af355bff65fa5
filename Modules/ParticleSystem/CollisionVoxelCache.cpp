/*
 * Turns a sweep's start and direction into one 64-bit key and stores or finds the hit filed under
 * it; Insert and Lookup meet on the same entry only when both are given the same voxelSize.
 */
#include "Modules/ParticleSystem/CollisionVoxelCache.h"

#include "Runtime/Utilities/CityHash.h"

#include <cmath>

namespace
{
    // A cell coordinate; positions beyond the int32 range (or not numbers) land on its edges
    // instead of overflowing the conversion.
    int32_t VoxelCoordinate(float value)
    {
        // Floor puts -0.5 in cell -1, where a plain cast would merge it with cell 0.
        const double cell = std::floor(double(value));
        // The negated comparison also catches NaN, for which a plain "less than" test would be
        // false.
        if (!(cell > -2147483648.0))
            return INT32_MIN;
        if (cell > 2147483647.0)
            return INT32_MAX;
        return int32_t(cell);
    }

    uint64_t DirectionFace(const Vector3f& d)
    {
        // Ties go to x, then y: (0.5, -0.5, 0.2) gives face 0, and a zero vector gives face 1.
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        if (ax >= ay && ax >= az)
            return d.x > 0.0f ? 0 : 1;
        if (ay >= az)
            return d.y > 0.0f ? 2 : 3;
        return d.z > 0.0f ? 4 : 5;
    }
} // namespace

uint64_t CollisionVoxelCache::Key(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    // With voxelSize 0.5, position (1.2, 3.0, -0.1) falls in cell (2, 1, -1).
    const int32_t cell[3] = {VoxelCoordinate(position.x / voxelSize), VoxelCoordinate(position.y / (4.0f * voxelSize)),
                             VoxelCoordinate(position.z / voxelSize)};
    return CityHash64(cell, sizeof(cell)) ^ DirectionFace(direction);
}

void CollisionVoxelCache::Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& normal,
                                 const Vector3f& contact, int32_t collider, int32_t rigidbody, float voxelSize)
{
    m_Hits[Key(position, direction, voxelSize)] = Hit{normal, contact, collider, rigidbody};
}

bool CollisionVoxelCache::Lookup(const Vector3f& position, const Vector3f& direction, float voxelSize, Hit& out) const
{
    auto it = m_Hits.find(Key(position, direction, voxelSize));
    if (it == m_Hits.end())
        return false;
    out = it->second;
    return true;
}
