#pragma once
// KolviEngine.UI.Toggle and ToggleGroup: an on/off switch that shows its state by fading
// a graphic and reports changes through its value event, and the group that keeps at
// most one of its toggles on (and, unless switching off is allowed, at least one). A
// toggle is in its group's list exactly while it is enabled and active. Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/Selectable.h"

namespace KolviEngine::UI
{
    class ToggleGroup;

    class Toggle : public Selectable,
                   public EventSystems::IPointerClickHandler,
                   public EventSystems::ISubmitHandler,
                   public ICanvasElement
    {
        XK_CLASS(Toggle, Selectable)
      public:
        enum class ToggleTransition : int32_t
        {
            None = 0,
            Fade = 1,
        };
        class ToggleEvent : public Events::KolviEvent1<bool>
        {
            XK_CLASS(ToggleEvent, Events::KolviEvent1<bool>)
        };

        ToggleTransition toggleTransition = ToggleTransition::Fade;
        Ref<Graphic> graphic;
        Ref<ToggleGroup> m_Group;
        Ref<ToggleEvent> onValueChanged;
        bool m_IsOn;

        void ctor();
        Ref<ToggleGroup> get_group() { return m_Group; }
        void set_group(Ref<ToggleGroup> value);
        bool get_isOn() { return m_IsOn; }
        void set_isOn(bool value) { Set(value, true); }
        void SetIsOnWithoutNotify(bool value) { Set(value, false); }
        void Set(bool value, bool sendCallback);

        void Rebuild(CanvasUpdate) override {}
        void LayoutComplete() override {}
        void GraphicUpdateComplete() override {}
        Ref<Transform> get_transform() override { return Component::get_transform(); }
        bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }

        void OnPointerClick(Ref<EventSystems::PointerEventData> eventData) override;
        void OnSubmit(Ref<EventSystems::BaseEventData> eventData) override;

        void OnDestroy() override;
        void OnEnable() override;
        void OnDisable() override;
        void OnDidApplyAnimationProperties() override;
        void Start() override { PlayEffect(true); }

      private:
        void SetToggleGroup(Ref<ToggleGroup> newGroup, bool setMemberValue);
        void PlayEffect(bool instant);
        void InternalToggle();
    };

    class ToggleGroup : public EventSystems::UIBehaviour
    {
        XK_CLASS(ToggleGroup, EventSystems::UIBehaviour)
      public:
        bool m_AllowSwitchOff;
        Ref<xk::List<Ref<Toggle>>> m_Toggles;

        void ctor();
        bool get_allowSwitchOff() { return m_AllowSwitchOff; }
        void set_allowSwitchOff(bool value) { m_AllowSwitchOff = value; }
        void Start() override;
        // ArgumentException naming both when the toggle is not in this group.
        void NotifyToggleOn(Ref<Toggle> toggle, bool sendCallback = true);
        void UnregisterToggle(Ref<Toggle> toggle);
        void RegisterToggle(Ref<Toggle> toggle);
        void EnsureValidState();
        bool AnyTogglesOn();
        // The toggles that are on, read afresh at every enumeration: a sequence obtained once
        // reflects toggles switched after it, however often it is read.
        class ActiveToggleSequence : public System::Object, public System::Collections::IEnumerable
        {
            XK_CLASS(ActiveToggleSequence, System::Object)
          public:
            Ref<ToggleGroup> m_Group;

            Ref<System::Collections::IEnumerator> GetEnumerator() override;
        };

        Ref<System::Collections::IEnumerable> ActiveToggles();
        void SetAllTogglesOff(bool sendCallback = true);
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::Toggle::ToggleTransition)
