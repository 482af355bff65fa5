#pragma once
// KolviEngine.ScriptableObject: script-backed assets. Creating one with `new`
// (ctor) asks the engine to make its native object.

#include "KolviEngine/Object.h"
#include "xk/type.h"

namespace KolviEngine
{
    class ScriptableObject : public Object
    {
        XK_CLASS(ScriptableObject, Object)
      public:
        void ctor();
        static Ref<ScriptableObject> CreateInstance(Ref<System::Type> type);
    };
} // namespace KolviEngine
