#pragma once
// StrokeRenderer: one stroke on the canvas (the stroke prefab's behaviour). It keeps the
// finger's world points, drops those closer than `minDistance` to the last one, and writes the
// Bezier-smoothed path through them (studio::StrokeLine: the window samples, then the last
// point) into the line renderer beside it, so what the line shows is what a capture bakes into
// the frame. A stroke of a dripping tool spawns at most one drip every 0.25 s of engine time from its newest point.
//
// StrokeDrip: the drip prefab's behaviour: a two-point line whose moving end and width ease
// toward their targets every frame, a child of its stroke and gone with it.
//
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"

namespace KolviEngine
{
    class AnimationCurve;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class StrokeRenderer : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StrokeRenderer, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every StrokeRenderer works with (null: it went).
        static void Attach(StudioContext* studio);
        Ref<KolviEngine::Material> material;
        KolviEngine::Color colour = KolviEngine::Color(0, 0, 1, 1);
        Ref<KolviEngine::LineRenderer> line;
        // Set by the prefab; a stroke made without it draws nothing.
        Ref<KolviEngine::Object> prefabLink;
        float startWidth = 0.2f, endWidth = 0.2f;
        float minDistance = 0;
        int32_t sortingOrder = 0;
        bool smooth = true;
        bool drip = false;
        Ref<xk::List<KolviEngine::Vector3>> points;
        float lastDripTime = 0;
        Ref<xk::List<KolviEngine::Vector3>> smoothedPoints;

        void ctor();
        void Awake();
        void Start();
        void SetUpLine();
        void AddPoint(float x, float y, float z);
        void SetMaterial(Ref<KolviEngine::Material> value);
        void SetWidth(float start, float end);
        void SetColor(KolviEngine::Color value);
        void SetSortingOrder(int32_t value);
        void RebuildSmoothed();
        void ApplyPositions(Ref<xk::List<KolviEngine::Vector3>> positions);
        void DripAt(KolviEngine::Vector3 p);
        // Spaces the keys of `curve` evenly over 0..1 (no screen calls it).
        static void SpaceKeysEvenly(Ref<KolviEngine::AnimationCurve> curve);
    };

    class StrokeDrip : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StrokeDrip, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::LineRenderer> line;
        bool running = false;
        float startWidth = 0, endWidth = 0, targetEndWidth = 0;
        float widthRate = 0, moveRate = 0;
        KolviEngine::Vector3 start, end, target;

        void Awake();
        void Update();
        void SetWidths(float first, float targetEnd);
        void SetPath(KolviEngine::Vector3 from, KolviEngine::Vector3 to);
        Ref<xk::List<KolviEngine::Vector3>> GetPath();
        void SetMoveRate(float value) { moveRate = value; }
        void SetWidthRate(float value) { widthRate = value; }
        void SetMaterial(Ref<KolviEngine::Material> value);
        Ref<KolviEngine::LineRenderer> get_line() { return line; }
        void Begin();
    };
} // namespace studio
