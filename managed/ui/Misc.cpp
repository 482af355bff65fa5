/*
 * Wraps the engine's destruction calls with a null test; Destroy also chooses between deferred and
 * immediate destruction by whether the application is playing.
 */
#include "ui/Misc.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::UI::Misc, "KolviEngine.UI.dll", "KolviEngine.UI", "Misc", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(Destroy, xk::MA_Public)
    XK_METHOD(DestroyImmediate, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    void Misc::Destroy(Ref<KolviEngine::Object> obj)
    {
        if (!obj)
            return;
        if (Application::get_isPlaying())
        {
            // Destruction is deferred here, so without detaching, the old parent would still list
            // the object as a child for the rest of the frame.
            if (Ref<GameObject> go = xk::As<GameObject>(obj))
                go->get_transform()->set_parent(nullptr);
            KolviEngine::Object::Destroy(obj);
        }
        else
            KolviEngine::Object::DestroyImmediate(obj);
    }

    void Misc::DestroyImmediate(Ref<KolviEngine::Object> obj)
    {
        if (!obj)
            return;
        KolviEngine::Object::Destroy(obj);
    }
} // namespace KolviEngine::UI
