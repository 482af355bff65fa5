/*
 * Turns touches, or the mouse standing in for one finger, into pointer events on the UI.
 * UpdateModule records the mouse position and drops the current pointer when focus is lost;
 * ShouldActivateModule compares the two recorded positions to decide on activation. Process then
 * picks one of two routes by whether touch is supported, and both meet in ProcessTouchPress for
 * the press and release work, followed by move and drag. m_InputPointerEvent links the two halves:
 * ProcessTouchPress sets it, and UpdateModule uses it to end an interrupted drag.
 */
#include "ui/EventSystems/TouchInputModule.h"

#include "ui/ClassTables.h"
#include "ui/EventSystems/ExecuteEvents.h"

using TIM = KolviEngine::EventSystems::TouchInputModule;

// clang-format off
XK_BEGIN_CLASS(TIM, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "TouchInputModule", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Event/Touch Input Module"_s),
        XK_ATTR(System::ObsoleteAttribute, u"TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule."_s))
    XK_FIELD(m_LastMousePosition, xk::FA_Private)
    XK_FIELD(m_MousePosition, xk::FA_Private)
    XK_FIELD(m_InputPointerEvent, xk::FA_Private)
    XK_FIELD(m_ForceModuleActive, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_AllowActivationOnStandalone"_s))
    XK_CTOR()
    XK_METHOD(get_allowActivationOnStandalone, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (KolviUpgradable) -> forceModuleActive"_s))
    XK_METHOD(set_allowActivationOnStandalone, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (KolviUpgradable) -> forceModuleActive"_s))
    XK_METHOD(get_forceModuleActive, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_forceModuleActive, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(UpdateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsModuleSupported, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ShouldActivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(UseFakeInput, xk::MA_Private)
    XK_METHOD(Process, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FakeTouches, xk::MA_Private)
    XK_METHOD(ProcessTouchEvents, xk::MA_Private)
    XK_METHOD(ProcessTouchPress, xk::MA_Family)
    XK_METHOD(DeactivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    void TouchInputModule::UpdateModule()
    {
        // Without focus the release may never be seen here, so a running drag gets its end-drag
        // event now. The pointer is forgotten whether or not it was dragging, so the event is not
        // sent again on the next unfocused update.
        if (!get_eventSystem()->get_isFocused())
        {
            if (m_InputPointerEvent.raw() && m_InputPointerEvent->pointerDrag && m_InputPointerEvent->dragging)
                ExecuteEvents::Execute<IEndDragHandler>(m_InputPointerEvent->pointerDrag, m_InputPointerEvent,
                                                        &ExecuteEvents::endDragHandler);
            m_InputPointerEvent = nullptr;
        }
        // The old position must be saved before the new one is read; in the other order the two
        // would be equal and ShouldActivateModule would never see movement.
        m_LastMousePosition = m_MousePosition;
        m_MousePosition = get_input()->get_mousePosition();
    }

    bool TouchInputModule::IsModuleSupported()
    {
        return m_ForceModuleActive || get_input()->get_touchSupported();
    }

    bool TouchInputModule::UseFakeInput()
    {
        return !get_input()->get_touchSupported();
    }

    // Gives the base class the first veto, then lets m_ForceModuleActive win over any input test.
    // The fake branch below is therefore reached only with that flag off.
    bool TouchInputModule::ShouldActivateModule()
    {
        if (!BaseInputModule::ShouldActivateModule())
            return false;
        if (m_ForceModuleActive)
            return true;
        if (UseFakeInput())
        {
            bool wantsEnable = get_input()->GetMouseButtonDown(0);
            // Any movement counts, and the squared length is enough for a test against zero: going
            // from (10, 10) to (10, 11) gives 1.
            wantsEnable |= (m_MousePosition - m_LastMousePosition).get_sqrMagnitude() > 0.0f;
            return wantsEnable;
        }
        return get_input()->get_touchCount() > 0;
    }

    void TouchInputModule::Process()
    {
        if (UseFakeInput())
            FakeTouches();
        else
            ProcessTouchEvents();
    }

    void TouchInputModule::FakeTouches()
    {
        Ref<MouseState> pointerData = GetMousePointerEventData(0);
        Ref<MouseButtonEventData> leftPressData =
            pointerData->GetButtonState(PointerEventData::InputButton::Left)->get_eventData();
        // Clears the delta on the press frame, so that mouse travel from before the press does not
        // count as movement of the new touch.
        if (leftPressData->PressedThisFrame())
            leftPressData->buttonData->delta = Vector2::get_zero();
        ProcessTouchPress(leftPressData->buttonData, leftPressData->PressedThisFrame(),
                          leftPressData->ReleasedThisFrame());
        // Move and drag run only while the button is held, since a finger that is not touching
        // cannot hover. They come after the press, which has to set up the pointer first.
        if (get_input()->GetMouseButton(0))
        {
            ProcessMove(leftPressData->buttonData);
            ProcessDrag(leftPressData->buttonData);
        }
    }

    void TouchInputModule::ProcessTouchEvents()
    {
        for (int32_t i = 0; i < get_input()->get_touchCount(); ++i)
        {
            Touch touch = get_input()->GetTouch(i);
            // Indirect touches do not point at a place on the screen, so they produce no pointer
            // events.
            if (touch.get_type() == TouchType::Indirect)
                continue;
            bool released = false;
            bool pressed = false;
            Ref<PointerEventData> pointer = GetTouchPointerEventData(touch, pressed, released);
            ProcessTouchPress(pointer, pressed, released);
            // A lifted finger gets no move, which could enter an object again just after
            // ProcessTouchPress sent its exit. Its pointer data is removed instead, so ended
            // touches do not pile up in the pointer table.
            if (!released)
            {
                ProcessMove(pointer);
                ProcessDrag(pointer);
            }
            else
                RemovePointerData(pointer);
        }
    }

    // Handles both ends of a touch. The two tests are independent, so a tap that begins and ends
    // within one frame runs the press and then the release in the same call.
    void TouchInputModule::ProcessTouchPress(Ref<PointerEventData> pointerEvent, bool pressed, bool released)
    {
        if (pressed)
        {
            PressPointer(pointerEvent, true);
            m_InputPointerEvent = pointerEvent;
        }
        if (released)
        {
            // The release is given the object under the finger now, which may differ from the one
            // that was pressed.
            ReleasePointer(pointerEvent, pointerEvent->pointerCurrentRaycast.get_gameObject());
            if (pointerEvent->pointerEnter)
                ExecuteEvents::ExecuteHierarchy<IPointerExitHandler>(pointerEvent->pointerEnter, pointerEvent,
                                                                     &ExecuteEvents::pointerExitHandler);
            // Cleared after the exit event has used it, so the pointer no longer counts as being
            // over that object.
            pointerEvent->pointerEnter = nullptr;
            m_InputPointerEvent = pointerEvent;
        }
    }

    void TouchInputModule::DeactivateModule()
    {
        BaseInputModule::DeactivateModule();
        ClearSelection();
    }

    Ref<System::String> TouchInputModule::ToString()
    {
        Ref<System::String> text = UseFakeInput() ? u"Input: Faked\n"_s : u"Input: Touch\n"_s;
        if (UseFakeInput())
        {
            Ref<PointerEventData> pointerData = GetLastPointerEventData(kMouseLeftId);
            // With no data for the left mouse pointer the result is just the heading line.
            if (pointerData.raw())
                text = System::String::Concat(text, pointerData->ToString());
            return text;
        }
        // The lambda captures text by reference and replaces it with a longer string for each
        // pointer, so the lines add up.
        m_PointerData->ForEach([&text](int32_t&, Ref<PointerEventData>& pointer)
                               { text = System::String::Concat(text, pointer->ToString(), u"\n"_s); });
        return text;
    }
} // namespace KolviEngine::EventSystems
