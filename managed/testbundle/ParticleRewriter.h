#pragma once
// ParticleRewriter: reads and rewrites its game object's particles through
// ParticleSystem.GetParticles and SetParticles. After the systems' update of frame
// `arrangeFrame` it reads every particle and ranges of them, tries a null array and a negative
// offset, then lays the particles out in a row (x -2.5, -1.5, ... at y `rowY`) coloured red, green,
// blue, yellow, cyan and magenta in turn; on frame `endFrame` it reads the two particles from
// offset 3 and writes them back with no life left; on frames arrangeFrame + 1 and endFrame + 1
// it logs the count and the particles' x positions. Lines:
//   [ParticleScript] <name> read=<all> range=<size 2 at 4> tail=<size 8 at 5> past=<at count>
//   [ParticleScript] <name> null=<exception> negative=<exception>
//   [ParticleScript] <name> frame=<n> count=<particleCount> x=<x0>,<x1>,...

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/ParticleSystem.h"

namespace TestBundle
{
    using xk::Ref;

    class ParticleRewriter : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParticleRewriter, KolviEngine::MonoBehaviour)
      public:
        int32_t arrangeFrame = 3;
        int32_t endFrame = 8;
        float rowY = 2.0f;
        void Start();
        void LateUpdate();

      private:
        void Arrange();
        void LogPositions(int32_t frame);
        Ref<KolviEngine::ParticleSystem> m_System;
    };
} // namespace TestBundle
