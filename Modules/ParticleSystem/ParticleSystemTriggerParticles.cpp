// Scripts reading and rewriting particles as the managed particle record: a range of the
// live particles, or the particles of the trigger test's lists while "OnParticleTrigger" is
// sent.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>

namespace
{
    // An age in percent just past the end of life. Floats near 100 are about 0.0000076 apart, so
    // the literal rounds to the next value above 100 and still compares greater than it.
    constexpr float kScriptKilledAge = 100.00001f;
    // The shortest start lifetime a particle is given, as emission does.
    constexpr float kShortestLifetime = 0.00001f;

    // The result points into the given lists, so it follows their later changes and must not
    // outlive them. Each entry is the index of a particle in the system's arrays.
    const std::vector<uint32_t>* TriggerList(const ParticleTriggerLists& lists, ParticleSystemTriggerEventType type)
    {
        switch (type)
        {
        case ParticleSystemTriggerEventType::Enter:
            return &lists.enterTriggerList;
        case ParticleSystemTriggerEventType::Exit:
            return &lists.exitTriggerList;
        case ParticleSystemTriggerEventType::Inside:
            return &lists.insideTriggerList;
        case ParticleSystemTriggerEventType::Outside:
            return &lists.outsideTriggerList;
        }
        // Reached when the value matches none of the four cases, which a number cast to the enum
        // can do. Both callers turn the null into a result of 0.
        return nullptr;
    }
} // namespace

bool IsParticleSystemTriggerEventType(int32_t value)
{
    // Relies on Enter having the lowest value and Outside the highest, so an enumerator added
    // beyond either end would be refused here.
    return value >= int32_t(ParticleSystemTriggerEventType::Enter) &&
           value <= int32_t(ParticleSystemTriggerEventType::Outside);
}

// Gathers the separate per-field arrays into one record per particle. Records count from out[0]
// while particles count from first, and nothing is checked here: the caller must keep first +
// count within the live particles.
void ParticleSystem::CopyParticleRangeToScripting(const ParticleSystemParticles& p, ScriptingParticle* out,
                                                  size_t count, size_t first)
{
    for (size_t k = 0; k < count; ++k)
    {
        const size_t i = first + k;
        ScriptingParticle& r = out[k];
        r.position = Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]);
        r.velocity = Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
        r.animatedVelocity = Vector3f(p.animatedVelocityX[i], p.animatedVelocityY[i], p.animatedVelocityZ[i]);
        // Optional arrays are read under their flag alone. Without this one the record reports the
        // z axis.
        r.axisOfRotation = p.usesAxisOfRotation
                               ? Vector3f(p.axisOfRotationX[i], p.axisOfRotationY[i], p.axisOfRotationZ[i])
                               : Vector3f(0.0f, 0.0f, 1.0f);
        r.initialVelocity = p.usesEmitterVelocityAtBirth
                                ? Vector3f(p.emitterVelocityAtBirth[0][i], p.emitterVelocityAtBirth[1][i],
                                           p.emitterVelocityAtBirth[2][i])
                                : Vector3f(0.0f, 0.0f, 0.0f);
        r.rotation = p.uses3DRotation ? Vector3f(p.rotationX[i], p.rotationY[i], p.rotationZ[i])
                                      : Vector3f(0.0f, 0.0f, p.rotationZ[i]);
        if (p.usesAngularVelocity)
            r.angularVelocity = p.uses3DRotation
                                    ? Vector3f(p.angularVelocityX[i], p.angularVelocityY[i], p.angularVelocityZ[i])
                                    : Vector3f(0.0f, 0.0f, p.angularVelocityZ[i]);
        const float x = p.startSizeX[i];
        // A system with one size per particle keeps it in the x array, and the record repeats it
        // on all three axes. Writing back then takes x and ignores the other two.
        r.startSize = p.uses3DSize ? Vector3f(x, p.startSizeY[i], p.startSizeZ[i]) : Vector3f(x, x, x);
        r.startColor = p.color[i];
        r.randomSeed = p.randomSeed[i];
        // An endless particle stores an inverse of 0, so this gives infinity, which
        // CopyScriptingRangeToParticles recognises when the record comes back.
        r.startLifetime = 1.0f / p.invStartLifetime[i];
        // With a start lifetime of 4 and an age of 25 percent, 3 remain. An age past 100 would
        // give a negative rest, hence the clamp to 0.
        r.remainingLifetime = std::max(r.startLifetime * (1.0f - p.agePercent[i] * 0.01f), 0.0f);
        r.meshIndex = p.usesMeshIndex ? p.meshIndex[i] : -1;
        r.emitAccumulator0 = p.emitAccumulatorCount > 0 ? p.emitAccumulator[0][i] : 0.0f;
        r.emitAccumulator1 = p.emitAccumulatorCount > 1 ? p.emitAccumulator[1][i] : 0.0f;
        r.flags =
            (p.uses3DSize ? kScriptingParticle3DSize : 0u) | (p.uses3DRotation ? kScriptingParticle3DRotation : 0u);
    }
}

