#pragma once
// StrokeField: a drawing of many strokes, as a studio frame holds them. On Start it makes
// `count` strokes of `points` points each (game objects with a LineRenderer of the baked
// material, width `width`, colour `color`), zig-zagging across the view of an orthographic
// camera of half-height `orthographicSize` at the origin, one band of the view each, and
// logs one line:
//   [StrokeField] strokes=<count> points=<points>

#include "KolviEngine/Color.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"

namespace TestBundle
{
    using xk::Ref;

    class StrokeField : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StrokeField, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Material> material;
        KolviEngine::Color color;
        float width = 0.1f;
        float orthographicSize = 5.0f;
        int32_t count = 100;
        int32_t points = 100;
        void Start();
    };
} // namespace TestBundle
