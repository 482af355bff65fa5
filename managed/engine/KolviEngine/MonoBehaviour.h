#pragma once
// KolviEngine.MonoBehaviour: the base of script behaviours, with coroutines and
// delayed invocation (all answered by the engine through internal calls) and
// SetupCoroutine, the engine's managed entry for coroutine steps.

#include "KolviEngine/Component.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/interfaces.h"

namespace KolviEngine
{
    class MonoBehaviour : public Behaviour
    {
        XK_CLASS(MonoBehaviour, Behaviour)
      public:
        Ref<Coroutine> StartCoroutine(Ref<System::Collections::IEnumerator> routine);
        Ref<Coroutine> StartCoroutine(Ref<System::String> methodName);
        Ref<Coroutine> StartCoroutine(Ref<System::String> methodName, Ref<System::Object> value);
        void StopCoroutine(Ref<System::String> methodName);
        void StopCoroutine(Ref<System::Collections::IEnumerator> routine);
        void StopCoroutine(Ref<Coroutine> routine);
        void StopAllCoroutines();
        void Invoke(Ref<System::String> methodName, float time);
        void InvokeRepeating(Ref<System::String> methodName, float time, float repeatRate);
        void CancelInvoke();
        void CancelInvoke(Ref<System::String> methodName);
        bool IsInvoking(Ref<System::String> methodName);
        bool IsInvoking();
        bool get_useGUILayout();
        void set_useGUILayout(bool value);
    };

    class SetupCoroutine : public System::Object
    {
        XK_CLASS(SetupCoroutine, System::Object)
      public:
        // Runs one step; the result goes to the bool at returnValueAddress.
        static void InvokeMoveNext(Ref<System::Collections::IEnumerator> enumerator, void* returnValueAddress);
        static Ref<System::Object> InvokeMember(Ref<System::Object> behaviour, Ref<System::String> name,
                                                Ref<System::Object> variable);
    };
} // namespace KolviEngine
