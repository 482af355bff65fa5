// The textured random line, the gradient scatter and the two path followers.
#include "KolviEngine/Camera.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "xk/register.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(LineDemos::TexturedRandomLineDemo, "Assembly-CSharp.dll", "", "TexturedRandomLineDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(lineTexture, xk::FA_Public)
    XK_FIELD(lineWidth, xk::FA_Public)
    XK_FIELD(textureRepeat, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::GradientScatterDemo, "Assembly-CSharp.dll", "", "GradientScatterDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(lineTexture, xk::FA_Public)
    XK_FIELD(lineMaterial, xk::FA_Public)
    XK_FIELD(lineWidth, xk::FA_Public)
    XK_FIELD(startColour, xk::FA_Public)
    XK_FIELD(endColour, xk::FA_Public)
    XK_FIELD(pointCount, xk::FA_Public)
    XK_FIELD(line, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(segmentColours, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(ScatterPoints, xk::MA_Public)
    XK_METHOD(ApplyGradient, xk::MA_Public)
    XK_METHOD(RandomTint, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::ScreenPathFollowerDemo, "Assembly-CSharp.dll", "", "ScreenPathFollowerDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(segments, xk::FA_Public)
    XK_FIELD(closed, xk::FA_Public)
    XK_FIELD(mover, xk::FA_Public)
    XK_FIELD(fractionPerSecond, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::WorldPathFollowerDemo, "Assembly-CSharp.dll", "", "WorldPathFollowerDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(segments, xk::FA_Public)
    XK_FIELD(closed, xk::FA_Public)
    XK_FIELD(mover, xk::FA_Public)
    XK_FIELD(fractionPerSecond, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        void LogMotionDemo(const std::string& what)
        {
            Debug::Log(DemoText("[LineDemo] " + what));
        }

        constexpr const char* kFollowerLine = "FollowerCurve";

        // One frame's travel along the curve: false once an open curve is travelled; a closed
        // one starts over at exactly 0.
        bool TravelOn(float& fraction, float fractionPerSecond, bool closed)
        {
            // Scaling by frame time makes the speed independent of the frame rate: 0.5 per second
            // over a 0.02 s frame adds 0.01. Any overshoot is dropped, so 0.95 plus 0.1 restarts
            // at 0 and not at 0.05.
            fraction += Time::get_deltaTime() * fractionPerSecond;
            if (fraction < 1)
                return true;
            fraction = 0;
            return closed;
        }
    } // namespace

    // Draws one line across the screen, from a random height in the lower half of the left edge to
    // a random height on the right edge. Nothing updates it afterwards, so it is drawn just this
    // once.
    void TexturedRandomLineDemo::Start()
    {
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        Ref<xk::List<Vector2>> points = xk::New<xk::List<Vector2>>();
        points->Add(Vector2(0, float(Random::Range(0, H / 2))));
        points->Add(Vector2(float(W - 1), float(Random::Range(0, H))));
        Ref<Line> line = xk::New<Line>();
        line->ctor_ScreenTex(DemoText("TexturedRandomLine"), points, lineTexture, lineWidth);
        line->set_textureRepeat(textureRepeat);
        line->Draw();
        LogMotionDemo("TexturedRandomLine drawn");
    }

    // ---- gradient scatter

    Color GradientScatterDemo::RandomTint(Color colour, int32_t darkChannel)
    {
        // The pointers refer to the by-value parameter, so the caller's colour is untouched until
        // it assigns the result. The chosen channel falls between 0 and 0.25 and the other two
        // between 0.5 and 1, while alpha is kept. A darkChannel outside 0 to 2 would make all
        // three bright.
        float* channels[3] = {&colour.r, &colour.g, &colour.b};
        for (int32_t c = 0; c < 3; ++c)
        {
            const float r = Random::get_value();
            *channels[c] = c == darkChannel ? r * 0.25f : r * 0.5f + 0.5f;
        }
        return colour;
    }

    // Builds the strip with the initial point count, ties its placement to this object's transform
    // and fills it. No resize is asked for, because the line has just been made for that count.
    void GradientScatterDemo::Start()
    {
        line = xk::New<Line>();
        line->ctor_WorldTexMode(DemoText("GradientScatter"), xk::New<xk::List<Vector3>>(pointCount), lineTexture,
                                float(lineWidth), LineKit::SegmentMode::Strip);
        line->set_material(lineMaterial);
        line->set_placementTransform(get_transform());
        ScatterPoints(false);
        LogMotionDemo("GradientScatter drawn");
    }

    // Gives the points new random positions, each coordinate between -5 and 5, and then colours
    // the segments. With resize set, the line first takes on the point count chosen on the slider.
    void GradientScatterDemo::ScatterPoints(bool resize)
    {
        if (resize)
        {
            // The colour list has one entry per segment, so it no longer fits once the point count
            // changes. Dropping it makes ApplyGradient build one of the new length.
            segmentColours = nullptr;
            line->Resize(pointCount);
        }
        Ref<xk::List<Vector3>> points = line->get_worldPoints();
        for (int32_t i = 0; points && i < points->get_Count(); ++i)
        {
            const float x = Random::Range(-5.0f, 5.0f);
            const float y = Random::Range(-5.0f, 5.0f);
            const float z = Random::Range(-5.0f, 5.0f);
            points->set_Item(i, Vector3(x, y, z));
        }
        ApplyGradient();
    }

    // Spreads the two colours over the segments and hands the list to the line. The list is reused
    // between calls and built again only after ScatterPoints has dropped it.
    void GradientScatterDemo::ApplyGradient()
    {
        if (!segmentColours)
        {
            segmentColours = xk::New<xk::List<Color32>>();
            // A strip has one segment fewer than it has points, so 100 points need 99 colours.
            for (int32_t i = 0; i < pointCount - 1; ++i)
                segmentColours->Add(Color32());
        }
        // The count comes from the list and not from pointCount, which the slider may have changed
        // before the line was resized. New colours chosen in between therefore still match the
        // line as it stands.
        const int32_t n = segmentColours->get_Count();
        // The first segment gets exactly the start colour and the last stops just short of the end
        // colour: with 99 segments it is at 98/99. An empty list skips the loop and so the
        // division.
        for (int32_t i = 0; i < n; ++i)
            segmentColours->set_Item(i, Color32(Color::Lerp(startColour, endColour, float(i) / float(n))));
        line->SetSegmentColors(segmentColours);
    }

    // Drawing each frame is what makes new points and colours visible, as neither ScatterPoints
    // nor ApplyGradient draws.
    void GradientScatterDemo::Update()
    {
        line->Draw();
    }

    void GradientScatterDemo::OnGUI()
    {
        GUI::Label(Rect(20, 10, 250, 30), DemoText("One line, a gradient along it"));
        if (GUI::Button(Rect(20, 50, 100, 30), DemoText("New colours")))
        {
            const int32_t a = Random::Range(0, 3);
            int32_t b = Random::Range(0, 3);
            // Draws again until the channels differ, so the two ends of the gradient are dark in
            // different channels, for example a low red at one end and a low blue at the other.
            while (b == a)
                b = Random::Range(0, 3);
            startColour = RandomTint(startColour, a);
            endColour = RandomTint(endColour, b);
            ApplyGradient();
        }
        GUI::Label(Rect(20, 100, 150, 30), DemoText("Points: " + std::to_string(pointCount)));
        // Moving the slider changes only the number shown. The line keeps its old points until Go
        // calls ScatterPoints with a resize.
        pointCount = int32_t(GUI::HorizontalSlider(Rect(20, 130, 120, 30), float(pointCount), 50, 1000));
        if (GUI::Button(Rect(160, 120, 40, 30), DemoText("Go")))
            ScatterPoints(true);
    }

    // ---- path followers

    xk::Iterator ScreenPathFollowerDemo::Start()
    {
        Ref<xk::Array<Vector3>> waypoints = WaypointPositions();
        Ref<Camera> camera = Camera::get_main();
        // Without a camera to see the waypoints through the demo stays idle.
        if (!camera)
        {
            Debug::LogError(DemoText("[LineDemo] ScreenPathFollower: no main camera"));
            co_return;
        }
        // The waypoints are projected to pixels once, before the curve is built. The drawn curve
        // therefore stays put on the screen if the camera moves later.
        Ref<xk::Array<Vector2>> through = xk::Array<Vector2>::New(waypoints->get_Length());
        for (int32_t i = 0; i < waypoints->get_Length(); ++i)
        {
            const Vector3 p = camera->WorldToScreenPoint((*waypoints)[i]);
            (*through)[i] = Vector2(p.x, p.y);
        }
        Ref<Line> line = xk::New<Line>();
        // One point more than the number of segments, as a strip needs: 100 segments take 101
        // points.
        line->ctor_ScreenMode(DemoText(kFollowerLine), xk::New<xk::List<Vector2>>(segments + 1), 2,
                              LineKit::SegmentMode::Strip);
        line->SetShapeThroughPoints(through, segments, closed);
        line->Draw();
        LogMotionDemo("ScreenPathFollower drawn");
        // The curve stays drawn with nothing to move along it.
        if (!mover)
        {
            Debug::LogError(DemoText("[LineDemo] ScreenPathFollower has no mover"));
            co_return;
        }
        float fraction = 0;
        // One pass per frame: place the mover, wait, then advance. Placing before advancing puts
        // the mover at the very start of the curve on the first pass. On an open curve the
        // coroutine ends when the fraction reaches 1, leaving the mover where the last pass put
        // it.
        for (;;)
        {
            const Vector2 p = line->ScreenPointAt(fraction);
            // The screen point is turned back into a world position at depth 10 with the camera's
            // current view, so the mover keeps to the drawn curve even when the camera has moved.
            mover->set_position(camera->ScreenToWorldPoint(Vector3(p.x, p.y, 10)));
            co_yield nullptr;
            if (!TravelOn(fraction, fractionPerSecond, closed))
                co_return;
        }
    }

    // Does the same walk in world space. The waypoints shape the curve directly, so no camera is
    // needed and the path stays fixed in the scene rather than on the screen.
    xk::Iterator WorldPathFollowerDemo::Start()
    {
        Ref<xk::Array<Vector3>> waypoints = WaypointPositions();
        Ref<Line> line = xk::New<Line>();
        line->ctor_WorldMode(DemoText(kFollowerLine), xk::New<xk::List<Vector3>>(segments + 1), 2,
                             LineKit::SegmentMode::Strip);
        line->SetShapeThroughPoints(waypoints, segments, closed);
        line->DrawInScene();
        LogMotionDemo("WorldPathFollower drawn");
        // The check comes after the drawing, so a missing mover still leaves the curve visible and
        // only the motion is left out.
        if (!mover)
        {
            Debug::LogError(DemoText("[LineDemo] WorldPathFollower has no mover"));
            co_return;
        }
        float fraction = 0;
        for (;;)
        {
            // The position on the curve is used as it is, with no conversion between screen and
            // world.
            mover->set_position(line->WorldPointAt(fraction));
            co_yield nullptr;
            // A closed curve goes round without end, while an open one ends the coroutine after a
            // single trip.
            if (!TravelOn(fraction, fractionPerSecond, closed))
                co_return;
        }
    }
} // namespace LineDemos
