/*
 * Turns touches and pointer presses into strokes whose width follows the pressure, and offers
 * curve smoothing on the engine's own arrays and lists. StartSketch has to run before the first
 * stroke is made, as it sets the texture, width and smallest move that the strokes use. A press
 * then starts a new line, and later samples extend it until the press ends or the point limit is
 * reached. The pointer sketch keeps its raw samples apart and, from the third one on, smooths them
 * all again and gives the line the result.
 */
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/linedemos/smoothing/CurveSmoothing.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "input/System/InputPackage.h"
#include "xk/register.h"

#include <string>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(LineDemos::CurveSmoothing, "Assembly-CSharp.dll", "", "CurveSmoothing", xk::TA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::SketchDemoBase, "Assembly-CSharp.dll", "", "SketchDemoBase", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(strokeTexture, xk::FA_Public)
    XK_FIELD(pointLimit, xk::FA_Public)
    XK_FIELD(strokeWidth, xk::FA_Public)
    XK_FIELD(capsOn, xk::FA_Public)
    XK_FIELD(capBodyTexture, xk::FA_Public)
    XK_FIELD(capTexture, xk::FA_Public)
    XK_FIELD(stroke, xk::FA_Private)
    XK_FIELD(lastSample, xk::FA_Private)
    XK_FIELD(minMoveSquared, xk::FA_Private)
    XK_FIELD(drawingAllowed, xk::FA_Private)
    XK_FIELD(activeTexture, xk::FA_Private)
    XK_FIELD(activeWidth, xk::FA_Private)
    XK_FIELD(strokes, xk::FA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::TouchSketchDemo, "Assembly-CSharp.dll", "", "TouchSketchDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(minMovePixels, xk::FA_Public)
    XK_FIELD(capStrokeWidth, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::PointerSketchDemo, "Assembly-CSharp.dll", "", "PointerSketchDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(minMovePixels, xk::FA_Public)
    XK_FIELD(inWorldSpace, xk::FA_Public)
    XK_FIELD(depthFromCamera, xk::FA_Public)
    XK_FIELD(rawScreenPoints, xk::FA_Private)
    XK_FIELD(rawWorldPoints, xk::FA_Private)
    XK_FIELD(smoothScreenPoints, xk::FA_Private)
    XK_FIELD(smoothWorldPoints, xk::FA_Private)
    XK_FIELD(smoothedUpTo, xk::FA_Private)
    XK_FIELD(held, xk::FA_Private)
    XK_FIELD(shown, xk::FA_Private)
    XK_FIELD(saidIdle, xk::FA_Private)
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(ClearCanvas, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;
    namespace kis = KolviEngine::InputSystem;

    namespace
    {
        // The name has to be the same where the style is defined and where a stroke asks for it,
        // so both places get it from here.
        Ref<System::String> TouchCaps()
        {
            return DemoText("Touch sketch caps");
        }

        // Differs from the touch sketch's name, so that the two demonstrations define separate
        // styles.
        Ref<System::String> PointerCaps()
        {
            return DemoText("Pointer sketch caps");
        }

        // Reads the length straight away, so the array must not be null; SmoothWorldPoints checks
        // that before it calls.
        std::vector<auxiliary::CurvePoint> ToCurve(Ref<xk::Array<Vector3>> points)
        {
            std::vector<auxiliary::CurvePoint> out;
            for (int32_t i = 0, n = points->get_Length(); i < n; ++i)
                out.push_back({(*points)[i].x, (*points)[i].y, (*points)[i].z});
            return out;
        }

        // Only missing points stop the smoothing. A spacing that is not above 0 is reported, yet
        // the result is still true, and the curve code is called with that spacing.
        bool CheckSmoothing(bool hasPoints, float spacing, const char* operation)
        {
            if (!hasPoints)
            {
                Debug::LogError(DemoText(std::string("CurveSmoothing.") + operation + ": no points"));
                return false;
            }
            // Written as a negated comparison so that a spacing that is not a number is reported
            // too.
            if (!(spacing > 0.0f))
                Debug::LogError(DemoText(std::string("CurveSmoothing.") + operation +
                                         ": the spacing must be above 0; the points stay as they are"));
            return true;
        }
    } // namespace

    // Copies the points into the curve code's own type, smooths them and copies them back. The
    // result is a new array, empty but not null when there were no points.
    Ref<xk::Array<Vector3>> CurveSmoothing::SmoothWorldPoints(Ref<xk::Array<Vector3>> points, float spacing)
    {
        if (!CheckSmoothing(bool(points), spacing, "SmoothWorldPoints"))
            return xk::Array<Vector3>::New(0);
        const std::vector<auxiliary::CurvePoint> smooth =
            auxiliary::SmoothCurveThrough(ToCurve(points), auxiliary::CurveAxes::Three, spacing);
        Ref<xk::Array<Vector3>> out = xk::Array<Vector3>::New(int32_t(smooth.size()));
        for (size_t i = 0; i < smooth.size(); ++i)
            (*out)[int32_t(i)] = Vector3(smooth[i].x, smooth[i].y, smooth[i].z);
        return out;
    }

    // The flat counterpart: z is filled with 0 and the curve code is told to use two axes. It
    // returns a new list even on failure, so callers can use it without a null test.
    Ref<xk::List<Vector2>> CurveSmoothing::SmoothScreenPoints(Ref<xk::Array<Vector2>> points, float spacing)
    {
        Ref<xk::List<Vector2>> out = xk::New<xk::List<Vector2>>();
        if (!CheckSmoothing(bool(points), spacing, "SmoothScreenPoints"))
            return out;
        std::vector<auxiliary::CurvePoint> curve;
        for (int32_t i = 0, n = points->get_Length(); i < n; ++i)
            curve.push_back({(*points)[i].x, (*points)[i].y, 0});
        for (const auxiliary::CurvePoint& p : auxiliary::SmoothCurveThrough(curve, auxiliary::CurveAxes::Two, spacing))
            out->Add(Vector2(p.x, p.y));
        return out;
    }

    // Shared preparation for both sketches. Textures, width and distance are read once here, so
    // changing those fields later does not affect strokes to come.
    void SketchDemoBase::StartSketch(Ref<System::String> capStyle, float width, int32_t minMovePixels)
    {
        activeTexture = strokeTexture;
        if (capsOn)
        {
            // The body texture, then the cap's, at both ends.
            Ref<xk::Array<Ref<Texture>>> textures = xk::Array<Ref<Texture>>::New(2);
            (*textures)[0] = capBodyTexture;
            (*textures)[1] = capTexture;
            Line::DefineCapStyle(capStyle, LineKit::CapPlacement::BothSame, textures);
            // With caps, the stroke's body uses the texture that belongs to the cap style and not
            // the plain stroke texture.
            activeTexture = capBodyTexture;
        }
        activeWidth = width;
        // Kept squared so that moves can be compared without a square root: 10 pixels are stored
        // as 100.
        minMoveSquared = minMovePixels * minMovePixels;
    }

    // Makes a first stroke at once, so that stroke is set before any touch arrives.
    void TouchSketchDemo::Start()
    {
        StartSketch(TouchCaps(), capsOn ? capStrokeWidth : strokeWidth, minMovePixels);
        NewStroke();
    }

    void TouchSketchDemo::NewStroke()
    {
        stroke = xk::New<Line>();
        stroke->ctor_ScreenTexModeCorners(DemoText("TouchSketch"), xk::New<xk::List<Vector2>>(), activeTexture,
                                          activeWidth, LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        stroke->set_textureSpansLine(true);
        stroke->set_tailPointsToRedraw(2);
        if (capsOn)
            stroke->set_capStyle(TouchCaps());
    }

    // Follows the first touch only. A touch that begins makes a new line, one that moves adds
    // points, and one that ends is just logged.
    void TouchSketchDemo::Update()
    {
        if (Input::get_touchCount() < 1)
            return;
        const Touch touch = Input::GetTouch(0);
        if ((touch.m_Phase == TouchPhase::Ended || touch.m_Phase == TouchPhase::Canceled) && stroke)
        {
            Debug::Log(DemoText("[LineDemo] TouchSketch stroke " + std::to_string(strokes) + " ended, " +
                                std::to_string(stroke->PointCount()) + " points"));
            return;
        }
        if (touch.m_Phase == TouchPhase::Began)
        {
            NewStroke();
            // The first point is added without drawing, since a single point has no segment yet.
            lastSample = touch.m_Position;
            stroke->screenPoints->Add(lastSample);
            drawingAllowed = true;
            ++strokes;
        }
        else if (touch.m_Phase == TouchPhase::Moved && drawingAllowed)
        {
            const float dx = touch.m_Position.x - lastSample.x, dy = touch.m_Position.y - lastSample.y;
            // With a smallest move of 10 pixels, a step of (6, 8) gives 100 and is dropped, while
            // (7, 8) gives 113 and counts. lastSample moves on only for accepted points, so a slow
            // movement adds up until it is far enough.
            if (dx * dx + dy * dy <= float(minMoveSquared))
                return;
            lastSample = touch.m_Position;
            stroke->screenPoints->Add(lastSample);
            const int32_t count = stroke->screenPoints->get_Count();
            // The newest segment (the one ending at the new point) takes the pointing device's
            // pressure (the touched screen's, once a touch made it current); without a device,
            // the touch's own.
            kis::Pointer* pointer = kis::Pointer::current();
            const float pressure = pointer ? pointer->pressure->ReadValue() : touch.m_Pressure;
            // Segment i joins points i and i + 1, so with 5 points the newest is segment 3. A
            // pressure of 0.5 makes it 10 wide.
            stroke->SetSegmentWidth(pressure * 20, count - 2);
            stroke->set_blendWidths(true);
            // The limit stops later samples; the point that reached it is still drawn below.
            if (count >= pointLimit)
                drawingAllowed = false;
            stroke->Draw();
            // Two points make the first visible segment, so this is logged once for each stroke.
            if (count == 2)
                Debug::Log(DemoText("[LineDemo] TouchSketch stroke " + std::to_string(strokes) + " drawn"));
        }
    }

    // The raw lists are made once and emptied at each press, so Update can count on them.
    void PointerSketchDemo::Awake()
    {
        rawScreenPoints = xk::New<xk::List<Vector2>>();
        rawWorldPoints = xk::New<xk::List<Vector3>>();
    }

    void PointerSketchDemo::Start()
    {
        StartSketch(PointerCaps(), strokeWidth, minMovePixels);
        // The first line is NewStroke's without its texture span: every press replaces it.
        MakeStrokeLine();
        stroke->set_tailPointsToRedraw(2);
        if (capsOn)
            stroke->set_capStyle(PointerCaps());
        Debug::Log(DemoText(inWorldSpace ? "[LineDemo] PointerSketch ready in the scene"
                                         : "[LineDemo] PointerSketch ready on the overlay"));
    }

    void PointerSketchDemo::NewStroke()
    {
        MakeStrokeLine();
        stroke->set_textureSpansLine(true);
        if (capsOn)
            stroke->set_capStyle(PointerCaps());
    }

    // Chooses between world and screen points. Whatever else touches the stroke has to test
    // inWorldSpace the same way, as only the matching list is given to the line.
    void PointerSketchDemo::MakeStrokeLine()
    {
        stroke = xk::New<Line>();
        if (inWorldSpace)
            stroke->ctor_WorldTexModeCorners(DemoText("PointerSketch"), xk::New<xk::List<Vector3>>(), activeTexture,
                                             activeWidth, LineKit::SegmentMode::Strip, LineKit::CornerMode::Filled);
        else
            stroke->ctor_ScreenTexModeCorners(DemoText("PointerSketch"), xk::New<xk::List<Vector2>>(), activeTexture,
                                              activeWidth, LineKit::SegmentMode::Strip, LineKit::CornerMode::Filled);
    }

    // Turns a pointer position into the point to be stored. It fails only in world space without a
    // main camera; point then still holds the plain screen position and should not be used.
    bool PointerSketchDemo::StrokePoint(Vector2 position, Vector3& point)
    {
        point = Vector3(position.x, position.y, 0);
        if (!inWorldSpace)
            return true;
        Ref<Camera> camera = Camera::get_main();
        if (!camera)
        {
            // Logged once and not on every call. The flag is shared with the missing-device
            // message in Update and is cleared by the next successful press.
            if (!saidIdle)
                Debug::Log(DemoText("[LineDemo] PointerSketch: no main camera; the demonstration waits"));
            saidIdle = true;
            return false;
        }
        point = camera->ScreenToWorldPoint(Vector3(position.x, position.y, depthFromCamera));
        return true;
    }

    // Handles one of three cases a frame: a new press, no press, or a press that goes on. Only the
    // last one takes further samples.
    void PointerSketchDemo::Update()
    {
        kis::Pointer* pointer = kis::Pointer::current();
        if (pointer == nullptr)
        {
            if (!saidIdle)
                Debug::Log(DemoText("[LineDemo] PointerSketch: no pointing device; the demonstration waits"));
            saidIdle = true;
            // When the device goes away the stroke is over. Should it come back while pressed,
            // nothing is added until there is a new press.
            held = false;
            return;
        }
        const auto at = pointer->position->ReadValue();
        const Vector2 position(at.x, at.y);
        if (pointer->press->wasPressedThisFrame())
        {
            Vector3 p;
            // A press that finds no point leaves held as it was after the last release, so moving
            // on with the button down draws nothing.
            if (!StrokePoint(position, p))
                return;
            saidIdle = false;
            ++strokes;
            shown = false;
            held = true;
            // Each stroke's widths count from its own first point.
            smoothedUpTo = 0;
            // Both branches empty the raw list, make and draw a new line, and then give it the
            // first point. Only the list and the way of drawing differ.
            if (inWorldSpace)
            {
                rawWorldPoints->Clear();
                NewStroke();
                stroke->DrawInScene();
                rawWorldPoints->Add(p);
                stroke->set_worldPoints(rawWorldPoints);
            }
            else
            {
                rawScreenPoints->Clear();
                NewStroke();
                stroke->Draw();
                rawScreenPoints->Add(Vector2(p.x, p.y));
                // The line shows the stroke from its first point on.
                stroke->get_screenPoints()->Add(Vector2(p.x, p.y));
            }
            // Kept in screen pixels in both modes, because the smallest move is measured in
            // pixels.
            lastSample = position;
            drawingAllowed = true;
            return;
        }
        // held is still true on the first frame after a release, so the end is logged once.
        if (!pointer->press->isPressed())
        {
            if (held)
                Debug::Log(DemoText("[LineDemo] PointerSketch stroke " + std::to_string(strokes) + " ended, " +
                                    std::to_string(stroke ? stroke->PointCount() : 0) + " points"));
            held = false;
            return;
        }
        const float dx = position.x - lastSample.x, dy = position.y - lastSample.y;
        if (held && drawingAllowed && dx * dx + dy * dy > float(minMoveSquared))
            Sample(position, pointer->pressure->ReadValue());
    }

    // Adds one point to the stroke, smooths it and gives the new part the width of the present
    // pressure, leaving the earlier widths alone. Update calls it only during a held press that
    // has moved far enough.
    void PointerSketchDemo::Sample(Vector2 position, float pressure)
    {
        Vector3 p;
        if (!StrokePoint(position, p))
            return;
        // Set only once the point is known, so a sample that fails is tried again from the same
        // place.
        lastSample = position;
        const float w = pressure * 20;
        int32_t n = 0;
        if (inWorldSpace)
        {
            // The count before the new point is added marks where this sample's segments begin.
            const int32_t before = stroke->PointCount();
            rawWorldPoints->Add(p);
            // Smoothing starts with three raw points; with fewer the line shows them as they are.
            if (rawWorldPoints->get_Count() >= 3)
            {
                Ref<xk::Array<Vector3>> smooth = CurveSmoothing::SmoothWorldPoints(rawWorldPoints->ToArray(), 5);
                smoothWorldPoints = xk::New<xk::List<Vector3>>();
                for (int32_t i = 0, count = smooth->get_Length(); i < count; ++i)
                    smoothWorldPoints->Add((*smooth)[i]);
                stroke->set_worldPoints(smoothWorldPoints);
            }
            stroke->set_joinGapLimit(2 * w);
            n = stroke->PointCount();
            // Every segment the sample added (from the stroke's last point on) takes its width.
            stroke->SetSegmentWidth(w, std::max(before - 1, 0), n - 1);
            stroke->set_blendWidths(true);
            stroke->DrawInScene();
        }
        else
        {
            rawScreenPoints->Add(Vector2(p.x, p.y));
            if (rawScreenPoints->get_Count() >= 3)
            {
                // The whole stroke is smoothed again from its raw points each time, not just its
                // end, so the smoothed result is never smoothed twice.
                smoothScreenPoints = CurveSmoothing::SmoothScreenPoints(rawScreenPoints->ToArray(), 5);
                stroke->set_screenPoints(smoothScreenPoints);
                const int32_t count = smoothScreenPoints->get_Count();
                // If the last result had 12 points, smoothedUpTo is 11. A new result of 20 points
                // gives fresh = 9, and the width is set from index 20 - 9 = 11 on, so segments 0
                // to 10 keep theirs.
                const int32_t fresh = count - smoothedUpTo;
                stroke->SetSegmentWidth(w, count - fresh, count - 1);
            }
            else
            {
                stroke->get_screenPoints()->Add(Vector2(p.x, p.y));
                stroke->SetSegmentWidth(w, stroke->PointCount() - 2);
            }
            stroke->set_blendWidths(true);
            n = stroke->PointCount();
            stroke->Draw();
            // Updated after the widths are set, since they need the previous value. It is one
            // below the count because the next new segment starts at the present last point.
            if (smoothScreenPoints && rawScreenPoints->get_Count() >= 3)
                smoothedUpTo = smoothScreenPoints->get_Count() - 1;
        }
        // Logged once for each stroke, when it first has a segment to show.
        if (!shown && n >= 2)
        {
            shown = true;
            Debug::Log(DemoText("[LineDemo] PointerSketch stroke " + std::to_string(strokes) + " drawn"));
        }
        // The limit counts the points of the line, which are the smoothed ones from the third
        // sample on, and not the raw samples.
        if (n >= pointLimit)
            drawingAllowed = false;
    }

    void PointerSketchDemo::OnGUI()
    {
        if (GUI::Button(Rect(10, 10, 80, 30), DemoText("Clear")))
            ClearCanvas();
    }

    void PointerSketchDemo::ClearCanvas()
    {
        Ref<GameObject> overlay = Line::get_overlayCanvas();
        // The true takes in inactive objects as well, so hidden ones are cleared too.
        Ref<xk::Array<Ref<Transform>>> under = overlay->GetComponentsInChildren<Transform>(true);
        for (int32_t i = 0, n = under->get_Length(); i < n; ++i)
            KolviEngine::Object::Destroy((*under)[i]->get_gameObject());
        Debug::Log(DemoText("[LineDemo] PointerSketch overlay cleared"));
    }
} // namespace LineDemos
