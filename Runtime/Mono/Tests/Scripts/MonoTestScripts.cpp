/*
 * Gives the test script classes their method bodies and registers each class with its methods in
 * the image "KolviMonoTestScripts.dll". The bodies do next to nothing: what matters is the shape
 * of each registered signature, plus the counter that Announce raises.
 */
#include "MonoTestScripts.h"

#include "xk/register.h"

namespace KolviMonoTests
{
    xk::Iterator StartRoutine::Start()
    {
        // The co_yield is what makes this body a coroutine and so able to return an Iterator; it
        // yields one null step and then finishes.
        co_yield nullptr;
    }

    xk::Iterator BadMessages::Update()
    {
        co_yield nullptr;
    }
    void BadMessages::Awake(int32_t) {}
    void BadMessages::OnApplicationQuit(int32_t) {}
    void BadMessages::OnTransformParentChanged() {}

    // Base and derived class each define and register an Update with the same signature, so a
    // lookup by name can find one at either level.
    void BaseWithUpdate::Update() {}
    void DerivedWithUpdate::Update() {}
    void AbstractScript::Update() {}

    // Static, unlike its neighbours, so its registration below spells out the signature void().
    void SignatureProbe::Update() {}
    void SignatureProbe::OnRenderImage(int32_t) {}
    void SignatureProbe::Mix(int32_t, float, int32_t) {}
    void SignatureProbe::Blend(int32_t, float, int32_t, float) {}

    int32_t NotAScript::s_Announced = 0;
    void NotAScript::Announce()
    {
        // Nothing in this file resets the count, so it accumulates across calls.
        ++s_Announced;
    }
} // namespace KolviMonoTests

// An empty body is enough: a call from elsewhere makes the linker take this object file, and the
// registrations in it, out of a static library.
void LinkMonoTestScripts() {}

// clang-format off
XK_BEGIN_CLASS(KolviMonoTests::StartRoutine, "KolviMonoTestScripts.dll", "KolviMonoTests", "StartRoutine", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviMonoTests::BadMessages, "KolviMonoTestScripts.dll", "KolviMonoTests", "BadMessages", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnApplicationQuit, xk::MA_Private)
    XK_METHOD(OnTransformParentChanged, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviMonoTests::BaseWithUpdate, "KolviMonoTestScripts.dll", "KolviMonoTests", "BaseWithUpdate", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviMonoTests::DerivedWithUpdate, "KolviMonoTestScripts.dll", "KolviMonoTests", "DerivedWithUpdate", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviMonoTests::AbstractScript, "KolviMonoTestScripts.dll", "KolviMonoTests", "AbstractScript", xk::TA_Public | xk::TA_Abstract)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviMonoTests::PlainAsset, "KolviMonoTestScripts.dll", "KolviMonoTests", "PlainAsset", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviMonoTests::SignatureProbe, "KolviMonoTestScripts.dll", "KolviMonoTests", "SignatureProbe", xk::TA_Public)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(Update, void(), xk::MA_Private)
    XK_METHOD(OnRenderImage, xk::MA_Private)
    XK_METHOD(Mix, xk::MA_Public)
    XK_METHOD(Blend, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviMonoTests::NotAScript, "KolviMonoTestScripts.dll", "KolviMonoTests", "NotAScript", xk::TA_Public)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(Announce, void(), xk::MA_Private)
XK_END_CLASS()
// clang-format on
