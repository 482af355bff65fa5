#include "Runtime/Player/EngineSplashScreen.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    // The sequence only compares logos; it never reads them.
    Sprite* FakeSprite(uintptr_t n)
    {
        // Distinct non-zero numbers give distinct non-null pointers: 1 becomes address 64 and 9
        // becomes 576. Zero would give null, which stands for an entry that does not resolve. The
        // result must never be dereferenced.
        return reinterpret_cast<Sprite*>(n * 64);
    }

    // Kept at file level because the callback is a plain function that receives only the state and
    // has nowhere else to store it. It keeps its contents between tests.
    std::vector<int32_t> s_States;
    void RecordState(int32_t state)
    {
        s_States.push_back(state);
    }

    // Everything not set here keeps its default, so the style is light logos on dark unless a test
    // changes it afterwards.
    SplashSettings Logos(std::vector<SplashLogoEntry> logos, bool showEngineLogo = false)
    {
        SplashSettings s;
        s.show = true;
        s.showEngineLogo = showEngineLogo;
        s.logos = std::move(logos);
        return s;
    }

    // One step of a timeline: advance to `time`, then the state, logo and phase expected.
    struct Step
    {
        // Absolute time on the same clock as the value given to Begin, not a delta from the
        // previous step.
        double time;
        SplashState state;
        // Runs one past the last logo once the fade begins, so two logos give 2 there.
        int logoIndex;
        float phaseDuration;
    };

    // Steps must be in rising time order, because the one sequence carries its state from each
    // step to the next. The checks do not abort, so a wrong step is reported with its time and the
    // walk goes on.
    void Walk(SplashSequence& sequence, const std::vector<Step>& steps)
    {
        for (const Step& step : steps)
        {
            sequence.Advance(step.time);
            EXPECT_EQ(step.state, sequence.GetState()) << "at " << step.time;
            EXPECT_EQ(step.logoIndex, sequence.GetLogoIndex()) << "at " << step.time;
            EXPECT_FLOAT_EQ(step.phaseDuration, sequence.GetPhaseDuration()) << "at " << step.time;
        }
    }

    // Player settings with the splash on and a VR device that answers whether it shows a
    // splash of its own, both put back (and the splash reset) when the scope ends.
    struct OwnSplashDevice : IVRDevice
    {
        // The old settings are read in the initialiser list, before the body replaces them in the
        // context. The reset comes last, so the sequence starts afresh with both the new settings
        // and the device in place.
        OwnSplashDevice()
            : previousSettings(GetManagerFromContext(kPlayerSettings)), settings(Object::Produce<PlayerSettings>())
        {
            settings->m_ShowKolviSplashScreen = true;
            SetManagerInContext(kPlayerSettings, settings);
            device.Set(this);
            ResetSplashScreen();
        }
        // Runs in a fixed order: the splash is reset while its settings and device still exist,
        // and the context gets its old settings back before the temporary ones are destroyed, so
        // it never points at a freed object.
        ~OwnSplashDevice() override
        {
            ResetSplashScreen();
            device.Set(nullptr);
            SetManagerInContext(kPlayerSettings, previousSettings);
            Object::DestroyAndFree(settings);
        }
        // A copy would restore the context and destroy the same settings a second time, and the
        // registered device pointer would still name the original.
        OwnSplashDevice(const OwnSplashDevice&) = delete;
        OwnSplashDevice& operator=(const OwnSplashDevice&) = delete;
        bool GetActive() const override { return true; }
        bool GetShowsOwnSplashScreen() const override { return showsSplash; }

        bool showsSplash = true;
        // Only borrowed: it is put back at the end and not destroyed here, unlike the settings
        // below, which this object creates and frees.
        Object* previousSettings;
        PlayerSettings* settings;
        ScopedXRDevice device;
    };
} // namespace

