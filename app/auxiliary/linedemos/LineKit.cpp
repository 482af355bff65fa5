/*
 * Turns polylines, given in screen pixels or world points, into triangle meshes and shows them on
 * an overlay in front of a camera, in the scene, or on a UI canvas. A constructor sets one of the
 * two point lists, and that choice decides which setters, shapes and draw calls are accepted
 * later. The shape methods write into the existing list without drawing; a draw call then has
 * Build project the points to pixels, widen them into a mesh and map that mesh back into space.
 * Colour changes rebuild a drawn line at once, while new points or widths wait for the next draw.
 * Lines registered for redrawing sit in one shared behaviour, which rebuilds them each frame and
 * destroys them once their object is gone.
 */
#include "app/auxiliary/linedemos/LineKit.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Screen.h"
#include "platform/kits/LineMesh.h"
#include "platform/kits/LinePoints.h"
#include "platform/kits/LineText.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// clang-format off
XK_BEGIN_ENUM(LineKit::SegmentMode, "Assembly-CSharp.dll", "LineKit", "SegmentMode", xk::TA_Public)
    XK_ENUM_VALUE(Strip)
    XK_ENUM_VALUE(Pairs)
    XK_ENUM_VALUE(Dots)
XK_END_CLASS()

XK_BEGIN_ENUM(LineKit::CornerMode, "Assembly-CSharp.dll", "LineKit", "CornerMode", xk::TA_Public)
    XK_ENUM_VALUE(Filled)
    XK_ENUM_VALUE(Merged)
    XK_ENUM_VALUE(Open)
XK_END_CLASS()

XK_BEGIN_ENUM(LineKit::CapPlacement, "Assembly-CSharp.dll", "LineKit", "CapPlacement", xk::TA_Public)
    XK_ENUM_VALUE(StartOnly)
    XK_ENUM_VALUE(BothDistinct)
    XK_ENUM_VALUE(BothSame)
    XK_ENUM_VALUE(EndOnly)
    XK_ENUM_VALUE(Remove)
XK_END_CLASS()

