#pragma once
// LineKit: the line-drawing kit the demonstrations draw through. A Line is a named line over
// the caller's own point list (screen pixels from the bottom left, or world points), drawn as a
// mesh on the kit's overlay: a child of the main camera just past its near plane (or where it
// was placed in front of it), so it lies over the scene, at the pixels the points name. World
// points are projected through the main camera at every draw; a placement transform carries the
// points first (screen points as 2D positions in its space). Segments are Strip, Pairs or Dots
// with Filled, Merged or Open corners, one width and one colour per segment, or widths blended
// along the segments (platform/kits/LineMesh.h).
//
// Contract:
// - Changes show at the next Draw; the colour setters recolour a drawn line at once.
// - Wrong calls (no point list, the other point kind, too few points) log an error and change
//   nothing. A line holds at most 16,383 points.
// - ObjectLink.Attach keeps a line drawn through its object's transform every frame (or, with
//   WhileSeen, every frame the object's renderer is visible), until the object goes.
// - Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Physics2DComponents.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "platform/kits/LineMesh.h"
#include "xk/collections.h"

#include <vector>

namespace LineKit
{
    using xk::Ref;

    enum class SegmentMode : int32_t
    {
        Strip = 0,
        Pairs = 1,
        Dots = 2,
    };

    enum class CornerMode : int32_t
    {
        Filled = 0,
        Merged = 1,
        Open = 2,
    };

    // Where a cap style puts its caps; Remove, given to DefineCapStyle, removes the style.
    enum class CapPlacement : int32_t
    {
        StartOnly = 0,
        BothDistinct = 1,
        BothSame = 2,
        EndOnly = 3,
        Remove = 4,
    };

    // A named cap style: the body texture a line takes, and the caps' textures (the start's, and
    // the end's; one texture for both or for the one cap).
    class CapStyle : public System::Object
    {
        XK_CLASS(CapStyle, System::Object)
      public:
        Ref<System::String> name;
        int32_t placement = int32_t(CapPlacement::BothSame);
        Ref<KolviEngine::Texture> bodyTexture;
        Ref<KolviEngine::Texture> startCapTexture;
        Ref<KolviEngine::Texture> endCapTexture;
    };

    enum class RedrawPolicy : int32_t
    {
        WhileSeen = 0,
        EveryFrame = 1,
    };

    enum class DistanceShading : int32_t
    {
        Off = 0,
        On = 1,
    };

    class Line : public System::Object
    {
        XK_CLASS(Line, System::Object)
      public:
        Ref<System::String> name;
        Ref<xk::List<KolviEngine::Vector2>> screenPoints;
        Ref<xk::List<KolviEngine::Vector3>> worldPoints;
        Ref<xk::List<float>> segmentWidths;
        Ref<xk::List<KolviEngine::Color32>> segmentColours;
        float uniformWidth = 1.0f;
        Ref<KolviEngine::Texture> texture;
        Ref<KolviEngine::Material> material;
        float textureRepeat = 1.0f;
        float textureShift = 0.0f;
        float segmentOverhang = 0.0f;
        // The points drawn, clamped to the line's; a last below 0 draws to the end.
        int32_t firstDrawnPoint = 0;
        int32_t lastDrawnPoint = -1;
        bool nudgeHalfPixel = false;
        int32_t segmentMode = int32_t(SegmentMode::Pairs);
        int32_t cornerMode = int32_t(CornerMode::Open);
        Ref<KolviEngine::Transform> placementTransform;
        Ref<KolviEngine::GameObject> holder;
        Ref<KolviEngine::Mesh> mesh;
        int32_t serial = 0;
        bool drawn = false;
        bool warnedNoCamera = false;
        bool inScene = false;
        bool blendWidths = false;
        bool textureSpansLine = false;
        float joinGapLimit = 0.0f;
        int32_t tailPointsToRedraw = 0;
        // Screen points as shares (0..1) of the screen's width and height.
        bool fractionalCoordinates = false;
        Ref<System::String> capStyle;
        Ref<KolviEngine::GameObject> startCap;
        Ref<KolviEngine::GameObject> endCap;
        Ref<KolviEngine::Mesh> startCapMesh;
        Ref<KolviEngine::Mesh> endCapMesh;
        bool hasCollider = false;
        Ref<KolviEngine::PhysicsMaterial2D> colliderMaterial;
        Ref<KolviEngine::GameObject> colliderHolder;
        Ref<KolviEngine::Canvas> canvas;
        Ref<KolviEngine::GameObject> canvasElement;
        // The mesh of the line's points an attached object's mesh filter took (fitted bounds).
        Ref<KolviEngine::Mesh> boundsMesh;

