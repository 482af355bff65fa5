#pragma once
// KolviEngine.ObjectStack: the class library's stack under a name of the core module; the
// immediate-mode GUI keeps its layout and clip state in such stacks.

#include "xk/corlib.h"

namespace KolviEngine
{
    class ObjectStack : public System::Collections::Stack
    {
        XK_CLASS(ObjectStack, System::Collections::Stack)
      public:
        void ctor() { System::Collections::Stack::ctor(); }
    };
} // namespace KolviEngine
