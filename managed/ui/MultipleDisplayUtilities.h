#pragma once
// KolviEngine.UI.MultipleDisplayUtilities: pointer positions across displays, for the
// drags of sliders, scrollbars and input fields and for the event system's mouse
// position. Main thread.

#include "KolviEngine/Vector2.h"
#include "ui/EventSystems/EventData.h"

namespace KolviEngine::UI
{
    class MultipleDisplayUtilities : public System::Object
    {
        XK_CLASS(MultipleDisplayUtilities, System::Object)
      public:
        // False, leaving position alone, when the pointer is now over another display than
        // the one it was pressed on; else the event position (display 0) or the
        // display-relative one.
        static bool GetRelativeMousePositionForDrag(Ref<EventSystems::PointerEventData> eventData, Vector2& position);
        // The mouse position, moved up by the difference of the main display's system and
        // rendering heights when it lies outside the rendering area.
        static Vector2 GetMousePositionRelativeToMainDisplayResolution();
        // The same correction of a given position (the mouse position above).
        static Vector2 CorrectForMainDisplay(Vector2 position);
    };
} // namespace KolviEngine::UI
