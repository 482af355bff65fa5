/*
 * Checks the screen manager's shared logic through RecordingScreenManager, a subclass that stands
 * in for the platform and logs the calls that reach it. The tests drive the public requests
 * (resolution, cursor lock, window entry, orientation) and compare the logs with the expected
 * sequence, so a superfluous platform call fails as surely as an absent one. The plain tests need
 * nothing but the manager. Those in ScreenManagerObjectsTest also need registered engine classes
 * and a graphics device, because they create an input manager and a texture.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The size is fixed at 1334 x 750 and does not follow an applied resolution, so those two
    // numbers are what an unrequested width or height must turn into in the tests below.
    class RecordingScreenManager : public ScreenManager
    {
      public:
        int GetWidth() const override { return 1334; }
        int GetHeight() const override { return 750; }
        bool SetResolutionImmediate(int width, int height, int mode, int rate) override
        {
            ++applied;
            last = {width, height, mode, rate};
            return true;
        }
        // Appends instead of keeping the last mode, so that a repeated call with the same mode
        // shows up as an extra entry.
        void ApplyCursorLock(int mode) override { locks.push_back(mode); }
        // A platform that shows and hides a real cursor.
        bool GetShowCursor() const override { return m_ShowCursor; }
        // Overwrites m_ShowCursor, the same field GetShowCursor reads. A caller that hides the
        // cursor only for a while therefore has to put the field back afterwards.
        void SetShowCursor(bool visible) override
        {
            m_ShowCursor = visible;
            shown.push_back(visible);
        }
        bool IsCursorLockDeferred() const override { return deferred; }
        // The mode field is protected and the base offers no setter for it; the full-screen test
        // needs this way in.
        void SetFullScreenMode(int mode) { m_FullScreenMode = mode; }

        int applied = 0;
        struct
        {
            int width, height, mode, rate;
        } last{};
        std::vector<int> locks;
        std::vector<bool> shown;
        bool deferred = false;
    };

    TEST(ScreenManager, PendingResolutionIsAppliedOnceWithCurrentValuesForTheUnrequested)
    {
        RecordingScreenManager screen;
        EXPECT_FALSE(screen.UpdateResolution()) << "nothing requested";
        // Only the height is requested. The width is filled from GetWidth (1334), the mode stays
        // at the unset -1 because that is also the current mode, and the rate reaches the platform
        // as 0, not as -1.
        screen.RequestResolution(-1, 540, -1, -1);
        EXPECT_TRUE(screen.UpdateResolution());
        EXPECT_EQ(1, screen.applied);
        EXPECT_EQ(1334, screen.last.width);
        EXPECT_EQ(540, screen.last.height);
        EXPECT_EQ(-1, screen.last.mode);
        EXPECT_EQ(0, screen.last.rate);
        EXPECT_FALSE(screen.UpdateResolution()) << "the request was consumed";
        EXPECT_EQ(1, screen.applied);
    }

    TEST(ScreenManager, RefreshRequestsTheCurrentResolutionAgain)
    {
        RecordingScreenManager screen;
        // With no request stored, the refresh itself must create one from the current size;
        // otherwise the following UpdateResolution would return false, as it does on a new
        // manager.
        screen.RefreshRequestedResolution();
        ASSERT_TRUE(screen.UpdateResolution()) << "a refresh with nothing pending still re-applies the size";
        EXPECT_EQ(1334, screen.last.width);
        EXPECT_EQ(750, screen.last.height);
        EXPECT_EQ(-1, screen.last.mode);
        EXPECT_EQ(0, screen.last.rate);

        // Mixes requested and unrequested values: 640, mode 1 and rate 30 must survive the
        // refresh, while the height of -1 becomes the current 750.
        screen.RequestResolution(640, -1, 1, 30);
        screen.RefreshRequestedResolution();
        ASSERT_TRUE(screen.UpdateResolution());
        EXPECT_EQ(640, screen.last.width) << "a pending request is kept";
        EXPECT_EQ(750, screen.last.height);
        EXPECT_EQ(1, screen.last.mode);
        EXPECT_EQ(30, screen.last.rate);
    }

    TEST(ScreenManager, FullScreenIsEveryModeButWindowed)
    {
        // Full screen is the range -1 to 2. The values 4 and -2 lie outside it and count as not
        // full screen just like 3, so a plain comparison with 3 would fail on these rows.
        const struct
        {
            int mode;
            bool fullScreen;
        } kCases[] = {{-1, true}, {0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {-2, false}};
        RecordingScreenManager screen;
        EXPECT_TRUE(screen.IsFullScreen()) << "the initial mode";
        for (const auto& c : kCases)
        {
            screen.SetFullScreenMode(c.mode);
            EXPECT_EQ(c.fullScreen, screen.IsFullScreen()) << c.mode;
        }
    }

    TEST(ScreenManager, CursorLockReachesThePlatformOnlyWhenTheEffectiveModeChanges)
    {
        RecordingScreenManager screen;
        const uint32_t kUnfocused = ScreenManager::kCursorLockSuppressedUnfocused;
        const uint32_t kPaused = ScreenManager::kCursorLockSuppressedPaused;
        // The suppression is set before the lock is asked for. The effective mode is then 0, equal
        // to the mode already applied, so the platform hears nothing although the requested mode
        // is stored as 1.
        screen.SetAllowLockCursor(false, kUnfocused);
        screen.SetLockCursor(1);
        EXPECT_EQ(1, screen.GetLockCursor());
        EXPECT_EQ(0, screen.GetAppliedCursorLock()) << "an unfocused application keeps the cursor free";
        EXPECT_TRUE(screen.locks.empty());

        screen.SetAllowLockCursor(true, kUnfocused);
        EXPECT_EQ(std::vector<int>({1}), screen.locks) << "regaining focus applies the lock";
        // The bits go 0x1, 0x5, 0x4. The first step takes the effective mode from 1 to 0; the next
        // two leave some bit set, so it stays 0 and no further call is made.
        screen.SetAllowLockCursor(false, kPaused);
        screen.SetAllowLockCursor(false, kUnfocused);
        screen.SetAllowLockCursor(true, kPaused);
        EXPECT_EQ(std::vector<int>({1, 0}), screen.locks) << "one unlock while any bit is set";
        // Clearing the last bit brings the lock back. The SetLockCursor that follows asks for the
        // mode already applied and must add no entry.
        screen.SetAllowLockCursor(true, kUnfocused);
        screen.SetLockCursor(1);
        EXPECT_EQ(std::vector<int>({1, 0, 1}), screen.locks);

        // A deferred lock waits; an unlock does not.
        RecordingScreenManager deferred;
        deferred.deferred = true;
        deferred.SetLockCursor(2);
        EXPECT_TRUE(deferred.locks.empty());
        deferred.SetAllowLockCursor(false, kPaused);
        EXPECT_TRUE(deferred.locks.empty()) << "nothing was applied, nothing to undo";
        // Ending the deferral does not apply anything by itself. The stored mode 2 reaches the
        // platform with the next call that re-evaluates the lock, here the one that clears the
        // pause bit.
        deferred.deferred = false;
        deferred.SetAllowLockCursor(true, kPaused);
        EXPECT_EQ(std::vector<int>({2}), deferred.locks);
    }

    TEST(ScreenManager, CursorInsideWindowRechecksVisibilityWithoutChangingIt)
    {
        RecordingScreenManager screen;
        screen.SetLockCursor(1);
        screen.SetCursorInsideWindow(true);
        EXPECT_TRUE(screen.GetCursorInsideWindow());
        EXPECT_EQ(std::vector<bool>({false}), screen.shown) << "a locked cursor is hidden";
        // The logged SetShowCursor(false) has overwritten m_ShowCursor in the subclass, so this
        // holds only if the manager restores the field after the call.
        EXPECT_TRUE(screen.GetShowCursor()) << "what was asked for is kept";
        screen.SetLockCursor(0);
        screen.SetCursorInsideWindow(false);
        EXPECT_FALSE(screen.GetCursorInsideWindow());
        EXPECT_EQ(std::vector<bool>({false, true}), screen.shown);
    }

    TEST(ScreenManager, DisplayViewportOfTheMainDisplayIsTheScreen)
    {
        RecordingScreenManager screen;
        const RectInt main = screen.GetDisplayViewport(0);
        EXPECT_EQ(RectInt(0, 0, 1334, 750), main);
        EXPECT_EQ(RectInt(0, 0, 0, 0), screen.GetDisplayViewport(1)) << "no display list on the base";
    }

    TEST(ScreenManager, AllowedSetAndDefaultOrientation)
    {
        RecordingScreenManager screen;
        // The bit is 1 shifted by orientation - 1: 0x1 is orientation 1 and 0x8 is orientation 4.
        // Orientation 5, auto rotation, fails the range check and has no bit.
        screen.SetAllowedAutorotation(0x1, true);
        screen.SetAllowedAutorotation(0x8, true);
        EXPECT_TRUE(screen.IsOrientationAllowed(1));
        EXPECT_TRUE(screen.IsOrientationAllowed(4));
        EXPECT_FALSE(screen.IsOrientationAllowed(3));
        EXPECT_FALSE(screen.IsOrientationAllowed(5));
        screen.SetAllowedAutorotation(0x1, false);
        EXPECT_FALSE(screen.IsOrientationAllowed(1));

        // The setting's numbers are not the enum's: settings 2 and 3 are landscape right (4) and
        // landscape left (3), so the last two entries are not in ascending order.
        const int kExpected[] = {1, 2, 4, 3};
        for (int setting = 0; setting < 4; ++setting)
        {
            screen.SetDefaultOrientation(setting);
            EXPECT_EQ(kExpected[setting], screen.GetRequestedOrientation());
        }
        // Setting 4 leaves the request at 3, the value from the loop's last pass.
        screen.SetDefaultOrientation(4);
        EXPECT_EQ(3, screen.GetRequestedOrientation()) << "other values change nothing";
        Rectf safe = screen.GetSafeArea();
        EXPECT_EQ(1334, safe.width);
        EXPECT_EQ(750, safe.height);
    }

    class ScreenManagerObjectsTest : public GfxDeviceTest
    {
      protected:
        void SetUp() override
        {
            // The base set-up runs first, and the classes are registered here because the tests
            // produce objects of them later.
            GfxDeviceTest::SetUp();
            RegisterObjectModelClasses();
            RegisterClass_InputManager();
            LowerResBlitTexture::RegisterClass();
        }
        void TearDown() override
        {
            // The context entry is cleared before the object is destroyed, so that the context
            // does not keep a pointer to a freed input manager.
            SetManagerInContext(kInputManager, nullptr);
            if (m_Input != nullptr)
                Object::DestroyAndFree(m_Input);
            GfxDeviceTest::TearDown();
        }
        // Created on first use, not in SetUp, so that a test can first check the behaviour without
        // an input manager.
        InputManager& Input()
        {
            if (m_Input == nullptr)
            {
                m_Input = Object::Produce<InputManager>();
                SetManagerInContext(kInputManager, m_Input);
            }
            return *m_Input;
        }
        InputManager* m_Input = nullptr;
    };

    TEST_F(ScreenManagerObjectsTest, MouseInWindowComparesTheMousePositionWithTheScreen)
    {
        // The bounds are half open: 0 is inside and 1334 or 750 is outside, while 1333.5 still
        // counts as inside because the position is not rounded up.
        const struct
        {
            float x, y;
            bool inside;
        } kCases[] = {{0, 0, true},    {1333.5f, 749.5f, true}, {1334, 0, false},
                      {0, 750, false}, {-0.5f, 10, false},      {10, -0.01f, false}};
        RecordingScreenManager screen;
        screen.ProcessMouseInWindow();
        EXPECT_FALSE(screen.GetCursorInsideWindow()) << "without an input manager nothing changes";
        for (const auto& c : kCases)
        {
            Input().SetMousePosition(c.x, c.y);
            screen.ProcessMouseInWindow();
            EXPECT_EQ(c.inside, screen.GetCursorInsideWindow()) << c.x << ", " << c.y;
        }
    }

    TEST_F(ScreenManagerObjectsTest, LowerResBlitTextureIsMadeOnceAndGoesWithTheManager)
    {
        int32_t id = 0;
        {
            RecordingScreenManager screen;
            LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
            ASSERT_NE(nullptr, texture);
            EXPECT_EQ(texture, screen.GetLowerResBlitTexture());
            EXPECT_EQ(61u, texture->GetHideFlags());
            EXPECT_TRUE(texture->GetTextureID().IsValid());
            EXPECT_EQ(kTexDim2D, texture->GetDimension());
            // The texel size is the reciprocal of the size, 1 / 100 = 0.01 for the height; a third
            // argument of -1 flips the sign of y.
            texture->SetSize(200, 100);
            EXPECT_EQ(200, texture->GetDataWidth());
            EXPECT_FLOAT_EQ(0.01f, texture->GetTexelSize().y);
            texture->SetSize(200, 100, -1.0f);
            EXPECT_FLOAT_EQ(-0.01f, texture->GetTexelSize().y);
            // The ID is kept because the pointer dangles once the manager leaves this scope;
            // looking the ID up afterwards is how the destruction is observed.
            id = texture->GetInstanceID();
        }
        EXPECT_EQ(nullptr, Object::IDToPointer(id));

        RecordingScreenManager screen;
        LowerResBlitTexture* first = screen.GetLowerResBlitTexture();
        // Destroys the texture without telling the manager. It holds an instance ID, not a
        // pointer, so its next lookup finds nothing and it makes a new texture.
        Object::DestroyAndFree(first);
        LowerResBlitTexture* second = screen.GetLowerResBlitTexture();
        ASSERT_NE(nullptr, second) << "a destroyed texture is made again";
        EXPECT_NE(id, second->GetInstanceID());
    }

} // namespace