TEST(SplashSequence, LogosLastAtLeastTwoSecondsThenTheBackgroundFadesForHalfASecond)
{
    SplashSequence sequence;
    sequence.SetNotifies(false);
    Sprite* first = FakeSprite(1);
    Sprite* second = FakeSprite(2);
    // The first logo asks for 1 s but is held to the 2 s minimum, so the total is 2 + 3 = 5. From
    // a start at 10 the second logo is due at 12, the fade at 15 and the end at 15.5. A phase is
    // over at exactly its end time, hence the pairs such as 11.99 and 12.0.
    sequence.Begin(Logos({{first, 1.0f}, {second, 3.0f}}), FakeSprite(9), 10.0);
    EXPECT_FLOAT_EQ(5.0f, sequence.GetTotalDuration());
    EXPECT_EQ(first, sequence.GetCurrentLogo());
    EXPECT_FALSE(sequence.HasExtraEngineLogo());
    Walk(sequence, {{11.99, SplashState::kShowingLogos, 0, 2.0f},
                    {12.0, SplashState::kShowingLogos, 1, 3.0f},
                    {14.99, SplashState::kShowingLogos, 1, 3.0f},
                    {15.0, SplashState::kFadingOut, 2, 0.5f},
                    {15.49, SplashState::kFadingOut, 2, 0.5f},
                    {15.5, SplashState::kFinished, 2, 0.5f},
                    {99.0, SplashState::kFinished, 2, 0.5f}});
    // No logo is left selected after the last one, while the splash start still holds the time
    // given to Begin.
    EXPECT_EQ(nullptr, sequence.GetCurrentLogo());
    EXPECT_DOUBLE_EQ(10.0, sequence.GetSplashStart());
}

