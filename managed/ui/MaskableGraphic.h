#pragma once
// KolviEngine.UI.MaskableGraphic: the base of every drawable graphic that stencil masks
// and rectangular masks apply to. Below n enabled masks it draws with a shared stencil
// test material that passes only where the n lowest stencil bits are set (recomputed
// lazily after a hierarchy or masking change); it registers with the nearest applicable
// rectangular mask, which sets its clip rectangle and culls it when it lies wholly
// outside. Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/Graphic.h"
#include "ui/MaskInterfaces.h"

namespace KolviEngine::UI
{
    class RectMask2D;

    class MaskableGraphic : public Graphic, public IClippable, public IMaskable, public IMaterialModifier
    {
        XK_CLASS(MaskableGraphic, Graphic)
      public:
        class CullStateChangedEvent : public Events::KolviEvent1<bool>
        {
            XK_CLASS(CullStateChangedEvent, Events::KolviEvent1<bool>)
        };

        bool m_ShouldRecalculateStencil = true;
        Ref<Material> m_MaskMaterial;
        Ref<RectMask2D> m_ParentMask;
        bool m_Maskable = true;
        Ref<CullStateChangedEvent> m_OnCullStateChanged;
        int32_t m_StencilValue;
        Ref<xk::Array<Vector3>> m_Corners;

        void ctor();

        Ref<CullStateChangedEvent> get_onCullStateChanged() { return m_OnCullStateChanged; }
        void set_onCullStateChanged(Ref<CullStateChangedEvent> value) { m_OnCullStateChanged = value; }
        bool get_maskable() { return m_Maskable; }
        void set_maskable(bool value);

        Ref<Material> GetModifiedMaterial(Ref<Material> baseMaterial) override;
        void Cull(Rect clipRect, bool validRect) override;
        void SetClipRect(Rect clipRect, bool validRect) override;
        void RecalculateClipping() override { UpdateClipParent(); }
        void RecalculateMasking() override;
        Ref<GameObject> get_gameObject() override { return Component::get_gameObject(); }
        Ref<RectTransform> get_rectTransform() override { return Graphic::get_rectTransform(); }

        void OnEnable() override;
        void OnDisable() override;
        void OnTransformParentChanged() override;
        void OnCanvasHierarchyChanged() override;

      protected:
        // The rect transform's bounds in the root canvas's space (x and y).
        Rect get_rootCanvasRect();
        void UpdateCull(bool cull);
        void UpdateClipParent();
    };
} // namespace KolviEngine::UI
