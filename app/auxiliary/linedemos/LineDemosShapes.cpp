// Shape demonstrations: a textured oval, random ovals in one line, a pixel grid with its cell
// size on a slider, rings of fading dots and a world grid on the ground flown over by keys.
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "xk/register.h"

#include <algorithm>
#include <initializer_list>
#include <string>

// clang-format off
XK_BEGIN_CLASS(LineDemos::CapStylesDemo, "Assembly-CSharp.dll", "", "CapStylesDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(bodyTextureA, xk::FA_Public)
    XK_FIELD(bodyTextureB, xk::FA_Public)
    XK_FIELD(bodyTextureC, xk::FA_Public)
    XK_FIELD(capTextureA, xk::FA_Public)
    XK_FIELD(capTextureB, xk::FA_Public)
    XK_FIELD(capTextureC, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::HillsColliderDemo, "Assembly-CSharp.dll", "", "HillsColliderDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(floorTexture, xk::FA_Public)
    XK_FIELD(floorPhysicsMaterial, xk::FA_Public)
    XK_FIELD(floorPointCount, xk::FA_Public)
    XK_FIELD(hillCount, xk::FA_Public)
    XK_FIELD(ball, xk::FA_Public)
    XK_FIELD(floor, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(hillPoints, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(ballStart, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(BuildHills, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::OvalDemo, "Assembly-CSharp.dll", "", "OvalDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(ovalTexture, xk::FA_Public)
    XK_FIELD(radiusX, xk::FA_Public)
    XK_FIELD(radiusY, xk::FA_Public)
    XK_FIELD(sideCount, xk::FA_Public)
    XK_FIELD(startAngle, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::RandomOvalsDemo, "Assembly-CSharp.dll", "", "RandomOvalsDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(ovalTexture, xk::FA_Public)
    XK_FIELD(sideCount, xk::FA_Public)
    XK_FIELD(ovalCount, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::ScreenGridDemo, "Assembly-CSharp.dll", "", "ScreenGridDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(cellPixels, xk::FA_Public)
    XK_FIELD(grid, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(BuildGrid, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::DottedRingsDemo, "Assembly-CSharp.dll", "", "DottedRingsDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(dotSize, xk::FA_Public)
    XK_FIELD(dotsPerRing, xk::FA_Public)
    XK_FIELD(ringCount, xk::FA_Public)
    XK_FIELD(fadeColor, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::FloorGridFlyDemo, "Assembly-CSharp.dll", "", "FloorGridFlyDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(gridLineCount, xk::FA_Public)
    XK_FIELD(gridSpacing, xk::FA_Public)
    XK_FIELD(flySpeed, xk::FA_Public)
    XK_FIELD(yawSpeed, xk::FA_Public)
    XK_FIELD(gridLineWidth, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(LineDemos::DotSphereDemo, "Assembly-CSharp.dll", "", "DotSphereDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(dotCount, xk::FA_Public)
    XK_FIELD(dots, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        void LogShapeDemo(const char* demo)
        {
            Debug::Log(DemoText(std::string("[LineDemo] ") + demo + " drawn"));
        }

        // Halves in whole pixels before the conversion, so a width of 1025 gives 512 and not
        // 512.5.
        Vector2 ScreenCentre()
        {
            return Vector2(float(Screen::get_width() / 2), float(Screen::get_height() / 2));
        }
    } // namespace

    namespace
    {
        // Builds the engine's array from a braced list and keeps its order. That order carries
        // meaning for the cap styles: the body's texture comes first, then the caps'.
        Ref<xk::Array<Ref<Texture>>> Textures(std::initializer_list<Ref<Texture>> textures)
        {
            Ref<xk::Array<Ref<Texture>>> out = xk::Array<Ref<Texture>>::New(int32_t(textures.size()));
            int32_t i = 0;
            for (const Ref<Texture>& t : textures)
                (*out)[i++] = t;
            return out;
        }

        // Does the same for points given as fractions of the screen, to go with lines that have
        // fractional coordinates switched on.
        Ref<xk::Array<Vector2>> Shares(std::initializer_list<Vector2> points)
        {
            Ref<xk::Array<Vector2>> out = xk::Array<Vector2>::New(int32_t(points.size()));
            int32_t i = 0;
            for (const Vector2& p : points)
                (*out)[i++] = p;
            return out;
        }
    } // namespace

    // Defines three cap styles, then draws one line with each. The lines refer to a style by its
    // name, so the definitions have to come first.
    void CapStylesDemo::Start()
    {
        Ref<System::String> startOnly = DemoText("Cap at the start"), twoCaps = DemoText("Two caps"),
                            sameCaps = DemoText("Same caps");
        // The number of textures follows the placement: a body and one cap for a single end or for
        // two equal ends, and a body and two caps where the ends differ.
        Line::DefineCapStyle(startOnly, LineKit::CapPlacement::StartOnly, Textures({bodyTextureA, capTextureA}));
        Line::DefineCapStyle(twoCaps, LineKit::CapPlacement::BothDistinct,
                             Textures({bodyTextureB, capTextureA, capTextureB}));
        Line::DefineCapStyle(sameCaps, LineKit::CapPlacement::BothSame, Textures({bodyTextureC, capTextureC}));

        // A strip of 50 points has 49 segments, which is the count passed to SetShapeThroughPoints
        // below.
        Ref<Line> lower = xk::New<Line>();
        lower->ctor_ScreenModeCorners(DemoText("Lower Curve"), xk::New<xk::List<Vector2>>(50), 30,
                                      LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        // From here on the points are fractions of the screen: on a screen 800 wide, an x of 0.1
        // lies at pixel 80.
        lower->set_fractionalCoordinates(true);
        lower->SetShapeThroughPoints(Shares({{0.1f, 0.15f}, {0.3f, 0.5f}, {0.5f, 0.6f}, {0.7f, 0.5f}, {0.9f, 0.15f}}),
                                     49, false);
        lower->set_capStyle(startOnly);
        lower->Draw();

        // This curve is the lower one mirrored about half the height: 0.85 for 0.15 and 0.4 for
        // 0.6. Both pass through (0.3, 0.5) and (0.7, 0.5), where they also meet the straight
        // line.
        Ref<Line> upper = xk::New<Line>();
        upper->ctor_ScreenModeCorners(DemoText("Upper Curve"), xk::New<xk::List<Vector2>>(50), 40,
                                      LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        upper->set_fractionalCoordinates(true);
        upper->SetShapeThroughPoints(Shares({{0.1f, 0.85f}, {0.3f, 0.5f}, {0.5f, 0.4f}, {0.7f, 0.5f}, {0.9f, 0.85f}}),
                                     49, false);
        upper->set_capStyle(twoCaps);
        upper->set_textureSpansLine(true);
        upper->Draw();

        // The straight line needs just its two ends, so the list is filled directly and no shape
        // is computed.
        Ref<xk::List<Vector2>> across = xk::New<xk::List<Vector2>>();
        across->Add(Vector2(0.1f, 0.5f));
        across->Add(Vector2(0.9f, 0.5f));
        Ref<Line> straight = xk::New<Line>();
        straight->ctor_Screen(DemoText("Straight Line"), across, 20);
        straight->set_fractionalCoordinates(true);
        straight->set_capStyle(sameCaps);
        straight->Draw();
        LogShapeDemo("CapStyles");
    }

    // Sets up everything BuildHills relies on, the point array and the line, before calling it.
    // The collider is switched on first too, so that it is in force when the hills are first
    // drawn.
    void HillsColliderDemo::Start()
    {
        // Remembered so that the button can put the ball back where the scene had it.
        if (ball)
            ballStart = ball->get_transform()->get_position();
        // Valleys lie at the even indices and peaks at the odd ones, with a valley at both ends.
        // Four hills make 9 points: 5 valleys and 4 peaks.
        hillPoints = xk::Array<Vector2>::New(2 * hillCount + 1);
        floor = xk::New<Line>();
        floor->ctor_ScreenTexModeCorners(DemoText("Hills"), xk::New<xk::List<Vector2>>(floorPointCount), floorTexture,
                                         12, LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        floor->set_fractionalCoordinates(true);
        floor->set_hasCollider(true);
        floor->set_colliderMaterial(floorPhysicsMaterial);
        // With a fixed seed the first hills are the same on each run. The button does not seed
        // again, so it carries on with the sequence and gives other hills.
        Random::InitState(95);
        BuildHills();
        LogShapeDemo("HillsCollider");
    }

    // Picks new heights for the valleys and peaks, then lays the floor line through them. The same
    // array and line are used again each time.
    void HillsColliderDemo::BuildHills()
    {
        auto range = [](float a, float b) { return Random::Range(a, b); };
        auto points = *hillPoints;
        const int32_t n = hillPoints->get_Length();
        // With no hills the array has a single point. Returning here also keeps the step below
        // from dividing by zero.
        if (n < 2)
            return;
        // The first and last points lie 0.02 beyond the screen's edges, so the floor runs off both
        // sides without a visible end.
        points[0] = Vector2(-0.02f, range(0.1f, 0.6f));
        const float step = 1.0f / float(2 * hillCount);
        float x = 0;
        // Each pass sets a peak and the valley after it. With 2 hills the step is 0.25: the first
        // pass puts a peak at 0.25 and a valley at 0.5, the second a peak at 0.75 and a valley at
        // 1. The height ranges overlap, so a peak can come out lower than the valley beside it.
        for (int32_t i = 0; i + 1 < n; i += 2)
        {
            points[i + 1] = Vector2(x + step, range(0.3f, 0.7f));
            x += 2 * step;
            if (i + 2 < n)
                points[i + 2] = Vector2(x, range(0.1f, 0.6f));
        }
        // Replaces the valley the loop left at 1, moving the end of the floor off the screen.
        points[n - 1] = Vector2(1.02f, range(0.1f, 0.6f));
        // A strip has one segment fewer than it has points.
        floor->SetShapeThroughPoints(hillPoints, floor->PointCount() - 1, false);
        floor->Draw();
    }

    // Rebuilds the floor and starts the ball over, but only on the pass in which the button is
    // clicked.
    void HillsColliderDemo::OnGUI()
    {
        if (!GUI::Button(Rect(10, 10, 150, 40), DemoText("New hills")))
            return;
        BuildHills();
        if (ball)
        {
            ball->get_transform()->set_position(ballStart);
            if (Ref<Rigidbody2D> body = ball->GetComponent<Rigidbody2D>())
            {
                // Without this the ball would keep its old speed at its starting place. Waking it
                // matters too, since a body that has come to rest may be asleep and would hang in
                // the air.
                body->set_velocity(Vector2(0, 0));
                body->WakeUp();
            }
        }
        Debug::Log(DemoText("[LineDemo] HillsCollider rebuilt"));
    }

    void OvalDemo::Start()
    {
        Ref<Line> oval = xk::New<Line>();
        // A closed strip needs one point more than it has sides, so that the last point can meet
        // the first.
        oval->ctor_ScreenTexMode(DemoText("Oval"), xk::New<xk::List<Vector2>>(sideCount + 1), ovalTexture, 3,
                                 LineKit::SegmentMode::Strip);
        oval->SetShapeOval(ScreenCentre(), radiusX, radiusY, sideCount, startAngle);
        oval->Draw();
        LogShapeDemo("Oval");
    }

    // Puts all the ovals into one line, so a single Draw at the end shows them all.
    void RandomOvalsDemo::Start()
    {
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        Ref<Line> ovals = xk::New<Line>();
        // The line is not a strip: each side has its own two points, which keeps neighbouring
        // ovals from being joined. With 30 sides and 4 ovals that makes 240 points.
        ovals->ctor_ScreenTex(DemoText("RandomOvals"), xk::New<xk::List<Vector2>>(sideCount * ovalCount * 2),
                              ovalTexture, 3);
        for (int32_t i = 0; i < ovalCount; ++i)
        {
            const int32_t x = Random::Range(0, W);
            const int32_t y = Random::Range(0, H);
            // The radii start at 10 pixels and go up to half the screen, and the centres can lie
            // anywhere on it, so ovals may reach past the edges.
            const int32_t rx = Random::Range(10, W / 2);
            const int32_t ry = Random::Range(10, H / 2);
            // The last argument is the oval's first point in the shared list. With 30 sides, oval
            // 2 starts at 2 * 2 * 30 = 120.
            ovals->SetShapeOval(Vector2(float(x), float(y)), float(rx), float(ry), sideCount, i * 2 * sideCount);
        }
        ovals->Draw();
        LogShapeDemo("RandomOvals");
    }

    // The list starts empty because BuildGrid sets its size from the screen and the cell size.
    void ScreenGridDemo::Start()
    {
        grid = xk::New<Line>();
        grid->ctor_Screen(DemoText("ScreenGrid"), xk::New<xk::List<Vector2>>(), 1);
        grid->set_nudgeHalfPixel(true);
        BuildGrid();
        LogShapeDemo("ScreenGrid");
    }

    // Lays the grid out again for the present screen and cell size, as pairs of points, one pair
    // for each grid line.
    void ScreenGridDemo::BuildGrid()
    {
        // At least 1, so that the divisions below work and the loops move forward.
        const int32_t W = Screen::get_width(), H = Screen::get_height(), g = std::max(cellPixels, 1);
        // Two points for each line, and 4 more for the extra line each direction gets when the
        // cells do not fit evenly. At 810 by 610 with cells of 100 that is (6 + 8) * 2 + 4 = 32,
        // just enough for 9 upright and 7 level lines.
        grid->Resize((H / g + W / g) * 2 + 4);
        Ref<xk::List<Vector2>> points = grid->get_screenPoints();
        int32_t index = 0;
        // The second condition makes sure that there is room for both ends of a line before either
        // is written.
        for (int32_t x = 0; x < W && index + 1 < points->get_Count(); x += g)
        {
            // The lines end at H - 1 and W - 1, the last pixels inside the screen.
            points->set_Item(index++, Vector2(float(x), 0));
            points->set_Item(index++, Vector2(float(x), float(H - 1)));
        }
        // The index runs on from the upright lines, so both directions share one list.
        for (int32_t y = 0; y < H && index + 1 < points->get_Count(); y += g)
        {
            points->set_Item(index++, Vector2(0, float(y)));
            points->set_Item(index++, Vector2(float(W - 1), float(y)));
        }
        grid->Draw();
    }

    void ScreenGridDemo::OnGUI()
    {
        GUI::Label(Rect(10, 10, 30, 20), DemoText(std::to_string(cellPixels)));
        // The slider works in fractions and the cast cuts them off: 47.9 becomes 47. Its range
        // keeps the cells between 5 and 200 pixels.
        cellPixels = int32_t(GUI::HorizontalSlider(Rect(40, 15, 590, 20), float(cellPixels), 5, 200));
        // The grid is rebuilt only on a pass in which a control changed, not on each GUI pass.
        if (GUI::get_changed())
            BuildGrid();
    }

    // Makes three lists of equal length, for places, widths and shades; dot i takes entry i of
    // each. The dots are then drawn on an overlay placed far behind the scene's objects.
    void DotSphereDemo::Start()
    {
        // A negative count is treated as none.
        const int32_t n = std::max(dotCount, 0);
        Ref<xk::List<Vector3>> positions = xk::New<xk::List<Vector3>>();
        for (int32_t i = 0; i < n; ++i)
        {
            const Vector3 p = Random::get_onUnitSphere();
            // The points lie on the surface of a sphere with a radius of 100 around the origin.
            positions->Add(Vector3(p.x * 100, p.y * 100, p.z * 100));
        }
        Ref<xk::List<float>> sizes = xk::New<xk::List<float>>();
        for (int32_t i = 0; i < n; ++i)
            sizes->Add(Random::Range(1.5f, 2.5f));
        Ref<xk::List<Color32>> shades = xk::New<xk::List<Color32>>();
        for (int32_t i = 0; i < n; ++i)
        {
            // A grey between 0.25 and 1, so that no dot is quite black: a random value of 0.4
            // gives 0.55.
            const float v = Random::get_value() * 0.75f + 0.25f;
            shades->Add(Color32(Color(v, v, v, 1)));
        }
        dots = xk::New<Line>();
        dots->ctor_WorldMode(DemoText("DotSphere"), positions, 1, LineKit::SegmentMode::Dots);
        dots->SetSegmentColors(shades);
        dots->SetSegmentWidths(sizes);
        dots->Draw();
        Ref<Camera> eye = Camera::get_main();
        Line::RenderOverlayWithCamera(eye);
        // One unit nearer than the far clipping plane, so the overlay is still within view while
        // nearer objects can cover it. Without a main camera the overlay is not placed.
        if (eye)
            PlaceOverlay(eye->get_farClipPlane() - 1);
        LogShapeDemo("DotSphere");
    }

    // Drawn anew each frame, so that the dots keep up with a moving camera.
    void DotSphereDemo::Update()
    {
        if (dots)
            dots->Draw();
    }

    // Takes back the two overlay settings made in Start, which would otherwise outlast this
    // demonstration.
    void DotSphereDemo::OnDestroy()
    {
        // The next scene's lines lie over their scene again.
        Line::RenderOverlayWithCamera(nullptr);
        UnplaceOverlay();
    }

    // Draws all rings as one line of dots, one point for each dot, with the rings one after
    // another in the list.
    void DottedRingsDemo::Start()
    {
        const int32_t n = dotsPerRing * ringCount;
        // The points are placeholders that give the list its full length; SetShapeCircle
        // overwrites them ring by ring.
        Ref<xk::List<Vector2>> points = xk::New<xk::List<Vector2>>();
        for (int32_t i = 0; i < n; ++i)
            points->Add(Vector2(0, 0));
        Ref<xk::List<Color32>> colours = xk::New<xk::List<Color32>>();
        // The share of its colour each dot passes on to the next. With 240 dots it is 0.996875,
        // and multiplied up over all of them it leaves the last dot about 0.47 of the first one's
        // colour. The lower bound of 1 avoids a division by zero.
        const float keep = 1.0f - 0.75f / float(std::max(n, 1));
        for (int32_t i = 0; i < n; ++i)
        {
            colours->Add(Color32(fadeColor));
            // Alpha fades along with the colour. The running value is kept in the field itself, so
            // fadeColor holds the faded colour after Start.
            fadeColor = Color(fadeColor.r * keep, fadeColor.g * keep, fadeColor.b * keep, fadeColor.a * keep);
        }
        Ref<Line> rings = xk::New<Line>();
        rings->ctor_ScreenMode(DemoText("DottedRings"), points, dotSize, LineKit::SegmentMode::Dots);
        rings->SetSegmentColors(colours);
        const int32_t H = Screen::get_height();
        // Counting from 2 gives the radii H/2, H/3, H/4 and so on: 300, 200 and 150 on a screen
        // 600 high. The largest ring is written first, at index 0, and so gets the least faded
        // colours.
        for (int32_t r = 2; r <= ringCount + 1; ++r)
            rings->SetShapeCircle(ScreenCentre(), float(H / r), dotsPerRing, (r - 2) * dotsPerRing);
        rings->Draw();
        LogShapeDemo("DottedRings");
    }

    // Builds a square grid on the ground from separate point pairs and sets this object above the
    // middle of its width.
    void FloorGridFlyDemo::Start()
    {
        // At least two lines each way make one cell. Each count costs four points, two lines with
        // two ends, so the upper bound keeps the list at 32760 points. The field itself is
        // changed.
        gridLineCount = std::clamp(gridLineCount, 2, 8190);
        const int32_t n = gridLineCount;
        // far is the grid's side length: 3 lines spaced 10 apart reach from 0 to 20.
        const float s = gridSpacing, far = s * float(n - 1);
        Ref<xk::List<Vector3>> points = xk::New<xk::List<Vector3>>();
        // Lines running along z, one for each x; the loop after it adds those along x. Both use
        // the same spacing and length, which makes the cells square.
        for (int32_t i = 0; i < n; ++i)
        {
            points->Add(Vector3(s * float(i), 0, 0));
            points->Add(Vector3(s * float(i), 0, far));
        }
        for (int32_t j = 0; j < n; ++j)
        {
            points->Add(Vector3(0, 0, s * float(j)));
            points->Add(Vector3(far, 0, s * float(j)));
        }
        Ref<Line> floor = xk::New<Line>();
        floor->ctor_World(DemoText("FloorGrid"), points, gridLineWidth);
        // The line draws itself from here on, so Update only has to move the object.
        floor->DrawEveryFrame();
        Ref<Transform> t = get_transform();
        const Vector3 p = t->get_position();
        // Only x is centred; the height and z stay as the scene has them.
        t->set_position(Vector3(far * 0.5f, p.y, p.z));
        LogShapeDemo("FloorGrid");
    }

    // The same two axes serve both ways of moving: plain, they go sideways and forwards; with
    // either Shift key held, they turn and climb. Everything is scaled by the frame time, so the
    // speeds are per second.
    void FloorGridFlyDemo::Update()
    {
        const float h = Input::GetAxis(DemoText("Horizontal")), v = Input::GetAxis(DemoText("Vertical"));
        const float t = Time::get_deltaTime();
        Ref<Transform> self = get_transform();
        if (Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift))
        {
            self->Rotate(Vector3(0, h * t * yawSpeed, 0));
            self->Translate(Vector3(0, v * t * flySpeed, 0));
        }
        else
            self->Translate(Vector3(h * t * flySpeed, 0, v * t * flySpeed));
    }

    void FloorGridFlyDemo::OnGUI()
    {
        GUILayout::Label(DemoText("Arrows fly over the grid; with Shift they turn and climb"), nullptr);
    }
} // namespace LineDemos
