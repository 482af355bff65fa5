#include "ui/Mask.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/RectTransformUtility.h"
#include "ui/ClassTables.h"
#include "ui/MaskUtilities.h"
#include "ui/StencilMaterial.h"

using KolviEngine::UI::Mask;

// clang-format off
XK_BEGIN_CLASS(Mask, "KolviEngine.UI.dll", "KolviEngine.UI", "Mask", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Mask"_s, 13), KOLVI_UI_SINGLE, KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::ICanvasRaycastFilter)
    XK_IMPLEMENTS(KolviEngine::UI::IMaterialModifier)
    XK_FIELD(m_RectTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ShowMaskGraphic, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Graphic, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_MaskMaterial, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_UnmaskMaterial, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_showMaskGraphic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_showMaskGraphic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_graphic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(MaskEnabled, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(IsRaycastLocationValid, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetModifiedMaterial, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    Ref<RectTransform> Mask::get_rectTransform()
    {
        if (!m_RectTransform.raw())
            m_RectTransform = GetComponent<RectTransform>();
        return m_RectTransform;
    }

    Ref<Graphic> Mask::get_graphic()
    {
        if (!m_Graphic.raw())
            m_Graphic = GetComponent<Graphic>();
        return m_Graphic;
    }

    void Mask::set_showMaskGraphic(bool value)
    {
        if (m_ShowMaskGraphic == value)
            return;
        m_ShowMaskGraphic = value;
        if (get_graphic())
            get_graphic()->SetMaterialDirty();
    }

    void Mask::OnEnable()
    {
        UIBehaviour::OnEnable();
        if (get_graphic())
        {
            get_graphic()->get_canvasRenderer()->set_hasPopInstruction(true);
            get_graphic()->SetMaterialDirty();
        }
        MaskUtilities::NotifyStencilStateChanged(this);
    }

    void Mask::OnDisable()
    {
        UIBehaviour::OnDisable();
        if (get_graphic())
        {
            get_graphic()->SetMaterialDirty();
            get_graphic()->get_canvasRenderer()->set_hasPopInstruction(false);
            get_graphic()->get_canvasRenderer()->set_popMaterialCount(0);
        }
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = nullptr;
        StencilMaterial::Remove(m_UnmaskMaterial);
        m_UnmaskMaterial = nullptr;
        MaskUtilities::NotifyStencilStateChanged(this);
    }

    bool Mask::IsRaycastLocationValid(Vector2 sp, Ref<Camera> eventCamera)
    {
        if (!get_isActiveAndEnabled())
            return true;
        return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
    }

    Ref<Material> Mask::GetModifiedMaterial(Ref<Material> baseMaterial)
    {
        if (!MaskEnabled())
            return baseMaterial;
        Ref<Transform> rootSortCanvas = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
        int32_t stencilDepth = MaskUtilities::GetStencilDepth(get_transform(), rootSortCanvas);
        if (stencilDepth >= 8)
        {
            Debug::LogWarning(u"Attempting to use a stencil mask with depth > 8"_s, get_gameObject());
            return baseMaterial;
        }
        int32_t desiredStencilBit = 1 << stencilDepth;
        ColorWriteMask colour = m_ShowMaskGraphic ? ColorWriteMask::All : ColorWriteMask(0);
        Ref<CanvasRenderer> renderer = get_graphic()->get_canvasRenderer();
        // The new references are taken before the old ones go, so an unchanged setting
        // never drops an entry to zero in between.
        if (desiredStencilBit == 1)
        {
            Ref<Material> maskMaterial =
                StencilMaterial::Add(baseMaterial, 1, StencilOp::Replace, CompareFunction::Always, colour);
            StencilMaterial::Remove(m_MaskMaterial);
            m_MaskMaterial = maskMaterial;
            Ref<Material> unmaskMaterial =
                StencilMaterial::Add(baseMaterial, 1, StencilOp::Zero, CompareFunction::Always, ColorWriteMask(0));
            StencilMaterial::Remove(m_UnmaskMaterial);
            m_UnmaskMaterial = unmaskMaterial;
            renderer->set_popMaterialCount(1);
            renderer->SetPopMaterial(m_UnmaskMaterial, 0);
            return m_MaskMaterial;
        }
        Ref<Material> maskMaterial2 = StencilMaterial::Add(
            baseMaterial, desiredStencilBit | (desiredStencilBit - 1), StencilOp::Replace, CompareFunction::Equal,
            colour, desiredStencilBit - 1, desiredStencilBit | (desiredStencilBit - 1));
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = maskMaterial2;
        renderer->set_hasPopInstruction(true);
        Ref<Material> unmaskMaterial2 =
            StencilMaterial::Add(baseMaterial, desiredStencilBit - 1, StencilOp::Replace, CompareFunction::Equal,
                                 ColorWriteMask(0), desiredStencilBit - 1, desiredStencilBit | (desiredStencilBit - 1));
        StencilMaterial::Remove(m_UnmaskMaterial);
        m_UnmaskMaterial = unmaskMaterial2;
        renderer->set_popMaterialCount(1);
        renderer->SetPopMaterial(m_UnmaskMaterial, 0);
        return m_MaskMaterial;
    }
} // namespace KolviEngine::UI
