#pragma once
// KolviEngine.DynamicGI: the realtime GI runtime as scripts see it. synchronousMode runs the
// GI solve to completion within each frame; isConverged is true once the runtime has no
// pending input and the output of its last inputs is in the realtime lightmaps and probes.
// Main thread only.

#include "xk/object.h"

namespace KolviEngine
{
    class DynamicGI : public System::Object
    {
        XK_CLASS(DynamicGI, System::Object)
      public:
        static bool get_synchronousMode();
        static void set_synchronousMode(bool value);
        static bool get_isConverged();
    };
} // namespace KolviEngine
