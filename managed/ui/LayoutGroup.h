#pragma once
// KolviEngine.UI.LayoutGroup and its kinds: a group arranges the children of its rectangle
// (anchored at its top-left corner, positions measured from there, y downwards) and
// reports the totals of their sizes to its parent group or fitter. The row and the column
// (HorizontalOrVerticalLayoutGroup) share out the space by the children's minimum,
// preferred and flexible sizes; the grid places fixed-size cells in rows or columns.
// Changes made during the layout phase are queued a frame later. Main thread.

#include "KolviEngine/RectOffset.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/TextEnumerations.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/LayoutInterfaces.h"
#include "xk/iterator.h"

namespace KolviEngine::UI
{
    class LayoutGroup : public EventSystems::UIBehaviour, public ILayoutElement, public ILayoutGroup
    {
        XK_CLASS(LayoutGroup, EventSystems::UIBehaviour)
      public:
        Ref<RectOffset> m_Padding;
        TextAnchor m_ChildAlignment = TextAnchor::UpperLeft;
        Ref<RectTransform> m_Rect;
        DrivenRectTransformTracker m_Tracker;
        Vector2 m_TotalMinSize;
        Vector2 m_TotalPreferredSize;
        Vector2 m_TotalFlexibleSize;
        Ref<xk::List<Ref<RectTransform>>> m_RectChildren;

        void ctor();

        Ref<RectOffset> get_padding() { return m_Padding; }
        void set_padding(Ref<RectOffset> value);
        TextAnchor get_childAlignment() { return m_ChildAlignment; }
        void set_childAlignment(TextAnchor value);
        Ref<RectTransform> get_rectTransform();
        Ref<xk::List<Ref<RectTransform>>> get_rectChildren() { return m_RectChildren; }

        void CalculateLayoutInputHorizontal() override;
        float get_minWidth() override { return GetTotalMinSize(0); }
        float get_preferredWidth() override { return GetTotalPreferredSize(0); }
        float get_flexibleWidth() override { return GetTotalFlexibleSize(0); }
        float get_minHeight() override { return GetTotalMinSize(1); }
        float get_preferredHeight() override { return GetTotalPreferredSize(1); }
        float get_flexibleHeight() override { return GetTotalFlexibleSize(1); }
        int32_t get_layoutPriority() override { return 0; }

        float GetTotalMinSize(int32_t axis) { return axis == 0 ? m_TotalMinSize.x : m_TotalMinSize.y; }
        float GetTotalPreferredSize(int32_t axis)
        {
            return axis == 0 ? m_TotalPreferredSize.x : m_TotalPreferredSize.y;
        }
        float GetTotalFlexibleSize(int32_t axis) { return axis == 0 ? m_TotalFlexibleSize.x : m_TotalFlexibleSize.y; }
        float GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding);
        float GetAlignmentOnAxis(int32_t axis);
        void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
        void SetChildAlongAxis(Ref<RectTransform> rect, int32_t axis, float pos);
        void SetChildAlongAxisWithScale(Ref<RectTransform> rect, int32_t axis, float pos, float scaleFactor);
        void SetChildAlongAxis(Ref<RectTransform> rect, int32_t axis, float pos, float size);
        void SetChildAlongAxisWithScale(Ref<RectTransform> rect, int32_t axis, float pos, float size,
                                        float scaleFactor);
        bool get_isRootLayoutGroup();

        void OnEnable() override;
        void OnDisable() override;
        void OnDidApplyAnimationProperties() override { SetDirty(); }
        void OnRectTransformDimensionsChange() override;
        virtual void OnTransformChildrenChanged() { SetDirty(); }

