#pragma once
// NativeArrayChecks.Run(): one line per case, "<case>: <outcome>", of native arrays and
// the unsafe memory calls over the engine's allocators (the test of the real
// registrations reads the report). Outcomes are values or the short class name of what
// was raised.
// NativeArrayChecks.WriteDisjointRanges(): threads write and read back their own ranges
// of one TempJob and one Persistent array at once, each through its own copy of the
// handle; one line per allocator with the elements found wrong afterwards.

#include "xk/string.h"

namespace TestBundle
{
    using xk::Ref;

    class NativeArrayChecks : public System::Object
    {
        XK_CLASS(NativeArrayChecks, System::Object)
      public:
        static Ref<System::String> Run();
        static Ref<System::String> WriteDisjointRanges();
    };
} // namespace TestBundle
