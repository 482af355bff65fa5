// Scripts reading and rewriting the particles of the trigger test's lists while
// "OnParticleTrigger" is sent: each listed particle as the managed particle record.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float kScriptKilledAge = 100.00001f;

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
        return nullptr;
    }
} // namespace

bool IsParticleSystemTriggerEventType(int32_t value)
{
    return value >= int32_t(ParticleSystemTriggerEventType::Enter) &&
           value <= int32_t(ParticleSystemTriggerEventType::Outside);
}

void ParticleSystem::ReadScriptingParticle(size_t i, ScriptingParticle& out) const
{
    const ParticleSystemParticles& p = *m_Particles;
    out = ScriptingParticle{};
    out.position = Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]);
    out.velocity = Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
    out.animatedVelocity = Vector3f(p.animatedVelocityX[i], p.animatedVelocityY[i], p.animatedVelocityZ[i]);
    if (p.usesAxisOfRotation)
        out.axisOfRotation = Vector3f(p.axisOfRotationX[i], p.axisOfRotationY[i], p.axisOfRotationZ[i]);
    out.rotation.z = p.rotationZ[i];
    if (p.uses3DRotation)
    {
        out.rotation.x = p.rotationX[i];
        out.rotation.y = p.rotationY[i];
        out.flags |= 2u;
    }
    if (p.usesRotationalSpeed)
    {
        out.angularVelocity.z = p.rotationalSpeedZ[i];
        if (p.uses3DRotation)
        {
            out.angularVelocity.x = p.rotationalSpeedX[i];
            out.angularVelocity.y = p.rotationalSpeedY[i];
        }
    }
    const float x = p.startSizeX[i];
    out.startSize = p.uses3DSize ? Vector3f(x, p.startSizeY[i], p.startSizeZ[i]) : Vector3f(x, x, x);
    out.startColor = p.color[i];
    out.randomSeed = p.randomSeed[i];
    const float inverse = p.invStartLifetime[i];
    out.startLifetime = inverse > 0.0f ? 1.0f / inverse : 0.0f;
    out.remainingLifetime = std::max(out.startLifetime * (1.0f - p.agePercent[i] * 0.01f), 0.0f);
    out.meshIndex = p.usesMeshIndex ? p.meshIndex[i] : 0;
}

void ParticleSystem::WriteScriptingParticle(size_t i, const ScriptingParticle& in)
{
    ParticleSystemParticles& p = *m_Particles;
    p.positionX[i] = in.position.x;
    p.positionY[i] = in.position.y;
    p.positionZ[i] = in.position.z;
    p.velocityX[i] = in.velocity.x;
    p.velocityY[i] = in.velocity.y;
    p.velocityZ[i] = in.velocity.z;
    if (p.usesAxisOfRotation)
    {
        p.axisOfRotationX[i] = in.axisOfRotation.x;
        p.axisOfRotationY[i] = in.axisOfRotation.y;
        p.axisOfRotationZ[i] = in.axisOfRotation.z;
    }
    p.rotationZ[i] = in.rotation.z;
    if (p.uses3DRotation)
    {
        p.rotationX[i] = in.rotation.x;
        p.rotationY[i] = in.rotation.y;
    }
    if (p.usesRotationalSpeed)
    {
        p.rotationalSpeedZ[i] = in.angularVelocity.z;
        if (p.uses3DRotation)
        {
            p.rotationalSpeedX[i] = in.angularVelocity.x;
            p.rotationalSpeedY[i] = in.angularVelocity.y;
        }
    }
    p.startSizeX[i] = in.startSize.x;
    if (p.uses3DSize)
    {
        p.startSizeY[i] = in.startSize.y;
        p.startSizeZ[i] = in.startSize.z;
    }
    const Vector3f& size = in.startSize;
    const float largest =
        p.uses3DSize ? std::max({std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)}) : std::fabs(size.x);
    m_State->maxExternalSize = std::max(m_State->maxExternalSize, largest);
    p.color[i] = in.startColor;
    p.randomSeed[i] = in.randomSeed;
    if (p.usesMeshIndex)
        p.meshIndex[i] = in.meshIndex;
    // A particle given no life left (or no lifetime at all) ends at the next update.
    const float remaining = std::min(in.remainingLifetime, in.startLifetime);
    if (!(in.startLifetime > 0.0f) || !(remaining > 0.0f))
    {
        p.agePercent[i] = kScriptKilledAge;
        return;
    }
    p.invStartLifetime[i] = 1.0f / in.startLifetime;
    p.agePercent[i] = (1.0f - remaining / in.startLifetime) * 100.0f;
}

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
        if (i < m_Particles->array_size())
            ReadScriptingParticle(i, out[k]);
    }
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
            WriteScriptingParticle(i, in[k]);
    }
    return count;
}