TEST(SplashSequence, TheEngineLogoStandsInForAnEmptyListOrJoinsEachLogo)
{
    Sprite* engine = FakeSprite(9);
    Sprite* user = FakeSprite(1);
    struct Case
    {
        const char* name;
        std::vector<SplashLogoEntry> logos;
        bool showEngineLogo;
        SplashLogoStyle style;
        Sprite* current;
        bool extra;
        float phase;
        // The dark style turns only the engine's logo black; a user's logo keeps white, which
        // leaves its own colours unchanged.
        ColorRGBAf color;
    } cases[] = {
        {"no logos, engine logo on, light style",
         {},
         true,
         SplashLogoStyle::kLightOnDark,
         engine,
         false,
         2.0f,
         ColorRGBAf(1, 1, 1, 1)},
        {"no logos, engine logo on, dark style",
         {},
         true,
         SplashLogoStyle::kDarkOnLight,
         engine,
         false,
         2.0f,
         ColorRGBAf(0, 0, 0, 1)},
        {"no logos, engine logo off",
         {},
         false,
         SplashLogoStyle::kLightOnDark,
         nullptr,
         false,
         0.0f,
         ColorRGBAf(1, 1, 1, 1)},
        {"a user logo with the engine's under it",
         {{user, 4.0f}},
         true,
         SplashLogoStyle::kDarkOnLight,
         user,
         true,
         4.0f,
         ColorRGBAf(1, 1, 1, 1)},
        {"the engine logo listed: not drawn twice",
         {{engine, 1.0f}},
         true,
         SplashLogoStyle::kDarkOnLight,
         engine,
         false,
         2.0f,
         ColorRGBAf(0, 0, 0, 1)},
        {"a user logo, engine logo off",
         {{user, 2.5f}},
         false,
         SplashLogoStyle::kLightOnDark,
         user,
         false,
         2.5f,
         ColorRGBAf(1, 1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplashSettings settings = Logos(c.logos, c.showEngineLogo);
        settings.logoStyle = c.style;
        SplashSequence sequence;
        sequence.SetNotifies(false);
        sequence.Begin(settings, engine, 0.0);
        EXPECT_EQ(c.current, sequence.GetCurrentLogo());
        EXPECT_EQ(c.extra, sequence.HasExtraEngineLogo());
        EXPECT_FLOAT_EQ(c.phase, sequence.GetPhaseDuration());
        // The total never drops below 2 s here: a listed 1 s logo counts as 2 and a 4 s logo as 4.
        // An empty list also gives 2, even with the engine logo off, where the phase itself lasts
        // 0 s.
        EXPECT_FLOAT_EQ(std::max(2.0f, c.logos.empty() ? 0.0f : std::max(2.0f, c.logos[0].duration)),
                        sequence.GetTotalDuration());
        EXPECT_EQ(c.color, sequence.GetCurrentLogoColor());
    }
}

TEST(SplashSequence, WithoutTheEngineLogoOnlyTheBackgroundShowsAndTheFadeComesAtOnce)
{
    SplashSequence sequence;
    sequence.SetNotifies(false);
    // The null engine logo outweighs both the listed logo and the flag. The phase length stays 0,
    // so the very first Advance, at the starting time itself, already begins the fade.
    sequence.Begin(Logos({{FakeSprite(1), 3.0f}}, true), nullptr, 5.0);
    EXPECT_EQ(nullptr, sequence.GetCurrentLogo());
    EXPECT_FLOAT_EQ(0.0f, sequence.GetTotalDuration());
    Walk(sequence, {{5.0, SplashState::kFadingOut, 1, 0.5f}, {5.5, SplashState::kFinished, 1, 0.5f}});
}

TEST(SplashSequence, TimePausedDoesNotCount)
{
    SplashSequence sequence;
    sequence.SetNotifies(false);
    sequence.Begin(Logos({{FakeSprite(1), 2.0f}}), FakeSprite(9), 0.0);
    // The pause lasts from 1.0 to 2.0, so the phase start moves from 0 to 1 and the 2 s logo ends
    // at 3. Had the second pause call replaced the first start, the shift would be only 0.5. The
    // Advance at 2.5 lies beyond the unpaused end of 2.0, so only the pause can be holding the
    // logo there.
    sequence.SetPaused(true, 1.0);
    sequence.Advance(2.5); // paused: nothing moves
    EXPECT_EQ(SplashState::kShowingLogos, sequence.GetState());
    sequence.SetPaused(true, 1.5); // a second pause call keeps the first start
    sequence.SetPaused(false, 2.0);
    EXPECT_DOUBLE_EQ(1.0, sequence.GetPhaseStart());
    // Only the phase start moves on resuming; the splash start stays where Begin put it.
    EXPECT_DOUBLE_EQ(0.0, sequence.GetSplashStart());
    Walk(sequence, {{2.99, SplashState::kShowingLogos, 0, 2.0f}, {3.0, SplashState::kFadingOut, 1, 0.5f}});
}

TEST(SplashSequence, EveryStateChangeReachesTheCallbacksOnce)
{
    s_States.clear();
    GlobalCallbacks::Get().splashStateChanged.Register(&RecordState);
    {
        SplashSequence sequence;
        sequence.Begin(Logos({{FakeSprite(1), 2.0f}}), FakeSprite(9), 0.0);
        // Quarter-second steps are exact in binary, so the fade starts at 2.0 and the end comes at
        // 2.5 without rounding. The later steps, and the explicit finish after the loop, repeat a
        // state already reached and must add no entry.
        for (double t = 0.0; t < 4.0; t += 0.25)
            sequence.Advance(t);
        sequence.SetState(SplashState::kFinished);
    }
    // The callback list outlives the test, so a function left registered would go on recording the
    // states of later tests.
    GlobalCallbacks::Get().splashStateChanged.Unregister(&RecordState);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), s_States);
}

