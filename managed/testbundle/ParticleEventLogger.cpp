/*
 * Answers the engine's particle messages, logging each kind once. The two flags limit the logging,
 * but only the collision handler stops working after its first message.
 */
#include "ParticleEventLogger.h"

#include "KolviEngine/GameObject.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleEventLogger, "Assembly-CSharp.dll", "", "ParticleEventLogger", xk::TA_Public)
    XK_FIELD(m_Collided, xk::FA_Private)
    XK_FIELD(m_Triggered, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnParticleCollision, xk::MA_Private)
    XK_METHOD(OnParticleTrigger, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void ParticleEventLogger::OnParticleCollision(xk::Ref<KolviEngine::GameObject> other)
    {
        if (m_Collided)
            return;
        m_Collided = true;
        // A null `other` hands `Str` a null name instead of being dereferenced.
        LogLine("[ParticleEvents] ")
            .Str(get_gameObject()->get_name())
            .Text(" OnParticleCollision other=")
            .Str(other.raw() ? other->get_name() : nullptr)
            .Post();
    }

    void ParticleEventLogger::OnParticleTrigger()
    {
        using KolviEngine::ParticleSystem;
        xk::Ref<ParticleSystem> system = GetComponent<ParticleSystem>();
        if (!system.raw())
            return;
        xk::Ref<xk::Array<ParticleSystem::Particle>> inside = xk::Array<ParticleSystem::Particle>::New(64);
        const int32_t count = system->GetTriggerParticles(KolviEngine::ParticleSystemTriggerEventType::Inside, inside);
        if (count == 0)
            return;
        // The second bound keeps the index inside the 64-element array should `count` be larger.
        for (int32_t k = 0; k < count && k < 64; ++k)
            (*inside)[k].set_remainingLifetime(0.0f);
        // The loop changed only the array's records; this call hands them back to the system. It
        // comes before the `m_Triggered` test so that later triggers also end their particles,
        // though they log nothing.
        system->SetTriggerParticles(KolviEngine::ParticleSystemTriggerEventType::Inside, inside);
        if (m_Triggered)
            return;
        m_Triggered = true;
        LogLine("[ParticleEvents] ")
            .Str(get_gameObject()->get_name())
            .Text(" OnParticleTrigger inside=")
            .Int(count)
            .Post();
    }
} // namespace TestBundle
