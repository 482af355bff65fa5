/*
 * Turns a progress fraction into a colour or a float and passes it to the listeners of the tween's
 * event. Each TweenValue call computes from the start and target fields alone, so fractions may
 * arrive in any order. The duration and time-scale fields are not read here: the caller has to
 * work out the fraction.
 */
#include "ui/ColorTween.h"

#include "KolviEngine/Mathf.h"
#include "ui/ClassTables.h"

using namespace KolviEngine::UI::CoroutineTween;

// clang-format off
XK_BEGIN_ENUM(ColorTween::ColorTweenMode, "KolviEngine.UI.dll", "", "ColorTweenMode", xk::TA_NestedPublic)
    XK_ENUM_VALUE(All) XK_ENUM_VALUE(RGB) XK_ENUM_VALUE(Alpha)
XK_END_CLASS()
XK_BEGIN_CLASS(ColorTweenCallback, "KolviEngine.UI.dll", "", "ColorTweenCallback", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(ColorTween)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(FloatTweenCallback, "KolviEngine.UI.dll", "", "FloatTweenCallback", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(FloatTween)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_STRUCT(ColorTween, "KolviEngine.UI.dll", "KolviEngine.UI.CoroutineTween", "ColorTween", xk::TA_Public)
    XK_FIELD(m_Target, xk::FA_Private)
    XK_FIELD(m_StartColor, xk::FA_Private)
    XK_FIELD(m_TargetColor, xk::FA_Private)
    XK_FIELD(m_TweenMode, xk::FA_Private)
    XK_FIELD(m_Duration, xk::FA_Private)
    XK_FIELD(m_IgnoreTimeScale, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(FloatTween, "KolviEngine.UI.dll", "KolviEngine.UI.CoroutineTween", "FloatTween", xk::TA_Public)
    XK_FIELD(m_Target, xk::FA_Private)
    XK_FIELD(m_StartValue, xk::FA_Private)
    XK_FIELD(m_TargetValue, xk::FA_Private)
    XK_FIELD(m_Duration, xk::FA_Private)
    XK_FIELD(m_IgnoreTimeScale, xk::FA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI::CoroutineTween
{
    void ColorTween::TweenValue(float floatPercentage)
    {
        if (!ValidTarget())
            return;
        Color c = Color::Lerp(m_StartColor, m_TargetColor, floatPercentage);
        // All four channels are interpolated first, then those outside the mode go back to the
        // start colour. From (1, 0, 0, 1) to (0, 0, 1, 0) at 0.5, All delivers (0.5, 0, 0.5, 0.5),
        // Alpha (1, 0, 0, 0.5) and RGB (0.5, 0, 0.5, 1).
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

    void ColorTween::AddOnChangedCallback(Ref<Events::KolviAction1<Color>> callback)
    {
        // An existing event is kept, so a further callback joins the earlier ones. Copies of the
        // tween made after this point refer to the same event.
        if (!m_Target.raw())
            m_Target = xk::New<ColorTweenCallback>();
        m_Target->AddListener(callback);
    }

    void FloatTween::TweenValue(float floatPercentage)
    {
        if (!ValidTarget())
            return;
        m_Target->Invoke(Mathf::Lerp(m_StartValue, m_TargetValue, floatPercentage));
    }

    void FloatTween::AddOnChangedCallback(Ref<Events::KolviAction1<float>> callback)
    {
        if (!m_Target.raw())
            m_Target = xk::New<FloatTweenCallback>();
        m_Target->AddListener(callback);
    }
} // namespace KolviEngine::UI::CoroutineTween
