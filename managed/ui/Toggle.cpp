/*
 * Registers the toggle and group classes with the runtime's type tables and implements how they
 * switch. Clicks, submits, property writes and animated changes end in Toggle::Set, which stores
 * the value, lets the group overrule or spread it, plays the fade and, if asked, raises the event.
 * Set and ToggleGroup::NotifyToggleOn call each other, and the recursion ends because Set stores
 * its value before notifying. The group's m_Toggles list is the shared state, and a toggle must be
 * registered there before it may notify.
 */
#include "ui/Toggle.h"

#include "KolviEngine/Mathf.h"
#include "KolviEngine/RectTransformUtility.h"
#include "ui/ClassTables.h"
#include "xk/iterator.h"

using KolviEngine::UI::Toggle;
using KolviEngine::UI::ToggleGroup;

// clang-format off
XK_BEGIN_ENUM(Toggle::ToggleTransition, "KolviEngine.UI.dll", "", "ToggleTransition", xk::TA_NestedPublic)
    XK_NESTED_IN(Toggle)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Fade)
XK_END_CLASS()
XK_BEGIN_CLASS(Toggle::ToggleEvent, "KolviEngine.UI.dll", "", "ToggleEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(Toggle)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(Toggle, "KolviEngine.UI.dll", "KolviEngine.UI", "Toggle", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Toggle"_s, 31), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISubmitHandler)
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_FIELD(toggleTransition, xk::FA_Public)
    XK_FIELD(graphic, xk::FA_Public)
    XK_FIELD(m_Group, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(onValueChanged, xk::FA_Public)
    XK_FIELD(m_IsOn, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Is the toggle currently on or off?"_s)))
    XK_CTOR()
    XK_METHOD(get_group, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_group, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isOn, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isOn, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetIsOnWithoutNotify, xk::MA_Public)
    XK_METHOD(Set, xk::MA_Private)
    KOLVI_UI_CANVAS_ELEMENT_METHODS
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSubmit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDestroy, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Start, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(ToggleGroup::ActiveToggleSequence, "KolviEngine.UI.dll", "", "ActiveToggleSequence", xk::TA_NestedPrivate | xk::TA_Sealed)
    XK_NESTED_IN(ToggleGroup)
    XK_IMPLEMENTS(System::Collections::IEnumerable)
    XK_FIELD(m_Group, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(GetEnumerator, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(ToggleGroup, "KolviEngine.UI.dll", "KolviEngine.UI", "ToggleGroup", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Toggle Group"_s, 32), KOLVI_UI_SINGLE)
    XK_FIELD(m_AllowSwitchOff, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Toggles, xk::FA_Family | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_allowSwitchOff, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_allowSwitchOff, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Start, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(NotifyToggleOn, xk::MA_Public)
    XK_METHOD(UnregisterToggle, xk::MA_Public)
    XK_METHOD(RegisterToggle, xk::MA_Public)
    XK_METHOD(EnsureValidState, xk::MA_Public)
    XK_METHOD(AnyTogglesOn, xk::MA_Public)
    XK_METHOD(ActiveToggles, xk::MA_Public)
    XK_METHOD(SetAllTogglesOff, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    void Toggle::ctor()
    {
        toggleTransition = ToggleTransition::Fade;
        onValueChanged = xk::New<ToggleEvent>();
        Selectable::ctor();
    }

    void Toggle::OnDestroy()
    {
        if (m_Group)
            m_Group->EnsureValidState();
        Selectable::OnDestroy();
    }

    void Toggle::OnEnable()
    {
        Selectable::OnEnable();
        // Passing false keeps m_Group as it is; the call only joins the list again. If this toggle
        // is on, the others in the group are switched off, with their callbacks.
        SetToggleGroup(m_Group, false);
        PlayEffect(true);
    }

    void Toggle::OnDisable()
    {
        // Leaves the group's list but keeps m_Group and m_IsOn, so that OnEnable can rejoin the
        // same group in the same state.
        SetToggleGroup(nullptr, false);
        Selectable::OnDisable();
    }

    void Toggle::OnDidApplyAnimationProperties()
    {
        if (graphic)
        {
            // An animation writes m_IsOn directly, past Set, so the previous state is read back
            // from the graphic: an alpha of about 0 means it was off. Without a graphic there is
            // nothing to compare with.
            bool oldValue = !Mathf::Approximately(graphic->get_canvasRenderer()->GetColor().a, 0.0f);
            if (m_IsOn != oldValue)
            {
                // Set ignores a value equal to m_IsOn, so the old value is put back first. With
                // alpha 0 and m_IsOn animated to true, m_IsOn returns to false and Set(true) then
                // runs the group rules and the callback.
                m_IsOn = oldValue;
                Set(!oldValue, true);
            }
        }
        Selectable::OnDidApplyAnimationProperties();
    }

    void Toggle::set_group(Ref<ToggleGroup> value)
    {
        SetToggleGroup(value, true);
        PlayEffect(true);
    }

    void Toggle::SetToggleGroup(Ref<ToggleGroup> newGroup, bool setMemberValue)
    {
        // Must come before m_Group is overwritten, or the old group would keep listing this
        // toggle.
        if (m_Group)
            m_Group->UnregisterToggle(this);
        if (setMemberValue)
            m_Group = newGroup;
        if (newGroup && IsActive())
            newGroup->RegisterToggle(this);
        // Registration has to come first, because NotifyToggleOn throws for a toggle that is not
        // in the list.
        if (newGroup && m_IsOn && IsActive())
            newGroup->NotifyToggleOn(this);
    }

    void Toggle::Set(bool value, bool sendCallback)
    {
        if (m_IsOn == value)
            return;
        // Stored before the group is asked: AnyTogglesOn then judges the remaining toggles by this
        // one's new state, and toggles switched off by the notification already find this one on.
        m_IsOn = value;
        if (m_Group && IsActive())
        {
            // Switching off is refused when no other toggle is on and the group requires one. With
            // A on and B off, A.Set(false) finds none on and turns A back on. With A on,
            // B.Set(true) notifies the group, and A.Set(false) finds B on, so A stays off.
            if (m_IsOn || (!m_Group->AnyTogglesOn() && !m_Group->get_allowSwitchOff()))
            {
                m_IsOn = true;
                m_Group->NotifyToggleOn(this, sendCallback);
            }
        }
        PlayEffect(toggleTransition == ToggleTransition::None);
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(u"Toggle.value"_s, this);
            // Passes the final state, which is true when the group refused to switch off. Toggles
            // switched off by the notification have raised their own events before this one.
            onValueChanged->Invoke(m_IsOn);
        }
    }

    void Toggle::PlayEffect(bool instant)
    {
        if (!graphic)
            return;
        graphic->CrossFadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
    }

    void Toggle::InternalToggle()
    {
        if (!IsActive() || !IsInteractable())
            return;
        set_isOn(!m_IsOn);
    }

    void Toggle::OnPointerClick(Ref<EventSystems::PointerEventData> eventData)
    {
        if (eventData->button != EventSystems::PointerEventData::InputButton::Left)
            return;
        InternalToggle();
    }

    void Toggle::OnSubmit(Ref<EventSystems::BaseEventData>)
    {
        InternalToggle();
    }

    void ToggleGroup::ctor()
    {
        m_Toggles = xk::New<xk::List<Ref<Toggle>>>();
        UIBehaviour::ctor();
    }

    void ToggleGroup::Start()
    {
        EnsureValidState();
        UIBehaviour::Start();
    }

    void ToggleGroup::NotifyToggleOn(Ref<Toggle> toggle, bool sendCallback)
    {
        // Membership is checked before any toggle is touched, so a failing call changes nothing.
        bool listed = false;
        for (int32_t i = 0; i < m_Toggles->get_Count() && !listed; ++i)
            listed = xk::ReferenceEquals(m_Toggles->get_Item(i), toggle);
        if (!toggle.raw() || !listed)
            xk::Throw(
                xk::New<System::ArgumentException>(xk::Format(u"Toggle {0} is not part of ToggleGroup {1}"_s,
                                                              Ref<System::Object>(toggle), Ref<System::Object>(this))));
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
        {
            if (xk::ReferenceEquals(m_Toggles->get_Item(i), toggle))
                continue;
            m_Toggles->get_Item(i)->Set(false, sendCallback);
        }
    }

    // Removing one entry is enough because RegisterToggle admits no duplicates; a toggle that is
    // not listed is ignored. The group is not revalidated here, so it may be left with none on.
    void ToggleGroup::UnregisterToggle(Ref<Toggle> toggle)
    {
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
            if (xk::ReferenceEquals(m_Toggles->get_Item(i), toggle))
            {
                m_Toggles->RemoveAt(i);
                return;
            }
    }

    void ToggleGroup::RegisterToggle(Ref<Toggle> toggle)
    {
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
            if (xk::ReferenceEquals(m_Toggles->get_Item(i), toggle))
                return;
        // Appending keeps the list in registration order, which decides the toggle
        // EnsureValidState picks.
        m_Toggles->Add(toggle);
    }

    void ToggleGroup::EnsureValidState()
    {
        if (!m_AllowSwitchOff && !AnyTogglesOn() && m_Toggles->get_Count() != 0)
        {
            m_Toggles->get_Item(0)->set_isOn(true);
            // Set notifies only through an active toggle's own m_Group; this call also covers a
            // listed toggle for which that does not hold. Toggles already off return early from
            // Set.
            NotifyToggleOn(m_Toggles->get_Item(0));
        }
    }

    bool ToggleGroup::AnyTogglesOn()
    {
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
            if (m_Toggles->get_Item(i)->get_isOn())
                return true;
        return false;
    }

    namespace
    {
        // Index and count are read again on each resume, so toggles switched between two steps are
        // judged by their state when reached. The coroutine holds its own reference to the list.
        xk::Iterator OnToggles(Ref<xk::List<Ref<Toggle>>> toggles)
        {
            for (int32_t i = 0; i < toggles->get_Count(); ++i)
                if (toggles->get_Item(i)->get_isOn())
                    co_yield toggles->get_Item(i);
        }
    } // namespace

    Ref<System::Collections::IEnumerator> ToggleGroup::ActiveToggleSequence::GetEnumerator()
    {
        return OnToggles(m_Group->m_Toggles).enumerator();
    }

    Ref<System::Collections::IEnumerable> ToggleGroup::ActiveToggles()
    {
        Ref<ActiveToggleSequence> sequence = xk::New<ActiveToggleSequence>();
        sequence->m_Group = this;
        return sequence;
    }

    void ToggleGroup::SetAllTogglesOff(bool sendCallback)
    {
        bool oldAllowSwitchOff = m_AllowSwitchOff;
        // Without this, Set would turn the last toggle that is on back on. The flag is restored
        // without calling EnsureValidState, so all toggles stay off even where the group normally
        // requires one.
        m_AllowSwitchOff = true;
        for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
            m_Toggles->get_Item(i)->Set(false, sendCallback);
        m_AllowSwitchOff = oldAllowSwitchOff;
    }
} // namespace KolviEngine::UI
