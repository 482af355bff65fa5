/*
 * Supplies the non-template half of event dispatch: one small adapter function per event kind, the
 * two type-mismatch reports and the builder of the parent chain. An adapter has the shape the
 * Execute template expects, so the caller chooses the event by passing the adapter, and that fixes
 * the handler interface too. Adapters for pointer and move events check the record's type first;
 * the others pass it straight on. The chain lives in one static list, refilled by each
 * GetEventChain call.
 */
#include "ui/EventSystems/ExecuteEvents.h"

#include "KolviEngine/GameObject.h"
#include "xk/exception.h"
#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::EventSystems::ExecuteEvents, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "ExecuteEvents", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_InternalTransformList, xk::FA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    // In the message {0} is the type that arrived and {1} the one the event needs. It must not
    // return, since ValidateEventData would then hand its caller a null record.
    void ExecuteEvents::ThrowWrongRecord(Ref<System::Object> data, xk::ClassInfo* wanted)
    {
        xk::Throw(xk::New<System::ArgumentException>(xk::Format(u"Invalid type: {0} passed to event expecting {1}"_s,
                                                                Ref<System::Object>(data->GetType()),
                                                                Ref<System::Object>(xk::TypeObjectOf(wanted)))));
    }

    // Here the order is the other way round: {0} is the wanted interface and {1} the component's
    // own type. It logs instead of throwing so that Execute can go on to the next component.
    void ExecuteEvents::LogConversionFailure(Ref<System::Object> component, xk::ClassInfo* wanted)
    {
        Ref<System::Exception> inner = xk::New<System::InvalidCastException>();
        Debug::LogException(xk::New<System::Exception>(xk::Format(u"Type {0} expected {1} received."_s,
                                                                  Ref<System::Object>(xk::TypeObjectOf(wanted)),
                                                                  Ref<System::Object>(component->GetType())),
                                                       inner));
    }

    // Lists the transform of root first, then each parent up to the top; a button inside a panel
    // inside a canvas gives three items in that order. The result is the shared list, so it holds
    // good only until the next call.
    Ref<xk::List<Ref<Transform>>> ExecuteEvents::GetEventChain(Ref<GameObject> root)
    {
        if (!s_InternalTransformList.raw())
            s_InternalTransformList = xk::New<xk::List<Ref<Transform>>>(30);
        // Without this the chain of the previous call would stay in front of the new one. It comes
        // before the root test so that a missing root gives an empty list.
        s_InternalTransformList->Clear();
        if (!root)
            return s_InternalTransformList;
        for (Ref<Transform> t = root->get_transform(); t; t = t->get_parent())
            s_InternalTransformList->Add(t);
        return s_InternalTransformList;
    }

// The record is converted before the handler is called, so a handler never sees a record of the
// wrong type: moveHandler given something other than an AxisEventData throws and OnMove does not
// run.
#define KOLVI_UI_FUNCTOR(Name, Interface, Operation, Record)                                                           \
    void ExecuteEvents::Name(Interface* h, Ref<BaseEventData> d)                                                       \
    {                                                                                                                  \
        h->Operation(ValidateEventData<Record>(d));                                                                    \
    }
// For interfaces whose method takes BaseEventData itself; there is nothing to convert, so no type
// check is made.
#define KOLVI_UI_PLAIN_FUNCTOR(Name, Interface, Operation)                                                             \
    void ExecuteEvents::Name(Interface* h, Ref<BaseEventData> d)                                                       \
    {                                                                                                                  \
        h->Operation(d);                                                                                               \
    }
    KOLVI_UI_FUNCTOR(pointerEnterHandler, IPointerEnterHandler, OnPointerEnter, PointerEventData)
    KOLVI_UI_FUNCTOR(pointerExitHandler, IPointerExitHandler, OnPointerExit, PointerEventData)
    KOLVI_UI_FUNCTOR(pointerDownHandler, IPointerDownHandler, OnPointerDown, PointerEventData)
    KOLVI_UI_FUNCTOR(pointerUpHandler, IPointerUpHandler, OnPointerUp, PointerEventData)
    KOLVI_UI_FUNCTOR(pointerClickHandler, IPointerClickHandler, OnPointerClick, PointerEventData)
    KOLVI_UI_FUNCTOR(initializePotentialDrag, IInitializePotentialDragHandler, OnInitializePotentialDrag,
                     PointerEventData)
    KOLVI_UI_FUNCTOR(beginDragHandler, IBeginDragHandler, OnBeginDrag, PointerEventData)
    KOLVI_UI_FUNCTOR(dragHandler, IDragHandler, OnDrag, PointerEventData)
    KOLVI_UI_FUNCTOR(endDragHandler, IEndDragHandler, OnEndDrag, PointerEventData)
    KOLVI_UI_FUNCTOR(dropHandler, IDropHandler, OnDrop, PointerEventData)
    KOLVI_UI_FUNCTOR(scrollHandler, IScrollHandler, OnScroll, PointerEventData)
    KOLVI_UI_PLAIN_FUNCTOR(updateSelectedHandler, IUpdateSelectedHandler, OnUpdateSelected)
    KOLVI_UI_PLAIN_FUNCTOR(selectHandler, ISelectHandler, OnSelect)
    KOLVI_UI_PLAIN_FUNCTOR(deselectHandler, IDeselectHandler, OnDeselect)
    KOLVI_UI_FUNCTOR(moveHandler, IMoveHandler, OnMove, AxisEventData)
    KOLVI_UI_PLAIN_FUNCTOR(submitHandler, ISubmitHandler, OnSubmit)
    KOLVI_UI_PLAIN_FUNCTOR(cancelHandler, ICancelHandler, OnCancel)
#undef KOLVI_UI_FUNCTOR
#undef KOLVI_UI_PLAIN_FUNCTOR
} // namespace KolviEngine::EventSystems