XK_BEGIN_CLASS(LineKit::CapStyle, "Assembly-CSharp.dll", "LineKit", "CapStyle", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(name, xk::FA_Public)
    XK_FIELD(placement, xk::FA_Public)
    XK_FIELD(bodyTexture, xk::FA_Public)
    XK_FIELD(startCapTexture, xk::FA_Public)
    XK_FIELD(endCapTexture, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_ENUM(LineKit::RedrawPolicy, "Assembly-CSharp.dll", "LineKit", "RedrawPolicy", xk::TA_Public)
    XK_ENUM_VALUE(WhileSeen)
    XK_ENUM_VALUE(EveryFrame)
XK_END_CLASS()

XK_BEGIN_ENUM(LineKit::DistanceShading, "Assembly-CSharp.dll", "LineKit", "DistanceShading", xk::TA_Public)
    XK_ENUM_VALUE(Off)
    XK_ENUM_VALUE(On)
XK_END_CLASS()

XK_BEGIN_CLASS(LineKit::Line, "Assembly-CSharp.dll", "LineKit", "Line", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(name, xk::FA_Private)
    XK_FIELD(screenPoints, xk::FA_Private)
    XK_FIELD(worldPoints, xk::FA_Private)
    XK_FIELD(segmentWidths, xk::FA_Private)
    XK_FIELD(segmentColours, xk::FA_Private)
    XK_FIELD(uniformWidth, xk::FA_Private)
    XK_FIELD(texture, xk::FA_Private)
    XK_FIELD(material, xk::FA_Private)
    XK_FIELD(textureRepeat, xk::FA_Private)
    XK_FIELD(textureShift, xk::FA_Private)
    XK_FIELD(segmentOverhang, xk::FA_Private)
    XK_FIELD(firstDrawnPoint, xk::FA_Private)
    XK_FIELD(lastDrawnPoint, xk::FA_Private)
    XK_FIELD(nudgeHalfPixel, xk::FA_Private)
    XK_FIELD(segmentMode, xk::FA_Private)
    XK_FIELD(cornerMode, xk::FA_Private)
    XK_FIELD(placementTransform, xk::FA_Private)
    XK_FIELD(holder, xk::FA_Private)
    XK_FIELD(mesh, xk::FA_Private)
    XK_FIELD(serial, xk::FA_Private)
    XK_FIELD(drawn, xk::FA_Private)
    XK_FIELD(warnedNoCamera, xk::FA_Private)
    XK_FIELD(inScene, xk::FA_Private)
    XK_FIELD(blendWidths, xk::FA_Private)
    XK_FIELD(textureSpansLine, xk::FA_Private)
    XK_FIELD(joinGapLimit, xk::FA_Private)
    XK_FIELD(tailPointsToRedraw, xk::FA_Private)
    XK_FIELD(fractionalCoordinates, xk::FA_Private)
    XK_FIELD(capStyle, xk::FA_Private)
    XK_FIELD(startCap, xk::FA_Private)
    XK_FIELD(endCap, xk::FA_Private)
    XK_FIELD(startCapMesh, xk::FA_Private)
    XK_FIELD(endCapMesh, xk::FA_Private)
    XK_FIELD(hasCollider, xk::FA_Private)
    XK_FIELD(colliderMaterial, xk::FA_Private)
    XK_FIELD(colliderHolder, xk::FA_Private)
    XK_FIELD(canvas, xk::FA_Private)
    XK_FIELD(canvasElement, xk::FA_Private)
    XK_FIELD(boundsMesh, xk::FA_Private)
    XK_STATIC_FIELD(capStyles, xk::FA_Private)
    XK_STATIC_FIELD(overlayCanvas, xk::FA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineKit::ObjectLink, "Assembly-CSharp.dll", "LineKit", "ObjectLink", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(redrawInScene, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineKit::LineKitRedraw, "Assembly-CSharp.dll", "LineKit", "LineKitRedraw", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(objects, xk::FA_Private)
    XK_FIELD(lines, xk::FA_Private)
    XK_FIELD(policies, xk::FA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineKit
{
    using namespace KolviEngine;
    namespace kl = kits::lines;

    namespace
    {
        // Counts the lines made so far. Init increments it before use, so the first line gets
        // serial 1; Build turns the serial into a small depth offset that puts later lines over
        // earlier ones.
        int32_t g_Serial = 0;
        // Stays null until the first KitRedraw call, which makes the behaviour and its lists;
        // later calls return the same one.
        constinit Ref<LineKitRedraw> g_Redraw;
        // The kit's hidden redraw behaviour, made on first use.
        Ref<LineKitRedraw> KitRedraw();

        Ref<System::String> KitText(const std::string& text)
        {
            return xk::NewStringUtf8(text.c_str(), text.size());
        }

        // Logs and nothing more, so each caller has to return by itself. KitError("Draw", "the
        // line has no point list") reads "LineKit.Line.Draw: the line has no point list".
        void KitError(const char* operation, const char* why)
        {
            Debug::LogError(KitText(std::string("LineKit.Line.") + operation + ": " + why));
        }

        // A list made with room for points but holding none is filled with default points, so a
        // list of capacity 5 becomes a line of 5 points that the shape methods can overwrite by
        // index. A list that already holds points is left alone, and so is a null one.
        template <class T> void PadToCapacity(Ref<xk::List<T>> points)
        {
            if (points && points->get_Count() == 0)
                for (int32_t i = 0, n = points->get_Capacity(); i < n; ++i)
                    points->Add(T());
        }

        kl::LineColour ToKit(Color32 c)
        {
            return {c.r, c.g, c.b, c.a};
        }
    } // namespace

    // Shared first step of the constructors. The two per-segment lists are created empty here,
    // which lets the other methods read their counts without a null test; an empty width list
    // means that each segment takes uniformWidth.
    void Line::Init(Ref<System::String> lineName, float width, SegmentMode mode, CornerMode corners,
                    Ref<Texture> lineTexture)
    {
        name = lineName;
        uniformWidth = width;
        segmentMode = int32_t(mode);
        cornerMode = int32_t(corners);
        texture = lineTexture;
        segmentWidths = xk::New<xk::List<float>>();
        segmentColours = xk::New<xk::List<Color32>>();
        serial = ++g_Serial;
    }

    // The short constructors forward to the one with every setting. Pairs is the default mode:
    // four points give two separate segments, not three joined ones.
    void Line::ctor_Screen(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, float width)
    {
        ctor_ScreenTexModeCorners(lineName, points, nullptr, width, SegmentMode::Pairs, CornerMode::Open);
    }

    void Line::ctor_ScreenTex(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, Ref<Texture> lineTexture,
                              float width)
    {
        ctor_ScreenTexModeCorners(lineName, points, lineTexture, width, SegmentMode::Pairs, CornerMode::Open);
    }

    void Line::ctor_ScreenModeCorners(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, float width,
                                      SegmentMode mode, CornerMode corners)
    {
        ctor_ScreenTexModeCorners(lineName, points, nullptr, width, mode, corners);
    }

    void Line::ctor_ScreenTexModeCorners(Ref<System::String> lineName, Ref<xk::List<Vector2>> points,
                                         Ref<Texture> lineTexture, float width, SegmentMode mode, CornerMode corners)
    {
        // Runs before the null test, so a line refused for want of points still has its lists and
        // serial. Its colour and width calls then find no segments, and CheckPoints stops it from
        // being drawn.
        Init(lineName, width, mode, corners, lineTexture);
        if (!points)
        {
            KitError("ctor", "no point list");
            return;
        }
        PadToCapacity(points);
        // Keeps the caller's own list rather than a copy, so points the caller changes afterwards
        // show at the next draw.
        screenPoints = points;
    }

    void Line::ctor_ScreenMode(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, float width,
                               SegmentMode mode)
    {
        ctor_ScreenTexModeCorners(lineName, points, nullptr, width, mode, CornerMode::Open);
    }

    void Line::ctor_ScreenTexMode(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, Ref<Texture> lineTexture,
                                  float width, SegmentMode mode)
    {
        ctor_ScreenTexModeCorners(lineName, points, lineTexture, width, mode, CornerMode::Open);
    }

    void Line::ctor_WorldMode(Ref<System::String> lineName, Ref<xk::List<Vector3>> points, float width,
                              SegmentMode mode)
    {
        ctor_WorldTexMode(lineName, points, nullptr, width, mode);
    }

    void Line::ctor_World(Ref<System::String> lineName, Ref<xk::List<Vector3>> points, float width)
    {
        ctor_WorldTexMode(lineName, points, nullptr, width, SegmentMode::Pairs);
    }

    void Line::ctor_WorldTex(Ref<System::String> lineName, Ref<xk::List<Vector3>> points, Ref<Texture> lineTexture,
                             float width)
    {
        ctor_WorldTexMode(lineName, points, lineTexture, width, SegmentMode::Pairs);
    }

    void Line::ctor_WorldTexMode(Ref<System::String> lineName, Ref<xk::List<Vector3>> points, Ref<Texture> lineTexture,
                                 float width, SegmentMode mode)
    {
        ctor_WorldTexModeCorners(lineName, points, lineTexture, width, mode, CornerMode::Open);
    }

    void Line::ctor_WorldTexModeCorners(Ref<System::String> lineName, Ref<xk::List<Vector3>> points,
                                        Ref<Texture> lineTexture, float width, SegmentMode mode, CornerMode corners)
    {
        Init(lineName, width, mode, corners, lineTexture);
        if (!points)
        {
            KitError("ctor", "no point list");
            return;
        }
        PadToCapacity(points);
        worldPoints = points;
    }

    // The screen list decides when it is set, then the world list; a line with neither counts 0,
    // which keeps loops over the points from touching a null list.
    int32_t Line::PointCount()
    {
        if (screenPoints)
            return screenPoints->get_Count();
        return worldPoints ? worldPoints->get_Count() : 0;
    }

    // Counts over all the points, not just the range between firstDrawnPoint and lastDrawnPoint.
    // The width and colour lists are indexed by these whole-line segment numbers.
    int32_t Line::CountSegments()
    {
        return kl::CountSegments(kl::SegmentMode(segmentMode), PointCount());
    }

    // Returns null after logging when the line holds world points. Otherwise the caller gets the
    // live list, and edits to it show at the next draw.
    Ref<xk::List<Vector2>> Line::get_screenPoints()
    {
        if (!screenPoints)
            KitError("get_screenPoints", "the line holds world points");
        return screenPoints;
    }

    void Line::set_screenPoints(Ref<xk::List<Vector2>> points)
    {
        // Only a line that already has a screen list accepts another one, so a world line cannot
        // be turned into a screen line here. The message is picked by `points`: when that is set,
        // the line's own list was the cause.
        if (!screenPoints || !points)
        {
            KitError("set_screenPoints", points ? "the line holds world points" : "no point list");
            return;
        }
        // Unlike the constructor, this does not pad an empty list to its capacity, so an empty
        // list leaves the line without points.
        screenPoints = points;
    }

    Ref<xk::List<Vector3>> Line::get_worldPoints()
    {
        if (!worldPoints)
            KitError("get_worldPoints", "the line holds screen points");
        return worldPoints;
    }

    void Line::set_worldPoints(Ref<xk::List<Vector3>> points)
    {
        if (!worldPoints || !points)
        {
            KitError("set_worldPoints", points ? "the line holds screen points" : "no point list");
            return;
        }
        worldPoints = points;
    }

    namespace
    {
        // Shrinks and grows at the end, so the points that remain keep their indices; added ones
        // are default points.
        template <class T> void ResizeList(Ref<xk::List<T>> points, int32_t count)
        {
            while (points->get_Count() > count)
                points->RemoveAt(points->get_Count() - 1);
            while (points->get_Count() < count)
                points->Add(T());
        }

        float Distance(Vector2 a, Vector2 b)
        {
            return std::hypot(b.x - a.x, b.y - a.y);
        }

        float Distance(Vector3 a, Vector3 b)
        {
            return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        }

        // The point a fraction of the way along the polyline (clamped to its ends).
        template <class P> P PointAlong(Ref<xk::List<P>> points, float fraction)
        {
            // Walks the segments by length, not by index. For (0,0), (10,0), (10,30) and fraction
            // 0.5 the total is 40 and 20 is left to go; the first step uses 10, and the remaining
            // 10 of the second step's 30 gives (10,10).
            const int32_t n = points->get_Count();
            if (n == 0)
                return P();
            float total = 0;
            for (int32_t i = 1; i < n; ++i)
                total += Distance(points->get_Item(i - 1), points->get_Item(i));
            float left = std::clamp(fraction, 0.0f, 1.0f) * total;
            for (int32_t i = 1; i < n; ++i)
            {
                const P a = points->get_Item(i - 1), b = points->get_Item(i);
                const float step = Distance(a, b);
                // The test for step > 0 passes over repeated points, which would otherwise divide
                // zero by zero.
                if (left <= step && step > 0)
                    return a + (b - a) * (left / step);
                left -= step;
            }
            // Reached with a single point, with all points in one place, or when rounding leaves a
            // little distance over after the last step.
            return points->get_Item(n - 1);
        }
    } // namespace

    void Line::Resize(int32_t count)
    {
        // The limit is checked before either list is touched, so a refused call leaves the line as
        // it was. Widths and colours are not resized with the points; Build falls back to
        // uniformWidth for segments beyond the width list.
        if (count < 0 || size_t(count) > kl::kMaxLinePoints)
        {
            KitError("Resize", "a line holds 0 to 16383 points");
            return;
        }
        if (screenPoints)
            ResizeList(screenPoints, count);
        else if (worldPoints)
            ResizeList(worldPoints, count);
        else
            KitError("Resize", "the line has no point list");
    }

    // The fraction is one of the line's length. The result is in the units of the stored points:
    // neither placementTransform nor the fractional scaling has been applied to it.
    Vector2 Line::ScreenPointAt(float fraction)
    {
        if (!screenPoints)
        {
            KitError("ScreenPointAt", "the line holds world points");
            return Vector2(0, 0);
        }
        return PointAlong(screenPoints, fraction);
    }

    Vector3 Line::WorldPointAt(float fraction)
    {
        if (!worldPoints)
        {
            KitError("WorldPointAt", "the line holds screen points");
            return Vector3(0, 0, 0);
        }
        return PointAlong(worldPoints, fraction);
    }

    // Draw and DrawInScene both pass through here before Build, which relies on there being a
    // point list. The operation's name appears in the log, so the message points to the call that
    // failed.
    bool Line::CheckPoints(const char* operation)
    {
        if (!screenPoints && !worldPoints)
        {
            KitError(operation, "the line has no point list");
            return false;
        }
        if (size_t(PointCount()) > kl::kMaxLinePoints)
        {
            KitError(operation, "more points than a line holds (16383)");
            return false;
        }
        return true;
    }

    // Builds the mesh once; the renderer goes on showing it until the next build. Since widths are
    // in pixels and world points are projected, a camera that moves or a point that changes needs
    // another Draw.
    void Line::Draw()
    {
        if (!CheckPoints("Draw"))
            return;
        Build(false);
    }

    void Line::DrawInScene()
    {
        if (!CheckPoints("DrawInScene"))
            return;
        // Screen points are refused because placing a vertex in the scene needs each point's own
        // distance from the camera, which only projected world points have.
        if (!worldPoints)
        {
            KitError("DrawInScene", "screen lines draw on the overlay");
            return;
        }
        Build(true);
    }

    namespace
    {
        // The chosen overlay camera goes first, then the main one. The result can be null, so
        // callers test it before use.
        Ref<Camera> DrawingCamera()
        {
            return Line::overlayCamera ? Line::overlayCamera : Camera::get_main();
        }
    } // namespace

    // Takes effect at the next draw, when get_overlayCanvas hangs the overlay under the new
    // camera. Null goes back to the main camera.
    void Line::RenderOverlayWithCamera(Ref<Camera> camera)
    {
        overlayCamera = camera;
    }

    Ref<GameObject> Line::get_overlayCanvas()
    {
        // The reference can outlive the engine object, for instance when the overlay went with its
        // parent camera, so the second test asks the engine whether the object still exists.
        if (!overlayCanvas || !KolviEngine::Object::op_Implicit(overlayCanvas))
            overlayCanvas = xk::New<GameObject>(KitText("LineKit Overlay"));
        // It follows the drawing camera, facing as it does; a distance it was placed at in front
        // of one camera it keeps in front of the next.
        Ref<Camera> camera = DrawingCamera();
        Ref<Transform> t = overlayCanvas->get_transform();
        Ref<Transform> eye = camera ? camera->get_transform() : Ref<Transform>();
        // Only a change of camera resets the overlay's placement. Without this test each draw
        // would undo a distance that a caller had set on the overlay.
        if (t->get_parent().raw() != eye.raw())
        {
            // An overlay that had no parent starts at 0, which Build reads as not placed. One set
            // to z = 50 under the old camera gets (0, 0, 50) under the new one; its sideways
            // offset, rotation and scale are reset.
            const float distance = t->get_parent() ? t->get_localPosition().z : 0.0f;
            t->SetParent(eye, false);
            t->set_localPosition(Vector3(0, 0, distance));
            t->set_localRotation(Quaternion(0, 0, 0, 1));
            t->set_localScale(Vector3(1, 1, 1));
        }
        return overlayCanvas;
    }

    namespace
    {
        // Render queues: the background's (before the scene, which then covers the line), and
        // the material's shader's own (after the scene's solid parts, over them).
        constexpr int32_t kBackgroundQueue = 1000;
        constexpr int32_t kShaderQueue = -1;
    } // namespace

    // Projects the points to pixels, cuts them to the drawn range and has the kit widen them into
    // a mesh in pixel space. A line on a canvas hands that mesh over; for the others each pixel
    // vertex is mapped back into space in front of the camera. `scene` chooses between world space
    // at each point's own depth and the overlay's space at a single depth.
    void Line::Build(bool scene)
    {
        Ref<Camera> camera = DrawingCamera();
        if (!camera)
        {
            // Once a line: an attached line asks again every frame.
            if (!warnedNoCamera)
                KitError(scene ? "DrawInScene" : "Draw", "no main camera to draw for");
            warnedNoCamera = true;
            return;
        }
        // Clearing the flag lets the error be logged again if the camera is lost a second time.
        warnedNoCamera = false;
        std::vector<kl::LinePoint2> pixels;
        PixelPoints(pixels);
        // The drawn range: its segments keep their own widths and colours.
        const int32_t count = int32_t(pixels.size());
        // The setters clamp too, but the list may have shrunk since. The inner std::max keeps the
        // upper bound from falling below 0 for a line without points, which std::clamp does not
        // allow.
        const int32_t from = std::clamp(firstDrawnPoint, 0, std::max(count - 1, 0));
        // A negative lastDrawnPoint means up to the last point, however many there are by now.
        const int32_t to = lastDrawnPoint < 0 ? count - 1 : std::clamp(lastDrawnPoint, 0, std::max(count - 1, 0));
        // The number of whole segments cut from the front, used below to start reading widths and
        // colours at the right entry. In a strip, starting at point 3 skips three segments; in
        // pairs, starting at point 5 skips two.
        const int32_t skipped = SegmentMode(segmentMode) == SegmentMode::Pairs ? from / 2 : from;
        if (from > 0 || to < count - 1)
        {
            // Pairs start on an even index, so that no segment loses one of its ends: a first
            // point of 5 starts at 4. If the last point then lies before the start, nothing is
            // left to draw.
            const int32_t start = SegmentMode(segmentMode) == SegmentMode::Pairs ? skipped * 2 : from;
            pixels = to >= start ? std::vector<kl::LinePoint2>(pixels.begin() + start, pixels.begin() + to + 1)
                                 : std::vector<kl::LinePoint2>();
        }
        std::vector<float> widths;
        // Segments without an entry of their own take uniformWidth, so the list may be shorter
        // than the line or empty.
        for (int32_t i = skipped, n = CountSegments(); i < n; ++i)
            widths.push_back(i < segmentWidths->get_Count() ? segmentWidths->get_Item(i) : uniformWidth);
        std::vector<kl::LineColour> colours;
        // Copies just the colours that have been set, so a line that was never coloured passes the
        // kit an empty list.
        for (int32_t i = skipped, n = segmentColours->get_Count(); i < n; ++i)
            colours.push_back(ToKit(segmentColours->get_Item(i)));
        const kl::LineMesh built = kl::BuildLineMesh(
            pixels, kl::SegmentMode(segmentMode), kl::CornerMode(cornerMode), widths, colours, segmentOverhang,
            textureSpansLine ? kl::TextureSpan::WholeLine : kl::TextureSpan::EachSegment, joinGapLimit,
            blendWidths ? kl::WidthBlend::Blended : kl::WidthBlend::PerSegment);

        // Once the canvas has been destroyed the test fails and the line goes back to the overlay.
        // On a canvas the pixel positions are used as they are, and this path returns before any
        // depth, caps or collider are worked out.
        if (canvas && KolviEngine::Object::op_Implicit(canvas))
        {
            BuildOnCanvas(built);
            drawn = true;
            return;
        }

        // The overlay lies where it was placed in front of its camera, else just past the near
        // plane or, through a scene camera, just before the far one; later lines a little nearer
        // (drawn over earlier ones). Through a scene camera, an overlay in the far half of its
        // view lies behind the scene: its lines are drawn first, and the scene covers them.
        Ref<Transform> eye = camera->get_transform();
        Ref<Transform> space = scene ? eye : get_overlayCanvas()->get_transform();
        // A little beyond the near plane, so the mesh is not clipped by it: a near plane of 0.3
        // gives 0.313.
        const float nearest = camera->get_nearClipPlane() * 1.01f + 0.01f;
        const float farthest = camera->get_farClipPlane();
        const float placed = scene ? 0.0f : space->get_localPosition().z;
        // The offset shrinks as the serial grows. With the nearest depth at 0.313, serial 1 lies
        // at 0.563 and serial 4 at 0.413, so the later line is drawn in front.
        float depth = nearest + 0.5f / float(1 + serial);
        if (placed > 0.0f)
            depth =
                std::clamp(placed, nearest, farthest * 0.999f) * (1.0f - 0.001f * float(serial) / float(1 + serial));
        else if (overlayCamera)
            depth = farthest - 1.5f + 0.5f / float(1 + serial);
        // Tells which half of the view the overlay is in. With planes at 0.313 and 1000 the middle
        // is about 500, so a depth of 998.75 goes behind the scene and one of 99.95 does not. The
        // answer sets the render queue of the line and its caps.
        const bool behindScene = !scene && overlayCamera && depth >= (nearest + farthest) * 0.5f;
        // Three projections describe the whole plane at this depth: `o` is pixel (0,0), and `ax`
        // and `ay` are the steps for one pixel right and one pixel up. Every overlay vertex is
        // then o + ax * x + ay * y, with no camera call per vertex.
        const Vector3 o = space->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(0, 0, depth)));
        const Vector3 px = space->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(1, 0, depth)));
        const Vector3 py = space->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(0, 1, depth)));
        const Vector3 ax(px.x - o.x, px.y - o.y, px.z - o.z), ay(py.x - o.x, py.y - o.y, py.z - o.z);

        // A holder destroyed with the overlay is made again.
        if (!holder || !KolviEngine::Object::op_Implicit(holder))
        {
            // The holder is made at the first draw, so a texture or material set before that is
            // picked up by MakeLook. A new mesh comes with it, because the new filter has to show
            // the one that is filled below.
            holder = xk::New<GameObject>(name ? name : KitText("Line"));
            holder->AddComponent<MeshFilter>();
            Ref<MeshRenderer> renderer = holder->AddComponent<MeshRenderer>();
            renderer->set_sharedMaterial(MakeLook());
            mesh = xk::New<Mesh>();
            holder->GetComponent<MeshFilter>()->set_sharedMesh(mesh);
        }
        // Set at each build, since the overlay may have been moved or given another camera. The
        // renderer holds the line's own copy of the material, so the caller's material keeps its
        // queue.
        if (Ref<Material> look = holder->GetComponent<MeshRenderer>()->get_sharedMaterial())
            look->set_renderQueue(behindScene ? kBackgroundQueue : kShaderQueue);
        // On the overlay the mesh lies in the overlay's space; in the scene, in the world's.
        Ref<Transform> t = holder->get_transform();
        // A scene mesh hangs under nothing and holds world coordinates; an overlay mesh hangs
        // under the overlay and holds its local ones.
        Ref<Transform> parent = scene ? Ref<Transform>() : space;
        if (t->get_parent().raw() != parent.raw())
            t->SetParent(parent, false);
        // Remembered for ApplyColours, which rebuilds the line in the same place.
        inScene = scene;
        // The vertices are already computed in the parent's space, so any offset, turn or scale
        // left on the holder would be applied on top of them.
        t->set_localPosition(Vector3(0, 0, 0));
        t->set_localRotation(Quaternion(0, 0, 0, 1));
        t->set_localScale(Vector3(1, 1, 1));

        // In the scene each corner lies at its point's depth in front of the camera: a pixel at a
        // depth is A + B x + C y in the camera's space, with A, B and C linear in the depth (for
        // either projection), so two depths give them all.
        const bool atDepth = scene && worldPoints;
        Vector3 a1, b1, c1, a2, b2, c2;
        Matrix4x4 eyeToWorld;
        if (atDepth)
        {
            // Finds, for one depth, where pixel (0,0) lies in the camera's space and how far one
            // pixel moves right and up. It is run at depths 1 and 2, and `place` works out other
            // depths from those two.
            auto basis = [&](float d, Vector3& a, Vector3& b, Vector3& c)
            {
                a = eye->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(0, 0, d)));
                const Vector3 x = eye->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(1, 0, d)));
                const Vector3 y = eye->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(0, 1, d)));
                b = Vector3(x.x - a.x, x.y - a.y, x.z - a.z);
                c = Vector3(y.x - a.x, y.y - a.y, y.z - a.z);
            };
            basis(1, a1, b1, c1);
            basis(2, a2, b2, c2);
            // The results above are in the camera's space, while a scene mesh needs world
            // coordinates. The matrix is fetched once for all the vertices.
            eyeToWorld = eye->get_localToWorldMatrix();
        }
        // The factor is not clamped on purpose: `place` passes values beyond 1 for points deeper
        // than 2.
        auto lerp = [](const Vector3& p, const Vector3& q, float t)
        { return Vector3(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t); };

        // Maps a point from pixel space into the space of the holder's mesh. BuildCaps receives it
        // too, so that caps land in the same plane or at the same depths as the line they end.
        auto place = [&](const kl::LinePoint2& v)
        {
            if (atDepth)
            {
                // Depth 1 gives t = 0 and depth 2 gives t = 1. If one pixel is 0.002 units wide at
                // depth 1 and 0.004 at depth 2, a point at depth 3 has t = 2 and gets 0.006.
                const float t = v.z - 1;
                const Vector3 a = lerp(a1, a2, t), b = lerp(b1, b2, t), c = lerp(c1, c2, t);
                return eyeToWorld.MultiplyPoint3x4(
                    Vector3(a.x + b.x * v.x + c.x * v.y, a.y + b.y * v.x + c.y * v.y, a.z + b.z * v.x + c.z * v.y));
            }
            return Vector3(o.x + ax.x * v.x + ay.x * v.y, o.y + ax.y * v.x + ay.y * v.y, o.z + ax.z * v.x + ay.z * v.y);
        };

        const int32_t n = int32_t(built.vertices.size());
        Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(n);
        Ref<xk::Array<Color32>> vertexColours = xk::Array<Color32>::New(n);
        Ref<xk::Array<Vector2>> uvs = xk::Array<Vector2>::New(n);
        for (int32_t i = 0; i < n; ++i)
        {
            (*vertices)[i] = place(built.vertices[size_t(i)]);
            // The loop copies the colour and moves the texture along the line's length only: with
            // a repeat of 4 and a shift of 0.25, u from 0 to 1 becomes 0.25 to 4.25, while v
            // across the width is unchanged.
            const kl::LineColour c = built.colours[size_t(i)];
            (*vertexColours)[i] = Color32{c.r, c.g, c.b, c.a};
            (*uvs)[i] = Vector2(built.uvs[size_t(i)].x * textureRepeat + textureShift, built.uvs[size_t(i)].y);
        }
        Ref<xk::Array<int32_t>> triangles = xk::Array<int32_t>::New(int32_t(built.triangles.size()));
        for (size_t i = 0; i < built.triangles.size(); ++i)
            (*triangles)[int32_t(i)] = built.triangles[i];
        // The old triangles have to go before a shorter vertex list comes in, since they would
        // refer to vertices that no longer exist. The new triangles are set after the vertices
        // they index.
        mesh->Clear();
        mesh->set_vertices(vertices);
        mesh->set_colors32(vertexColours);
        mesh->set_uv(uvs);
        mesh->set_triangles(triangles);
        mesh->RecalculateBounds();
        // Comes after the holder exists, because the caps are its children, and gets the cut pixel
        // list, so caps sit at the ends of the drawn range.
        BuildCaps(pixels, widths, place, behindScene ? kBackgroundQueue : kShaderQueue);
        if (hasCollider)
            BuildCollider(camera, pixels, depth);
        drawn = true;
    }

    namespace
    {
        // A textured quad of its own under the line's holder, in the line's look.
        Ref<GameObject> CapObject(Ref<GameObject>& cap, Ref<Mesh>& capMesh, Ref<GameObject> holder, const char* name)
        {
            // The references are the line's own fields, filled here on first use or again after
            // the cap went with its holder. As a child with an untouched local transform, the cap
            // shares the holder's space, so positions from `place` fit it.
            if (!cap || !KolviEngine::Object::op_Implicit(cap))
            {
                cap = xk::New<GameObject>(KitText(name));
                capMesh = xk::New<Mesh>();
                cap->AddComponent<MeshFilter>()->set_sharedMesh(capMesh);
                // Each cap gets a material of its own, because the start and end caps may carry
                // different textures.
                cap->AddComponent<MeshRenderer>()->set_sharedMaterial(
                    xk::New<Material>(Shader::Find(KitText("Sprites/Default"))));
                cap->get_transform()->SetParent(holder->get_transform(), false);
            }
            return cap;
        }

        // Switches the object off but keeps it with its mesh, ready for the next build that wants
        // a cap there.
        void HideCap(Ref<GameObject> cap)
        {
            if (cap)
                cap->SetActive(false);
        }
    } // namespace

    // Returns null for an unknown or null name and when no style has been defined yet. BuildCaps
    // takes a null result to mean that the line has no caps.
    Ref<CapStyle> Line::FindCapStyle(Ref<System::String> styleName)
    {
        if (!capStyles || !styleName)
            return nullptr;
        for (int32_t i = 0, n = capStyles->get_Count(); i < n; ++i)
            if (System::String::op_Equality(capStyles->get_Item(i)->name, styleName))
                return capStyles->get_Item(i);
        return nullptr;
    }

    // The textures come in a fixed order: the body, then the start cap, then the end cap. Styles
    // are shared by name between lines; redefining one changes it in place, so lines that use it
    // get the new caps at their next build, while their body texture changes only through
    // set_capStyle.
    void Line::DefineCapStyle(Ref<System::String> styleName, CapPlacement placement,
                              Ref<xk::Array<Ref<Texture>>> textures)
    {
        if (!styleName || styleName->get_Length() == 0)
        {
            KitError("DefineCapStyle", "a cap style needs a name");
            return;
        }
        // Handled before the texture checks, since removal needs no textures. An unknown name is
        // ignored, and lines that still name the removed style have their caps hidden at the next
        // build.
        if (placement == CapPlacement::Remove)
        {
            if (Ref<CapStyle> gone = FindCapStyle(styleName))
                capStyles->Remove(gone);
            return;
        }
        // BothDistinct needs the body and two caps; the other placements need the body and one
        // cap, which BothSame puts at both ends.
        const int32_t wanted = placement == CapPlacement::BothDistinct ? 3 : 2;
        if (int32_t(placement) < 0 || int32_t(placement) > int32_t(CapPlacement::Remove))
        {
            KitError("DefineCapStyle", "unknown cap placement");
            return;
        }
        if (!textures || textures->get_Length() < wanted)
        {
            KitError("DefineCapStyle", placement == CapPlacement::BothDistinct
                                           ? "needs the body texture and the two caps' textures"
                                           : "needs the body texture and the cap's texture");
            return;
        }
        // Each texture is tested before anything is stored, so a refused call neither adds a style
        // nor half changes an existing one.
        for (int32_t i = 0; i < wanted; ++i)
            if (!KolviEngine::Object::op_Implicit((*textures)[i]))
            {
                KitError("DefineCapStyle", "a texture of the style is missing");
                return;
            }
        if (!capStyles)
            capStyles = xk::New<xk::List<Ref<CapStyle>>>();
        Ref<CapStyle> style = FindCapStyle(styleName);
        if (!style)
        {
            style = xk::New<CapStyle>();
            style->name = styleName;
            capStyles->Add(style);
        }
        style->placement = int32_t(placement);
        style->bodyTexture = (*textures)[0];
        // With EndOnly the second texture belongs to the end cap, so the start stays null;
        // BuildCaps hides a cap whose texture is null.
        style->startCapTexture = placement == CapPlacement::EndOnly ? nullptr : (*textures)[1];
        style->endCapTexture = placement == CapPlacement::StartOnly      ? nullptr
                               : placement == CapPlacement::BothDistinct ? (*textures)[2]
                                                                         : (*textures)[1];
    }

    void Line::set_capStyle(Ref<System::String> styleName)
    {
        if (!styleName || styleName->get_Length() == 0)
        {
            // Removes the caps from the next build on, but leaves the line with the body texture
            // it got from the style.
            capStyle = nullptr;
            return;
        }
        Ref<CapStyle> style = FindCapStyle(styleName);
        if (!style)
        {
            KitError("set_capStyle", "no cap style of that name");
            return;
        }
        // The line keeps the style's name, not the style itself, and BuildCaps looks it up again
        // at each build. The body texture replaces the one the line had.
        capStyle = styleName;
        set_texture(style->bodyTexture);
    }

    template <class Place>
    void Line::BuildCaps(const std::vector<kl::LinePoint2>& pixels, const std::vector<float>& widths,
                         const Place& place, int32_t queue)
    {
        Ref<CapStyle> style = FindCapStyle(capStyle);
        const bool dots = SegmentMode(segmentMode) == SegmentMode::Dots;
        // Dots have no end segment to follow, and neither has a line of fewer than two points. The
        // caps are hidden here, or those of an earlier build would stay on screen.
        if (!style || dots || pixels.size() < 2)
        {
            HideCap(startCap);
            HideCap(endCap);
            return;
        }
        // Each cap goes outward from its end point, along the end segment, as wide as it.
        auto build = [&](Ref<GameObject>& cap, Ref<Mesh>& capMesh, const char* capName, Ref<Texture> capTexture,
                         size_t end, size_t inner, float width, Color32 colour)
        {
            if (!capTexture)
            {
                HideCap(cap);
                return;
            }
            // The direction runs from the neighbouring point to the end point, so it points away
            // from the line at either end.
            const kl::LinePoint2 p = pixels[end], q = pixels[inner];
            float dx = p.x - q.x, dy = p.y - q.y;
            const float length = std::hypot(dx, dy);
            // Two end points in the same place give no direction to turn the cap to. Written this
            // way round, the test also catches a length that is not a number.
            if (!(length > 0))
            {
                HideCap(cap);
                return;
            }
            dx /= length, dy /= length;
            const float h = width * 0.5f;
            // Keeps the texture's proportions: a width of 10 and a texture of 64 by 32 give a cap
            // 20 pixels long. A texture without height falls back to a square instead of dividing
            // by zero.
            const float reach = capTexture->get_height() > 0
                                    ? width * float(capTexture->get_width()) / float(capTexture->get_height())
                                    : width;
            // For an end at (100,50) reached from (0,50), with half width 5 and reach 20, the
            // corners are (100,55), (100,45), (120,45) and (120,55). All four take the end point's
            // depth, so in the scene the cap lies as deep as the line's end.
            const kl::LinePoint2 corners[4] = {{p.x - dy * h, p.y + dx * h, p.z},
                                               {p.x + dy * h, p.y - dx * h, p.z},
                                               {p.x + dx * reach + dy * h, p.y + dy * reach - dx * h, p.z},
                                               {p.x + dx * reach - dy * h, p.y + dy * reach + dx * h, p.z}};
            Ref<GameObject> object = CapObject(cap, capMesh, holder, capName);
            // An earlier build may have hidden this cap.
            object->SetActive(true);
            Ref<MeshRenderer> renderer = object->GetComponent<MeshRenderer>();
            Ref<Material> look = renderer->get_sharedMaterial();
            look->set_mainTexture(capTexture);
            // The line's own queue, so that caps go behind the scene or in front of it together
            // with the line.
            look->set_renderQueue(queue);
            Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(4);
            Ref<xk::Array<Color32>> colours = xk::Array<Color32>::New(4);
            Ref<xk::Array<Vector2>> uvs = xk::Array<Vector2>::New(4);
            // The texture's left edge lies on the line's end, its right edge outermost.
            const Vector2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
            for (int32_t i = 0; i < 4; ++i)
            {
                (*vertices)[i] = place(corners[i]);
                (*colours)[i] = colour;
                (*uvs)[i] = uv[i];
            }
            Ref<xk::Array<int32_t>> triangles = xk::Array<int32_t>::New(6);
            // Two triangles that share the diagonal from corner 0 to corner 2.
            const int32_t order[6] = {0, 1, 2, 0, 2, 3};
            for (int32_t i = 0; i < 6; ++i)
                (*triangles)[i] = order[i];
            capMesh->Clear();
            capMesh->set_vertices(vertices);
            capMesh->set_colors32(colours);
            capMesh->set_uv(uvs);
            capMesh->set_triangles(triangles);
            capMesh->RecalculateBounds();
        };
        const Color32 white{255, 255, 255, 255};
        // White when no colour has been set; otherwise the index is clamped, so a colour list
        // shorter than the line gives its last entry.
        auto colourOf = [&](int32_t segment)
        {
            const int32_t n = segmentColours->get_Count();
            return n == 0 ? white : segmentColours->get_Item(std::clamp(segment, 0, n - 1));
        };
        const size_t last = pixels.size() - 1;
        const int32_t lastSegment = std::max(CountSegments() - 1, 0);
        build(startCap, startCapMesh, "Start Cap", style->startCapTexture, 0, 1,
              widths.empty() ? uniformWidth : widths.front(), colourOf(0));
        build(endCap, endCapMesh, "End Cap", style->endCapTexture, last, last - 1,
              widths.empty() ? uniformWidth : widths.back(), colourOf(lastSegment));
    }

    void Line::BuildCollider(Ref<Camera> camera, const std::vector<kl::LinePoint2>& pixels, float depth)
    {
        // An edge collider is one unbroken chain, so separate pairs and dots are refused, as are
        // world points. Dropping the flag as well keeps the error from being logged again at each
        // redraw.
        if (!screenPoints || SegmentMode(segmentMode) != SegmentMode::Strip)
        {
            KitError("set_hasCollider", "a collider follows a strip of screen points");
            hasCollider = false;
            return;
        }
        if (pixels.size() < 2)
            return;
        if (!colliderHolder)
        {
            // An object of its own with no parent. Its transform stays at the origin, so the world
            // positions computed below serve directly as the collider's points.
            colliderHolder = xk::New<GameObject>(KitText("LineKit Collider"));
            colliderHolder->AddComponent<EdgeCollider2D>();
        }
        Ref<EdgeCollider2D> edge = colliderHolder->GetComponent<EdgeCollider2D>();
        Ref<xk::Array<Vector2>> points = xk::Array<Vector2>::New(int32_t(pixels.size()));
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const Vector3 world = camera->ScreenToWorldPoint(Vector3(pixels[i].x, pixels[i].y, depth));
            (*points)[int32_t(i)] = Vector2(world.x, world.y);
        }
        edge->set_points(points);
        // As thick as the line is wide, in world units at the overlay's depth.
        const Vector3 o = camera->ScreenToWorldPoint(Vector3(0, 0, depth));
        const Vector3 u = camera->ScreenToWorldPoint(Vector3(0, 1, depth));
        // One pixel up at this depth, measured in world units. At 0.01 units a pixel a
        // uniformWidth of 20 gives an edge radius of 0.1.
        const float unitsPerPixel = std::hypot(u.x - o.x, u.y - o.y);
        edge->set_edgeRadius(uniformWidth * 0.5f * unitsPerPixel);
        edge->set_sharedMaterial(colliderMaterial);
    }

    // Prepares the move without drawing; the line appears on the canvas at the next Draw. An
    // object that is gone or has no canvas is refused before the line is changed.
    void Line::MoveToCanvas(Ref<GameObject> canvasHolder)
    {
        if (!KolviEngine::Object::op_Implicit(canvasHolder))
        {
            KitError("MoveToCanvas", "no object to move to");
            return;
        }
        Ref<Canvas> target = canvasHolder->GetComponent<Canvas>();
        if (!target)
        {
            KitError("MoveToCanvas", "the object has no canvas");
            return;
        }
        canvas = target;
        // A line that was on another canvas takes its element along, so BuildOnCanvas need not
        // make a new one.
        if (canvasElement)
            canvasElement->get_transform()->SetParent(canvas->get_transform(), false);
        // The overlay's mesh object goes: the canvas draws the line from now on.
        if (holder)
        {
            // The caps are children of this object and go with it.
            KolviEngine::Object::Destroy(holder);
            holder = nullptr;
            mesh = nullptr;
        }
    }

    void Line::BuildOnCanvas(const kl::LineMesh& built)
    {
        if (!canvasElement)
        {
            // The element is created with both parts at once, as UI elements are placed by a
            // RectTransform and draw through a CanvasRenderer.
            Ref<xk::Array<Ref<System::Type>>> parts = xk::Array<Ref<System::Type>>::New(2);
            (*parts)[0] = xk::TypeOf<RectTransform>();
            (*parts)[1] = xk::TypeOf<CanvasRenderer>();
            canvasElement = xk::New<GameObject>(name ? name : KitText("Line"), parts);
            canvasElement->get_transform()->SetParent(canvas->get_transform(), false);
            mesh = xk::New<Mesh>();
        }
        // The element sits at the canvas's centre; a screen-space canvas spans the screen, its
        // units the screen's pixels over its scale factor.
        const float scale = canvas->get_scaleFactor() > 0 ? canvas->get_scaleFactor() : 1.0f;
        // Half the screen, subtracted from each vertex below because pixels count from the lower
        // left corner and the element from its centre. A scale factor that is not above 0 was
        // replaced by 1, which avoids a division by zero.
        const float cx = float(Screen::get_width()) * 0.5f, cy = float(Screen::get_height()) * 0.5f;
        const int32_t n = int32_t(built.vertices.size());
        Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(n);
        Ref<xk::Array<Color32>> vertexColours = xk::Array<Color32>::New(n);
        Ref<xk::Array<Vector2>> uvs = xk::Array<Vector2>::New(n);
        for (int32_t i = 0; i < n; ++i)
        {
            // On a 1920 by 1080 screen with a scale factor of 2, pixel (1160,740) becomes
            // (100,100) in the canvas's units.
            const kl::LinePoint2 v = built.vertices[size_t(i)];
            (*vertices)[i] = Vector3((v.x - cx) / scale, (v.y - cy) / scale, 0);
            const kl::LineColour c = built.colours[size_t(i)];
            (*vertexColours)[i] = Color32{c.r, c.g, c.b, c.a};
            (*uvs)[i] = Vector2(built.uvs[size_t(i)].x * textureRepeat + textureShift, built.uvs[size_t(i)].y);
        }
        Ref<xk::Array<int32_t>> triangles = xk::Array<int32_t>::New(int32_t(built.triangles.size()));
        for (size_t i = 0; i < built.triangles.size(); ++i)
            (*triangles)[int32_t(i)] = built.triangles[i];
        mesh->Clear();
        mesh->set_vertices(vertices);
        mesh->set_colors32(vertexColours);
        mesh->set_uv(uvs);
        mesh->set_triangles(triangles);
        Ref<CanvasRenderer> renderer = canvasElement->GetComponent<CanvasRenderer>();
        // The renderer is handed the mesh again after each rebuild, together with the material and
        // texture, so changes to those also show at the next Draw.
        renderer->SetMesh(mesh);
        // The fallbacks make a line without a look of its own show its plain vertex colours: white
        // leaves them unchanged.
        renderer->SetMaterialAndTexture(material ? material : Canvas::GetDefaultCanvasMaterial(),
                                        texture ? texture : Texture2D::get_whiteTexture());
    }

    // Screen points are then fractions of the screen, scaled in PixelPoints: (0.5, 0.5) on a 1920
    // by 1080 screen is pixel (960,540). World points are not affected.
    void Line::set_fractionalCoordinates(bool fractional)
    {
        fractionalCoordinates = fractional;
    }

    // Switching on just sets the flag, and the next build makes the collider; switching off
    // destroys the collider at once.
    void Line::set_hasCollider(bool collide)
    {
        hasCollider = collide;
        if (!collide && colliderHolder)
        {
            KolviEngine::Object::Destroy(colliderHolder);
            colliderHolder = nullptr;
        }
    }

    void Line::set_colliderMaterial(Ref<PhysicsMaterial2D> physicsMaterial)
    {
        // Kept for a collider made later, and given at once to one that exists.
        colliderMaterial = physicsMaterial;
        if (colliderHolder)
            colliderHolder->GetComponent<EdgeCollider2D>()->set_sharedMaterial(physicsMaterial);
    }

    // Destroys the engine objects the line made, each tested because a line that was not drawn has
    // none. The caller's own reference is cleared; other references to the line still hold it.
    void Line::Destroy(Ref<Line>& line)
    {
        if (line && line->holder)
            KolviEngine::Object::Destroy(line->holder);
        if (line && line->colliderHolder)
            KolviEngine::Object::Destroy(line->colliderHolder);
        if (line && line->canvasElement)
            KolviEngine::Object::Destroy(line->canvasElement);
        line = nullptr;
    }

    // Rebuilds through Build with the place of the last draw, so a line shown in the scene does
    // not jump to the overlay. A line that has not been drawn just keeps the colours for later.
    void Line::ApplyColours()
    {
        // A drawn line takes its new colours at once.
        if (drawn)
            Build(inScene);
    }

    void Line::set_color(Color32 colour)
    {
        segmentColours->Clear();
        // Stores one entry even for a line without segments, so the colour is not lost:
        // SetSegmentColor extends the list from its last entry when points are added.
        for (int32_t i = 0, n = std::max(CountSegments(), 1); i < n; ++i)
            segmentColours->Add(colour);
        ApplyColours();
    }

    void Line::SetSegmentColor(Color32 colour, int32_t index)
    {
        SetSegmentColor(colour, index, index);
    }

    void Line::SetSegmentColor(Color32 colour, int32_t from, int32_t to)
    {
        const int32_t segments = CountSegments();
        // The start has to be a real segment, while an end past the last segment is cut back to
        // it.
        if (from < 0 || to < from || from >= segments)
        {
            KitError("SetSegmentColor", "segment index outside the line");
            return;
        }
        to = std::min(to, segments - 1);
        const Color32 white{255, 255, 255, 255};
        // Read before the list grows, then used to fill the gap. With five segments and the single
        // colour red, setting blue from 3 to 9 fills up to five reds and turns segments 3 and 4
        // blue; a list without colours is filled with white.
        const Color32 last =
            segmentColours->get_Count() > 0 ? segmentColours->get_Item(segmentColours->get_Count() - 1) : white;
        while (segmentColours->get_Count() < segments)
            segmentColours->Add(last);
        for (int32_t i = from; i <= to; ++i)
            segmentColours->set_Item(i, colour);
        ApplyColours();
    }

    void Line::SetSegmentColors(Ref<xk::List<Color32>> colours)
    {
        // Extra colours are accepted and stored; too few are refused before the old ones are
        // cleared.
        if (!colours || colours->get_Count() < CountSegments())
        {
            KitError("SetSegmentColors", "fewer colours than segments");
            return;
        }
        segmentColours->Clear();
        for (int32_t i = 0, n = colours->get_Count(); i < n; ++i)
            segmentColours->Add(colours->get_Item(i));
        ApplyColours();
    }

    void Line::SetSegmentWidths(Ref<xk::List<float>> widths)
    {
        if (!widths || widths->get_Count() < CountSegments())
        {
            KitError("SetSegmentWidths", "fewer widths than segments");
            return;
        }
        // Copied entry by entry, so the caller's list can change without touching the line. Unlike
        // new colours, new widths wait for the next draw.
        segmentWidths->Clear();
        for (int32_t i = 0, n = widths->get_Count(); i < n; ++i)
            segmentWidths->Add(widths->get_Item(i));
    }

    void Line::SetShapeRectangle(Rect rect, int32_t first)
    {
        if (!screenPoints && !worldPoints)
        {
            KitError("SetShapeRectangle", "the line has no point list");
            return;
        }
        const float x0 = rect.get_x(), y0 = rect.get_y(), x1 = x0 + rect.get_width(), y1 = y0 + rect.get_height();
        const bool pairs = SegmentMode(segmentMode) == SegmentMode::Pairs;
        // A strip needs five points, the last repeating the first to close the outline; pairs need
        // eight, because each side names both its ends. A rect at (10,20) of size 30 by 40 gives
        // the strip (10,20), (40,20), (40,60), (10,60), (10,20).
        const Vector2 strip[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        const Vector2 edges[8] = {{x0, y0}, {x1, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y1}, {x0, y0}};
        const int32_t count = pairs ? 8 : 5;
        // The list is not grown here, so the caller has to make room first, for example with
        // Resize. The whole shape is refused rather than written in part.
        if (first < 0 || first + count > PointCount())
        {
            KitError("SetShapeRectangle", "too few points for the rectangle");
            return;
        }
        // World rectangles lie in the plane z = 0.
        for (int32_t i = 0; i < count; ++i)
        {
            const Vector2 p = pairs ? edges[i] : strip[i];
            if (screenPoints)
                screenPoints->set_Item(first + i, p);
            else
                worldPoints->set_Item(first + i, Vector3(p.x, p.y, 0));
        }
    }

    void Line::SetShapeOval(Vector2 centre, float xRadius, float yRadius, int32_t segments, int32_t first)
    {
        SetShapeArc(centre, xRadius, yRadius, 0, 360, segments, first);
    }

    void Line::SetShapeOval(Vector2 centre, float xRadius, float yRadius, int32_t segments, float startDegrees,
                            int32_t first)
    {
        SetShapeArc(centre, xRadius, yRadius, startDegrees, startDegrees + 360, segments, first);
    }

    void Line::set_uniformWidth(float width)
    {
        uniformWidth = width;
        // Dropping the per-segment widths makes the new width hold for the whole line; otherwise
        // those entries would still override it.
        segmentWidths->Clear();
    }

    void Line::SetSegmentWidth(float width, int32_t index)
    {
        SetSegmentWidth(width, index, index);
    }

    void Line::SetSegmentWidth(float width, int32_t from, int32_t to)
    {
        const int32_t segments = CountSegments();
        if (from < 0 || to < from || from >= segments)
        {
            KitError("SetSegmentWidth", "segment index outside the line");
            return;
        }
        // Segments without a width are filled with the present uniformWidth, so changing one
        // segment leaves the look of the others as it was.
        while (segmentWidths->get_Count() < segments)
            segmentWidths->Add(uniformWidth);
        for (int32_t i = from; i <= std::min(to, segments - 1); ++i)
            segmentWidths->set_Item(i, width);
    }

    void Line::set_blendWidths(bool blend)
    {
        // Read by Build and by HitTest, so the area that can be hit follows the drawn shape.
        blendWidths = blend;
    }

    void Line::set_textureSpansLine(bool spans)
    {
        textureSpansLine = spans;
    }

    void Line::set_joinGapLimit(float pixels)
    {
        // Written as a negated comparison so that a value that is not a number is refused along
        // with negative ones.
        if (!(pixels >= 0.0f))
        {
            KitError("set_joinGapLimit", "the limit is a distance in pixels, 0 or more");
            return;
        }
        joinGapLimit = pixels;
    }

    void Line::set_tailPointsToRedraw(int32_t count)
    {
        tailPointsToRedraw = count;
    }

    namespace
    {
        // Uniform Catmull-Rom through `through` (n of them), closed or not, at `count` evenly
        // spaced parameters; `at(i, point)` receives each.
        template <class P, class Out> void CatmullRom(const std::vector<P>& through, bool closed, int32_t count, Out at)
        {
            const int32_t n = int32_t(through.size());
            // An open curve through 3 points has 2 spans; a closed one has 3, the last leading
            // back to the first point. Callers make sure of at least two points, so there is at
            // least one span.
            const int32_t spans = closed ? n : n - 1;
            // A span also needs the neighbours on both sides. A closed curve wraps round, so index
            // -1 of 3 becomes 2; an open one repeats its end point instead.
            auto point = [&](int32_t k)
            {
                if (closed)
                    return through[size_t(((k % n) + n) % n)];
                return through[size_t(std::clamp(k, 0, n - 1))];
            };
            for (int32_t i = 0; i < count; ++i)
            {
                const float u = count > 1 ? float(i) / float(count - 1) * float(spans) : 0.0f;
                // The last sample lands exactly on the end of the last span, where the whole part
                // of `u` is one too many. Capping it gives t = 1 there, which is the span's end
                // point.
                int32_t span = std::min(int32_t(u), spans - 1);
                const float t = u - float(span), t2 = t * t, t3 = t2 * t;
                const P p0 = point(span - 1), p1 = point(span), p2 = point(span + 1), p3 = point(span + 2);
                // The four weights add up to 1. At t = 0 only p1 counts, so the curve passes
                // through the given points; at t = 0.5 they are -0.0625, 0.5625, 0.5625 and
                // -0.0625.
                const float a = -0.5f * t3 + t2 - 0.5f * t, b = 1.5f * t3 - 2.5f * t2 + 1.0f,
                            c = -1.5f * t3 + 2.0f * t2 + 0.5f * t, d = 0.5f * t3 - 0.5f * t2;
                at(i, p0 * a + p1 * b + p2 * c + p3 * d);
            }
        }
    } // namespace

    void Line::SetShapeThroughPoints(Ref<xk::Array<Vector2>> through, int32_t segments, bool closed)
    {
        if (!screenPoints || !through || through->get_Length() < 2)
        {
            KitError("SetShapeThroughPoints", "needs screen points and two points to pass through");
            return;
        }
        // A curve of N segments takes N + 1 points.
        if (segments < 1 || segments + 1 > screenPoints->get_Count())
        {
            KitError("SetShapeThroughPoints", "too few points for the segments");
            return;
        }
        std::vector<Vector2> points;
        for (int32_t i = 0; i < through->get_Length(); ++i)
            points.push_back((*through)[i]);
        // Writes from index 0, and points beyond the curve keep their old places. A closed curve
        // ends on the point it began with.
        CatmullRom(points, closed, segments + 1, [&](int32_t i, Vector2 p) { screenPoints->set_Item(i, p); });
    }

    void Line::SetShapeThroughPoints(Ref<xk::Array<Vector3>> through, int32_t segments, bool closed)
    {
        if (!worldPoints || !through || through->get_Length() < 2)
        {
            KitError("SetShapeThroughPoints", "needs world points and two points to pass through");
            return;
        }
        if (segments < 1 || segments + 1 > worldPoints->get_Count())
        {
            KitError("SetShapeThroughPoints", "too few points for the segments");
            return;
        }
        std::vector<Vector3> points;
        for (int32_t i = 0; i < through->get_Length(); ++i)
            points.push_back((*through)[i]);
        // The same curve in three dimensions, evenly spaced by parameter and not by length: spans
        // between close points get as many samples as spans between distant ones.
        CatmullRom(points, closed, segments + 1, [&](int32_t i, Vector3 p) { worldPoints->set_Item(i, p); });
    }

    void Line::set_textureRepeat(float repeat)
    {
        textureRepeat = repeat;
    }

    // Gives each stored point its pixel position, for Build as well as for HitTest, so both see
    // the line in the same place. It fails only when a world line has no camera to project with;
    // screen lines need none.
    bool Line::PixelPoints(std::vector<kl::LinePoint2>& pixels)
    {
        pixels.assign(static_cast<size_t>(PointCount()), kl::LinePoint2{});
        Ref<Camera> camera = worldPoints ? DrawingCamera() : nullptr;
        if (worldPoints && !camera)
            return false;
        // Moves screen points from pixel corners to pixel centres: (10,20) becomes (10.5,20.5).
        const float nudge = nudgeHalfPixel && screenPoints ? 0.5f : 0.0f;
        const float sx = fractionalCoordinates ? float(Screen::get_width()) : 1.0f;
        const float sy = fractionalCoordinates ? float(Screen::get_height()) : 1.0f;
        for (int32_t i = 0; i < PointCount(); ++i)
        {
            if (screenPoints)
            {
                const Vector2 given = screenPoints->get_Item(i);
                // The order matters: fractions become pixels first, then placementTransform moves
                // them, so its offsets are in pixels too. The nudge comes last and is not turned
                // or scaled.
                const Vector2 p(given.x * sx, given.y * sy);
                const Vector3 placed = placementTransform ? placementTransform->TransformPoint(Vector3(p.x, p.y, 0))
                                                          : Vector3(p.x, p.y, 0);
                pixels[size_t(i)] = {placed.x + nudge, placed.y + nudge};
            }
            else
            {
                const Vector3 p = worldPoints->get_Item(i);
                const Vector3 world = placementTransform ? placementTransform->TransformPoint(p) : p;
                const Vector3 screen = camera->WorldToScreenPoint(world);
                // The third value is the point's distance in front of the camera, which Build uses
                // to place scene vertices at the right depth.
                pixels[size_t(i)] = {screen.x, screen.y, screen.z};
            }
        }
        return true;
    }

    // Works from the points themselves, so the line need not have been drawn. It goes over all
    // segments, including those outside the drawn range.
    bool Line::HitTest(Vector2 point, int32_t extraDistance)
    {
        if (!screenPoints && !worldPoints)
            return false;
        std::vector<kl::LinePoint2> pixels;
        if (!PixelPoints(pixels))
            return false;
        const int32_t n = CountSegments();
        std::vector<float> widths;
        for (int32_t i = 0; i < n; ++i)
            widths.push_back(i < segmentWidths->get_Count() ? segmentWidths->get_Item(i) : uniformWidth);
        const SegmentMode mode = SegmentMode(segmentMode);
        for (int32_t i = 0; i < n; ++i)
        {
            // Pairs start each segment at an even index, so segment 2 uses points 4 and 5; a
            // strip's segment 2 uses points 2 and 3. A dot is its one point, taken as both ends.
            const int32_t first = mode == SegmentMode::Pairs ? 2 * i : i;
            const kl::LinePoint2 a = pixels[size_t(first)];
            const kl::LinePoint2 b = mode == SegmentMode::Dots ? a : pixels[size_t(first + 1)];
            // The distance to the nearest point of the segment a..b, and the width there.
            const float dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            // The fraction of the way along the segment that lies closest to the point. A dot or a
            // segment without length takes 0, which avoids dividing by zero and measures from its
            // first point.
            float t = length2 > 0 ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / length2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const kl::SegmentWidths w =
                kl::WidthsOfSegment(pixels, kl::SegmentMode(mode), kl::CornerMode(cornerMode), widths, joinGapLimit,
                                    blendWidths ? kl::WidthBlend::Blended : kl::WidthBlend::PerSegment, i);
            // For a segment from (0,0) to (100,0) of width 10 and an extra distance of 3, the
            // reach is 8: a point at (40,7) hits and one at (40,9) does not. Comparing squares
            // saves a square root.
            const float reach = (w.start + (w.end - w.start) * t) * 0.5f + float(extraDistance);
            const float ex = a.x + dx * t - point.x, ey = a.y + dy * t - point.y;
            if (ex * ex + ey * ey <= reach * reach)
                return true;
        }
        return false;
    }

    void Line::set_firstDrawnPoint(int32_t index)
    {
        // Clamped against the points held now, so the range is best set after the points. Build
        // clamps again in case the list shrinks later.
        firstDrawnPoint = std::clamp(index, 0, std::max(PointCount() - 1, 0));
    }

    void Line::set_lastDrawnPoint(int32_t index)
    {
        lastDrawnPoint = std::clamp(index, 0, std::max(PointCount() - 1, 0));
    }

    void Line::set_segmentOverhang(float pixels)
    {
        segmentOverhang = pixels;
    }

    void Line::set_nudgeHalfPixel(bool nudge)
    {
        nudgeHalfPixel = nudge;
    }

    void Line::set_textureShift(float shift)
    {
        textureShift = shift;
    }

    Ref<Material> Line::MakeLook()
    {
        // A fresh copy each time, so the texture and render queue that are set on it do not alter
        // the caller's material or another line's.
        Ref<Material> look =
            material ? xk::New<Material>(material) : xk::New<Material>(Shader::Find(KitText("Sprites/Default")));
        // Without a texture of the line's own, the one that the given material carries stays.
        if (texture)
            look->set_mainTexture(texture);
        return look;
    }

    void Line::set_texture(Ref<Texture> lineTexture)
    {
        texture = lineTexture;
        // A drawn line changes its look at once. One without a holder picks the texture up when
        // its holder is made, or at the next Draw on a canvas.
        if (holder)
            holder->GetComponent<MeshRenderer>()->set_sharedMaterial(MakeLook());
    }

    void Line::set_material(Ref<Material> lineMaterial)
    {
        material = lineMaterial;
        if (holder)
            holder->GetComponent<MeshRenderer>()->set_sharedMaterial(MakeLook());
    }

    void Line::set_segmentMode(SegmentMode mode)
    {
        segmentMode = int32_t(mode);
    }

    void Line::set_cornerMode(CornerMode corners)
    {
        // Checked against the mode at this moment, so a line has to be made a strip before it is
        // given filled corners.
        if (corners == CornerMode::Filled && SegmentMode(segmentMode) != SegmentMode::Strip)
        {
            KitError("set_cornerMode", "filled corners need a strip");
            return;
        }
        cornerMode = int32_t(corners);
    }

    void Line::set_placementTransform(Ref<Transform> transform)
    {
        // Applied to the points when they are projected and not to the finished mesh, so widths
        // stay in pixels however the transform is scaled. Null takes the points as they are.
        placementTransform = transform;
    }

    void Line::SetShapeCircle(Vector2 centre, float radius, int32_t segments, int32_t first)
    {
        SetShapeArc(centre, radius, radius, 0, 360, segments, first);
    }

    void Line::SetShapeCircle(Vector3 centre, Vector3 axis, float radius, int32_t segments, int32_t first)
    {
        if (!worldPoints)
        {
            KitError("SetShapeCircle", "the line has no world points");
            return;
        }
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        // Here `segments` is the number of points written, the last falling on the first. Fewer
        // than two would divide by zero in the angle below, and an axis without length has no
        // plane across it.
        if (segments < 2 || first < 0 || first + segments > worldPoints->get_Count() || !(length > 0))
        {
            KitError("SetShapeCircle", "needs an axis and two points or more within the line");
            return;
        }
        const Vector3 n(axis.x / length, axis.y / length, axis.z / length);
        // Two directions across the axis: the one least along it, crossed twice.
        const Vector3 seed = std::fabs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 0, 1);
        // `u` and `v` are unit directions in the circle's plane. The seed is chosen well away from
        // the axis because a cross product of nearly parallel directions is almost zero and could
        // not be scaled to length 1. For the axis (0,0,1), `u` is (0,1,0) and `v` is (-1,0,0).
        Vector3 u(n.y * seed.z - n.z * seed.y, n.z * seed.x - n.x * seed.z, n.x * seed.y - n.y * seed.x);
        const float ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        u = Vector3(u.x / ul, u.y / ul, u.z / ul);
        const Vector3 v(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
        for (int32_t i = 0; i < segments; ++i)
        {
            // Five points lie at 0, 90, 180, 270 and 360 degrees, which makes a closed strip of
            // four sides.
            const float a = 6.2831853f * float(i) / float(segments - 1);
            const float c = std::cos(a) * radius, d = std::sin(a) * radius;
            worldPoints->set_Item(first + i, Vector3(centre.x + u.x * c + v.x * d, centre.y + u.y * c + v.y * d,
                                                     centre.z + u.z * c + v.z * d));
        }
    }

    void Line::SetShapeArc(Vector2 centre, float xRadius, float yRadius, float startDegrees, float endDegrees,
                           int32_t segments, int32_t first)
    {
        if (!screenPoints)
        {
            KitError("SetShapeArc", "the line has no screen points");
            return;
        }
        // Dots take one point a segment (a whole turn of dots does not repeat its first one),
        // pairs two, a strip one more than its segments.
        const bool dots = SegmentMode(segmentMode) == SegmentMode::Dots;
        const bool pairs = SegmentMode(segmentMode) == SegmentMode::Pairs;
        // Four segments take 4 points as dots, 8 as pairs and 5 as a strip. The room for them is
        // checked before the first one is written.
        const int32_t written = dots ? segments : pairs ? 2 * segments : segments + 1;
        if (segments < 1 || first < 0 || first + written > screenPoints->get_Count())
        {
            KitError("SetShapeArc", "too few points for the segments");
            return;
        }
        constexpr float kRadians = 3.14159265f / 180.0f;
        const bool wholeTurn = std::fabs(endDegrees - startDegrees) >= 360.0f;
        // Dots on an open arc reach both ends: four from 0 to 180 degrees lie at 0, 60, 120 and
        // 180. On a whole turn they divide by four instead and lie at 0, 90, 180 and 270. The
        // std::max keeps a single dot from dividing by zero.
        const float steps = float(dots && !wholeTurn ? std::max(segments - 1, 1) : segments);
        auto at = [&](int32_t i)
        {
            // Sine goes to x and cosine to y, so with positive radii 0 degrees is at the top and
            // 90 degrees at the right: angles run clockwise.
            const float a = (startDegrees + (endDegrees - startDegrees) * float(i) / steps) * kRadians;
            return Vector2(centre.x + std::sin(a) * xRadius, centre.y + std::cos(a) * yRadius);
        };
        // For pairs i / 2 + i % 2 gives 0, 1, 1, 2, 2, 3, so each segment starts where the one
        // before it ended.
        for (int32_t i = 0; i < written; ++i)
            screenPoints->set_Item(first + i, pairs ? at(i / 2 + i % 2) : at(i));
    }

    void Line::SetShapeBezier(Ref<xk::Array<Vector2>> curve, int32_t segments, int32_t first)
    {
        if (!screenPoints || !curve || curve->get_Length() != 4)
        {
            KitError("SetShapeBezier", "needs screen points and four curve points");
            return;
        }
        if (segments < 1 || first < 0 || first + segments + 1 > screenPoints->get_Count())
        {
            KitError("SetShapeBezier", "too few points for the segments");
            return;
        }
        // The array holds each end point followed by its own control point, so the second end
        // comes third. The formula below needs it last, which is why c1 and p1 swap places there.
        const Vector2 p0 = (*curve)[0], c0 = (*curve)[1], p1 = (*curve)[2], c1 = (*curve)[3];
        for (int32_t i = 0; i <= segments; ++i)
        {
            const float t = float(i) / float(segments), s = 1 - t;
            // The cubic weights add up to 1; halfway they are 0.125, 0.375, 0.375 and 0.125. The
            // first point written is p0 and the last p1, both exactly.
            const float a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
            screenPoints->set_Item(first + i, Vector2(a * p0.x + b * c0.x + c * c1.x + d * p1.x,
                                                      a * p0.y + b * c0.y + c * c1.y + d * p1.y));
        }
    }

    void Line::SetShapeText(Ref<System::String> text, Vector3 position, float size, int32_t first)
    {
        if (!screenPoints || SegmentMode(segmentMode) != SegmentMode::Pairs)
        {
            KitError("SetShapeText", "text is written into a line of screen points in pairs");
            return;
        }
        // A first index equal to the point count is allowed and appends the text to the line.
        if (!text || first < 0 || first > screenPoints->get_Count())
        {
            KitError("SetShapeText", text ? "the first point lies outside the line" : "no text");
            return;
        }
        // A cell a character: those outside ASCII have no strokes.
        std::string characters;
        // Each element of the string gives exactly one character, so the letters after one without
        // strokes keep their places.
        for (int32_t i = 0; i < text->get_Length(); ++i)
            characters.push_back(text->data()[i] < 128 ? char(text->data()[i]) : '\x7f');
        const std::vector<kl::LinePoint2> strokes = kl::StrokeText(characters, position.x, position.y, size);
        // Tested before the list is resized, so text that is too long leaves the line unchanged.
        if (size_t(first) + strokes.size() > kl::kMaxLinePoints)
        {
            KitError("SetShapeText", "more points than a line holds (16383)");
            return;
        }
        // The line ends with the last stroke: points before `first` stay, those after the text are
        // dropped. Text therefore has to be written after any other shape that shares the line.
        ResizeList(screenPoints, first + int32_t(strokes.size()));
        for (size_t i = 0; i < strokes.size(); ++i)
            screenPoints->set_Item(first + int32_t(i), Vector2(strokes[i].x, strokes[i].y));
    }

    // Copies the points into a list of its own and draws once with a width of 1. The caller gets
    // the line back to redraw or destroy it, or null for fewer than two points.
    Ref<Line> Line::QuickLine(Ref<xk::Array<Vector2>> points, Color32 colour)
    {
        if (!points || points->get_Length() < 2)
        {
            KitError("QuickLine", "needs two points or more");
            return nullptr;
        }
        Ref<xk::List<Vector2>> list = xk::New<xk::List<Vector2>>();
        for (int32_t i = 0; i < points->get_Length(); ++i)
            list->Add((*points)[i]);
        Ref<Line> line = xk::New<Line>();
        line->ctor_ScreenModeCorners(KitText("QuickLine"), list, 1, SegmentMode::Strip, CornerMode::Open);
        // The colour is set before the first draw, so the mesh is built just once.
        line->set_color(colour);
        line->Draw();
        return line;
    }

    Ref<xk::List<Vector3>> Line::WorldPointsFromBytes(Ref<xk::Array<uint8_t>> bytes)
    {
        std::string error;
        // An empty array has no element 0 to take the address of, so null and empty input both go
        // to the kit as a null pointer with length 0. When the kit returns no points, its message
        // is logged and the caller gets null.
        const auto points = kits::lines::WorldPointsFromBytes(bytes && bytes->get_Length() > 0 ? &(*bytes)[0] : nullptr,
                                                              bytes ? size_t(bytes->get_Length()) : 0, error);
        if (!points)
        {
            KitError("WorldPointsFromBytes", error.c_str());
            return nullptr;
        }
        Ref<xk::List<Vector3>> list = xk::New<xk::List<Vector3>>(int32_t(points->size()));
        for (const kits::lines::WorldPoint& p : *points)
            list->Add(Vector3(p.x, p.y, p.z));
        return list;
    }

    void ObjectLink::Attach(Ref<GameObject> object, Ref<Line> line, RedrawPolicy policy, DistanceShading shading)
    {
        Attach(object, line, policy, shading, true);
    }

    void ObjectLink::Attach(Ref<GameObject> object, Ref<Line> line, RedrawPolicy policy, DistanceShading,
                            bool fitBounds)
    {
        if (!object || !line)
        {
            Debug::LogError(KitText("LineKit.ObjectLink.Attach: needs an object and a line"));
            return;
        }
        // From here on the line's points count as local to the object, so the line moves, turns
        // and scales with it at each redraw.
        line->set_placementTransform(object->get_transform());
        if (fitBounds)
            if (Ref<MeshFilter> filter = object->GetComponent<MeshFilter>())
            {
                // The line's points lie in the object's space: their mesh has the line's bounds.
                Ref<Mesh> bounds = xk::New<Mesh>();
                bounds->set_name(KitText("LineKit bounds"));
                // The mesh has vertices but no triangles, so it shows nothing; its bounds let the
                // object's renderer tell whether the line's area is in view, which WhileSeen asks
                // for. It replaces the object's own mesh and is made from the points as they are
                // now, so later changes to the points do not move the bounds.
                bounds->set_vertices(line->BoundsVertices());
                bounds->RecalculateBounds();
                filter->set_sharedMesh(bounds);
                line->boundsMesh = bounds;
            }
        Ref<LineKitRedraw> redraw = KitRedraw();
        // The three lists run in parallel: entry i of each belongs to the same line. Additions and
        // removals have to touch all three, or LateUpdate would pair lines with the wrong objects.
        redraw->objects->Add(object);
        redraw->lines->Add(line);
        redraw->policies->Add(int32_t(policy));
        // Shows the line at once, without waiting for the next LateUpdate or for the object to be
        // seen.
        line->Draw();
    }

    // Looks up the renderer only when the policy depends on it, then leaves the decision to the
    // overload below.
    bool ObjectLink::Redraws(Ref<GameObject> object, RedrawPolicy policy)
    {
        if (policy != RedrawPolicy::WhileSeen || !object)
            return true;
        Ref<Renderer> seen = object->GetComponent<Renderer>();
        return Redraws(policy, bool(seen), seen && seen->get_isVisible());
    }

    // The answer is false in one case: the policy is WhileSeen and a renderer exists but is not
    // visible. An object without a renderer has nothing that reports visibility, so its line is
    // redrawn.
    bool ObjectLink::Redraws(RedrawPolicy policy, bool hasRenderer, bool rendererVisible)
    {
        return policy != RedrawPolicy::WhileSeen || !hasRenderer || rendererVisible;
    }

    // Returns the stored points without projecting them, with screen points in the plane z = 0. A
    // line with neither list counts 0 points, so the loop does not run.
    Ref<xk::Array<Vector3>> Line::BoundsVertices()
    {
        const int32_t n = PointCount();
        Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*vertices)[i] = worldPoints ? worldPoints->get_Item(i)
                                         : Vector3(screenPoints->get_Item(i).x, screenPoints->get_Item(i).y, 0);
        return vertices;
    }

    namespace
    {
        Ref<LineKitRedraw> KitRedraw()
        {
            if (g_Redraw)
                return g_Redraw;
            Ref<GameObject> redraw = xk::New<GameObject>(KitText("LineKit Redraw"));
            // Keeps the object through scene changes, so registered lines go on being redrawn.
            KolviEngine::Object::DontDestroyOnLoad(redraw);
            g_Redraw = redraw->AddComponent<LineKitRedraw>();
            // The lists are made right after the component, so that they exist before its first
            // LateUpdate and before the caller adds a line.
            g_Redraw->objects = xk::New<xk::List<Ref<GameObject>>>();
            g_Redraw->lines = xk::New<xk::List<Ref<Line>>>();
            g_Redraw->policies = xk::New<xk::List<int32_t>>();
            return g_Redraw;
        }
    } // namespace

    void Line::DrawEveryFrame()
    {
        // Draws first because the holder made by that draw is what gets registered. With no
        // holder, as on a canvas or when no camera was found, the line is not registered.
        Draw();
        // The line's own mesh object goes with its scene, and the redraw with it.
        if (!holder)
            return;
        KitRedraw()->objects->Add(holder);
        // The redraw's list holds a reference, which keeps the line alive even if the caller drops
        // its own.
        KitRedraw()->lines->Add(Ref<Line>(this));
        KitRedraw()->policies->Add(int32_t(RedrawPolicy::EveryFrame));
    }

    void LineKitRedraw::LateUpdate()
    {
        // Goes backwards, so removing entry i shifts only entries that have already been handled.
        for (int32_t i = objects->get_Count() - 1; i >= 0; --i)
        {
            Ref<GameObject> object = objects->get_Item(i);
            // The object has been destroyed, so its line goes too and the entry leaves all three
            // lists.
            if (!KolviEngine::Object::op_Implicit(object))
            {
                // A local reference, because Destroy clears the one it is given; the list's own
                // entry is removed just after.
                Ref<Line> gone = lines->get_Item(i);
                Line::Destroy(gone);
                objects->RemoveAt(i);
                lines->RemoveAt(i);
                policies->RemoveAt(i);
                continue;
            }
            // A line that is skipped keeps its last mesh and is rebuilt once its object is seen
            // again.
            if (!ObjectLink::Redraws(object, RedrawPolicy(policies->get_Item(i))))
                continue;
            Ref<Line> line = lines->get_Item(i);
            // The shared switch sends world lines into the scene; screen lines go to the overlay
            // whatever it says, since DrawInScene would refuse them.
            if (ObjectLink::redrawInScene && line->worldPoints)
                line->DrawInScene();
            else
                line->Draw();
        }
    }
} // namespace LineKit
