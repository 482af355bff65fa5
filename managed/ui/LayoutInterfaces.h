#pragma once
// The contracts of the layout system: size reporters (ILayoutElement; a negative size
// expresses no preference), components that write rectangles during layout
// (ILayoutController, with the group and self-sizing kinds), and ILayoutIgnorer, whose
// children the groups skip.

#include "KolviEngine/Object.h"

namespace KolviEngine::UI
{
    class ILayoutElement
    {
        XK_INTERFACE(ILayoutElement)
      public:
        virtual void CalculateLayoutInputHorizontal() = 0;
        virtual void CalculateLayoutInputVertical() = 0;
        virtual float get_minWidth() = 0;
        virtual float get_preferredWidth() = 0;
        virtual float get_flexibleWidth() = 0;
        virtual float get_minHeight() = 0;
        virtual float get_preferredHeight() = 0;
        virtual float get_flexibleHeight() = 0;
        virtual int32_t get_layoutPriority() = 0;
    };

    class ILayoutController
    {
        XK_INTERFACE(ILayoutController)
      public:
        virtual void SetLayoutHorizontal() = 0;
        virtual void SetLayoutVertical() = 0;
    };

    // A layout controller that positions its children. Components that implement it list
    // ILayoutController in their tables too.
    class ILayoutGroup : public ILayoutController
    {
        XK_INTERFACE(ILayoutGroup)
    };

    // A layout controller that sizes its own rectangle (listed like ILayoutGroup).
    class ILayoutSelfController : public ILayoutController
    {
        XK_INTERFACE(ILayoutSelfController)
    };

    class ILayoutIgnorer
    {
        XK_INTERFACE(ILayoutIgnorer)
      public:
        virtual bool get_ignoreLayout() = 0;
    };
} // namespace KolviEngine::UI
