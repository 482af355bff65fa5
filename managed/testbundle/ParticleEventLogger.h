#pragma once
// ParticleEventLogger: logs the first "OnParticleCollision" its game object receives, with
// the other side's name (the collider's game object for a particle system, the system's for
// a collider):
//   [ParticleEvents] <own name> OnParticleCollision other=<name>
// On each "OnParticleTrigger" it reads the particles inside the trigger's colliders through
// ParticleSystem.GetTriggerParticles, takes their remaining lifetime away and writes them
// back with SetTriggerParticles (so they die as the trigger's kill action would end them),
// logging the first time:
//   [ParticleEvents] <own name> OnParticleTrigger inside=<count>

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/ParticleSystem.h"

namespace TestBundle
{
    class ParticleEventLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParticleEventLogger, KolviEngine::MonoBehaviour)
      public:
        void OnParticleCollision(xk::Ref<KolviEngine::GameObject> other);
        void OnParticleTrigger();

      private:
        bool m_Collided = false;
        bool m_Triggered = false;
    };
} // namespace TestBundle
