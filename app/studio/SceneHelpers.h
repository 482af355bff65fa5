#pragma once
// Small helpers that scenes attach to objects (their arithmetic is app/SceneHelpers.h's):
//   - CameraZoom steps the main camera's orthographic size and the framed object towards a
//     point, within limits; CurveSmoother writes a quadratic smoothing pass into a line;
//   - SplineLine rebuilds its line through the SplineHandle objects below it, along per-axis
//     curves sampled at a fixed spacing (CurvePath), at start and whenever a handle is away
//     from where the last comparison expects it (every refresh, as the comparison keeps zeros);
//   - TouchDragMover moves its object with the first finger's drag;
//   - DragObject follows the pointer that pressed it, at its own depth; FaceCamera turns its
//     object towards the main camera every frame.
// No studio screen uses them; the helpers bundle shows each one.
// Main thread only.

#include "KolviEngine/Color.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"

namespace studio
{
    using xk::Ref;

    class CameraZoom : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CameraZoom, KolviEngine::MonoBehaviour)
      public:
        KolviEngine::Vector3 homePosition;
        float minSize = 1.0f, maxSize = 10.0f;

        void Start();
        // One step of `amount` towards `point`; an amount of 0 does nothing. Without a main
        // camera, a null-reference error.
        void ZoomTowards(KolviEngine::Vector3 point, float amount);
        void ZoomStep(KolviEngine::Vector3 point, float amount) { ZoomTowards(point, amount); }
    };

    class CurveSmoother : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CurveSmoother, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<CurveSmoother> instance;

        void Awake();
        void OnDestroy();
        // Smooths `points` in place and gives them all to `line`.
        void SmoothInto(Ref<xk::List<KolviEngine::Vector3>> points, Ref<KolviEngine::LineRenderer> line);
    };

    class SplineHandle : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SplineHandle, KolviEngine::MonoBehaviour)
      public:
        bool showGizmo = true;
        float radius = 0.1f;
        KolviEngine::Color gizmoColour = KolviEngine::Color(1, 0, 0, 0.5f);

        void OnDrawGizmos();
        // Runs the parent line's refresh (every frame: a moved handle shows at once).
        void RefreshParent();
        void Update() { RefreshParent(); }
    };

    class SplineLine : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SplineLine, KolviEngine::MonoBehaviour)
      public:
        float spacing = 0.15f;
        float width = 0.1f;
        bool showHandles = true;
        float handleRadius = 0.1f;
        KolviEngine::Color handleColour = KolviEngine::Color(1, 0, 0, 0.5f);
        Ref<xk::Array<Ref<SplineHandle>>> handles;
        Ref<xk::Array<KolviEngine::Vector3>> positions;
        Ref<xk::Array<KolviEngine::Vector3>> previousPositions;

        void Start();
        void OnValidate();
        void CollectHandles();
        void RebuildIfMoved();
        void PushHandleSettings();
    };

    class CurvePath : public System::Object
    {
        XK_CLASS(CurvePath, System::Object)
      public:
        static Ref<xk::Array<KolviEngine::Vector3>> Build3D(Ref<xk::Array<KolviEngine::Vector3>> points, float spacing);
        static Ref<xk::List<KolviEngine::Vector2>> Build2D(Ref<xk::List<KolviEngine::Vector2>> points, float spacing);
    };

    class TouchDragMover : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TouchDragMover, KolviEngine::MonoBehaviour)
      public:
        float speed = 30.0f;

        void Update();
        // The first touch's movement in pixels since the last frame while it moves; else zero.
        static KolviEngine::Vector2 ReadTouchDelta();
        // The input settings' "Horizontal" and "Vertical" axes.
        static KolviEngine::Vector2 ReadAxes();
    };

    class DragObject : public KolviEngine::MonoBehaviour,
                       public KolviEngine::EventSystems::IPointerDownHandler,
                       public KolviEngine::EventSystems::IDragHandler
    {
        XK_CLASS(DragObject, KolviEngine::MonoBehaviour)
      public:
        KolviEngine::Vector3 screenPoint;
        KolviEngine::Vector3 grabOffset;

        // The pointer pressed the object (the event system's pointer or the legacy mouse
        // messages): where the object sits on the screen and where it was grabbed.
        void OnPointerDown(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnMouseDown();
        void OnMouseDrag();
        void Grab(KolviEngine::Vector2 pointer);
        void DragTo(KolviEngine::Vector2 pointer);
    };

    class FaceCamera : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FaceCamera, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> target;

        void Start();
        void Update();
    };
} // namespace studio

namespace studio
{
    // The helpers bundle's probe: it runs the zoom step and the smoothing pass once the scene
    // has started, and reports what the helpers did ("[Helpers] ..." lines): the spline's
    // position count, the zoom, the smoothed line, the facing direction, and where the touch
    // mover and the dragged object are whenever a touch ends.
    class SceneHelpersProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SceneHelpersProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<CameraZoom> zoom;
        Ref<KolviEngine::LineRenderer> spline;
        Ref<KolviEngine::LineRenderer> smoothed;
        Ref<KolviEngine::Transform> mover;
        Ref<KolviEngine::Transform> dragged;
        Ref<KolviEngine::Transform> facer;
        int32_t frame = 0;
        bool touching = false;

        void Update();
    };
} // namespace studio
