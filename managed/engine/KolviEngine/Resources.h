#pragma once
// KolviEngine.Resources: object queries that include assets and hidden objects.

#include "KolviEngine/Object.h"
#include "xk/array.h"
#include "xk/type.h"

namespace KolviEngine
{
    class Resources : public System::Object
    {
        XK_CLASS(Resources, System::Object)
      public:
        // Every live object of the type, inactive, hidden and asset objects included.
        static Ref<xk::Array<Ref<KolviEngine::Object>>> FindObjectsOfTypeAll(Ref<System::Type> type);
    };
} // namespace KolviEngine
