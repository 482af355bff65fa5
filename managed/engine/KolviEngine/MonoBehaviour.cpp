/*
 * Registers MonoBehaviour and SetupCoroutine with the type system and implements both as thin
 * layers over the engine. The class tables give the managed methods first, then the internal
 * calls, where each managed signature is paired with its C++ type. A MonoBehaviour method checks
 * its arguments if it has checks to make, then crosses into the engine through XK_CALL, and keeps
 * no state on this side. Booleans cross that border as int32_t, so the wrappers convert them both
 * ways. SetupCoroutine works without an engine call of its own: it advances an enumerator or calls
 * a method by name on an object handed to it.
 */
#include "KolviEngine/MonoBehaviour.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/EngineHooks.h"
#include "xk/attributes.h"
#include "xk/icall.h"
#include "xk/reflection.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/type.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::MonoBehaviour, "KolviEngine.CoreModule.dll", "KolviEngine", "MonoBehaviour", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(StartCoroutine, Ref<KolviEngine::Coroutine>(Ref<System::Collections::IEnumerator>), xk::MA_Public)
    XK_METHOD_SIG(StartCoroutine, Ref<KolviEngine::Coroutine>(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(StartCoroutine, Ref<KolviEngine::Coroutine>(Ref<System::String>, Ref<System::Object>), xk::MA_Public)
    XK_METHOD(StartCoroutine_Auto, xk::MA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute,
        u"StartCoroutine_Auto has been deprecated. Use StartCoroutine instead (KolviUpgradable) -> StartCoroutine([mscorlib] System.Collections.IEnumerator)"_s)))
    XK_METHOD_SIG(StopCoroutine, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(StopCoroutine, void(Ref<System::Collections::IEnumerator>), xk::MA_Public)
    XK_METHOD_SIG(StopCoroutine, void(Ref<KolviEngine::Coroutine>), xk::MA_Public)
    XK_METHOD(StopAllCoroutines, xk::MA_Public)
    XK_METHOD(Invoke, xk::MA_Public)
    XK_METHOD(InvokeRepeating, xk::MA_Public)
    XK_METHOD_SIG(CancelInvoke, void(), xk::MA_Public)
    XK_METHOD_SIG(CancelInvoke, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(IsInvoking, bool(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(IsInvoking, bool(), xk::MA_Public)
    XK_METHOD(get_useGUILayout, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_useGUILayout, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(print, xk::MA_Public)
    XK_METHOD(GetScriptClassName, xk::MA_Assembly)
    XK_METHOD(SetLateUpdateIdle, xk::MA_Assembly)
    XK_METHOD(SetUpdateIdle, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(StartCoroutineManaged2, "KolviEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)", Ref<KolviEngine::Coroutine>(Ref<Self>, Ref<System::Collections::IEnumerator>))
    XK_INTERNAL_CALL(StartCoroutineManaged, "KolviEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)", Ref<KolviEngine::Coroutine>(Ref<Self>, Ref<System::String>, Ref<System::Object>))
    XK_INTERNAL_CALL(StopCoroutine, "KolviEngine.MonoBehaviour::StopCoroutine(System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(StopCoroutineFromEnumeratorManaged, "KolviEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)", void(Ref<Self>, Ref<System::Collections::IEnumerator>))
    XK_INTERNAL_CALL(StopCoroutineManaged, "KolviEngine.MonoBehaviour::StopCoroutineManaged(KolviEngine.Coroutine)", void(Ref<Self>, Ref<KolviEngine::Coroutine>))
    XK_INTERNAL_CALL(StopAllCoroutines, "KolviEngine.MonoBehaviour::StopAllCoroutines()", void(Ref<Self>))
    XK_INTERNAL_CALL(InvokeDelayed, "KolviEngine.MonoBehaviour::InvokeDelayed(KolviEngine.MonoBehaviour,System.String,System.Single,System.Single)", void(Ref<Self>, Ref<System::String>, float, float))
    XK_INTERNAL_CALL(Internal_CancelInvokeAll, "KolviEngine.MonoBehaviour::Internal_CancelInvokeAll(KolviEngine.MonoBehaviour)", void(Ref<Self>))
    XK_INTERNAL_CALL(CancelInvoke, "KolviEngine.MonoBehaviour::CancelInvoke(KolviEngine.MonoBehaviour,System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(IsInvoking, "KolviEngine.MonoBehaviour::IsInvoking(KolviEngine.MonoBehaviour,System.String)", int32_t(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(Internal_IsInvokingAll, "KolviEngine.MonoBehaviour::Internal_IsInvokingAll(KolviEngine.MonoBehaviour)", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_useGUILayout, "KolviEngine.MonoBehaviour::get_useGUILayout()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_useGUILayout, "KolviEngine.MonoBehaviour::set_useGUILayout(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(IsObjectMonoBehaviour, "KolviEngine.MonoBehaviour::IsObjectMonoBehaviour(KolviEngine.Object)", int32_t(Ref<KolviEngine::Object>))
    XK_INTERNAL_CALL(GetScriptClassName, "KolviEngine.MonoBehaviour::GetScriptClassName()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(SetLateUpdateIdle, "KolviEngine.MonoBehaviour::SetLateUpdateIdle(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetUpdateIdle, "KolviEngine.MonoBehaviour::SetUpdateIdle(System.Boolean)", void(Ref<Self>, int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SetupCoroutine, "KolviEngine.CoreModule.dll", "KolviEngine", "SetupCoroutine", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(InvokeMoveNext, xk::MA_Public)
    XK_METHOD(InvokeMember, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using System::Collections::IEnumerator;

    namespace
    {
        // Shared by the overloads that take an enumerator or a Coroutine, so a null one raises the
        // same exception with the same text whether it is being started or stopped.
        [[noreturn]] void ThrowNullRoutine()
        {
            xk::Throw(xk::New<System::NullReferenceException>(u"routine is null"_s));
        }
    } // namespace

    // Asks the engine about this object, and an answer of 0 raises ArgumentException. Callers run
    // it after their own argument tests, so a null routine on a behaviour that is not a script is
    // reported as the null routine.
    void MonoBehaviour::ThrowUnlessScript()
    {
        if (XK_CALL(IsObjectMonoBehaviour)(this) == 0)
            xk::Throw(xk::New<System::ArgumentException>(
                u"Coroutines can only be started, stopped or run on a script behaviour (a class derived from "
                u"MonoBehaviour)."_s));
    }

    // Both checks come before the engine call, so a rejected start leaves no coroutine behind. The
    // engine's result is handed back as it is, null included, and callers must be ready for that.
    Ref<Coroutine> MonoBehaviour::StartCoroutine(Ref<IEnumerator> routine)
    {
        if (!routine.raw())
            ThrowNullRoutine();
        ThrowUnlessScript();
        return XK_CALL(StartCoroutineManaged2)(this, routine);
    }
    // Kept for callers of the deprecated name, which the class table marks with ObsoleteAttribute.
    // It goes through the enumerator overload and so makes the same checks.
    Ref<Coroutine> MonoBehaviour::StartCoroutine_Auto(Ref<IEnumerator> routine)
    {
        return StartCoroutine(routine);
    }
    // Leaving the value out is the same as passing null: both reach the engine through the
    // overload below with a null value.
    Ref<Coroutine> MonoBehaviour::StartCoroutine(Ref<System::String> methodName)
    {
        return StartCoroutine(methodName, nullptr);
    }
    // The value is not checked, since null is legal and stands for no argument. Only a null or
    // zero-length name is refused here; a name that matches no method passes these tests and is
    // left to the engine.
    Ref<Coroutine> MonoBehaviour::StartCoroutine(Ref<System::String> methodName, Ref<System::Object> value)
    {
        // The null test has to stand first, because get_Length is called through the reference.
        // Both cases raise the same exception type.
        if (!methodName.raw() || methodName->get_Length() == 0)
            xk::Throw(xk::New<System::NullReferenceException>(u"methodName is null or empty"_s));
        ThrowUnlessScript();
        return XK_CALL(StartCoroutineManaged)(this, methodName, value);
    }
    void MonoBehaviour::StopCoroutine(Ref<System::String> methodName)
    {
        XK_CALL(StopCoroutine)(this, methodName);
    }
    // Stops by the enumerator itself, so the caller needs the object it passed to StartCoroutine,
    // not a new one from calling the method again.
    void MonoBehaviour::StopCoroutine(Ref<IEnumerator> routine)
    {
        if (!routine.raw())
            ThrowNullRoutine();
        ThrowUnlessScript();
        XK_CALL(StopCoroutineFromEnumeratorManaged)(this, routine);
    }
    // Takes the handle StartCoroutine returned. That result can be null when the coroutine ended
    // in its first step, and passing it on unchecked raises here.
    void MonoBehaviour::StopCoroutine(Ref<Coroutine> routine)
    {
        if (!routine.raw())
            ThrowNullRoutine();
        ThrowUnlessScript();
        XK_CALL(StopCoroutineManaged)(this, routine);
    }
    void MonoBehaviour::StopAllCoroutines()
    {
        XK_CALL(StopAllCoroutines)(this);
    }
    // A repeat rate of 0 means a single call, which lets one internal call serve both this method
    // and InvokeRepeating.
    void MonoBehaviour::Invoke(Ref<System::String> methodName, float time)
    {
        XK_CALL(InvokeDelayed)(this, methodName, time, 0.0f);
    }
    // A rate of 0.5 or of exactly 0 passes; 0.000005, 0.00001 itself and -1 raise. With rate 0 the
    // engine gets the same arguments as from Invoke, so the method runs once. The delay in time is
    // passed on unchecked.
    void MonoBehaviour::InvokeRepeating(Ref<System::String> methodName, float time, float repeatRate)
    {
        // NaN fails both tests.
        if (!(repeatRate > 1e-5f || repeatRate == 0.0f))
            xk::Throw(xk::New<KolviException>(u"Invoke repeat rate has to be larger than 0.00001F"_s));
        XK_CALL(InvokeDelayed)(this, methodName, time, repeatRate);
    }
    // Cancelling everything has an internal call of its own rather than a null name sent to the
    // named one. IsInvoking is split the same way.
    void MonoBehaviour::CancelInvoke()
    {
        XK_CALL(Internal_CancelInvokeAll)(this);
    }
    void MonoBehaviour::CancelInvoke(Ref<System::String> methodName)
    {
        XK_CALL(CancelInvoke)(this, methodName);
    }
    // The internal call answers with an int32_t, and any value other than 0 counts as true.
    bool MonoBehaviour::IsInvoking(Ref<System::String> methodName)
    {
        return XK_CALL(IsInvoking)(this, methodName) != 0;
    }
    bool MonoBehaviour::IsInvoking()
    {
        return XK_CALL(Internal_IsInvokingAll)(this) != 0;
    }
    bool MonoBehaviour::get_useGUILayout()
    {
        return XK_CALL(get_useGUILayout)(this) != 0;
    }
    // Sends exactly 1 or 0, the int32_t form the internal call is declared with.
    void MonoBehaviour::set_useGUILayout(bool value)
    {
        XK_CALL(set_useGUILayout)(this, value ? 1 : 0);
    }
    void MonoBehaviour::print(Ref<System::Object> message)
    {
        Debug::Log(message);
    }
    Ref<System::String> MonoBehaviour::GetScriptClassName()
    {
        return XK_CALL(GetScriptClassName)(this);
    }
    // Nothing is remembered here: the flag goes straight to the engine, and it has a separate
    // internal call from the one for Update.
    void MonoBehaviour::SetLateUpdateIdle(bool idle)
    {
        XK_CALL(SetLateUpdateIdle)(this, idle ? 1 : 0);
    }
    void MonoBehaviour::SetUpdateIdle(bool idle)
    {
        XK_CALL(SetUpdateIdle)(this, idle ? 1 : 0);
    }

    // The address must point to storage for a C++ bool, which is all that is written. True means
    // the enumerator stopped at another yield, false that it has finished. If MoveNext raises, the
    // store is not reached and the bool keeps its old value.
    void SetupCoroutine::InvokeMoveNext(Ref<IEnumerator> enumerator, void* returnValueAddress)
    {
        // Tested before MoveNext, so a bad address does not use up a step of the enumerator.
        if (!returnValueAddress)
            xk::ThrowArgument("Return value address cannot be 0.");
        *static_cast<bool*>(returnValueAddress) = enumerator->MoveNext();
    }

    // Calls a method by name with at most one argument and returns its result. Given the name
    // "Run" and a null variable, a Run() is called, while an object that has only Run(int) raises
    // MissingMethodException. With a variable the lookup is left wholly to InvokeByName.
    Ref<System::Object> SetupCoroutine::InvokeMember(Ref<System::Object> behaviour, Ref<System::String> name,
                                                     Ref<System::Object> variable)
    {
        // Without an argument only a method taking none is called: passing nothing to a
        // method that needs a value would hand it a default the caller never gave.
        if (!variable.raw())
        {
            // Needed before the lookup, which calls GetType on the behaviour.
            if (!behaviour.raw())
                xk::ThrowNullReference();
            if (!name.raw())
                xk::ThrowArgumentNull("methodName");
            // Private and protected methods count as well as public ones, but static methods do
            // not.
            const System::Reflection::BindingFlags flags = System::Reflection::BindingFlags(
                System::Reflection::Instance | System::Reflection::Public | System::Reflection::NonPublic);
            // The zero-length type array asks for an empty parameter list. The method found is
            // only tested for null, and the call below looks it up by name again.
            if (!xk::FindMethod(behaviour->GetType(), name, flags, xk::Array<Ref<System::Type>>::New(0)).raw())
                xk::Raise(xk::New<System::MissingMethodException>(name).get());
        }
        return xk::InvokeByName(behaviour, name, variable);
    }
} // namespace KolviEngine
