#pragma once
// The text package's own tween records and runner (the dropdown's fade plays a FloatTween):
// ColorTween interpolates between two colours (all channels, only RGB keeping the start
// alpha, or only alpha keeping the start RGB), FloatTween between two floats, the fraction
// clamped to 0..1; each delivers its value to its callback event (made with the first
// callback) and does nothing without one. TweenRunner<T> plays one record at a time as a
// coroutine of its host behaviour, one step per frame with the scaled or unscaled frame
// time and a last step of exactly 1; a new tween stops the running one, an inactive host
// gets the end value at once, a runner without a host warns and does nothing. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Events/KolviEvent.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Time.h"
#include "xk/iterator.h"
#include "xk/string.h"

namespace Zavazozizu
{
    using xk::Ref;

    class ColorTweenCallback : public KolviEngine::Events::KolviEvent1<KolviEngine::Color>
    {
        XK_CLASS(ColorTweenCallback, KolviEngine::Events::KolviEvent1<KolviEngine::Color>)
    };
    class FloatTweenCallback : public KolviEngine::Events::KolviEvent1<float>
    {
        XK_CLASS(FloatTweenCallback, KolviEngine::Events::KolviEvent1<float>)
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
        KolviEngine::Color m_StartColor;
        KolviEngine::Color m_TargetColor;
        ColorTweenMode m_TweenMode = ColorTweenMode::All;
        float m_Duration = 0;
        bool m_IgnoreTimeScale = false;

        KolviEngine::Color get_startColor() const { return m_StartColor; }
        void set_startColor(KolviEngine::Color value) { m_StartColor = value; }
        KolviEngine::Color get_targetColor() const { return m_TargetColor; }
        void set_targetColor(KolviEngine::Color value) { m_TargetColor = value; }
        ColorTweenMode get_tweenMode() const { return m_TweenMode; }
        void set_tweenMode(ColorTweenMode value) { m_TweenMode = value; }
        float get_duration() const { return m_Duration; }
        void set_duration(float value) { m_Duration = value; }
        bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
        void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

        void TweenValue(float floatPercentage);
        void AddOnChangedCallback(Ref<KolviEngine::Events::KolviAction1<KolviEngine::Color>> callback);
        bool GetIgnoreTimescale() const { return m_IgnoreTimeScale; }
        float GetDuration() const { return m_Duration; }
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
        void AddOnChangedCallback(Ref<KolviEngine::Events::KolviAction1<float>> callback);
        bool GetIgnoreTimescale() const { return m_IgnoreTimeScale; }
        float GetDuration() const { return m_Duration; }
        bool ValidTarget() const { return m_Target.raw() != nullptr; }
    };

    template <class T> class TweenRunner : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = TweenRunner;
        static xk::ClassDesc& xk_desc();

        Ref<KolviEngine::MonoBehaviour> m_CoroutineContainer;
        Ref<System::Collections::IEnumerator> m_Tween;

        void ctor() {}
        void Init(Ref<KolviEngine::MonoBehaviour> coroutineContainer) { m_CoroutineContainer = coroutineContainer; }

        static xk::Iterator Start(T tweenInfo)
        {
            if (!tweenInfo.ValidTarget())
                co_return;
            float elapsedTime = 0.0f;
            while (elapsedTime < tweenInfo.get_duration())
            {
                elapsedTime += tweenInfo.get_ignoreTimeScale() ? KolviEngine::Time::get_unscaledDeltaTime()
                                                               : KolviEngine::Time::get_deltaTime();
                tweenInfo.TweenValue(KolviEngine::Mathf::Clamp01(elapsedTime / tweenInfo.get_duration()));
                co_yield nullptr;
            }
            tweenInfo.TweenValue(1.0f);
        }

        void StartTween(T info)
        {
            if (!m_CoroutineContainer)
            {
                KolviEngine::Debug::LogWarning(
                    xk::NewStringUtf8("Coroutine container not configured... did you forget to call Init?"));
                return;
            }
            StopTween();
            if (!m_CoroutineContainer->get_gameObject()->get_activeInHierarchy())
            {
                info.TweenValue(1.0f);
                return;
            }
            m_Tween = Start(info).enumerator();
            m_CoroutineContainer->StartCoroutine(m_Tween);
        }

        void StopTween()
        {
            if (m_Tween.raw())
            {
                m_CoroutineContainer->StopCoroutine(m_Tween);
                m_Tween = nullptr;
            }
        }
    };

    template <class T> xk::ClassDesc& TweenRunner<T>::xk_desc()
    {
        using R = TweenRunner;
        static constexpr xk::MemberDesc members[] = {
            xk::FieldEntry("m_CoroutineContainer", &xk::TypeOfFn<Ref<KolviEngine::MonoBehaviour>>,
                           int32_t(offsetof(R, m_CoroutineContainer)) - xk::kHeaderBias, 8, xk::FA_Family),
            xk::FieldEntry("m_Tween", &xk::TypeOfFn<Ref<System::Collections::IEnumerator>>,
                           int32_t(offsetof(R, m_Tween)) - xk::kHeaderBias, 8, xk::FA_Family),
            xk::MethodEntry<xk::Pick<void()>::of(&R::ctor)>(".ctor",
                                                            xk::MA_Public | xk::MA_SpecialName | xk::MA_RTSpecialName),
        };
        static constinit xk::ClassDesc desc =
            xk::Inflated(xk::MakeDesc<R>("Zavazozizu.dll", "Zavazozizu", "TweenRunner`1", xk::TA_Public, 0, members,
                                         int32_t(sizeof members / sizeof members[0])),
                         &xk::GenericArgs<T>, "TweenRunner`1");
        return desc;
    }
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::ColorTween::ColorTweenMode)
