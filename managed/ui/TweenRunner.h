#pragma once
// KolviEngine.UI.CoroutineTween.TweenRunner<T>: plays one tween value record at a time as
// a coroutine of its host behaviour, one step per frame with the frame's (scaled or
// unscaled) delta time, the last step delivering exactly the target (percentage 1).
// Starting a tween stops the running one; a host whose game object is inactive gets the
// end value at once. A runner without a live host logs a warning and does nothing. Main
// thread.

#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Time.h"
#include "xk/iterator.h"
#include "xk/string.h"

#include <concepts>

namespace KolviEngine::UI::CoroutineTween
{
    // What a runner plays: a value record that delivers the value at a percentage of its
    // way, says how long it takes and on which clock, and whether it has anywhere to
    // deliver. The records stay plain values (no table of virtual calls in their layout).
    template <class T>
    concept ITweenValue = std::copyable<T> && requires(T tween, const T& record, float percentage)
    {
        tween.TweenValue(percentage);
        {
            record.get_ignoreTimeScale()
            } -> std::same_as<bool>;
        {
            record.get_duration()
            } -> std::same_as<float>;
        {
            record.ValidTarget()
            } -> std::same_as<bool>;
    };

    template <ITweenValue T> class TweenRunner : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = TweenRunner;
        static xk::ClassDesc& xk_desc();

        Ref<MonoBehaviour> m_CoroutineContainer;
        Ref<System::Collections::IEnumerator> m_Tween;

        void ctor() {}
        void Init(Ref<MonoBehaviour> coroutineContainer) { m_CoroutineContainer = coroutineContainer; }

        static xk::Iterator Start(T tweenInfo)
        {
            if (!tweenInfo.ValidTarget())
                co_return;
            float elapsedTime = 0.0f;
            while (elapsedTime < tweenInfo.get_duration())
            {
                elapsedTime += tweenInfo.get_ignoreTimeScale() ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
                tweenInfo.TweenValue(Mathf::Clamp01(elapsedTime / tweenInfo.get_duration()));
                co_yield nullptr;
            }
            tweenInfo.TweenValue(1.0f);
        }

        void StartTween(T info)
        {
            if (!m_CoroutineContainer)
            {
                Debug::LogWarning(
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

    template <ITweenValue T> xk::ClassDesc& TweenRunner<T>::xk_desc()
    {
        using R = TweenRunner;
        static constexpr xk::MemberDesc members[] = {
            xk::FieldEntry("m_CoroutineContainer", &xk::TypeOfFn<Ref<MonoBehaviour>>,
                           int32_t(offsetof(R, m_CoroutineContainer)) - xk::kHeaderBias, 8, xk::FA_Family),
            xk::FieldEntry("m_Tween", &xk::TypeOfFn<Ref<System::Collections::IEnumerator>>,
                           int32_t(offsetof(R, m_Tween)) - xk::kHeaderBias, 8, xk::FA_Family),
            xk::MethodEntry<xk::Pick<void()>::of(&R::ctor)>(".ctor",
                                                            xk::MA_Public | xk::MA_SpecialName | xk::MA_RTSpecialName),
        };
        static constinit xk::ClassDesc desc =
            xk::Inflated(xk::MakeDesc<R>("KolviEngine.UI.dll", "KolviEngine.UI.CoroutineTween", "TweenRunner`1",
                                         xk::TA_Public, 0, members, int32_t(sizeof members / sizeof members[0])),
                         &xk::GenericArgs<T>, "TweenRunner`1");
        return desc;
    }
} // namespace KolviEngine::UI::CoroutineTween
