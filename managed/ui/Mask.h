#pragma once
// KolviEngine.UI.Mask: makes the graphic on its own object write its shape into the
// stencil buffer (its colour too unless showMaskGraphic is off), so that the maskable
// graphics below draw only inside it; after them the canvas renderer draws the graphic
// once more with a pop material that takes the value out again. Masks nest up to eight
// levels; a deeper one warns and draws with its base material. Main thread.

#include "KolviEngine/ICanvasRaycastFilter.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/Graphic.h"

namespace KolviEngine::UI
{
    class Mask : public EventSystems::UIBehaviour, public ICanvasRaycastFilter, public IMaterialModifier
    {
        XK_CLASS(Mask, EventSystems::UIBehaviour)
      public:
        Ref<RectTransform> m_RectTransform;
        bool m_ShowMaskGraphic = true;
        Ref<Graphic> m_Graphic;
        Ref<Material> m_MaskMaterial;
        Ref<Material> m_UnmaskMaterial;

        Ref<RectTransform> get_rectTransform();
        bool get_showMaskGraphic() { return m_ShowMaskGraphic; }
        void set_showMaskGraphic(bool value);
        Ref<Graphic> get_graphic();
        virtual bool MaskEnabled() { return IsActive() && get_graphic(); }

        void OnEnable() override;
        void OnDisable() override;
        bool IsRaycastLocationValid(Vector2 sp, Ref<Camera> eventCamera) override;
        Ref<Material> GetModifiedMaterial(Ref<Material> baseMaterial) override;
    };
} // namespace KolviEngine::UI
