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
        // Coroutines run their first step at once; the result is null when the coroutine
        // ended in it or could not start (an inactive game object or a missing method is
        // logged by the engine). A null routine or empty name raises
        // NullReferenceException, a behaviour that is not a script ArgumentException.
        Ref<Coroutine> StartCoroutine(Ref<System::Collections::IEnumerator> routine);
        Ref<Coroutine> StartCoroutine(Ref<System::String> methodName);
        Ref<Coroutine> StartCoroutine(Ref<System::String> methodName, Ref<System::Object> value);
        Ref<Coroutine> StartCoroutine_Auto(Ref<System::Collections::IEnumerator> routine);
        // The first running coroutine of that method (every pending step of that name is
        // cancelled); no checks of its own.
        void StopCoroutine(Ref<System::String> methodName);
        void StopCoroutine(Ref<System::Collections::IEnumerator> routine);
        void StopCoroutine(Ref<Coroutine> routine);
        void StopAllCoroutines();
        // Calls the method by name after `time` seconds of game time (while the script lives).
        void Invoke(Ref<System::String> methodName, float time);
        // Then every repeatRate seconds; a rate that is neither 0 nor above 0.00001 raises
        // KolviException.
        void InvokeRepeating(Ref<System::String> methodName, float time, float repeatRate);
        void CancelInvoke();
        void CancelInvoke(Ref<System::String> methodName);
        bool IsInvoking(Ref<System::String> methodName);
        bool IsInvoking();
        bool get_useGUILayout();
        void set_useGUILayout(bool value);
        // The debug log's plain message.
        static void print(Ref<System::Object> message);
        Ref<System::String> GetScriptClassName();
        // Whether the late pass may go past this behaviour without calling its LateUpdate, which
        // has nothing to do until the behaviour says otherwise (its place in the pass is kept).
        // For the engine's own behaviours; being enabled again clears it.
        void SetLateUpdateIdle(bool idle);
        // The same for Update: the update pass goes past this behaviour, whose step another
        // one runs, until it says it has work again or is enabled again.
        void SetUpdateIdle(bool idle);

      private:
        void ThrowUnlessScript();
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
