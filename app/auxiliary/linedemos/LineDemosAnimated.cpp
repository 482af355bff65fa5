// Animated line demonstrations (a circle the kit redraws every frame while its object orbits
// along it, a short piece travelling along a thick curve) and the motion behaviours that give
// a scene's objects something to do.
#include "KolviEngine/Debug.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "xk/register.h"

#include <cmath>
#include <string>

// clang-format off
XK_BEGIN_CLASS(LineDemos::OrbitPathDemo, "Assembly-CSharp.dll", "", "OrbitPathDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(orbitDegreesPerSecond, xk::FA_Public)
    XK_FIELD(spinDegreesPerSecond, xk::FA_Public)
    XK_FIELD(segments, xk::FA_Public)
    XK_FIELD(pathMaterial, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::TravellingWindowSplineDemo, "Assembly-CSharp.dll", "", "TravellingWindowSplineDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(lineTexture, xk::FA_Public)
    XK_FIELD(segments, xk::FA_Public)
    XK_FIELD(windowLength, xk::FA_Public)
    XK_FIELD(pointsPerSecond, xk::FA_Public)
    XK_FIELD(line, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(windowStart, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(windowEnd, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::PrefabScatter, "Assembly-CSharp.dll", "", "PrefabScatter", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(prefab, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(range, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::SpinAboutUp, "Assembly-CSharp.dll", "", "SpinAboutUp", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(degreesPerSecond, xk::FA_Public)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::OrbitAboutRightAxis, "Assembly-CSharp.dll", "", "OrbitAboutRightAxis", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(degreesPerSecond, xk::FA_Public)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(LineDemos::CanvasRectanglesOrbitDemo, "Assembly-CSharp.dll", "", "CanvasRectanglesOrbitDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(rectangleCount, xk::FA_Public)
    XK_FIELD(lineColour, xk::FA_Public)
    XK_FIELD(canvasHolder, xk::FA_Public)
    XK_FIELD(circleSpeed, xk::FA_Public)
    XK_FIELD(line, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(phase, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(startPosition, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(idle, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(drawnLogged, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(LineDemos::CanvasZigzagBobDemo, "Assembly-CSharp.dll", "", "CanvasZigzagBobDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(pointCount, xk::FA_Public)
    XK_FIELD(lineColour, xk::FA_Public)
    XK_FIELD(canvasHolder, xk::FA_Public)
    XK_FIELD(zigzagWidth, xk::FA_Public)
    XK_FIELD(zigzagHeight, xk::FA_Public)
    XK_FIELD(line, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(phase, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(startPosition, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(idle, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(drawnLogged, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(LineDemos::SpinningStrokeTextDemo, "Assembly-CSharp.dll", "", "SpinningStrokeTextDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(text, xk::FA_Public)
    XK_FIELD(textSize, xk::FA_Public)
    XK_FIELD(line, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(drawnLogged, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        // The canvas demonstrations' shared last steps: the line's colour and placement, onto the
        // holder's canvas; false (logged, the demo idle) without a holder.
        bool PlaceOnCanvas(KolviEngine::MonoBehaviour& demo, const char* demoName, LineKit::Line& line,
                           KolviEngine::Color colour, Ref<KolviEngine::GameObject> canvasHolder,
                           KolviEngine::Vector3& startPosition)
        {
            using namespace KolviEngine;
            // The colour field is converted to Color32 because that is the type set_color takes.
            line.set_color(Color32(colour));
            // The demo's own transform becomes the line's placement, so the canvas demos animate
            // by moving that transform in Update and leave the line's points as Start built them.
            line.set_placementTransform(demo.get_transform());
            if (!Object::op_Implicit(canvasHolder))
            {
                // This return comes before startPosition is written, so a caller that gets false
                // must not use it. Both canvas demos store the negated result in idle, and their
                // Update returns early on it.
                Debug::LogError(DemoText(std::string(demoName) + ": no canvasHolder; the demonstration stays idle"));
                return false;
            }
            line.MoveToCanvas(canvasHolder);
            const Vector3 at = demo.get_transform()->get_position();
            // The z coordinate is dropped here, and the Update methods also write z as 0, so a
            // demo placed at another depth moves to z 0 on its first animated frame.
            startPosition = Vector3(at.x, at.y, 0);
            return true;
        }

        // The flag belongs to the calling demo and is passed by reference, so each instance logs
        // its own first draw. Later calls, one per frame, only set the flag to true again.
        void LogDrawnOnce(const char* demoName, bool& logged)
        {
            if (!logged)
                KolviEngine::Debug::Log(DemoText(std::string("[LineDemo] ") + demoName + " drawn"));
            logged = true;
        }
    } // namespace

    void SpinningStrokeTextDemo::Start()
    {
        // A text that is already set is kept. The default must be in place before the centring
        // below, which reads the text's length.
        if (!text)
            text = DemoText("Lines spin");
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        line = xk::New<LineKit::Line>();
        line->ctor_Screen(DemoText("Stroke Text"), xk::New<xk::List<Vector2>>(), 1);
        line->set_color(Color32{255, 255, 0, 255});
        line->set_placementTransform(get_transform());
        // The x start centres the text by counting textSize pixels for each character. With a 800
        // by 600 screen, textSize 40 and the ten characters of the default text, x is 400 - 400 /
        // 2 = 200 and y is 20 + 300 = 320. The sums are done in integers and converted to float
        // afterwards.
        line->SetShapeText(text,
                           Vector3(float(W / 2 - (textSize * text->get_Length()) / 2), float(textSize / 2 + H / 2), 0),
                           float(textSize));
    }

    void SpinningStrokeTextDemo::Update()
    {
        if (!line)
            return;
        // The centre is read again each frame, so the pivot follows a change of screen size. The
        // halving is an integer division: a width of 801 gives 400.
        const float W = float(Screen::get_width() / 2), H = float(Screen::get_height() / 2);
        Ref<Transform> t = get_transform();
        // At 45 degrees per second a full turn about the screen centre takes eight seconds,
        // whatever the frame rate.
        t->RotateAround(Vector3(W, H, 0), Vector3(0, 0, 1), 45 * Time::get_deltaTime());
        const float now = Time::get_time();
        const Vector3 scale = t->get_localScale();
        // Each factor swings between 0.7 and 1.3, with x and y a quarter cycle apart, so the text
        // stretches one way as it shrinks the other. At time 0 the scale is 1 by 1.3. It is
        // computed from the clock and not from the previous scale, so nothing accumulates, and any
        // x or y scale set beforehand is overwritten; z is kept.
        t->set_localScale(Vector3(std::sin(3 * now) * 0.3f + 1, std::cos(3 * now) * 0.3f + 1, scale.z));
        line->Draw();
        LogDrawnOnce("SpinningStrokeText", drawnLogged);
    }

    void CanvasRectanglesOrbitDemo::Start()
    {
        line = xk::New<LineKit::Line>();
        // Eight points are reserved per rectangle, and the loop's i * 8 offset relies on the same
        // stride: rectangle 2 starts at point 16. Change both together, or the rectangles
        // overwrite one another or leave gaps.
        line->ctor_World(DemoText("Canvas Rectangles"), xk::New<xk::List<Vector3>>(rectangleCount * 8), 2);
        for (int32_t i = 0; i < rectangleCount; ++i)
        {
            const float x = Random::Range(-5.0f, 5.0f), y = Random::Range(-5.0f, 5.0f);
            const float w = Random::Range(0.25f, 3.0f), h = Random::Range(0.25f, 2.0f);
            line->SetShapeRectangle(Rect(x, y, w, h), i * 8);
        }
        line->set_segmentOverhang(1);
        idle = !PlaceOnCanvas(*this, "CanvasRectanglesOrbitDemo", *line, lineColour, canvasHolder, startPosition);
    }

    // Moves the placement transform first and draws afterwards, so the line is drawn at this
    // frame's position.
    void CanvasRectanglesOrbitDemo::Update()
    {
        if (idle || !line)
            return;
        phase = Mathf::Repeat(phase + Time::get_deltaTime() * circleSpeed, 360);
        // The position is worked out from the fixed startPosition, not from the last position, so
        // the circle of radius 1.5 doesn't drift. The phase goes to std::sin and std::cos as
        // radians: at phase 0 the transform is 1.5 above the start, and a circleSpeed of 1 takes
        // about 6.28 seconds per lap.
        get_transform()->set_position(
            Vector3(startPosition.x + std::sin(phase) * 1.5f, startPosition.y + std::cos(phase) * 1.5f, 0));
        line->Draw();
        LogDrawnOnce("CanvasRectanglesOrbit", drawnLogged);
    }

    void CanvasZigzagBobDemo::Start()
    {
        line = xk::New<LineKit::Line>();
        line->ctor_WorldMode(DemoText("Canvas Zigzag"), xk::New<xk::List<Vector3>>(pointCount), 2,
                             LineKit::SegmentMode::Strip);
        // The points run downwards from half the height in equal steps, with a random x for each.
        // With zigzagHeight 8 and pointCount 4 the y values are 4, 2, 0 and -2, so the last point
        // lies one step above the lower edge at -4.
        float y = zigzagHeight * 0.5f;
        Ref<xk::List<Vector3>> points = line->get_worldPoints();
        for (int32_t i = 0; i < pointCount; ++i)
        {
            points->set_Item(i, Vector3(Random::Range(-zigzagWidth * 0.5f, zigzagWidth * 0.5f), y, 0));
            y -= zigzagHeight / float(pointCount);
        }
        // Placement comes last, once the points are filled in; without a holder the line exists
        // but Update doesn't draw it.
        idle = !PlaceOnCanvas(*this, "CanvasZigzagBobDemo", *line, lineColour, canvasHolder, startPosition);
    }

    void CanvasZigzagBobDemo::Update()
    {
        if (idle || !line)
            return;
        phase = Mathf::Repeat(phase + Time::get_deltaTime(), 360);
        // Only y moves, up to 4 units either side of the start. The cosine puts the transform near
        // the top of its swing on the first frame, and one bob takes about 6.28 seconds.
        get_transform()->set_position(Vector3(startPosition.x, startPosition.y + std::cos(phase) * 4, 0));
        line->Draw();
        LogDrawnOnce("CanvasZigzagBob", drawnLogged);
    }

    // The line is held only in a local variable: after DrawEveryFrame the kit does the redrawing,
    // and Update moves the object without touching the path.
    void OrbitPathDemo::Start()
    {
        Ref<Line> path = xk::New<Line>();
        path->ctor_WorldMode(DemoText("OrbitPath"), xk::New<xk::List<Vector3>>(segments), 2,
                             LineKit::SegmentMode::Strip);
        path->set_material(pathMaterial);
        const Vector3 p = get_transform()->get_position();
        // The circle shares its centre and axis with the orbit in Update, and its radius is the
        // object's distance from the origin. For an object at (3, 0, 4) the radius is 5 and the
        // circle passes through it. The position is read once, so moving the object to another
        // distance later leaves the path as it was.
        path->SetShapeCircle(Vector3(0, 0, 0), Vector3(0, 1, 0), std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z),
                             segments);
        path->DrawEveryFrame();
        Debug::Log(DemoText("[LineDemo] OrbitPath drawn"));
    }

    void OrbitPathDemo::Update()
    {
        Ref<Transform> t = get_transform();
        const float dt = Time::get_deltaTime();
        // Both angles are scaled by the frame time, so the two speeds are in degrees per second.
        // The orbit turns about the world origin, while the spin is a separate turn of the object
        // itself.
        t->RotateAround(Vector3(0, 0, 0), Vector3(0, 1, 0), orbitDegreesPerSecond * dt);
        t->Rotate(Vector3(0, spinDegreesPerSecond * dt, 0));
    }

    void TravellingWindowSplineDemo::Start()
    {
        // The window starts wholly before the first point, so the visible piece grows in from the
        // curve's beginning.
        windowStart = float(-windowLength);
        windowEnd = 0;
        line = xk::New<Line>();
        // A strip of n segments needs n + 1 points, hence segments + 1 here and in the wrap test
        // in Update.
        line->ctor_ScreenTexModeCorners(DemoText("TravellingWindow"), xk::New<xk::List<Vector2>>(segments + 1),
                                        lineTexture, 30, LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        // The four points form an arch scaled to the screen. At 1000 by 600, a and b are both 200,
        // giving (200, 200), (400, 400), (600, 400) and (800, 200).
        const float a = float(Screen::get_width() / 5), b = float(Screen::get_height() / 3);
        Ref<xk::Array<Vector2>> through = xk::Array<Vector2>::New(4);
        (*through)[0] = Vector2(a, b);
        (*through)[1] = Vector2(2 * a, 2 * b);
        (*through)[2] = Vector2(3 * a, 2 * b);
        (*through)[3] = Vector2(4 * a, b);
        line->SetShapeThroughPoints(through, segments, false);
        Debug::Log(DemoText("[LineDemo] TravellingWindow ready"));
    }

    void TravellingWindowSplineDemo::Update()
    {
        // The two ends are kept as floats so that steps of less than a point add up: 60 points per
        // second over a 5 ms frame is 0.3 of a point, which an integer would lose. Both ends take
        // the same step, so their distance stays windowLength.
        const float step = Time::get_deltaTime() * pointsPerSecond;
        windowStart += step;
        windowEnd += step;
        // With segments 100 and windowLength 20, a window moving forward restarts at -20 to 0 once
        // its start reaches 101, past the last point. A negative pointsPerSecond takes the other
        // branch: when the start falls below -20, the window restarts at 100 to 120 and travels
        // back.
        if (windowStart >= float(segments + 1))
        {
            windowStart = float(-windowLength);
            windowEnd = 0;
        }
        else if (windowStart < float(-windowLength))
        {
            windowStart = float(segments);
            windowEnd = float(segments + windowLength);
        }
        // These indices can lie outside the curve, such as -20 at the start or 120 after a
        // backward restart, so the line has to accept them. The casts truncate towards zero: -0.7
        // becomes 0.
        line->set_firstDrawnPoint(int32_t(windowStart));
        line->set_lastDrawnPoint(int32_t(windowEnd));
        line->Draw();
    }

    // Fills a cube centred on the world origin, with edges of twice range, with randomly turned
    // copies. A count of zero or less creates none.
    void PrefabScatter::Start()
    {
        for (int32_t i = 0; i < count; ++i)
        {
            // Each coordinate is drawn in its own statement because C++ doesn't fix the order in
            // which arguments are evaluated; this way a given random sequence always maps to x, y,
            // z in that order.
            const float x = Random::Range(-range, range);
            const float y = Random::Range(-range, range);
            const float z = Random::Range(-range, range);
            KolviEngine::Object::Instantiate(Ref<KolviEngine::Object>(prefab), Vector3(x, y, z),
                                             Random::get_rotation());
        }
    }

    // The angle is scaled by the frame time: at 90 degrees per second, a 20 ms frame turns the
    // object by 1.8 degrees.
    void SpinAboutUp::Update()
    {
        get_transform()->Rotate(Vector3(0, Time::get_deltaTime() * degreesPerSecond, 0));
    }

    // The pivot is the world origin and the axis is world x, so the object keeps its x coordinate
    // and its distance from that axis sets the size of the circle.
    void OrbitAboutRightAxis::Update()
    {
        get_transform()->RotateAround(Vector3(0, 0, 0), Vector3(1, 0, 0), degreesPerSecond * Time::get_deltaTime());
    }
} // namespace LineDemos
