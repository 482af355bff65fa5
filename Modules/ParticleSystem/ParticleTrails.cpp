/*
 * Keeps one ring of position records per particle in a single shared buffer, with head, start and
 * count arrays indexed alongside it. Resize must come before Append, whose modulo needs a non-zero
 * ring size; Append and PopOldest then advance the two ends of a ring independently.
 */
#include "Modules/ParticleSystem/ParticleTrails.h"

#include <algorithm>

ParticleTrails::ParticleTrails(MemLabelId label) : positions(label), head(label), start(label), count(label) {}

void ParticleTrails::Resize(size_t capacity, int64_t positionsPerParticle)
{
    const uint64_t slots =
        positionsPerParticle == kKeepPositions ? std::max<uint64_t>(maxPositions, 4) : uint64_t(positionsPerParticle);
    if (head.size() < capacity)
    {
        const size_t old = head.size();
        head.resize_uninitialized(capacity);
        start.resize_uninitialized(capacity);
        count.resize_uninitialized(capacity);
        std::fill(head.begin() + old, head.end(), slots - 1);
        std::fill(start.begin() + old, start.end(), uint64_t(0));
        std::fill(count.begin() + old, count.end(), uint64_t(0));
    }
    if (particleCapacity >= capacity && slots == maxPositions)
        return;

    // A smaller capacity never drops rings that exist.
    const size_t rings = std::max(size_t(particleCapacity), capacity);
    dynamic_array<ParticleTrailPosition, 4> fresh(positions.get_memory_label());
    fresh.resize_uninitialized(rings * size_t(slots));
    for (size_t i = 0; i < rings; ++i)
    {
        const uint64_t n = i < particleCapacity ? count[i] : 0;
        // Reading by age unrolls a wrapped ring: with start 2 of 4 slots, slots 2, 3, 0, 1 land in
        // 0..3.
        for (uint64_t k = 0; k < n; ++k)
            fresh[i * slots + k] = positions[i * maxPositions + (start[i] + k) % maxPositions];
        start[i] = 0;
        // The unsigned sum stays at or above zero: n = 0 gives slots - 1, the empty head, and n =
        // 4 of 8 slots gives 3.
        head[i] = (n + slots - 1) % slots;
    }
    positions.swap(fresh);
    particleCapacity = rings;
    maxPositions = slots;
}

void ParticleTrails::CopyParticle(size_t destination, size_t source)
{
    head[destination] = head[source];
    start[destination] = start[source];
    count[destination] = count[source];
    const uint64_t n = count[source];
    for (uint64_t k = 0; k < n; ++k)
    {
        // Slot numbers agree in both rings because head and start were copied unchanged; unused
        // slots stay as they are.
        const uint64_t slot = (start[source] + k) % maxPositions;
        positions[destination * maxPositions + slot] = positions[source * maxPositions + slot];
    }
}

void ParticleTrails::ResetRings(size_t first, size_t end)
{
    end = std::min(end, head.size());
    for (size_t i = first; i < end; ++i)
    {
        // Before the first Resize, maxPositions - 1 would wrap to the largest uint64_t.
        head[i] = maxPositions == 0 ? 0 : maxPositions - 1;
        start[i] = 0;
        count[i] = 0;
    }
}

void ParticleTrails::Append(size_t particle, const ParticleTrailPosition& point)
{
    head[particle] = (head[particle] + 1) % maxPositions;
    positions[particle * maxPositions + head[particle]] = point;
    ++count[particle];
}

void ParticleTrails::PopOldest(size_t particle)
{
    start[particle] = (start[particle] + 1) % maxPositions;
    --count[particle];
}
