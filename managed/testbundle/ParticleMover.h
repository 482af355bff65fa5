#pragma once
// ParticleMover: moves its game object by (`dx`, `dy`) once, on frame `moveFrame`: in
// LateUpdate when `late` is set (after the particle systems' update was scheduled), else in
// Update. It logs where the object stands then:
//   [ParticleFollow] <game object name> frame=<n> x=<x> y=<y>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class ParticleMover : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParticleMover, KolviEngine::MonoBehaviour)
      public:
        int32_t moveFrame = 0;
        float dx = 0.0f;
        float dy = 0.0f;
        bool late = false;
        void Update();
        void LateUpdate();

      private:
        void MoveOn(bool inLateUpdate);
    };
} // namespace TestBundle
