#pragma once
// A physics world of one floor for the particle collision tests: the plane y = floorY (normal
// up), met by a sweep that starts at least its radius above it and ends less than that.
// Columns whose step is below 0.000001 or whose index is the limit or more are skipped, as
// the physics modules do; a hit pushes the body while "colliderForce" is above 0.
// Test-only header.

#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Misc/ParticleCollisionRecords.h"

#include <cstdint>

struct ParticleFloorWorld
{
    float floorY = 0.0f;
    int32_t collider = 31, rigidbody = 41;

    void Answer(const float stepTimes[4], const ParticleCollisionBlock* blocks, int blockCount, int particleCount,
                const ParticleWorldCollision& settings, dynamic_array<ParticleCollisionRecord, 0>& collisions,
                dynamic_array<ParticleCollisionForce, 0>& forces) const
    {
        for (int b = 0; b < blockCount; ++b)
            for (int k = 0; k < 4; ++k)
            {
                const ParticleCollisionBlock& q = blocks[b];
                if (!(stepTimes[k] >= 0.000001f) || q.index[k] >= particleCount)
                    continue;
                const Vector3f start(q.startX[k], q.startY[k], q.startZ[k]);
                const Vector3f end(q.endX[k], q.endY[k], q.endZ[k]);
                const float lift = floorY + q.radius[k];
                if (!(start.y >= lift && end.y < lift))
                    continue;
                ParticleCollisionRecord record;
                record.particleIndex = q.index[k];
                record.start = start;
                record.direction = NormalizeRobust(end - start);
                record.normal = Vector3f(0, 1, 0);
                record.position = start + (end - start) * ((start.y - lift) / (start.y - end.y));
                record.collider = collider;
                record.rigidbody = rigidbody;
                collisions.push_back(record);
                if (settings.colliderForce > 0.0f)
                    forces.push_back(
                        ParticleCollisionForce{record.direction * settings.colliderForce, record.position, nullptr});
            }
    }
};
