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

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/Vector2.h"
#include "xk/iterator.h"
#include "app/auxiliary/linedemos/LineKit.h"

#include <string>

namespace LineDemos
{
    using xk::Ref;

    // The demonstrations' captions, names and log lines as script strings.
    inline Ref<System::String> DemoText(const std::string& text)
    {
        return xk::NewStringUtf8(text.c_str(), text.size());
    }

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

    // A textured line of pairs across the screen, from a random height in the lower half on
    // the left to a random height on the right.
    class TexturedRandomLineDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TexturedRandomLineDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> lineTexture;
        float lineWidth = 8;
        float textureRepeat = 1;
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

    // One strip through random world points around the object, coloured by a two-colour
    // gradient along its segments; buttons re-tint the ends and scatter the points again, a
    // slider sets the number of points the next scatter makes.
    class GradientScatterDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GradientScatterDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> lineTexture;
        Ref<KolviEngine::Material> lineMaterial;
        int32_t lineWidth = 14;
        KolviEngine::Color startColour{0, 1, 0, 1};
        KolviEngine::Color endColour{0, 0, 1, 1};
        int32_t pointCount = 350;
        Ref<LineKit::Line> line;
        Ref<xk::List<KolviEngine::Color32>> segmentColours;
        void Start();
        void Update();
        void OnGUI();
        void ScatterPoints(bool resize);
        void ApplyGradient();
        // Each of red, green and blue random: the dark channel in 0..0.25, the others in 0.5..1.
        static KolviEngine::Color RandomTint(KolviEngine::Color colour, int32_t darkChannel);
    };

    // The settings and stroke state both sketch demos share: each stroke is a line of its own,
    // textured with `strokeTexture` (or, with `capsOn`, `capBodyTexture` between caps of
    // `capTexture`), growing by a point when the finger or pointer moved more than each demo's
    // `minMovePixels`, until it holds `pointLimit` points.
    class SketchDemoBase : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SketchDemoBase, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> strokeTexture;
        int32_t pointLimit = 5000;
        float strokeWidth = 4;
        bool capsOn = false;
        Ref<KolviEngine::Texture> capBodyTexture;
        Ref<KolviEngine::Texture> capTexture;
        Ref<LineKit::Line> stroke;
        KolviEngine::Vector2 lastSample;
        int32_t minMoveSquared = 0;
        bool drawingAllowed = false;
        Ref<KolviEngine::Texture> activeTexture;
        float activeWidth = 4;
        int32_t strokes = 0;

      protected:
        // The caps' style (defined when on), the texture and width strokes take, the least move.
        void StartSketch(Ref<System::String> capStyle, float width, int32_t minMovePixels);
    };

    // A finger's stroke as a screen line whose width follows the touch's pressure (x 20): each
    // touch that begins starts a new line; earlier strokes stay.
    class TouchSketchDemo : public SketchDemoBase
    {
        XK_CLASS(TouchSketchDemo, SketchDemoBase)
      public:
        int32_t minMovePixels = 2;
        float capStrokeWidth = 20;
        void Start();
        void Update();

      private:
        void NewStroke();
    };

    // Smooth curves through a stroke's points (CurveSmoothing.h), spaced `spacing` apart along
    // each gap: the world points as an array, the screen points as a list. No points give none;
    // a spacing that is not above 0 logs and gives the points as they are.
    class CurveSmoothing : public System::Object
    {
        XK_CLASS(CurveSmoothing, System::Object)
      public:
        static Ref<xk::Array<KolviEngine::Vector3>> SmoothWorldPoints(Ref<xk::Array<KolviEngine::Vector3>> points,
                                                                      float spacing);
        static Ref<xk::List<KolviEngine::Vector2>> SmoothScreenPoints(Ref<xk::Array<KolviEngine::Vector2>> points,
                                                                      float spacing);
    };

    // A pointer's stroke (the input package's current pointing device) as a line whose width
    // follows the pointer's pressure (x 20), smoothed into a curve once it has three points: on
    // the overlay, or with `inWorldSpace` as a line in the scene `depthFromCamera` in front of the
    // main camera. Each press starts a new line; earlier strokes stay until the "Clear" button
    // clears the overlay. Without a pointing device (or, in world space, a main camera) it says so
    // once and waits. Logs "[LineDemo] PointerSketch ready on the overlay" (or "in the scene") at
    // its start, "[LineDemo] PointerSketch stroke N drawn" when a stroke first shows a
    // segment and "[LineDemo] PointerSketch stroke N ended, P points" at its release.
    class PointerSketchDemo : public SketchDemoBase
    {
        XK_CLASS(PointerSketchDemo, SketchDemoBase)
      public:
        int32_t minMovePixels = 5;
        bool inWorldSpace = false;
        float depthFromCamera = 1;
        Ref<xk::List<KolviEngine::Vector2>> rawScreenPoints;
        Ref<xk::List<KolviEngine::Vector3>> rawWorldPoints;
        Ref<xk::List<KolviEngine::Vector2>> smoothScreenPoints;
        Ref<xk::List<KolviEngine::Vector3>> smoothWorldPoints;
        int32_t smoothedUpTo = 0;
        bool held = false;
        bool shown = false;
        bool saidIdle = false;
        void Awake();
        void Start();
        void Update();
        void OnGUI();
        // Destroys everything on the kit's overlay (the overlay object too): every screen stroke.
        void ClearCanvas();

      private:
        void NewStroke();
        // The stroke's line alone: world or screen points, Strip with filled corners.
        void MakeStrokeLine();
        bool StrokePoint(KolviEngine::Vector2 position, KolviEngine::Vector3& point);
        void Sample(KolviEngine::Vector2 position, float pressure);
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

    // The curve through the numbered waypoints drawn once as a screen line, and an object sent
    // along it (10 units in front of the main camera), a share of the curve a second; a closed
    // curve starts over at 0, an open one stops short of its end.
    class ScreenPathFollowerDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ScreenPathFollowerDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t segments = 250;
        bool closed = true;
        Ref<KolviEngine::Transform> mover;
        float fractionPerSecond = 0.05f;
        xk::Iterator Start();
    };

    // The same with a curve of world points drawn in the scene.
    class WorldPathFollowerDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WorldPathFollowerDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t segments = 250;
        bool closed = true;
        Ref<KolviEngine::Transform> mover;
        float fractionPerSecond = 0.05f;
        xk::Iterator Start();
    };

    // A rectangle dragged out with the mouse (button 0), sides white while dragging; after the
    // release each side swings between yellow and red, a quarter second ahead of the one before.
    class DragRectangleColourCycleDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DragRectangleColourCycleDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<LineKit::Line> rectangle;
        KolviEngine::Vector2 dragOrigin;
        Ref<xk::List<KolviEngine::Color32>> sideColours;
        void Start();
        void Update();
        void OnGUI();
        xk::Iterator CycleSideColours();
    };

    // A rectangle dragged out with the mouse whose dashed texture marches along its sides, two
    // repeats a second, dragging or not.
    class DragRectangleMarchingDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DragRectangleMarchingDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> dashTexture;
        float textureRepeat = 4;
        Ref<LineKit::Line> rectangle;
        KolviEngine::Vector2 dragOrigin;
        void Start();
        void Update();
        void OnGUI();
    };

    // Random lines that turn green while the mouse is on them and jump elsewhere when clicked.
    class HoverHighlightLinesDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HoverHighlightLinesDemo, KolviEngine::MonoBehaviour)
      public:
        float lineWidth = 10;
        int32_t extraPickDistance = 2;
        int32_t lineCount = 2;
        Ref<xk::Array<Ref<LineKit::Line>>> lines;
        Ref<xk::Array<bool>> highlighted;
        void Start();
        void Update();
        void OnGUI();
        void ScatterLine(int32_t index);
    };

    // A horizontal circle of world points about the origin through the object, redrawn by the
    // kit every frame, while the object orbits along it and spins.
    class OrbitPathDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OrbitPathDemo, KolviEngine::MonoBehaviour)
      public:
        float orbitDegreesPerSecond = -45;
        float spinDegreesPerSecond = 200;
        int32_t segments = 150;
        Ref<KolviEngine::Material> pathMaterial;
        void Start();
        void Update();
    };

    // Random rectangles of world points drawn through the object's transform onto the canvas of
    // `canvasHolder` while the object circles its start point. Without a holder it logs once and
    // stays idle. Logs "[LineDemo] CanvasRectanglesOrbit drawn" once on the canvas.
    class CanvasRectanglesOrbitDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CanvasRectanglesOrbitDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t rectangleCount = 30;
        KolviEngine::Color lineColour{0, 1, 0, 1};
        Ref<KolviEngine::GameObject> canvasHolder;
        float circleSpeed = 2;
        Ref<LineKit::Line> line;
        float phase = 0;
        KolviEngine::Vector3 startPosition;
        bool idle = false;
        bool drawnLogged = false;
        void Start();
        void Update();
    };

    // A vertical random zigzag of world points drawn through the object's transform onto the
    // canvas of `canvasHolder` while the object bobs up and down. Without a holder it logs once
    // and stays idle. Logs "[LineDemo] CanvasZigzagBob drawn" once on the canvas.
    class CanvasZigzagBobDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CanvasZigzagBobDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t pointCount = 100;
        KolviEngine::Color lineColour{1, 0.92156863f, 0.015686275f, 1};
        Ref<KolviEngine::GameObject> canvasHolder;
        float zigzagWidth = 9;
        float zigzagHeight = 17;
        Ref<LineKit::Line> line;
        float phase = 0;
        KolviEngine::Vector3 startPosition;
        bool idle = false;
        bool drawnLogged = false;
        void Start();
        void Update();
    };

    // A text in the kit's stroke letters, yellow, centred on the screen, turning about the
    // screen's centre and pulsing in size through the object's transform. Logs
    // "[LineDemo] SpinningStrokeText drawn" at its first draw.
    class SpinningStrokeTextDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SpinningStrokeTextDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> text;
        int32_t textSize = 40;
        Ref<LineKit::Line> line;
        bool drawnLogged = false;
        void Start();
        void Update();
    };

    // A thick textured curve of which only a window of points is drawn, the window travelling
    // along it and starting over.
    class TravellingWindowSplineDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TravellingWindowSplineDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> lineTexture;
        int32_t segments = 60;
        int32_t windowLength = 20;
        float pointsPerSecond = 60;
        Ref<LineKit::Line> line;
        float windowStart = 0;
        float windowEnd = 0;
        void Start();
        void Update();
    };

    // Copies of `prefab` at random places within `range` of the origin, randomly turned.
    class PrefabScatter : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PrefabScatter, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::GameObject> prefab;
        int32_t count = 12;
        float range = 4.5f;
        void Start();
    };

    class SpinAboutUp : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SpinAboutUp, KolviEngine::MonoBehaviour)
      public:
        float degreesPerSecond = 10;
        void Update();
    };

    class OrbitAboutRightAxis : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OrbitAboutRightAxis, KolviEngine::MonoBehaviour)
      public:
        float degreesPerSecond = 5;
        void Update();
    };

    // A textured oval centred on the screen.
    class OvalDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OvalDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> ovalTexture;
        float radiusX = 120;
        float radiusY = 120;
        int32_t sideCount = 60;
        float startAngle = 0;
        void Start();
    };

    // Random ovals, all in one line of pairs.
    class RandomOvalsDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RandomOvalsDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> ovalTexture;
        int32_t sideCount = 60;
        int32_t ovalCount = 10;
        void Start();
    };

    // A grid of one-pixel screen lines whose cell size a slider sets.
    class ScreenGridDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ScreenGridDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t cellPixels = 50;
        Ref<LineKit::Line> grid;
        void Start();
        void OnGUI();
        void BuildGrid();
    };

    // Concentric rings of dots whose colour fades along the line.
    class DottedRingsDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DottedRingsDemo, KolviEngine::MonoBehaviour)
      public:
        float dotSize = 2;
        int32_t dotsPerRing = 100;
        int32_t ringCount = 8;
        KolviEngine::Color fadeColor{0, 1, 1, 1};
        void Start();
    };

    // Dots on a sphere of radius 100 about the world's origin, shaded and sized at random, on
    // an overlay behind the scene, redrawn every frame so that they follow the camera.
    class DotSphereDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DotSphereDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t dotCount = 2000;
        Ref<LineKit::Line> dots;
        void Start();
        void Update();
        void OnDestroy();
    };

    // Three cap styles on two curves and a straight line, all in shares of the screen: a cap at
    // the start of the lower curve, two different caps on the upper one, one cap at both ends of
    // the line across the middle.
    class CapStylesDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CapStylesDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> bodyTextureA;
        Ref<KolviEngine::Texture> bodyTextureB;
        Ref<KolviEngine::Texture> bodyTextureC;
        Ref<KolviEngine::Texture> capTextureA;
        Ref<KolviEngine::Texture> capTextureB;
        Ref<KolviEngine::Texture> capTextureC;
        void Start();
    };

    // A floor of random hills across the screen (and a little past both edges) that collides,
    // the same hills on every run, and a ball that rolls on it; a button builds new hills and
    // puts the ball back. Logs "[LineDemo] HillsCollider drawn" and, after each rebuild,
    // "[LineDemo] HillsCollider rebuilt".
    class HillsColliderDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HillsColliderDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> floorTexture;
        Ref<KolviEngine::PhysicsMaterial2D> floorPhysicsMaterial;
        int32_t floorPointCount = 100;
        int32_t hillCount = 4;
        Ref<KolviEngine::GameObject> ball;
        Ref<LineKit::Line> floor;
        Ref<xk::Array<KolviEngine::Vector2>> hillPoints;
        KolviEngine::Vector3 ballStart;
        void Start();
        void OnGUI();
        void BuildHills();
    };

    // A square grid of world lines on the ground, redrawn every frame, flown over by the arrows.
    class FloorGridFlyDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FloorGridFlyDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t gridLineCount = 20;
        float gridSpacing = 2;
        float flySpeed = 8;
        float yawSpeed = 70;
        float gridLineWidth = 2;
        void Start();
        void Update();
        void OnGUI();
    };

    // The world positions of the scene's "Waypoint1", "Waypoint2", ... up to the first missing
    // number.
    Ref<xk::Array<KolviEngine::Vector3>> WaypointPositions();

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

    // The handle line's points of a chain of cubic Bezier curves, four a curve: anchor, its
    // outgoing control, the next anchor, that anchor's incoming control. Each curve after the
    // first starts with a copy of the previous end anchor, which follows its twin.
    namespace BezierChain
    {
        // What moving a handle point changed: the curves to rewrite (-1: none).
        struct Moved
        {
            int32_t curve = -1;
            int32_t nextCurve = -1;
        };
        // Moves point `index` to `p`: an anchor carries its control along, and an anchor shared
        // with the next curve carries that curve's copy of itself and its control.
        Moved MoveHandlePoint(xk::List<KolviEngine::Vector2>& points, int32_t index, KolviEngine::Vector2 p);
        // Appends the next curve's four points after the first `handleCount` (the copied end
        // anchor, the mirrored control, the new anchor a quarter step on, its control), the new
        // anchor flipped to the other side when it would leave a width x height screen.
        void AppendCurve(xk::List<KolviEngine::Vector2>& points, int32_t handleCount, float width, float height);
        // The path's points a curve takes, and where curve `curve` starts among them.
        inline int32_t PathIndexOf(int32_t curve, int32_t samplesPerCurve)
        {
            return curve * (samplesPerCurve + 1);
        }
        // The kit's line limit, for the path and the guide together, and the resample bound.
        inline constexpr int32_t kPointLimit = 16384;
        inline constexpr int32_t kResampleLimit = 65534;
    } // namespace BezierChain

    // A chain of cubic Bezier curves edited on screen: handle objects cloned from the scene's
    // prefabs sit on the anchors and controls (at their viewport positions), a drag moves
    // their curve, and an immediate-mode panel adds curves, sets the samples per curve, switches
    // the path's pattern style and lists the points. Logs "[LineDemo] BezierPathEditor ready",
    // then "[LineDemo] BezierPathEditor curves=<n>" after each added curve and
    // "[LineDemo] BezierPathEditor moved <index>" on the first drag frame of a handle.
    class BezierPathEditor : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BezierPathEditor, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> pathTexture;
        KolviEngine::Color pathColor{1, 1, 1, 1};
        Ref<KolviEngine::Texture> patternTexture;
        KolviEngine::Color patternColor{1, 0.92156863f, 0.015686275f, 1};
        int32_t samplesPerCurve = 60;
        Ref<KolviEngine::GameObject> anchorHandlePrefab;
        Ref<KolviEngine::GameObject> controlHandlePrefab;

        Ref<LineKit::Line> pathLine;
        Ref<LineKit::Line> handleLine;
        int32_t curveCount = 1;
        int32_t handleCount = 0;
        Ref<KolviEngine::GameObject> lastAnchorHandle;
        int32_t knownScreenWidth = 0;
        bool patternOn = false;
        bool previousPatternOn = false;
        int32_t shownSamples = 0;
        bool listShown = false;
        int32_t lastLoggedMove = -1;

        static inline constinit Ref<BezierPathEditor> current;
        static inline constinit Ref<KolviEngine::Camera> viewCamera;

        void Start();
        void Update();
        void OnGUI();
        void OnDestroy();
        void CreateHandles();
        void ApplyPathStyle();
        void MoveHandlePoint(int32_t index, KolviEngine::Vector2 p, Ref<KolviEngine::GameObject> dragged);
        void AppendCurve();
        void ResampleCurves();
        void PlaceHandles();

      private:
        Ref<KolviEngine::GameObject> CloneHandle(Ref<KolviEngine::GameObject> prefab, int32_t pointIndex);
        void WriteCurve(int32_t curve);
        KolviEngine::Vector3 ViewportOf(int32_t pointIndex);
    };

    // On each draggable handle object of a BezierPathEditor: a mouse drag moves it and its
    // point (and what the point carries).
    class BezierHandle : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BezierHandle, KolviEngine::MonoBehaviour)
      public:
        int32_t pointIndex = 0;
        Ref<KolviEngine::GameObject> pairedControl;
        Ref<KolviEngine::GameObject> secondControl;
        void OnMouseDrag();
    };

    // Physics objects scattered by the PrefabScatter on the same object: clicks select them
    // (shift adds), each selected one gets a screen box and a leader line to the power slider, a
    // wave along the bottom runs faster and higher with the power, and the launch button pushes
    // the selection forward by the power while its tint fades to black. Logs
    // "[LineDemo] SelectAndLaunch ready", "[LineDemo] SelectAndLaunch selected=<n>" after each
    // selecting click and "[LineDemo] SelectAndLaunch launched <n> power=<p>" at a launch.
    class SelectAndLaunchDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SelectAndLaunchDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t boxLineWidth = 5;
        int32_t waveLineWidth = 4;
        float boxScale = 0.5f;
        float launchForce = 20;
        int32_t wavePointCount = 100;

        Ref<LineKit::Line> boxLine;
        Ref<LineKit::Line> waveLine;
        Ref<xk::Array<Ref<KolviEngine::GameObject>>> selected;
        int32_t selectedCount = 0;
        float power = 0;
        int32_t selectedLayer = 0;
        int32_t normalLayer = 0;
        bool fading = false;
        double wavePhase = 0;

        void Start();
        void Update();
        void OnGUI();
        void ClearSelection(bool instant);
        xk::Iterator FadeSelected(bool instant);
        // The wave scrolls left a point and its last point follows the phase.
        void WaveStep(float frameTime);
    };

    // A projectile cloned from `projectilePrefab` and fired up by an impulse, its flight recorded
    // every 0.05 s as a green trail of world points until `trailPointLimit` samples; a button fires
    // again with an empty trail (and, while the trail is not redrawn after every sample, another
    // draws it). Logs "[LineDemo] ProjectileTrail launched" at each launch.
    class ProjectileTrailDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ProjectileTrailDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> trailTexture;
        int32_t trailPointLimit = 500;
        bool redrawWhileSampling = true;
        Ref<KolviEngine::GameObject> projectilePrefab;
        float fireImpulse = 16;
        Ref<LineKit::Line> trail;
        int32_t sampleCount = 0;
        Ref<KolviEngine::GameObject> projectile;
        void Start();
        void OnGUI();
        void Launch();
        void Relaunch();
        xk::Iterator SampleTrail(Ref<KolviEngine::Transform> target);
    };

    // A box dragged out with the mouse from the press point (mirrored when dragged up or left) and
    // moved by the arrows; after the first release a button blasts every rigid body of the scene
    // away from a point below it. The kit's overlay is drawn for `overlayCamera` meanwhile. Logs
    // "[LineDemo] BoxDragBlast ready" and "[LineDemo] BoxDragBlast blasted <n>".
    class BoxDragBlastDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BoxDragBlastDemo, KolviEngine::MonoBehaviour)
      public:
        float panSpeed = 1;
        float blastForce = 20;
        Ref<KolviEngine::Camera> overlayCamera;
        Ref<xk::Array<Ref<KolviEngine::Rigidbody>>> bodies;
        bool clicksAllowed = true;
        bool showBlastButton = false;
        bool dragging = false;
        xk::Iterator Start();
        void Update();
        void OnGUI();
        void OnDestroy();
    };

    // For the end-to-end test: the N key loads the bundle's next scene.
    class NextSceneKey : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(NextSceneKey, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> nextScene;
        void Update();
    };

    // For the end-to-end test: seeds the random generator at wake-up, before any demonstration
    // starts, so that their random values (the gauge's start among them) are those of every run.
    class RandomSeed : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RandomSeed, KolviEngine::MonoBehaviour)
      public:
        int32_t seed = 1;
        void Awake();
    };

    // The 24 points (12 edges, two points each) of the cube of side 1 centred on the origin.
    Ref<xk::List<KolviEngine::Vector3>> UnitWireCube();
    // The 176 points (88 edges) of the latitude and longitude sphere of radius 0.5.
    Ref<xk::List<KolviEngine::Vector3>> WireSphere();

    // Puts the kit's overlay `distance` in front of its camera, or (unplaced) back where the kit
    // puts it by itself; a gone overlay is not made again for that.
    void PlaceOverlay(float distance);
    void UnplaceOverlay();
} // namespace LineDemos
