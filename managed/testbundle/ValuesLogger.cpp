#include "ValuesLogger.h"

#include "KolviEngine/AnimationCurve.h"
#include "KolviEngine/ColorUtility.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/KolviString.h"
#include "KolviEngine/LayerMask.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/RectOffset.h"
#include "xk/register.h"

using namespace xk::literals;

namespace TestBundle
{
    using namespace KolviEngine;

    void ValuesLogger::Start()
    {
        const Vector3 euler = Quaternion::Euler(30, 60, 90).get_eulerAngles();
        const Quaternion look = Quaternion::LookRotation(Vector3(0, 1, 0), Vector3(0, 1, 0));
        Debug::Log(
            KolviString::Format(u"[Values] euler=({0:F2}, {1:F2}, {2:F2}) look=({3:F4}, {4:F4}, {5:F4}, {6:F4})"_s,
                                euler.x, euler.y, euler.z, look.x, look.y, look.z, look.w));

        Color parsed;
        const bool parsedOk = ColorUtility::TryParseHtmlString(u"#ff000080"_s, parsed);
        Color refused;
        const bool refusedOk = ColorUtility::TryParseHtmlString(u"#GG0000"_s, refused);
        Debug::Log(
            KolviString::Format(u"[Values] colours={0} {1} {2} {3}"_s, parsedOk, Color32(parsed), refusedOk, refused));

        KolviEngine::Random::InitState(42);
        const int32_t a = KolviEngine::Random::Range(0, 100);
        const int32_t b = KolviEngine::Random::Range(0, 100);
        const int32_t c = KolviEngine::Random::Range(0, 100);
        Debug::Log(KolviString::Format(u"[Values] random={0} {1} {2}"_s, a, b, c));

        Ref<xk::Array<Keyframe>> keys = xk::Array<Keyframe>::New(2);
        (*keys)[0] = Keyframe(0, 0);
        (*keys)[1] = Keyframe(1, 1);
        Ref<AnimationCurve> curve = xk::New<AnimationCurve>(keys);
        const float quarter = curve->Evaluate(0.25f);
        curve->AddKey(2, 0);
        Ref<KolviEngine::RectOffset> offset = xk::New<KolviEngine::RectOffset>(1, 2, 3, 4);
        Debug::Log(KolviString::Format(u"[Values] curve={0} keys={1} rect={2} layer={3}"_s, quarter,
                                       curve->get_length(), offset->Remove(Rect(0, 0, 10, 10)),
                                       LayerMask::NameToLayer(u"UI"_s)));
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::ValuesLogger, "Assembly-CSharp.dll", "", "ValuesLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on
