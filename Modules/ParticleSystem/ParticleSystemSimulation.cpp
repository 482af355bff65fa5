#include "Modules/ParticleSystem/ParticleSystemSimulation.h"

#include "Runtime/Math/FourLanes.h"

#include <algorithm>
#include <cmath>
#include <vector>

float GetStepSize(bool fixed, float fixedStep, float maxStep, float dt)
{
    if (fixed)
        return fixedStep;
    if (maxStep > 0.0f && dt > maxStep)
        return dt / std::ceil(dt / maxStep);
    return dt;
}

void ConsumeStartDelay(float& delay, float& t)
{
    if (delay <= 0.0f)
        return;
    delay -= t;
    t = std::max(-delay, 0.0f);
    delay = std::max(delay, 0.0f);
}

void KillParticle(ParticleSystemParticles& particles, size_t index)
{
    const size_t last = particles.array_size() - 1;
    if (index != last)
        particles.CopyParticle(index, last);
    particles.Resize(last);
}

namespace
{
    // Rotates the particles [0, n) left by k (slot k becomes slot 0) through a scratch slot
    // past the end.
    void RotateParticles(ParticleSystemParticles& p, size_t n, size_t k)
    {
        if (k == 0 || k >= n)
            return;
        const size_t count = p.array_size();
        p.Resize(count + 1);
        const auto reverse = [&p, count](size_t lo, size_t hi)
        {
            while (lo + 1 < hi)
            {
                --hi;
                p.CopyParticle(count, lo);
                p.CopyParticle(lo, hi);
                p.CopyParticle(hi, count);
                ++lo;
            }
        };
        reverse(0, k);
        reverse(k, n);
        reverse(0, n);
        p.Resize(count);
    }
} // namespace

void RemoveEndedFromLoop(ParticleSystemParticles& p, size_t limit, int32_t& cursor, bool holdTrails, size_t* remaining)
{
    const size_t count = p.array_size();
    const size_t ring = std::min(count, limit);
    const size_t oldest = cursor >= 0 && size_t(cursor) < ring ? size_t(cursor) : 0;
    const auto dead = [&p, holdTrails](size_t i)
    { return p.agePercent[i] > 100.0f && !(holdTrails && p.usesTrails && p.trails.count[i] > 0); };
    bool any = false;
    for (size_t i = 0; i < ring && !any; ++i)
        any = dead(i);
    if (!any)
        return;

    // The survivors close up, oldest first from slot 0.
    RotateParticles(p, ring, oldest);
    size_t kept = 0;
    for (size_t r = 0; r < ring; ++r)
    {
        if (dead(r))
        {
            if (remaining && *remaining > 0)
                --*remaining;
            continue;
        }
        if (r != kept)
            p.CopyParticle(kept, r);
        ++kept;
    }

    // The youngest replaced particles fill the freed slots, the older of them first (it is
    // replaced first again).
    const size_t freed = ring - kept;
    std::vector<size_t> replaced;
    for (size_t i = limit; i < count; ++i)
        replaced.push_back(i);
    const size_t rejoin = std::min(freed, replaced.size());
    const auto younger = [&p](size_t a, size_t b) { return p.agePercent[a] < p.agePercent[b]; };
    std::partial_sort(replaced.begin(), replaced.begin() + std::ptrdiff_t(rejoin), replaced.end(), younger);
    std::vector<bool> rejoins(count > limit ? count - limit : 0, false);
    for (size_t j = 0; j < rejoin; ++j)
        rejoins[replaced[j] - limit] = true;
    std::sort(replaced.begin(), replaced.begin() + std::ptrdiff_t(rejoin),
              [&younger](size_t a, size_t b) { return younger(b, a); });
    for (size_t j = 0; j < rejoin; ++j)
        p.CopyParticle(kept + j, replaced[j]);
    // The other replaced particles close up behind the ring.
    size_t write = kept + rejoin;
    for (size_t r = limit; r < count; ++r)
    {
        if (rejoins[r - limit])
            continue;
        if (r != write)
            p.CopyParticle(write, r);
        ++write;
    }
    p.Resize(write);

    const size_t size = std::min(write, limit);
    if (size == limit)
    {
        cursor = int32_t(kept % limit);
        return;
    }
    // A short ring: the rejoined (oldest) first, then the survivors.
    RotateParticles(p, size, kept);
    cursor = 0;
}

