#pragma once
// KolviEngine.UI.LayoutUtility: the size a rectangle's layout reporters give on an axis,
// resolved by priority: a higher-priority reporter wins outright, equal priorities take
// the largest value, a negative value is no preference (the default stands, 0). The
// preferred size is never below the minimum. A missing rectangle gives 0. Main thread.

#include "KolviEngine/RectTransform.h"
#include "ui/LayoutInterfaces.h"

namespace KolviEngine::UI
{
    class LayoutUtility : public System::Object
    {
        XK_CLASS(LayoutUtility, System::Object)
      public:
        using Property = float (*)(ILayoutElement* e);

        static float GetMinSize(Ref<RectTransform> rect, int32_t axis);
        static float GetPreferredSize(Ref<RectTransform> rect, int32_t axis);
        static float GetFlexibleSize(Ref<RectTransform> rect, int32_t axis);
        static float GetMinWidth(Ref<RectTransform> rect);
        static float GetPreferredWidth(Ref<RectTransform> rect);
        static float GetFlexibleWidth(Ref<RectTransform> rect);
        static float GetMinHeight(Ref<RectTransform> rect);
        static float GetPreferredHeight(Ref<RectTransform> rect);
        static float GetFlexibleHeight(Ref<RectTransform> rect);
        static float GetLayoutProperty(Ref<RectTransform> rect, Property property, float defaultValue);
        // The same, with the component whose value won (null when the default stands).
        static float GetLayoutProperty(Ref<RectTransform> rect, Property property, float defaultValue,
                                       Ref<Component>& source);
    };
} // namespace KolviEngine::UI
