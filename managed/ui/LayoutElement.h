#pragma once
// KolviEngine.UI.LayoutElement: overrides the layout sizes of its object (each -1, or any
// negative value, leaves that size to the other reporters) at priority 1, and can take
// the object out of its group's layout. A changed value requests a layout rebuild. Main
// thread.

#include "ui/EventSystems/UIBehaviour.h"
#include "ui/LayoutInterfaces.h"

namespace KolviEngine::UI
{
    class LayoutElement : public EventSystems::UIBehaviour, public ILayoutElement, public ILayoutIgnorer
    {
        XK_CLASS(LayoutElement, EventSystems::UIBehaviour)
      public:
        bool m_IgnoreLayout;
        float m_MinWidth = -1;
        float m_MinHeight = -1;
        float m_PreferredWidth = -1;
        float m_PreferredHeight = -1;
        float m_FlexibleWidth = -1;
        float m_FlexibleHeight = -1;
        int32_t m_LayoutPriority = 1;

        bool get_ignoreLayout() override { return m_IgnoreLayout; }
        void set_ignoreLayout(bool value);
        void CalculateLayoutInputHorizontal() override {}
        void CalculateLayoutInputVertical() override {}
        float get_minWidth() override { return m_MinWidth; }
        void set_minWidth(float value);
        float get_minHeight() override { return m_MinHeight; }
        void set_minHeight(float value);
        float get_preferredWidth() override { return m_PreferredWidth; }
        void set_preferredWidth(float value);
        float get_preferredHeight() override { return m_PreferredHeight; }
        void set_preferredHeight(float value);
        float get_flexibleWidth() override { return m_FlexibleWidth; }
        void set_flexibleWidth(float value);
        float get_flexibleHeight() override { return m_FlexibleHeight; }
        void set_flexibleHeight(float value);
        int32_t get_layoutPriority() override { return m_LayoutPriority; }
        void set_layoutPriority(int32_t value);

        void OnEnable() override;
        void OnTransformParentChanged() override { SetDirty(); }
        void OnDisable() override;
        void OnDidApplyAnimationProperties() override { SetDirty(); }
        void OnBeforeTransformParentChanged() override { SetDirty(); }

      protected:
        void SetDirty();
    };
} // namespace KolviEngine::UI
