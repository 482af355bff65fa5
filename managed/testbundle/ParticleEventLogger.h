#pragma once
// ParticleEventLogger: logs the first "OnParticleCollision" its game object receives, with
// the other side's name (the collider's game object for a particle system, the system's for
// a collider):
//   [ParticleEvents] <own name> OnParticleCollision other=<name>

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class ParticleEventLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParticleEventLogger, KolviEngine::MonoBehaviour)
      public:
        void OnParticleCollision(xk::Ref<KolviEngine::GameObject> other);

      private:
        bool m_Collided = false;
    };
} // namespace TestBundle
