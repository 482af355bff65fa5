/*
 * Intersects the rectangles of nested masks in canvas space and hands the result to the registered
 * targets as their clip rectangle. Targets enter and leave through AddClippable and
 * RemoveClippable, which also set the flags that PerformClipping reads. PerformClipping refreshes
 * the list of masks if it is stale, asks Clipping for the intersection, and then chooses how much
 * work the targets need by comparing the result with that of the previous run. Each mask in the
 * list supplies its rectangle through its own RectangularVertexClipper, whose corner arrays are
 * reused between calls.
 */
#include "ui/RectMask2D.h"

#include "KolviEngine/RectTransformUtility.h"
#include "ui/ClassTables.h"
#include "ui/ListPool.h"
#include "ui/MaskUtilities.h"
#include "ui/MaskableGraphic.h"

using KolviEngine::UI::RectMask2D;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::UI::RectangularVertexClipper, "KolviEngine.UI.dll", "KolviEngine.UI", "RectangularVertexClipper", xk::TA_Public)
    XK_FIELD(m_WorldCorners, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(m_CanvasCorners, xk::FA_Private | xk::FA_InitOnly)
    XK_CTOR()
    XK_METHOD(GetCanvasRect, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::UI::Clipping, "KolviEngine.UI.dll", "KolviEngine.UI", "Clipping", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(FindCullAndClipWorldRect, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(RectMask2D, "KolviEngine.UI.dll", "KolviEngine.UI", "RectMask2D", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Rect Mask 2D"_s, 13), KOLVI_UI_SINGLE, KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::UI::IClipper)
    XK_IMPLEMENTS(KolviEngine::ICanvasRaycastFilter)
    XK_FIELD(m_VertexClipper, xk::FA_Private | xk::FA_NotSerialized | xk::FA_InitOnly)
    XK_FIELD(m_RectTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_MaskableTargets, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ClipTargets, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ShouldRecalculateClipRects, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Clippers, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_LastClipRectCanvasSpace, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ForceClip, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Canvas, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Corners, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_canvasRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasHierarchyChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(IsRaycastLocationValid, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PerformClipping, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(AddClippable, xk::MA_Public)
    XK_METHOD(RemoveClippable, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    void RectangularVertexClipper::ctor()
    {
        m_WorldCorners = xk::Array<Vector3>::New(4);
        m_CanvasCorners = xk::Array<Vector3>::New(4);
    }

    Rect RectangularVertexClipper::GetCanvasRect(Ref<RectTransform> t, Ref<Canvas> c)
    {
        // Also reached when get_Canvas finds no canvas above the mask; the empty rectangle then
        // makes the whole intersection invalid.
        if (!c)
            return Rect();
        t->GetWorldCorners(m_WorldCorners);
        Ref<Transform> canvasTransform = c->GetComponent<Transform>();
        for (int32_t i = 0; i < 4; ++i)
            m_CanvasCorners->at_unchecked(i) = canvasTransform->InverseTransformPoint(m_WorldCorners->at_unchecked(i));
        // Opposite corners are enough for an unrotated rectangle: (-50, -20) and (50, 20) give x
        // -50, y -20, width 100, height 40.
        Vector3 c0 = m_CanvasCorners->at_unchecked(0);
        Vector3 c2 = m_CanvasCorners->at_unchecked(2);
        return Rect(c0.x, c0.y, c2.x - c0.x, c2.y - c0.y);
    }

    // Keeps the largest minimum and the smallest maximum on each axis. Masks spanning x 0 to 100,
    // y 0 to 50 and x 60 to 200, y -10 to 30 give x 60 to 100, y 0 to 30, that is Rect(60, 0, 40,
    // 30). The rectangles must be in the same space, so the masks in the list need to resolve to
    // the same canvas.
    Rect Clipping::FindCullAndClipWorldRect(Ref<xk::List<Ref<RectMask2D>>> rectMaskParents, bool& validRect)
    {
        // Item 0 seeds the limits below, so an empty list has to leave before it is read.
        if (rectMaskParents->get_Count() == 0)
        {
            validRect = false;
            return Rect();
        }
        Rect current = rectMaskParents->get_Item(0)->get_canvasRect();
        float xMin = current.get_xMin(), xMax = current.get_xMax(), yMin = current.get_yMin(),
              yMax = current.get_yMax();
        for (int32_t i = 1; i < rectMaskParents->get_Count(); ++i)
        {
            current = rectMaskParents->get_Item(i)->get_canvasRect();
            if (xMin < current.get_xMin())
                xMin = current.get_xMin();
            if (yMin < current.get_yMin())
                yMin = current.get_yMin();
            if (xMax > current.get_xMax())
                xMax = current.get_xMax();
            if (yMax > current.get_yMax())
                yMax = current.get_yMax();
        }
        // Strict comparisons: masks that merely share an edge have no area in common and count as
        // invalid. An invalid result is reduced to Rect(), so that it looks the same whatever the
        // masks' positions.
        validRect = xMax > xMin && yMax > yMin;
        return validRect ? Rect(xMin, yMin, xMax - xMin, yMax - yMin) : Rect();
    }

    void RectMask2D::ctor()
    {
        m_VertexClipper = xk::New<RectangularVertexClipper>();
        m_MaskableTargets = xk::New<xk::HashSet<Ref<MaskableGraphic>>>();
        m_ClipTargets = xk::New<xk::HashSet<Ref<IClippable>>>();
        m_Clippers = xk::New<xk::List<Ref<RectMask2D>>>();
        m_Corners = xk::Array<Vector3>::New(4);
        UIBehaviour::ctor();
    }

    // Caches the last canvas in the list of parents, not the first. If none is found the field
    // stays null and the next call searches again; OnCanvasHierarchyChanged drops the cached one.
    Ref<Canvas> RectMask2D::get_Canvas()
    {
        if (!m_Canvas)
        {
            Ref<xk::List<Ref<Canvas>>> list = ListPool<Ref<Canvas>>::Get();
            get_gameObject()->GetComponentsInParent<Canvas>(false, list);
            m_Canvas = list->get_Count() > 0 ? list->get_Item(list->get_Count() - 1) : nullptr;
            // The list goes back to the pool once the canvas has been copied out, and must not be
            // used after this.
            ListPool<Ref<Canvas>>::Release(list);
        }
        return m_Canvas;
    }

    Rect RectMask2D::get_canvasRect()
    {
        return m_VertexClipper->GetCanvasRect(get_rectTransform(), get_Canvas());
    }

    Ref<RectTransform> RectMask2D::get_rectTransform()
    {
        if (!m_RectTransform.raw())
            m_RectTransform = GetComponent<RectTransform>();
        return m_RectTransform;
    }

    void RectMask2D::OnEnable()
    {
        UIBehaviour::OnEnable();
        // The list of masks may date from before the component was disabled, when the hierarchy
        // could have been different.
        m_ShouldRecalculateClipRects = true;
        ClipperRegistry::Register(this);
        MaskUtilities::Notify2DMaskStateChanged(this);
    }

    void RectMask2D::OnDisable()
    {
        UIBehaviour::OnDisable();
        // Targets and masks are forgotten before the notification below, so whatever it sets off
        // finds this mask empty.
        m_ClipTargets->Clear();
        m_MaskableTargets->Clear();
        m_Clippers->Clear();
        ClipperRegistry::Unregister(this);
        MaskUtilities::Notify2DMaskStateChanged(this);
    }

    // Tests this mask's own rectangle alone, not the intersection with the masks in m_Clippers. A
    // disabled mask blocks nothing.
    bool RectMask2D::IsRaycastLocationValid(Vector2 sp, Ref<Camera> eventCamera)
    {
        if (!get_isActiveAndEnabled())
            return true;
        return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
    }

    // Despite the name, this is the mask's own rectangle expressed in the space of the root
    // canvas. It reads m_Canvas directly, so get_Canvas must have run before; with a null canvas
    // the corners stay in world space.
    Rect RectMask2D::get_rootCanvasRect()
    {
        get_rectTransform()->GetWorldCorners(m_Corners);
        if (m_Canvas)
        {
            Ref<Transform> root = m_Canvas->get_rootCanvas()->get_transform();
            for (int32_t i = 0; i < 4; ++i)
                m_Corners->at_unchecked(i) = root->InverseTransformPoint(m_Corners->at_unchecked(i));
        }
        Vector3 c0 = m_Corners->at_unchecked(0);
        Vector3 c2 = m_Corners->at_unchecked(2);
        return Rect(Vector2(c0.x, c0.y), Vector2(c2.x - c0.x, c2.y - c0.y));
    }

    void RectMask2D::PerformClipping()
    {
        if (!get_Canvas())
            return;
        // Searching the hierarchy for masks is put off until here, so several changes between two
        // runs cost one search.
        if (m_ShouldRecalculateClipRects)
        {
            MaskUtilities::GetRectMasksForClip(this, m_Clippers);
            m_ShouldRecalculateClipRects = false;
        }
        bool validRect = true;
        Rect clipRect = Clipping::FindCullAndClipWorldRect(m_Clippers, validRect);
        // A mask wholly off a screen-space root canvas culls everything in it at once.
        RenderMode renderMode = get_Canvas()->get_rootCanvas()->get_renderMode();
        // The test sets the intersection against this mask's own rectangle, in the two
        // screen-space modes only; in other render modes maskIsCulled stays false.
        bool maskIsCulled =
            (renderMode == RenderMode::ScreenSpaceCamera || renderMode == RenderMode::ScreenSpaceOverlay) &&
            !clipRect.Overlaps(get_rootCanvasRect(), true);
        if (maskIsCulled)
        {
            clipRect = Rect();
            validRect = false;
        }
        // Comparing the rectangle alone also catches a change of validity: an invalid result is
        // Rect(), while a valid one has a positive width and height and cannot equal it.
        bool changed = clipRect.get_x() != m_LastClipRectCanvasSpace.get_x() ||
                       clipRect.get_y() != m_LastClipRectCanvasSpace.get_y() ||
                       clipRect.get_width() != m_LastClipRectCanvasSpace.get_width() ||
                       clipRect.get_height() != m_LastClipRectCanvasSpace.get_height();
        if (changed)
        {
            // A new rectangle concerns every target, moved or not. Plain clippables only receive
            // it; maskable graphics are tested for culling as well.
            m_ClipTargets->ForEach([&](Ref<IClippable>& c) { c->SetClipRect(clipRect, validRect); });
            m_MaskableTargets->ForEach(
                [&](Ref<MaskableGraphic>& g)
                {
                    g->SetClipRect(clipRect, validRect);
                    g->Cull(clipRect, validRect);
                });
        }
        else if (m_ForceClip)
        {
            // The rectangle is the same but the set of targets changed, so it is pushed again for
            // the newcomers, which have not received it yet. Culling is repeated just for graphics
            // that moved.
            m_ClipTargets->ForEach([&](Ref<IClippable>& c) { c->SetClipRect(clipRect, validRect); });
            m_MaskableTargets->ForEach(
                [&](Ref<MaskableGraphic>& g)
                {
                    g->SetClipRect(clipRect, validRect);
                    if (g->get_canvasRenderer()->get_hasMoved())
                        g->Cull(clipRect, validRect);
                });
        }
        else
        {
            // Nothing changed for the mask, so plain clippables are skipped and only a moved
            // graphic can have crossed the edge.
            m_MaskableTargets->ForEach(
                [&](Ref<MaskableGraphic>& g)
                {
                    if (g->get_canvasRenderer()->get_hasMoved())
                        g->Cull(clipRect, validRect);
                });
        }
        // Stored after the culled case has replaced clipRect, so that a mask that stays culled
        // compares equal on the next run.
        m_LastClipRectCanvasSpace = clipRect;
        m_ForceClip = false;
    }

    // Sorts a target into one of two sets by its type; RemoveClippable must make the same choice
    // to find it again. Adding a target twice leaves one entry, as the sets are hash sets.
    void RectMask2D::AddClippable(Ref<IClippable> clippable)
    {
        if (!clippable.raw())
            return;
        m_ShouldRecalculateClipRects = true;
        if (Ref<MaskableGraphic> maskable = xk::As<MaskableGraphic>(Ref<System::Object>::FromRaw(clippable.raw())))
            m_MaskableTargets->Add(maskable);
        else
            m_ClipTargets->Add(clippable);
        // Without this an unchanged rectangle would not reach the new target.
        m_ForceClip = true;
    }

    void RectMask2D::RemoveClippable(Ref<IClippable> clippable)
    {
        if (!clippable.raw())
            return;
        m_ShouldRecalculateClipRects = true;
        // Clipping is switched off on the target first, since after its removal PerformClipping no
        // longer reaches it.
        clippable->SetClipRect(Rect(), false);
        if (Ref<MaskableGraphic> maskable = xk::As<MaskableGraphic>(Ref<System::Object>::FromRaw(clippable.raw())))
            m_MaskableTargets->Remove(maskable);
        else
            m_ClipTargets->Remove(clippable);
        m_ForceClip = true;
    }

    void RectMask2D::OnTransformParentChanged()
    {
        UIBehaviour::OnTransformParentChanged();
        // A new parent can bring other masks above this one, so the cached list no longer holds.
        m_ShouldRecalculateClipRects = true;
    }

    void RectMask2D::OnCanvasHierarchyChanged()
    {
        // Cleared before the base call, so that code run from there looks the canvas up afresh.
        m_Canvas = nullptr;
        UIBehaviour::OnCanvasHierarchyChanged();
        m_ShouldRecalculateClipRects = true;
    }
} // namespace KolviEngine::UI