// The inverse of CopyParticleRangeToScripting, with the same unchecked range. The system's own
// flags decide which fields are stored; the record's flags are not read, so a script cannot switch
// a system to 3D size or rotation this way.
void ParticleSystem::CopyScriptingRangeToParticles(ParticleSystemParticles& p, const ScriptingParticle* in,
                                                   size_t count, size_t first)
{
    // The records may bring animated velocities other than zero, so the arrays can no longer count
    // as cleared.
    p.animatedVelocityCleared = false;
    for (size_t k = 0; k < count; ++k)
    {
        const size_t i = first + k;
        const ScriptingParticle& r = in[k];
        p.positionX[i] = r.position.x;
        p.positionY[i] = r.position.y;
        p.positionZ[i] = r.position.z;
        p.velocityX[i] = r.velocity.x;
        p.velocityY[i] = r.velocity.y;
        p.velocityZ[i] = r.velocity.z;
        p.animatedVelocityX[i] = r.animatedVelocity.x;
        p.animatedVelocityY[i] = r.animatedVelocity.y;
        p.animatedVelocityZ[i] = r.animatedVelocity.z;
        if (p.usesAxisOfRotation)
        {
            p.axisOfRotationX[i] = r.axisOfRotation.x;
            p.axisOfRotationY[i] = r.axisOfRotation.y;
            p.axisOfRotationZ[i] = r.axisOfRotation.z;
        }
        if (p.usesEmitterVelocityAtBirth)
        {
            p.emitterVelocityAtBirth[0][i] = r.initialVelocity.x;
            p.emitterVelocityAtBirth[1][i] = r.initialVelocity.y;
            p.emitterVelocityAtBirth[2][i] = r.initialVelocity.z;
        }
        p.rotationZ[i] = r.rotation.z;
        if (p.uses3DRotation)
        {
            p.rotationX[i] = r.rotation.x;
            p.rotationY[i] = r.rotation.y;
        }
        if (p.usesAngularVelocity)
        {
            p.angularVelocityZ[i] = r.angularVelocity.z;
            if (p.uses3DRotation)
            {
                p.angularVelocityX[i] = r.angularVelocity.x;
                p.angularVelocityY[i] = r.angularVelocity.y;
            }
        }
        p.startSizeX[i] = r.startSize.x;
        if (p.uses3DSize)
        {
            p.startSizeY[i] = r.startSize.y;
            p.startSizeZ[i] = r.startSize.z;
        }
        p.color[i] = r.startColor;
        p.randomSeed[i] = r.randomSeed;
        const float start = r.startLifetime;
        // Tested first because infinity would also pass as a positive start lifetime below, where
        // (start - remaining) / start has no defined result. The remaining lifetime is ignored
        // here, even if it is 0.
        if (std::isinf(start) && start > 0.0f)
        {
            // An endless particle never ages.
            p.agePercent[i] = 0.0f;
            p.invStartLifetime[i] = 0.0f;
        }
        else if (!(start > 0.0f) || !(r.remainingLifetime > 0.0f))
        {
            // No life left, or none to measure an age against (a start lifetime of 0, below 0
            // or not a number, whose inverse would turn the age into infinity or NaN on a
            // paused step): the particle ends at the next update.
            p.agePercent[i] = kScriptKilledAge;
            // The inner choice replaces a NaN or negative start by 0 before the maximum is taken,
            // so the inverse stays finite and is at most about 100000. A start of 2 with nothing
            // remaining keeps its true inverse, 0.5.
            p.invStartLifetime[i] = 1.0f / std::max(start > 0.0f ? start : 0.0f, kShortestLifetime);
        }
        else
        {
            // More life left than the start lifetime would make the age negative, which no
            // curve of the modules is defined at: the particle starts afresh instead.
            const float remaining = std::min(r.remainingLifetime, start);
            // A start of 4 with 1 remaining gives an age of 75 percent; with 6 remaining, the cap
            // at 4 gives 0.
            p.agePercent[i] = (start - remaining) / start * 100.0f;
            p.invStartLifetime[i] = 1.0f / start;
        }
        // The record carries two accumulators: index 0 takes the first and any later index the
        // second.
        for (int a = 0; a < p.emitAccumulatorCount; ++a)
            p.emitAccumulator[a][i] = a == 0 ? r.emitAccumulator0 : r.emitAccumulator1;
        if (p.usesInsideTriggerBits)
            p.insideTriggerBits[i] = 0;
        if (p.usesMeshIndex)
            p.meshIndex[i] = r.meshIndex;
    }
}

