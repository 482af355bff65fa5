#pragma once
// Managed classes of the script-record and script-reference tests (image
// "KolviMonoTestScripts.dll"): message methods declared right and wrong.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/ScriptableObject.h"
#include "xk/iterator.h"

namespace KolviMonoTests
{
    // Start is a coroutine.
    class StartRoutine : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StartRoutine, KolviEngine::MonoBehaviour)
      public:
        xk::Iterator Start();
    };

    // Update is a coroutine (refused); Awake takes a parameter (refused).
    class BadMessages : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BadMessages, KolviEngine::MonoBehaviour)
      public:
        xk::Iterator Update();
        void Awake(int32_t value);
        void OnApplicationQuit(int32_t value);
        void OnTransformParentChanged();
    };

    class BaseWithUpdate : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BaseWithUpdate, KolviEngine::MonoBehaviour)
      public:
        void Update();
    };
    class DerivedWithUpdate : public BaseWithUpdate
    {
        XK_CLASS(DerivedWithUpdate, BaseWithUpdate)
      public:
        void Update();
    };

    class AbstractScript : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AbstractScript, KolviEngine::MonoBehaviour)
      public:
        void Update();
    };

    class PlainAsset : public KolviEngine::ScriptableObject
    {
        XK_CLASS(PlainAsset, KolviEngine::ScriptableObject)
    };

    // Methods for the signature checks: a static Update (not a message), an
    // OnRenderImage of one parameter (refused), and helpers of three and four.
    class SignatureProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SignatureProbe, KolviEngine::MonoBehaviour)
      public:
        static void Update();
        void OnRenderImage(int32_t value);
        void Mix(int32_t a, float b, int32_t c);
        void Blend(int32_t a, float b, int32_t c, float d);
    };

    class NotAScript : public System::Object
    {
        XK_CLASS(NotAScript, System::Object)
      public:
        // A static message method: counts its calls.
        static void Announce();
        static int32_t s_Announced;
    };
} // namespace KolviMonoTests

// Keeps the image linked.
void LinkMonoTestScripts();
