#pragma once
// GILightsProbe: drives the realtime GI light bundle. Turns the GI solve synchronous, waits
// until it converges with the scene's light, turns the light and waits again, then replaces
// the scripts' light conversion with one that marks every light baked (so realtime GI drops
// it), nudges the light so that it is converted again and waits a third time; the scene's
// conversion is put back at the end. One line each:
//   [GILights] converged frame=<n>
//   [GILights] converged after turning
//   [GILights] converged without the light conversions=<k>   (k: lights the replacement converted)
//   [GILights] did not converge                               (after 120 frames)

#include "KolviEngine/Light.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class GILightsProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GILightsProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Light> light;
        // Degrees about the vertical axis for the second wait.
        float turnDegrees = 60.0f;
        int32_t framesBeforeChange = 2;

        void Start();
        xk::Iterator Run();
        void OnDestroy();
    };
} // namespace TestBundle