size_t ParticleSystem::GetScriptingParticles(ScriptingParticle* out, size_t capacity, size_t offset)
{
    // A pending update job may still be changing the arrays and their size, so it has to finish
    // before the size is read.
    SyncJobs();
    const size_t live = m_Particles->array_size();
    // Must come before the subtraction below, which is unsigned and would wrap to a huge count.
    if (offset >= live)
        return 0;
    // With 10 live particles, an offset of 7 and room for 5, 3 records are copied.
    const size_t count = std::min(capacity, live - offset);
    CopyParticleRangeToScripting(*m_Particles, out, count, offset);
    return count;
}

// Overwrites live particles and never adds any: with 10 live and an offset of 8, a count of 5
// writes 2 and returns 2.
size_t ParticleSystem::SetScriptingParticles(const ScriptingParticle* in, size_t count, size_t offset)
{
    SyncJobs();
    const size_t live = m_Particles->array_size();
    if (offset >= live)
        return 0;
    count = std::min(count, live - offset);
    CopyScriptingRangeToParticles(*m_Particles, in, count, offset);
    // Runs with the clamped count, so records that were not stored do not enlarge the bounds.
    NoteScriptWrittenParticles(in, count);
    return count;
}

void ParticleSystem::NoteScriptWrittenParticles(const ScriptingParticle* in, size_t count)
{
    // The bounds must hold the largest size a script gave, and the particles no longer
    // follow from their emission times.
    const bool threeD = m_Particles->uses3DSize;
    for (size_t k = 0; k < count; ++k)
    {
        const Vector3f& size = in[k].startSize;
        // A size of (1, -3, 2) counts as 3 with 3D sizes and as 1 without, since a negative size
        // reaches as far as a positive one.
        const float largest =
            threeD ? std::max({std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)}) : std::fabs(size.x);
        // The bound grows here and never shrinks. A NaN fails the comparison and leaves it as it
        // was.
        m_State->maxExternalSize = std::max(m_State->maxExternalSize, largest);
    }
    m_State->proceduralBroken = true;
}

// Record k belongs to entry k of the list, and SetTriggerParticles pairs them the same way, so a
// script has to keep the order between the two calls.
size_t ParticleSystem::GetTriggerParticles(ParticleSystemTriggerEventType type, ScriptingParticle* out,
                                           size_t capacity) const
{
    const std::vector<uint32_t>* list = TriggerList(m_TriggerLists, type);
    if (list == nullptr)
        return 0;
    const size_t count = std::min(list->size(), capacity);
    for (size_t k = 0; k < count; ++k)
    {
        const size_t i = (*list)[k];
        // An index past the live particles is skipped and its record left untouched, which keeps
        // the later records in step with their entries.
        if (i < m_Particles->array_size())
            CopyParticleRangeToScripting(*m_Particles, &out[k], 1, i);
    }
    // This is the length of the list, not the number copied: with 8 entries and room for 5, the
    // result is 8.
    return list->size();
}

size_t ParticleSystem::SetTriggerParticles(ParticleSystemTriggerEventType type, const ScriptingParticle* in,
                                           size_t count)
{
    const std::vector<uint32_t>* list = TriggerList(m_TriggerLists, type);
    if (list == nullptr)
        return 0;
    count = std::min(list->size(), count);
    for (size_t k = 0; k < count; ++k)
    {
        const size_t i = (*list)[k];
        if (i < m_Particles->array_size())
        {
            // Listed indices need not be adjacent, so each particle is written as a range of one,
            // and its size is noted only if it was stored.
            CopyScriptingRangeToParticles(*m_Particles, &in[k], 1, i);
            NoteScriptWrittenParticles(&in[k], 1);
        }
    }
    return count;
}
