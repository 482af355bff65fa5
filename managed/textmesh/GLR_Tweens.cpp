/*
 * Registers the tween types with the runtime's type tables and turns a progress fraction into a
 * value for the listeners. In both records the fraction is clamped, used to blend start and
 * target, and sent through the event in m_Target. That event is created by the first
 * AddOnChangedCallback call, so listeners have to be added before a TweenValue call can reach
 * them.
 */
#include "GLR_Tweens.h"

#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_ENUM(ColorTween::ColorTweenMode, "Zavazozizu.dll", "", "ColorTweenMode", xk::TA_NestedPublic)
    XK_ENUM_VALUE(All) XK_ENUM_VALUE(RGB) XK_ENUM_VALUE(Alpha)
XK_END_CLASS()
XK_BEGIN_CLASS(ColorTweenCallback, "Zavazozizu.dll", "", "ColorTweenCallback", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(ColorTween)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(FloatTweenCallback, "Zavazozizu.dll", "", "FloatTweenCallback", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(FloatTween)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_STRUCT(ColorTween, "Zavazozizu.dll", "Zavazozizu", "ColorTween", xk::TA_Public)
    XK_FIELD(m_Target, xk::FA_Private)
    XK_FIELD(m_StartColor, xk::FA_Private)
    XK_FIELD(m_TargetColor, xk::FA_Private)
    XK_FIELD(m_TweenMode, xk::FA_Private)
    XK_FIELD(m_Duration, xk::FA_Private)
    XK_FIELD(m_IgnoreTimeScale, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(FloatTween, "Zavazozizu.dll", "Zavazozizu", "FloatTween", xk::TA_Public)
    XK_FIELD(m_Target, xk::FA_Private)
    XK_FIELD(m_StartValue, xk::FA_Private)
    XK_FIELD(m_TargetValue, xk::FA_Private)
    XK_FIELD(m_Duration, xk::FA_Private)
    XK_FIELD(m_IgnoreTimeScale, xk::FA_Private)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    void ColorTween::TweenValue(float floatPercentage)
    {
        if (!ValidTarget())
            return;
        // Clamping comes first, so a fraction of 1.2 gives the target colour and not a point
        // beyond it.
        KolviEngine::Color c =
            KolviEngine::Color::Lerp(m_StartColor, m_TargetColor, KolviEngine::Mathf::Clamp01(floatPercentage));
        // The blend covers four channels; the mode then puts start channels back. With alpha going
        // from 1 to 0 and a fraction of 0.25, RGB sends alpha 1, while All and Alpha send 0.75.
        if (m_TweenMode == ColorTweenMode::Alpha)
        {
            c.r = m_StartColor.r;
            c.g = m_StartColor.g;
            c.b = m_StartColor.b;
        }
        else if (m_TweenMode == ColorTweenMode::RGB)
            c.a = m_StartColor.a;
        m_Target->Invoke(c);
    }

    void ColorTween::AddOnChangedCallback(Ref<KolviEngine::Events::KolviAction1<KolviEngine::Color>> callback)
    {
        // Made once and then kept, so later callbacks join the same event and earlier listeners
        // stay.
        if (!m_Target.raw())
            m_Target = xk::New<ColorTweenCallback>();
        m_Target->AddListener(callback);
    }

    void FloatTween::TweenValue(float floatPercentage)
    {
        if (!ValidTarget())
            return;
        // From 2 to 6, a fraction of 0.5 sends 4, and 1.5 sends 6.
        m_Target->Invoke(
            KolviEngine::Mathf::Lerp(m_StartValue, m_TargetValue, KolviEngine::Mathf::Clamp01(floatPercentage)));
    }

    void FloatTween::AddOnChangedCallback(Ref<KolviEngine::Events::KolviAction1<float>> callback)
    {
        if (!m_Target.raw())
            m_Target = xk::New<FloatTweenCallback>();
        m_Target->AddListener(callback);
    }
} // namespace Zavazozizu
