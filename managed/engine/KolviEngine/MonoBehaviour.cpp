#include "KolviEngine/MonoBehaviour.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/type.h"

namespace KolviEngine
{
    using System::Collections::IEnumerator;

    Ref<Coroutine> MonoBehaviour::StartCoroutine(Ref<IEnumerator> routine)
    {
        if (!routine.raw())
            xk::Raise(xk::New<System::NullReferenceException>(xk::NewStringUtf8("routine is null")).get());
        return XK_ICALL(Ref<Coroutine>(Ref<MonoBehaviour>, Ref<IEnumerator>),
                        "KolviEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)")(this,
                                                                                                             routine);
    }
    Ref<Coroutine> MonoBehaviour::StartCoroutine(Ref<System::String> methodName)
    {
        return StartCoroutine(methodName, nullptr);
    }
    Ref<Coroutine> MonoBehaviour::StartCoroutine(Ref<System::String> methodName, Ref<System::Object> value)
    {
        return XK_ICALL(Ref<Coroutine>(Ref<MonoBehaviour>, Ref<System::String>, Ref<System::Object>),
                        "KolviEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)")(
            this, methodName, value);
    }
    void MonoBehaviour::StopCoroutine(Ref<System::String> methodName)
    {
        XK_ICALL(void(Ref<MonoBehaviour>, Ref<System::String>),
                 "KolviEngine.MonoBehaviour::StopCoroutine(System.String)")
        (this, methodName);
    }
    void MonoBehaviour::StopCoroutine(Ref<IEnumerator> routine)
    {
        XK_ICALL(void(Ref<MonoBehaviour>, Ref<IEnumerator>),
                 "KolviEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)")
        (this, routine);
    }
    void MonoBehaviour::StopCoroutine(Ref<Coroutine> routine)
    {
        XK_ICALL(void(Ref<MonoBehaviour>, void*),
                 "KolviEngine.MonoBehaviour::StopCoroutineManaged(KolviEngine.Coroutine)")
        (this, routine.raw() ? routine->m_Ptr : nullptr);
    }
    void MonoBehaviour::StopAllCoroutines()
    {
        XK_ICALL(void(Ref<MonoBehaviour>), "KolviEngine.MonoBehaviour::StopAllCoroutines()")(this);
    }
    void MonoBehaviour::Invoke(Ref<System::String> methodName, float time)
    {
        XK_ICALL(void(Ref<MonoBehaviour>, Ref<System::String>, float, float),
                 "KolviEngine.MonoBehaviour::InvokeDelayed(KolviEngine.MonoBehaviour,System.String,System.Single,"
                 "System.Single)")
        (this, methodName, time, 0.0f);
    }
    void MonoBehaviour::InvokeRepeating(Ref<System::String> methodName, float time, float repeatRate)
    {
        XK_ICALL(void(Ref<MonoBehaviour>, Ref<System::String>, float, float),
                 "KolviEngine.MonoBehaviour::InvokeDelayed(KolviEngine.MonoBehaviour,System.String,System.Single,"
                 "System.Single)")
        (this, methodName, time, repeatRate);
    }
    void MonoBehaviour::CancelInvoke()
    {
        XK_ICALL(void(Ref<MonoBehaviour>),
                 "KolviEngine.MonoBehaviour::Internal_CancelInvokeAll(KolviEngine.MonoBehaviour)")
        (this);
    }
    void MonoBehaviour::CancelInvoke(Ref<System::String> methodName)
    {
        XK_ICALL(void(Ref<MonoBehaviour>, Ref<System::String>),
                 "KolviEngine.MonoBehaviour::CancelInvoke(KolviEngine.MonoBehaviour,System.String)")
        (this, methodName);
    }
    bool MonoBehaviour::IsInvoking(Ref<System::String> methodName)
    {
        return XK_ICALL(int32_t(Ref<MonoBehaviour>, Ref<System::String>),
                        "KolviEngine.MonoBehaviour::IsInvoking(KolviEngine.MonoBehaviour,System.String)")(
                   this, methodName) != 0;
    }
    bool MonoBehaviour::get_useGUILayout()
    {
        return XK_ICALL(int32_t(Ref<MonoBehaviour>), "KolviEngine.MonoBehaviour::get_useGUILayout()")(this) != 0;
    }
    void MonoBehaviour::set_useGUILayout(bool value)
    {
        XK_ICALL(void(Ref<MonoBehaviour>, int32_t), "KolviEngine.MonoBehaviour::set_useGUILayout(System.Boolean)")
        (this, value ? 1 : 0);
    }

    void SetupCoroutine::InvokeMoveNext(Ref<IEnumerator> enumerator, void* returnValueAddress)
    {
        if (!returnValueAddress)
            xk::ThrowArgument("Return value address cannot be 0.");
        *static_cast<bool*>(returnValueAddress) = enumerator->MoveNext();
    }

    Ref<System::Object> SetupCoroutine::InvokeMember(Ref<System::Object> behaviour, Ref<System::String> name,
                                                     Ref<System::Object> variable)
    {
        return xk::InvokeByName(behaviour, name, variable);
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::MonoBehaviour, "KolviEngine.CoreModule.dll", "KolviEngine", "MonoBehaviour", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(StartCoroutine, Ref<KolviEngine::Coroutine>(Ref<System::Collections::IEnumerator>), xk::MA_Public)
    XK_METHOD_SIG(StartCoroutine, Ref<KolviEngine::Coroutine>(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(StartCoroutine, Ref<KolviEngine::Coroutine>(Ref<System::String>, Ref<System::Object>), xk::MA_Public)
    XK_METHOD_SIG(StopCoroutine, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(StopCoroutine, void(Ref<System::Collections::IEnumerator>), xk::MA_Public)
    XK_METHOD_SIG(StopCoroutine, void(Ref<KolviEngine::Coroutine>), xk::MA_Public)
    XK_METHOD(StopAllCoroutines, xk::MA_Public)
    XK_METHOD(Invoke, xk::MA_Public)
    XK_METHOD(InvokeRepeating, xk::MA_Public)
    XK_METHOD_SIG(CancelInvoke, void(), xk::MA_Public)
    XK_METHOD_SIG(CancelInvoke, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD(IsInvoking, xk::MA_Public)
    XK_METHOD(get_useGUILayout, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_useGUILayout, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SetupCoroutine, "KolviEngine.CoreModule.dll", "KolviEngine", "SetupCoroutine", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(InvokeMoveNext, xk::MA_Public)
    XK_METHOD(InvokeMember, xk::MA_Public)
XK_END_CLASS()
// clang-format on
