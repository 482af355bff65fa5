// The mouse-driven line demonstrations: two rectangles dragged out with the mouse (one whose
// sides cycle their colours after the release, one whose dashes march along its sides) and
// random lines that light up under the mouse and jump away when clicked.
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "xk/register.h"

#include <cmath>
#include <string>

// clang-format off
XK_BEGIN_CLASS(LineDemos::DragRectangleColourCycleDemo, "Assembly-CSharp.dll", "", "DragRectangleColourCycleDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(rectangle, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(dragOrigin, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(sideColours, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(CycleSideColours, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::DragRectangleMarchingDemo, "Assembly-CSharp.dll", "", "DragRectangleMarchingDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(dashTexture, xk::FA_Public)
    XK_FIELD(textureRepeat, xk::FA_Public)
    XK_FIELD(rectangle, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(dragOrigin, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::HoverHighlightLinesDemo, "Assembly-CSharp.dll", "", "HoverHighlightLinesDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(lineWidth, xk::FA_Public)
    XK_FIELD(extraPickDistance, xk::FA_Public)
    XK_FIELD(lineCount, xk::FA_Public)
    XK_FIELD(lines, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(highlighted, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(ScatterLine, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        // Both rectangle demonstrations give their line this same name.
        constexpr const char* kRectangleLine = "DraggedRectangle";
        constexpr const char* kDragHint = "Drag with the mouse to draw a rectangle";
        constexpr Color32 kOpaqueWhite{255, 255, 255, 255};
        constexpr Color32 kOpaqueGreen{0, 255, 0, 255};

        // Drops the z of the mouse position. The result is in screen pixels counted from the
        // bottom left, which is also the space the lines' points and HitTest use.
        Vector2 MouseXY()
        {
            const Vector3 m = Input::get_mousePosition();
            return Vector2(m.x, m.y);
        }

        // Width and height keep their sign, so a stays the fixed corner whichever way the drag
        // goes. From (300, 200) to (100, 250) the result has its origin at (300, 200), width -200
        // and height 50.
        Rect Corners(Vector2 a, Vector2 b)
        {
            return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
        }
    } // namespace

    // ---- colour cycle

    void DragRectangleColourCycleDemo::Start()
    {
        // One colour for each side. The entries are filled in here because CycleSideColours
        // overwrites them by index, which needs them to exist already.
        sideColours = xk::New<xk::List<Color32>>();
        for (int32_t i = 0; i < 4; ++i)
            sideColours->Add(Color32(0, 0, 0, 0));
        // A strip joins each point to the next, so a rectangle takes five points for its four
        // sides, the last point closing it at the first. The four sides match the four entries of
        // sideColours.
        rectangle = xk::New<Line>();
        rectangle->ctor_ScreenMode(DemoText(kRectangleLine), xk::New<xk::List<Vector2>>(5), 3,
                                   LineKit::SegmentMode::Strip);
        // Half the width: the sides overlap fully at the corners.
        rectangle->set_segmentOverhang(1.5f);
        Debug::Log(DemoText("[LineDemo] DragRectangleColourCycle ready"));
    }

    // A press resets the line, holding the button reshapes it and the release starts the colours.
    // On the frame of a press the first two blocks both run, so dragOrigin is already set when the
    // rectangle is shaped from it.
    void DragRectangleColourCycleDemo::Update()
    {
        if (Input::GetMouseButtonDown(0))
        {
            // The cycle has to stop before the line is made white, or its next pass would colour
            // the sides again during the drag. It is stopped by the same name that starts it
            // below.
            StopCoroutine(DemoText("CycleSideColours"));
            // Segment indices count from 0 and the range includes its end, hence the count minus
            // one.
            rectangle->SetSegmentColor(kOpaqueWhite, 0, rectangle->CountSegments() - 1);
            dragOrigin = MouseXY();
        }
        if (Input::GetMouseButton(0))
        {
            rectangle->SetShapeRectangle(Corners(dragOrigin, MouseXY()));
            rectangle->Draw();
        }
        if (Input::GetMouseButtonUp(0))
            StartCoroutine(DemoText("CycleSideColours"));
    }

    // Runs without an end of its own, one pass a frame, until the next press stops it by name.
    xk::Iterator DragRectangleColourCycleDemo::CycleSideColours()
    {
        for (;;)
        {
            const float t = Time::get_time();
            // Each side runs 0.75 ahead of the one before. At t = 0 the four arguments are 0,
            // 0.75, 1.5 and 2.25, which PingPong folds to 0, 0.75, 0.5 and 0.25 on the way from
            // yellow to red. The argument grows by 3 a second and a full swing there and back
            // takes 2, so each side repeats every two thirds of a second.
            for (int32_t i = 0; i < 4; ++i)
                sideColours->set_Item(i, Color32(Color::Lerp(Color::get_yellow(), Color::get_red(),
                                                             Mathf::PingPong((float(i) * 0.25f + t) * 3.0f, 1))));
            // The same list is refilled and handed over on each pass, so the cycle allocates no
            // list per frame.
            rectangle->SetSegmentColors(sideColours);
            co_yield nullptr;
        }
    }

    void DragRectangleColourCycleDemo::OnGUI()
    {
        GUI::Label(Rect(10, 10, 300, 25), DemoText(kDragHint));
    }

    // ---- marching dashes

    void DragRectangleMarchingDemo::Start()
    {
        rectangle = xk::New<Line>();
        // Five points again make four sides in a strip. The texture and its repeat are read here
        // once, so changing those fields after Start does not reach the line.
        rectangle->ctor_ScreenTexMode(DemoText(kRectangleLine), xk::New<xk::List<Vector2>>(5), dashTexture, 4,
                                      LineKit::SegmentMode::Strip);
        rectangle->set_textureRepeat(textureRepeat);
        rectangle->set_nudgeHalfPixel(true);
        Debug::Log(DemoText("[LineDemo] DragRectangleMarching ready"));
    }

    // The rectangle is shaped only while the button is held, but the dashes move on every frame.
    // At 1.3 seconds the shift is fmod(-2.6, 1) = -0.6.
    void DragRectangleMarchingDemo::Update()
    {
        if (Input::GetMouseButtonDown(0))
            dragOrigin = MouseXY();
        if (Input::GetMouseButton(0))
        {
            rectangle->SetShapeRectangle(Corners(dragOrigin, MouseXY()));
            rectangle->Draw();
        }
        // Two repeats a second along the sides, dragging or not; the shift lies in (-1, 0].
        rectangle->set_textureShift(std::fmod(Time::get_time() * -2.0f, 1.0f));
        // Draws again after the shift has been set, so the dashes also move when nothing is
        // dragged. The flag keeps a line that is not yet drawn from being drawn here.
        if (rectangle->drawn)
            rectangle->Draw();
    }

    void DragRectangleMarchingDemo::OnGUI()
    {
        GUI::Label(Rect(10, 10, 300, 25), DemoText(kDragHint));
    }

    // ---- hover highlight

    void HoverHighlightLinesDemo::Start()
    {
        // The two arrays run in parallel: highlighted[i] tells whether lines[i] is green at the
        // moment.
        lines = xk::Array<Ref<Line>>::New(lineCount);
        highlighted = xk::Array<bool>::New(lineCount);
        for (int32_t i = 0; i < lineCount; ++i)
        {
            Ref<Line> line = xk::New<Line>();
            line->ctor_ScreenModeCorners(DemoText("HoverLine"), xk::New<xk::List<Vector2>>(5), lineWidth,
                                         LineKit::SegmentMode::Strip, LineKit::CornerMode::Filled);
            (*lines)[i] = line;
            // ScatterLine looks the line up in the array, so the line has to be stored there
            // first.
            ScatterLine(i);
        }
        Debug::Log(DemoText("[LineDemo] HoverHighlightLines drawn"));
    }

    // Moves a line by overwriting its points in place, so their number stays the same, and draws
    // it at once. Start uses it for the first placement and Update for a click.
    void HoverHighlightLinesDemo::ScatterLine(int32_t index)
    {
        Ref<Line> line = (*lines)[index];
        Ref<xk::List<Vector2>> points = line->get_screenPoints();
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        for (int32_t i = 0; points && i < points->get_Count(); ++i)
        {
            const int32_t x = Random::Range(0, W);
            // Screen y counts from the bottom, so the 20 pixels taken off leave a strip free at
            // the top of the screen.
            const int32_t y = Random::Range(0, H - 20);
            points->set_Item(i, Vector2(float(x), float(y)));
        }
        line->Draw();
    }

    // Tests each line on its own and does not stop at the first hit, so where lines cross several
    // can light up, and one click can move them all.
    void HoverHighlightLinesDemo::Update()
    {
        const Vector2 mouse = MouseXY();
        for (int32_t i = 0; lines && i < lines->get_Length(); ++i)
        {
            Ref<Line> line = (*lines)[i];
            // extraPickDistance is passed along with the mouse position, so the reach of a hit can
            // be set without making the line wider.
            if (line->HitTest(mouse, extraPickDistance))
            {
                // The line is recoloured only when the mouse enters or leaves it, not on every
                // frame it stays there.
                if (!(*highlighted)[i])
                {
                    line->SetSegmentColor(kOpaqueGreen, 0, line->CountSegments() - 1);
                    (*highlighted)[i] = true;
                }
                // A clicked line stays green at its new place for the rest of this frame. The next
                // Update finds the mouse off it and turns it white, unless it landed under the
                // mouse again.
                if (Input::GetMouseButtonDown(0))
                    ScatterLine(i);
            }
            else if ((*highlighted)[i])
            {
                (*highlighted)[i] = false;
                line->SetSegmentColor(kOpaqueWhite, 0, line->CountSegments() - 1);
            }
        }
    }

    void HoverHighlightLinesDemo::OnGUI()
    {
        GUI::Label(Rect(10, 10, 800, 30), DemoText("Point at a line to light it up; click it to send it elsewhere"));
    }
} // namespace LineDemos