        // The constructor forms; a list with room for N points and none in it gets N zero points.
        void ctor_Screen(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector2>> points, float width);
        void ctor_ScreenTex(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector2>> points,
                            Ref<KolviEngine::Texture> lineTexture, float width);
        void ctor_ScreenModeCorners(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector2>> points,
                                    float width, SegmentMode mode, CornerMode corners);
        void ctor_ScreenTexModeCorners(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector2>> points,
                                       Ref<KolviEngine::Texture> lineTexture, float width, SegmentMode mode,
                                       CornerMode corners);
        void ctor_ScreenMode(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector2>> points, float width,
                             SegmentMode mode);
        void ctor_ScreenTexMode(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector2>> points,
                                Ref<KolviEngine::Texture> lineTexture, float width, SegmentMode mode);
        void ctor_World(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector3>> points, float width);
        void ctor_WorldMode(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector3>> points, float width,
                            SegmentMode mode);
        void ctor_WorldTex(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector3>> points,
                           Ref<KolviEngine::Texture> lineTexture, float width);
        void ctor_WorldTexMode(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector3>> points,
                               Ref<KolviEngine::Texture> lineTexture, float width, SegmentMode mode);
        void ctor_WorldTexModeCorners(Ref<System::String> lineName, Ref<xk::List<KolviEngine::Vector3>> points,
                                      Ref<KolviEngine::Texture> lineTexture, float width, SegmentMode mode,
                                      CornerMode corners);

        void Draw();
        // Drawn now and then once a frame by the kit, until its scene goes.
        void DrawEveryFrame();
        // World lines as a mesh in the scene, each point at its own depth, widths in pixels.
        void DrawInScene();
        static void Destroy(Ref<Line>& line);
        int32_t CountSegments();
        int32_t PointCount();
        // The live lists; a list of the other kind is refused (logged, nothing changes).
        Ref<xk::List<KolviEngine::Vector2>> get_screenPoints();
        void set_screenPoints(Ref<xk::List<KolviEngine::Vector2>> points);
        Ref<xk::List<KolviEngine::Vector3>> get_worldPoints();
        void set_worldPoints(Ref<xk::List<KolviEngine::Vector3>> points);
        // Grows the list with zero points or cuts it to `count`.
        void Resize(int32_t count);
        // The point at a fraction (0..1) of the line's length along its points.
        KolviEngine::Vector2 ScreenPointAt(float fraction);
        KolviEngine::Vector3 WorldPointAt(float fraction);

        void set_color(KolviEngine::Color32 colour);
        void SetSegmentColor(KolviEngine::Color32 colour, int32_t index);
        void SetSegmentColor(KolviEngine::Color32 colour, int32_t from, int32_t to);
        void SetSegmentColors(Ref<xk::List<KolviEngine::Color32>> colours);
        void SetSegmentWidths(Ref<xk::List<float>> widths);
        void set_uniformWidth(float width);
        void SetSegmentWidth(float width, int32_t index);
        void SetSegmentWidth(float width, int32_t from, int32_t to);
        // Blended, a strip's segment (or a pair's, where pairs meet across the join gap) widens
        // or narrows along its length from the width of the one before it to its own, instead of
        // each segment being one width (next draw).
        void set_blendWidths(bool blend);
        void set_textureSpansLine(bool spans);
        // With Merged corners, pairs whose end and the next one's start lie at most this many
        // pixels apart meet at a mitre (0, the default: pairs stay apart). Next draw.
        void set_joinGapLimit(float pixels);
        void set_tailPointsToRedraw(int32_t count);
        void set_textureRepeat(float repeat);
        // Only the points from `index` (and to `index` for the last) are drawn; each is clamped to
        // the line's points (next draw).
        void set_firstDrawnPoint(int32_t index);
        void set_lastDrawnPoint(int32_t index);
        // Pixels each segment of a strip or pairs is lengthened by at both ends (next draw).
        void set_segmentOverhang(float pixels);
        // Screen points drawn half a pixel up and right, on the pixels' centres (next draw).
        void set_nudgeHalfPixel(bool nudge);
        // Whether the screen point (pixels from the bottom left) lies on the line as last set:
        // within half a segment's width (blended, its width where the point is nearest) and
        // `extraDistance` pixels of it. World points are seen through the main camera; without
        // one, or without points, nothing is hit.
        bool HitTest(KolviEngine::Vector2 point, int32_t extraDistance);
        // Moves the texture along the line by a share of one repeat (next draw).
        void set_textureShift(float shift);
        // A drawn line takes a new texture or material at once.
        void set_texture(Ref<KolviEngine::Texture> lineTexture);
        void set_material(Ref<KolviEngine::Material> lineMaterial);
        void set_segmentMode(SegmentMode mode);
        void set_cornerMode(CornerMode corners);
        void set_placementTransform(Ref<KolviEngine::Transform> transform);
        void set_fractionalCoordinates(bool fractional);

