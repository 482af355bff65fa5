#pragma once
// Demonstrations of the line-drawing kit (LineKit.h) that scenes carry:
// - start-time lines: RandomHeightLineDemo (a line across the screen at two random heights),
//   CornerToCornerLineDemo (a one-pixel white line from the bottom-left to the top-right
//   pixel), FourPointBezierDemo (a curve through two anchors and their controls),
//   WireCubeOnObjectDemo (the unit wire cube drawn through its object every frame);
// - ShapeLibrary (the wire cube and a wire sphere, filled at wake-up) and ShapeLibraryLine (a
//   green shape of the library on its object);
// - ArcGaugeDemo: a ring and, inside it, a three-quarter arc whose red part follows a value
//   wandering between random targets, shown as a label in the middle of the screen.
// Each logs "[LineDemo] <name> drawn" once its line is first drawn, for the end-to-end test.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Vector2.h"
#include "app/auxiliary/linedemos/LineKit.h"

namespace LineDemos
{
    using xk::Ref;

    class RandomHeightLineDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RandomHeightLineDemo, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };

    class CornerToCornerLineDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CornerToCornerLineDemo, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };

    class FourPointBezierDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FourPointBezierDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Array<KolviEngine::Vector2>> curvePoints;
        int32_t segments = 50;
        void Start();
    };

    class WireCubeOnObjectDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WireCubeOnObjectDemo, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };

    // The unit wire cube, 3 pixels wide, on its object; before attaching it switches every
    // attached line (all of them, shared) to being redrawn in the scene.
    class WireCubeInSceneDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WireCubeInSceneDemo, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };

    // The points of a points asset (LinePoints.h: raw x, y, z floats) as pairs on its object.
    class PointsAssetOnObjectDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PointsAssetOnObjectDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::TextAsset> pointsAsset;
        void Start();
    };

    class ShapeLibrary : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ShapeLibrary, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> lineTexture;
        float lineWidth = 1.0f;
        Ref<xk::List<Ref<xk::List<KolviEngine::Vector3>>>> shapes;
        static inline constinit Ref<ShapeLibrary> instance;
        void Awake();
        void FillTable();
    };

    class ShapeLibraryLine : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ShapeLibraryLine, KolviEngine::MonoBehaviour)
      public:
        int32_t shapeIndex = 0;
        void Start();
    };

    class ArcGaugeDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ArcGaugeDemo, KolviEngine::MonoBehaviour)
      public:
        float fillSpeed = 0.25f;
        int32_t ringWidth = 25;
        float radius = 60.0f;
        int32_t arcSegments = 200;
        Ref<LineKit::Line> arc;
        KolviEngine::Vector2 centre;
        float value = 0;
        float target = 0;
        void Start();
        void Update();
        void OnGUI();
        void NewTarget();
    };

    // A finger's stroke as a screen line whose width follows the touch's pressure (x 20): each
    // touch that begins starts a new line; earlier strokes stay.
    class TouchSketchDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TouchSketchDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> strokeTexture;
        int32_t pointLimit = 5000;
        float strokeWidth = 4;
        int32_t minMovePixels = 2;
        bool capsOn = false;
        Ref<KolviEngine::Texture> capBodyTexture;
        Ref<KolviEngine::Texture> capTexture;
        float capStrokeWidth = 20;
        Ref<LineKit::Line> stroke;
        KolviEngine::Vector2 lastSample;
        int32_t minMoveSquared = 0;
        bool drawingAllowed = false;
        Ref<KolviEngine::Texture> activeTexture;
        float activeWidth = 4;
        int32_t strokes = 0;
        void Start();
        void Update();

      private:
        void NewStroke();
    };

    // A curve through the scene's objects "Waypoint1", "Waypoint2", ... (up to the first
    // missing number), drawn once in the scene, or as dots on the overlay.
    class SplineThroughWaypointsDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SplineThroughWaypointsDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t segments = 250;
        bool closed = true;
        bool drawAsDots = false;
        void Start();
    };

    // A screen polyline built by clicks (the newest point follows the mouse), turned about the
    // screen's centre by the horizontal axis, with a panel that switches its mode, width and
    // corners, recolours it and starts over. Logs "[LineDemo] ClickPolyline points=<n>" after
    // each accepted click.
    class ClickPolylineDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ClickPolylineDemo, KolviEngine::MonoBehaviour)
      public:
        float turnSpeed = 90;
        float clickLimit = 500;
        Ref<LineKit::Line> polyline;
        bool limitReached = false;
        bool useStrip = true, previousStrip = true;
        bool useFilledCorners = false, previousFilled = false;
        bool useMergedCorners = false, previousMerged = false;
        bool useThickLine = false;
        bool clicksAllowed = true;
        void Start();
        void Update();
        void OnGUI();
        void StartOver();
    };

    // For the end-to-end test: the N key loads the bundle's next scene.
    class NextSceneKey : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(NextSceneKey, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> nextScene;
        void Update();
    };

    // The points of raw little-endian x, y, z floats, or null with the kit's error logged.
    Ref<xk::List<KolviEngine::Vector3>> WorldPointsFromBytes(Ref<xk::Array<uint8_t>> bytes);

    // The 24 points (12 edges, two points each) of the cube of side 1 centred on the origin.
    Ref<xk::List<KolviEngine::Vector3>> UnitWireCube();
    // The 176 points (88 edges) of the latitude and longitude sphere of radius 0.5.
    Ref<xk::List<KolviEngine::Vector3>> WireSphere();
} // namespace LineDemos
