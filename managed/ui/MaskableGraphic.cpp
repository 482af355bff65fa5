/*
 * Connects a graphic to the masks above it along two separate paths. On the stencil path a change
 * sets m_ShouldRecalculateStencil and marks the material dirty, and the depth search waits until
 * GetModifiedMaterial runs. On the clipping path UpdateClipParent acts at once and moves the
 * registration from one RectMask2D to another. The enable, disable and hierarchy callbacks feed
 * both paths after calling the Graphic version. Two fields carry obligations: m_MaskMaterial comes
 * from StencilMaterial::Add and must go back through Remove, and m_ParentMask must name the mask
 * that holds the registration.
 */
#include "ui/MaskableGraphic.h"

#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/RectTransformUtility.h"
#include "ui/ClassTables.h"
#include "ui/Mask.h"
#include "ui/MaskUtilities.h"
#include "ui/RectMask2D.h"
#include "ui/StencilMaterial.h"

using KolviEngine::UI::MaskableGraphic;

// clang-format off
XK_BEGIN_CLASS(MaskableGraphic::CullStateChangedEvent, "KolviEngine.UI.dll", "", "CullStateChangedEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(MaskableGraphic)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(MaskableGraphic, "KolviEngine.UI.dll", "KolviEngine.UI", "MaskableGraphic", xk::TA_Public | xk::TA_Abstract)
    XK_IMPLEMENTS(KolviEngine::UI::IClippable)
    XK_IMPLEMENTS(KolviEngine::UI::IMaskable)
    XK_IMPLEMENTS(KolviEngine::UI::IMaterialModifier)
    XK_FIELD(m_ShouldRecalculateStencil, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_MaskMaterial, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_ParentMask, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Maskable, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_OnCullStateChanged, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_StencilValue, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_Corners, xk::FA_Private | xk::FA_NotSerialized | xk::FA_InitOnly)
    XK_CTOR()
    XK_METHOD(get_onCullStateChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onCullStateChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maskable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_maskable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetModifiedMaterial, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Cull, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetClipRect, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RecalculateClipping, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RecalculateMasking, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasHierarchyChanged, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    void MaskableGraphic::ctor()
    {
        m_OnCullStateChanged = xk::New<CullStateChangedEvent>();
        // One slot per rectangle corner; get_rootCanvasRect refills this array on each call
        // instead of allocating a new one.
        m_Corners = xk::Array<Vector3>::New(4);
        Graphic::ctor();
    }

    void MaskableGraphic::set_maskable(bool value)
    {
        if (value == m_Maskable)
            return;
        m_Maskable = value;
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }

    Ref<Material> MaskableGraphic::GetModifiedMaterial(Ref<Material> baseMaterial)
    {
        Ref<Material> toUse = baseMaterial;
        // The depth search walks the hierarchy, so its result is kept in m_StencilValue until
        // something marks it stale again.
        if (m_ShouldRecalculateStencil)
        {
            Ref<Transform> rootCanvas = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
            // A graphic that is not maskable gets depth 0, which skips the stencil test below and
            // leaves the base material in use.
            m_StencilValue = m_Maskable ? MaskUtilities::GetStencilDepth(get_transform(), rootCanvas) : 0;
            m_ShouldRecalculateStencil = false;
        }
        // An active mask on the same object builds its own material.
        Ref<Mask> maskComponent = GetComponent<Mask>();
        if (m_StencilValue > 0 && !(maskComponent && maskComponent->IsActive()))
        {
            // One bit per mask level: depth 3 gives (1 << 3) - 1 = 7, binary 111. The same value
            // is passed twice, as the reference and as the read mask, so bits above the graphic's
            // own depth do not affect the comparison.
            int32_t bits = (1 << m_StencilValue) - 1;
            Ref<Material> maskMat = StencilMaterial::Add(toUse, bits, StencilOp::Keep, CompareFunction::Equal,
                                                         ColorWriteMask::All, bits, 0);
            // Gives back the previous material before its reference is overwritten, so the graphic
            // holds one stencil material at a time.
            StencilMaterial::Remove(m_MaskMaterial);
            m_MaskMaterial = maskMat;
            toUse = m_MaskMaterial;
        }
        return toUse;
    }

    void MaskableGraphic::Cull(Rect clipRect, bool validRect)
    {
        // An invalid clip rectangle means that nothing is visible, so it culls without computing
        // the bounds.
        bool cull = !validRect || !clipRect.Overlaps(get_rootCanvasRect(), true);
        UpdateCull(cull);
    }

    void MaskableGraphic::UpdateCull(bool cull)
    {
        // Keeps the marker, the event and OnCullingChanged to real changes, although Cull may be
        // called repeatedly with the same outcome.
        if (get_canvasRenderer()->get_cull() == cull)
            return;
        // Set before the event is raised, so that listeners reading the renderer see the new
        // state.
        get_canvasRenderer()->set_cull(cull);
        UISystemProfilerApi::AddMarker(u"MaskableGraphic.cullingChanged"_s, this);
        m_OnCullStateChanged->Invoke(cull);
        OnCullingChanged();
    }

    void MaskableGraphic::SetClipRect(Rect clipRect, bool validRect)
    {
        if (validRect)
            get_canvasRenderer()->EnableRectClipping(clipRect);
        else
            get_canvasRenderer()->DisableRectClipping();
    }

    Rect MaskableGraphic::get_rootCanvasRect()
    {
        get_rectTransform()->GetWorldCorners(m_Corners);
        // Without a canvas the corners stay in world space.
        if (Ref<Canvas> c = get_canvas())
        {
            Matrix4x4 mat = c->get_rootCanvas()->get_transform()->get_worldToLocalMatrix();
            for (int32_t i = 0; i < 4; ++i)
                m_Corners->at_unchecked(i) = mat.MultiplyPoint(m_Corners->at_unchecked(i));
        }
        // All four corners are compared because rotation or a negative scale can put any of them
        // at an extreme. Corners (0,0), (-1,1), (0,2) and (1,1) give min (-1,0) and max (1,2),
        // hence a rectangle at (-1,0) of size (2,2).
        Vector2 min(m_Corners->at_unchecked(0).x, m_Corners->at_unchecked(0).y);
        Vector2 max = min;
        for (int32_t i = 1; i < 4; ++i)
        {
            Vector3 p = m_Corners->at_unchecked(i);
            min.x = p.x < min.x ? p.x : min.x;
            min.y = p.y < min.y ? p.y : min.y;
            max.x = p.x > max.x ? p.x : max.x;
            max.y = p.y > max.y ? p.y : max.y;
        }
        return Rect(min, max - min);
    }

    // Moves the registration to the mask that applies now. A graphic that is inactive or not
    // maskable gets no parent and is only taken off its old one.
    void MaskableGraphic::UpdateClipParent()
    {
        Ref<RectMask2D> newParent = m_Maskable && IsActive() ? MaskUtilities::GetRectMaskForClippable(this) : nullptr;
        // A null newParent compares unequal to the live m_ParentMask, so the IsActive call after
        // it is not reached with null.
        if (m_ParentMask && (!KolviEngine::Object::op_Equality(newParent, m_ParentMask) || !newParent->IsActive()))
        {
            m_ParentMask->RemoveClippable(this);
            // The old mask no longer updates this graphic. Without this reset, one that it had
            // culled would stay hidden.
            UpdateCull(false);
        }
        // Runs for an unchanged parent too, so AddClippable has to accept a clippable it already
        // holds.
        if (newParent && newParent->IsActive())
            newParent->AddClippable(this);
        m_ParentMask = newParent;
    }

    void MaskableGraphic::RecalculateMasking()
    {
        // The material is given back at once, while the new depth is found on the next
        // GetModifiedMaterial.
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = nullptr;
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }

    void MaskableGraphic::OnEnable()
    {
        Graphic::OnEnable();
        m_ShouldRecalculateStencil = true;
        UpdateClipParent();
        SetMaterialDirty();
        // GetStencilDepth counts a mask only while its graphic is active, so enabling this graphic
        // can change the depth of the maskables below it.
        if (GetComponent<Mask>())
            MaskUtilities::NotifyStencilStateChanged(this);
    }

    void MaskableGraphic::OnDisable()
    {
        Graphic::OnDisable();
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
        UpdateClipParent();
        // A disabled graphic keeps no stencil material; GetModifiedMaterial obtains a new one when
        // needed.
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = nullptr;
        if (GetComponent<Mask>())
            MaskUtilities::NotifyStencilStateChanged(this);
    }

    void MaskableGraphic::OnTransformParentChanged()
    {
        Graphic::OnTransformParentChanged();
        // An inactive graphic can skip this, since OnEnable does the same three steps later.
        if (!get_isActiveAndEnabled())
            return;
        m_ShouldRecalculateStencil = true;
        UpdateClipParent();
        SetMaterialDirty();
    }

    // A canvas change can alter both the transform where stencil counting stops and whether a
    // rectangular mask is cut off, so both paths are refreshed.
    void MaskableGraphic::OnCanvasHierarchyChanged()
    {
        Graphic::OnCanvasHierarchyChanged();
        if (!get_isActiveAndEnabled())
            return;
        m_ShouldRecalculateStencil = true;
        UpdateClipParent();
        SetMaterialDirty();
    }
} // namespace KolviEngine::UI
