#pragma once
// ParticleSpawner: at its start gives its game object a particle system from code and emits
// `emit` particles from it, then logs whether a particle renderer came with the system and
// how many particles it holds:
//   [ParticleFollow] <game object name> spawned renderer=<True|False> count=<n>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class ParticleSpawner : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParticleSpawner, KolviEngine::MonoBehaviour)
      public:
        int32_t emit = 0;
        void Start();
    };
} // namespace TestBundle