TEST(SplashScreen, WithoutTheSplashSwitchedOnTheFirstQueryFinishesIt)
{
    ResetSplashScreen();
    EXPECT_FALSE(IsSplashScreenShown());
    EXPECT_FALSE(IsSplashScreenPastLogos());
    // This query changes state: it ends the unstarted sequence. That is why the same past-logos
    // question is answered false before it and true after it.
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_TRUE(IsSplashScreenPastLogos());
    EXPECT_EQ(SplashState::kFinished, GetSplashState());
    ResetSplashScreen();
    EXPECT_EQ(SplashState::kNotStarted, GetSplashState());
}

TEST(SplashDrawing, BackgroundColours)
{
    struct Case
    {
        ColorRGBAf setting;
        float opacity;
        SplashLogoStyle style;
        bool texture;
        bool linear;
        // In the half-opacity row m = 1 and f = 0.5, halved to 0.25, so red becomes 0.75 while the
        // zero channels stay 0. In the linear row 0.04 lies just under the sRGB curve's 0.04045
        // threshold, so it takes the straight segment while 0.5 takes the power curve.
        ColorRGBAf expected;
    } cases[] = {
        // Light logos darken a light background: m = 0.9, f = 1 - 0.5 / 0.9.
        {{0.9f, 0.9f, 0.9f, 0.3f}, 1.0f, SplashLogoStyle::kLightOnDark, false, false, {0.5f, 0.5f, 0.5f, 1.0f}},
        // ... a dark one stays.
        {{0.2f, 0.4f, 0.3f, 1.0f}, 1.0f, SplashLogoStyle::kLightOnDark, false, false, {0.2f, 0.4f, 0.3f, 1.0f}},
        // Dark logos lighten a dark background: m = 0.1, f = 1 - 0.5 / 0.9.
        {{0.1f, 0.1f, 0.1f, 1.0f}, 1.0f, SplashLogoStyle::kDarkOnLight, false, false, {0.5f, 0.5f, 0.5f, 1.0f}},
        {{0.1f, 0.1f, 0.1f, 1.0f}, 0.0f, SplashLogoStyle::kDarkOnLight, false, false, {0.1f, 0.1f, 0.1f, 1.0f}},
        // Half the opacity darkens half as much.
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0.5f, SplashLogoStyle::kLightOnDark, false, false, {0.75f, 0.0f, 0.0f, 1.0f}},
        // A texture is drawn untinted.
        {{0.9f, 0.1f, 0.1f, 1.0f}, 1.0f, SplashLogoStyle::kLightOnDark, true, false, {1.0f, 1.0f, 1.0f, 1.0f}},
        // Linear colour space: 0.5 -> 0.2140, 0.04 -> 0.04 / 12.92, 1 stays.
        {{0.5f, 0.04f, 1.0f, 1.0f},
         0.0f,
         SplashLogoStyle::kLightOnDark,
         false,
         true,
         {0.21404f, 0.0030960f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        const ColorRGBAf got = splash::BackgroundColor(c.setting, c.opacity, c.style, c.texture, c.linear);
        EXPECT_NEAR(c.expected.r, got.r, 1e-4f);
        EXPECT_NEAR(c.expected.g, got.g, 1e-4f);
        EXPECT_NEAR(c.expected.b, got.b, 1e-4f);
        // The alpha is compared with 1 in every row, including the first, whose setting has 0.3:
        // the background's own alpha is not carried over.
        EXPECT_FLOAT_EQ(c.expected.a, got.a);
    }
    EXPECT_NEAR(4.5948f, GammaToLinearSpace(2.0f), 1e-3f); // above 1: the 2.2 power
}

TEST(SplashDrawing, LogoAndBackgroundFades)
{
    struct Case
    {
        // An offset in seconds, from the logo's start in the first table and from the start of the
        // fade in the second. The logo shows from 10 to 12, so offset 0.4 is halfway through the
        // 0.8 s fade-in and 1.6 halfway through the fade-out.
        double now;
        float alpha;
    } logo[] = {{0.0, 0.0f}, {0.4, 0.5f}, {0.8, 1.0f}, {1.0, 1.0f}, {1.2, 1.0f}, {1.6, 0.5f}, {2.0, 0.0f}, {2.5, 0.0f}};
    for (const Case& c : logo)
        EXPECT_NEAR(c.alpha, splash::LogoAlpha(10.0 + c.now, 10.0, 12.0), 1e-5f) << c.now;
    // At 0.125 s the fade is a quarter done: smoothstep gives 3 * 0.0625 - 2 * 0.015625 = 0.15625,
    // leaving 0.84375. The 0.9 entry lies past the end and must stay at 0 instead of following the
    // cubic further.
    Case fade[] = {{0.0, 1.0f}, {0.125, 0.84375f}, {0.25, 0.5f}, {0.5, 0.0f}, {0.9, 0.0f}};
    for (const Case& c : fade)
        EXPECT_NEAR(c.alpha, splash::FadeOutFactor(c.now), 1e-5f) << c.now;
}

TEST(SplashDrawing, BackgroundCropAndZoomAndLogoLayout)
{
    struct Case
    {
        float width, height, aspect, zoom;
        double total, elapsed;
        // The crop is centred: a 2:1 screen over a square picture keeps 1 / 2 = 0.5 of the height
        // and starts at (1 - 0.5) / 2 = 0.25. With zoom 0 the elapsed time has no effect, as the
        // row at 3 s shows.
        Rectf expected;
    } cases[] = {
        // Wider than the picture: the rectangle keeps its width, its height shrinks.
        {200, 100, 1.0f, 0.0f, 5.0, 0.0, {0.0f, 0.25f, 1.0f, 0.5f}},
        // Narrower: the height stays, the width shrinks.
        {100, 200, 1.0f, 0.0f, 5.0, 0.0, {0.25f, 0.0f, 0.5f, 1.0f}},
        // The picture's own aspect: nothing cut.
        {200, 100, 2.0f, 0.0f, 5.0, 3.0, {0.0f, 0.0f, 1.0f, 1.0f}},
        // Zoom 1 over 5 seconds: full at the start, 1 / 1.25 at the end.
        {200, 100, 2.0f, 1.0f, 5.0, 0.0, {0.0f, 0.0f, 1.0f, 1.0f}},
        {200, 100, 2.0f, 1.0f, 5.0, 5.0, {0.1f, 0.1f, 0.8f, 0.8f}},
    };
    for (const Case& c : cases)
    {
        const Rectf got =
            splash::BackgroundUvs(Rectf(0, 0, 1, 1), c.aspect, c.width, c.height, c.zoom, c.total, c.elapsed);
        EXPECT_NEAR(c.expected.x, got.x, 1e-5f);
        EXPECT_NEAR(c.expected.y, got.y, 1e-5f);
        EXPECT_NEAR(c.expected.width, got.width, 1e-5f);
        EXPECT_NEAR(c.expected.height, got.height, 1e-5f);
    }
    // The short side is kept whole and the long side loses 40 at each end, 480 - 80 = 400, in
    // either orientation.
    EXPECT_EQ(Rectf(0, 40, 320, 400), splash::LogoArea(320, 480));
    EXPECT_EQ(Rectf(40, 0, 400, 320), splash::LogoArea(480, 320));
    // A 2 x 1 logo in a 100 x 100 box at 0.8: 80 x 40, centred or on the bottom.
    EXPECT_EQ(Rectf(10, 30, 80, 40), splash::FitInto(Rectf(0, 0, 100, 100), 2, 1, 0.8f, false));
    // The limiting ratio is min(100 / 2, 100 / 1) = 50, times 0.8 is 40, giving 80 x 40. Aligning
    // to the bottom changes only y, from 30 to 0, so y counts upwards from the box's bottom edge.
    EXPECT_EQ(Rectf(10, 0, 80, 40), splash::FitInto(Rectf(0, 0, 100, 100), 2, 1, 0.8f, true));
    // A logo without width must yield an empty box, not the infinity or NaN that dividing by its
    // size would produce.
    EXPECT_EQ(0.0f, splash::FitInto(Rectf(0, 0, 100, 100), 0, 1, 0.8f, false).width);
}

TEST_F(TextureTest, AVRDeviceWithASplashOfItsOwnFinishesTheSplashUndrawn)
{
    OwnSplashDevice vr;
    s_States.clear();
    GlobalCallbacks::Get().splashStateChanged.Register(&RecordState);
    // Discards whatever was recorded during the set-up, so the counts below cover the splash's own
    // drawing alone.
    device->ClearLog();

    DrawSplashScreen();
    EXPECT_EQ(SplashState::kFinished, GetSplashState());
    // The state goes straight from not started to finished, so listeners never hear of logos or a
    // fade.
    EXPECT_EQ((std::vector<int32_t>{3}), s_States);
    EXPECT_EQ(0, CountRecorded("Clear"));
    EXPECT_EQ(0, CountRecorded("Draw"));

    // A device that leaves the splash to the engine changes nothing: the sequence starts (and,
    // without logos here, goes on to its fade).
    ResetSplashScreen();
    vr.showsSplash = false;
    s_States.clear();
    DrawSplashScreen();
    // Stops the test here if nothing was recorded, since front() on an empty vector is undefined.
    ASSERT_FALSE(s_States.empty());
    EXPECT_EQ(1, s_States.front());
    EXPECT_NE(SplashState::kFinished, GetSplashState());

    GlobalCallbacks::Get().splashStateChanged.Unregister(&RecordState);
}

// A VR device's own splash draws the engine's built-in logo on its quad: the screen's splash,
// finished at once, keeps the logo while that splash is there and unloads it only after.
TEST_F(TextureTest, TheLogoStaysLoadedWhileAVRDevicesOwnSplashShowsIt)
{
    static const char* const kLogo = "KolviSplash-cube.png";
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    // The table's own entry (if the process has one) stands aside for the test's texture.
    std::vector<BuiltinResourceManager::Resource> kept;
    // The matching entries are copied before the removal below takes them out of the table. Names
    // are compared by content, because equal names need not share a pointer.
    for (const BuiltinResourceManager::Resource& r : resources.GetResources())
        if (std::string(r.name) == kLogo && r.type == TypeOf<Texture2D>())
            kept.push_back(r);
    resources.RemoveResource(TypeOf<Texture2D>(), kLogo);
    Texture2D* logo = Object::Produce<Texture2D>();
    // Taken while the texture is alive. The test expects the object to be destroyed later, so its
    // survival is checked by looking up this ID and not through the pointer.
    const int32_t logoID = logo->GetInstanceID();
    resources.AddResource(kLogo, TypeOf<Texture2D>(), 10403, logoID);

    OwnSplashDevice vr;

    // The first frame finishes the sequence; the next two run with it already over, when resources
    // would normally be freed, and must still leave the logo alone.
    for (int frame = 0; frame < 3; ++frame)
        DrawSplashScreen();
    EXPECT_EQ(SplashState::kFinished, GetSplashState());
    EXPECT_EQ(logo, FindObjectByInstanceID(logoID)) << "the logo went while the headset's splash showed it";

    // The splash is not reset here, so the sequence is still finished and the next draw has only
    // the release left to do.
    vr.showsSplash = false;
    DrawSplashScreen();
    EXPECT_EQ(nullptr, FindObjectByInstanceID(logoID)) << "the logo stayed after the headset's splash went";

    // Frees the texture only if the check above failed. After a successful unload the lookup gives
    // null, so nothing is destroyed twice.
    if (Object* left = FindObjectByInstanceID(logoID))
        Object::DestroyAndFree(left);
    resources.RemoveResource(TypeOf<Texture2D>(), kLogo);
    for (const BuiltinResourceManager::Resource& r : kept)
        resources.AddResource(r.name, r.type, r.fileID, r.instanceID);
}
