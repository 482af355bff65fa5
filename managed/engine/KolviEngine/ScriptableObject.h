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
        // Null for a type that names no class.
        static Ref<ScriptableObject> CreateInstance(Ref<System::Type> type);
        template <class T> static Ref<T> CreateInstance() { return xk::Cast<T>(CreateInstance(xk::TypeOf<T>())); }
    };
} // namespace KolviEngine
