#pragma once
// KolviEngine.Renderer and KolviEngine.MeshRenderer: the managed wrappers of the engine's
// renderer components. A renderer can be switched on and off, reports whether some camera
// sees it, gives its world bounds, and carries its shadow settings, its sorting layer and
// order and its materials: `material` is the renderer's own instance of its first material
// (made on first read), `sharedMaterial` the first material itself. Main thread.

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Component.h"
#include "xk/array.h"

namespace KolviEngine
{
    class Material;

    class Renderer : public Component
    {
        XK_CLASS(Renderer, Component)
      public:
        bool get_enabled();
        void set_enabled(bool value);
        bool get_isVisible();
        Bounds get_bounds();
        int32_t get_shadowCastingMode();
        void set_shadowCastingMode(int32_t value);
        bool get_receiveShadows();
        void set_receiveShadows(bool value);
        int32_t get_sortingLayerID();
        void set_sortingLayerID(int32_t value);
        int32_t get_sortingOrder();
        void set_sortingOrder(int32_t value);
        Ref<Material> get_material();
        void set_material(Ref<Material> value);
        Ref<Material> get_sharedMaterial();
        void set_sharedMaterial(Ref<Material> value);
        Ref<xk::Array<Ref<Material>>> get_materials();

        Ref<Material> GetMaterial();
        Ref<Material> GetSharedMaterial();
        void SetMaterial(Ref<Material> material);
        Ref<xk::Array<Ref<Material>>> GetMaterialArray();
    };

    class MeshRenderer : public Renderer
    {
        XK_CLASS(MeshRenderer, Renderer)
      public:
        // The engine looks this up by name to keep the class in a stripped build.
        void DontStripMeshRenderer() {}
    };
} // namespace KolviEngine
