/*
 * Registers a family of line-drawing demos with the runtime and implements them over LineKit. The
 * still demos do their work in Start: collect points, make a line from them, draw it or attach it
 * to their own object, then log that it is drawn. ShapeLibrary must have filled its table before a
 * ShapeLibraryLine starts and reads it. The click polyline and the arc gauge go on after Start,
 * with Update and OnGUI sharing state through fields. RandomSeed has to wake before the random
 * demos start if a run is to be repeatable.
 */
#include "app/auxiliary/linedemos/LineDemos.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Event.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "xk/exception.h"
#include "xk/register.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(LineDemos::RandomHeightLineDemo, "Assembly-CSharp.dll", "", "RandomHeightLineDemo", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::CornerToCornerLineDemo, "Assembly-CSharp.dll", "", "CornerToCornerLineDemo", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::FourPointBezierDemo, "Assembly-CSharp.dll", "", "FourPointBezierDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(curvePoints, xk::FA_Public)
    XK_FIELD(segments, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::WireCubeOnObjectDemo, "Assembly-CSharp.dll", "", "WireCubeOnObjectDemo", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::ShapeLibrary, "Assembly-CSharp.dll", "", "ShapeLibrary", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(lineTexture, xk::FA_Public)
    XK_FIELD(lineWidth, xk::FA_Public)
    XK_FIELD(shapes, xk::FA_Public)
    XK_STATIC_FIELD(instance, xk::FA_Public)
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(FillTable, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::ShapeLibraryLine, "Assembly-CSharp.dll", "", "ShapeLibraryLine", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(shapeIndex, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::ArcGaugeDemo, "Assembly-CSharp.dll", "", "ArcGaugeDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(fillSpeed, xk::FA_Public)
    XK_FIELD(ringWidth, xk::FA_Public)
    XK_FIELD(radius, xk::FA_Public)
    XK_FIELD(arcSegments, xk::FA_Public)
    XK_FIELD(arc, xk::FA_Private)
    XK_FIELD(centre, xk::FA_Private)
    XK_FIELD(value, xk::FA_Private)
    XK_FIELD(target, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(NewTarget, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::SplineThroughWaypointsDemo, "Assembly-CSharp.dll", "", "SplineThroughWaypointsDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(segments, xk::FA_Public)
    XK_FIELD(closed, xk::FA_Public)
    XK_FIELD(drawAsDots, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(LineDemos::ClickPolylineDemo, "Assembly-CSharp.dll", "", "ClickPolylineDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(turnSpeed, xk::FA_Public)
    XK_FIELD(clickLimit, xk::FA_Public)
    XK_FIELD(polyline, xk::FA_Private)
    XK_FIELD(limitReached, xk::FA_Private)
    XK_FIELD(useStrip, xk::FA_Private)
    XK_FIELD(previousStrip, xk::FA_Private)
    XK_FIELD(useFilledCorners, xk::FA_Private)
    XK_FIELD(previousFilled, xk::FA_Private)
    XK_FIELD(useMergedCorners, xk::FA_Private)
    XK_FIELD(previousMerged, xk::FA_Private)
    XK_FIELD(useThickLine, xk::FA_Private)
    XK_FIELD(clicksAllowed, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(StartOver, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::NextSceneKey, "Assembly-CSharp.dll", "", "NextSceneKey", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(nextScene, xk::FA_Public)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(LineDemos::RandomSeed, "Assembly-CSharp.dll", "", "RandomSeed", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(seed, xk::FA_Public)
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(LineDemos::WireCubeInSceneDemo, "Assembly-CSharp.dll", "", "WireCubeInSceneDemo", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::PointsAssetOnObjectDemo, "Assembly-CSharp.dll", "", "PointsAssetOnObjectDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(pointsAsset, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        void LogDrawn(const char* demo)
        {
            Debug::Log(DemoText(std::string("[LineDemo] ") + demo + " drawn"));
        }

        constexpr Color32 kWhite{255, 255, 255, 255};
        constexpr Color32 kBlack{0, 0, 0, 255};
        constexpr Color32 kRed{255, 0, 0, 255};
        constexpr Color32 kGreen{0, 255, 0, 255};
    } // namespace

    void PlaceOverlay(float distance)
    {
        Line::get_overlayCanvas()->get_transform()->set_localPosition(Vector3(0, 0, distance));
    }

    void UnplaceOverlay()
    {
        // While its scene closes the overlay may be going with its camera.
        if (KolviEngine::Object::op_Implicit(Line::overlayCanvas))
            Line::overlayCanvas->get_transform()->set_localPosition(Vector3(0, 0, 0));
    }

    // Twelve edges of a cube of side 1 around the origin, one per row as start x, y, z and end x,
    // y, z. The result is a list of 24 points to be read in pairs, so corners repeat; drawn as a
    // strip it would join edges that do not touch.
    Ref<xk::List<Vector3>> UnitWireCube()
    {
        static const float kEdges[12][6] = {
            {-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f},   {-0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f},
            {0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f},     {0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f},
            {-0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f},
            {0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f},   {-0.5f, -0.5f, -0.5f, -0.5f, 0.5f, -0.5f},
            {0.5f, 0.5f, -0.5f, 0.5f, -0.5f, -0.5f},   {0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f},
            {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f}};
        Ref<xk::List<Vector3>> points = xk::New<xk::List<Vector3>>();
        for (const auto& e : kEdges)
        {
            points->Add(Vector3(e[0], e[1], e[2]));
            points->Add(Vector3(e[3], e[4], e[5]));
        }
        return points;
    }

    // Builds a sphere of radius 0.5 as pairs of points. It has 40 ring edges (5 rings of 8) and 48
    // meridian edges (8 of 6), so 88 edges and 176 points. Seven of them have a set place in the
    // list and are skipped when the general loops' edges are added, so none appears twice.
    Ref<xk::List<Vector3>> WireSphere()
    {
        // Seven levels: the poles and five rings of eight vertices, coordinates to three decimals.
        struct Ring
        {
            // `y` is the ring's height, `r` its radius and `d` the x and z offset of the diagonal
            // vertices, r divided by the square root of 2: 0.25 gives 0.177. Height and radius fit
            // the sphere: 0.433 squared plus 0.25 squared is about 0.25, which is 0.5 squared.
            float y, r, d;
        };
        static const Ring kRings[5] = {{0.433f, 0.25f, 0.177f},
                                       {0.25f, 0.433f, 0.306f},
                                       {0, 0.5f, 0.354f},
                                       {-0.25f, 0.433f, 0.306f},
                                       {-0.433f, 0.25f, 0.177f}};
        // Vertex k lies k times 45 degrees round the ring from the +x side: on the first ring 0 is
        // (0.25, 0.433, 0) and 1 is (0.177, 0.433, 0.177). The modulo lets callers ask for k + 1 =
        // 8, which is vertex 0 and closes the ring.
        auto vertex = [](const Ring& ring, int32_t k)
        {
            const float xs[8] = {ring.r, ring.d, 0, -ring.d, -ring.r, -ring.d, 0, ring.d};
            const float zs[8] = {0, ring.d, ring.r, ring.d, 0, -ring.d, -ring.r, -ring.d};
            return Vector3(xs[k % 8], ring.y, zs[k % 8]);
        };
        const Vector3 top(0, 0.5f, 0), bottom(0, -0.5f, 0);
        struct Edge
        {
            Vector3 a, b;
        };
        // The sphere's edges begin with these six, each this way round, and end with `kLast`;
        // the others follow ring by ring, then meridian by meridian.
        const Edge kFirst[6] = {{vertex(kRings[0], 4), top},
                                {top, vertex(kRings[0], 5)},
                                {vertex(kRings[0], 5), vertex(kRings[0], 4)},
                                {top, vertex(kRings[0], 6)},
                                {vertex(kRings[0], 6), vertex(kRings[0], 5)},
                                {vertex(kRings[1], 5), vertex(kRings[0], 5)}};
        const Edge kLast{vertex(kRings[4], 4), vertex(kRings[4], 5)};
        // Exact float comparison is enough here: both sides come from the same poles and ring
        // table, so equal vertices have equal values.
        auto same = [](const Vector3& p, const Vector3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
        // Matches in both directions because the loops may make an edge the other way round: the
        // first entry of kFirst runs from the ring to `top`, the meridian loop from `top` to the
        // ring.
        auto fixed = [&](const Edge& e)
        {
            auto matches = [&](const Edge& f)
            { return (same(e.a, f.a) && same(e.b, f.b)) || (same(e.a, f.b) && same(e.b, f.a)); };
            for (const Edge& f : kFirst)
                if (matches(f))
                    return true;
            return matches(kLast);
        };

        std::vector<Edge> rest;
        for (const Ring& ring : kRings)
            for (int32_t k = 0; k < 8; ++k)
                rest.push_back({vertex(ring, k), vertex(ring, k + 1)});
        for (int32_t k = 0; k < 8; ++k)
        {
            Vector3 previous = top;
            for (const Ring& ring : kRings)
            {
                rest.push_back({previous, vertex(ring, k)});
                previous = vertex(ring, k);
            }
            rest.push_back({previous, bottom});
        }

        Ref<xk::List<Vector3>> points = xk::New<xk::List<Vector3>>();
        auto add = [&](const Edge& e)
        {
            points->Add(e.a);
            points->Add(e.b);
        };
        for (const Edge& e : kFirst)
            add(e);
        for (const Edge& e : rest)
            if (!fixed(e))
                add(e);
        add(kLast);
        return points;
    }

    void RandomHeightLineDemo::Start()
    {
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        Ref<xk::List<Vector2>> points = xk::New<xk::List<Vector2>>();
        // x runs to W - 1, the last pixel column: 799 on a screen 800 wide. The left height is
        // drawn first, so with a fixed seed the order of these two calls decides which end gets
        // which value.
        points->Add(Vector2(0, float(Random::Range(0, H))));
        points->Add(Vector2(float(W - 1), float(Random::Range(0, H))));
        Ref<Line> line = xk::New<Line>();
        line->ctor_Screen(DemoText("RandomHeightLine"), points, 2);
        line->Draw();
        LogDrawn("RandomHeightLine");
    }

    void CornerToCornerLineDemo::Start()
    {
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        Ref<xk::Array<Vector2>> points = xk::Array<Vector2>::New(2);
        (*points)[0] = Vector2(0, 0);
        (*points)[1] = Vector2(float(W - 1), float(H - 1));
        Line::QuickLine(points, kWhite);
        LogDrawn("CornerToCornerLine");
    }

    void FourPointBezierDemo::Start()
    {
        // An unset array throws, while one of the wrong length is logged and ends the demo without
        // a line, so no "drawn" message follows.
        if (!curvePoints)
            xk::ThrowNullReference();
        if (curvePoints->get_Length() != 4)
        {
            Debug::Log(DemoText("The curve needs exactly four points: anchor, control, anchor, control."));
            return;
        }
        // A strip of n segments has n + 1 points, as neighbours share one: 50 segments need 51.
        Ref<xk::List<Vector2>> points = xk::New<xk::List<Vector2>>(segments + 1);
        Ref<Line> line = xk::New<Line>();
        line->ctor_ScreenModeCorners(DemoText("FourPointBezier"), points, 2, LineKit::SegmentMode::Strip,
                                     LineKit::CornerMode::Merged);
        line->SetShapeBezier(curvePoints, segments);
        line->Draw();
        LogDrawn("FourPointBezier");
    }

    void WireCubeOnObjectDemo::Start()
    {
        Ref<Line> line = xk::New<Line>();
        line->ctor_World(get_gameObject()->get_name(), UnitWireCube(), 2);
        LineKit::ObjectLink::Attach(get_gameObject(), line, LineKit::RedrawPolicy::WhileSeen,
                                    LineKit::DistanceShading::Off);
        LogDrawn("WireCubeOnObject");
    }

    void WireCubeInSceneDemo::Start()
    {
        Ref<Line> line = xk::New<Line>();
        line->ctor_World(get_gameObject()->get_name(), UnitWireCube(), 3);
        // The flag belongs to the ObjectLink class and not to this link, and this method does not
        // set it back, so other links see it too.
        LineKit::ObjectLink::redrawInScene = true;
        LineKit::ObjectLink::Attach(get_gameObject(), line, LineKit::RedrawPolicy::WhileSeen,
                                    LineKit::DistanceShading::Off, false);
        LogDrawn("WireCubeInScene");
    }

    void PointsAssetOnObjectDemo::Start()
    {
        if (!pointsAsset)
            xk::ThrowNullReference();
        Ref<xk::List<Vector3>> points = Line::WorldPointsFromBytes(pointsAsset->get_bytes());
        Ref<Line> line = xk::New<Line>();
        line->ctor_World(get_gameObject()->get_name(), points, 2);
        if (!points)
            return;
        LineKit::ObjectLink::Attach(get_gameObject(), line, LineKit::RedrawPolicy::WhileSeen,
                                    LineKit::DistanceShading::Off);
        LogDrawn("PointsAssetOnObject");
    }

    void ShapeLibrary::Awake()
    {
        FillTable();
    }

    // Can be called again to rebuild the table, since it starts from a new list and leaves the old
    // one untouched. The order is a contract with ShapeLibraryLine's shapeIndex: 0 is the cube, 1
    // the sphere, so new shapes go at the end.
    void ShapeLibrary::FillTable()
    {
        instance = this;
        shapes = xk::New<xk::List<Ref<xk::List<Vector3>>>>();
        shapes->Add(UnitWireCube());
        shapes->Add(WireSphere());
    }

    void ShapeLibraryLine::Start()
    {
        // Set by FillTable, which ShapeLibrary runs in Awake so that it is there when this Start
        // reads it. With no library in place the demo stops with a null reference error.
        Ref<ShapeLibrary> library = ShapeLibrary::instance;
        if (!library)
            xk::ThrowNullReference();
        Ref<xk::List<Vector3>> shape = library->shapes->get_Item(shapeIndex);
        Ref<Line> line = xk::New<Line>();
        line->ctor_WorldTex(DemoText("ShapeLine"), shape, library->lineTexture, library->lineWidth);
        line->set_color(kGreen);
        LineKit::ObjectLink::Attach(get_gameObject(), line, LineKit::RedrawPolicy::EveryFrame,
                                    LineKit::DistanceShading::Off);
        LogDrawn("ShapeLibraryLine");
    }

    // Collects Waypoint1, Waypoint2 and so on by name until a number is missing, so the curve's
    // order is that of the names. A gap ends the list: with 1, 2 and 4 in the scene only two
    // positions come back. Without Waypoint1 the array is empty.
    Ref<xk::Array<Vector3>> WaypointPositions()
    {
        Ref<xk::List<Vector3>> found = xk::New<xk::List<Vector3>>();
        for (int32_t n = 1;; ++n)
        {
            Ref<GameObject> waypoint = GameObject::Find(DemoText("Waypoint" + std::to_string(n)));
            if (!waypoint)
                break;
            found->Add(waypoint->get_transform()->get_position());
        }
        Ref<xk::Array<Vector3>> through = xk::Array<Vector3>::New(found->get_Count());
        for (int32_t i = 0; i < found->get_Count(); ++i)
            (*through)[i] = found->get_Item(i);
        return through;
    }

    void SplineThroughWaypointsDemo::Start()
    {
        Ref<xk::Array<Vector3>> through = WaypointPositions();
        Ref<Line> line = xk::New<Line>();
        line->ctor_WorldTexMode(DemoText("WaypointCurve"), xk::New<xk::List<Vector3>>(segments + 1), nullptr, 2,
                                drawAsDots ? LineKit::SegmentMode::Dots : LineKit::SegmentMode::Strip);
        line->SetShapeThroughPoints(through, segments, closed);
        if (drawAsDots)
            line->Draw();
        else
            line->DrawInScene();
        LogDrawn("SplineThroughWaypoints");
    }

    void ClickPolylineDemo::Start()
    {
        StartOver();
        Debug::Log(DemoText("[LineDemo] ClickPolyline ready"));
    }

    // Replaces the line with an empty one built from the current switches. It is called at Start
    // and by the "Start over" button, and also lifts the point limit, so clicks count again.
    void ClickPolylineDemo::StartOver()
    {
        Line::Destroy(polyline);
        // Filled corners are allowed for a strip only, so the switch is cleared along with it and
        // the panel shows it off.
        if (!useStrip)
            useFilledCorners = false;
        const LineKit::CornerMode corners =
            useStrip && useFilledCorners ? LineKit::CornerMode::Filled : LineKit::CornerMode::Open;
        polyline = xk::New<Line>();
        polyline->ctor_ScreenModeCorners(DemoText("ClickPolyline"), xk::New<xk::List<Vector2>>(),
                                         useThickLine ? 24.0f : 2.0f,
                                         useStrip ? LineKit::SegmentMode::Strip : LineKit::SegmentMode::Pairs, corners);
        polyline->set_placementTransform(get_transform());
        limitReached = false;
    }

    void ClickPolylineDemo::Update()
    {
        if (!polyline)
            return;
        // Points are kept in the transform's local space, so the mouse position is taken there
        // first. Without it a new point would land away from the pointer once the line has been
        // turned.
        const Vector3 p = get_transform()->InverseTransformPoint(Input::get_mousePosition());
        Ref<xk::List<Vector2>> points = polyline->screenPoints;
        if (Input::GetMouseButtonDown(0) && clicksAllowed && !limitReached)
        {
            points->Add(Vector2(p.x, p.y));
            // The last point follows the mouse, so the first click needs a second one to be that
            // follower. Its (0, 0) is overwritten further down in the same update.
            if (points->get_Count() == 1)
                points->Add(Vector2(0, 0));
            // The limit counts the following point too: with clickLimit 5, the counts after each
            // click are 2, 3, 4 and 5, so the fourth click reaches it. The count starts at 2, so a
            // smaller limit or one with a fraction is not reached.
            if (clickLimit == float(points->get_Count()))
                limitReached = true;
            Debug::Log(DemoText("[LineDemo] ClickPolyline points=" + std::to_string(points->get_Count())));
        }
        if (points->get_Count() > 1)
        {
            points->set_Item(points->get_Count() - 1, Vector2(p.x, p.y));
            polyline->Draw();
        }
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        get_transform()->RotateAround(Vector3(float(W / 2), float(H / 2), 0), Vector3(0, 0, 1),
                                      Time::get_deltaTime() * turnSpeed * Input::GetAxis(DemoText("Horizontal")));
    }

    void ClickPolylineDemo::OnGUI()
    {
        // Covers x 20 to 284 and y 20 to 240. The test uses the GUI event's mouse position, in the
        // same coordinates as the panel, and its result waits in clicksAllowed for Update, so
        // pressing a button here adds no point.
        const Rect area(20, 20, 264, 220);
        const Vector2 mouse = Event::get_current()->get_mousePosition();
        clicksAllowed = !area.Contains(mouse);
        GUILayout::BeginArea(area);
        GUI::set_contentColor(Color(0, 0, 0, 1));
        GUILayout::Label(DemoText("Click to add points"), nullptr);
        GUILayout::Space(5);
        useStrip = GUILayout::Toggle(useStrip, DemoText("Continuous line"), nullptr);
        const bool thick = GUILayout::Toggle(useThickLine, DemoText("Thick line"), nullptr);
        if (thick != useThickLine)
        {
            useThickLine = thick;
            polyline->set_uniformWidth(useThickLine ? 24.0f : 2.0f);
        }
        useFilledCorners = GUILayout::Toggle(useFilledCorners, DemoText("Filled corners"), nullptr);
        if (LineKit::SegmentMode(polyline->segmentMode) != LineKit::SegmentMode::Strip)
            useFilledCorners = false;
        useMergedCorners = GUILayout::Toggle(useMergedCorners, DemoText("Merged corners"), nullptr);
        if (useStrip != previousStrip)
        {
            previousStrip = useStrip;
            polyline->set_segmentMode(useStrip ? LineKit::SegmentMode::Strip : LineKit::SegmentMode::Pairs);
        }
        // Filled and merged corners exclude each other, and the one switched on in this pass wins.
        // Say merged is on and filled gets ticked: useFilledCorners differs from previousFilled,
        // so merged is cleared. Both previous values are updated together, or the cleared switch
        // would look like a new change on the next pass.
        if (useFilledCorners != previousFilled)
        {
            if (useFilledCorners)
                useMergedCorners = false;
            previousFilled = useFilledCorners;
            previousMerged = useMergedCorners;
        }
        else if (useMergedCorners != previousMerged)
        {
            if (useMergedCorners)
                useFilledCorners = false;
            previousMerged = useMergedCorners;
            previousFilled = useFilledCorners;
        }
        polyline->set_cornerMode(useFilledCorners   ? LineKit::CornerMode::Filled
                                 : useMergedCorners ? LineKit::CornerMode::Merged
                                                    : LineKit::CornerMode::Open);
        GUILayout::Space(10);
        GUI::set_contentColor(Color(1, 1, 1, 1));
        auto random = [] { return uint8_t(Random::get_value() * 255); };
        GUILayoutOptions wide = xk::Array<Ref<GUILayoutOption>>::New(1);
        (*wide)[0] = GUILayout::Width(150);
        if (GUILayout::Button(DemoText("Random colour"), wide))
            polyline->set_color(Color32{random(), random(), random(), 255});
        if (GUILayout::Button(DemoText("Random segment colours"), wide))
            for (int32_t i = 0, n = polyline->CountSegments(); i < n; ++i)
                polyline->SetSegmentColor(Color32{random(), random(), random(), 255}, i);
        if (GUILayout::Button(DemoText("Start over"), wide))
            StartOver();
        if (limitReached)
        {
            GUI::set_contentColor(Color(0, 0, 0, 1));
            GUILayout::Label(DemoText("The point limit is reached."), nullptr);
        }
        GUILayout::EndArea();
    }

    void NextSceneKey::Update()
    {
        if (nextScene && Input::GetKeyDown(KeyCode(110)))
            SceneManagement::SceneManager::LoadScene(nextScene);
    }

    void RandomSeed::Awake()
    {
        // Done at wake-up because the demos take their first random values in Start; seeding later
        // would leave those values out.
        Random::InitState(seed);
    }

    void ArcGaugeDemo::Start()
    {
        const int32_t H = Screen::get_height();
        // Leaves 20 units between the ring's radius and the left edge, and as much to the edge at
        // y = H: radius 100 on a height of 600 gives (120, 480).
        centre = Vector2(radius + 20, float(H) - (radius + 20));
        Ref<Line> ring = xk::New<Line>();
        ring->ctor_ScreenTexModeCorners(DemoText("GaugeRing"), xk::New<xk::List<Vector2>>(50), nullptr,
                                        float(ringWidth), LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        ring->SetShapeCircle(centre, radius, 49);
        ring->Draw();
        arc = xk::New<Line>();
        arc->ctor_ScreenTexModeCorners(DemoText("GaugeArc"), xk::New<xk::List<Vector2>>(arcSegments + 1), nullptr,
                                       float(ringWidth - 4), LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        arc->set_color(kBlack);
        arc->SetShapeArc(centre, radius, radius, 0, 270, arcSegments);
        arc->Draw();
        value = Random::get_value();
        target = Random::get_value();
        arc->SetSegmentColor(kRed, 0, int32_t(Mathf::Lerp(0, float(arcSegments), value)));
        LogDrawn("ArcGauge");
    }

    void ArcGaugeDemo::NewTarget()
    {
        target = Random::get_value();
    }

    // Moves value towards target by one frame's step and recolours only the segments between the
    // old and the new value. Passing the target draws a new one, so the gauge does not come to
    // rest while fillSpeed is above zero.
    void ArcGaugeDemo::Update()
    {
        if (!arc)
            return;
        const float step = fillSpeed * Time::get_deltaTime();
        const float old = value;
        // Truncates, so a segment changes colour only when value crosses into it: with 70 segments
        // 0.44 is 30.8 and gives 30.
        auto index = [&](float v) { return int32_t(Mathf::Lerp(0, float(arcSegments), v)); };
        if (target < value)
        {
            value -= step;
            if (value < target)
                NewTarget();
            // Falling: black goes over the stretch given up. With 70 segments, from 0.5 to 0.44
            // that is 30 to 35. The lower bound covers a step that takes value below 0.
            arc->SetSegmentColor(kBlack, std::max(index(value), 0), index(old));
        }
        else
        {
            value += step;
            if (value > target)
                NewTarget();
            // Rising: red from the old segment on. At value 1 the index equals arcSegments, one
            // past the last segment, hence the cap.
            arc->SetSegmentColor(kRed, index(old), std::min(index(value), arcSegments - 1));
        }
    }

    void ArcGaugeDemo::OnGUI()
    {
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        char text[32];
        std::snprintf(text, sizeof text, "%.0f%%", double(value * 100));
        // The box is 80 x 30 with its middle at the screen's centre, so it starts at (360, 285) on
        // 800 x 600. The text has no decimals: a value of 0.426 shows as "Gauge 43%".
        GUI::Label(Rect(float(W / 2 - 40), float(H / 2 - 15), 80, 30), DemoText(std::string("Gauge ") + text));
    }
} // namespace LineDemos
