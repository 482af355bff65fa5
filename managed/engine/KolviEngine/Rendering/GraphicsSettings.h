#pragma once
// KolviEngine.Rendering.GraphicsSettings: the project's rendering settings as scripts see them
// (the light intensity mode). Main thread.

#include "xk/object.h"

namespace KolviEngine::Rendering
{
    class GraphicsSettings : public System::Object
    {
        XK_CLASS(GraphicsSettings, System::Object)
      public:
        // True when light colours are converted to linear space before their intensity
        // multiplies them.
        static bool get_lightsUseLinearIntensity();
    };
} // namespace KolviEngine::Rendering
