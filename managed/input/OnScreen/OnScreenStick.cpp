/*
 * Turns pointer events on a UI handle into a two-axis value for an input control. Start records
 * the handle's resting position and a pointer down records where the press landed. Each drag is
 * measured from that press point, so the handle moves with the grab instead of jumping to the
 * pointer. Press and drag points go through the same conversion, which makes their difference a
 * plain offset in the parent's local units. Start has to run before the first drag or release,
 * since both place the handle relative to the stored start.
 */
#include "input/OnScreen/OnScreenStick.h"

#include "KolviEngine/RectTransform.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Transform.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"
#include "ui/ClassTables.h"
#include "ui/EventSystems/EventData.h"

namespace kos = KolviEngine::InputSystem::OnScreen;

// clang-format off
XK_BEGIN_CLASS(kos::OnScreenStick, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.OnScreen", "OnScreenStick", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Input/On-Screen Stick"_s))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_FIELD(m_MovementRange, xk::FA_Private, KOLVI_UI_FORMERLY(u"movementRange"_s))
    XK_FIELD(m_ControlPath, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_StartPos, xk::FA_Private)
    XK_FIELD(m_PointerDownPos, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_movementRange, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_movementRange, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_controlPathInternal, xk::MA_Family | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_controlPathInternal, xk::MA_Family | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem::OnScreen
{
    void OnScreenStick::ctor()
    {
        OnScreenControl::ctor();
        // The range is in the parent's local units: 50 lets the handle travel that far from its
        // start in any direction.
        m_MovementRange = 50.0f;
    }

    void OnScreenStick::Start()
    {
        const KolviEngine::Vector2 start = xk::Cast<RectTransform>(get_transform())->get_anchoredPosition();
        m_StartPos = KolviEngine::Vector3(start.x, start.y, 0.0f);
    }

    KolviEngine::Vector2 OnScreenStick::LocalPosition(Ref<EventSystems::PointerEventData> eventData)
    {
        if (!eventData)
            throw ArgumentNullException("eventData");
        // The walk begins above this transform because the handle itself moves during a drag,
        // which would shift the origin under the pointer. It climbs until a cast yields a rect
        // transform.
        Ref<RectTransform> parent;
        for (Ref<Transform> at = get_transform()->get_parent(); at && !parent; at = at->get_parent())
            parent = xk::Cast<RectTransform>(at);
        KolviEngine::Vector2 local;
        RectTransformUtility::ScreenPointToLocalPointInRectangle(parent, eventData->position,
                                                                 eventData->get_pressEventCamera(), local);
        return local;
    }

    void OnScreenStick::OnPointerDown(Ref<EventSystems::PointerEventData> eventData)
    {
        m_PointerDownPos = LocalPosition(eventData);
    }

    void OnScreenStick::OnDrag(Ref<EventSystems::PointerEventData> eventData)
    {
        const KolviEngine::Vector2 position = LocalPosition(eventData);
        KolviEngine::Vector2 delta(position.x - m_PointerDownPos.x, position.y - m_PointerDownPos.y);
        const float length = delta.get_magnitude();
        // Shortens the offset to the range and keeps its direction: with range 50, (60, 80) has
        // length 100 and becomes (30, 40).
        if (length > m_MovementRange && length > 0.0f)
            delta = KolviEngine::Vector2(delta.x * m_MovementRange / length, delta.y * m_MovementRange / length);
        xk::Cast<RectTransform>(get_transform())
            ->set_anchoredPosition(KolviEngine::Vector2(m_StartPos.x + delta.x, m_StartPos.y + delta.y));
        // With range 50, (30, 40) is sent as (0.6, 0.8).
        SendValueToControl(Vector2{delta.x / m_MovementRange, delta.y / m_MovementRange});
    }

    // The event is not looked at, so a release needs no position or camera.
    void OnScreenStick::OnPointerUp(Ref<EventSystems::PointerEventData>)
    {
        xk::Cast<RectTransform>(get_transform())
            ->set_anchoredPosition(KolviEngine::Vector2(m_StartPos.x, m_StartPos.y));
        SendValueToControl(Vector2{0.0f, 0.0f});
    }
} // namespace KolviEngine::InputSystem::OnScreen