      protected:
        // The change test of every group setter; true (after storing) when it changed.
        template <class T> bool SetProperty(T& currentValue, T newValue)
        {
            if constexpr (requires { currentValue.raw(); })
            {
                if ((!currentValue.raw() && !newValue.raw()) || (currentValue.raw() == newValue.raw()))
                    return false;
            }
            else if (currentValue == newValue)
                return false;
            currentValue = newValue;
            SetDirty();
            return true;
        }
        void SetDirty();
        xk::Iterator DelayedSetDirty(Ref<RectTransform> rectTransform);
    };

    class HorizontalOrVerticalLayoutGroup : public LayoutGroup
    {
        XK_CLASS(HorizontalOrVerticalLayoutGroup, LayoutGroup)
      public:
        float m_Spacing;
        bool m_ChildForceExpandWidth = true;
        bool m_ChildForceExpandHeight = true;
        bool m_ChildControlWidth = true;
        bool m_ChildControlHeight = true;
        bool m_ChildScaleWidth;
        bool m_ChildScaleHeight;

        float get_spacing() { return m_Spacing; }
        void set_spacing(float value) { SetProperty(m_Spacing, value); }
        bool get_childForceExpandWidth() { return m_ChildForceExpandWidth; }
        void set_childForceExpandWidth(bool value) { SetProperty(m_ChildForceExpandWidth, value); }
        bool get_childForceExpandHeight() { return m_ChildForceExpandHeight; }
        void set_childForceExpandHeight(bool value) { SetProperty(m_ChildForceExpandHeight, value); }
        bool get_childControlWidth() { return m_ChildControlWidth; }
        void set_childControlWidth(bool value) { SetProperty(m_ChildControlWidth, value); }
        bool get_childControlHeight() { return m_ChildControlHeight; }
        void set_childControlHeight(bool value) { SetProperty(m_ChildControlHeight, value); }
        bool get_childScaleWidth() { return m_ChildScaleWidth; }
        void set_childScaleWidth(bool value) { SetProperty(m_ChildScaleWidth, value); }
        bool get_childScaleHeight() { return m_ChildScaleHeight; }
        void set_childScaleHeight(bool value) { SetProperty(m_ChildScaleHeight, value); }

        void CalcAlongAxis(int32_t axis, bool isVertical);
        void SetChildrenAlongAxis(int32_t axis, bool isVertical);
        void GetChildSizes(Ref<RectTransform> child, int32_t axis, bool controlSize, bool childForceExpand, float& min,
                           float& preferred, float& flexible);
    };

    class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup
    {
        XK_CLASS(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup)
      public:
        void CalculateLayoutInputHorizontal() override;
        void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
        void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
        void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
    };

    class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup
    {
        XK_CLASS(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup)
      public:
        void CalculateLayoutInputHorizontal() override;
        void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
        void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
        void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
    };

    class GridLayoutGroup : public LayoutGroup
    {
        XK_CLASS(GridLayoutGroup, LayoutGroup)
      public:
        enum class Corner : int32_t
        {
            UpperLeft = 0,
            UpperRight = 1,
            LowerLeft = 2,
            LowerRight = 3,
        };
        enum class Axis : int32_t
        {
            Horizontal = 0,
            Vertical = 1,
        };
        enum class Constraint : int32_t
        {
            Flexible = 0,
            FixedColumnCount = 1,
            FixedRowCount = 2,
        };

        Corner m_StartCorner = Corner::UpperLeft;
        Axis m_StartAxis = Axis::Horizontal;
        Vector2 m_CellSize{100.0f, 100.0f};
        Vector2 m_Spacing;
        Constraint m_Constraint = Constraint::Flexible;
        int32_t m_ConstraintCount = 2;

        Corner get_startCorner() { return m_StartCorner; }
        void set_startCorner(Corner value) { SetProperty(m_StartCorner, value); }
        Axis get_startAxis() { return m_StartAxis; }
        void set_startAxis(Axis value) { SetProperty(m_StartAxis, value); }
        Vector2 get_cellSize() { return m_CellSize; }
        void set_cellSize(Vector2 value);
        Vector2 get_spacing() { return m_Spacing; }
        void set_spacing(Vector2 value);
        Constraint get_constraint() { return m_Constraint; }
        void set_constraint(Constraint value) { SetProperty(m_Constraint, value); }
        int32_t get_constraintCount() { return m_ConstraintCount; }
        void set_constraintCount(int32_t value) { SetProperty(m_ConstraintCount, value > 1 ? value : 1); }

        void CalculateLayoutInputHorizontal() override;
        void CalculateLayoutInputVertical() override;
        void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
        void SetLayoutVertical() override { SetCellsAlongAxis(1); }

      private:
        void SetCellsAlongAxis(int32_t axis);
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::GridLayoutGroup::Corner)
XK_ENUM_DECL(KolviEngine::UI::GridLayoutGroup::Axis)
XK_ENUM_DECL(KolviEngine::UI::GridLayoutGroup::Constraint)
