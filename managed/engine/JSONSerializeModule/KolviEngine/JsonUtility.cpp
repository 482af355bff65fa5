#include "KolviEngine/JsonUtility.h"

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/ScriptableObject.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::JsonUtility, "KolviEngine.JSONSerializeModule.dll", "KolviEngine", "JsonUtility", xk::TA_Public)
    XK_STATIC_METHOD_SIG(ToJson, Ref<System::String>(Ref<System::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ToJson, Ref<System::String>(Ref<System::Object>, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(FromJson, Ref<System::Object>(Ref<System::String>, Ref<System::Type>), xk::MA_Public)
    XK_METHOD(FromJsonOverwrite, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(ToJsonInternal, "KolviEngine.JsonUtility::ToJsonInternal(System.Object,System.Boolean)", Ref<System::String>(Ref<System::Object>, int32_t))
    XK_INTERNAL_CALL(FromJsonInternal, "KolviEngine.JsonUtility::FromJsonInternal(System.String,System.Object,System.Type)", Ref<System::Object>(Ref<System::String>, Ref<System::Object>, Ref<System::Type>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        bool IsNullOrEmpty(const Ref<System::String>& text)
        {
            return !text || text->get_Length() == 0;
        }
    } // namespace

    void JsonUtility::CheckWritable(Ref<System::Object> obj)
    {
        if (xk::Is<KolviEngine::Object>(obj) && !xk::Is<MonoBehaviour>(obj) && !xk::Is<ScriptableObject>(obj))
            xk::ThrowArgument("JsonUtility writes only plain objects, behaviour scripts and scriptable objects.");
    }

    Ref<System::String> JsonUtility::ToJson(Ref<System::Object> obj)
    {
        return ToJson(obj, false);
    }

    Ref<System::String> JsonUtility::ToJson(Ref<System::Object> obj, bool prettyPrint)
    {
        if (!obj)
            return xk::NewStringUtf8("");
        CheckWritable(obj);
        return XK_CALL(ToJsonInternal)(obj, prettyPrint ? 1 : 0);
    }

    Ref<System::Object> JsonUtility::FromJson(Ref<System::String> json, Ref<System::Type> type)
    {
        if (IsNullOrEmpty(json))
            return Ref<System::Object>();
        if (!type)
            xk::ThrowArgumentNull("type");
        if (type->get_IsAbstract() || type->IsSubclassOf(xk::TypeOf<KolviEngine::Object>()) ||
            type->Equals(xk::TypeOf<KolviEngine::Object>()))
            xk::Throw(xk::New<System::ArgumentException>(System::String::Concat(
                xk::NewStringUtf8("JsonUtility cannot create objects of type '"), type->get_FullName(),
                xk::NewStringUtf8("': it is abstract or an engine object."))));
        return XK_CALL(FromJsonInternal)(json, Ref<System::Object>(), type);
    }

    void JsonUtility::FromJsonOverwrite(Ref<System::String> json, Ref<System::Object> objectToOverwrite)
    {
        if (IsNullOrEmpty(json))
            return;
        if (!objectToOverwrite)
            xk::ThrowArgumentNull("objectToOverwrite");
        CheckWritable(objectToOverwrite);
        XK_CALL(FromJsonInternal)(json, objectToOverwrite, objectToOverwrite->GetType());
    }
} // namespace KolviEngine
