// The line-drawing kit's managed lines without a camera: the shapes written into the caller's
// list, points along a line, resizing, and wrong calls that log and change nothing.
#include "KolviEngine/Debug.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "app/auxiliary/linedemos/LineKit.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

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
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())->handler = Ref<ILogHandler>(errors);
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

        // A join gap is a distance: below 0 (or not a number) it is refused.
        line->set_joinGapLimit(-1);
        line->set_joinGapLimit(std::nanf(""));
        EXPECT_EQ(errors->errors, 8);
        line->set_joinGapLimit(6);
        EXPECT_EQ(errors->errors, 8);
        EXPECT_FLOAT_EQ(line->joinGapLimit, 6);

        line->Resize(2);
        EXPECT_EQ(line->PointCount(), 2);
        EXPECT_EQ(LineDemos::UnitWireCube()->get_Count(), 24);
        EXPECT_EQ(LineDemos::WireSphere()->get_Count(), 176);
    }
} // namespace line_kit_tests

namespace line_kit_tests
{
    // A points asset's bytes become a line's world points through the line's own static; bytes
    // that are not whole points log the kit's error and give no list.
    TEST_F(LineKitLines, APointsAssetsBytesBecomeWorldPointsOrLogAnError)
    {
        auto bytesOf = [](std::initializer_list<float> values, int32_t extra)
        {
            Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(int32_t(values.size() * 4) + extra);
            int32_t at = 0;
            for (float value : values)
            {
                std::memcpy(&(*bytes)[at], &value, 4);
                at += 4;
            }
            return bytes;
        };
        struct Case
        {
            const char* name;
            Ref<xk::Array<uint8_t>> bytes;
            int32_t points; // -1: refused
        };
        const Case cases[] = {
            {"two points", bytesOf({1, 2, 3, -4, 5.5f, 6}, 0), 2},
            {"no bytes", xk::Array<uint8_t>::New(0), 0},
            {"null", nullptr, 0},
            {"a point and a stray byte", bytesOf({1, 2, 3}, 1), -1},
        };
        for (const Case& c : cases)
        {
            const int32_t before = errors->errors;
            Ref<xk::List<Vector3>> points = Line::WorldPointsFromBytes(c.bytes);
            if (c.points < 0)
            {
                EXPECT_FALSE(points) << c.name;
                EXPECT_EQ(errors->errors, before + 1) << c.name;
                continue;
            }
            ASSERT_TRUE(points) << c.name;
            EXPECT_EQ(points->get_Count(), c.points) << c.name;
            EXPECT_EQ(errors->errors, before) << c.name;
        }
        Ref<xk::List<Vector3>> two = Line::WorldPointsFromBytes(cases[0].bytes);
        EXPECT_FLOAT_EQ(two->get_Item(1).x, -4);
        EXPECT_FLOAT_EQ(two->get_Item(1).y, 5.5f);
        EXPECT_FLOAT_EQ(two->get_Item(0).z, 3);
    }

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

    // With blended widths a segment is hit within the width it has where the point is nearest:
    // from 2 at its start (the segment before it) to 20 at its end, 11 halfway.
    TEST_F(LineKitLines, ABlendedSegmentIsHitWithinItsWidthWhereThePointIs)
    {
        Ref<Line> strip = Screen(3, LineKit::SegmentMode::Strip);
        strip->screenPoints->set_Item(0, Vector2(0, 0));
        strip->screenPoints->set_Item(1, Vector2(100, 0));
        strip->screenPoints->set_Item(2, Vector2(200, 0));
        strip->SetSegmentWidth(2, 0);
        strip->SetSegmentWidth(20, 1);
        struct Case
        {
            Vector2 at;
            bool blended, hit;
        };
        const Case cases[] = {
            {{150, 5}, true, true},  {{150, 6.5f}, true, false}, {{150, 9}, false, true},   {{105, 1.3f}, true, true},
            {{105, 2}, true, false}, {{195, 9.3f}, true, true},  {{50, 1.5f}, true, false},
        };
        for (const Case& c : cases)
        {
            strip->set_blendWidths(c.blended);
            EXPECT_EQ(strip->HitTest(c.at, 0), c.hit) << c.at.x << ", " << c.at.y << (c.blended ? " blended" : "");
        }
        EXPECT_EQ(errors->errors, 0);
    }

