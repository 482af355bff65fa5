#pragma once
// KolviEngine.EventSystems.EventTrigger: a component that takes every UI event kind and, for
// each event it receives, invokes the callbacks of its entries of that kind, in list order
// (the list's length read once, so entries a callback appends wait for the next event). The
// entries and their listeners come from the scene data. An exception out of a callback ends
// this trigger's dispatch of that event (the dispatcher logs it). Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "xk/collections.h"

namespace KolviEngine::EventSystems
{
    enum class EventTriggerType : int32_t
    {
        PointerEnter = 0,
        PointerExit = 1,
        PointerDown = 2,
        PointerUp = 3,
        PointerClick = 4,
        Drag = 5,
        Drop = 6,
        Scroll = 7,
        UpdateSelected = 8,
        Select = 9,
        Deselect = 10,
        Move = 11,
        InitializePotentialDrag = 12,
        BeginDrag = 13,
        EndDrag = 14,
        Submit = 15,
        Cancel = 16,
    };

    class EventTrigger : public MonoBehaviour,
                         public IPointerEnterHandler,
                         public IPointerExitHandler,
                         public IPointerDownHandler,
                         public IPointerUpHandler,
                         public IPointerClickHandler,
                         public IInitializePotentialDragHandler,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler,
                         public IDropHandler,
                         public IScrollHandler,
                         public IUpdateSelectedHandler,
                         public ISelectHandler,
                         public IDeselectHandler,
                         public IMoveHandler,
                         public ISubmitHandler,
                         public ICancelHandler
    {
        XK_CLASS(EventTrigger, MonoBehaviour)
      public:
        class TriggerEvent : public Events::KolviEvent1<Ref<BaseEventData>>
        {
            XK_CLASS(TriggerEvent, Events::KolviEvent1<Ref<BaseEventData>>)
        };
        class Entry : public System::Object
        {
            XK_CLASS(Entry, System::Object)
          public:
            EventTriggerType eventID = EventTriggerType::PointerClick;
            Ref<TriggerEvent> callback;
            void ctor();
        };

        Ref<xk::List<Ref<Entry>>> m_Delegates;

        void ctor() { MonoBehaviour::ctor(); }
        // Created empty on first use when the scene stored none.
        Ref<xk::List<Ref<Entry>>> get_triggers();
        void set_triggers(Ref<xk::List<Ref<Entry>>> value) { m_Delegates = value; }
        Ref<xk::List<Ref<Entry>>> get_delegates() { return get_triggers(); }
        void set_delegates(Ref<xk::List<Ref<Entry>>> value) { set_triggers(value); }

        void OnPointerEnter(Ref<PointerEventData> eventData) override;
        void OnPointerExit(Ref<PointerEventData> eventData) override;
        void OnDrag(Ref<PointerEventData> eventData) override;
        void OnDrop(Ref<PointerEventData> eventData) override;
        void OnPointerDown(Ref<PointerEventData> eventData) override;
        void OnPointerUp(Ref<PointerEventData> eventData) override;
        void OnPointerClick(Ref<PointerEventData> eventData) override;
        void OnSelect(Ref<BaseEventData> eventData) override;
        void OnDeselect(Ref<BaseEventData> eventData) override;
        void OnScroll(Ref<PointerEventData> eventData) override;
        void OnMove(Ref<AxisEventData> eventData) override;
        void OnUpdateSelected(Ref<BaseEventData> eventData) override;
        void OnInitializePotentialDrag(Ref<PointerEventData> eventData) override;
        void OnBeginDrag(Ref<PointerEventData> eventData) override;
        void OnEndDrag(Ref<PointerEventData> eventData) override;
        void OnSubmit(Ref<BaseEventData> eventData) override;
        void OnCancel(Ref<BaseEventData> eventData) override;

      private:
        void Execute(EventTriggerType id, Ref<BaseEventData> eventData);
    };
} // namespace KolviEngine::EventSystems

XK_ENUM_DECL(KolviEngine::EventSystems::EventTriggerType)
