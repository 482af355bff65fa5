#pragma once
// KolviEngine.UI.Misc: destroy helpers for the library's own objects. Destroy detaches a
// game object from its parent first and destroys it at the end of the frame; both do
// nothing for a missing or destroyed object. The player never runs in an editor, so
// DestroyImmediate destroys at the end of the frame too. Main thread.

#include "KolviEngine/Object.h"

namespace KolviEngine::UI
{
    class Misc : public System::Object
    {
        XK_CLASS(Misc, System::Object)
      public:
        static void Destroy(Ref<KolviEngine::Object> obj);
        static void DestroyImmediate(Ref<KolviEngine::Object> obj);
    };
} // namespace KolviEngine::UI
