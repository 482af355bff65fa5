#pragma once
// ParticleCounter: watches its game object's ParticleSystem. On frame `emitFrame` (0: never)
// it emits `emitCount` particles through ParticleSystem.Emit, on frame `emitOneFrame` one
// particle of its own (at the origin, moving up, size 0.5, living 3 s, red); after the systems' update of
// frames 1, 10 and 30 (in LateUpdate, which runs after the update jobs were scheduled, so
// the count waits for them) it logs
//   [Particles] <game object name> frame=<n> count=<particleCount> time=<s> dt=<s>
// On frame `awayFrame` (0: never) it moves its game object 1000 units along x, out of every
// camera's view, and on frame `backFrame` back to where it was. With a `forceY` (0: none), the
// constant force along y on its system's particles (born at y 0 without speed along y),
// frame 1 also logs
//   [Particles] <name> frame=1 old=<particles older than 0.1 s> off=<the largest distance
//   along y of those from ½ × forceY × age²>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/ParticleSystem.h"

namespace TestBundle
{
    using xk::Ref;

    class ParticleCounter : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParticleCounter, KolviEngine::MonoBehaviour)
      public:
        int32_t emitFrame = 0;
        int32_t emitCount = 0;
        int32_t emitOneFrame = 0;
        int32_t awayFrame = 0;
        int32_t backFrame = 0;
        float forceY = 0.0f;
        void Start();
        void LateUpdate();

      private:
        void LogFall();
        Ref<KolviEngine::ParticleSystem> m_System;
    };
} // namespace TestBundle
