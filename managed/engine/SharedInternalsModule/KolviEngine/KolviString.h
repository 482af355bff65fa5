#pragma once
// KolviEngine.KolviString: the engine's one text-formatting entry for the value types'
// text forms. Composite formatting under the invariant culture, so numbers always print
// with a "." decimal point whatever the device's locale (xk/format.h gives the rules).
// Any thread.

#include "xk/format.h"

namespace KolviEngine
{
    using xk::Ref;

    class KolviString : public System::Object
    {
        XK_CLASS(KolviString, System::Object)
      public:
        static Ref<System::String> Format(Ref<System::String> format, Ref<xk::Array<Ref<System::Object>>> args);

        // C++ callers: each argument boxed as the managed form would box it.
        template <class... A> static Ref<System::String> Format(Ref<System::String> format, const A&... args)
        {
            return xk::Format(format, args...);
        }
    };
} // namespace KolviEngine
