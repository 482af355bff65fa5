/*
 * Describes ScriptableObject to the runtime and offers two ways to make one, which differ in who
 * creates the managed instance. With the constructor it already exists and the engine is asked for
 * the native side; with CreateInstance the engine builds the object from its type.
 */
#include "KolviEngine/ScriptableObject.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ScriptableObject, "KolviEngine.CoreModule.dll", "KolviEngine", "ScriptableObject", xk::TA_Public)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(CreateInstance, Ref<KolviEngine::ScriptableObject>(Ref<System::Type>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(CreateScriptableObject, "KolviEngine.ScriptableObject::CreateScriptableObject(KolviEngine.ScriptableObject)", void(Ref<Self>))
    XK_INTERNAL_CALL(CreateScriptableObjectInstanceFromType, "KolviEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type,System.Boolean)", Ref<KolviEngine::Object>(Ref<System::Type>, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void ScriptableObject::ctor()
    {
        // Passes this object itself, so the native object belongs to the instance under
        // construction and no second one is made.
        XK_CALL(CreateScriptableObject)(this);
    }

    Ref<ScriptableObject> ScriptableObject::CreateInstance(Ref<System::Type> type)
    {
        // The 1 is the call's System.Boolean argument as an int32_t. The engine returns a plain
        // Object, hence the conversion; a null result stays null.
        return xk::As<ScriptableObject>(XK_CALL(CreateScriptableObjectInstanceFromType)(type, 1));
    }
} // namespace KolviEngine
