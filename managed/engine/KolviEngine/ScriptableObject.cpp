#include "KolviEngine/ScriptableObject.h"

#include "xk/icall.h"
#include "xk/register.h"

namespace KolviEngine
{
    void ScriptableObject::ctor()
    {
        XK_ICALL(void(Ref<ScriptableObject>),
                 "KolviEngine.ScriptableObject::CreateScriptableObject(KolviEngine.ScriptableObject)")
        (this);
    }

    Ref<ScriptableObject> ScriptableObject::CreateInstance(Ref<System::Type> type)
    {
        return xk::As<ScriptableObject>(XK_ICALL(
            Ref<Object>(Ref<System::Type>, int32_t),
            "KolviEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type,System.Boolean)")(type,
                                                                                                                1));
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ScriptableObject, "KolviEngine.CoreModule.dll", "KolviEngine", "ScriptableObject", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(CreateInstance, xk::MA_Public)
XK_END_CLASS()
// clang-format on
