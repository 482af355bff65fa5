#pragma once
// ParticleTrails: the recent positions of every particle, for trails drawn behind each one.
//
// One ring of position records per particle, all rings of one capacity (maxPositions) in
// one buffer: particle i's ring is the maxPositions records from i * maxPositions. Per
// particle, start is the slot of the oldest record, head the slot of the newest and count
// the records held; an empty ring has head maxPositions - 1 so that the first append lands
// in slot 0. Slots go forward modulo maxPositions.
//
// Records are in the space the trail module records in; time is on its accumulated clock.
// maxPositions is 0 before the first Resize, then 4, and only ever doubles (a full ring is
// grown before an append), so a ring never holds more than maxPositions records.
//
// Threading: written inside the owning system's update (the trail pass and the buffer's
// particle moves); the geometry job reads it after the update has finished.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct ParticleTrailPosition
{
    float x, y, z;
    float time;
};
static_assert(sizeof(ParticleTrailPosition) == 16, "a trail record is 16 bytes");

class ParticleTrails
{
  public:
    // Keeps the ring size (at least 4) in Resize.
    static constexpr int64_t kKeepPositions = -1;

    explicit ParticleTrails(MemLabelId label = kMemParticles);

    // Rings for capacity particles of positionsPerParticle slots (kKeepPositions: the
    // current size, at least 4). Records move in age order to slots 0.. of the new rings.
    // The buffer is reallocated when the capacity grows or the slots change; a smaller
    // capacity never shrinks it. positionsPerParticle must not be below any count.
    void Resize(size_t capacity, int64_t positionsPerParticle = kKeepPositions);
    // The destination's ring becomes an exact copy of the source's.
    void CopyParticle(size_t destination, size_t source);
    // Every ring empty (head maxPositions - 1, start 0, count 0).
    void ResetRings() { ResetRings(0, head.size()); }
    // The rings of the particles [first, end) empty.
    void ResetRings(size_t first, size_t end);

    // Appends a record after head; the ring must not be full.
    void Append(size_t particle, const ParticleTrailPosition& point);
    // Drops the oldest record; the ring must not be empty.
    void PopOldest(size_t particle);
    bool IsFull(size_t particle) const { return count[particle] >= maxPositions; }

    // The k-th oldest record of a particle's ring (k < count[particle]).
    const ParticleTrailPosition& At(size_t particle, uint64_t k) const
    {
        return positions[particle * maxPositions + (start[particle] + k) % maxPositions];
    }
    const ParticleTrailPosition& Newest(size_t particle) const
    {
        return positions[particle * maxPositions + head[particle]];
    }

    size_t GetParticleCapacity() const { return size_t(particleCapacity); }

    dynamic_array<ParticleTrailPosition, 4> positions;
    dynamic_array<uint64_t> head;
    dynamic_array<uint64_t> start;
    dynamic_array<uint64_t> count;
    uint64_t particleCapacity = 0;
    uint64_t maxPositions = 0;
};