namespace
{
    // The loops below work four particles to a block of straight-line code over unaliased
    // arrays, which the compiler turns into vector operations; the rest go one at a time.

    // position += (velocity + animated velocity) × scale, one axis. While every animated
    // velocity is 0 the sum is the velocity itself and those arrays are not read: they were a
    // quarter of the bytes a step moves through, and on a worker other than the one that
    // stepped the system last, each of those bytes comes from another core's cache.
    template <bool kMultiplied, bool kAnimated>
    void MoveAxis(float* __restrict position, const float* __restrict velocity, const float* __restrict animated,
                  const float* __restrict multiplier, float g, size_t first, size_t end)
    {
        const auto speed = [&](size_t i) { return kAnimated ? velocity[i] + animated[i] : velocity[i]; };
        size_t i = first;
        for (; i + 4 <= end; i += 4)
            for (size_t k = 0; k < 4; ++k)
                position[i + k] += speed(i + k) * (kMultiplied ? g * multiplier[i + k] : g);
        for (; i < end; ++i)
            position[i] += speed(i) * (kMultiplied ? g * multiplier[i] : g);
    }

    void MoveParticles(ParticleSystemParticles& p, size_t first, size_t end, float g)
    {
        const bool animated = !p.animatedVelocityCleared;
        const auto move = p.usesSpeedModifier ? (animated ? &MoveAxis<true, true> : &MoveAxis<true, false>)
                                              : (animated ? &MoveAxis<false, true> : &MoveAxis<false, false>);
        const float* multiplier = p.usesSpeedModifier ? p.speedModifier.data() : nullptr;
        move(p.positionX.data(), p.velocityX.data(), p.animatedVelocityX.data(), multiplier, g, first, end);
        move(p.positionY.data(), p.velocityY.data(), p.animatedVelocityY.data(), multiplier, g, first, end);
        move(p.positionZ.data(), p.velocityZ.data(), p.animatedVelocityZ.data(), multiplier, g, first, end);
    }

    void AgeParticles(float* __restrict age, const float* __restrict inverseLifetime, float ageStep, float maxAge,
                      size_t first, size_t end)
    {
        size_t i = first;
        for (; i + 4 <= end; i += 4)
            for (size_t k = 0; k < 4; ++k)
                age[i + k] = std::min(age[i + k] + ageStep * inverseLifetime[i + k], maxAge);
        for (; i < end; ++i)
            age[i] = std::min(age[i] + ageStep * inverseLifetime[i], maxAge);
    }

    bool AnyPastLife(const float* __restrict age, size_t first, size_t end)
    {
        // The oldest, eight ages to a step in two pairs of lanes; a NaN age never counts as
        // past life.
        Lanes4f m0 = SplatLanes(0.0f), m1 = m0;
        size_t i = first;
        for (; i + 8 <= end; i += 8)
        {
            m0 = MaxLanes(m0, LoadLanes(age + i));
            m1 = MaxLanes(m1, LoadLanes(age + i + 4));
        }
        for (; i + 4 <= end; i += 4)
            m0 = MaxLanes(m0, LoadLanes(age + i));
        m0 = MaxLanes(m0, m1);
        float m = std::max(std::max(m0[0], m0[1]), std::max(m0[2], m0[3]));
        for (; i < end; ++i)
            m = std::max(m, age[i]);
        return m > 100.0f;
    }

} // namespace

