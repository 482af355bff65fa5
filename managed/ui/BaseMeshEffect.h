#pragma once
// KolviEngine.UI.BaseMeshEffect and its effects: components beside a graphic that rewrite
// the graphic's vertices after it built them (the graphic calls every IMeshModifier on its
// object in component order). Shadow adds an offset copy of every vertex below it, Outline
// four of them, PositionAsUV1 copies each position into the second UV channel. Switching an
// effect on or off, animating it or changing a setting dirties the graphic's vertices.
// The obsolete vertex-list effect base and interface are kept for old scenes; nothing calls
// them. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/UIVertex.h"
#include "KolviEngine/Vector2.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/GraphicInterfaces.h"

namespace KolviEngine::UI
{
    class Graphic;

    class BaseMeshEffect : public EventSystems::UIBehaviour, public IMeshModifier
    {
        XK_CLASS(BaseMeshEffect, EventSystems::UIBehaviour)
      public:
        Ref<Graphic> m_Graphic;

        void ctor() { UIBehaviour::ctor(); }
        // The graphic on this object, looked up while none (or a destroyed one) is cached.
        Ref<Graphic> get_graphic();
        // The obsolete path: the mesh goes through a vertex helper and back.
        void ModifyMesh(Ref<Mesh> mesh) override;
        void ModifyMesh(Ref<VertexHelper> vh) override = 0;

        void OnEnable() override { DirtyGraphic(); }
        void OnDisable() override { DirtyGraphic(); }
        void OnDidApplyAnimationProperties() override { DirtyGraphic(); }

      protected:
        void DirtyGraphic();
    };

    class Shadow : public BaseMeshEffect
    {
        XK_CLASS(Shadow, BaseMeshEffect)
      public:
        static constexpr float kMaxEffectDistance = 600.0f;

        Color m_EffectColor;
        Vector2 m_EffectDistance;
        bool m_UseGraphicAlpha;

        void ctor();
        Color get_effectColor() { return m_EffectColor; }
        void set_effectColor(Color value);
        // Each component is kept within +-600; a value (approximately) equal to the current
        // one changes nothing.
        Vector2 get_effectDistance() { return m_EffectDistance; }
        void set_effectDistance(Vector2 value);
        bool get_useGraphicAlpha() { return m_UseGraphicAlpha; }
        void set_useGraphicAlpha(bool value);

        // Positions start..end-1 become the shadow copies (moved by (x, y), in `color`); the
        // unchanged vertices are appended, so they draw above their shadow.
        void ApplyShadowZeroAlloc(Ref<xk::List<UIVertex>> verts, Color32 color, int32_t start, int32_t end, float x,
                                  float y);
        void ApplyShadow(Ref<xk::List<UIVertex>> verts, Color32 color, int32_t start, int32_t end, float x, float y)
        {
            ApplyShadowZeroAlloc(verts, color, start, end, x, y);
        }
        void ModifyMesh(Ref<Mesh> mesh) override { BaseMeshEffect::ModifyMesh(mesh); }
        void ModifyMesh(Ref<VertexHelper> vh) override;
    };

    class Outline : public Shadow
    {
        XK_CLASS(Outline, Shadow)
      public:
        void ctor() { Shadow::ctor(); }
        void ModifyMesh(Ref<Mesh> mesh) override { BaseMeshEffect::ModifyMesh(mesh); }
        void ModifyMesh(Ref<VertexHelper> vh) override;
    };

    class PositionAsUV1 : public BaseMeshEffect
    {
        XK_CLASS(PositionAsUV1, BaseMeshEffect)
      public:
        void ctor() { BaseMeshEffect::ctor(); }
        void ModifyMesh(Ref<Mesh> mesh) override { BaseMeshEffect::ModifyMesh(mesh); }
        // Runs also while the component is disabled.
        void ModifyMesh(Ref<VertexHelper> vh) override;
    };

    class BaseVertexEffect : public System::Object
    {
        XK_CLASS(BaseVertexEffect, System::Object)
      public:
        void ctor() {}
        virtual void ModifyVertices(Ref<xk::List<UIVertex>> vertices) = 0;
    };

    class IVertexModifier
    {
        XK_INTERFACE(IVertexModifier)
      public:
        virtual void ModifyVertices(Ref<xk::List<UIVertex>> verts) = 0;
    };
} // namespace KolviEngine::UI
