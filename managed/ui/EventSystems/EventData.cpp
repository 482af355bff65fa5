/*
 * Declares the event records to the runtime and fills in the record methods that need the full
 * event system and raycaster types. A base record keeps no selection or module of its own: it
 * forwards to the event system it was built with, and hands itself along when it changes the
 * selection. A pointer record holds two raycast hits, the current one and that of the press, and
 * gets each camera from the raycaster in the matching hit. Its text form nests those of both hits.
 */
#include "ui/EventSystems/EventData.h"

#include "ui/EventSystems/BaseInputModule.h"
#include "ui/EventSystems/BaseRaycaster.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/ClassTables.h"

using namespace KolviEngine::EventSystems;

// clang-format off
XK_BEGIN_ENUM(MoveDirection, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "MoveDirection", xk::TA_Public)
    XK_ENUM_VALUE(Left) XK_ENUM_VALUE(Up) XK_ENUM_VALUE(Right) XK_ENUM_VALUE(Down) XK_ENUM_VALUE(None)
XK_END_CLASS()
XK_BEGIN_ENUM(PointerEventData::InputButton, "KolviEngine.UI.dll", "", "InputButton", xk::TA_NestedPublic)
    XK_ENUM_VALUE(Left) XK_ENUM_VALUE(Right) XK_ENUM_VALUE(Middle)
XK_END_CLASS()
XK_BEGIN_ENUM(PointerEventData::FramePressState, "KolviEngine.UI.dll", "", "FramePressState", xk::TA_NestedPublic)
    XK_ENUM_VALUE(Pressed) XK_ENUM_VALUE(Released) XK_ENUM_VALUE(PressedAndReleased) XK_ENUM_VALUE(NotChanged)
