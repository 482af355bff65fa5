#include "ui/Button.h"

#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Time.h"
#include "ui/ClassTables.h"

using KolviEngine::UI::Button;

// clang-format off
XK_BEGIN_CLASS(Button::ButtonClickedEvent, "KolviEngine.UI.dll", "", "ButtonClickedEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(Button)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(Button, "KolviEngine.UI.dll", "KolviEngine.UI", "Button", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Button"_s, 30))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISubmitHandler)
    XK_FIELD(m_OnClick, xk::FA_Private, KOLVI_UI_FORMERLY(u"onClick"_s))
    XK_CTOR()
    XK_METHOD(get_onClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSubmit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Press, xk::MA_Private)
    XK_METHOD(OnFinishSubmit, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    void Button::ctor()
    {
        m_OnClick = xk::New<ButtonClickedEvent>();
        Selectable::ctor();
    }

    void Button::Press()
    {
        if (!IsActive() || !IsInteractable())
            return;
        UISystemProfilerApi::AddMarker(u"Button.onClick"_s, this);
        m_OnClick->Invoke();
    }

    void Button::OnPointerClick(Ref<EventSystems::PointerEventData> eventData)
    {
        if (eventData->button != EventSystems::PointerEventData::InputButton::Left)
            return;
        Press();
    }

    void Button::OnSubmit(Ref<EventSystems::BaseEventData>)
    {
        Press();
        if (!IsActive() || !IsInteractable())
            return;
        DoStateTransition(SelectionState::Pressed, false);
        StartCoroutine(OnFinishSubmit().enumerator());
    }

    xk::Iterator Button::OnFinishSubmit()
    {
        float fadeTime = m_Colors.get_fadeDuration();
        float elapsedTime = 0.0f;
        while (elapsedTime < fadeTime)
        {
            elapsedTime += Time::get_unscaledDeltaTime();
            co_yield nullptr;
        }
        DoStateTransition(get_currentSelectionState(), false);
    }
} // namespace KolviEngine::UI
