#pragma once
// The handler interfaces of the event system: a component takes an event kind by
// implementing its interface, and the dispatcher (ExecuteEvents) calls the one operation
// with the event's record. Every handler interface derives from IEventSystemHandler, which
// has no operation: a script asks through it whether a component handles events at all. It
// is a virtual base, so a component that implements several handlers is one such handler.

#include "ui/EventSystems/EventData.h"

namespace KolviEngine::EventSystems
{
    class IEventSystemHandler
    {
        XK_INTERFACE(IEventSystemHandler)
      private:
        // An interface of the runtime is a polymorphic class, and managed objects keep trivial
        // destructors: this never-called function is what makes the operation-less base one.
        virtual void EventSystemHandlerTag() {}
    };

#define KOLVI_UI_HANDLER(Name, Operation, Data)                                                                        \
    class Name : public virtual IEventSystemHandler                                                                    \
    {                                                                                                                  \
        XK_INTERFACE(Name)                                                                                             \
      public:                                                                                                          \
        virtual void Operation(Ref<Data> eventData) = 0;                                                               \
    };

    KOLVI_UI_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData)
    KOLVI_UI_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData)
    KOLVI_UI_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData)
    KOLVI_UI_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData)
    KOLVI_UI_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData)
    KOLVI_UI_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
    KOLVI_UI_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData)
    KOLVI_UI_HANDLER(IDragHandler, OnDrag, PointerEventData)
    KOLVI_UI_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData)
    KOLVI_UI_HANDLER(IDropHandler, OnDrop, PointerEventData)
    KOLVI_UI_HANDLER(IScrollHandler, OnScroll, PointerEventData)
    KOLVI_UI_HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData)
    KOLVI_UI_HANDLER(ISelectHandler, OnSelect, BaseEventData)
    KOLVI_UI_HANDLER(IDeselectHandler, OnDeselect, BaseEventData)
    KOLVI_UI_HANDLER(IMoveHandler, OnMove, AxisEventData)
    KOLVI_UI_HANDLER(ISubmitHandler, OnSubmit, BaseEventData)
    KOLVI_UI_HANDLER(ICancelHandler, OnCancel, BaseEventData)
#undef KOLVI_UI_HANDLER
} // namespace KolviEngine::EventSystems
