/*
 * Drives a particle system by frame number and logs its state. `Start` caches the system, and
 * `LateUpdate` then emits, moves the object and logs, in that order, so a count logged on an
 * emitting frame is read after the emission. On frame 1 `LogFall` can add a check of the
 * particles' heights against free motion under a constant force.
 */
#include "ParticleCounter.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/array.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleCounter, "Assembly-CSharp.dll", "", "ParticleCounter", xk::TA_Public)
    XK_FIELD(emitFrame, xk::FA_Public)
    XK_FIELD(emitCount, xk::FA_Public)
    XK_FIELD(emitOneFrame, xk::FA_Public)
    XK_FIELD(awayFrame, xk::FA_Public)
    XK_FIELD(backFrame, xk::FA_Public)
    XK_FIELD(forceY, xk::FA_Public)
    XK_FIELD(m_System, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void ParticleCounter::Start()
    {
        m_System = GetComponent<KolviEngine::ParticleSystem>();
    }

    void ParticleCounter::LateUpdate()
    {
        // Without a particle system on the object the component does nothing at all.
        if (!m_System.raw())
            return;
        const int32_t frame = KolviEngine::Time::get_frameCount();
        if (emitFrame > 0 && frame == emitFrame)
            m_System->Emit(emitCount);
        if (emitOneFrame > 0 && frame == emitOneFrame)
            m_System->Emit(KolviEngine::Vector3(0, 0, 0), KolviEngine::Vector3(0, 1, 0), 0.5f, 3.0f,
                           KolviEngine::Color32(255, 0, 0, 255));
        // The `> 0` tests keep 0 as "off". An x of 2 becomes 1002 and later 2 again; if both
        // frames are equal, only the outward move happens.
        if ((awayFrame > 0 && frame == awayFrame) || (backFrame > 0 && frame == backFrame))
        {
            KolviEngine::Vector3 position = get_transform()->get_position();
            position.x += frame == awayFrame ? 1000.0f : -1000.0f;
            get_transform()->set_position(position);
        }
        if (frame != 1 && frame != 10 && frame != 30)
            return;
        if (frame == 1 && forceY != 0.0f)
            LogFall();
        LogLine("[Particles] ")
            .Str(get_gameObject()->get_name())
            .Text(" frame=")
            .Int(frame)
            .Text(" count=")
            .Int(m_System->get_particleCount())
            .Text(" time=")
            .Fixed(KolviEngine::Time::get_time(), 4)
            .Text(" dt=")
            .Fixed(KolviEngine::Time::get_deltaTime(), 4)
            .Post();
    }

    void ParticleCounter::LogFall()
    {
        using Particles = xk::Array<KolviEngine::ParticleSystem::Particle>;
        Ref<Particles> particles = Particles::New(m_System->get_particleCount());
        const int32_t count = m_System->GetParticles(particles);
        // `old` staying 0 tells that `off` measured nothing, as opposed to measuring no deviation.
        int32_t old = 0;
        float off = 0.0f;
        for (int32_t k = 0; k < count; ++k)
        {
            const KolviEngine::ParticleSystem::Particle& p = (*particles)[k];
            // Age is the lifetime used up so far: 5 s at birth with 4.5 s left gives 0.5 s.
            const float age = p.m_StartLifetime - p.m_Lifetime;
            if (age <= 0.1f)
                continue;
            ++old;
            // With `forceY` -10 and age 0.5 the expected y is -1.25, so a particle at -1.2 is off
            // by 0.05. The largest such distance is kept.
            off = std::max(off, std::fabs(p.m_Position.y - 0.5f * forceY * age * age));
        }
        LogLine("[Particles] ")
            .Str(get_gameObject()->get_name())
            .Text(" frame=1 old=")
            .Int(old)
            .Text(" off=")
            .Fixed(off, 2)
            .Post();
    }
} // namespace TestBundle
