#pragma once
// Keeping the studio's cameras and panels inside the screen's safe area (the part that rounded
// corners, a notch or the home indicator leave free, as KolviEngine.Screen's safeArea reports
// it in pixels):
//   - CameraSafeArea sets its camera's normalised viewport rectangle to the safe area;
//   - SafeAreaPanel sets its rect transform's anchors to the safe area and gives the canvas on
//     its object, when it has one, a sorting order;
//   - SafeAreaController refits either the panels below it (mode 0) or every camera fitter of
//     the loaded scenes (mode 1) at the callbacks its trigger bits name: 2 wake, 4 start,
//     8 enable, 16 a change of its rect transform's size (the screen's size changed), 32 every
//     frame (a safe area that changes while the scene runs). Bit 1 is never consulted.
//   - CameraFollowsUiScale gives its camera the orthographic size that scales the world as a
//     canvas scaler scales the UI, so a world-space picture keeps its place between the UI's
//     controls on a screen of another shape; it refits when the screen's size changes.
// The arithmetic is app/SafeArea.h's. A screen of no size fits nothing.
// Main thread only.

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rect.h"

namespace KolviEngine
{
    class Canvas;
    namespace UI
    {
        class CanvasScaler;
    }
} // namespace KolviEngine

namespace studio
{
    using xk::Ref;

    class CameraSafeArea : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CameraSafeArea, KolviEngine::MonoBehaviour)
      public:
        bool useSafeArea = true;
        // The base rectangle is the whole screen; otherwise the camera's current rectangle.
        bool fullBase = true;
        Ref<KolviEngine::Camera> targetCamera;

        void Awake();
        KolviEngine::Rect CurrentRect();
        KolviEngine::Rect SafeRect();
        void Apply();
    };

    class CameraFollowsUiScale : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CameraFollowsUiScale, KolviEngine::MonoBehaviour)
      public:
        // The orthographic size at the scaler's reference resolution.
        float referenceSize = 5.4f;
        Ref<KolviEngine::UI::CanvasScaler> scaler;
        Ref<KolviEngine::Camera> targetCamera;
        int32_t fittedWidth = 0, fittedHeight = 0;

        void Start();
        void Update();
        void Apply();
    };

    class SafeAreaPanel : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SafeAreaPanel, KolviEngine::MonoBehaviour)
      public:
        bool fitToSafeArea = true;
        int32_t sortingOffset = 0;

        void Apply(int32_t baseSortingOrder);
    };

    enum class SafeAreaMode : int32_t
    {
        Panels = 0,
        Cameras = 1,
    };

    // The controller's trigger bits.
    enum class SafeAreaTrigger : uint32_t
    {
        Wake = 2,
        Start = 4,
        Enable = 8,
        Resize = 16,
        EveryFrame = 32,
    };

    class SafeAreaController : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SafeAreaController, KolviEngine::MonoBehaviour)
      public:
        // SafeAreaMode's values; any other value fits nothing.
        int32_t mode = 0;
        int32_t triggers = 2;
        Ref<KolviEngine::Canvas> canvas;

        void Awake();
        void Start();
        void OnEnable();
        void OnRectTransformDimensionsChange();
        void Update();

        void FitChildren();
        static void FitCameras();
        void Refresh();
        bool HasTrigger(SafeAreaTrigger bit);
    };
} // namespace studio
