#pragma once
// CollisionVoxelCache: the world hits a collision module found, kept by the voxel the sweep
// started in and the face its direction points through, so that later particles starting
// in the same voxel and heading the same way reuse the hit instead of querying the world.
// Voxels are `voxelSize` wide in x and z and four times that tall in y. Entries are only
// added or replaced; the cache lives as long as its module.
//
// Threading: owned by one collision module; used on the thread that runs its world pass.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <unordered_map>

class CollisionVoxelCache
{
  public:
    struct Hit
    {
        Vector3f normal;
        Vector3f position;
        int32_t collider = 0;
        int32_t rigidbody = 0;
    };

    // The key of a sweep starting at `position` along `direction`.
    static uint64_t Key(const Vector3f& position, const Vector3f& direction, float voxelSize);

    void Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& normal, const Vector3f& contact,
                int32_t collider, int32_t rigidbody, float voxelSize);
    // True with the stored hit when the sweep's key is present.
    bool Lookup(const Vector3f& position, const Vector3f& direction, float voxelSize, Hit& out) const;
    size_t size() const { return m_Hits.size(); }

  private:
    std::unordered_map<uint64_t, Hit> m_Hits;
};