        // Defines (or redefines) the style `styleName`: the textures are the body's first, then
        // the cap's (StartOnly, BothSame, EndOnly) or the start's and the end's (BothDistinct).
        // Remove removes the style, its textures unused. Wrong textures log and change nothing.
        static void DefineCapStyle(Ref<System::String> styleName, CapPlacement placement,
                                   Ref<xk::Array<Ref<KolviEngine::Texture>>> textures);
        // The line takes the style's body texture and draws its caps (next draw), each as long as
        // its texture's width is to its height at the end segment's width; null or empty removes
        // the caps. An undefined style logs and changes nothing.
        void set_capStyle(Ref<System::String> styleName);
        static Ref<CapStyle> FindCapStyle(Ref<System::String> styleName);
        static inline constinit Ref<xk::List<Ref<CapStyle>>> capStyles;

        // A strip of screen points collides in the 2D physics world: an edge chain through the
        // points as the drawing camera sees them, as thick as the line (next draw).
        void set_hasCollider(bool collide);
        void set_colliderMaterial(Ref<KolviEngine::PhysicsMaterial2D> physicsMaterial);

        // From the next draw on the line is an element of that object's canvas (a screen-space
        // one: its pixels are the screen's) instead of lying on the kit's overlay; an object
        // without a canvas logs and leaves the line where it is.
        void MoveToCanvas(Ref<KolviEngine::GameObject> canvasHolder);

        // Shapes, written into the screen points from `first`.
        // A rectangle's four edges: as pairs (8 points) or as a closed strip (5 points).
        void SetShapeRectangle(KolviEngine::Rect rect, int32_t first = 0);
        void SetShapeOval(KolviEngine::Vector2 centre, float xRadius, float yRadius, int32_t segments,
                          int32_t first = 0);
        // Starting at `startDegrees` (from the top, clockwise) instead of the top.
        void SetShapeOval(KolviEngine::Vector2 centre, float xRadius, float yRadius, int32_t segments,
                          float startDegrees, int32_t first = 0);
        void SetShapeCircle(KolviEngine::Vector2 centre, float radius, int32_t segments, int32_t first = 0);
        // A circle of world points about `axis` through `centre`: `segments` points from `first`,
        // the last on the first.
        void SetShapeCircle(KolviEngine::Vector3 centre, KolviEngine::Vector3 axis, float radius, int32_t segments,
                            int32_t first = 0);
        // Degrees measured from the top, clockwise.
        void SetShapeArc(KolviEngine::Vector2 centre, float xRadius, float yRadius, float startDegrees,
                         float endDegrees, int32_t segments, int32_t first = 0);
        // Anchor, control, anchor, control; t = i / segments.
        void SetShapeBezier(Ref<xk::Array<KolviEngine::Vector2>> curve, int32_t segments, int32_t first = 0);

        // The text in the kit's stroke letters, as pairs: the line's points become the strokes'
        // ends from `first` on (the list grows or shrinks to them), each character a cell `size`
        // pixels square to the right of the last, the first cell's top-left corner at `position`
        // (its x and y). A line of another mode or of world points logs and changes nothing.
        void SetShapeText(Ref<System::String> text, KolviEngine::Vector3 position, float size, int32_t first = 0);

        // A Catmull-Rom curve through the points (and back to the first when closed), written
        // into the line's points from 0: segments + 1 points evenly along the spans.
        void SetShapeThroughPoints(Ref<xk::Array<KolviEngine::Vector2>> through, int32_t segments, bool closed);
        void SetShapeThroughPoints(Ref<xk::Array<KolviEngine::Vector3>> through, int32_t segments, bool closed);