    // A cap style needs a name, a known placement and every texture it names; a wrong definition
    // and a line asking for an undefined style log and change nothing, and removing a style that
    // is not there is no error.
    TEST_F(LineKitLines, CapStylesNeedTheirTexturesAndAnUndefinedStyleChangesNothing)
    {
        using LineKit::CapPlacement;
        struct Case
        {
            const char* name;
            CapPlacement placement;
            int32_t textures;
            int32_t errors;
        };
        const Case cases[] = {
            {"", CapPlacement::BothSame, 2, 1},      {"caps", CapPlacement::StartOnly, -1, 1},
            {"caps", CapPlacement::StartOnly, 1, 1}, {"caps", CapPlacement::BothDistinct, 2, 1},
            {"caps", CapPlacement::BothSame, 2, 1},  {"caps", CapPlacement(7), 2, 1},
            {"caps", CapPlacement::Remove, -1, 0},
        };
        for (const Case& c : cases)
        {
            errors->errors = 0;
            // Textures that are not there (null) stand for missing ones.
            Ref<xk::Array<Ref<KolviEngine::Texture>>> textures =
                c.textures < 0 ? nullptr : xk::Array<Ref<KolviEngine::Texture>>::New(c.textures);
            Line::DefineCapStyle(xk::NewStringUtf8(c.name), c.placement, textures);
            EXPECT_EQ(errors->errors, c.errors) << c.name << " " << int32_t(c.placement) << " " << c.textures;
            EXPECT_FALSE(Line::FindCapStyle(xk::NewStringUtf8(c.name)));
        }

        errors->errors = 0;
        Ref<Line> line = Screen(2, LineKit::SegmentMode::Strip);
        line->set_capStyle(xk::NewStringUtf8("caps"));
        EXPECT_EQ(errors->errors, 1);
        EXPECT_FALSE(line->capStyle);
        EXPECT_FALSE(line->texture);
        line->set_capStyle(nullptr);
        EXPECT_EQ(errors->errors, 1);
        // Nothing to move onto: the line stays on the overlay.
        line->MoveToCanvas(nullptr);
        EXPECT_EQ(errors->errors, 2);
        EXPECT_FALSE(line->canvas);
    }

    // A text's strokes become the line's points in pairs, the list growing or shrinking to them;
    // a strip, a line of world points or no text log and change nothing.
    TEST_F(LineKitLines, ATextBecomesThePointsOfItsStrokes)
    {
        Ref<Line> pairs = Screen(2, LineKit::SegmentMode::Pairs);
        pairs->SetShapeText(xk::NewStringUtf8("TT"), Vector3(0, 10, 0), 10);
        ASSERT_EQ(pairs->PointCount(), 8);
        EXPECT_FLOAT_EQ(pairs->screenPoints->get_Item(4).x, 12);
        EXPECT_FLOAT_EQ(pairs->screenPoints->get_Item(4).y, 9);
        // From a later index the points before it stay.
        pairs->screenPoints->set_Item(0, Vector2(-1, -1));
        pairs->SetShapeText(xk::NewStringUtf8("-"), Vector3(0, 10, 0), 10, 1);
        EXPECT_EQ(pairs->PointCount(), 3);
        EXPECT_EQ(pairs->screenPoints->get_Item(0).x, -1.0f);
        EXPECT_EQ(errors->errors, 0);

        Ref<Line> strip = Screen(2, LineKit::SegmentMode::Strip);
        strip->SetShapeText(xk::NewStringUtf8("T"), Vector3(0, 10, 0), 10);
        Ref<Line> world = xk::New<Line>();
        world->ctor_World(xk::NewStringUtf8("world"), xk::New<xk::List<Vector3>>(2), 1);
        world->SetShapeText(xk::NewStringUtf8("T"), Vector3(0, 10, 0), 10);
        pairs->SetShapeText(nullptr, Vector3(0, 10, 0), 10);
        pairs->SetShapeText(xk::NewStringUtf8("T"), Vector3(0, 10, 0), 10, 4);
        EXPECT_EQ(errors->errors, 4);
        EXPECT_EQ(strip->PointCount(), 2);
        EXPECT_EQ(world->PointCount(), 2);
        EXPECT_EQ(pairs->PointCount(), 3);
    }

