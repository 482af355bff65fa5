/*
 * Adds the particle system, emits into it and logs the result within a single call, so the logged
 * count is read before any later frame can change the particles.
 */
#include "ParticleSpawner.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/ParticleSystem.h"
#include "KolviEngine/ParticleSystemRenderer.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleSpawner, "Assembly-CSharp.dll", "", "ParticleSpawner", xk::TA_Public)
    XK_FIELD(emit, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void ParticleSpawner::Start()
    {
        xk::Ref<KolviEngine::ParticleSystem> system = get_gameObject()->AddComponent<KolviEngine::ParticleSystem>();
        // A null result ends the method before anything is emitted or logged, so no line appears
        // in that case.
        if (!system.raw())
            return;
        system->Emit(emit);
        LogLine("[ParticleFollow] ")
            .Str(get_gameObject()->get_name())
            .Text(" spawned renderer=")
            .Bool(GetComponent<KolviEngine::ParticleSystemRenderer>().raw() != nullptr)
            .Text(" count=")
            .Int(system->get_particleCount())
            .Post();
    }
} // namespace TestBundle
