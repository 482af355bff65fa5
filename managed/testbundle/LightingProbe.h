#pragma once
// LightingProbe: on Start, logs the project's light intensity mode as scripts read it:
//   [Lighting] linearIntensity=<True|False>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class LightingProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LightingProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