        // From now on the overlay lies in this camera's scene, where it was placed or else just
        // in front of its far plane (instead of just past the near plane), and the camera
        // projects world points; without one (or once it is gone) the main camera is used again.
        // Lying in the far half of the camera's view, the overlay is behind the scene (the scene
        // is drawn over its lines); nearer, its lines are drawn over the scene.
        static void RenderOverlayWithCamera(Ref<KolviEngine::Camera> camera);
        static inline constinit Ref<KolviEngine::Camera> overlayCamera;

        // The object every screen line's mesh object lies under, itself under the drawing camera
        // (made when asked for, or at the next draw of a screen line, when there is none: one
        // destroyed with what lies under it is made anew, and lines drawn again come back on it).
        // Its local z is the overlay's distance in front of the camera: moved there (above 0), the
        // lines drawn from then on lie at that distance, at the same pixels; it keeps that
        // distance when the overlay moves to another camera.
        static Ref<KolviEngine::GameObject> get_overlayCanvas();
        static inline constinit Ref<KolviEngine::GameObject> overlayCanvas;

        // The line's points as the vertices of a mesh in its placement's space (screen points
        // at z 0): the bounds an attached object's mesh filter takes.
        Ref<xk::Array<KolviEngine::Vector3>> BoundsVertices();

        // A one-pixel strip through the points, in the colour, drawn once.
        static Ref<Line> QuickLine(Ref<xk::Array<KolviEngine::Vector2>> points, KolviEngine::Color32 colour);
        // The world points of a points asset's bytes (raw little-endian x, y, z floats), or null
        // with the error logged: a length that is not whole points, or more points than a line holds.
        static Ref<xk::List<KolviEngine::Vector3>> WorldPointsFromBytes(Ref<xk::Array<uint8_t>> bytes);

      private:
        void Init(Ref<System::String> lineName, float width, SegmentMode mode, CornerMode corners,
                  Ref<KolviEngine::Texture> lineTexture);
        bool CheckPoints(const char* operation);
        void Build(bool scene);
        void ApplyColours();
        Ref<KolviEngine::Material> MakeLook();
        // The points in pixels (placed, projected, nudged); false without a camera for world points.
        bool PixelPoints(std::vector<kits::lines::LinePoint2>& pixels);
        // The caps of the drawn points, through `place` (pixels to the mesh's space).
        template <class Place>
        void BuildCaps(const std::vector<kits::lines::LinePoint2>& pixels, const std::vector<float>& widths,
                       const Place& place, int32_t queue);
        void BuildOnCanvas(const kits::lines::LineMesh& built);
        void BuildCollider(Ref<KolviEngine::Camera> camera, const std::vector<kits::lines::LinePoint2>& pixels,
                           float depth);
    };

    class ObjectLink : public System::Object
    {
        XK_CLASS(ObjectLink, System::Object)
      public:
        static inline bool redrawInScene = false;
        // The line follows the object's transform, redrawn by the kit every frame (EveryFrame)
        // or only while the object's renderer is visible (WhileSeen; an object without a renderer
        // has nothing to hide it). The four-argument form fits bounds: an object with a mesh
        // filter takes a mesh of the line's points and no triangles, so the renderer's
        // visibility follows the line, not the object's own mesh.
        static void Attach(Ref<KolviEngine::GameObject> object, Ref<Line> line, RedrawPolicy policy,
                           DistanceShading shading);
        static void Attach(Ref<KolviEngine::GameObject> object, Ref<Line> line, RedrawPolicy policy,
                           DistanceShading shading, bool fitBounds);
        // Whether the kit redraws a line attached to the object under the policy this frame.
        static bool Redraws(Ref<KolviEngine::GameObject> object, RedrawPolicy policy);
        static bool Redraws(RedrawPolicy policy, bool hasRenderer, bool rendererVisible);
    };

    // Redraws the attached lines once a frame; the kit adds it to a hidden object of its own.
    class LineKitRedraw : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LineKitRedraw, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::List<Ref<KolviEngine::GameObject>>> objects;
        Ref<xk::List<Ref<Line>>> lines;
        // Each line's RedrawPolicy.
        Ref<xk::List<int32_t>> policies;
        void LateUpdate();
    };
} // namespace LineKit

XK_ENUM_DECL(LineKit::SegmentMode)
XK_ENUM_DECL(LineKit::CornerMode)
XK_ENUM_DECL(LineKit::CapPlacement)
XK_ENUM_DECL(LineKit::RedrawPolicy)
XK_ENUM_DECL(LineKit::DistanceShading)
