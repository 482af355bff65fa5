/*
 * Registers the trigger component, its entry and event types and the event kinds in the class
 * tables, then funnels seventeen handler methods into one private loop. A handler method adds just
 * its own kind and passes the record on; the loop picks the matching entries and fires their
 * callbacks. They all read the one list in m_Delegates, which the triggers and delegates accessors
 * share and which is made on demand. A new event kind has to be added in step to the enum and its
 * table, the interface and method lists, and the macro lines at the end.
 */
#include "ui/EventSystems/EventTrigger.h"

#include "ui/ClassTables.h"

using KolviEngine::EventSystems::EventTrigger;
using KolviEngine::EventSystems::EventTriggerType;

// clang-format off
XK_BEGIN_ENUM(EventTriggerType, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "EventTriggerType", xk::TA_Public)
    XK_ENUM_VALUE(PointerEnter) XK_ENUM_VALUE(PointerExit) XK_ENUM_VALUE(PointerDown) XK_ENUM_VALUE(PointerUp)
    XK_ENUM_VALUE(PointerClick) XK_ENUM_VALUE(Drag) XK_ENUM_VALUE(Drop) XK_ENUM_VALUE(Scroll)
    XK_ENUM_VALUE(UpdateSelected) XK_ENUM_VALUE(Select) XK_ENUM_VALUE(Deselect) XK_ENUM_VALUE(Move)
    XK_ENUM_VALUE(InitializePotentialDrag) XK_ENUM_VALUE(BeginDrag) XK_ENUM_VALUE(EndDrag) XK_ENUM_VALUE(Submit)
    XK_ENUM_VALUE(Cancel)
XK_END_CLASS()
XK_BEGIN_CLASS(EventTrigger::TriggerEvent, "KolviEngine.UI.dll", "", "TriggerEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(EventTrigger)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(EventTrigger::Entry, "KolviEngine.UI.dll", "", "Entry", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(EventTrigger)
    XK_FIELD(eventID, xk::FA_Public)
    XK_FIELD(callback, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(EventTrigger, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "EventTrigger", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Event/Event Trigger"_s))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerEnterHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerExitHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IInitializePotentialDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IBeginDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IEndDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDropHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IScrollHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IUpdateSelectedHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISelectHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDeselectHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IMoveHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISubmitHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ICancelHandler)
    XK_FIELD(m_Delegates, xk::FA_Private, KOLVI_UI_FORMERLY(u"delegates"_s))
    XK_CTOR()
    XK_METHOD(get_triggers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_triggers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_delegates, xk::MA_Family | xk::MA_SpecialName,
        KOLVI_UI_OBSOLETE(u"Please use triggers instead (KolviUpgradable) -> triggers"_s))
    XK_METHOD(set_delegates, xk::MA_Family | xk::MA_SpecialName,
        KOLVI_UI_OBSOLETE(u"Please use triggers instead (KolviUpgradable) -> triggers"_s))
    XK_METHOD(OnPointerEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerExit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrop, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSelect, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDeselect, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnScroll, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnMove, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnUpdateSelected, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnInitializePotentialDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnBeginDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEndDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSubmit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnCancel, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Execute, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::EventSystems
{
    // Makes a new entry usable at once: a listener can be added to its callback without creating
    // the event object first.
    void EventTrigger::Entry::ctor()
    {
        eventID = EventTriggerType::PointerClick;
        // The field is declared without a value, so an entry that skips this step has no callback
        // and Execute passes over it.
        callback = xk::New<TriggerEvent>();
    }

    // Callers get the stored list itself when one exists, so entries they add or remove change
    // what later events fire. get_delegates comes through here too.
    Ref<xk::List<Ref<EventTrigger::Entry>>> EventTrigger::get_triggers()
    {
        // Storing the new list in the field, rather than returning a temporary one, is what keeps
        // entries added through the result. It also covers set_triggers having been given null:
        // the next read starts a fresh, empty list.
        if (!m_Delegates.raw())
            m_Delegates = xk::New<xk::List<Ref<Entry>>>();
        return m_Delegates;
    }

    // Fires the entries whose kind equals id. Going through get_triggers means a component with no
    // list runs zero rounds instead of reaching through a null reference.
    void EventTrigger::Execute(EventTriggerType id, Ref<BaseEventData> eventData)
    {
        // The list is held in a local for the whole dispatch. If a callback calls set_triggers,
        // m_Delegates changes but this loop goes on over the old list, and the new one serves the
        // next event.
        Ref<xk::List<Ref<Entry>>> entries = get_triggers();
        const int32_t count = entries->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<Entry> entry = entries->get_Item(i);
            // The entry is tested before its members are read, and the callback before it is
            // invoked. Several entries may share a kind and all of them fire: with kinds
            // PointerClick, Drag, PointerClick and id PointerClick, entries 0 and 2 run and entry
            // 1 is skipped.
            if (entry.raw() && entry->eventID == id && entry->callback.raw())
                entry->callback->Invoke(eventData);
        }
    }

// Defines one handler method. Kind is pasted after EventTriggerType, so the line for OnDrop
// becomes a call of Execute with EventTriggerType::Drop. The record is passed as its base type,
// and a listener that needs pointer or axis data must cast it back.
#define KOLVI_TRIGGER(Operation, Data, Kind)                                                                           \
    void EventTrigger::Operation(Ref<Data> eventData)                                                                  \
    {                                                                                                                  \
        Execute(EventTriggerType::Kind, eventData);                                                                    \
    }
    // Data must match the parameter type of the interface method being overridden: AxisEventData
    // for OnMove, BaseEventData for the select, deselect, update, submit and cancel events, and
    // PointerEventData for the rest. A wrong Kind would still compile and would fire another
    // event's entries.
    KOLVI_TRIGGER(OnPointerEnter, PointerEventData, PointerEnter)
    KOLVI_TRIGGER(OnPointerExit, PointerEventData, PointerExit)
    KOLVI_TRIGGER(OnDrag, PointerEventData, Drag)
    KOLVI_TRIGGER(OnDrop, PointerEventData, Drop)
    KOLVI_TRIGGER(OnPointerDown, PointerEventData, PointerDown)
    KOLVI_TRIGGER(OnPointerUp, PointerEventData, PointerUp)
    KOLVI_TRIGGER(OnPointerClick, PointerEventData, PointerClick)
    KOLVI_TRIGGER(OnSelect, BaseEventData, Select)
    KOLVI_TRIGGER(OnDeselect, BaseEventData, Deselect)
    KOLVI_TRIGGER(OnScroll, PointerEventData, Scroll)
    KOLVI_TRIGGER(OnMove, AxisEventData, Move)
    KOLVI_TRIGGER(OnUpdateSelected, BaseEventData, UpdateSelected)
    KOLVI_TRIGGER(OnInitializePotentialDrag, PointerEventData, InitializePotentialDrag)
    KOLVI_TRIGGER(OnBeginDrag, PointerEventData, BeginDrag)
    KOLVI_TRIGGER(OnEndDrag, PointerEventData, EndDrag)
    KOLVI_TRIGGER(OnSubmit, BaseEventData, Submit)
    KOLVI_TRIGGER(OnCancel, BaseEventData, Cancel)
#undef KOLVI_TRIGGER
} // namespace KolviEngine::EventSystems