void StepParticles(ParticleSystemParticles& p, const ParticleStepSettings& settings, size_t first, size_t end,
                   size_t* remaining, float g)
{
    end = std::min(end, p.array_size());
    const float maxAge = MaxParticleAgePercent(settings.ringBufferMode);

    // Gravity (the initial module's part of a step).
    if (settings.gravity.x != 0.0f || settings.gravity.y != 0.0f || settings.gravity.z != 0.0f)
    {
        const Vector3f dv = settings.gravity * g;
        AddToEachLane(p.velocityX.data(), dv.x, first, end);
        AddToEachLane(p.velocityY.data(), dv.y, first, end);
        AddToEachLane(p.velocityZ.data(), dv.z, first, end);
    }

    // Ages: in the looping ring buffer the particles below the limit wrap within the loop
    // range instead of dying, except those ended before the step.
    const bool looping = settings.ringBufferMode == ParticleRingBufferMode::LoopUntilReplaced;
    const float ageStep = g * 100.0f;
    float* __restrict age = p.agePercent.data();
    const float* __restrict inverseLifetime = p.invStartLifetime.data();
    if (looping)
    {
        const float loopEnd = 100.0f * settings.ringBufferLoopRange.y;
        const float loopSpan = 100.0f * (settings.ringBufferLoopRange.y - settings.ringBufferLoopRange.x);
        const float loopStart = 100.0f * settings.ringBufferLoopRange.x;
        for (size_t i = first; i < end; ++i)
        {
            float v = age[i] + ageStep * inverseLifetime[i];
            if (i < settings.maxNumParticles && !ParticleEndedBeforeStep(age[i]) && v >= loopEnd)
            {
                v -= loopSpan;
                // A step longer than the loop still lands inside it, or the particle would
                // read as ended at the next step.
                if (v >= loopEnd && loopSpan > 0.0f)
                    v = loopStart + std::fmod(v - loopStart, loopSpan);
            }
            age[i] = std::min(v, maxAge);
        }
    }
    else
        AgeParticles(age, inverseLifetime, ageStep, maxAge, first, end);

    // A particle its trail outlives waits where it died, from the step that ends its life:
    // the trail fades behind a still head rather than one that flew on for a step.
    const bool holdTrails = settings.keepDeadWithTrail && p.usesTrails;
    if (holdTrails)
        for (size_t i = first; i < end; ++i)
            if (age[i] > 100.0f)
            {
                p.velocityX[i] = p.velocityY[i] = p.velocityZ[i] = 0.0f;
                p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            }

    MoveParticles(p, first, end, g);

    // Kills: every dead particle without a ring buffer; in the looping one those at or
    // above the limit, and the ended ones below it (which leave the ring in order); none
    // while pausing. The slot that receives the moved particle is tested again.
    // Most steps kill nothing: one pass over the ages says whether the scan has work.
    if (settings.ringBufferMode != ParticleRingBufferMode::PauseUntilReplaced &&
        AnyPastLife(p.agePercent.data(), first, end))
    {
        if (looping && AnyPastLife(p.agePercent.data(), first, std::min(end, settings.maxNumParticles)))
        {
            int32_t noCursor = 0;
            RemoveEndedFromLoop(p, settings.maxNumParticles,
                                settings.ringBufferCursor != nullptr ? *settings.ringBufferCursor : noCursor,
                                holdTrails, remaining);
            end = std::min(end, p.array_size());
        }
        size_t i = looping ? std::max(first, settings.maxNumParticles & ~size_t(3)) : first;
        while (i < end)
        {
            if (holdTrails && p.agePercent[i] > 100.0f && p.trails.count[i] > 0)
                ++i;
            else if (p.agePercent[i] > 100.0f && (!looping || i >= settings.maxNumParticles))
            {
                KillParticle(p, i);
                end = std::min(end, p.array_size());
                if (remaining && *remaining > 0)
                    --*remaining;
            }
            else
                ++i;
        }
    }

    end = std::min(end, p.array_size());
    if (p.usesAngularVelocity)
    {
        for (size_t i = first; i < end; ++i)
            p.rotationZ[i] += p.angularVelocityZ[i] * g;
        if (p.uses3DRotation)
            for (size_t i = first; i < end; ++i)
            {
                p.rotationX[i] += p.angularVelocityX[i] * g;
                p.rotationY[i] += p.angularVelocityY[i] * g;
            }
    }
}
