/*
 * Drives UI events from touches, mouse and the navigation axes and buttons, once per call of
 * Process. UpdateModule samples the mouse position, ShouldActivateModule compares the last two
 * samples, and Process sends the update event to the selected object, then handles touches or else
 * the mouse, then navigation. Touch and mouse paths both get records from the base class and pass
 * them through press, move and drag. The last record pressed or released is kept in
 * m_InputPointerEvent, so that a drag can be ended when the application loses focus.
 */
#include "ui/EventSystems/StandaloneInputModule.h"

#include "KolviEngine/Mathf.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/Time.h"
#include "ui/ClassTables.h"
#include "ui/EventSystems/ExecuteEvents.h"

using SIM = KolviEngine::EventSystems::StandaloneInputModule;

// clang-format off
XK_BEGIN_ENUM(SIM::InputMode, "KolviEngine.UI.dll", "", "InputMode", xk::TA_NestedPublic)
    XK_NESTED_IN(SIM)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously."_s))
    XK_ENUM_VALUE(Mouse) XK_ENUM_VALUE(Buttons)
XK_END_CLASS()
XK_BEGIN_CLASS(SIM, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "StandaloneInputModule", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Event/Standalone Input Module"_s))
    XK_FIELD(m_PrevActionTime, xk::FA_Private)
    XK_FIELD(m_LastMoveVector, xk::FA_Private)
    XK_FIELD(m_ConsecutiveMoveCount, xk::FA_Private)
    XK_FIELD(m_LastMousePosition, xk::FA_Private)
    XK_FIELD(m_MousePosition, xk::FA_Private)
    XK_FIELD(m_CurrentFocusedGameObject, xk::FA_Private)
    XK_FIELD(m_InputPointerEvent, xk::FA_Private)
    XK_FIELD(m_HorizontalAxis, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_VerticalAxis, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SubmitButton, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CancelButton, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_InputActionsPerSecond, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_RepeatDelay, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ForceModuleActive, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_AllowActivationOnMobileDevice"_s))
    XK_CTOR()
    XK_METHOD(get_inputMode, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously."_s))
    XK_METHOD(get_allowActivationOnMobileDevice, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (KolviUpgradable) -> forceModuleActive"_s))
    XK_METHOD(set_allowActivationOnMobileDevice, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (KolviUpgradable) -> forceModuleActive"_s))
    XK_METHOD(get_forceModuleActive, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_forceModuleActive, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_inputActionsPerSecond, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_inputActionsPerSecond, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_repeatDelay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_repeatDelay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalAxis, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalAxis, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalAxis, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalAxis, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_submitButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_submitButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cancelButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cancelButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(UpdateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsModuleSupported, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ShouldActivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ActivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(DeactivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Process, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ShouldIgnoreEventsOnNoFocus, xk::MA_Private)
    XK_METHOD(ReleaseMouse, xk::MA_Private)
    XK_METHOD(ProcessTouchEvents, xk::MA_Private)
    XK_METHOD(ProcessTouchPress, xk::MA_Family)
    XK_METHOD(SendSubmitEventToSelectedObject, xk::MA_Family)
    XK_METHOD(GetRawMoveVector, xk::MA_Private)
    XK_METHOD(SendMoveEventToSelectedObject, xk::MA_Family)
    XK_METHOD_SIG(ProcessMouseEvent, void(), xk::MA_Family)
    XK_METHOD_SIG(ProcessMouseEvent, void(int32_t), xk::MA_Family)
    XK_METHOD(SendUpdateEventToSelectedObject, xk::MA_Family)
    XK_METHOD(ProcessMousePress, xk::MA_Family)
    XK_METHOD(GetCurrentFocusedGameObject, xk::MA_Family)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::EventSystems
{
    // The base constructor comes first because it makes the pointer table and mouse state. The
    // defaults allow 10 move events per second, one each 0.1 seconds, after a first repeat delay
    // of 0.5 seconds. The four names are passed to the input object as axis and button names.
    void StandaloneInputModule::ctor()
    {
        PointerInputModule::ctor();
        m_HorizontalAxis = u"Horizontal"_s;
        m_VerticalAxis = u"Vertical"_s;
        m_SubmitButton = u"Submit"_s;
        m_CancelButton = u"Cancel"_s;
        m_InputActionsPerSecond = 10.0f;
        m_RepeatDelay = 0.5f;
    }

    // Decides by operating system family whether lost focus stops the module. For a family value
    // other than 1, 2 or 3 it goes on handling input without focus.
    bool StandaloneInputModule::ShouldIgnoreEventsOnNoFocus()
    {
        int32_t family = SystemInfo::get_operatingSystemFamily();
        return family == 1 || family == 2 || family == 3;
    }

    // Shared test of UpdateModule, ActivateModule and Process, so that the three agree on when
    // input is ignored.
    bool StandaloneInputModule::IsUnfocused()
    {
        return !get_eventSystem()->get_isFocused() && ShouldIgnoreEventsOnNoFocus();
    }

    // While unfocused the mouse position is not sampled, so both stored samples stay as they were.
    void StandaloneInputModule::UpdateModule()
    {
        if (IsUnfocused())
        {
            // Focus lost in the middle of a drag: the drag is released here, because Process
            // returns early while unfocused and would not see the button go up. The target is the
            // hit of the last raycast, as no new one is made.
            if (m_InputPointerEvent.raw() && m_InputPointerEvent->pointerDrag && m_InputPointerEvent->dragging)
                ReleaseMouse(m_InputPointerEvent, m_InputPointerEvent->pointerCurrentRaycast.get_gameObject());
            // Has to follow ReleaseMouse, which stores the record again. With null here, the next
            // unfocused frames do not release the same drag twice.
            m_InputPointerEvent = nullptr;
            return;
        }
        m_LastMousePosition = m_MousePosition;
        m_MousePosition = get_input()->get_mousePosition();
    }

    // Called for a released mouse button and, from UpdateModule, for a drag cut off by lost focus.
    // The release events go out first, while the record still describes the press.
    void StandaloneInputModule::ReleaseMouse(Ref<PointerEventData> pointerEvent, Ref<GameObject> currentOverGo)
    {
        ReleasePointer(pointerEvent, currentOverGo);
        // An object that ignored the pointer during the press now receives enter.
        if (!KolviEngine::Object::op_Equality(currentOverGo, pointerEvent->pointerEnter))
        {
            // Going through null first leaves the old object completely before the new one is
            // entered, instead of moving directly from one to the other.
            HandlePointerExitAndEnter(pointerEvent, nullptr);
            HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        }
        m_InputPointerEvent = pointerEvent;
    }

    // One of the three is enough: with m_ForceModuleActive set, the module counts as supported
    // even without a mouse or touch screen.
    bool StandaloneInputModule::IsModuleSupported()
    {
        return m_ForceModuleActive || get_input()->get_mousePresent() || get_input()->get_touchSupported();
    }

    // After the base class agrees, a single sign of input is enough. The checks are joined with
    // |=, which does not short-circuit, so they are all evaluated.
    bool StandaloneInputModule::ShouldActivateModule()
    {
        if (!BaseInputModule::ShouldActivateModule())
            return false;
        bool shouldActivate = m_ForceModuleActive;
        shouldActivate |= get_input()->GetButtonDown(m_SubmitButton);
        shouldActivate |= get_input()->GetButtonDown(m_CancelButton);
        shouldActivate |= !Mathf::Approximately(get_input()->GetAxisRaw(m_HorizontalAxis), 0.0f);
        shouldActivate |= !Mathf::Approximately(get_input()->GetAxisRaw(m_VerticalAxis), 0.0f);
        // Compares the two samples taken by UpdateModule, so that has to run while the module is
        // still inactive. A move from (100, 100) to (101, 100) gives 1 and activates; there is no
        // minimum distance.
        shouldActivate |= (m_MousePosition - m_LastMousePosition).get_sqrMagnitude() > 0.0f;
        shouldActivate |= get_input()->GetMouseButtonDown(0);
        if (get_input()->get_touchCount() > 0)
            shouldActivate = true;
        return shouldActivate;
    }

    // Does nothing while unfocused, not even the base activation.
    void StandaloneInputModule::ActivateModule()
    {
        if (IsUnfocused())
            return;
        BaseInputModule::ActivateModule();
        // Both samples get the current position, so the stored movement starts at zero.
        m_MousePosition = get_input()->get_mousePosition();
        m_LastMousePosition = get_input()->get_mousePosition();
        // An existing selection is kept and set again; the event system's first selected object is
        // used when there is none. This gives navigation events an object to go to.
        Ref<GameObject> toSelect = get_eventSystem()->get_currentSelectedGameObject();
        if (!toSelect)
            toSelect = get_eventSystem()->get_firstSelectedGameObject();
        get_eventSystem()->SetSelectedGameObject(toSelect, GetBaseEventData());
    }

    // ClearSelection also drops the pointer records, so hover, presses and drags do not carry over
    // to the next activation.
    void StandaloneInputModule::DeactivateModule()
    {
        BaseInputModule::DeactivateModule();
        ClearSelection();
    }

    // The mouse is handled when no touch was reported, so a touch does not produce mouse events as
    // well. Navigation goes from one step to the next until an event is used: a used update event
    // stops both move and submit, and a used move event stops submit.
    void StandaloneInputModule::Process()
    {
        if (IsUnfocused())
            return;
        bool usedEvent = SendUpdateEventToSelectedObject();
        // Touches before navigation: a touch that changes the selection is seen by the
        // navigation events of the same frame.
        if (!ProcessTouchEvents() && get_input()->get_mousePresent())
            ProcessMouseEvent();
        if (get_eventSystem()->get_sendNavigationEvents())
        {
            if (!usedEvent)
                usedEvent |= SendMoveEventToSelectedObject();
            if (!usedEvent)
                SendSubmitEventToSelectedObject();
        }
    }

    // Takes each finger through a whole frame: refresh the record, press or release, then move and
    // drag. The result makes Process skip the mouse while there are touches.
    bool StandaloneInputModule::ProcessTouchEvents()
    {
        for (int32_t i = 0; i < get_input()->get_touchCount(); ++i)
        {
            Touch touch = get_input()->GetTouch(i);
            if (touch.get_type() == TouchType::Indirect)
                continue;
            bool released = false;
            bool pressed = false;
            Ref<PointerEventData> pointer = GetTouchPointerEventData(touch, pressed, released);
            ProcessTouchPress(pointer, pressed, released);
            // A lifted finger skips move and drag, because ProcessTouchPress has just sent its
            // exit and a move would enter the object again. Its record is removed, so a later
            // touch with the same finger id starts fresh.
            if (!released)
            {
                ProcessMove(pointer);
                ProcessDrag(pointer);
            }
            else
                RemovePointerData(pointer);
        }
        return get_input()->get_touchCount() > 0;
    }

    // The two tests are separate, not alternatives, so a finger that is new and already ended gets
    // its press and its release in one call, in that order.
    void StandaloneInputModule::ProcessTouchPress(Ref<PointerEventData> pointerEvent, bool pressed, bool released)
    {
        if (pressed)
        {
            // A finger does not hover before it touches, so the press itself updates the entered
            // object; the mouse leaves that to ProcessMove.
            PressPointer(pointerEvent, true);
            m_InputPointerEvent = pointerEvent;
        }
        if (released)
        {
            ReleasePointer(pointerEvent, pointerEvent->pointerCurrentRaycast.get_gameObject());
            // A lifted finger leaves the element.
            if (pointerEvent->pointerEnter)
                ExecuteEvents::ExecuteHierarchy<IPointerExitHandler>(pointerEvent->pointerEnter, pointerEvent,
                                                                     &ExecuteEvents::pointerExitHandler);
            // Cleared after the exit event, so the record no longer names an object the finger is
            // over.
            pointerEvent->pointerEnter = nullptr;
            m_InputPointerEvent = pointerEvent;
        }
    }

    // Submit and cancel share one event object: if both buttons go down in one frame both events
    // are sent, and the result is true if either handler used it. The selection is read again for
    // cancel, because a submit handler may have changed it.
    bool StandaloneInputModule::SendSubmitEventToSelectedObject()
    {
        if (!get_eventSystem()->get_currentSelectedGameObject())
            return false;
        Ref<BaseEventData> data = GetBaseEventData();
        if (get_input()->GetButtonDown(m_SubmitButton))
            ExecuteEvents::Execute<ISubmitHandler>(get_eventSystem()->get_currentSelectedGameObject(), data,
                                                   &ExecuteEvents::submitHandler);
        if (get_input()->GetButtonDown(m_CancelButton))
            ExecuteEvents::Execute<ICancelHandler>(get_eventSystem()->get_currentSelectedGameObject(), data,
                                                   &ExecuteEvents::cancelHandler);
        return data->get_used();
    }

    // In the frame an axis button goes down, its value is raised to full strength, so a press
    // counts at once even while the axis is still rising: 0.3 becomes 1 and -0.2 becomes -1. A
    // value of 0 stays 0, and in other frames the raw value is returned.
    Vector2 StandaloneInputModule::GetRawMoveVector()
    {
        Vector2 move(get_input()->GetAxisRaw(m_HorizontalAxis), get_input()->GetAxisRaw(m_VerticalAxis));
        if (get_input()->GetButtonDown(m_HorizontalAxis))
        {
            if (move.x < 0)
                move.x = -1.0f;
            if (move.x > 0)
                move.x = 1.0f;
        }
        if (get_input()->GetButtonDown(m_VerticalAxis))
        {
            if (move.y < 0)
                move.y = -1.0f;
            if (move.y > 0)
                move.y = 1.0f;
        }
        return move;
    }

    // Turns a held direction into separate move events. With the defaults, a direction pressed at
    // 1.0 seconds moves at once, again after 1.5 seconds, and from then on at most once per 0.1
    // seconds. Returning to the centre resets the count, so the next press has to wait for the
    // action rate alone and not for the longer delay.
    bool StandaloneInputModule::SendMoveEventToSelectedObject()
    {
        float time = Time::get_unscaledTime();
        Vector2 movement = GetRawMoveVector();
        if (Mathf::Approximately(movement.x, 0.0f) && Mathf::Approximately(movement.y, 0.0f))
        {
            m_ConsecutiveMoveCount = 0;
            return false;
        }
        // Positive when the angle to the last sent move is below 90 degrees. From right to up the
        // product is 0, which counts as a new direction, as does the zero vector before the first
        // move.
        bool similarDir = Vector2::Dot(movement, m_LastMoveVector) > 0;
        // A held direction repeats after the delay, then at the action rate.
        if (similarDir && m_ConsecutiveMoveCount == 1)
        {
            if (time <= m_PrevActionTime + m_RepeatDelay)
                return false;
        }
        else if (time <= m_PrevActionTime + 1.0f / m_InputActionsPerSecond)
            return false;

        Ref<AxisEventData> axisEventData = GetAxisEventData(movement.x, movement.y, 0.6f);
        // A movement that gives no direction sends nothing and resets the count, but leaves the
        // time and vector of the last sent move as they were.
        if (axisEventData->moveDir != MoveDirection::None)
        {
            ExecuteEvents::Execute<IMoveHandler>(get_eventSystem()->get_currentSelectedGameObject(), axisEventData,
                                                 &ExecuteEvents::moveHandler);
            // The count goes back to 0 before it is raised, so a new direction always ends at 1
            // and gets the long delay before its first repeat.
            if (!similarDir)
                m_ConsecutiveMoveCount = 0;
            ++m_ConsecutiveMoveCount;
            m_PrevActionTime = time;
            m_LastMoveVector = movement;
        }
        else
            m_ConsecutiveMoveCount = 0;
        return axisEventData->get_used();
    }

    void StandaloneInputModule::ProcessMouseEvent()
    {
        ProcessMouseEvent(0);
    }

    // The three buttons use records refreshed by a single call, with the left one standing for the
    // pointer itself: it alone supplies the hover update, the scroll and the focused object.
    void StandaloneInputModule::ProcessMouseEvent(int32_t id)
    {
        Ref<MouseState> mouseData = GetMousePointerEventData(id);
        Ref<MouseButtonEventData> leftButtonData =
            mouseData->GetButtonState(PointerEventData::InputButton::Left)->get_eventData();
        m_CurrentFocusedGameObject = leftButtonData->buttonData->pointerCurrentRaycast.get_gameObject();

        // The press comes before move and drag, so ProcessDrag already finds the drag handler and
        // press position of a button that went down in this frame. After a release, pointerDrag is
        // null and it sends nothing.
        ProcessMousePress(leftButtonData);
        ProcessMove(leftButtonData->buttonData);
        ProcessDrag(leftButtonData->buttonData);

        // Right and middle have their own press and drag state but no ProcessMove, since the
        // pointer's hover is handled once through the left record.
        ProcessMousePress(mouseData->GetButtonState(PointerEventData::InputButton::Right)->get_eventData());
        ProcessDrag(mouseData->GetButtonState(PointerEventData::InputButton::Right)->get_eventData()->buttonData);
        ProcessMousePress(mouseData->GetButtonState(PointerEventData::InputButton::Middle)->get_eventData());
        ProcessDrag(mouseData->GetButtonState(PointerEventData::InputButton::Middle)->get_eventData()->buttonData);

        // The squared length covers both axes, so sideways scrolling counts too. Without
        // scrolling, the search for a handler is skipped.
        if (!Mathf::Approximately(leftButtonData->buttonData->scrollDelta.get_sqrMagnitude(), 0.0f))
        {
            Ref<GameObject> scrollHandler = ExecuteEvents::GetEventHandler<IScrollHandler>(
                leftButtonData->buttonData->pointerCurrentRaycast.get_gameObject());
            ExecuteEvents::ExecuteHierarchy<IScrollHandler>(scrollHandler, leftButtonData->buttonData,
                                                            &ExecuteEvents::scrollHandler);
        }
    }

    // Gives the selected object the first chance at the frame's input: when its handler uses the
    // event, Process sends no move, submit or cancel. Without a selection the result is false and
    // navigation goes on.
    bool StandaloneInputModule::SendUpdateEventToSelectedObject()
    {
        if (!get_eventSystem()->get_currentSelectedGameObject())
            return false;
        Ref<BaseEventData> data = GetBaseEventData();
        ExecuteEvents::Execute<IUpdateSelectedHandler>(get_eventSystem()->get_currentSelectedGameObject(), data,
                                                       &ExecuteEvents::updateSelectedHandler);
        return data->get_used();
    }

    // Press is tested before release and the two are independent, so PressedAndReleased delivers a
    // whole click in one frame. Both steps then use the same raycast result.
    void StandaloneInputModule::ProcessMousePress(Ref<MouseButtonEventData> data)
    {
        Ref<PointerEventData> pointerEvent = data->buttonData;
        if (data->PressedThisFrame())
        {
            PressPointer(pointerEvent, false);
            m_InputPointerEvent = pointerEvent;
        }
        if (data->ReleasedThisFrame())
            ReleaseMouse(pointerEvent, pointerEvent->pointerCurrentRaycast.get_gameObject());
    }
} // namespace KolviEngine::EventSystems
