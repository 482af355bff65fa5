#pragma once
// KolviEngine.Renderer and KolviEngine.MeshRenderer: the managed wrappers of the engine's
// renderer components. A renderer can be switched on and off, reports whether some camera
// sees it, gives its world bounds, and carries its shadow settings and its sorting layer
// and order. Main thread.

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Component.h"

namespace KolviEngine
{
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
    };

    class MeshRenderer : public Renderer
    {
        XK_CLASS(MeshRenderer, Renderer)
    };
} // namespace KolviEngine
