/*
 * Turns polled touch and mouse input into pointer records and sends the press, move, drag and
 * release events for them. A derived module first asks for the frame's records, which refreshes
 * position, delta and raycast result, and then runs the press, move, drag and release steps on
 * them. What a press stores in a record (pressed object, drag handler, press position, click
 * count) is read by the later drag and release steps, so records stay in m_PointerData between
 * frames. The touch and mouse paths share one raycast result list, and both empty it after picking
 * the first hit.
 */
#include "ui/EventSystems/PointerInputModule.h"

#include "KolviEngine/Cursor.h"
#include "KolviEngine/Time.h"
#include "ui/ClassTables.h"
#include "ui/EventSystems/ExecuteEvents.h"

using PIM = KolviEngine::EventSystems::PointerInputModule;

// clang-format off
XK_BEGIN_CLASS(PIM::MouseButtonEventData, "KolviEngine.UI.dll", "", "MouseButtonEventData", xk::TA_NestedPublic)
    XK_NESTED_IN(PIM)
    XK_FIELD(buttonState, xk::FA_Public)
    XK_FIELD(buttonData, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(PressedThisFrame, xk::MA_Public)
    XK_METHOD(ReleasedThisFrame, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(PIM::ButtonState, "KolviEngine.UI.dll", "", "ButtonState", xk::TA_NestedPublic)
    XK_NESTED_IN(PIM)
    XK_FIELD(m_Button, xk::FA_Private)
    XK_FIELD(m_EventData, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_eventData, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_eventData, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_button, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_button, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(PIM::MouseState, "KolviEngine.UI.dll", "", "MouseState", xk::TA_NestedPublic)
    XK_NESTED_IN(PIM)
    XK_FIELD(m_TrackedButtons, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(AnyPressesThisFrame, xk::MA_Public)
    XK_METHOD(AnyReleasesThisFrame, xk::MA_Public)
    XK_METHOD(GetButtonState, xk::MA_Public)
    XK_METHOD(SetButtonState, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(PIM, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "PointerInputModule", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_PointerData, xk::FA_Family)
    XK_FIELD(m_MouseState, xk::FA_Private, XK_ATTRS(XK_ATTR(System::NonSerializedAttribute)))
    XK_CTOR()
    XK_METHOD(GetPointerData, xk::MA_Family)
    XK_METHOD(RemovePointerData, xk::MA_Family)
    XK_METHOD(GetTouchPointerEventData, xk::MA_Family)
    XK_METHOD(CopyFromTo, xk::MA_Family)
    XK_METHOD(StateForMouseButton, xk::MA_Family)
    XK_METHOD_SIG(GetMousePointerEventData, Ref<PIM::MouseState>(), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD_SIG(GetMousePointerEventData, Ref<PIM::MouseState>(int32_t), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(GetLastPointerEventData, xk::MA_Family)
    XK_METHOD(ShouldStartDrag, xk::MA_Private)
    XK_METHOD(ProcessMove, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ProcessDrag, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(IsPointerOverGameObject, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ClearSelection, xk::MA_Family)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(DeselectIfSelectionChanged, xk::MA_Family)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    using FramePressState = PointerEventData::FramePressState;
    using InputButton = PointerEventData::InputButton;

    // A button that went down and up within one frame counts here too, so this and
    // AnyReleasesThisFrame can both be true. A button without an entry counts as not pressed.
    bool PIM::MouseState::AnyPressesThisFrame()
    {
        for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
            if (m_TrackedButtons->get_Item(i)->get_eventData()->PressedThisFrame())
                return true;
        return false;
    }
    bool PIM::MouseState::AnyReleasesThisFrame()
    {
        for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
            if (m_TrackedButtons->get_Item(i)->get_eventData()->ReleasedThisFrame())
                return true;
        return false;
    }
    // Searches the list and adds an entry on a miss, so a button has at most one entry and the
    // result is not null. A fresh entry reports NotChanged and its buttonData is null until
    // SetButtonState fills it, so code that reads buttonData has to run after that.
    Ref<PIM::ButtonState> PIM::MouseState::GetButtonState(InputButton button)
    {
        for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
            if (m_TrackedButtons->get_Item(i)->get_button() == button)
                return m_TrackedButtons->get_Item(i);
        Ref<ButtonState> tracked = xk::New<ButtonState>();
        tracked->set_button(button);
        tracked->set_eventData(xk::New<MouseButtonEventData>());
        m_TrackedButtons->Add(tracked);
        return tracked;
    }
    // Keeps a reference, not a copy: buttonData is the same record the pointer table holds, so
    // changes made while handling a press are seen through both.
    void PIM::MouseState::SetButtonState(InputButton button, FramePressState stateForMouseButton,
                                         Ref<PointerEventData> data)
    {
        Ref<ButtonState> toModify = GetButtonState(button);
        toModify->get_eventData()->buttonState = stateForMouseButton;
        toModify->get_eventData()->buttonData = data;
    }

    // A derived constructor has to call this before it uses a pointer method, since the table and
    // the mouse state are made here. The one MouseState is reused, and its entries are overwritten
    // on each mouse update.
    void PointerInputModule::ctor()
    {
        BaseInputModule::ctor();
        m_PointerData = xk::New<xk::Dictionary<int32_t, Ref<PointerEventData>>>();
        m_MouseState = xk::New<MouseState>();
    }

    // The result tells whether a record was created, not whether one was found: an existing record
    // gives false with data set. With create false the result is false either way, so the caller
    // has to look at data itself.
    bool PointerInputModule::GetPointerData(int32_t id, Ref<PointerEventData>& data, bool create)
    {
        if (!m_PointerData->TryGetValue(id, data) && create)
        {
            data = xk::New<PointerEventData>(get_eventSystem());
            // The id has to equal the table key, because RemovePointerData finds the entry through
            // the record's own pointerId.
            data->pointerId = id;
            m_PointerData->Add(id, data);
            return true;
        }
        return false;
    }

    // After the removal, the next touch with this finger id gets a new record and is therefore
    // reported as pressed.
    void PointerInputModule::RemovePointerData(Ref<PointerEventData> data)
    {
        m_PointerData->Remove(data->pointerId);
    }

    // Looks up without creating, so asking about an unknown pointer leaves the table as it is and
    // gives null.
    Ref<PointerEventData> PointerInputModule::GetLastPointerEventData(int32_t id)
    {
        Ref<PointerEventData> data;
        GetPointerData(id, data, false);
        return data;
    }

    // Refreshes the finger's record and reports the phase as two flags. A finger without a record
    // counts as pressed whatever its phase, so a touch whose Began was not seen still gets a
    // press. Both flags can be true in one call, for example for a new finger already in phase
    // Ended.
    Ref<PointerEventData> PointerInputModule::GetTouchPointerEventData(Touch input, bool& pressed, bool& released)
    {
        Ref<PointerEventData> pointerData;
        bool created = GetPointerData(input.get_fingerId(), pointerData, true);
        pointerData->Reset();
        pressed = created || input.get_phase() == TouchPhase::Began;
        released = input.get_phase() == TouchPhase::Canceled || input.get_phase() == TouchPhase::Ended;
        if (created)
            pointerData->position = input.get_position();
        // The delta has to be taken before the position is overwritten, since the record still
        // holds the previous one. A finger that moved from (100, 200) to (110, 195) gets (10, -5);
        // a pressed one gets zero, so the distance from an earlier touch does not count as
        // movement.
        pointerData->delta = pressed ? Vector2::get_zero() : input.get_position() - pointerData->position;
        pointerData->position = input.get_position();
        pointerData->button = InputButton::Left;
        // A canceled touch gets an empty raycast result instead of a new raycast, so the release
        // that follows does not use the object hit in an earlier frame.
        if (input.get_phase() == TouchPhase::Canceled)
            pointerData->pointerCurrentRaycast = RaycastResult();
        else
        {
            get_eventSystem()->RaycastAll(pointerData, m_RaycastResultCache);
            pointerData->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
            m_RaycastResultCache->Clear();
        }
        return pointerData;
    }

    // Copies where the pointer is, not what it is doing: pressed object, drag state, click count
    // and button stay separate for each mouse button. The caller sets button itself afterwards.
    void PointerInputModule::CopyFromTo(Ref<PointerEventData> from, Ref<PointerEventData> to)
    {
        to->position = from->position;
        to->delta = from->delta;
        to->scrollDelta = from->scrollDelta;
        to->pointerCurrentRaycast = from->pointerCurrentRaycast;
        to->pointerEnter = from->pointerEnter;
    }

    // The double case is tested first; otherwise a quick click that goes down and up between two
    // frames would be reported as a press alone and its release would be lost.
    FramePressState PointerInputModule::StateForMouseButton(int32_t buttonId)
    {
        bool pressed = get_input()->GetMouseButtonDown(buttonId);
        bool released = get_input()->GetMouseButtonUp(buttonId);
        if (pressed && released)
            return FramePressState::PressedAndReleased;
        if (pressed)
            return FramePressState::Pressed;
        if (released)
            return FramePressState::Released;
        return FramePressState::NotChanged;
    }

    Ref<PIM::MouseState> PointerInputModule::GetMousePointerEventData()
    {
        return GetMousePointerEventData(0);
    }

    // Works out the pointer once, in the left button's record, and copies it to the right and
    // middle ones, so the three agree on position and hit object and one raycast serves them all.
    // The left record must be complete before the copies are made.
    Ref<PIM::MouseState> PointerInputModule::GetMousePointerEventData(int32_t)
    {
        Ref<PointerEventData> leftData;
        bool created = GetPointerData(kMouseLeftId, leftData, true);
        leftData->Reset();
        // A new record has no previous position, so it starts at the current one and the first
        // delta comes out as zero.
        if (created)
            leftData->position = get_input()->get_mousePosition();
        Vector2 pos = get_input()->get_mousePosition();
        // While the cursor is locked the position is put at (-1, -1) and the delta is zero, so
        // mouse motion moves neither the pointer nor a drag.
        if (Cursor::get_lockState() == CursorLockMode::Locked)
        {
            leftData->position = Vector2(-1.0f, -1.0f);
            leftData->delta = Vector2::get_zero();
        }
        else
        {
            leftData->delta = pos - leftData->position;
            leftData->position = pos;
        }
        leftData->scrollDelta = get_input()->get_mouseScrollDelta();
        leftData->button = InputButton::Left;
        get_eventSystem()->RaycastAll(leftData, m_RaycastResultCache);
        leftData->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
        m_RaycastResultCache->Clear();

        Ref<PointerEventData> rightData;
        GetPointerData(kMouseRightId, rightData, true);
        CopyFromTo(leftData, rightData);
        rightData->button = InputButton::Right;

        Ref<PointerEventData> middleData;
        GetPointerData(kMouseMiddleId, middleData, true);
        CopyFromTo(leftData, middleData);
        middleData->button = InputButton::Middle;

        // The press states are stored last, each with its own record, under button numbers 0, 1
        // and 2 for left, right and middle.
        m_MouseState->SetButtonState(InputButton::Left, StateForMouseButton(0), leftData);
        m_MouseState->SetButtonState(InputButton::Right, StateForMouseButton(1), rightData);
        m_MouseState->SetButtonState(InputButton::Middle, StateForMouseButton(2), middleData);
        return m_MouseState;
    }

    // With a locked cursor the target is null whatever the raycast hit, so the pointer is treated
    // as being over nothing.
    void PointerInputModule::ProcessMove(Ref<PointerEventData> pointerEvent)
    {
        Ref<GameObject> targetGO = Cursor::get_lockState() == CursorLockMode::Locked
                                       ? nullptr
                                       : pointerEvent->pointerCurrentRaycast.get_gameObject();
        HandlePointerExitAndEnter(pointerEvent, targetGO);
    }

    // Compares squared lengths, which avoids a square root. With a threshold of 10, a move from
    // (0, 0) to (6, 8) gives 36 + 64 = 100 >= 100 and starts the drag: reaching the threshold
    // exactly is enough.
    bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold,
                                             bool useDragThreshold)
    {
        if (!useDragThreshold)
            return true;
        return (pressPos - currentPos).get_sqrMagnitude() >= threshold * threshold;
    }

    // Needs an earlier PressPointer, which sets pointerDrag and pressPosition. A pointer that did
    // not move sends no drag event, even in the middle of a drag.
    void PointerInputModule::ProcessDrag(Ref<PointerEventData> pointerEvent)
    {
        if (!pointerEvent->IsPointerMoving() || Cursor::get_lockState() == CursorLockMode::Locked ||
            !pointerEvent->pointerDrag)
            return;
        // Runs once per press, because dragging then stays true until the release. The same call
        // goes on to send the first drag event after the begin-drag event.
        if (!pointerEvent->dragging &&
            ShouldStartDrag(pointerEvent->pressPosition, pointerEvent->position,
                            float(get_eventSystem()->get_pixelDragThreshold()), pointerEvent->useDragThreshold))
        {
            ExecuteEvents::Execute<IBeginDragHandler>(pointerEvent->pointerDrag, pointerEvent,
                                                      &ExecuteEvents::beginDragHandler);
            pointerEvent->dragging = true;
        }
        if (pointerEvent->dragging)
        {
            // When the drag belongs to another object than the press, such as a draggable list
            // around a pressed button, the pressed object gets its pointer-up now and loses its
            // click. When both are the same object the press is kept, and a click can still follow
            // the drag.
            if (!KolviEngine::Object::op_Equality(pointerEvent->get_pointerPress(), pointerEvent->pointerDrag))
            {
                ExecuteEvents::Execute<IPointerUpHandler>(pointerEvent->get_pointerPress(), pointerEvent,
                                                          &ExecuteEvents::pointerUpHandler);
                pointerEvent->eligibleForClick = false;
                pointerEvent->set_pointerPress(nullptr);
                pointerEvent->rawPointerPress = nullptr;
            }
            ExecuteEvents::Execute<IDragHandler>(pointerEvent->pointerDrag, pointerEvent, &ExecuteEvents::dragHandler);
        }
    }

    // Answers from the record's pointerEnter as the last update left it and makes no raycast. An
    // id without a record gives false.
    bool PointerInputModule::IsPointerOverGameObject(int32_t pointerId)
    {
        Ref<PointerEventData> lastPointer = GetLastPointerEventData(pointerId);
        return lastPointer.raw() && static_cast<bool>(lastPointer->pointerEnter);
    }

    // Leaves the hovered objects of each pointer before emptying the table, because the records
    // are what tell which objects were entered. Presses, drags and click counts are dropped with
    // them; later input creates new records.
    void PointerInputModule::ClearSelection()
    {
        Ref<BaseEventData> baseEventData = GetBaseEventData();
        m_PointerData->ForEach([this](int32_t&, Ref<PointerEventData>& pointer)
                               { HandlePointerExitAndEnter(pointer, nullptr); });
        m_PointerData->Clear();
        get_eventSystem()->SetSelectedGameObject(nullptr, baseEventData);
    }

    // Clears the selection but does not select the new object. The comparison uses the select
    // handler found from the object under the pointer, so pressing a child of the selected object
    // keeps the selection when the child's handler is that object.
    void PointerInputModule::DeselectIfSelectionChanged(Ref<GameObject> currentOverGo, Ref<BaseEventData> pointerEvent)
    {
        Ref<GameObject> selectHandlerGO = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
        if (!KolviEngine::Object::op_Equality(selectHandlerGO, get_eventSystem()->get_currentSelectedGameObject()))
            get_eventSystem()->SetSelectedGameObject(nullptr, pointerEvent);
    }

    Ref<System::String> PointerInputModule::ToString()
    {
        Ref<System::String> text =
            xk::Format(u"<b>Pointer Input Module of type: </b>{0}\n"_s, Ref<System::Object>(GetType()));
        m_PointerData->ForEach(
            [&text](int32_t& id, Ref<PointerEventData>& pointer)
            {
                if (pointer.raw())
                    text = System::String::Concat(text, xk::Format(u"<B>Pointer:</b> {0}\n{1}\n"_s, id,
                                                                   Ref<System::Object>(pointer->ToString())));
            });
        return text;
    }
} // namespace KolviEngine::EventSystems

namespace KolviEngine::EventSystems
{
    // Expects pointerCurrentRaycast and position to be up to date. It fills the fields that
    // ProcessDrag and ReleasePointer read later, and resets what the previous press left behind.
    void PointerInputModule::PressPointer(Ref<PointerEventData> pointerEvent, bool updateEnter)
    {
        Ref<GameObject> currentOverGo = pointerEvent->pointerCurrentRaycast.get_gameObject();
        pointerEvent->eligibleForClick = true;
        pointerEvent->delta = Vector2::get_zero();
        pointerEvent->dragging = false;
        // Set to true before initializePotentialDrag is sent below, so a handler of that event can
        // turn the threshold off for this press.
        pointerEvent->useDragThreshold = true;
        pointerEvent->pressPosition = pointerEvent->position;
        pointerEvent->pointerPressRaycast = pointerEvent->pointerCurrentRaycast;

        // Comes before the pointer-down event, so an object that selects itself in its down
        // handler is not deselected again.
        DeselectIfSelectionChanged(currentOverGo, pointerEvent);

        if (updateEnter && !KolviEngine::Object::op_Equality(pointerEvent->pointerEnter, currentOverGo))
        {
            HandlePointerExitAndEnter(pointerEvent, currentOverGo);
            pointerEvent->pointerEnter = currentOverGo;
        }

        // The press belongs to the object that handled pointer-down. If none did, the click
        // handler takes its place, so an object that handles clicks alone can still match in
        // ReleasePointer.
        Ref<GameObject> newPressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
            currentOverGo, pointerEvent, &ExecuteEvents::pointerDownHandler);
        if (!newPressed)
            newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);

        float time = Time::get_unscaledTime();
        if (KolviEngine::Object::op_Equality(newPressed, pointerEvent->lastPress))
        {
            // Counts presses that follow each other on one object, and has to read clickTime
            // before it is overwritten. Presses at 1.0, 1.2 and 1.6 seconds count 1, 2 and 1: the
            // gap of 0.2 is below 0.3, the gap of 0.4 is not.
            float diffTime = time - pointerEvent->clickTime;
            pointerEvent->clickCount = diffTime < 0.3f ? pointerEvent->clickCount + 1 : 1;
            pointerEvent->clickTime = time;
        }
        else
            pointerEvent->clickCount = 1;

        pointerEvent->set_pointerPress(newPressed);
        // Keeps the object that was hit, which may be a child of the one that took the press, or
        // one for which no handler was found.
        pointerEvent->rawPointerPress = currentOverGo;
        pointerEvent->clickTime = time;

        // The drag handler is looked up separately from the press, so pointerDrag and the pressed
        // object may differ; ProcessDrag settles that case once a drag starts.
        pointerEvent->pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo);
        if (pointerEvent->pointerDrag)
            ExecuteEvents::Execute<IInitializePotentialDragHandler>(pointerEvent->pointerDrag, pointerEvent,
                                                                    &ExecuteEvents::initializePotentialDrag);
    }

    // The order matters: up, then click or drop, then end-drag, and the fields are cleared just
    // after the events that need them.
    void PointerInputModule::ReleasePointer(Ref<PointerEventData> pointerEvent, Ref<GameObject> currentOverGo)
    {
        ExecuteEvents::Execute<IPointerUpHandler>(pointerEvent->get_pointerPress(), pointerEvent,
                                                  &ExecuteEvents::pointerUpHandler);
        Ref<GameObject> pointerUpHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
        // A click needs the release to be over the same click handler that was pressed, and no
        // drag that took the press away. Pressing one button and releasing over another therefore
        // clicks neither. Drop is the alternative, so one release does not send both.
        if (KolviEngine::Object::op_Equality(pointerEvent->get_pointerPress(), pointerUpHandler) &&
            pointerEvent->eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(pointerEvent->get_pointerPress(), pointerEvent,
                                                         &ExecuteEvents::pointerClickHandler);
        else if (pointerEvent->pointerDrag && pointerEvent->dragging)
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(currentOverGo, pointerEvent, &ExecuteEvents::dropHandler);

        pointerEvent->eligibleForClick = false;
        pointerEvent->set_pointerPress(nullptr);
        pointerEvent->rawPointerPress = nullptr;

        // The end-drag handler sees the press already cleared, while dragging and pointerDrag are
        // still set. They are reset right after it, which makes ProcessDrag return early until a
        // press finds a drag handler again.
        if (pointerEvent->pointerDrag && pointerEvent->dragging)
            ExecuteEvents::Execute<IEndDragHandler>(pointerEvent->pointerDrag, pointerEvent,
                                                    &ExecuteEvents::endDragHandler);
        pointerEvent->dragging = false;
        pointerEvent->pointerDrag = nullptr;
    }
} // namespace KolviEngine::EventSystems
