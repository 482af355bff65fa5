#include "ui/LayoutUtility.h"

#include "ui/ClassTables.h"
#include "ui/ListPool.h"

#include <climits>

using KolviEngine::UI::LayoutUtility;

// clang-format off
XK_BEGIN_CLASS(LayoutUtility, "KolviEngine.UI.dll", "KolviEngine.UI", "LayoutUtility", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(GetMinSize, xk::MA_Public)
    XK_METHOD(GetPreferredSize, xk::MA_Public)
    XK_METHOD(GetFlexibleSize, xk::MA_Public)
    XK_METHOD(GetMinWidth, xk::MA_Public)
    XK_METHOD(GetPreferredWidth, xk::MA_Public)
    XK_METHOD(GetFlexibleWidth, xk::MA_Public)
    XK_METHOD(GetMinHeight, xk::MA_Public)
    XK_METHOD(GetPreferredHeight, xk::MA_Public)
    XK_METHOD(GetFlexibleHeight, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    namespace
    {
        float MinWidth(ILayoutElement* e)
        {
            return e->get_minWidth();
        }
        float PreferredWidth(ILayoutElement* e)
        {
            return e->get_preferredWidth();
        }
        float FlexibleWidth(ILayoutElement* e)
        {
            return e->get_flexibleWidth();
        }
        float MinHeight(ILayoutElement* e)
        {
            return e->get_minHeight();
        }
        float PreferredHeight(ILayoutElement* e)
        {
            return e->get_preferredHeight();
        }
        float FlexibleHeight(ILayoutElement* e)
        {
            return e->get_flexibleHeight();
        }
        float Larger(float a, float b)
        {
            return a > b ? a : b;
        }
    } // namespace

    float LayoutUtility::GetMinSize(Ref<RectTransform> rect, int32_t axis)
    {
        return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect);
    }
    float LayoutUtility::GetPreferredSize(Ref<RectTransform> rect, int32_t axis)
    {
        return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect);
    }
    float LayoutUtility::GetFlexibleSize(Ref<RectTransform> rect, int32_t axis)
    {
        return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect);
    }
    float LayoutUtility::GetMinWidth(Ref<RectTransform> rect)
    {
        return GetLayoutProperty(rect, &MinWidth, 0);
    }
    float LayoutUtility::GetPreferredWidth(Ref<RectTransform> rect)
    {
        return Larger(GetLayoutProperty(rect, &MinWidth, 0), GetLayoutProperty(rect, &PreferredWidth, 0));
    }
    float LayoutUtility::GetFlexibleWidth(Ref<RectTransform> rect)
    {
        return GetLayoutProperty(rect, &FlexibleWidth, 0);
    }
    float LayoutUtility::GetMinHeight(Ref<RectTransform> rect)
    {
        return GetLayoutProperty(rect, &MinHeight, 0);
    }
    float LayoutUtility::GetPreferredHeight(Ref<RectTransform> rect)
    {
        return Larger(GetLayoutProperty(rect, &MinHeight, 0), GetLayoutProperty(rect, &PreferredHeight, 0));
    }
    float LayoutUtility::GetFlexibleHeight(Ref<RectTransform> rect)
    {
        return GetLayoutProperty(rect, &FlexibleHeight, 0);
    }

    float LayoutUtility::GetLayoutProperty(Ref<RectTransform> rect, Property property, float defaultValue)
    {
        Ref<Component> source;
        return GetLayoutProperty(rect, property, defaultValue, source);
    }

    float LayoutUtility::GetLayoutProperty(Ref<RectTransform> rect, Property property, float defaultValue,
                                           Ref<Component>& source)
    {
        source = nullptr;
        if (!rect)
            return 0;
        float min = defaultValue;
        int32_t maxPriority = INT_MIN;
        Ref<xk::List<Ref<Component>>> components = ListPool<Ref<Component>>::Get();
        rect->GetComponents(xk::TypeOf<ILayoutElement>(), components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
        {
            Ref<Component> c = components->get_Item(i);
            ILayoutElement* layoutComp = dynamic_cast<ILayoutElement*>(c.get());
            Ref<Behaviour> behaviour = xk::As<Behaviour>(c);
            if (behaviour.raw() && !behaviour->get_isActiveAndEnabled())
                continue;
            int32_t priority = layoutComp->get_layoutPriority();
            if (priority < maxPriority)
                continue;
            float prop = property(layoutComp);
            // A negative value is no preference and does not raise the bar for the others.
            if (prop < 0)
                continue;
            if (priority > maxPriority)
            {
                min = prop;
                maxPriority = priority;
                source = c;
            }
            else if (prop > min)
            {
                min = prop;
                source = c;
            }
        }
        ListPool<Ref<Component>>::Release(components);
        return min;
    }
} // namespace KolviEngine::UI
