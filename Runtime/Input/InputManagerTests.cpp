/*
 * Drives an InputManager through simulated frames and checks what its queries return, along with
 * the key name table. The fixture builds a fresh manager per test and feeds it from
 * namespace-scope state: a fixed delta time, a list of touches and an active touch count. Tests
 * inject raw input with the setters, run NewInputFrame to turn it into axis values, read the
 * results, and run EndFrame to drop what lasts one frame. Touch tests also read the shared input
 * event queue, where the simulated mouse posts its GUI events, so it has to be empty before events
 * are counted. The last test writes a manager to bytes and reads them into a second one.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // At namespace scope because DeltaTimeSource is a plain function pointer: only a lambda
    // without captures converts to it, so the lambda in SetUp cannot reach a fixture member.
    float g_DeltaTime = 1.0f / 60.0f;
    std::vector<Touch> g_Touches;
    // Kept apart from g_Touches.size() because a finger that has just lifted is still listed, with
    // its ended phase, while it no longer counts as active.
    int32_t g_ActiveTouches = 0;

    // The tests call m_Input directly and step frames by hand. State outside the manager (delta
    // time, touches, event queue) outlives a test, so SetUp puts it back to known values.
    class InputManagerFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_InputManager();
            InputManager::SetDeltaTimeSource([]() { return g_DeltaTime; });
            g_DeltaTime = 1.0f / 60.0f;
            g_Touches.clear();
            g_ActiveTouches = 0;
            // The queue is shared between tests, and the touch test checks exact event counts and
            // indexes from 0, so an event left over would shift them.
            GetInputEventQueue().Clear();
            // A newly produced manager already holds the default axes; DefaultAxes and the tests
            // that index GetAxes() rely on this without calling Reset.
            m_Input = Object::Produce<InputManager>();
        }
        void TearDown() override
        {
            Object::DestroyAndFree(m_Input);
            // Null is the source's unset state, in which the axes update with a delta time of 0.
            InputManager::SetDeltaTimeSource(nullptr);
            GetInputEventQueue().Clear();
        }
        // One whole frame with nothing read in between. Axis values and held keys outlast
        // EndFrame, so tests can query them afterwards; the went-down and went-up flags and the
        // scroll delta do not, and tests of those call the two halves themselves.
        void Frame()
        {
            m_Input->NewInputFrame();
            m_Input->EndFrame();
        }

        InputManager* m_Input = nullptr;
        // The test's touches on a screen 750 high.
        struct TestTouches : NullTouchSource
        {
            int32_t TouchCount() override { return int32_t(g_Touches.size()); }
            bool GetTouch(int32_t i, Touch& t) override
            {
                // The negative test has to come first: cast to size_t, a negative index would turn
                // into a huge number.
                if (i < 0 || size_t(i) >= g_Touches.size())
                    return false;
                t = g_Touches[size_t(i)];
                return true;
            }
            // Two touches listed with a count of 1 stands for one finger down and one that lifted
            // this frame.
            int32_t ActiveTouchCount() override { return g_ActiveTouches; }
            float ScreenHeight() override { return 750.0f; }
        } m_Touches;
        // Declared after m_Touches, whose address it holds: members are destroyed in reverse
        // order, so this one goes before the object it points to.
        ScopedService<TouchSource> m_TouchSource{&m_Touches};
    };

    // Key codes of the right and left arrows, the main buttons of the default "Horizontal" axis at
    // index 0.
    const int32_t kRight = 275, kLeft = 276;

    // Samples both ends of the named ranges and checks the lookup in both directions. Joystick
    // codes follow 330 + 20 * j + b: joystick 1 button 0 is 350, and joystick 16 button 19 is 330
    // + 320 + 19 = 669, the last code.
    TEST(InputKeyNames, TableEntries)
    {
        struct Case
        {
            int32_t code;
            const char* name;
        };
        const Case cases[] = {
            {8, "backspace"},
            {13, "return"},
            {32, "space"},
            {33, "!"},
            {64, "@"},
            {97, "a"},
            {126, "~"},
            {127, "delete"},
            {160, "world 0"},
            {255, "world 95"},
            {256, "[0]"},
            {270, "[+]"},
            {271, "enter"},
            {273, "up"},
            {281, "page down"},
            {282, "f1"},
            {296, "f15"},
            {300, "numlock"},
            {306, "left ctrl"},
            {322, "undo"},
            {323, "mouse 0"},
            {329, "mouse 6"},
            {330, "joystick button 0"},
            {349, "joystick button 19"},
            {350, "joystick 1 button 0"},
            {669, "joystick 16 button 19"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_STREQ(KeyToString(c.code), c.name);
            EXPECT_EQ(StringToKey(c.name), c.code);
        }
        // Code 0, a gap inside the range (297) and codes just outside it on either side give an
        // empty string, not null; EXPECT_STREQ tells the two apart.
        EXPECT_STREQ(KeyToString(0), "");
        EXPECT_STREQ(KeyToString(297), "");
        EXPECT_STREQ(KeyToString(670), "");
        EXPECT_STREQ(KeyToString(-1), "");
        EXPECT_EQ(StringToKey(""), 0);
        EXPECT_EQ(StringToKey("no such key"), 0);
        EXPECT_EQ(StringToKey("Space"), 0); // names are case-sensitive
        EXPECT_EQ(InputManager::JoystickButtonKeyCode(0, 0), 330);
        EXPECT_EQ(InputManager::JoystickButtonKeyCode(16, 19), 669);
        // Out-of-range arguments give 0, the "no key" code. Unchecked, the formula would give 670
        // for joystick 17, one past the last code, and 370 for joystick 1 button 20, which is
        // really joystick 2 button 0.
        EXPECT_EQ(InputManager::JoystickButtonKeyCode(17, 0), 0);
        EXPECT_EQ(InputManager::JoystickButtonKeyCode(1, 20), 0);
        EXPECT_EQ(InputManager::JoystickButtonKeyCode(1, -1), 0);
    }

    // Every name in the table reads back as its code (as the highest code of that name, should
    // two codes share one), and texts near a name (one letter more, one less, the first letter
    // changed) read as the key of that exact name or as no key, as a scan of the table finds.
    TEST(InputKeyNames, EveryNameReadsBackAsItsCode)
    {
        // Reference lookup for StringToKey. It goes on after a match, so the highest code with
        // that name wins. Empty text is excluded because codes without a name read as "" and would
        // otherwise match it.
        const auto scan = [](const std::string& text)
        {
            int32_t found = 0;
            for (int32_t code = 0; code < InputManager::kKeyCount; ++code)
                if (!text.empty() && text == KeyToString(code))
                    found = code;
            return found;
        };
        int named = 0;
        for (int32_t code = 0; code < InputManager::kKeyCount; ++code)
        {
            const std::string name = KeyToString(code);
            if (name.empty())
                continue;
            ++named;
            std::string changed = name;
            // Picks 'z' when the name already starts with 'q', so the altered text differs from
            // the name in every case.
            changed[0] = changed[0] == 'q' ? 'z' : 'q';
            // An altered name may itself be a key: "f15" less its last letter is "f1", code 282.
            // The expected value therefore comes from the scan and is not simply 0. A one-letter
            // name shortens to "", which must read as 0.
            for (const std::string& text : {name, name + "x", name.substr(0, name.size() - 1), changed})
            {
                SCOPED_TRACE(text);
                EXPECT_EQ(scan(text), StringToKey(text.c_str()));
            }
            // Greater is allowed for a name shared with a higher code; a lower result would mean
            // the scan missed this code.
            EXPECT_GE(scan(name), code);
        }
        // Keeps the test from passing on an empty or mostly empty table, where the loop would skip
        // nearly everything. Joystick buttons alone account for 17 * 20 = 340 codes.
        EXPECT_GT(named, 500);
    }

    // Pins the order of the default axes as well as their contents, since other tests reach them
    // by index: 0 is the keyboard "Horizontal", 9 and 10 are the joystick pair. Names repeat, so
    // an index is the only way to pick one axis of a name.
    TEST_F(InputManagerFixture, DefaultAxes)
    {
        dynamic_array<InputAxis>& axes = m_Input->GetAxes();
        ASSERT_EQ(axes.size(), 18u);
        EXPECT_EQ(axes[0].GetName(), "Horizontal");
        EXPECT_EQ(axes[0].positiveButton, kRight);
        EXPECT_EQ(axes[0].altNegativeButton, StringToKey("a"));
        EXPECT_TRUE(axes[0].snap);
        EXPECT_EQ(axes[2].altPositiveButton, 323);
        EXPECT_EQ(axes[8].GetName(), "Mouse ScrollWheel");
        EXPECT_EQ(axes[8].axis, 2);
        EXPECT_TRUE(axes[10].invert);
        EXPECT_FLOAT_EQ(axes[10].dead, 0.19f);
        EXPECT_EQ(axes[15].GetName(), "Submit");
        EXPECT_EQ(axes[16].positiveButton, 271);
        EXPECT_EQ(axes[17].GetName(), "Cancel");
        EXPECT_EQ(axes[17].altPositiveButton, 331);
        EXPECT_EQ(axes[0].GetNameHash(), InputAxisNameHash("Horizontal", 10));
        // With no bytes to mix in, the hash is the offset basis itself, which is also what an
        // unnamed axis starts with.
        EXPECT_EQ(InputAxisNameHash("", 0), 0x811C9DC5u);
    }

    // Follows one key axis through press, release, reversal and both keys held. The 0.05 steps are
    // a rate of 3 per second times a delta time of 1/60, for the rise (sensitivity) and the fall
    // (gravity) alike.
    TEST_F(InputManagerFixture, KeyAxisSensitivityGravityAndSnap)
    {
        // Holding "right" at 60 fps: 0.05 per frame, 1 after 20 frames, raw 1 at once.
        m_Input->SetKeyState(kRight, true);
        // Runs two frames past the 20 needed to reach 1, so a missing clamp would show as 1.05.
        // The comparison has a tolerance because repeated float additions of 0.05 do not land
        // exactly on its multiples.
        for (int frame = 1; frame <= 22; ++frame)
        {
            Frame();
            SCOPED_TRACE(frame);
            EXPECT_NEAR(m_Input->GetAxis("Horizontal"), std::min(1.0, 0.05 * frame), 1e-5);
            EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f);
        }
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 1.0f);

        // Released: falls by 0.05 a frame and stops at exactly 0.
        m_Input->SetKeyState(kRight, false);
        // Five frames more than the fall takes: a step that overshot 0 would show up as a negative
        // value or as swinging around 0.
        for (int frame = 1; frame <= 25; ++frame)
        {
            Frame();
            SCOPED_TRACE(frame);
            EXPECT_NEAR(m_Input->GetAxis("Horizontal"), std::max(0.0, 1.0 - 0.05 * frame), 1e-5);
            EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);
        }
        EXPECT_EQ(m_Input->GetAxes()[0].value, 0.0f);

        // Snap: at 0.5, holding "left" jumps to 0, then decreases by 0.05.
        m_Input->GetAxes()[0].value = 0.5f;
        m_Input->SetKeyState(kLeft, true);
        // The snap uses up this whole frame: the value becomes exactly 0, not -0.05, while the raw
        // value is already -1.
        Frame();
        EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
        EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Horizontal"), -1.0f);
        Frame();
        EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.05f, 1e-6);

        // Both held: the value stays and raw reads 0.
        m_Input->SetKeyState(kRight, true);
        // About -0.05 here, as "left" is still held from the snap step. Read from the axis itself
        // because GetAxis would combine it with the joystick axis of the same name. Neither
        // gravity nor snap may move it while both keys are down.
        const float before = m_Input->GetAxes()[0].value;
        Frame();
        Frame();
        EXPECT_EQ(m_Input->GetAxes()[0].value, before);
        EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);
    }

    // The dead zone of 0.19 is cut off and the rest rescaled to reach 1 at full tilt: 0.595 gives
    // (0.595 - 0.19) / (1 - 0.19) = 0.405 / 0.81 = 0.5, and 0.1 gives 0. Values beyond full tilt
    // clamp to 1 or -1.
    TEST_F(InputManagerFixture, JoystickDeadZoneClampAndInvert)
    {
        struct Case
        {
            float stick;
            float horizontal;
        };
        const Case cases[] = {{0.1f, 0.0f},     {-0.1f, 0.0f}, {0.595f, 0.5f},
                              {-0.595f, -0.5f}, {2.0f, 1.0f},  {-3.0f, -1.0f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.stick);
            // Written to joystick 2 only; the default joystick axes pick it up through the merged
            // row 0, which NewInputFrame fills.
            m_Input->SetJoystickPosition(2, 0, c.stick);
            m_Input->SetJoystickPosition(2, 1, c.stick);
            Frame();
            EXPECT_NEAR(m_Input->GetAxes()[9].value, c.horizontal, 1e-5);
            // The default joystick "Vertical" is inverted.
            EXPECT_NEAR(m_Input->GetAxes()[10].value, -c.horizontal, 1e-5);
            // The raw value skips the dead zone and the clamp but keeps the inversion: a stick at
            // 2.0 gives -2.0 here while the value is -1.
            EXPECT_FLOAT_EQ(m_Input->GetAxes()[10].rawValue, -c.stick);
        }
    }

    TEST_F(InputManagerFixture, MergedJoystickRowTakesTheLargestMagnitude)
    {
        m_Input->SetJoystickPosition(1, 3, 0.4f);
        m_Input->SetJoystickPosition(5, 3, -0.7f);
        m_Input->SetJoystickPosition(16, 3, 0.7f); // equal magnitude: the earlier row stays
        m_Input->SetJoystickPosition(17, 3, 1.0f); // out of range: ignored
        // Axis 28 is one past the last column; let through, it would land in the first column of
        // the next row.
        m_Input->SetJoystickPosition(1, 28, 1.0f);
        Frame();
        EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(0, 3), -0.7f);
        EXPECT_EQ(m_Input->GetJoystickPosition(17, 3), 0.0f);
        // Row 0 has to be worked out afresh each frame. With joystick 5 back at 0, joystick 16
        // (0.7) beats joystick 1 (0.4); a maximum carried over from the last frame would still
        // read -0.7.
        m_Input->SetJoystickPosition(5, 3, 0.0f);
        Frame();
        EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(0, 3), 0.7f);
        // A reset empties every row; a row written after it is merged again.
        m_Input->ResetInputAxes();
        Frame();
        EXPECT_EQ(m_Input->GetJoystickPosition(0, 3), 0.0f);
        EXPECT_EQ(m_Input->GetJoystickPosition(16, 3), 0.0f);
        // Column 27 is the last one, so this checks the end of the row as well as the return of a
        // row to the merge after a reset.
        m_Input->SetJoystickPosition(9, 27, -0.25f);
        Frame();
        EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(0, 27), -0.25f);
        EXPECT_EQ(m_Input->GetJoystickPosition(0, 3), 0.0f);
    }

    // With no key held, a key axis at rest is not updated: what every axis is left with, down to
    // the sign of each zero, must be what the full update leaves.
    TEST_F(InputManagerFixture, AxesEndTheFrameAsTheFullUpdateLeavesThemWithOrWithoutAKeyHeld)
    {
        const int32_t left = StringToKey("a"), right = StringToKey("d"), space = StringToKey("space");
        struct Case
        {
            const char* what;
            int32_t type;
            float value;
            float rawValue;
            bool invert;
            float gravity;
            // Key code held during the update; 0 means no key, which is when an axis at rest may
            // be skipped.
            int32_t held;
        };
        const Case cases[] = {
            {"at rest", InputAxis::kKeyOrButton, 0.0f, 0.0f, false, 3.0f, 0},
            {"at rest, inverted", InputAxis::kKeyOrButton, 0.0f, 0.0f, true, 3.0f, 0},
            {"at minus zero", InputAxis::kKeyOrButton, -0.0f, 0.0f, false, 3.0f, 0},
            {"at minus zero, inverted", InputAxis::kKeyOrButton, -0.0f, -0.0f, true, 3.0f, 0},
            {"a raw value left from a press", InputAxis::kKeyOrButton, 0.0f, 1.0f, false, 3.0f, 0},
            {"falling back", InputAxis::kKeyOrButton, 0.5f, 1.0f, false, 3.0f, 0},
            {"falling back, inverted", InputAxis::kKeyOrButton, -0.5f, -1.0f, true, 3.0f, 0},
            {"held where it is without gravity", InputAxis::kKeyOrButton, 0.5f, 0.0f, false, 0.0f, 0},
            {"its key held", InputAxis::kKeyOrButton, 0.0f, 0.0f, false, 3.0f, right},
            {"its negative key held, inverted", InputAxis::kKeyOrButton, 0.0f, 0.0f, true, 3.0f, left},
            {"another key held", InputAxis::kKeyOrButton, 0.0f, 0.0f, true, 3.0f, space},
            {"a mouse axis", InputAxis::kMouseMovement, 0.0f, 0.0f, true, 0.0f, 0},
            {"a joystick axis", InputAxis::kJoystickAxis, 0.0f, 0.0f, true, 0.0f, 0},
        };
        // Compares bit patterns because 0.0f == -0.0f is true: an ordinary float comparison would
        // miss a changed sign of zero.
        const auto bits = [](float f)
        {
            uint32_t u = 0;
            std::memcpy(&u, &f, sizeof(u));
            return u;
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            InputAxis axis("Test");
            axis.type = c.type;
            axis.positiveButton = right;
            axis.negativeButton = left;
            axis.value = c.value;
            axis.rawValue = c.rawValue;
            axis.invert = c.invert;
            axis.gravity = c.gravity;
            axis.sensitivity = 3.0f;
            m_Input->GetAxes().clear();
            m_Input->GetAxes().push_back(axis);
            // The key has to go down before the direct Update call below, which reads the
            // manager's key state just as NewInputFrame does.
            if (c.held != 0)
                m_Input->SetKeyState(c.held, true);
            // A copy updated directly gives the expected result, while the axis in the manager
            // goes through NewInputFrame, which may skip it. Both start from the same fields, keys
            // and delta time.
            InputAxis expected = axis;
            expected.Update(*m_Input, g_DeltaTime);
            m_Input->NewInputFrame();
            const InputAxis& got = m_Input->GetAxes()[0];
            EXPECT_EQ(bits(got.value), bits(expected.value)) << got.value << " against " << expected.value;
            EXPECT_EQ(bits(got.rawValue), bits(expected.rawValue)) << got.rawValue << " against " << expected.rawValue;
            // Released before EndFrame so that the release's own flags are cleared along with the
            // press, and the next case starts with no key held.
            if (c.held != 0)
                m_Input->SetKeyState(c.held, false);
            m_Input->EndFrame();
            // Only meaningful after EndFrame: a key that went down this frame counts as held even
            // once it is released.
            EXPECT_FALSE(m_Input->AnyKeyHeld());
        }
    }

    TEST_F(InputManagerFixture, GetAxisCombinesAxesOfOneName)
    {
        m_Input->GetAxes()[0].value = 0.3f;
        m_Input->SetJoystickPosition(0, 0, 0.0f);
        // Chosen to come out at -0.6 after the dead zone: the stick is at -0.676, and (0.676 -
        // 0.19) / 0.81 = 0.6. The keyboard axis falls from 0.3 to 0.25, so the joystick wins on
        // magnitude and its sign is kept.
        m_Input->SetJoystickPosition(1, 0, -0.6f * (1 - 0.19f) - 0.19f);
        m_Input->NewInputFrame(); // keyboard axis decays a bit by gravity
        EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.6f, 1e-5);
        EXPECT_EQ(m_Input->GetAxis("No such axis"), 0.0f);
        EXPECT_FALSE(m_Input->GetButton("No such axis"));
    }

    // A press and release between two frames must not be lost to code that polls once a frame, so
    // GetKey stays true until EndFrame although the key is already up. The button queries follow
    // the key flags, not the axis values: they answer here without a NewInputFrame.
    TEST_F(InputManagerFixture, KeyPressedAndReleasedWithinOneFrame)
    {
        const int32_t space = StringToKey("space");
        m_Input->SetKeyState(space, true);
        m_Input->SetKeyState(space, false);
        EXPECT_TRUE(m_Input->GetKey(space));
        EXPECT_TRUE(m_Input->GetKeyDown(space));
        EXPECT_TRUE(m_Input->GetKeyUp(space));
        EXPECT_TRUE(m_Input->GetButton("Jump"));
        EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
        EXPECT_TRUE(m_Input->GetButtonUp("Jump"));
        EXPECT_TRUE(m_Input->GetButtonDown("Submit")); // alt positive of the second "Submit"
        m_Input->EndFrame();
        EXPECT_FALSE(m_Input->GetKey(space));
        EXPECT_FALSE(m_Input->GetKeyDown(space));
        EXPECT_FALSE(m_Input->GetKeyUp(space));
        // A key already held does not go down again.
        m_Input->SetKeyState(space, true);
        // EndFrame clears the went-down flag but leaves the key held, so the repeated
        // SetKeyState(true) that follows has no change to report.
        m_Input->EndFrame();
        m_Input->SetKeyState(space, true);
        EXPECT_FALSE(m_Input->GetKeyDown(space));
    }

    // Wheel turns between frames sum into the next frame's scroll delta, survive a touch that moves
    // the simulated mouse in that frame, and are gone after the frame.
    TEST_F(InputManagerFixture, WheelTurnsScrollTheNextFrameOnly)
    {
        m_Input->AddScrollDelta(0, 1);
        m_Input->AddScrollDelta(0.5f, 1);
        EXPECT_EQ(m_Input->GetScrollDelta()[1], 0.0f) << "not before the frame";
        m_Input->NewInputFrame();
        EXPECT_FLOAT_EQ(m_Input->GetScrollDelta()[0], 0.5f);
        EXPECT_FLOAT_EQ(m_Input->GetScrollDelta()[1], 2.0f);
        // The axis reads the vertical scroll only: (1 + 1) * sensitivity 0.1 = 0.2; the horizontal
        // 0.5 plays no part.
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.2f);
        Touch t{};
        t.position[0] = 10;
        t.position[1] = 20;
        t.tapCount = 1;
        g_Touches = {t};
        g_ActiveTouches = 1;
        // Moves the mouse to the touch at (10, 20) after the turns were taken in; moving the
        // pointer must not zero the frame's scroll.
        m_Input->SimulateMouseWithTouches(0);
        EXPECT_FLOAT_EQ(m_Input->GetScrollDelta()[1], 2.0f);
        m_Input->EndFrame();
        m_Input->NewInputFrame();
        EXPECT_EQ(m_Input->GetScrollDelta()[1], 0.0f);
        EXPECT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.0f);
        g_Touches.clear();
        g_ActiveTouches = 0;
    }

    // Mouse axes are the movement times a sensitivity of 0.1, with no delta time: 4 gives 0.4. A
    // scroll delta set directly counts too, provided it is set before NewInputFrame.
    TEST_F(InputManagerFixture, MouseAxesAndResetInputAxes)
    {
        m_Input->SetMouseDelta(4, -2);
        m_Input->SetScrollDelta(1, 3);
        m_Input->NewInputFrame();
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 0.4f);
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse Y"), -0.2f);
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.3f);
        EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Mouse X"), 0.4f); // non-key axes read value
        m_Input->SetKeyState(kRight, true);
        // Clears the key as well, although it was never released, and zeroes the axis values at
        // once without waiting for the next frame.
        m_Input->ResetInputAxes();
        EXPECT_EQ(m_Input->GetAxis("Mouse X"), 0.0f);
        EXPECT_FALSE(m_Input->GetKey(kRight));
        EXPECT_EQ(m_Input->GetMouseDelta()[0], 0.0f);
    }

    // Plays a gesture in three calls: two fingers land, one lifts, the other drags. The number of
    // active fingers decides which mouse buttons are held, and the pointer sits at the mean of the
    // touches: ((100 + 300) / 2, (200 + 400) / 2) = (200, 300).
    TEST_F(InputManagerFixture, TwoFingersDriveMouseButtonsAndGuiEvents)
    {
        InputEventQueue& q = GetInputEventQueue();
        Touch a;
        a.fingerId = 0;
        a.position[0] = 100;
        a.position[1] = 200;
        a.tapCount = 1;
        Touch b = a;
        b.fingerId = 1;
        b.position[0] = 300;
        b.position[1] = 400;
        b.tapCount = 2;
        g_Touches = {a, b};
        g_ActiveTouches = 2;
        m_Input->SimulateMouseWithTouches(0);
        EXPECT_TRUE(m_Input->GetKey(323));
        EXPECT_TRUE(m_Input->GetKey(324));
        EXPECT_FALSE(m_Input->GetKey(325));
        EXPECT_FLOAT_EQ(m_Input->GetMousePosition()[0], 200);
        EXPECT_FLOAT_EQ(m_Input->GetMousePosition()[1], 300);
        // A move (from the initial (0,0)) then button 0 and 1 down.
        ASSERT_EQ(q.Count(), 3);
        EXPECT_EQ(q.At(0).type, InputEvent::kMouseMove);
        EXPECT_EQ(q.At(1).type, InputEvent::kMouseDown);
        EXPECT_EQ(q.At(1).button, 0);
        EXPECT_EQ(q.At(2).type, InputEvent::kMouseDown);
        EXPECT_EQ(q.At(2).button, 1);
        EXPECT_FLOAT_EQ(q.At(1).mousePosition[1], 750 - 300); // GUI origin top left
        // This is button 0's event, yet it carries the second finger's tap count of 2, not the
        // first finger's 1.
        EXPECT_EQ(q.At(1).clickCount, 2);
        q.Clear();
        // Needed before the lift: button 1 went down in this frame, and without EndFrame
        // GetKey(324) would go on reading true after the release.
        m_Input->EndFrame();

        // One finger lifts: button 1 goes up, a mouse up for it and the far-away mouse up.
        a.phase = kTouchPhaseStationary;
        b.phase = kTouchPhaseEnded;
        // The ended finger stays in the list, so the mean is still (200, 300). That is why the two
        // events expected below are both mouse ups, with no drag before them.
        g_Touches = {a, b};
        g_ActiveTouches = 1;
        m_Input->SimulateMouseWithTouches(0);
        EXPECT_TRUE(m_Input->GetKey(323));
        EXPECT_FALSE(m_Input->GetKey(324));
        EXPECT_TRUE(m_Input->GetKeyUp(324));
        ASSERT_EQ(q.Count(), 2);
        EXPECT_EQ(q.At(0).type, InputEvent::kMouseUp);
        EXPECT_EQ(q.At(0).button, 1);
        EXPECT_EQ(q.At(1).type, InputEvent::kMouseUp);
        // The largest finite float, a position outside any GUI element.
        EXPECT_EQ(q.At(1).mousePosition[0], 3.4028235e38f);
        q.Clear();

        // The remaining finger drags.
        a.position[0] = 150;
        g_Touches = {a};
        // Button 0 is still held from the first call, so the movement is reported as a drag and
        // not as a plain move.
        m_Input->SimulateMouseWithTouches(0);
        ASSERT_EQ(q.Count(), 1);
        EXPECT_EQ(q.At(0).type, InputEvent::kMouseDrag);
        EXPECT_EQ(q.At(0).button, 0);
        // From the two fingers' middle (200, 300) to (150, 200): 100 down the screen, and the
        // GUI event's movement counts down the screen as its position does.
        EXPECT_FLOAT_EQ(q.At(0).mousePosition[1], 750 - 200);
        EXPECT_FLOAT_EQ(q.At(0).delta[0], -50);
        EXPECT_FLOAT_EQ(q.At(0).delta[1], 100);
    }

    TEST_F(InputManagerFixture, QuitRequests)
    {
        EXPECT_FALSE(m_Input->ShouldQuit());
        // Only records the request and its code for the host to poll; nothing exits here.
        m_Input->QuitApplication(3);
        EXPECT_TRUE(m_Input->ShouldQuit());
        EXPECT_TRUE(m_Input->ShouldExit());
        EXPECT_EQ(m_Input->GetExitCode(), 3);
    }

    // Buttons are stored by key name and turned back into codes on reading, so a code survives
    // only if the name table knows it.
    TEST_F(InputManagerFixture, AxesRoundTripThroughTheirSerializedFormWithKeyNames)
    {
        dynamic_array<InputAxis>& axes = m_Input->GetAxes();
        axes.resize(2);
        axes[0].SetName("Paint");
        axes[0].positiveButton = StringToKey("joystick 3 button 4");
        axes[0].negativeButton = 0;
        axes[0].altPositiveButton = 297; // a code without a name is written as "" and read as 0
        axes[0].sensitivity = 2.5f;
        axes[0].snap = true;
        axes[0].type = InputAxis::kJoystickAxis;
        axes[0].axis = 5;
        axes[0].joyNum = 3;
        axes[1].SetName("Erase");
        axes[1].invert = true;
        axes[1].snap = false;

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*m_Input, bytes, kReadWriteFromSerializedFile);
        InputManager* copy = Object::Produce<InputManager>();
        ReadObjectFromVector(*copy, bytes, kReadWriteFromSerializedFile);
        dynamic_array<InputAxis>& read = copy->GetAxes();
        // The copy started with the 18 default axes, so reading has to replace the array and not
        // add to it.
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].GetName(), "Paint");
        // The hash is a field of its own, so a read that fills in the name has to bring the hash
        // into step with it.
        EXPECT_EQ(read[0].GetNameHash(), InputAxisNameHash("Paint", 5));
        // Joystick 3 button 4: two blocks of 20 past joystick 1's first code 350, plus 4, which is
        // 394.
        EXPECT_EQ(read[0].positiveButton, 350 + 2 * 20 + 4);
        EXPECT_EQ(read[0].altPositiveButton, 0);
        EXPECT_FLOAT_EQ(read[0].sensitivity, 2.5f);
        EXPECT_TRUE(read[0].snap);
        EXPECT_EQ(read[0].type, InputAxis::kJoystickAxis);
        EXPECT_EQ(read[0].axis, 5);
        EXPECT_EQ(read[0].joyNum, 3);
        EXPECT_TRUE(read[1].invert);
        EXPECT_FALSE(read[1].snap);
        Object::DestroyAndFree(copy);
    }

} // namespace
