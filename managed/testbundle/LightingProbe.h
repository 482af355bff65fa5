#pragma once
// LightingProbe: on Start, logs the project's light intensity mode as scripts read it, then
// the baked sun light (a reference to its Light) as scripts see it, and what its setters
// keep of values outside their ranges:
//   [Lighting] linearIntensity=<True|False>
//   [Lighting] sun type=<n> color=<r>,<g>,<b> intensity=<f> shadows=<n> strength=<f>
//   [Lighting] clamped intensity=<f> strength=<f>,<f>

#include "KolviEngine/Light.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class LightingProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LightingProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Light> sun;
        void Start();
    };
} // namespace TestBundle
