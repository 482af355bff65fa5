/*
 * Logs what a button, toggle, slider and scroll view do, each line ending in the frame number.
 * Value changes arrive through listeners added in Start, while press, release, tint and selection
 * changes are found in LateUpdate by comparing with the values kept from the frame before.
 * Scrolling uses both: OnScroll notes an overshoot and the return from it, and LateUpdate reports
 * when the content has come to rest and clears those flags for the next round.
 */
#include "UIListener.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "ui/EventSystems/EventSystem.h"
#include "xk/register.h"

#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::UIListener, "Assembly-CSharp.dll", "", "UIListener", xk::TA_Public)
    XK_FIELD(button, xk::FA_Public)
    XK_FIELD(toggle, xk::FA_Public)
    XK_FIELD(slider, xk::FA_Public)
    XK_FIELD(scroll, xk::FA_Public)
    XK_FIELD(m_OutOfBounds, xk::FA_Private)
    XK_FIELD(m_CameBack, xk::FA_Private)
    XK_FIELD(m_WasPressed, xk::FA_Private)
    XK_FIELD(m_WasInside, xk::FA_Private)
    XK_FIELD(m_TintShown, xk::FA_Private)
    XK_FIELD(logSelection, xk::FA_Public)
    XK_FIELD(m_LastSelected, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnButtonClick, xk::MA_Public)
    XK_METHOD(OnToggle, xk::MA_Public)
    XK_METHOD(OnSlider, xk::MA_Public)
    XK_METHOD(OnScroll, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        LogLine& Frame(LogLine& line)
        {
            return line.Text(" frame=").Int(KolviEngine::Time::get_frameCount());
        }
    } // namespace

    void UIListener::Start()
    {
        using KolviEngine::Events::KolviAction1;

        // Each control is optional and gets a listener only when set. The button gets none here,
        // so OnButtonClick has to be hooked up elsewhere.
        if (toggle)
            toggle->onValueChanged->AddListener(xk::MakeDelegate<KolviAction1<bool>>(this, &UIListener::OnToggle));
        if (slider)
            slider->get_onValueChanged()->AddListener(
                xk::MakeDelegate<KolviAction1<float>>(this, &UIListener::OnSlider));
        if (scroll)
            scroll->get_onValueChanged()->AddListener(
                xk::MakeDelegate<KolviAction1<KolviEngine::Vector2>>(this, &UIListener::OnScroll));
    }

    void UIListener::OnButtonClick()
    {
        LogLine line("[UI] click ");
        line.Str(button ? button->get_gameObject()->get_name() : nullptr);
        Frame(line).Post();
    }

    void UIListener::OnToggle(bool isOn)
    {
        LogLine line("[UI] toggle ");
        // No null check on toggle: Start adds this listener only when the field is set, so the
        // field must stay set afterwards. OnSlider and OnScroll rely on the same.
        line.Str(toggle->get_gameObject()->get_name()).Text(" isOn=").Bool(isOn);
        Frame(line).Post();
    }

    void UIListener::OnSlider(float value)
    {
        LogLine line("[UI] slider ");
        line.Str(slider->get_gameObject()->get_name()).Text(" value=").Fixed(value, 3);
        Frame(line).Post();
    }

    void UIListener::OnScroll(KolviEngine::Vector2 normalized)
    {
        LogLine line("[UI] scroll y=");
        line.Fixed(scroll->get_content()->get_anchoredPosition().y, 1).Text(" normalized=").Fixed(normalized.y, 3);
        Frame(line).Post();
        // The margin of 0.0005 keeps rounding at the ends from counting as an overshoot: 1.0003 is
        // still inside, 1.02 is outside.
        bool outside = normalized.y < -0.0005f || normalized.y > 1.0005f;
        // m_OutOfBounds stays true after the return, so one round logs a single overshoot and a
        // single return, even if the content crosses the edge again before it settles.
        if (outside && !m_OutOfBounds)
        {
            m_OutOfBounds = true;
            LogLine over("[UI] scroll overshoot");
            Frame(over).Post();
        }
        else if (!outside && m_OutOfBounds && !m_CameBack)
        {
            // Lets LateUpdate start waiting for the content to stop; without a return in bounds no
            // settled line is logged.
            m_CameBack = true;
            LogLine back("[UI] scroll back in bounds");
            Frame(back).Post();
        }
    }

    void UIListener::LateUpdate()
    {
        if (button)
        {
            const xk::Ref<System::String> name = button->get_gameObject()->get_name();
            const bool pressed = button->get_isPointerDown();
            const bool inside = button->get_isPointerInside();
            // Only differences between two LateUpdates are seen, so a press and release that both
            // fall between them leave no line here.
            if (pressed && !m_WasPressed)
            {
                LogLine line("[UI] pressed ");
                Frame(line.Str(name)).Post();
                // Each new press waits for its tint afresh, giving at most one tint line per
                // press.
                m_TintShown = false;
            }
            // Needs the button to be held: a pointer that merely hovers and moves off is not
            // reported.
            if (pressed && m_WasInside && !inside)
            {
                LogLine line("[UI] pointer left ");
                Frame(line.Str(name)).Post();
            }
            if (!pressed && m_WasPressed)
            {
                LogLine line("[UI] released ");
                Frame(line.Str(name)).Post();
            }
            // The colour tint fades in: say when the graphic shows the pressed colour.
            if (pressed && inside && !m_TintShown && button->get_targetGraphic())
            {
                // The target is the pressed colour times the multiplier, compared with what the
                // canvas renderer holds now, since that is where the fade shows. Alpha is left out
                // of the comparison.
                const KolviEngine::UI::ColorBlock colors = button->get_colors();
                const KolviEngine::Color want = colors.get_pressedColor() * colors.get_colorMultiplier();
                const KolviEngine::Color shown = button->get_targetGraphic()->get_canvasRenderer()->GetColor();
                // Within 0.001 per channel counts as arrived: for a wanted 0.780, a shown 0.7795
                // passes and 0.775 keeps waiting for a later frame.
                if (std::fabs(shown.r - want.r) < 0.001f && std::fabs(shown.g - want.g) < 0.001f &&
                    std::fabs(shown.b - want.b) < 0.001f)
                {
                    m_TintShown = true;
                    LogLine line("[UI] pressed tint shown ");
                    Frame(line.Str(name)).Post();
                }
            }
            // Stored last, because the checks above need the previous frame's values.
            m_WasPressed = pressed;
            m_WasInside = inside;
        }
        if (logSelection)
            if (xk::Ref<KolviEngine::EventSystems::EventSystem> events =
                    KolviEngine::EventSystems::EventSystem::get_current())
            {
                xk::Ref<KolviEngine::GameObject> selected = events->get_currentSelectedGameObject();
                // Logs changes only: with nothing selected and m_LastSelected still null there is
                // no line, and "none" appears once a selection has gone away.
                if (!KolviEngine::Object::op_Equality(selected, m_LastSelected))
                {
                    m_LastSelected = selected;
                    LogLine line("[UI] selected ");
                    if (selected)
                        line.Str(selected->get_name());
                    else
                        line.Text("none");
                    Frame(line).Post();
                }
            }
        // Compares with exactly zero, so content still creeping slowly is not yet settled. A
        // scroll that never overshot gets no settled line, as m_CameBack is then false.
        if (scroll && m_CameBack && scroll->get_velocity().get_sqrMagnitude() == 0.0f)
        {
            // Both flags are cleared together, so that OnScroll can report the next overshoot and
            // its return.
            m_CameBack = false;
            m_OutOfBounds = false;
            LogLine line("[UI] scroll settled normalized=");
            line.Fixed(scroll->get_verticalNormalizedPosition(), 3);
            Frame(line).Post();
        }
    }
} // namespace TestBundle
