/*
 * Checks InputRouter and the on-screen controls against scripted engines, with no real input or
 * clock. The VirtualInputTest fixture installs a ScriptedEngine whose frame number the tests
 * advance by hand, while controls take touches, tilt and frame time from a ScriptedControlsHost.
 * Results are mostly read back through InputRouter, the way a game would see them. Registered
 * names outlive a test, so tests prefix theirs with the test name and drop them at the end.
 * TouchControlsRoot is tested apart, against a small scene of its own.
 */
#include "app/auxiliary/virtualinput/InputRouter.h"
#include "app/auxiliary/virtualinput/OnScreenControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace virtual_input_tests
{
    using namespace auxiliary;

    // Fixed answers chosen to tell calls apart: "Device" reads 0.25 smoothed but 1 raw, and "Fire"
    // is held and just lifted but not just pushed. A call forwarded to the wrong engine function
    // therefore shows up in the result. Errors are collected so that tests can check both their
    // number and their exact text.
    class ScriptedEngine : public InputEngine
    {
      public:
        // Time stands still until a test changes this, which makes the frame-by-frame button
        // checks exact.
        int32_t frame = 100;
        std::vector<std::string> errors;

        int32_t FrameCount() override { return frame; }
        void LogError(const std::string& text) override { errors.push_back(text); }
        float GetAxis(const std::string& name) override { return name == "Device" ? 0.25f : 0.0f; }
        float GetAxisRaw(const std::string& name) override { return name == "Device" ? 1.0f : 0.0f; }
        bool GetButton(const std::string& name) override { return name == "Fire"; }
        bool GetButtonDown(const std::string&) override { return false; }
        bool GetButtonUp(const std::string& name) override { return name == "Fire"; }
        Vector3f MousePosition() override { return Vector3f(3, 4, 0); }
    };

    // Scripted touches: the fingers' positions now, the frame time of 60 frames a second.
    class ScriptedControlsHost : public ControlsHost
    {
      public:
        // The position in this list is the touch index a pad looks up with its pointer id. An
        // index past the end makes at() throw, so a pad that skipped its count check would fail
        // the test.
        std::vector<Vector2f> touches;
        Vector3f acceleration;
        std::vector<AxisPressButton*> pressButtons;

        float DeltaTime() override { return 1.0f / 60.0f; }
        int32_t TouchCount() override { return static_cast<int32_t>(touches.size()); }
        Vector2f TouchPosition(int32_t index) override { return touches.at(index); }
        Vector3f Acceleration() override { return acceleration; }
        float ScreenWidth() override { return 800.0f; }
        std::vector<AxisPressButton*> AllPressButtons() override { return pressButtons; }
    };

    // The router lives for the run: every test starts on the virtual source with its own names
    // and leaves it so.
    class VirtualInputTest : public ::testing::Test
    {
      protected:
        // The router is given a pointer to this fixture's own engine, which TearDown clears before
        // the fixture is destroyed. Choosing the virtual source again in both places keeps a test
        // that fails midway on the device source from affecting the next one.
        void SetUp() override
        {
            InputRouter::SetEngine(&engine);
            InputRouter::UseSource(InputSourceMode::Virtual);
        }
        void TearDown() override
        {
            InputRouter::UseSource(InputSourceMode::Virtual);
            InputRouter::SetEngine(nullptr);
        }
        // Gives, for example, "DroppingWithNoNameIsAnArgumentError.Jump" inside that test, so
        // equal suffixes in two tests never meet in the shared registry.
        static std::string Name(const std::string& suffix)
        {
            return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + suffix;
        }

        ScriptedEngine engine;
    };

    TEST_F(VirtualInputTest, AButtonReadsPushedAndLiftedInTheNextFrameOnly)
    {
        const std::string b = Name("Jump");
        // Never pressed nor released: neither frame test holds.
        EXPECT_FALSE(InputRouter::ButtonJustPushed(b));
        EXPECT_FALSE(InputRouter::ButtonJustLifted(b));
        // Pushed in frame 100: the button is down at once, but the just-pushed test holds only in
        // frame 101.
        InputRouter::PushButton(b);
        EXPECT_TRUE(InputRouter::ButtonIsDown(b));
        EXPECT_FALSE(InputRouter::ButtonJustPushed(b));
        engine.frame = 101;
        EXPECT_TRUE(InputRouter::ButtonJustPushed(b));
        // A second press of the held button leaves its press frame.
        InputRouter::PushButton(b);
        // The second press came in frame 101. Had it restarted the press, frame 102 would read as
        // just pushed.
        engine.frame = 102;
        EXPECT_FALSE(InputRouter::ButtonJustPushed(b));
        EXPECT_TRUE(InputRouter::ButtonIsDown(b));
        // Lifted in frame 102, so the just-lifted test holds in 103 and is over by 104.
        InputRouter::LiftButton(b);
        EXPECT_FALSE(InputRouter::ButtonIsDown(b));
        engine.frame = 103;
        EXPECT_TRUE(InputRouter::ButtonJustLifted(b));
        engine.frame = 104;
        EXPECT_FALSE(InputRouter::ButtonJustLifted(b));
        InputRouter::DropButton(b);
    }

    TEST_F(VirtualInputTest, AMissingNameReadsZeroAndIsCreated)
    {
        const std::string a = Name("Misspelt");
        EXPECT_FALSE(InputRouter::HasAxis(a));
        // The read itself registers the name, which is why HasAxis changes from false to true
        // around it. Tests that check for an axis must do so before reading its value.
        EXPECT_EQ(InputRouter::AxisValue(a), 0.0f);
        EXPECT_TRUE(InputRouter::HasAxis(a));
        InputRouter::FeedAxis(a, 7.5f);
        // Not clamped; raw and smoothed are one on the virtual source.
        EXPECT_EQ(InputRouter::AxisValue(a), 7.5f);
        EXPECT_EQ(InputRouter::AxisValueRaw(a), 7.5f);
        InputRouter::AxisToNegative(a);
        EXPECT_EQ(InputRouter::AxisValue(a), -1.0f);
        InputRouter::AxisToPositive(a);
        EXPECT_EQ(InputRouter::AxisValue(a), 1.0f);
        InputRouter::AxisToZero(a);
        EXPECT_EQ(InputRouter::AxisValue(a), 0.0f);
        InputRouter::DropAxis(a);
        EXPECT_FALSE(InputRouter::HasAxis(a));
        // An absent name is ignored.
        InputRouter::DropAxis(a);
        InputRouter::DropButton(a);
    }

    TEST_F(VirtualInputTest, ASecondAxisUnderATakenNameLogsOnceAndReadsNothing)
    {
        const std::string a = Name("Throttle");
        auto first = std::make_shared<SoftAxis>(a);
        auto second = std::make_shared<SoftAxis>(a, false);
        InputRouter::AddAxis(first);
        // The taken name is reported through the engine's error log, not by an exception, and the
        // first axis keeps the registration.
        InputRouter::AddAxis(second);
        ASSERT_EQ(engine.errors.size(), 1u);
        EXPECT_EQ(engine.errors[0], InputSource::kDuplicateAxisPrefix + a + InputSource::kDuplicateSuffix);
        // This changes only the rejected object. The registry still reads the first axis, which
        // has not been fed and is 0.
        second->Feed(0.5f);
        EXPECT_EQ(InputRouter::AxisValue(a), 0.0f);
        first->Feed(0.25f);
        EXPECT_EQ(InputRouter::AxisValue(a), 0.25f);
        EXPECT_EQ(InputRouter::FindAxis(a), first);

        // Buttons and axes are registered separately: the first button may use the axis's name
        // without an error, and only the second button adds one.
        auto b1 = std::make_shared<SoftButton>(a);
        InputRouter::AddButton(b1);
        InputRouter::AddButton(std::make_shared<SoftButton>(a));
        ASSERT_EQ(engine.errors.size(), 2u);
        EXPECT_EQ(engine.errors[1], InputSource::kDuplicateButtonPrefix + a + InputSource::kDuplicateSuffix);
        // Dropping through the objects themselves must free the names in the registry too.
        first->Drop();
        b1->Drop();
        EXPECT_FALSE(InputRouter::HasAxis(a));
        EXPECT_FALSE(InputRouter::HasButton(a));
    }

    TEST_F(VirtualInputTest, TheDeviceSourceReadsTheEngineAndRefusesToBeFed)
    {
        const std::string a = Name("Fed");
        // Stored on the virtual source before switching away, to be read back at the end.
        InputRouter::FeedAxis(a, 0.5f);
        // A value that names neither of the two modes used here leaves the active source
        // unchanged.
        InputRouter::UseSource(static_cast<InputSourceMode>(7));
        EXPECT_EQ(InputRouter::ActiveMode(), InputSourceMode::Virtual);
        InputRouter::UseSource(InputSourceMode::Passthrough);
        EXPECT_EQ(InputRouter::ActiveMode(), InputSourceMode::Passthrough);
        EXPECT_EQ(InputRouter::AxisValue("Device"), 0.25f);
        EXPECT_EQ(InputRouter::AxisValueRaw("Device"), 1.0f);
        EXPECT_TRUE(InputRouter::ButtonIsDown("Fire"));
        EXPECT_TRUE(InputRouter::ButtonJustLifted("Fire"));
        EXPECT_FALSE(InputRouter::ButtonJustPushed("Fire"));
        EXPECT_EQ(InputRouter::PointerPosition().x, 3.0f);
        // HasAxis asks the active source, so the axis fed on the virtual source is not visible
        // here.
        EXPECT_FALSE(InputRouter::HasAxis(a));
        // Lambdas without captures convert to plain function pointers, so one loop can run all six
        // feeding calls.
        const std::vector<void (*)()> feeds = {
            [] { InputRouter::PushButton("Fire"); },       [] { InputRouter::LiftButton("Fire"); },
            [] { InputRouter::AxisToPositive("Device"); }, [] { InputRouter::AxisToNegative("Device"); },
            [] { InputRouter::AxisToZero("Device"); },     [] { InputRouter::FeedAxis("Device", 1.0f); },
        };
        for (auto feed : feeds)
        {
            // The message is compared as well as the type, hence a try block instead of
            // EXPECT_THROW. A call that returns normally reaches ADD_FAILURE, and an exception of
            // another type leaves the loop and fails the test.
            try
            {
                feed();
                ADD_FAILURE() << "the device source took a value";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), DeviceInputSource::kDeviceRefusal);
            }
        }
        // The virtual table was kept while the device source was active.
        InputRouter::UseSource(InputSourceMode::Virtual);
        EXPECT_EQ(InputRouter::AxisValue(a), 0.5f);
        InputRouter::DropAxis(a);
    }

    TEST_F(VirtualInputTest, DroppingWithNoNameIsAnArgumentError)
    {
        // An empty name is a caller's error and throws, unlike a name that is merely not
        // registered, which is ignored.
        EXPECT_THROW(InputRouter::DropAxis(""), std::invalid_argument);
        EXPECT_THROW(InputRouter::DropButton(""), std::invalid_argument);
    }

    TEST_F(VirtualInputTest, TheVirtualPointerTakesOneCoordinateAtATime)
    {
        // Earlier tests may have moved the shared pointer, so x and z are compared with what they
        // were, not with zero, and y is put back at the end.
        const Vector3f before = InputRouter::PointerPosition();
        InputRouter::SetPointerY(12.0f);
        const Vector3f after = InputRouter::PointerPosition();
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, 12.0f);
        EXPECT_EQ(after.z, before.z);
        InputRouter::SetPointerY(before.y);
    }

    // In the first case the drag is 250 right of home, cut to the reach of 100, so x is 1; 40 up
    // gives 40 / 100 = 0.4. In the second, offsets of 0.9 and -0.9 both truncate to 0. The
    // single-axis cases show that the unused direction neither moves the object nor feeds a value.
    TEST_F(VirtualInputTest, DragStickMovesWithinItsReachAndFeedsItsAxes)
    {
        struct Case
        {
            StickAxes channels;
            Vector2f drag;
            float x, y;
            Vector3f position;
        };
        // Home at (400, 300); reach 100.
        const Case cases[] = {
            {StickAxes::XAndY, Vector2f(650, 340), 1.0f, 0.4f, Vector3f(500, 340, 0)},
            {StickAxes::XAndY, Vector2f(400.9f, 299.1f), 0.0f, 0.0f, Vector3f(400, 300, 0)},
            {StickAxes::XOnly, Vector2f(350, 200), -0.5f, 0.0f, Vector3f(350, 300, 0)},
            {StickAxes::YOnly, Vector2f(350, 150), 0.0f, -1.0f, Vector3f(400, 200, 0)},
        };
        for (const Case& c : cases)
        {
            // The stick holds a reference to this variable, so the checks on it below see the
            // object being moved.
            Vector3f position(400, 300, 0);
            DragStick stick(position);
            stick.channelsUsed = c.channels;
            stick.xChannel = Name("StickX");
            stick.yChannel = Name("StickY");
            stick.OnEnable();
            // Start copies the current position as home and has to run before the first drag,
            // which is measured from it.
            stick.Start();
            // Checked before any AxisValue call, since reading a missing axis would create it.
            EXPECT_EQ(InputRouter::HasAxis(stick.xChannel), c.channels != StickAxes::YOnly);
            EXPECT_EQ(InputRouter::HasAxis(stick.yChannel), c.channels != StickAxes::XOnly);
            stick.OnDrag(c.drag);
            EXPECT_FLOAT_EQ(InputRouter::AxisValue(stick.xChannel), c.x);
            EXPECT_FLOAT_EQ(InputRouter::AxisValue(stick.yChannel), c.y);
            EXPECT_TRUE(position == c.position);
            stick.OnPointerUp();
            EXPECT_TRUE(position == Vector3f(400, 300, 0));
            EXPECT_EQ(InputRouter::AxisValue(stick.xChannel), 0.0f);
            // Reading made the unused axis; drop both.
            stick.OnDisable();
            InputRouter::DropAxis(stick.xChannel);
            InputRouter::DropAxis(stick.yChannel);
        }
    }

    // The fixed centre measures from the image: (200, 100) less (100, 100) points right. The press
    // centre measures from (200, 200), so (200, 250) points up. With an x gain of 2, the equal
    // parts of (50, 50) become 2 to 1, which normalises to 0.894 and 0.447.
    TEST_F(VirtualInputTest, SwipePadReportsTheFingersDirection)
    {
        struct Case
        {
            PadStyle style;
            float xGain;
            std::vector<Vector2f> fingers;
            float x, y;
        };
        // The pad's image sits at (100, 100); the finger goes down at (200, 200).
        const Case cases[] = {
            {PadStyle::FixedCentre, 1.0f, {Vector2f(200, 100)}, 1.0f, 0.0f},
            {PadStyle::PressCentre, 1.0f, {Vector2f(200, 250)}, 0.0f, 1.0f},
            {PadStyle::PressCentre, 2.0f, {Vector2f(250, 250)}, 0.894427f, 0.447214f},
            // Only the latest movement counts: up, then left.
            {PadStyle::Trailing, 1.0f, {Vector2f(200, 260), Vector2f(150, 260)}, -1.0f, 0.0f},
        };
        for (const Case& c : cases)
        {
            ScriptedControlsHost host;
            // The pad keeps a reference to the image position, so it needs a named object that
            // outlives it rather than a temporary.
            const Vector3f image(100, 100, 0);
            SwipePad pad(host, image);
            pad.padStyle = c.style;
            pad.xGain = c.xGain;
            pad.xChannel = Name("PadX");
            pad.yChannel = Name("PadY");
            pad.OnEnable();
            pad.Start();
            pad.OnPointerDown(0, Vector2f(200, 200));
            // Only the trailing style reads this. It makes the first frame measure from the press
            // point, giving (0, 60), and the second from (200, 260), giving (-50, 0).
            pad.lastFingerPosition = Vector2f(200, 200);
            for (const Vector2f& finger : c.fingers)
            {
                // A single touch sits at index 0, matching the pointer id passed to OnPointerDown.
                host.touches = {finger};
                pad.Update();
            }
            EXPECT_NEAR(InputRouter::AxisValue(pad.xChannel), c.x, 1e-5f);
            EXPECT_NEAR(InputRouter::AxisValue(pad.yChannel), c.y, 1e-5f);
            // A frame without its touch changes nothing.
            host.touches.clear();
            // With no touches the count of 0 is below the 1 that id 0 needs, so Update returns
            // early and the axes keep their last values.
            pad.Update();
            EXPECT_NEAR(InputRouter::AxisValue(pad.xChannel), c.x, 1e-5f);
            pad.OnPointerUp();
            EXPECT_EQ(pad.touchId, -1);
            EXPECT_EQ(InputRouter::AxisValue(pad.xChannel), 0.0f);
            pad.OnDisable();
            EXPECT_FALSE(InputRouter::HasAxis(pad.xChannel));
            EXPECT_FALSE(InputRouter::HasAxis(pad.yChannel));
        }
    }

    TEST_F(VirtualInputTest, PressButtonsShareOneAxisAndStepItPerEvent)
    {
        ScriptedControlsHost host;
        AxisPressButton right(host), left(host);
        right.channelName = left.channelName = Name("Steer");
        left.targetValue = -1.0f;
        // Filled before either OnEnable, so each button finds its partner at once, even though
        // left is not yet enabled when right searches.
        host.pressButtons = {&right, &left};
        right.OnEnable();
        left.OnEnable();
        EXPECT_EQ(right.driven, left.driven);
        EXPECT_EQ(right.partner, &left);
        EXPECT_EQ(left.partner, &right);
        // A second registration would have logged a duplicate name; left found the axis and reused
        // it.
        EXPECT_TRUE(engine.errors.empty());
        // 3 a second at 60 frames a second: 0.05 an event.
        right.OnPointerDown();
        right.OnPointerDown();
        EXPECT_NEAR(InputRouter::AxisValue(right.channelName), 0.1f, 1e-6f);
        // A release takes one step towards zero, from 0.1 to 0.05, and does not reset the axis.
        right.OnPointerUp();
        EXPECT_NEAR(InputRouter::AxisValue(right.channelName), 0.05f, 1e-6f);
        // Three steps of 0.05 down from 0.05 pass through zero to -0.1.
        for (int i = 0; i < 3; ++i)
            left.OnPointerDown();
        EXPECT_NEAR(InputRouter::AxisValue(right.channelName), -0.1f, 1e-6f);
        // Both buttons drive the same axis, so one disable is enough to remove the name.
        right.OnDisable();
        EXPECT_FALSE(InputRouter::HasAxis(right.channelName));
    }

    TEST_F(VirtualInputTest, BridgeScrollbarAndTiltFeedTheRegistry)
    {
        EventButtonBridge bridge;
        bridge.inputName = Name("Bridge");
        bridge.OnPress();
        EXPECT_TRUE(InputRouter::ButtonIsDown(bridge.inputName));
        bridge.OnRelease();
        EXPECT_FALSE(InputRouter::ButtonIsDown(bridge.inputName));
        // The name already belongs to a button; the axis of that name is separate, so both are
        // dropped below.
        bridge.OnAxisNegative();
        EXPECT_EQ(InputRouter::AxisValue(bridge.inputName), -1.0f);
        bridge.OnAxisNeutral();
        EXPECT_EQ(InputRouter::AxisValue(bridge.inputName), 0.0f);
        InputRouter::DropAxis(bridge.inputName);
        InputRouter::DropButton(bridge.inputName);

        ScrollbarAxis scroll;
        scroll.channelName = Name("Scroll");
        // These inputs and results are exact in binary floating point, so EXPECT_EQ can be used
        // without a tolerance.
        for (auto [v, axis] : {std::pair{0.0f, -1.0f}, std::pair{0.5f, 0.0f}, std::pair{1.0f, 1.0f}})
        {
            scroll.OnScrollValue(v);
            EXPECT_EQ(InputRouter::AxisValue(scroll.channelName), axis);
        }
        InputRouter::DropAxis(scroll.channelName);

        ScriptedControlsHost host;
        TiltSteering tilt(host);
        tilt.delivery.channelName = Name("Lean");
        tilt.OnEnable();
        struct Case
        {
            Vector3f a;
            float v;
        };
        // Straight down is no lean. The vectors at 45 degrees lie beyond the full lean of 25 and
        // clamp to 1 and -1. The zero vector reads as centred. The last is 0.2181662 radians, or
        // 12.5 degrees, half of the full lean and so 0.5.
        for (const Case& c : {Case{Vector3f(0, -1, 0), 0.0f}, Case{Vector3f(0.5f, -0.5f, 0), 1.0f},
                              Case{Vector3f(-0.5f, -0.5f, 0), -1.0f}, Case{Vector3f(0, 0, 0), 0.0f},
                              Case{Vector3f(std::sin(0.2181662f), -std::cos(0.2181662f), 0), 0.5f}})
        {
            host.acceleration = c.a;
            tilt.Update();
            EXPECT_NEAR(InputRouter::AxisValue(tilt.delivery.channelName), c.v, 1e-5f);
        }
        tilt.OnDisable();
        EXPECT_FALSE(InputRouter::HasAxis(tilt.delivery.channelName));

        // Delivered to the pointer: scaled by the screen width; a disable without an axis is quiet.
        TiltSteering pointerTilt(host);
        pointerTilt.delivery.outputKind = TiltOutputKind::PointerZ;
        // With a pointer output this makes no axis, so leanAxis stays null through Update and
        // OnDisable.
        pointerTilt.OnEnable();
        const Vector3f before = InputRouter::PointerPosition();
        host.acceleration = Vector3f(0.5f, -0.5f, 0);
        pointerTilt.Update();
        // A full lean of 1 times the scripted width of 800.
        EXPECT_EQ(InputRouter::PointerPosition().z, 800.0f);
        pointerTilt.OnDisable();
        InputRouter::SetPointerZ(before.z);
    }

    // Uses plain TEST because nothing here touches InputRouter.
    TEST(TouchControlsRootTest, SwitchesItsChildrenOnAndMakesAnEventSystemOnlyWhenMissing)
    {
        class Scene : public ControlsRootScene
        {
          public:
            // A mixed start tells setting from toggling: flipping each child would give true,
            // false, true.
            std::vector<bool> children = {false, true, false};
            bool eventSystem = false;
            std::vector<std::string> made;

            int32_t ChildCount() override { return static_cast<int32_t>(children.size()); }
            void SetChildActive(int32_t index, bool active) override { children.at(index) = active; }
            bool HasEventSystem() override { return eventSystem; }
            void MakeEventSystem(const std::string& name) override
            {
                made.push_back(name);
                // Lets the second Start find an event system, so only one name may be recorded.
                eventSystem = true;
            }
        } scene;
        TouchControlsRoot root(scene);
        root.OnEnable();
        EXPECT_EQ(scene.children, std::vector<bool>({true, true, true}));
        root.SetControlsActive(false);
        EXPECT_EQ(scene.children, std::vector<bool>({false, false, false}));
        root.ApplyControlsSetting();
        EXPECT_EQ(scene.children, std::vector<bool>({true, true, true}));
        root.Start();
        root.Start();
        EXPECT_EQ(scene.made, std::vector<std::string>({TouchControlsRoot::kEventSystemName}));
    }
} // namespace virtual_input_tests
