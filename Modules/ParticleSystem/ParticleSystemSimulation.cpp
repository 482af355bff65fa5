#include "Modules/ParticleSystem/ParticleSystemSimulation.h"

#include <algorithm>
#include <cmath>

float GetParticleStepSize(bool fixed, float fixedStep, float maxStep, float dt)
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

void StepParticles(ParticleSystemParticles& p, const ParticleStepSettings& settings, size_t first, size_t end,
                   size_t* remaining, float g)
{
    end = std::min(end, p.array_size());
    const float maxAge = MaxParticleAgePercent(settings.ringBufferMode);

    // Gravity (the initial module's part of a step).
    if (settings.gravity.x != 0.0f || settings.gravity.y != 0.0f || settings.gravity.z != 0.0f)
    {
        const Vector3f dv = settings.gravity * g;
        for (size_t i = first; i < end; ++i)
        {
            p.velocityX[i] += dv.x;
            p.velocityY[i] += dv.y;
            p.velocityZ[i] += dv.z;
        }
    }

    // Ages: in the looping ring buffer the particles below the limit wrap within the loop
    // range instead of dying.
    const bool looping = settings.ringBufferMode == ParticleRingBufferMode::LoopUntilReplaced;
    const float loopEnd = 100.0f * settings.ringBufferLoopRange.y;
    const float loopSpan = 100.0f * (settings.ringBufferLoopRange.y - settings.ringBufferLoopRange.x);
    for (size_t i = first; i < end; ++i)
    {
        float v = p.agePercent[i] + g * 100.0f * p.invStartLifetime[i];
        if (looping && i < settings.maxNumParticles && v >= loopEnd)
            v -= loopSpan;
        p.agePercent[i] = std::min(v, maxAge);
    }

    for (size_t i = first; i < end; ++i)
    {
        const float scale = p.usesSpeedMultiplier ? g * p.speedMultiplier[i] : g;
        p.positionX[i] += (p.velocityX[i] + p.animatedVelocityX[i]) * scale;
        p.positionY[i] += (p.velocityY[i] + p.animatedVelocityY[i]) * scale;
        p.positionZ[i] += (p.velocityZ[i] + p.animatedVelocityZ[i]) * scale;
    }

    if (settings.afterMovement != nullptr)
        settings.afterMovement->AfterMovement(p, first, end, g);

    // Kills: every dead particle without a ring buffer; in the looping one only those at
    // or above the limit; none while pausing. The slot that receives the moved particle
    // is tested again.
    const bool holdTrails = settings.keepDeadWithTrail && p.usesTrails;
    if (settings.ringBufferMode != ParticleRingBufferMode::PauseUntilReplaced)
    {
        size_t i = looping ? std::max(first, settings.maxNumParticles & ~size_t(3)) : first;
        while (i < end)
        {
            if (holdTrails && p.agePercent[i] > 100.0f && p.trails.count[i] > 0)
            {
                p.velocityX[i] = p.velocityY[i] = p.velocityZ[i] = 0.0f;
                p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
                ++i;
            }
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
    if (p.usesRotationalSpeed)
    {
        for (size_t i = first; i < end; ++i)
            p.rotationZ[i] += p.rotationalSpeedZ[i] * g;
        if (p.uses3DRotation)
            for (size_t i = first; i < end; ++i)
            {
                p.rotationX[i] += p.rotationalSpeedX[i] * g;
                p.rotationY[i] += p.rotationalSpeedY[i] * g;
            }
    }
}
