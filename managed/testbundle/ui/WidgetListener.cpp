/*
 * Turns the state changes of two dropdowns, a toggle group and an event trigger into log lines.
 * Start subscribes to the value events, while the opening and closing of the pop-up lists is found
 * by polling in LateUpdate, with one remembered flag per dropdown. Start also stores the group's
 * sequence of active toggles, which OnSize walks at each toggle event.
 */
#include "WidgetListener.h"

#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "textmesh/GLR_Dropdown.h"
#include "textmesh/GLR_Text.h"
#include "ui/Text.h"
#include "xk/delegate.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::WidgetListener, "Assembly-CSharp.dll", "", "WidgetListener", xk::TA_Public)
    XK_FIELD(dropdown, xk::FA_Public)
    XK_FIELD(textDropdown, xk::FA_Public)
    XK_FIELD(sizes, xk::FA_Public)
    XK_FIELD(m_Frames, xk::FA_Private)
    XK_FIELD(m_ListShown, xk::FA_Private)
    XK_FIELD(m_TextListShown, xk::FA_Private)
    XK_FIELD(m_SizesOn, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnDropdown, xk::MA_Public)
    XK_METHOD(OnTextDropdown, xk::MA_Public)
    XK_METHOD(OnTriggerDown, xk::MA_Public)
    XK_METHOD(OnTriggerClick, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Takes a modifiable reference, so callers build a named LogLine first, and returns that
        // same line so that Post can be chained after the frame number.
        LogLine& WithFrame(LogLine& line)
        {
            return line.Text(" frame=").Int(KolviEngine::Time::get_frameCount());
        }

        // Shown once the list is fully faded in; gone once it was destroyed again.
        void ReportList(const char* name, xk::Ref<KolviEngine::GameObject> list, bool& wasShown)
        {
            // A null list yields a null group, which counts as not shown below.
            xk::Ref<KolviEngine::CanvasGroup> group = list ? list->GetComponent<KolviEngine::CanvasGroup>() : nullptr;
            // The test depends on the previous state. Before the list was reported, its alpha must
            // reach 1; afterwards the object only has to exist. A fade out from 1 to 0.5 therefore
            // logs nothing, and "gone" waits for the object itself to go.
            const bool shown = wasShown ? bool(list) : group && group->get_alpha() >= 1.0f;
            if (shown == wasShown)
                return;
            // The flag belongs to the caller, and storing it here limits the log to one line per
            // change.
            wasShown = shown;
            LogLine line(shown ? "[Widget] list shown " : "[Widget] list gone ");
            line.Text(name);
            WithFrame(line).Post();
        }
    } // namespace

    void WidgetListener::Start()
    {
        using KolviEngine::Events::KolviAction1;
        if (dropdown)
            dropdown->get_onValueChanged()->AddListener(
                xk::MakeDelegate<KolviAction1<int32_t>>(this, &WidgetListener::OnDropdown));
        if (textDropdown)
            textDropdown->get_onValueChanged()->AddListener(
                xk::MakeDelegate<KolviAction1<int32_t>>(this, &WidgetListener::OnTextDropdown));
        if (sizes)
        {
            // Every toggle of the group is enabled, so listed, by now.
            xk::Ref<xk::List<xk::Ref<KolviEngine::UI::Toggle>>> toggles = sizes->m_Toggles;
            for (int32_t i = 0; i < toggles->get_Count(); ++i)
            {
                xk::Ref<KolviEngine::UI::Toggle> toggle = toggles->get_Item(i);
                // The event passes only the new bool, so each toggle gets its own lambda that
                // remembers which toggle it serves.
                xk::Ref<WidgetListener> self = this;
                toggle->onValueChanged->AddListener(
                    xk::MakeDelegate<KolviAction1<bool>>([self, toggle](bool on) { self->OnSize(toggle, on); }));
            }
            m_SizesOn = sizes->ActiveToggles();
        }
    }

    void WidgetListener::LateUpdate()
    {
        // The counter keeps rising, so the equality holds on the second call alone.
        if (++m_Frames == 2)
        {
            LogLine line("[Widget] ready");
            WithFrame(line).Post();
        }
        if (dropdown)
            ReportList("Dropdown", dropdown->m_Dropdown, m_ListShown);
        if (textDropdown)
            ReportList("Text Dropdown", textDropdown->m_Dropdown, m_TextListShown);
    }

    void WidgetListener::OnDropdown(int32_t value)
    {
        LogLine line("[Widget] value Dropdown value=");
        line.Int(value).Text(" caption=").Str(dropdown->get_captionText()->get_text());
        WithFrame(line).Post();
    }

    void WidgetListener::OnTextDropdown(int32_t value)
    {
        LogLine line("[Widget] value Text Dropdown value=");
        line.Int(value).Text(" caption=").Str(textDropdown->get_captionText()->get_text());
        WithFrame(line).Post();
    }

    // Start adds no listener for this method or for OnTriggerClick; both are reached through the
    // scene's trigger entries.
    void WidgetListener::OnTriggerDown()
    {
        LogLine line("[Widget] trigger down");
        WithFrame(line).Post();
    }

    void WidgetListener::OnTriggerClick()
    {
        LogLine line("[Widget] trigger click");
        WithFrame(line).Post();
    }
} // namespace TestBundle

namespace TestBundle
{
    void WidgetListener::OnSize(xk::Ref<KolviEngine::UI::Toggle> toggle, bool on)
    {
        LogLine line("[Widget] toggle ");
        line.Str(toggle->get_gameObject()->get_name()).Text(on ? " on" : " off");
        WithFrame(line).Post();
        LogLine active("[Widget] sizes on:");
        // A fresh enumerator is taken for each event, as an earlier one would already be at its
        // end. With no toggle on, the line reads "[Widget] sizes on: frame=12".
        xk::Ref<System::Collections::IEnumerator> e = m_SizesOn->GetEnumerator();
        while (e->MoveNext())
            active.Text(" ").Str(xk::Cast<KolviEngine::UI::Toggle>(e->get_Current())->get_gameObject()->get_name());
        WithFrame(active).Post();
    }
} // namespace TestBundle
