/*
 * Implements the layout groups that arrange child rectangles in a row, a column or a grid.
 * CalculateLayoutInputHorizontal must run first: it collects the children into m_RectChildren, and
 * the later passes work from that list. The calculation passes store minimum, preferred and
 * flexible totals per axis, and the placement passes compare those totals with the group's actual
 * rectangle to size and position each child. Axis 0 is horizontal and axis 1 vertical throughout,
 * with positions measured from the left and top edges. Property and hierarchy changes go through
 * SetDirty, which requests a rebuild or postpones the request while one is running.
 */
#include "ui/LayoutGroup.h"

#include "KolviEngine/Mathf.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/ClassTables.h"
#include "ui/LayoutRebuilder.h"
#include "ui/LayoutUtility.h"
#include "ui/ListPool.h"

#include <climits>
#include <cmath>

using namespace KolviEngine::UI;

// clang-format off
XK_BEGIN_CLASS(LayoutGroup, "KolviEngine.UI.dll", "KolviEngine.UI", "LayoutGroup", xk::TA_Public | xk::TA_Abstract)
    XK_CLASS_ATTRS(KOLVI_UI_SINGLE, KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutGroup)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutController)
    XK_FIELD(m_Padding, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChildAlignment, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Rect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Tracker, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_TotalMinSize, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TotalPreferredSize, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TotalFlexibleSize, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_RectChildren, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_padding, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_padding, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_childAlignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_childAlignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_minWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_preferredWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_flexibleWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_minHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_preferredHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_flexibleHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_layoutPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformChildrenChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(DelayedSetDirty, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(HorizontalOrVerticalLayoutGroup, "KolviEngine.UI.dll", "KolviEngine.UI", "HorizontalOrVerticalLayoutGroup", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_Spacing, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChildForceExpandWidth, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChildForceExpandHeight, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChildControlWidth, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChildControlHeight, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChildScaleWidth, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChildScaleHeight, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_spacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_spacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_childForceExpandWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_childForceExpandWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_childForceExpandHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_childForceExpandHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_childControlWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_childControlWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_childControlHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_childControlHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_childScaleWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_childScaleWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_childScaleHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_childScaleHeight, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(HorizontalLayoutGroup, "KolviEngine.UI.dll", "KolviEngine.UI", "HorizontalLayoutGroup", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"Layout/Horizontal Layout Group"_s, 150))
    XK_CTOR()
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(VerticalLayoutGroup, "KolviEngine.UI.dll", "KolviEngine.UI", "VerticalLayoutGroup", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"Layout/Vertical Layout Group"_s, 151))
    XK_CTOR()
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_ENUM(GridLayoutGroup::Corner, "KolviEngine.UI.dll", "", "Corner", xk::TA_NestedPublic)
    XK_NESTED_IN(GridLayoutGroup)
    XK_ENUM_VALUE(UpperLeft) XK_ENUM_VALUE(UpperRight) XK_ENUM_VALUE(LowerLeft) XK_ENUM_VALUE(LowerRight)
XK_END_CLASS()
XK_BEGIN_ENUM(GridLayoutGroup::Axis, "KolviEngine.UI.dll", "", "Axis", xk::TA_NestedPublic)
    XK_NESTED_IN(GridLayoutGroup)
    XK_ENUM_VALUE(Horizontal) XK_ENUM_VALUE(Vertical)
XK_END_CLASS()
XK_BEGIN_ENUM(GridLayoutGroup::Constraint, "KolviEngine.UI.dll", "", "Constraint", xk::TA_NestedPublic)
    XK_NESTED_IN(GridLayoutGroup)
    XK_ENUM_VALUE(Flexible) XK_ENUM_VALUE(FixedColumnCount) XK_ENUM_VALUE(FixedRowCount)
XK_END_CLASS()
XK_BEGIN_CLASS(GridLayoutGroup, "KolviEngine.UI.dll", "KolviEngine.UI", "GridLayoutGroup", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"Layout/Grid Layout Group"_s, 152))
    XK_FIELD(m_StartCorner, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_StartAxis, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CellSize, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Spacing, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Constraint, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ConstraintCount, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_startCorner, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startCorner, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_startAxis, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startAxis, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cellSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cellSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_spacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_spacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_constraint, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_constraint, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_constraintCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_constraintCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    namespace
    {
        // Lets the same code serve both axes: axis 0 selects x and any other value selects y.
        float Get(Vector2 v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }
        // Writes one component and leaves the other untouched, which lets the horizontal and
        // vertical passes fill the same vector in turn.
        void Put(Vector2& v, int32_t axis, float value)
        {
            (axis == 0 ? v.x : v.y) = value;
        }
        // Used for a child's local scale; z plays no part in layout.
        float Get(Vector3 v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }
    } // namespace

    // Both objects are in place before the base constructor runs. Padding that is already set is
    // kept rather than replaced by a new one.
    void LayoutGroup::ctor()
    {
        if (!m_Padding.raw())
            m_Padding = xk::New<RectOffset>();
        m_RectChildren = xk::New<xk::List<Ref<RectTransform>>>();
        UIBehaviour::ctor();
    }

    // Only assigning through this setter is noticed. Changing a value inside the RectOffset
    // already held does not pass through here.
    void LayoutGroup::set_padding(Ref<RectOffset> value)
    {
        SetProperty(m_Padding, value);
    }
    void LayoutGroup::set_childAlignment(TextAnchor value)
    {
        SetProperty(m_ChildAlignment, value);
    }

    Ref<RectTransform> LayoutGroup::get_rectTransform()
    {
        // Looked up on first use and cached, since the layout passes ask for it repeatedly.
        if (!m_Rect)
            m_Rect = GetComponent<RectTransform>();
        return m_Rect;
    }

    // Rebuilds the list of children that take part in layout. Derived groups call this before
    // their own horizontal calculation; the vertical and placement passes reuse the list without
    // checking the hierarchy again, so they rely on this having run since the last change of
    // children.
    void LayoutGroup::CalculateLayoutInputHorizontal()
    {
        m_RectChildren->Clear();
        // A pooled list avoids an allocation on each layout pass.
        Ref<xk::List<Ref<Component>>> toIgnoreList = ListPool<Ref<Component>>::Get();
        Ref<RectTransform> rect = get_rectTransform();
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
        {
            Ref<RectTransform> child = xk::As<RectTransform>(rect->GetChild(i));
            // Drops children that have no RectTransform and those that are inactive, either
            // themselves or through a parent.
            if (!child || !child->get_gameObject()->get_activeInHierarchy())
                continue;
            // The same list serves every child, and the counts read below are taken as this
            // child's ignorers alone.
            child->GetComponents(xk::TypeOf<ILayoutIgnorer>(), toIgnoreList);
            // With no ignorer component there is nothing to ask, so the child takes part.
            if (toIgnoreList->get_Count() == 0)
            {
                m_RectChildren->Add(child);
                continue;
            }
            // One non-ignoring component is enough; the ignorers are read whether or not
            // they are enabled.
            for (int32_t j = 0; j < toIgnoreList->get_Count(); ++j)
                if (!dynamic_cast<ILayoutIgnorer*>(toIgnoreList->get_Item(j).get())->get_ignoreLayout())
                {
                    m_RectChildren->Add(child);
                    // Stopping here keeps a child with several non-ignoring components from being
                    // added more than once.
                    break;
                }
        }
        // The list belongs to the pool again after this, so no reference to it may be kept.
        ListPool<Ref<Component>>::Release(toIgnoreList);
        // Forgets the previously driven children; the placement passes register again those they
        // still place, so a child that left the layout is not held.
        m_Tracker.Clear();
    }

    // Finds where the content block starts on an axis, counted from the left or top edge. The
    // caller passes the required space without padding, because padding is added here. With a
    // width of 200, padding of 10 on each side, content of 100 and centre alignment, the surplus
    // is 200 - 120 = 80 and the result is 10 + 80 * 0.5 = 50.
    float LayoutGroup::GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding)
    {
        float requiredSpace =
            requiredSpaceWithoutPadding + float(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
        float availableSpace = Get(get_rectTransform()->get_rect().get_size(), axis);
        // Negative when the content does not fit. The offset then moves back by the aligned share,
        // so centred content overflows equally on both sides.
        float surplusSpace = availableSpace - requiredSpace;
        float alignmentOnAxis = GetAlignmentOnAxis(axis);
        return float(axis == 0 ? m_Padding->get_left() : m_Padding->get_top()) + surplusSpace * alignmentOnAxis;
    }

    // Splits the alignment value, read as a three by three table in row order, into a fraction of
    // 0, 0.5 or 1. Value 5 gives 5 % 3 = 2, or 1.0 horizontally, and 5 / 3 = 1, or 0.5 vertically.
    // The code depends on the numeric order of the TextAnchor values.
    float LayoutGroup::GetAlignmentOnAxis(int32_t axis)
    {
        int32_t alignment = int32_t(m_ChildAlignment);
        if (axis == 0)
            return float(alignment % 3) * 0.5f;
        return float(alignment / 3) * 0.5f;
    }

    // Stores the totals that the size getters report to a parent layout and that
    // SetChildrenAlongAxis later reads, so it has to run for an axis before that axis is placed.
    void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
    {
        Put(m_TotalMinSize, axis, totalMin);
        Put(m_TotalPreferredSize, axis, totalPreferred);
        Put(m_TotalFlexibleSize, axis, totalFlexible);
    }

    void LayoutGroup::SetChildAlongAxis(Ref<RectTransform> rect, int32_t axis, float pos)
    {
        SetChildAlongAxisWithScale(rect, axis, pos, 1.0f);
    }

    // Positions a child on one axis and keeps its current size. This is the form used when the
    // group does not control the child's size.
    void LayoutGroup::SetChildAlongAxisWithScale(Ref<RectTransform> rect, int32_t axis, float pos, float scaleFactor)
    {
        if (!rect)
            return;
        // Records the child as driven by this group until the tracker is cleared.
        m_Tracker.Add(this, rect, 0);
        // Both anchors go to the parent's top left corner. With the anchors together, sizeDelta is
        // the child's size and the anchored position is an offset from that corner.
        rect->set_anchorMin(Vector2(0.0f, 1.0f));
        rect->set_anchorMax(Vector2(0.0f, 1.0f));
        Vector2 anchoredPosition = rect->get_anchoredPosition();
        float size = Get(rect->get_sizeDelta(), axis);
        Vector2 pivot = rect->get_pivot();
        // Converts an edge position into a pivot position. Horizontally, pos 10, size 40 and pivot
        // 0.5 give 10 + 20 = 30. Vertically the sign flips because y points up while pos counts
        // downward: pos 10, size 30 and pivot 0.5 give -10 - 15 = -25. The scale factor applies to
        // the size only, as the child scales around its pivot.
        Put(anchoredPosition, axis,
            axis == 0 ? pos + size * pivot.x * scaleFactor : -pos - size * (1.0f - pivot.y) * scaleFactor);
        rect->set_anchoredPosition(anchoredPosition);
    }

    void LayoutGroup::SetChildAlongAxis(Ref<RectTransform> rect, int32_t axis, float pos, float size)
    {
        SetChildAlongAxisWithScale(rect, axis, pos, size, 1.0f);
    }

    // Sets the size as well as the position on one axis; the other axis of both vectors is written
    // back as it was read.
    void LayoutGroup::SetChildAlongAxisWithScale(Ref<RectTransform> rect, int32_t axis, float pos, float size,
                                                 float scaleFactor)
    {
        if (!rect)
            return;
        m_Tracker.Add(this, rect, 0);
        rect->set_anchorMin(Vector2(0.0f, 1.0f));
        rect->set_anchorMax(Vector2(0.0f, 1.0f));
        Vector2 sizeDelta = rect->get_sizeDelta();
        // The unscaled size is stored here, while the position below uses the scaled extent,
        // because the child's own local scale enlarges or shrinks it when drawn.
        Put(sizeDelta, axis, size);
        rect->set_sizeDelta(sizeDelta);
        Vector2 anchoredPosition = rect->get_anchoredPosition();
        Vector2 pivot = rect->get_pivot();
        Put(anchoredPosition, axis,
            axis == 0 ? pos + size * pivot.x * scaleFactor : -pos - size * (1.0f - pivot.y) * scaleFactor);
        rect->set_anchoredPosition(anchoredPosition);
    }

    // A group counts as root when it has no parent or when its parent carries no layout group
    // component. Only the direct parent is looked at, and whether a group found there is enabled
    // is not tested here.
    bool LayoutGroup::get_isRootLayoutGroup()
    {
        Ref<Transform> parent = get_transform()->get_parent();
        if (!parent)
            return true;
        Ref<xk::List<Ref<Component>>> groups = ListPool<Ref<Component>>::Get();
        parent->GetComponents(xk::TypeOf<ILayoutGroup>(), groups);
        // The answer is taken before the list goes back to the pool, since its contents are not
        // ours afterwards.
        bool root = groups->get_Count() == 0;
        ListPool<Ref<Component>>::Release(groups);
        return root;
    }

    void LayoutGroup::OnEnable()
    {
        UIBehaviour::OnEnable();
        SetDirty();
    }

    // Releases the driven children, then requests the rebuild directly instead of through
    // SetDirty, so neither the IsActive test nor the postponement applies. The base handler comes
    // last.
    void LayoutGroup::OnDisable()
    {
        m_Tracker.Clear();
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        UIBehaviour::OnDisable();
    }

    void LayoutGroup::OnRectTransformDimensionsChange()
    {
        UIBehaviour::OnRectTransformDimensionsChange();
        // A nested group's size is driven by its parent's layout.
        if (get_isRootLayoutGroup())
            SetDirty();
    }

    // Requests a rebuild for an active group. If layout is being rebuilt at this moment, for
    // example because placing children changed a size, the request is handed to a coroutine
    // instead of being made in the middle of the pass.
    void LayoutGroup::SetDirty()
    {
        if (!IsActive())
            return;
        if (!CanvasUpdateRegistry::IsRebuildingLayout())
            LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        else
            StartCoroutine(DelayedSetDirty(get_rectTransform()).enumerator());
    }

    // The first yield puts the request off until the coroutine is resumed, after the running pass.
    // The transform is taken by value so that the coroutine holds its own reference across the
    // wait. The active state is not tested again afterwards.
    xk::Iterator LayoutGroup::DelayedSetDirty(Ref<RectTransform> rectTransform)
    {
        co_yield nullptr;
        LayoutRebuilder::MarkLayoutForRebuild(rectTransform);
    }

    // --- rows and columns ---

    void HorizontalOrVerticalLayoutGroup::GetChildSizes(Ref<RectTransform> child, int32_t axis, bool controlSize,
                                                        bool childForceExpand, float& min, float& preferred,
                                                        float& flexible)
    {
        // Without size control the child's present size is both its minimum and its preferred
        // size, so it neither shrinks nor grows.
        if (!controlSize)
        {
            min = Get(child->get_sizeDelta(), axis);
            preferred = min;
            flexible = 0;
        }
        else
        {
            min = LayoutUtility::GetMinSize(child, axis);
            preferred = LayoutUtility::GetPreferredSize(child, axis);
            flexible = LayoutUtility::GetFlexibleSize(child, axis);
        }
        // Forced expansion guarantees a share of at least 1 and keeps a larger one: 0 becomes 1,
        // and 3 stays 3. It applies to uncontrolled children as well, whose slot then grows while
        // their own size does not.
        if (childForceExpand)
            flexible = flexible > 1.0f ? flexible : 1.0f;
    }

    // Adds up what the group needs on one axis. Along the stacking axis the children's sizes are
    // summed with spacing between them; across it the largest child decides.
    void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int32_t axis, bool isVertical)
    {
        float combinedPadding = float(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
        bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
        bool useScale = axis == 0 ? m_ChildScaleWidth : m_ChildScaleHeight;
        bool childForceExpandSize = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
        float totalMin = combinedPadding;
        float totalPreferred = combinedPadding;
        float totalFlexible = 0;
        // True when the axis runs across the stacking direction: axis 0 of a vertical group or
        // axis 1 of a horizontal one.
        bool alongOtherAxis = isVertical ^ (axis == 1);
        int32_t count = m_RectChildren->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<RectTransform> child = m_RectChildren->get_Item(i);
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, childForceExpandSize, min, preferred, flexible);
            // The totals describe the space children take up after scaling. The flexible share is
            // scaled too, which matches the placement pass, where a child's growth is multiplied
            // by its scale when the position advances. A lone child with flexible 1 and scale 2
            // counts as 2, so a surplus of 100 grows it by 50 and fills 100.
            if (useScale)
            {
                float scaleFactor = Get(child->get_localScale(), axis);
                min *= scaleFactor;
                preferred *= scaleFactor;
                flexible *= scaleFactor;
            }
            if (alongOtherAxis)
            {
                // Padding is added to each candidate because the running total already contains
                // it; an empty group thus needs its padding alone.
                totalMin = std::fmax(min + combinedPadding, totalMin);
                totalPreferred = std::fmax(preferred + combinedPadding, totalPreferred);
                totalFlexible = std::fmax(flexible, totalFlexible);
            }
            else
            {
                totalMin += min + m_Spacing;
                totalPreferred += preferred + m_Spacing;
                totalFlexible += flexible;
            }
        }
        // The loop adds spacing after every child, so the one after the last is taken off. Three
        // children of 50 with spacing 10 and padding 20 give 20 + 180 - 10 = 190. With no children
        // nothing was added, so nothing is removed.
        if (!alongOtherAxis && count > 0)
        {
            totalMin -= m_Spacing;
            totalPreferred -= m_Spacing;
        }
        // Keeps the preferred total from falling below the minimum; the interpolation during
        // placement relies on that order.
        totalPreferred = std::fmax(totalMin, totalPreferred);
        SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
    }

    // Places the children on one axis from the totals CalcAlongAxis stored for it. Across the
    // stacking direction each child is fitted on its own; along it the available space is shared
    // out and a running position moves from child to child.
    void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int32_t axis, bool isVertical)
    {
        float size = Get(get_rectTransform()->get_rect().get_size(), axis);
        bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
        bool useScale = axis == 0 ? m_ChildScaleWidth : m_ChildScaleHeight;
        bool childForceExpandSize = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
        float alignmentOnAxis = GetAlignmentOnAxis(axis);
        bool alongOtherAxis = isVertical ^ (axis == 1);
        int32_t count = m_RectChildren->get_Count();
        if (alongOtherAxis)
        {
            float innerSize = size - float(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
            for (int32_t i = 0; i < count; ++i)
            {
                Ref<RectTransform> child = m_RectChildren->get_Item(i);
                float min, preferred, flexible;
                GetChildSizes(child, axis, controlSize, childForceExpandSize, min, preferred, flexible);
                float scaleFactor = useScale ? Get(child->get_localScale(), axis) : 1.0f;
                // A child without flexibility stops at its preferred size, and a flexible one may
                // fill the inner space. With size 100, padding 20, minimum 10 and preferred 50,
                // the result is 50 when not flexible and 80 when flexible. A minimum above the
                // inner size wins, and the child overflows.
                float requiredSpace = Mathf::Clamp(innerSize, min, flexible > 0 ? size : preferred);
                // Computed per child, because each one is aligned by its own scaled size in this
                // direction.
                float startOffset = GetStartOffset(axis, requiredSpace * scaleFactor);
                if (controlSize)
                    SetChildAlongAxisWithScale(child, axis, startOffset, requiredSpace, scaleFactor);
                else
                {
                    // The child keeps its size, so it is aligned inside its slot: a slot of 100
                    // and a child of 40 with centre alignment give an offset of 30.
                    float offsetInCell = (requiredSpace - Get(child->get_sizeDelta(), axis)) * alignmentOnAxis;
                    SetChildAlongAxisWithScale(child, axis, startOffset + offsetInCell, scaleFactor);
                }
            }
            return;
        }

        float pos = float(axis == 0 ? m_Padding->get_left() : m_Padding->get_top());
        float itemFlexibleMultiplier = 0;
        // Space left once every child has its preferred size. If it is zero or negative, placement
        // starts at the padding and nothing grows.
        float surplusSpace = size - GetTotalPreferredSize(axis);
        if (surplusSpace > 0)
        {
            // When nobody can grow, the whole block is aligned instead. Padding is subtracted from
            // the total because GetStartOffset adds it again. Otherwise the surplus is divided by
            // the flexible total: 100 left over among a total of 2 gives 50 per unit.
            if (GetTotalFlexibleSize(axis) == 0)
                pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - float(axis == 0 ? m_Padding->get_horizontal()
                                                                                         : m_Padding->get_vertical()));
            else if (GetTotalFlexibleSize(axis) > 0)
                itemFlexibleMultiplier = surplusSpace / GetTotalFlexibleSize(axis);
        }
        float minMaxLerp = 0;
        // Tells how far between minimum and preferred the children can be sized. Totals of 100 and
        // 200 in a size of 150 give 0.5, so a child with minimum 40 and preferred 80 gets 60. The
        // test avoids dividing by zero when both totals are equal.
        if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
            minMaxLerp =
                Mathf::Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<RectTransform> child = m_RectChildren->get_Item(i);
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, childForceExpandSize, min, preferred, flexible);
            float scaleFactor = useScale ? Get(child->get_localScale(), axis) : 1.0f;
            float childSize = Mathf::Lerp(min, preferred, minMaxLerp);
            // The multiplier is nonzero only when there is a surplus, so growth beyond the
            // interpolated size happens only then.
            childSize += flexible * itemFlexibleMultiplier;
            if (controlSize)
                SetChildAlongAxisWithScale(child, axis, pos, childSize, scaleFactor);
            else
            {
                float offsetInCell = (childSize - Get(child->get_sizeDelta(), axis)) * alignmentOnAxis;
                SetChildAlongAxisWithScale(child, axis, pos + offsetInCell, scaleFactor);
            }
            // Advances by the slot, not by the child's own size, so an uncontrolled child in a
            // wider slot still leaves the full slot behind it.
            pos += childSize * scaleFactor + m_Spacing;
        }
    }

    // The base call has to come first, as it fills the child list that the totals are computed
    // from. Passing false makes axis 0 the stacking axis, so widths are summed.
    void HorizontalLayoutGroup::CalculateLayoutInputHorizontal()
    {
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, false);
    }

    // Passing true makes axis 0 the cross axis, so the widest child sets the width.
    void VerticalLayoutGroup::CalculateLayoutInputHorizontal()
    {
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, true);
    }

    // --- grid ---

    void GridLayoutGroup::set_cellSize(Vector2 value)
    {
        // An equal value returns early, so no rebuild is requested for it.
        if (m_CellSize.Equals(value))
            return;
        m_CellSize = value;
        SetDirty();
    }

    void GridLayoutGroup::set_spacing(Vector2 value)
    {
        if (m_Spacing.Equals(value))
            return;
        m_Spacing = value;
        SetDirty();
    }

    // Derives the column count first and the width from it. The flexible total is -1 on both axes,
    // so the grid itself offers no flexible size.
    void GridLayoutGroup::CalculateLayoutInputHorizontal()
    {
        LayoutGroup::CalculateLayoutInputHorizontal();
        int32_t n = m_RectChildren->get_Count();
        int32_t minColumns, preferredColumns;
        // A fixed column count is used as it is. With fixed rows the columns follow from the
        // number of children: 7 children in 3 rows give 2.333 - 0.001, rounded up to 3. The small
        // subtraction keeps an exact quotient that comes out slightly high from rounding up to an
        // extra column.
        if (m_Constraint == Constraint::FixedColumnCount)
            minColumns = preferredColumns = m_ConstraintCount;
        else if (m_Constraint == Constraint::FixedRowCount)
            minColumns = preferredColumns = int32_t(std::ceil(float(n) / float(m_ConstraintCount) - 0.001f));
        else
        {
            // Without a constraint the grid can shrink to a single column and prefers a roughly
            // square shape: 7 children have a root of about 2.65 and so prefer 3 columns.
            minColumns = 1;
            preferredColumns = int32_t(std::ceil(std::sqrt(float(n))));
        }
        float padding = float(m_Padding->get_horizontal());
        // Each column brings its spacing, and the one after the last is removed. Three columns of
        // 100 with spacing 10 need 330 - 10 = 320 plus padding.
        SetLayoutInputForAxis(padding + (m_CellSize.x + m_Spacing.x) * float(minColumns) - m_Spacing.x,
                              padding + (m_CellSize.x + m_Spacing.x) * float(preferredColumns) - m_Spacing.x, -1, 0);
    }

    // In the flexible case the row count depends on the group's current width, so the horizontal
    // placement must already have settled that width.
    void GridLayoutGroup::CalculateLayoutInputVertical()
    {
        int32_t n = m_RectChildren->get_Count();
        int32_t minRows;
        if (m_Constraint == Constraint::FixedColumnCount)
            minRows = int32_t(std::ceil(float(n) / float(m_ConstraintCount) - 0.001f));
        else if (m_Constraint == Constraint::FixedRowCount)
            minRows = m_ConstraintCount;
        else
        {
            // Cells of no width leave room for any number of columns, as the placement
            // counts them: one row, not a division by zero.
            int32_t cellCountX = INT_MAX;
            if (m_CellSize.x + m_Spacing.x > 0)
            {
                float width = get_rectTransform()->get_rect().get_width();
                // Spacing is added to the width because the last column needs none after it. A
                // width of 320 without padding, cells of 100 and spacing 10 give 330 / 110 = 3
                // columns. The 0.001 keeps rounding error from losing a column that fits exactly.
                cellCountX = int32_t(std::floor((width - float(m_Padding->get_horizontal()) + m_Spacing.x + 0.001f) /
                                                (m_CellSize.x + m_Spacing.x)));
                // A group narrower than one cell still gets one column, which also keeps the
                // divisor below from being zero.
                if (cellCountX < 1)
                    cellCountX = 1;
            }
            // Rounds up for a partly filled last row: 7 children in 3 columns need 3 rows.
            minRows = int32_t(std::ceil(double(n) / double(cellCountX)));
        }
        float minSpace = float(m_Padding->get_vertical()) + (m_CellSize.y + m_Spacing.y) * float(minRows) - m_Spacing.y;
        // Minimum and preferred height are the same, since the number of rows is already decided.
        SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
    }

    // Sizes the cells on the horizontal pass and places them on the vertical one, when both width
    // and height of the group are available.
    void GridLayoutGroup::SetCellsAlongAxis(int32_t axis)
    {
        int32_t n = m_RectChildren->get_Count();
        if (axis == 0)
        {
            // Sizes only; the positions of both axes are set on the vertical pass.
            for (int32_t i = 0; i < n; ++i)
            {
                Ref<RectTransform> rect = m_RectChildren->get_Item(i);
                // Each child is registered as driven and anchored at the top left corner, as in
                // SetChildAlongAxisWithScale.
                m_Tracker.Add(this, rect, 0);
                rect->set_anchorMin(Vector2(0.0f, 1.0f));
                rect->set_anchorMax(Vector2(0.0f, 1.0f));
                rect->set_sizeDelta(m_CellSize);
            }
            return;
        }
        float width = get_rectTransform()->get_rect().get_size().x;
        float height = get_rectTransform()->get_rect().get_size().y;
        int32_t cellCountX = 1;
        int32_t cellCountY = 1;
        if (m_Constraint == Constraint::FixedColumnCount)
        {
            cellCountX = m_ConstraintCount;
            // Whole rows plus one for a remainder: 7 children in 3 columns give 2 + 1 = 3 rows. If
            // the children fit in one row, the initial count of 1 stands.
            if (n > cellCountX)
                cellCountY = n / cellCountX + (n % cellCountX > 0 ? 1 : 0);
        }
        else if (m_Constraint == Constraint::FixedRowCount)
        {
            cellCountY = m_ConstraintCount;
            if (n > cellCountY)
                cellCountX = n / cellCountY + (n % cellCountY > 0 ? 1 : 0);
        }
        else
        {
            // Cells that take up no width would make the division meaningless, so the column count
            // is treated as unlimited and cut down to the number of children later.
            if (m_CellSize.x + m_Spacing.x <= 0)
                cellCountX = INT_MAX;
            else
            {
                // The same column formula as in CalculateLayoutInputVertical. The two must agree,
                // or the reported height would not match the rows placed here.
                cellCountX = int32_t(std::floor((width - float(m_Padding->get_horizontal()) + m_Spacing.x + 0.001f) /
                                                (m_CellSize.x + m_Spacing.x)));
                if (cellCountX < 1)
                    cellCountX = 1;
            }
            if (m_CellSize.y + m_Spacing.y <= 0)
                cellCountY = INT_MAX;
            else
            {
                cellCountY = int32_t(std::floor((height - float(m_Padding->get_vertical()) + m_Spacing.y + 0.001f) /
                                                (m_CellSize.y + m_Spacing.y)));
                if (cellCountY < 1)
                    cellCountY = 1;
            }
        }

        // Splits the corner value into a horizontal and a vertical flag: 1 gives right and upper,
        // 2 gives left and lower, 3 gives both right and lower. This depends on the numeric order
        // of the enum.
        int32_t cornerX = int32_t(m_StartCorner) % 2;
        int32_t cornerY = int32_t(m_StartCorner) / 2;
        int32_t cellsPerMainAxis, actualCellCountX, actualCellCountY;
        if (m_StartAxis == Axis::Horizontal)
        {
            // Children wrap after the full capacity of the main axis, while the actual counts are
            // limited to the cells in use. Two children with room for five columns form a block
            // two columns wide, so alignment acts on the visible block and not on empty columns.
            cellsPerMainAxis = cellCountX;
            actualCellCountX = Mathf::Clamp(cellCountX, 1, n);
            actualCellCountY = Mathf::Clamp(cellCountY, 1, int32_t(std::ceil(float(n) / float(cellsPerMainAxis))));
        }
        else
        {
            // The same with the axes exchanged: columns are filled from top to bottom first, and
            // the number of columns follows from the children per column.
            cellsPerMainAxis = cellCountY;
            actualCellCountY = Mathf::Clamp(cellCountY, 1, n);
            actualCellCountX = Mathf::Clamp(cellCountX, 1, int32_t(std::ceil(float(n) / float(cellsPerMainAxis))));
        }
        // One gap fewer than there are cells on each axis. Padding is left out because
        // GetStartOffset adds it.
        Vector2 requiredSpace(float(actualCellCountX) * m_CellSize.x + float(actualCellCountX - 1) * m_Spacing.x,
                              float(actualCellCountY) * m_CellSize.y + float(actualCellCountY - 1) * m_Spacing.y);
        Vector2 startOffset(GetStartOffset(0, requiredSpace.x), GetStartOffset(1, requiredSpace.y));
        for (int32_t i = 0; i < n; ++i)
        {
            int32_t positionX, positionY;
            if (m_StartAxis == Axis::Horizontal)
            {
                // Row by row: with 3 cells per row, child 4 lands in column 1 of row 1.
                positionX = i % cellsPerMainAxis;
                positionY = i / cellsPerMainAxis;
            }
            else
            {
                positionX = i / cellsPerMainAxis;
                positionY = i % cellsPerMainAxis;
            }
            // Mirrors the index for a right or lower starting corner: in 3 columns, 0 becomes 2
            // and 2 becomes 0. The actual count is used, so the mirrored cells stay within the
            // aligned block.
            if (cornerX == 1)
                positionX = actualCellCountX - 1 - positionX;
            if (cornerY == 1)
                positionY = actualCellCountY - 1 - positionY;
            // The two calls handle one axis each, and both also write the cell size, so the child
            // ends up exactly as large as a cell.
            SetChildAlongAxis(m_RectChildren->get_Item(i), 0,
                              startOffset.x + (m_CellSize.x + m_Spacing.x) * float(positionX), m_CellSize.x);
            SetChildAlongAxis(m_RectChildren->get_Item(i), 1,
                              startOffset.y + (m_CellSize.y + m_Spacing.y) * float(positionY), m_CellSize.y);
        }
    }
} // namespace KolviEngine::UI
