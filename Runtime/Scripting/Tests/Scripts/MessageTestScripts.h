#pragma once
// Managed test scripts for messages, object queries and the render, GUI and
// audio hooks (image "KolviTestScripts.dll").

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/ScriptableObject.h"
#include "xk/array.h"
#include "xk/attributes.h"
#include "xk/iterator.h"
#include "xk/string.h"

namespace KolviTests
{
    using xk::Ref;

    // Records "<tag>.<Method>"; Kill destroys its own game object through the
    // test hook "KolviTests.MessageHooks::DestroyGameObject".
    class MessageReceiver : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(MessageReceiver, KolviEngine::MonoBehaviour)
      public:
        void Ping();
        void PingWith(Ref<System::String> value);
        void Kill();
        void OnTestAlways();
        void OnTestEnabledOnly();
        void OnTestCollision();
        void OnTestObject(Ref<System::Object> value);
        void OnTestTyped(Ref<System::String> value);
    };

    // One-parameter methods of each kind the native call converts or passes;
    // each records "<method>:<value>". Start wants an int it never gets.
    class TypedReceiver : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TypedReceiver, KolviEngine::MonoBehaviour)
      public:
        void Start(int32_t value);
        void TakeFloat(float value);
        void TakeInt(int32_t value);
        void TakeDouble(double value);
        void TakeLong(int64_t value);
        void TakeTwo(int32_t a, int32_t b);
        // Two steps, one frame apart; the second form hands the same enumerator back typed as an object.
        xk::Iterator Steps();
        Ref<System::Object> StepsAsObject();
    };

    class SecondReceiver : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SecondReceiver, KolviEngine::MonoBehaviour)
      public:
        void Ping();
    };

    class ChildReceiver : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ChildReceiver, KolviEngine::MonoBehaviour)
      public:
        void Ping();
    };

    // Update destroys the behaviour itself (Object.Destroy).
    class SelfDestroyer : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SelfDestroyer, KolviEngine::MonoBehaviour)
      public:
        void Update();
        void LateUpdate();
        void OnDestroy();
    };

    class TestScriptable : public KolviEngine::ScriptableObject
    {
        XK_CLASS(TestScriptable, KolviEngine::ScriptableObject)
      public:
        int32_t value = 7;
        void Awake();
        void OnEnable();
        void OnDisable();
        void OnDestroy();
        // `new TestScriptable()` in managed code.
        static Ref<TestScriptable> MakeWithNew();
    };

    // OnRenderImage carrying [ImageEffectOpaque, ImageEffectAfterScale].
    class OpaqueEffect : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OpaqueEffect, KolviEngine::MonoBehaviour)
      public:
        void OnRenderImage(Ref<System::Object> source, Ref<System::Object> destination);
    };

    class PlainEffect : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PlainEffect, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void OnRenderImage(Ref<System::Object> source, Ref<System::Object> destination);
    };

    class RenderHooksUser : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RenderHooksUser, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void OnRenderObject();
        void OnGUI();
    };

    class AudioFilterUser : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AudioFilterUser, KolviEngine::MonoBehaviour)
      public:
        void OnAudioFilterRead(Ref<xk::Array<float>> data, int32_t channels);
    };
    // Records "HO.<Method>"; with an image effect and an audio filter.
    class HookOrder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HookOrder, KolviEngine::MonoBehaviour)
      public:
        void Awake();
        void OnEnable();
        void OnDisable();
        void OnRenderImage(Ref<System::Object> source, Ref<System::Object> destination);
        void OnAudioFilterRead(Ref<xk::Array<float>> data, int32_t channels);
    };

    // Awake throws; with an image effect and an audio filter.
    class FailingEffect : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FailingEffect, KolviEngine::MonoBehaviour)
      public:
        void Awake();
        void OnRenderImage(Ref<System::Object> source, Ref<System::Object> destination);
        void OnAudioFilterRead(Ref<xk::Array<float>> data, int32_t channels);
    };

    // WaitFor(op): "AW.before", yield op, "AW.after".
    class AsyncWaiter : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AsyncWaiter, KolviEngine::MonoBehaviour)
      public:
        xk::Iterator WaitFor(Ref<KolviEngine::AsyncOperation> operation);
    };

    // Records "Q.<message>" for the application messages and its own teardown;
    // OnLevelWasLoaded records the level it receives ("Q.OnLevelWasLoaded:3").
    class ApplicationMessages : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ApplicationMessages, KolviEngine::MonoBehaviour)
      public:
        void OnApplicationQuit();
        void OnLevelWasLoaded(int32_t level);
        void OnDisable();
        void OnDestroy();
    };

    // Attribute usage: NotInheritedMark declares Inherited = false (targets
    // classes, allow multiple); InheritedMark declares nothing. MarkedBase carries
    // both, MarkedDerived neither.
    class NotInheritedMark : public System::Attribute
    {
        XK_CLASS(NotInheritedMark, System::Attribute)
    };
    class InheritedMark : public System::Attribute
    {
        XK_CLASS(InheritedMark, System::Attribute)
    };
    class MarkedBase : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(MarkedBase, KolviEngine::MonoBehaviour)
    };
    class MarkedDerived : public MarkedBase
    {
        XK_CLASS(MarkedDerived, MarkedBase)
    };
} // namespace KolviTests
