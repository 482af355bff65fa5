#include "ui/AxisDrag.h"

#include "KolviEngine/RectTransformUtility.h"
#include "ui/EventSystems/EventData.h"
#include "ui/MultipleDisplayUtilities.h"

namespace ES = KolviEngine::EventSystems;

namespace KolviEngine::UI::AxisDrag
{
    bool MayDrag(Selectable& control, Ref<ES::PointerEventData> eventData)
    {
        return control.IsActive() && control.IsInteractable() &&
               eventData->button == ES::PointerEventData::InputButton::Left;
    }

    bool PressOnHandle(Ref<RectTransform> handle, Ref<ES::PointerEventData> eventData, bool& inPlane, Vector2& local)
    {
        const Vector2 screen = eventData->pointerPressRaycast.screenPosition;
        inPlane = false;
        if (!RectTransformUtility::RectangleContainsScreenPoint(handle, screen, eventData->get_enterEventCamera()))
            return false;
        inPlane = RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, screen,
                                                                           eventData->get_pressEventCamera(), local);
        return true;
    }

    bool DragPointIn(Ref<RectTransform> rect, Ref<ES::PointerEventData> eventData, Ref<Camera> camera, Vector2& local)
    {
        Vector2 position = Vector2::get_zero();
        if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, position))
            return false;
        return RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, position, camera, local);
    }

    bool OwnMove(Selectable& control, Ref<ES::AxisEventData> eventData, int32_t axis, bool reverse, int32_t& sign)
    {
        sign = 0;
        if (!control.IsActive() || !control.IsInteractable())
            return false;
        // Left and down lower the value, right and up raise it; a reversed control the other way.
        const int32_t towardEnd = reverse ? -1 : 1;
        switch (eventData->moveDir)
        {
        case ES::MoveDirection::Left:
            sign = axis == 0 && !control.FindSelectableOnLeft() ? -towardEnd : 0;
            break;
        case ES::MoveDirection::Right:
            sign = axis == 0 && !control.FindSelectableOnRight() ? towardEnd : 0;
            break;
        case ES::MoveDirection::Up:
            sign = axis == 1 && !control.FindSelectableOnUp() ? towardEnd : 0;
            break;
        case ES::MoveDirection::Down:
            sign = axis == 1 && !control.FindSelectableOnDown() ? -towardEnd : 0;
            break;
        default:
            return true;
        }
        return sign != 0;
    }

    void FlipLayoutForDirection(Ref<RectTransform> rect, int32_t oldAxis, bool oldReverse, int32_t axis, bool reverse)
    {
        if (axis != oldAxis)
            RectTransformUtility::FlipLayoutAxes(rect, true, true);
        if (reverse != oldReverse)
            RectTransformUtility::FlipLayoutOnAxis(rect, axis, true, true);
    }
} // namespace KolviEngine::UI::AxisDrag
