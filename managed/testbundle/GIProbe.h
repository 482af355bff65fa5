#pragma once
// GIProbe: drives the realtime GI bundle. Turns the GI solve synchronous, waits until it
// converges, then sets the emission colour of its renderer's material and counts the frames
// until the GI has converged on the new colour; then turns the solve asynchronous (the kit's
// worker solving while frames go on), sets firstEmission (the scene's colour) back and
// waits again. One line
// each:
//   [GIProbe] converged frame=<n>
//   [GIProbe] emission changed frame=<n>
//   [GIProbe] converged again after <k> frames
//   [GIProbe] converged asynchronously after <k> frames
//   [GIProbe] did not converge                        (after 120 synchronous frames)

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Color.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class GIProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GIProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Renderer> emissive;
        KolviEngine::Color newEmission;
        KolviEngine::Color firstEmission;
        int32_t framesBeforeChange = 2;

        void Start();
        xk::Iterator Run();
    };
} // namespace TestBundle