    // A rectangle of world points lies in the plane z = 0, as pairs (four separate sides) or as a
    // closed strip, from the index given.
    TEST_F(LineKitLines, AWorldRectangleLiesInThePlaneOfZZero)
    {
        Ref<Line> pairs = xk::New<Line>();
        pairs->ctor_World(xk::NewStringUtf8("rects"), xk::New<xk::List<Vector3>>(16), 2);
        pairs->SetShapeRectangle(Rect(1, 2, 3, 4), 8);
        const Vector3 sides[8] = {{1, 2, 0}, {4, 2, 0}, {4, 2, 0}, {4, 6, 0},
                                  {4, 6, 0}, {1, 6, 0}, {1, 6, 0}, {1, 2, 0}};
        for (int32_t i = 0; i < 8; ++i)
        {
            const Vector3 p = pairs->worldPoints->get_Item(8 + i), zero = pairs->worldPoints->get_Item(i);
            EXPECT_EQ(p.x, sides[i].x) << i;
            EXPECT_EQ(p.y, sides[i].y) << i;
            EXPECT_EQ(p.z, 0.0f) << i;
            EXPECT_EQ(zero.x, 0.0f) << i;
        }
        // A world strip may take merged corners as a screen one does.
        Ref<Line> strip = xk::New<Line>();
        strip->ctor_WorldTexModeCorners(xk::NewStringUtf8("rect"), xk::New<xk::List<Vector3>>(5), nullptr, 2,
                                        LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        EXPECT_EQ(strip->cornerMode, int32_t(LineKit::CornerMode::Merged));
        EXPECT_EQ(strip->PointCount(), 5);
        strip->SetShapeRectangle(Rect(-1, -1, 2, 2));
        EXPECT_EQ(strip->worldPoints->get_Item(2).x, 1.0f);
        EXPECT_EQ(strip->worldPoints->get_Item(2).y, 1.0f);
        EXPECT_EQ(strip->worldPoints->get_Item(4).x, -1.0f);
        EXPECT_EQ(errors->errors, 0);
        // One point short of the rectangle: logged, nothing written.
        strip->SetShapeRectangle(Rect(5, 5, 1, 1), 1);
        EXPECT_EQ(errors->errors, 1);
        EXPECT_EQ(strip->worldPoints->get_Item(1).x, 1.0f);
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
    // The Bezier editor's chain of curves as its handle points: what a move carries along and
    // what an added curve starts from.
    namespace
    {
        Ref<xk::List<Vector2>> Chain(std::initializer_list<Vector2> points)
        {
            Ref<xk::List<Vector2>> list = xk::New<xk::List<Vector2>>();
            for (Vector2 p : points)
                list->Add(p);
            return list;
        }
    } // namespace

    TEST(BezierChain, MovingAHandleCarriesWhatItOwns)
    {
        // Two curves: A0 (0,0) C0 (0,10) A1 (20,20) C1 (30,20), then the copy of A1, its
        // mirrored control (10,20), A2 (40,40), C2 (50,40).
        const auto twoCurves = []
        {
            return Chain({Vector2(0, 0), Vector2(0, 10), Vector2(20, 20), Vector2(30, 20), Vector2(20, 20),
                          Vector2(10, 20), Vector2(40, 40), Vector2(50, 40)});
        };
        struct Case
        {
            const char* what;
            int32_t index;
            Vector2 to;
            int32_t curve, nextCurve;
            std::vector<std::pair<int32_t, Vector2>> expected;
        };
        const Case cases[] = {
            {"the first anchor takes its control along, one curve",
             0,
             Vector2(5, 5),
             0,
             -1,
             {{0, Vector2(5, 5)}, {1, Vector2(5, 15)}, {2, Vector2(20, 20)}, {4, Vector2(20, 20)}}},
            {"a control moves alone", 1, Vector2(3, 3), 0, -1, {{0, Vector2(0, 0)}, {1, Vector2(3, 3)}}},
            {"a shared anchor moves its twin and both controls",
             2,
             Vector2(25, 15),
             0,
             1,
             {{2, Vector2(25, 15)}, {3, Vector2(35, 15)}, {4, Vector2(25, 15)}, {5, Vector2(15, 15)}}},
            {"the last anchor moves its own curve and control",
             6,
             Vector2(40, 30),
             1,
             -1,
             {{6, Vector2(40, 30)}, {7, Vector2(50, 30)}, {4, Vector2(20, 20)}}},
            {"a point past the list changes nothing", 8, Vector2(1, 1), -1, -1, {{7, Vector2(50, 40)}}},
        };
        for (const Case& c : cases)
        {
            Ref<xk::List<Vector2>> points = twoCurves();
            const LineDemos::BezierChain::Moved moved = LineDemos::BezierChain::MoveHandlePoint(*points, c.index, c.to);
            EXPECT_EQ(moved.curve, c.curve) << c.what;
            EXPECT_EQ(moved.nextCurve, c.nextCurve) << c.what;
            for (const auto& [i, p] : c.expected)
            {
                EXPECT_NEAR(points->get_Item(i).x, p.x, 1e-5) << c.what << " point " << i;
                EXPECT_NEAR(points->get_Item(i).y, p.y, 1e-5) << c.what << " point " << i;
            }
        }
    }

    TEST(BezierChain, AnAddedCurveStartsSmoothAndStaysOnScreen)
    {
        struct Case
        {
            const char* what;
            Vector2 lastAnchor;
            Vector2 newAnchor, newControl;
        };
        // From A0 (80, 80) to the last anchor, whose incoming control is 40 to its right.
        const Case cases[] = {
            {"a quarter of the last step on", Vector2(240, 200), Vector2(280, 230), Vector2(320, 230)},
            {"flipped back when it would leave the top", Vector2(240, 300), Vector2(200, 245), Vector2(240, 245)},
            {"flipped back when it would leave the right", Vector2(310, 80), Vector2(252.5f, 80), Vector2(292.5f, 80)},
        };
        for (const Case& c : cases)
        {
            const Vector2 control = c.lastAnchor + Vector2(40, 0);
            Ref<xk::List<Vector2>> points = Chain({Vector2(80, 80), Vector2(40, 160), c.lastAnchor, control});
            LineDemos::BezierChain::AppendCurve(*points, 4, 320, 320);
            ASSERT_EQ(points->get_Count(), 8) << c.what;
            EXPECT_EQ(points->get_Item(4).x, c.lastAnchor.x) << c.what << ": the copied anchor";
            // The mirrored control: through the shared anchor, as far on the other side.
            EXPECT_NEAR(points->get_Item(5).x, c.lastAnchor.x - 40, 1e-4) << c.what;
            EXPECT_NEAR(points->get_Item(5).y, c.lastAnchor.y, 1e-4) << c.what;
            EXPECT_NEAR(points->get_Item(6).x, c.newAnchor.x, 1e-4) << c.what;
            EXPECT_NEAR(points->get_Item(6).y, c.newAnchor.y, 1e-4) << c.what;
            EXPECT_NEAR(points->get_Item(7).x, c.newControl.x, 1e-4) << c.what;
            EXPECT_NEAR(points->get_Item(7).y, c.newControl.y, 1e-4) << c.what;
        }
    }
} // namespace line_kit_tests

namespace line_kit_tests
{
    // The demos' smoothing over script arrays: screen points come back as a list through each
    // point; no points, or a spacing that is not above 0, log.
    TEST_F(LineKitLines, SmoothedStrokesGoThroughTheirPointsAndWrongInputLogs)
    {
        Ref<xk::Array<Vector2>> screen = xk::Array<Vector2>::New(3);
        (*screen)[0] = Vector2(0, 0);
        (*screen)[1] = Vector2(10, 0);
        (*screen)[2] = Vector2(20, 0);
        Ref<xk::List<Vector2>> smooth = LineDemos::CurveSmoothing::SmoothScreenPoints(screen, 5);
        // Each gap of 10 gets one sample at its middle.
        ASSERT_EQ(smooth->get_Count(), 5);
        EXPECT_NEAR(smooth->get_Item(1).x, 5, 1e-4);
        EXPECT_FLOAT_EQ(smooth->get_Item(4).x, 20);

        Ref<xk::Array<Vector3>> world = xk::Array<Vector3>::New(2);
        (*world)[0] = Vector3(0, 0, 1);
        (*world)[1] = Vector3(0, 0, 3);
        EXPECT_EQ(LineDemos::CurveSmoothing::SmoothWorldPoints(world, 0.5f)->get_Length(), 5);
        EXPECT_EQ(errors->errors, 0);

        EXPECT_EQ(LineDemos::CurveSmoothing::SmoothWorldPoints(nullptr, 5)->get_Length(), 0);
        EXPECT_EQ(LineDemos::CurveSmoothing::SmoothScreenPoints(nullptr, 5)->get_Count(), 0);
        EXPECT_EQ(LineDemos::CurveSmoothing::SmoothScreenPoints(screen, 0)->get_Count(), 3);
        EXPECT_EQ(errors->errors, 3);
    }
} // namespace line_kit_tests

namespace line_kit_tests
{
    // The library's wire sphere: its first six edges and its last as the shape has them, each
    // drawn the named way round, and every one of its 40 ring and 48 meridian edges once.
    TEST_F(LineKitLines, TheWireSphereBeginsAndEndsWithItsFixedEdgesAndHoldsEachEdgeOnce)
    {
        Ref<xk::List<Vector3>> points = LineDemos::WireSphere();
        ASSERT_EQ(points->get_Count(), 176);
        struct Edge
        {
            int32_t index;
            Vector3 a, b;
        };
        const Edge fixed[] = {
            {0, {-0.25f, 0.433f, 0}, {0, 0.5f, 0}},
            {1, {0, 0.5f, 0}, {-0.177f, 0.433f, -0.177f}},
            {2, {-0.177f, 0.433f, -0.177f}, {-0.25f, 0.433f, 0}},
            {3, {0, 0.5f, 0}, {0, 0.433f, -0.25f}},
            {4, {0, 0.433f, -0.25f}, {-0.177f, 0.433f, -0.177f}},
            {5, {-0.306f, 0.25f, -0.306f}, {-0.177f, 0.433f, -0.177f}},
            {87, {-0.25f, -0.433f, 0}, {-0.177f, -0.433f, -0.177f}},
        };
        auto same = [](Vector3 p, Vector3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
        for (const Edge& e : fixed)
        {
            SCOPED_TRACE(e.index + 1);
            const Vector3 a = points->get_Item(2 * e.index), b = points->get_Item(2 * e.index + 1);
            EXPECT_TRUE(same(a, e.a)) << a.x << " " << a.y << " " << a.z;
            EXPECT_TRUE(same(b, e.b)) << b.x << " " << b.y << " " << b.z;
        }
        int32_t ringEdges = 0, meridianEdges = 0;
        for (int32_t i = 0; i < 88; ++i)
        {
            const Vector3 a = points->get_Item(2 * i), b = points->get_Item(2 * i + 1);
            if (a.y == b.y)
                ++ringEdges;
            else
                ++meridianEdges;
            for (int32_t j = 0; j < i; ++j)
            {
                const Vector3 c = points->get_Item(2 * j), d = points->get_Item(2 * j + 1);
                EXPECT_FALSE((same(a, c) && same(b, d)) || (same(a, d) && same(b, c))) << "edges " << j << " and " << i;
            }
        }
        EXPECT_EQ(ringEdges, 40);
        EXPECT_EQ(meridianEdges, 48);
        // The equator's diagonal vertices lie a little outside the radius.
        bool diagonal = false;
        for (int32_t i = 0; i < 176; ++i)
            diagonal |= same(points->get_Item(i), Vector3(0.354f, 0, -0.354f));
        EXPECT_TRUE(diagonal);
    }
} // namespace line_kit_tests

namespace line_kit_tests
{
    // An attached line's bounds are its points in its object's space; a WhileSeen line is
    // redrawn only while its object's renderer is visible.
    TEST_F(LineKitLines, AnAttachedLinesBoundsAreItsPointsAndWhileSeenFollowsTheRenderer)
    {
        using LineKit::ObjectLink;
        using LineKit::RedrawPolicy;
        Ref<Line> cube = xk::New<Line>();
        cube->ctor_World(xk::NewStringUtf8("cube"), LineDemos::UnitWireCube(), 2);
        Ref<xk::Array<Vector3>> vertices = cube->BoundsVertices();
        ASSERT_EQ(vertices->get_Length(), 24);
        float low = 1, high = -1;
        for (int32_t i = 0; i < 24; ++i)
            for (float v : {(*vertices)[i].x, (*vertices)[i].y, (*vertices)[i].z})
            {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        EXPECT_EQ(low, -0.5f);
        EXPECT_EQ(high, 0.5f);
        Ref<Line> flat = Screen(3, LineKit::SegmentMode::Strip);
        flat->get_screenPoints()->set_Item(2, Vector2(7, 9));
        EXPECT_EQ((*flat->BoundsVertices())[2].x, 7);
        EXPECT_EQ((*flat->BoundsVertices())[2].y, 9);
        EXPECT_EQ((*flat->BoundsVertices())[2].z, 0);

        struct Case
        {
            RedrawPolicy policy;
            bool hasRenderer, visible, redraws;
        };
        const Case cases[] = {
            {RedrawPolicy::WhileSeen, true, true, true},   {RedrawPolicy::WhileSeen, true, false, false},
            {RedrawPolicy::WhileSeen, false, false, true}, // nothing to hide it
            {RedrawPolicy::EveryFrame, true, false, true}, {RedrawPolicy::EveryFrame, false, false, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << int(c.policy) << c.hasRenderer << c.visible);
            EXPECT_EQ(ObjectLink::Redraws(c.policy, c.hasRenderer, c.visible), c.redraws);
        }
    }
} // namespace line_kit_tests
