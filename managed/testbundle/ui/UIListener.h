#pragma once
// UIListener: logs what the widgets it is given report, one line per event:
//   [UI] click <button>                       (the button's click; bound in the scene data)
//   [UI] toggle <toggle> isOn=<True|False>
//   [UI] slider <slider> value=<value, 3 decimals>
//   [UI] scroll y=<content y, 1 decimal> normalized=<vertical position, 3 decimals>
//   [UI] scroll overshoot                     (the content first leaves its bounds)
//   [UI] scroll back in bounds                (and first returns into them)
//   [UI] scroll settled normalized=<...>      (at rest again after coming back)
//   [UI] pressed <button>                     (a pointer went down on the button)
//   [UI] pressed tint shown <button>          (its graphic reached the pressed colour)
//   [UI] pointer left <button>                (the pressing pointer moved off it)
//   [UI] released <button>                    (the pointer went up)
//   [UI] selected <object>                    (with logSelection: the event system's
//                                             selection changed; "none" for no selection)
// Every line names the frame ("frame=<n>") so tests can order them.

#include "KolviEngine/MonoBehaviour.h"
#include "ui/Button.h"
#include "ui/ScrollRect.h"
#include "ui/Slider.h"
#include "ui/Toggle.h"

namespace TestBundle
{
    class UIListener : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(UIListener, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::UI::Button> button;
        xk::Ref<KolviEngine::UI::Toggle> toggle;
        xk::Ref<KolviEngine::UI::Slider> slider;
        xk::Ref<KolviEngine::UI::ScrollRect> scroll;
        bool m_OutOfBounds;
        bool m_CameBack;
        bool m_WasPressed;
        bool m_WasInside;
        bool m_TintShown;
        bool logSelection;
        xk::Ref<KolviEngine::GameObject> m_LastSelected;

        void Start();
        void LateUpdate();
        void OnButtonClick();
        void OnToggle(bool isOn);
        void OnSlider(float value);
        void OnScroll(KolviEngine::Vector2 normalized);
    };
} // namespace TestBundle
