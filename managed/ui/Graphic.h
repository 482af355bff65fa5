#pragma once
// KolviEngine.UI.Graphic: the base of everything the UI draws. A graphic owns no mesh:
// when its appearance changes it marks its vertices, material or layout dirty and queues
// itself in the canvas update registry; in the graphic phase it rebuilds its geometry into
// the one shared vertex helper, lets the mesh modifiers of its game object change it,
// copies it into the shared work mesh and hands that, its material (after the material
// modifiers) and its texture to its canvas renderer. It answers raycasts through the
// raycast filters above it, snaps rectangles to pixels and cross-fades its renderer's
// colour. Dirtying happens only while the graphic is active; a culled graphic keeps its
// flags until it is unculled. Main thread; geometry generation is not reentrant.

#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/Events/KolviAction.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Texture.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/ColorTween.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/GraphicInterfaces.h"
#include "ui/TweenRunner.h"

namespace KolviEngine::UI
{
    class Graphic : public EventSystems::UIBehaviour, public ICanvasElement
    {
        XK_CLASS(Graphic, EventSystems::UIBehaviour)
      public:
        Ref<Material> m_Material;
        Color m_Color = Color::get_white();
        bool m_SkipLayoutUpdate;
        bool m_SkipMaterialUpdate;
        bool m_RaycastTarget = true;
        Ref<RectTransform> m_RectTransform;
        Ref<CanvasRenderer> m_CanvasRenderer;
        Ref<Canvas> m_Canvas;
        bool m_VertsDirty;
        bool m_MaterialDirty;
        Ref<Events::KolviAction> m_OnDirtyLayoutCallback;
        Ref<Events::KolviAction> m_OnDirtyVertsCallback;
        Ref<Events::KolviAction> m_OnDirtyMaterialCallback;
        Ref<Mesh> m_CachedMesh;
        Ref<CoroutineTween::TweenRunner<CoroutineTween::ColorTween>> m_ColorTweenRunner;
        bool useLegacyMeshGeneration_;

        static inline constinit Ref<Material> s_DefaultUI;
        static inline constinit Ref<Texture2D> s_WhiteTexture;
        static inline constinit Ref<Mesh> s_Mesh;
        static inline constinit Ref<VertexHelper> s_VertexHelper;

        void ctor();

        static Ref<Material> get_defaultGraphicMaterial();
        virtual Color get_color() { return m_Color; }
        virtual void set_color(Color value);
        virtual bool get_raycastTarget() { return m_RaycastTarget; }
        virtual void set_raycastTarget(bool value) { m_RaycastTarget = value; }
        bool get_useLegacyMeshGeneration() { return useLegacyMeshGeneration_; }
        void set_useLegacyMeshGeneration(bool value) { useLegacyMeshGeneration_ = value; }
        int32_t get_depth() { return get_canvasRenderer()->get_absoluteDepth(); }
        Ref<RectTransform> get_rectTransform();
        Ref<Canvas> get_canvas();
        Ref<CanvasRenderer> get_canvasRenderer();
        virtual Ref<Material> get_defaultMaterial() { return get_defaultGraphicMaterial(); }
        virtual Ref<Material> get_material();
        virtual void set_material(Ref<Material> value);
        virtual Ref<Material> get_materialForRendering();
        virtual Ref<Texture> get_mainTexture() { return s_WhiteTexture; }

        virtual void SetAllDirty();
        virtual void SetLayoutDirty();
        virtual void SetVerticesDirty();
        virtual void SetMaterialDirty();
        void RegisterDirtyLayoutCallback(Ref<Events::KolviAction> action);
        void UnregisterDirtyLayoutCallback(Ref<Events::KolviAction> action);
        void RegisterDirtyVerticesCallback(Ref<Events::KolviAction> action);
        void UnregisterDirtyVerticesCallback(Ref<Events::KolviAction> action);
        void RegisterDirtyMaterialCallback(Ref<Events::KolviAction> action);
        void UnregisterDirtyMaterialCallback(Ref<Events::KolviAction> action);
        virtual void OnCullingChanged();

        // ICanvasElement
        void Rebuild(CanvasUpdate update) override;
        void LayoutComplete() override {}
        void GraphicUpdateComplete() override {}
        Ref<Transform> get_transform() override { return Component::get_transform(); }
        bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }

        virtual void UpdateMaterial();
        virtual void UpdateGeometry();
        virtual void OnFillVBO(Ref<xk::List<UIVertex>>) {}
        virtual void OnPopulateMesh(Ref<Mesh> m);
        virtual void OnPopulateMesh(Ref<VertexHelper> vh);
        virtual void SetNativeSize() {}
        virtual bool Raycast(Vector2 sp, Ref<Camera> eventCamera);
        Vector2 PixelAdjustPoint(Vector2 point);
        Rect GetPixelAdjustedRect();
        virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
        virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha,
                                    bool useRGB);
        virtual void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

        static Ref<Mesh> get_workerMesh();
        static Ref<VertexHelper> SharedVertexHelper();

        void OnRectTransformDimensionsChange() override;
        void OnBeforeTransformParentChanged() override;
        void OnTransformParentChanged() override;
        void OnEnable() override;
        void OnDisable() override;
        void OnDestroy() override;
        void OnCanvasHierarchyChanged() override;
        void OnDidApplyAnimationProperties() override;

      protected:
        void CacheCanvas();
        void SetCanvasRendererColor(Color color) { get_canvasRenderer()->SetColor(color); }

      private:
        void DoMeshGeneration();
        void DoLegacyMeshGeneration();
    };
} // namespace KolviEngine::UI
