#pragma once
// What the one-axis controls (Scrollbar, Slider) share: reading a vector along their axis,
// where a press or a drag stands in a rectangle's space, the value step a move event asks
// for, the navigation they keep to themselves along their axis, and the layout flips a
// change of direction makes. Main thread.

#include "KolviEngine/Vector2.h"
#include "ui/Selectable.h"

namespace KolviEngine
{
    class Camera;
    class RectTransform;
} // namespace KolviEngine
namespace KolviEngine::EventSystems
{
    class AxisEventData;
    class PointerEventData;
} // namespace KolviEngine::EventSystems

namespace KolviEngine::UI::AxisDrag
{
    // Axis 0 is x, axis 1 is y.
    inline float Along(Vector2 v, int32_t axis)
    {
        return axis == 0 ? v.x : v.y;
    }
    inline void SetAlong(Vector2& v, int32_t axis, float value)
    {
        (axis == 0 ? v.x : v.y) = value;
    }

    // A control takes a drag with the left button only, while active and interactable.
    bool MayDrag(Selectable& control, Ref<EventSystems::PointerEventData> eventData);

    // Whether the press landed on the handle; where it did, `inPlane` tells whether the
    // press's ray met the handle's plane, and then `local` is where in the handle's space.
    bool PressOnHandle(Ref<RectTransform> handle, Ref<EventSystems::PointerEventData> eventData, bool& inPlane,
                       Vector2& local);

    // Where the dragging pointer stands in `rect`'s space, seen through `camera`; false when
    // the pointer is on another display or misses the rectangle's plane.
    bool DragPointIn(Ref<RectTransform> rect, Ref<EventSystems::PointerEventData> eventData, Ref<Camera> camera,
                     Vector2& local);

    // Whether a move event is the control's own: it is not while the control is inactive or
    // not interactable, nor where it runs along the axis toward a selectable that navigation
    // finds that way, nor across the axis. For its own move `sign` is the value step's
    // sign (+1 up the value, -1 down; 0 for no direction, which changes nothing).
    bool OwnMove(Selectable& control, Ref<EventSystems::AxisEventData> eventData, int32_t axis, bool reverse,
                 int32_t& sign);

    // Automatic navigation does not leave a control along its own axis (the arrows there
    // change its value).
    inline bool NavigatesAway(const Navigation& navigation, int32_t axis, int32_t directionAxis)
    {
        return navigation.get_mode() != Navigation::Mode::Automatic || axis != directionAxis;
    }

    // Flips the rectangle's layout where a change of direction changed the axis or its sense.
    void FlipLayoutForDirection(Ref<RectTransform> rect, int32_t oldAxis, bool oldReverse, int32_t axis, bool reverse);
} // namespace KolviEngine::UI::AxisDrag

// The navigation overrides of a one-axis control (in its class, which has m_Navigation and
// get_axis()): automatic navigation finds no selectable along the control's own axis.
#define KOLVI_AXIS_CONTROL_FIND_ON(Direction, directionAxis)                                                           \
    Ref<Selectable> FindSelectableOn##Direction() override                                                             \
    {                                                                                                                  \
        return KolviEngine::UI::AxisDrag::NavigatesAway(m_Navigation, get_axis(), directionAxis)                       \
                   ? Selectable::FindSelectableOn##Direction()                                                         \
                   : nullptr;                                                                                          \
    }
#define KOLVI_AXIS_CONTROL_NAVIGATION()                                                                                \
    KOLVI_AXIS_CONTROL_FIND_ON(Left, 0)                                                                                \
    KOLVI_AXIS_CONTROL_FIND_ON(Right, 0)                                                                               \
    KOLVI_AXIS_CONTROL_FIND_ON(Up, 1)                                                                                  \
    KOLVI_AXIS_CONTROL_FIND_ON(Down, 1)
