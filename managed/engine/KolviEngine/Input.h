#pragma once
// KolviEngine.Input (image "KolviEngine.InputLegacyModule.dll"): the frame's
// touches, as the platform's touch back end published them at the start of the
// frame. Main thread only.

#include "KolviEngine/Touch.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    class Input : public System::Object
    {
        XK_CLASS(Input, System::Object)
      public:
        static int32_t get_touchCount();
        // An index outside [0, touchCount) raises ArgumentException "Index out of bounds.".
        static Touch GetTouch(int32_t index);
        // A new array on every read; empty without touches.
        static Ref<xk::Array<Touch>> get_touches();

      private:
        static void GetTouch_Injected(int32_t index, Touch* ret);
    };
} // namespace KolviEngine