XK_END_CLASS()
XK_BEGIN_CLASS(AbstractEventData, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "AbstractEventData", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_Used, xk::FA_Family)
    XK_CTOR()
    XK_METHOD(Reset, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Use, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_used, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(BaseEventData, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "BaseEventData", xk::TA_Public)
    XK_FIELD(m_EventSystem, xk::FA_Private | xk::FA_InitOnly)
    XK_CTOR_SIG(void(Ref<EventSystem>))
    XK_METHOD(get_currentInputModule, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectedObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectedObject, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(AxisEventData, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "AxisEventData", xk::TA_Public)
    XK_FIELD(moveVector, xk::FA_Public)
    XK_FIELD(moveDir, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<EventSystem>))
XK_END_CLASS()
XK_BEGIN_STRUCT(RaycastResult, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "RaycastResult", xk::TA_Public)
    XK_FIELD(m_GameObject, xk::FA_Private)
    XK_FIELD(module, xk::FA_Public)
    XK_FIELD(distance, xk::FA_Public)
    XK_FIELD(index, xk::FA_Public)
    XK_FIELD(depth, xk::FA_Public)
    XK_FIELD(sortingLayer, xk::FA_Public)
    XK_FIELD(sortingOrder, xk::FA_Public)
    XK_FIELD(worldPosition, xk::FA_Public)
    XK_FIELD(worldNormal, xk::FA_Public)
    XK_FIELD(screenPosition, xk::FA_Public)
    XK_FIELD(displayIndex, xk::FA_Public)
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_gameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isValid, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(PointerEventData, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "PointerEventData", xk::TA_Public)
    XK_FIELD(pointerEnter, xk::FA_Public)
    XK_FIELD(m_PointerPress, xk::FA_Private)
    XK_FIELD(lastPress, xk::FA_Public)
    XK_FIELD(rawPointerPress, xk::FA_Public)
    XK_FIELD(pointerDrag, xk::FA_Public)
    XK_FIELD(pointerCurrentRaycast, xk::FA_Public)
    XK_FIELD(pointerPressRaycast, xk::FA_Public)
    XK_FIELD(hovered, xk::FA_Public)
    XK_FIELD(eligibleForClick, xk::FA_Public)
    XK_FIELD(pointerId, xk::FA_Public)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(delta, xk::FA_Public)
    XK_FIELD(pressPosition, xk::FA_Public)
    XK_FIELD(worldPosition, xk::FA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition"_s)))
    XK_FIELD(worldNormal, xk::FA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal"_s)))
    XK_FIELD(clickTime, xk::FA_Public)
    XK_FIELD(clickCount, xk::FA_Public)
    XK_FIELD(scrollDelta, xk::FA_Public)
    XK_FIELD(useDragThreshold, xk::FA_Public)
    XK_FIELD(dragging, xk::FA_Public)
    XK_FIELD(button, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<EventSystem>))
    XK_METHOD(IsPointerMoving, xk::MA_Public)
    XK_METHOD(IsScrolling, xk::MA_Public)
    XK_METHOD(get_enterEventCamera, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pressEventCamera, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pointerPress, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pointerPress, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::EventSystems
{
    // Asked of the event system at each call, so a record that outlives a change of module reports
    // the new one; null while no module is active. The record must have been built with an event
    // system.
    Ref<BaseInputModule> BaseEventData::get_currentInputModule()
    {
        return m_EventSystem->get_currentInputModule();
    }
    Ref<GameObject> BaseEventData::get_selectedObject()
    {
        return m_EventSystem->get_currentSelectedGameObject();
    }
    // The record itself travels to the deselect and select handlers as their event data. The
    // change passes the event system's guard, so setting this from inside one of those handlers
    // logs an error and changes nothing.
    void BaseEventData::set_selectedObject(Ref<GameObject> value)
    {
        m_EventSystem->SetSelectedGameObject(value, this);
    }

    bool RaycastResult::get_isValid() const
    {
        // A hit needs both halves: ToString calls methods on module only after this test, and a
        // raycaster without a game object counts as no hit.
        return module && m_GameObject;
    }

    void RaycastResult::Clear()
    {
        m_GameObject = nullptr;
        module = nullptr;
        distance = 0;
        index = 0;
        depth = 0;
        sortingLayer = 0;
        sortingOrder = 0;
        // A cleared hit differs from a new one here: the new one has a zero normal, this one
        // points up. To find an empty hit, ask get_isValid rather than compare fields.
        worldNormal = Vector3::get_up();
        worldPosition = Vector3::get_zero();
        screenPosition = Vector2::get_zero();
    }

    Ref<System::String> RaycastResult::ToString() const
    {
        // Returns before module is dereferenced for its priorities below. An invalid hit prints as
        // an empty string, which leaves a blank line under its heading in the pointer record's
        // text.
        if (!get_isValid())
            return u""_s;
        Ref<System::String> head =
            xk::Format(u"Name: {0}\nmodule: {1}\ndistance: {2}\nindex: {3}\ndepth: {4}\n"_s,
                       Ref<System::Object>(m_GameObject), Ref<System::Object>(module), distance, index, depth);
        // Placeholders start again at {0} because this is a separate format call; head ends with a
        // line break, so the two parts join into twelve lines. Both priorities are asked of the
        // raycaster now, not stored with the hit.
        Ref<System::String> tail =
            xk::Format(u"worldNormal: {0}\nworldPosition: {1}\nscreenPosition: {2}\nmodule.sortOrderPriority: {3}\n"
                       u"module.renderOrderPriority: {4}\nsortingLayer: {5}\nsortingOrder: {6}"_s,
                       worldNormal, worldPosition, screenPosition, module->get_sortOrderPriority(),
                       module->get_renderOrderPriority(), sortingLayer, sortingOrder);
        return System::String::Concat(head, tail);
    }

    void PointerEventData::ctor(Ref<EventSystem> eventSystem)
    {
        BaseEventData::ctor(eventSystem);
        eligibleForClick = false;
        // EventSystem::IsPointerOverGameObject() without an argument asks about this same id, so a
        // record left at -1 stands for that default pointer.
        pointerId = -1;
        position = Vector2::get_zero();
        delta = Vector2::get_zero();
        pressPosition = Vector2::get_zero();
        clickTime = 0.0f;
        clickCount = 0;
        scrollDelta = Vector2::get_zero();
        useDragThreshold = true;
        dragging = false;
        button = InputButton::Left;
        // Each record gets a list of its own, ready to be filled without a null test.
        hovered = xk::New<xk::List<Ref<GameObject>>>();
    }

    Ref<Camera> PointerEventData::get_enterEventCamera()
    {
        // The camera comes from the current hit, not from pointerEnter; with no raycaster in the
        // hit the answer is null.
        return pointerCurrentRaycast.module ? pointerCurrentRaycast.module->get_eventCamera() : nullptr;
    }
    Ref<Camera> PointerEventData::get_pressEventCamera()
    {
        // Uses the hit stored for the press, so this camera can differ from the enter camera when
        // the two hits come from different raycasters.
        return pointerPressRaycast.module ? pointerPressRaycast.module->get_eventCamera() : nullptr;
    }

    void PointerEventData::set_pointerPress(Ref<GameObject> value)
    {
        // Setting the same object twice must not push it into lastPress, or the previous object
        // would be lost. Starting from A: setting B gives lastPress A and press B, setting B again
        // changes nothing, and setting null gives lastPress B and press null.
        if (KolviEngine::Object::op_Equality(m_PointerPress, value))
            return;
        lastPress = m_PointerPress;
        m_PointerPress = value;
    }

    Ref<System::String> PointerEventData::ToString()
    {
        Ref<System::String> head = xk::Format(
            u"<b>Position</b>: {0}\n<b>delta</b>: {1}\n<b>eligibleForClick</b>: {2}\n<b>pointerEnter</b>: {3}\n"
            u"<b>pointerPress</b>: {4}\n<b>lastPointerPress</b>: {5}\n<b>pointerDrag</b>: {6}\n"
            u"<b>Use Drag Threshold</b>: {7}\n"_s,
            position, delta, eligibleForClick, Ref<System::Object>(pointerEnter), Ref<System::Object>(m_PointerPress),
            Ref<System::Object>(lastPress), Ref<System::Object>(pointerDrag), useDragThreshold);
        Ref<System::String> current = xk::Format(u"<b>Current Raycast:</b>\n{0}\n<b>Press Raycast:</b>\n{1}"_s,
                                                 pointerCurrentRaycast.ToString(), pointerPressRaycast.ToString());
        return System::String::Concat(head, current);
    }
} // namespace KolviEngine::EventSystems
