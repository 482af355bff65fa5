#pragma once
// KolviEngine.ParticleSystem (image "KolviEngine.ParticleSystemModule.dll"): the managed face
// of the particle system component: emission of a number of particles with the system's own
// settings, and the number of live particles. Both wait for the system's running update
// job first. A destroyed system raises NullReferenceException.
// Main thread.

#include "KolviEngine/Component.h"

namespace KolviEngine
{
    using xk::Ref;

    class ParticleSystem : public Component
    {
        XK_CLASS(ParticleSystem, Component)
      public:
        // Nothing for a count of 0 or less.
        void Emit(int32_t count);
        int32_t get_particleCount();
    };
} // namespace KolviEngine
