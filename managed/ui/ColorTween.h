#pragma once
// The tween values of the colour and alpha cross-fades (KolviEngine.UI.CoroutineTween):
// ColorTween interpolates between two colours, all channels or only RGB or only alpha
// (the others stay at the start colour); FloatTween between two floats. Each delivers its
// value to its callback event, which is made when the first callback is added; a tween
// without one does nothing. Both are value records: a runner plays its own copy.

#include "KolviEngine/Color.h"
#include "KolviEngine/Events/KolviEvent.h"

namespace KolviEngine::UI::CoroutineTween
{
    using xk::Ref;

    class ColorTweenCallback : public Events::KolviEvent1<Color>
    {
        XK_CLASS(ColorTweenCallback, Events::KolviEvent1<Color>)
    };
    class FloatTweenCallback : public Events::KolviEvent1<float>
    {
        XK_CLASS(FloatTweenCallback, Events::KolviEvent1<float>)
    };

    struct ColorTween
    {
        XK_STRUCT(ColorTween)
        enum class ColorTweenMode : int32_t
        {
            All = 0,
            RGB = 1,
            Alpha = 2,
        };

        Ref<ColorTweenCallback> m_Target;
        Color m_StartColor;
        Color m_TargetColor;
        ColorTweenMode m_TweenMode = ColorTweenMode::All;
        float m_Duration = 0;
        bool m_IgnoreTimeScale = false;

        Color get_startColor() const { return m_StartColor; }
        void set_startColor(Color value) { m_StartColor = value; }
        Color get_targetColor() const { return m_TargetColor; }
        void set_targetColor(Color value) { m_TargetColor = value; }
        ColorTweenMode get_tweenMode() const { return m_TweenMode; }
        void set_tweenMode(ColorTweenMode value) { m_TweenMode = value; }
        float get_duration() const { return m_Duration; }
        void set_duration(float value) { m_Duration = value; }
        bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
        void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

        void TweenValue(float floatPercentage);
        void AddOnChangedCallback(Ref<Events::KolviAction1<Color>> callback);
        bool ValidTarget() const { return m_Target.raw() != nullptr; }
    };

    struct FloatTween
    {
        XK_STRUCT(FloatTween)
        Ref<FloatTweenCallback> m_Target;
        float m_StartValue = 0;
        float m_TargetValue = 0;
        float m_Duration = 0;
        bool m_IgnoreTimeScale = false;

        float get_startValue() const { return m_StartValue; }
        void set_startValue(float value) { m_StartValue = value; }
        float get_targetValue() const { return m_TargetValue; }
        void set_targetValue(float value) { m_TargetValue = value; }
        float get_duration() const { return m_Duration; }
        void set_duration(float value) { m_Duration = value; }
        bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
        void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

        void TweenValue(float floatPercentage);
        void AddOnChangedCallback(Ref<Events::KolviAction1<float>> callback);
        bool ValidTarget() const { return m_Target.raw() != nullptr; }
    };
} // namespace KolviEngine::UI::CoroutineTween

XK_ENUM_DECL(KolviEngine::UI::CoroutineTween::ColorTween::ColorTweenMode)
