// The line-drawing kit's managed lines without a camera: the shapes written into the caller's
// list, points along a line, resizing, and wrong calls that log and change nothing.
#include "KolviEngine/Debug.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "app/auxiliary/linedemos/LineKit.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace LineKitTest
{
    using xk::Ref;

    // Counts the errors the logger hands it.
    class ErrorCounter : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(ErrorCounter, System::Object)
      public:
        int32_t errors = 0;
        void LogFormatted(KolviEngine::LogType type, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
            if (type == KolviEngine::LogType::Error)
                ++errors;
        }
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override {}
    };
} // namespace LineKitTest

// clang-format off
XK_BEGIN_CLASS(LineKitTest::ErrorCounter, "LineKitTests.dll", "", "ErrorCounter", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_FIELD(errors, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace line_kit_tests
{
    using KolviEngine::Color32;
    using KolviEngine::Debug;
    using KolviEngine::ILogHandler;
    using KolviEngine::Rect;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using LineKit::Line;
    using LineKitTest::ErrorCounter;
    using xk::Ref;

    class LineKitLines : public ::testing::Test
    {
      protected:
        Ref<ErrorCounter> errors;
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            errors = xk::New<ErrorCounter>();
            Debug::s_Logger = nullptr;
            Debug::get_logger()->handler = Ref<ILogHandler>(errors);
        }
        void TearDown() override { Debug::s_Logger = nullptr; }

        static Ref<Line> Screen(int32_t room, LineKit::SegmentMode mode)
        {
            Ref<Line> line = xk::New<Line>();
            line->ctor_ScreenMode(xk::NewStringUtf8("test"), xk::New<xk::List<Vector2>>(room), 2, mode);
            return line;
        }
    };

    TEST_F(LineKitLines, AListWithRoomGetsThatManyZeroPointsAndShapesFillIt)
    {
        Ref<Line> circle = Screen(9, LineKit::SegmentMode::Strip);
        ASSERT_EQ(circle->PointCount(), 9);
        circle->SetShapeCircle(Vector2(100, 100), 50, 8);
        // From the top, clockwise, back to the top.
        const Vector2 top = circle->screenPoints->get_Item(0), right = circle->screenPoints->get_Item(2);
        EXPECT_NEAR(top.x, 100, 1e-4);
        EXPECT_NEAR(top.y, 150, 1e-4);
        EXPECT_NEAR(right.x, 150, 1e-4);
        EXPECT_NEAR(right.y, 100, 1e-4);
        EXPECT_NEAR(circle->screenPoints->get_Item(8).y, 150, 1e-4);

        Ref<Line> box = Screen(8, LineKit::SegmentMode::Pairs);
        box->SetShapeRectangle(Rect(10, 20, 30, 40));
        EXPECT_EQ(box->CountSegments(), 4);
        EXPECT_EQ(box->screenPoints->get_Item(3).y, 60);
        EXPECT_EQ(box->screenPoints->get_Item(7).x, 10);

        Ref<Line> curve = Screen(51, LineKit::SegmentMode::Strip);
        Ref<xk::Array<Vector2>> anchors = xk::Array<Vector2>::New(4);
        (*anchors)[0] = Vector2(180, 200);
        (*anchors)[1] = Vector2(180, 300);
        (*anchors)[2] = Vector2(300, 200);
        (*anchors)[3] = Vector2(300, 300);
        curve->SetShapeBezier(anchors, 50);
        EXPECT_NEAR(curve->screenPoints->get_Item(25).x, 240, 1e-3);
        EXPECT_NEAR(curve->screenPoints->get_Item(25).y, 275, 1e-3);
        EXPECT_NEAR(curve->screenPoints->get_Item(50).x, 300, 1e-3);
        EXPECT_EQ(errors->errors, 0);
    }

    TEST_F(LineKitLines, PointsAlongTheLineAndThroughPoints)
    {
        Ref<Line> path = Screen(3, LineKit::SegmentMode::Strip);
        path->screenPoints->set_Item(1, Vector2(30, 0));
        path->screenPoints->set_Item(2, Vector2(30, 10));
        // 40 long: a quarter is at 10 along the first leg, 0.9 at 6 up the second.
        EXPECT_NEAR(path->ScreenPointAt(0.25f).x, 10, 1e-4);
        EXPECT_NEAR(path->ScreenPointAt(0.9f).y, 6, 1e-4);
        EXPECT_NEAR(path->ScreenPointAt(2.0f).y, 10, 1e-4);

        Ref<xk::Array<Vector3>> through = xk::Array<Vector3>::New(3);
        (*through)[0] = Vector3(0, 0, 0);
        (*through)[1] = Vector3(1, 2, 0);
        (*through)[2] = Vector3(3, 0, 1);
        Ref<Line> curve = xk::New<Line>();
        curve->ctor_WorldMode(xk::NewStringUtf8("curve"), xk::New<xk::List<Vector3>>(11), 2,
                              LineKit::SegmentMode::Strip);
        curve->SetShapeThroughPoints(through, 10, false);
        // The curve passes through every point: the middle one at the middle parameter.
        EXPECT_NEAR(curve->worldPoints->get_Item(5).y, 2, 1e-4);
        EXPECT_NEAR(curve->worldPoints->get_Item(10).z, 1, 1e-4);
        EXPECT_NEAR(curve->WorldPointAt(0).x, 0, 1e-4);
    }

    TEST_F(LineKitLines, WrongCallsLogAndChangeNothing)
    {
        Ref<Line> line = Screen(4, LineKit::SegmentMode::Strip);
        line->set_worldPoints(xk::New<xk::List<Vector3>>());
        line->SetShapeBezier(xk::Array<Vector2>::New(3), 3);
        line->SetSegmentColor(Color32{255, 0, 0, 255}, 7);
        line->Resize(16384);
        line->SetShapeCircle(Vector2(0, 0), 10, 20);
        EXPECT_EQ(errors->errors, 5);
        EXPECT_EQ(line->PointCount(), 4);
        EXPECT_FALSE(line->worldPoints);
        EXPECT_EQ(line->screenPoints->get_Item(1).x, 0);

        Ref<Line> none = xk::New<Line>();
        none->ctor_Screen(xk::NewStringUtf8("none"), nullptr, 2);
        EXPECT_EQ(errors->errors, 6);
        EXPECT_EQ(none->PointCount(), 0);

        line->Resize(2);
        EXPECT_EQ(line->PointCount(), 2);
        EXPECT_EQ(LineDemos::UnitWireCube()->get_Count(), 24);
        EXPECT_EQ(LineDemos::WireSphere()->get_Count(), 176);
    }
} // namespace line_kit_tests

namespace line_kit_tests
{
    // The gradient runs from the start colour on segment 0 to 1/n short of the end colour on
    // the last; a world line of 350 points has 349 segments to colour.
    TEST_F(LineKitLines, TheScatterGradientColoursEverySegmentFromTheStartColour)
    {
        Ref<LineDemos::GradientScatterDemo> demo = xk::New<LineDemos::GradientScatterDemo>();
        demo->line = xk::New<Line>();
        demo->line->ctor_WorldMode(xk::NewStringUtf8("test"), xk::New<xk::List<Vector3>>(demo->pointCount), 2,
                                   LineKit::SegmentMode::Strip);
        demo->ApplyGradient();
        ASSERT_EQ(demo->segmentColours->get_Count(), 349);
        const Color32 first = demo->line->segmentColours->get_Item(0);
        EXPECT_EQ(first.r, 0);
        EXPECT_EQ(first.g, 255);
        EXPECT_EQ(first.b, 0);
        EXPECT_EQ(first.a, 255);
        const Color32 last = demo->line->segmentColours->get_Item(348);
        EXPECT_LT(last.b, 255) << "the last segment stops short of the end colour";
        EXPECT_GE(last.b, 254);
        EXPECT_LE(last.g, 1);
        EXPECT_EQ(errors->errors, 0);
    }

    // On the line means within half its width and the extra distance of a segment: 10 wide
    // with 2 extra reaches 7 pixels from the middle, round the ends too.
    TEST_F(LineKitLines, AHitIsWithinHalfTheWidthAndTheExtraDistanceOfASegment)
    {
        Ref<Line> strip = Screen(3, LineKit::SegmentMode::Strip);
        strip->screenPoints->set_Item(0, Vector2(0, 0));
        strip->screenPoints->set_Item(1, Vector2(100, 0));
        strip->screenPoints->set_Item(2, Vector2(100, 100));
        strip->set_uniformWidth(10);
        struct Case
        {
            Vector2 at;
            bool hit;
        };
        const Case cases[] = {
            {{50, 7}, true},   {{50, -7}, true},   {{50, 7.5f}, false}, {{-7, 0}, true},   {{-8, 0}, false},
            {{107, 50}, true}, {{108, 50}, false}, {{93, 50}, true},    {{50, 50}, false}, {{104, 104}, true},
        };
        for (const Case& c : cases)
            EXPECT_EQ(strip->HitTest(c.at, 2), c.hit) << c.at.x << ", " << c.at.y;

        // Pairs take the points two by two: nothing joins the second point to the third.
        Ref<Line> pairs = Screen(4, LineKit::SegmentMode::Pairs);
        pairs->screenPoints->set_Item(0, Vector2(0, 0));
        pairs->screenPoints->set_Item(1, Vector2(10, 0));
        pairs->screenPoints->set_Item(2, Vector2(90, 0));
        pairs->screenPoints->set_Item(3, Vector2(100, 0));
        EXPECT_TRUE(pairs->HitTest(Vector2(5, 0), 0));
        EXPECT_FALSE(pairs->HitTest(Vector2(50, 0), 0));
        EXPECT_TRUE(pairs->HitTest(Vector2(95, 1), 0));

        EXPECT_EQ(errors->errors, 0);
    }

    // A circle's points follow the line's mode: a strip closes on its first point, pairs give
    // every segment its two ends, a whole turn of dots does not repeat its first dot.
    TEST_F(LineKitLines, ACircleIsWrittenAsTheLinesModeDrawsIt)
    {
        Ref<Line> strip = Screen(9, LineKit::SegmentMode::Strip);
        strip->SetShapeCircle(Vector2(0, 0), 10, 8);
        EXPECT_NEAR(strip->screenPoints->get_Item(8).y, 10, 1e-4);

        Ref<Line> pairs = Screen(16, LineKit::SegmentMode::Pairs);
        pairs->SetShapeCircle(Vector2(0, 0), 10, 8);
        for (int32_t i = 1; i + 1 < 16; i += 2)
        {
            EXPECT_NEAR(pairs->screenPoints->get_Item(i).x, pairs->screenPoints->get_Item(i + 1).x, 1e-4) << i;
            EXPECT_NEAR(pairs->screenPoints->get_Item(i).y, pairs->screenPoints->get_Item(i + 1).y, 1e-4) << i;
        }
        EXPECT_NEAR(pairs->screenPoints->get_Item(4).x, 10, 1e-4) << "the third pair starts a quarter turn on";
        EXPECT_NEAR(pairs->screenPoints->get_Item(15).y, 10, 1e-4) << "the last pair ends on the top";

        Ref<Line> dots = Screen(8, LineKit::SegmentMode::Dots);
        dots->SetShapeCircle(Vector2(0, 0), 10, 8);
        EXPECT_NEAR(dots->screenPoints->get_Item(2).x, 10, 1e-4);
        EXPECT_NEAR(dots->screenPoints->get_Item(7).x, -7.0710678f, 1e-4);
        EXPECT_EQ(errors->errors, 0);
    }
} // namespace line_kit_tests
