/*
 * Checks the orientation conversions in two groups. The plain tests feed numbers and rotations to
 * the free functions and compare the results with literal orientations 1 to 4. The fixture tests
 * build a main screen, a window, a controller and a view, because finding the actual orientation
 * follows that chain from controller to screen. Assertion failures are observed by installing a
 * recording handler for the length of one test.
 */
#include "PlatformDependent/iPhonePlayer/OrientationSupport.h"

#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/DeviceProfile.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orientation_support_tests
{
    // Written by RecordAssertion, which is a plain function and so has no test object to store
    // into. A test that reads the count must set it to zero first.
    int s_Assertions = 0;
    std::string s_LastAssertion;

    void RecordAssertion(const char*, const char*, int, const char* message)
    {
        ++s_Assertions;
        s_LastAssertion = message;
    }

    hk::AffineTransform Degrees(double deg)
    {
        return hk::AffineTransform::Rotation(deg * M_PI / 180.0);
    }

    TEST(OrientationSupport, OrientationAfterTransformFollowsTheQuarterTurnTables)
    {
        struct Case
        {
            int from;
            double degrees;
            int expected;
        };
        // Covers quarter turns in both directions from all four orientations, half turns of both
        // signs, and the zero turn that returns early.
        const Case cases[] = {
            {3, 90, 2},  {1, -90, 4}, {4, 180, 3}, {1, 90, 3},   {2, 90, 4}, {4, 90, 1}, {2, -90, 3},
            {3, -90, 1}, {4, -90, 2}, {1, 180, 2}, {3, -180, 4}, {2, 0, 2},  {4, 0, 4},
        };
        for (const Case& c : cases)
            EXPECT_EQ(OrientationAfterTransform(c.from, Degrees(c.degrees)), c.expected)
                << c.from << " turned by " << c.degrees;
    }

    // Ties the transforms to the lookup tables: all sixteen pairs must agree, so changing the sign
    // of an angle in one place but not the other fails here.
    TEST(OrientationSupport, TransformBetweenTwoOrientationsLeadsFromOneToTheOther)
    {
        for (int from = 1; from <= 4; ++from)
            for (int to = 1; to <= 4; ++to)
                EXPECT_EQ(OrientationAfterTransform(from, KolviTransformBetweenOrientations(from, to)), to)
                    << from << " -> " << to;
    }

    TEST(OrientationSupport, RotationTransformsOfEachOrientation)
    {
        EXPECT_TRUE(KolviRotationTransform(1).isIdentity());
        // 0 and 7 lie outside 1 to 4 and take the default branch.
        EXPECT_TRUE(KolviRotationTransform(0).isIdentity());
        EXPECT_TRUE(KolviRotationTransform(7).isIdentity());
        EXPECT_EQ(KolviRotationTransform(2), Degrees(180));
        EXPECT_EQ(KolviRotationTransform(3), Degrees(90));
        EXPECT_EQ(KolviRotationTransform(4), Degrees(-90));
    }

    TEST(OrientationSupport, UnknownOrientationOnlyPrintsAndAnOddAngleIsAnAssertion)
    {
        hk::AssertionHandler previous = hk::SetAssertionHandler(&RecordAssertion);
        s_Assertions = 0;
        testing::internal::CaptureStdout();
        // The angle is a valid quarter turn, so the call gets past the angle check and stops at
        // the orientation check.
        EXPECT_EQ(OrientationAfterTransform(0, Degrees(90)), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotation unhandled: 90\n");
        EXPECT_EQ(s_Assertions, 0);

        // Here the orientation is valid and the angle is not. The recording handler returns, so
        // the function carries on and gives back its input.
        EXPECT_EQ(OrientationAfterTransform(1, Degrees(45)), 1);
        EXPECT_EQ(s_Assertions, 1);
        // Must stay identical to the literal passed in OrientationAfterTransform.
        EXPECT_EQ(s_LastAssertion, "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        // The EXPECT checks do not leave the test when they fail, so the earlier handler is put
        // back in that case too.
        hk::SetAssertionHandler(previous);
    }

    TEST(OrientationSupport, ConversionsKeepOneToFourAndMapTheRestToPortrait)
    {
        for (int o = 1; o <= 4; ++o)
        {
            EXPECT_EQ(ConvertToIosScreenOrientation(o), o);
            EXPECT_EQ(ConvertToKolviScreenOrientation(o), o);
        }
        EXPECT_EQ(ConvertToIosScreenOrientation(5), 1);
        EXPECT_EQ(ConvertToKolviScreenOrientation(0), 1);
    }

    class ControllerOrientationTest : public ::testing::Test
    {
      protected:
        // The order builds the chain from the outside in: the window takes its size from the new
        // main screen, and the controller has its view before it becomes the window's root.
        void SetUp() override
        {
            m_Screen = hk::Screen::ResetMain(hk::DefaultDeviceProfile());
            m_Window = std::make_unique<hk::Window>(m_Screen->bounds());
            m_Controller.setView(&m_View);
            m_Window->setRootViewController(&m_Controller);
        }
        void TearDown() override
        {
            // Links are cut before the window goes, and the screens are removed last, so no window
            // is left when they disappear. Members are destroyed only after this, the controller
            // and view before the empty window pointer.
            m_Window->setRootViewController(nullptr);
            m_Controller.setView(nullptr);
            m_Window.reset();
            hk::Screen::RemoveAll();
        }

        // Not owned here; SetUp sets it again for each test.
        hk::Screen* m_Screen = nullptr;
        std::unique_ptr<hk::Window> m_Window;
        hk::View m_View;
        hk::ViewController m_Controller;
    };

    TEST_F(ControllerOrientationTest, ActualOrientationComesFromWhereTheScreenPutsItsOrigin)
    {
        // The final 1 shows that the answer follows the screen back to portrait.
        for (int o : {1, 2, 3, 4, 1})
        {
            m_Screen->setInterfaceOrientation(o);
            EXPECT_EQ(KolviOrientationOfViewController(&m_Controller), o);
        }
        hk::ViewController unattached;
        EXPECT_EQ(KolviOrientationOfViewController(&unattached), 1);
        EXPECT_EQ(KolviOrientationOfViewController(nullptr), 1);
    }

    TEST_F(ControllerOrientationTest, ApplyingATransformTurnsTheViewAndSwapsItsBounds)
    {
        hk::View splash(hk::MakeRect(0, 0, 375, 667));
        // The screen is in portrait, so the view turns from 1 to 3, which is 90 degrees.
        KolviApplyTransformToView(&m_Controller, &splash, 3);
        EXPECT_EQ(splash.transform(), Degrees(90));
        EXPECT_DOUBLE_EQ(splash.bounds().size.width, 667);
        EXPECT_DOUBLE_EQ(splash.bounds().size.height, 375);
        // Turning to the orientation it already shows changes nothing more.
        KolviApplyTransformToView(&m_Controller, &splash, 3);
        EXPECT_DOUBLE_EQ(splash.bounds().size.width, 667);
        // The view goes from 90 to 180 degrees. That difference is another quarter turn, so the
        // sides swap back although the transform itself is a half turn.
        KolviApplyTransformToView(&m_Controller, &splash, 2);
        EXPECT_EQ(splash.transform(), Degrees(180));
        EXPECT_DOUBLE_EQ(splash.bounds().size.width, 375);
        EXPECT_DOUBLE_EQ(splash.bounds().size.height, 667);
    }
} // namespace orientation_support_tests
