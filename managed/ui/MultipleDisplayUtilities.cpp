/*
 * Translates pointer positions between displays without keeping state. The drag query compares the
 * display of the press with the one now under the pointer, while the mouse query reads the input
 * position and passes it through CorrectForMainDisplay, which can also be called directly with a
 * position already at hand.
 */
#include "ui/MultipleDisplayUtilities.h"

#include "KolviEngine/Display.h"
#include "KolviEngine/Input.h"
#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::UI::MultipleDisplayUtilities, "KolviEngine.UI.dll", "KolviEngine.UI", "MultipleDisplayUtilities", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(GetRelativeMousePositionForDrag, xk::MA_Public)
    XK_METHOD(GetMousePositionRelativeToMainDisplayResolution, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    bool MultipleDisplayUtilities::GetRelativeMousePositionForDrag(Ref<EventSystems::PointerEventData> eventData,
                                                                   Vector2& position)
    {
        int32_t pressDisplayIndex = eventData->pointerPressRaycast.displayIndex;
        Vector3 relative = Display::RelativeMouseAt(Vector3(eventData->position));
        // The z component carries the index of the display under the pointer; x and y are the
        // position on that display.
        int32_t currentDisplayIndex = int32_t(relative.z);
        if (currentDisplayIndex != pressDisplayIndex)
            return false;
        position = pressDisplayIndex != 0 ? Vector2(relative.x, relative.y) : eventData->position;
        return true;
    }

    Vector2 MultipleDisplayUtilities::CorrectForMainDisplay(Vector2 position)
    {
        Ref<Display> main = Display::get_main();
        // With no main display there are no sizes to compare, so the position is returned
        // unchanged.
        if (!main.raw())
            return position;
        int32_t renderingWidth = main->get_renderingWidth();
        int32_t renderingHeight = main->get_renderingHeight();
        int32_t systemHeight = main->get_systemHeight();
        // Positions on the edges count as inside. With a rendering height of 720 and a system
        // height of 1080, y = -100 becomes 260, while y = 300 with x in range stays. Leaving the
        // area sideways shifts y too; x is never changed.
        if (renderingHeight != systemHeight && (position.y < 0 || position.y > float(renderingHeight) ||
                                                position.x < 0 || position.x > float(renderingWidth)))
            position.y += float(systemHeight - renderingHeight);
        return position;
    }

    Vector2 MultipleDisplayUtilities::GetMousePositionRelativeToMainDisplayResolution()
    {
        Vector3 mouse = Input::get_mousePosition();
        return CorrectForMainDisplay(Vector2(mouse.x, mouse.y));
    }
} // namespace KolviEngine::UI
