/*
 * Checks quality level defaults, clamping, level selection, storage and the values an applied
 * level pushes into textures, LOD groups and a VR device. A fixture gives each test a freshly
 * reset settings object that is not in the manager context; tests of code that looks the manager
 * up there install it and put the former one back. Most tests walk a table of cases, setting the
 * active index or a field and then calling the method that reacts to it. Because applying a level
 * writes process-wide state, the fixture and the tests restore what they touch.
 */
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Player/PostLevelLoadHousekeeping.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// Declared at global scope, outside the unnamed namespace below, so that the call in SetUp links
// to the external definition.
void RegisterClass_QualitySettings();

namespace
{
    // Owns one QualitySettings per test. After SetUp it holds the six default levels with index 5
    // active, and the player preferences are empty, so a level changes only when the test asks for
    // it.
    class QualitySettingsTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Both registrations come before Produce, which creates the object by its registered
            // class.
            RegisterObjectModelClasses();
            RegisterClass_QualitySettings();
            // The store is chosen before the delete, so that clearing and the later preference
            // reads work on the same store. A level left in the preferences would override the
            // index in AwakeFromLoad.
            SetPlayerPrefsStore(nullptr);
            PlayerPrefsDeleteAll();
            settings = Object::Produce<QualitySettings>();
            settings->Reset();
            // Taken before a test applies a level, since ApplySettings replaces the mode; TearDown
            // hands this value back.
            m_AnisoMode = Texture::GetAnisotropicFilteringMode();
        }
        void TearDown() override
        {
            Object::DestroyAndFree(settings);
            PlayerPrefsDeleteAll();
            // Applying a level sets the textures' process-wide limit: the other tests expect none.
            Texture::SetMasterTextureLimit(0, false);
            // And its anisotropic filtering mode, with the limits that mode sets.
            Texture::SetAnisotropicFilteringMode(m_AnisoMode, true);
        }

        // Created in SetUp and destroyed in TearDown. A test that puts it into the manager context
        // must take it out again before it ends, or the context would keep a pointer to a
        // destroyed object.
        QualitySettings* settings = nullptr;
        // The initial 1 is only a placeholder; SetUp overwrites it with the mode in force.
        int m_AnisoMode = 1;
    };

    TEST_F(QualitySettingsTest, ResetBuildsTheSixDefaultLevels)
    {
        // An assertion that stops the test, because the loop below indexes levels 0 to 5 and
        // GetLevel does not check its index.
        ASSERT_EQ(settings->GetLevelCount(), 6);
        EXPECT_EQ(settings->GetCurrentIndex(), 5);
        // The rows follow the level order, so the row number is also the level index. Floats are
        // compared exactly, which works because both sides come from the same literals without
        // arithmetic.
        const struct
        {
            const char* name;
            int pixelLights, shadowCascades, skinWeights, antiAliasing, raycastBudget;
            float shadowDistance, lodBias;
            bool softVegetation;
        } expected[6] = {
            {"Very Low", 0, 1, 1, 0, 4, 15, 0.3f, false},    {"Low", 0, 1, 2, 0, 16, 20, 0.4f, false},
            {"Medium", 1, 1, 2, 0, 64, 20, 0.7f, false},     {"High", 2, 2, 2, 0, 256, 40, 1.0f, true},
            {"Very High", 3, 2, 4, 2, 1024, 70, 1.5f, true}, {"Ultra", 4, 4, 255, 2, 4096, 150, 2.0f, true},
        };
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            const QualitySetting& level = settings->GetLevel(i);
            EXPECT_EQ(level.name, expected[i].name);
            EXPECT_EQ(level.pixelLightCount, expected[i].pixelLights);
            EXPECT_EQ(level.shadowCascades, expected[i].shadowCascades);
            EXPECT_EQ(level.skinWeights, expected[i].skinWeights);
            EXPECT_EQ(level.antiAliasing, expected[i].antiAliasing);
            EXPECT_EQ(level.particleRaycastBudget, expected[i].raycastBudget);
            EXPECT_EQ(level.shadowDistance, expected[i].shadowDistance);
            EXPECT_EQ(level.lodBias, expected[i].lodBias);
            EXPECT_EQ(level.softVegetation, expected[i].softVegetation);
            // From here on the values are the same in all six levels, so they stand outside the
            // table.
            EXPECT_EQ(level.shadowCascade2Split, 1.0f / 3.0f);
            EXPECT_EQ(level.streamingMipmapsMemoryBudget, 512.0f);
            EXPECT_TRUE(level.asyncUploadPersistentBuffer);
        }
    }

    TEST_F(QualitySettingsTest, ConsistencyCheckClampsEveryField)
    {
        // Pairs an edit that puts a field out of range with a test of the repaired value. The
        // lambdas capture nothing, which is what lets them convert to plain function pointers.
        struct Case
        {
            const char* name;
            void (*set)(QualitySetting&);
            bool (*check)(const QualitySetting&);
        };
        // Rounding differs by field. Cascades and anti-aliasing drop to the next allowed value (3
        // becomes 2, 9 cascades become 4, 1 sample becomes 0), while skin weights rise (3 becomes
        // 4, 7 becomes 255). A NaN LOD bias must end at the lower limit 0.01; every ordered
        // comparison with NaN is false, so the order of operands in a clamp decides whether it is
        // caught.
        const Case cases[] = {
            {"cascades 3", [](QualitySetting& q) { q.shadowCascades = 3; },
             [](const QualitySetting& q) { return q.shadowCascades == 2; }},
            {"cascades 9", [](QualitySetting& q) { q.shadowCascades = 9; },
             [](const QualitySetting& q) { return q.shadowCascades == 4; }},
            {"anti-aliasing 3", [](QualitySetting& q) { q.antiAliasing = 3; },
             [](const QualitySetting& q) { return q.antiAliasing == 2; }},
            {"anti-aliasing 16", [](QualitySetting& q) { q.antiAliasing = 16; },
             [](const QualitySetting& q) { return q.antiAliasing == 8; }},
            {"anti-aliasing 1", [](QualitySetting& q) { q.antiAliasing = 1; },
             [](const QualitySetting& q) { return q.antiAliasing == 0; }},
            {"skin weights 3", [](QualitySetting& q) { q.skinWeights = 3; },
             [](const QualitySetting& q) { return q.skinWeights == 4; }},
            {"skin weights 7", [](QualitySetting& q) { q.skinWeights = 7; },
             [](const QualitySetting& q) { return q.skinWeights == 255; }},
            {"negative lights and distance",
             [](QualitySetting& q)
             {
                 q.pixelLightCount = -3;
                 q.shadowDistance = -1;
             },
             [](const QualitySetting& q) { return q.pixelLightCount == 0 && q.shadowDistance == 0.0f; }},
            {"lod bias NaN", [](QualitySetting& q) { q.lodBias = std::nanf(""); },
             [](const QualitySetting& q) { return q.lodBias == 0.01f; }},
            {"texture quality 12, vsync 9",
             [](QualitySetting& q)
             {
                 q.textureQuality = 12;
                 q.vSyncCount = 9;
             },
             [](const QualitySetting& q) { return q.textureQuality == 10 && q.vSyncCount == 4; }},
            {"streaming limits",
             [](QualitySetting& q)
             {
                 q.streamingMipmapsRenderersPerFrame = 0;
                 q.streamingMipmapsMaxLevelReduction = 0;
             },
             [](const QualitySetting& q)
             { return q.streamingMipmapsRenderersPerFrame == 1 && q.streamingMipmapsMaxLevelReduction == 1; }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Starts again from the defaults, so that a value changed by the previous case cannot
            // influence this one.
            settings->Reset();
            c.set(settings->GetLevels()[2]);
            settings->CheckConsistency();
            EXPECT_TRUE(c.check(settings->GetLevel(2)));
        }
    }

    // An empty list must not survive the consistency check, as GetCurrent indexes the list without
    // a test.
    TEST_F(QualitySettingsTest, EmptyListBecomesOneHighLevel)
    {
        settings->GetLevels().clear();
        // Index 4 would lie past the end of the one-level list, so the check has to bring the
        // index back to 0 as well as add the level.
        settings->SetCurrentIndexInternal(4);
        settings->CheckConsistency();
        ASSERT_EQ(settings->GetLevelCount(), 1);
        EXPECT_EQ(settings->GetLevel(0).name, "High");
        EXPECT_EQ(settings->GetLevel(0).pixelLightCount, 2);
        EXPECT_EQ(settings->GetCurrentIndex(), 0);
    }

    TEST_F(QualitySettingsTest, PreferencePicksTheLevelClampedIntoTheList)
    {
        const struct
        {
            // With six levels the valid range is 0 to 5: a stored 9 gives 5, -2 gives 0, and 3
            // passes unchanged.
            int stored;
            int active;
        } cases[] = {{9, 5}, {-2, 0}, {3, 3}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.stored);
            PlayerPrefsSetInt("KolviGraphicsQuality", c.stored);
            settings->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(settings->GetCurrentIndex(), c.active);
        }
        // Without a preference the stored index stays.
        PlayerPrefsDeleteAll();
        // Set after the preferences are cleared; with the last case's 3 still stored, loading
        // would choose level 3 instead of keeping 2.
        settings->SetCurrentIndexInternal(2);
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(settings->GetCurrentIndex(), 2);
    }

    // The texture limit a level pushes, and the maximum LOD level that stripped levels raise
    // while the world plays.
    TEST_F(QualitySettingsTest, ApplyingALevelSetsTheTextureLimitsAnisotropyAndTheLODLevels)
    {
        // The edits come before the object is written, because reading the bytes back restores the
        // levels from them.
        settings->GetLevels()[2].textureQuality = 2;
        settings->GetLevels()[2].lodBias = 0.7f;
        settings->GetLevels()[2].maximumLODLevel = 1;
        // The stored stripped maximum is the last field of the stored form.
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*settings, bytes);
        const int32_t stripped = 3;
        // Guards the subtraction below: size is unsigned, so with fewer than four bytes the index
        // would wrap around.
        ASSERT_GE(bytes.size(), 4u);
        std::memcpy(&bytes[bytes.size() - 4], &stripped, 4);
        ReadObjectFromVector(*settings, bytes);
        // Confirms that the patched four bytes really were the stripped maximum; a field added
        // after it in the stored form would fail here.
        ASSERT_EQ(settings->GetStrippedMaximumLODLevel(), 3);

        // Creates a LOD group manager only if there is none, and remembers that, so that the end
        // of the test destroys only its own.
        const bool ownLOD = GetLODGroupManager() == nullptr;
        if (ownLOD)
            CreateLODGroupManager();
        const bool wasPlaying = IsPlaying();
        const struct
        {
            int level;
            bool playing;
            // The stripped maximum of 3 counts only while playing. Level 2 has maximum 1, so it
            // yields 1 when stopped and max(1, 3) = 3 when playing; level 5 yields 0 when stopped.
            int masterLimit, maximumLOD, anisoMode;
        } cases[] = {{2, false, 2, 1, 1}, {2, true, 2, 3, 1}, {5, false, 0, 0, 2}, {0, true, 1, 3, 0}};
        for (const auto& c : cases)
        {
            // Encodes the case in one number: 21 is level 2 while playing, 50 is level 5 while
            // stopped.
            SCOPED_TRACE(c.level * 10 + int(c.playing));
            SetIsPlaying(c.playing);
            settings->SetCurrentIndexInternal(c.level);
            settings->ApplySettings(-1, false);
            EXPECT_EQ(Texture::GetMasterTextureLimit(), c.masterLimit);
            EXPECT_EQ(GetLODGroupManager()->GetLODBias(), settings->GetLevel(c.level).lodBias);
            EXPECT_EQ(GetLODGroupManager()->GetMaximumLODLevel(), c.maximumLOD);
            EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), c.anisoMode);
        }
        SetIsPlaying(wasPlaying);
        if (ownLOD)
            DestroyLODGroupManager();
    }

    // The player applies the active level once more when its start-up scene has loaded; later
    // scene loads leave the applied values alone.
    TEST_F(QualitySettingsTest, TheLevelIsAppliedAgainWhenTheStartUpSceneHasLoadedOnly)
    {
        Object* previous = GetManagerFromContext(kQualitySettings);
        // The scene callback has no settings argument and finds the object through the context, so
        // the fixture's object must be installed there.
        SetManagerInContext(kQualitySettings, settings);
        settings->SetCurrentIndexInternal(2);
        settings->GetLevels()[2].textureQuality = 2;
        // The scene loader's housekeeping goes back to the other tests' as it was.
        ScopedService<SceneLoadHousekeepingService> housekeeping(&SceneLoadHousekeepingService::Get());
        InstallPostLevelLoadHousekeeping();
        const struct
        {
            const char* name;
            RuntimeSceneManager::LoadMode mode;
            // Level 2 carries a limit of 2, so 2 means the level was applied and 0 means the value
            // reset before the event was left alone.
            int masterLimit;
        } cases[] = {{"a single load", RuntimeSceneManager::kLoadSingle, 0},
                     {"an additive load", RuntimeSceneManager::kLoadAdditive, 0},
                     {"the start-up scene", RuntimeSceneManager::kLoadFirstScene, 2}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Texture::SetMasterTextureLimit(0, false);
            // Raises the event directly with the load mode as its argument, so no scene is needed.
            GlobalCallbacks::Get().sceneLoaded.Invoke(0, nullptr, int32_t(c.mode));
            EXPECT_EQ(Texture::GetMasterTextureLimit(), c.masterLimit);
        }
        // The callback list is process-wide; a handler left in it would also run on scene loads
        // raised by later tests.
        GlobalCallbacks::Get().sceneLoaded.Unregister(&ApplyQualityAfterStartupScene);
        SetManagerInContext(kQualitySettings, previous);
    }

    // A VR device is told when an applied level changes anti-aliasing or vertical sync (its eye
    // textures carry the sample count), and only then.
    TEST_F(QualitySettingsTest, TheVRDeviceHearsOfExpensiveChanges)
    {
        // Stands in for a headset and counts the notifications it receives.
        class CountingVR : public IVRDevice
        {
          public:
            void OnQualitySettingsChanged() override { ++notified; }
            int notified = 0;
        } vr;
        class DeviceXR : public NullXRService
        {
          public:
            explicit DeviceXR(IVRDevice& device) : m_Device(device) {}
            IVRDevice* Device() override { return &m_Device; }
            IVRDevice& m_Device;
        } xr(vr);
        // Declared after xr and vr, so it is destroyed before them and its destructor runs while
        // both still exist.
        ScopedService<XRService> xrService(&xr);
        // Levels 3 and 4 differ in anti-aliasing (0 and 2), 2 and 3 in neither.
        const struct
        {
            int previous, current;
            bool expensive;
            // One notification needs a real previous level, the expensive flag and a differing
            // setting. From 3 to 4 with the flag gives 1; without the flag, or with previous -1
            // and so nothing to compare with, it gives 0.
            int notified;
        } cases[] = {{3, 4, true, 1}, {3, 4, false, 0}, {-1, 4, true, 0}, {2, 3, true, 0}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.previous * 100 + c.current * 10 + int(c.expensive));
            vr.notified = 0;
            settings->SetCurrentIndexInternal(c.current);
            settings->ApplySettings(c.previous, c.expensive);
            EXPECT_EQ(vr.notified, c.notified);
        }
    }

    TEST_F(QualitySettingsTest, ShadowDistanceOverrideAndStoredRoundTrip)
    {
        settings->SetShadowDistance(-4);
        EXPECT_EQ(settings->GetShadowDistance(), 0.0f);
        // Lands in level 5, which is still active here. The index moves to 1 only afterwards, so
        // the copy must show 33 in level 5 and not in its active level.
        settings->SetShadowDistance(33);
        settings->GetLevels()[1].name = "Custom";
        settings->GetLevels()[1].softVegetation = true;
        settings->SetCurrentIndexInternal(1);

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*settings, bytes);
        // Not reset, so that the levels checked below have to come from the bytes.
        QualitySettings* copy = Object::Produce<QualitySettings>();
        ReadObjectFromVector(*copy, bytes);
        ASSERT_EQ(copy->GetLevelCount(), 6);
        EXPECT_EQ(copy->GetCurrentIndex(), 1);
        EXPECT_EQ(copy->GetLevel(1).name, "Custom");
        EXPECT_TRUE(copy->GetLevel(1).softVegetation);
        EXPECT_EQ(copy->GetLevel(5).shadowDistance, 33.0f);
        EXPECT_EQ(copy->GetLevel(5).shadowCascade4Split.z, 7.0f / 15.0f);
        Object::DestroyAndFree(copy);
    }

    TEST_F(QualitySettingsTest, ActiveLevelValuesReadByOtherServices)
    {
        Object* previous = GetManagerFromContext(kQualitySettings);
        // With no manager in the context the three functions must answer defaults instead of
        // following a null pointer.
        SetManagerInContext(kQualitySettings, nullptr);
        EXPECT_EQ(GetActiveQualityVSyncCount(), 0);
        EXPECT_EQ(GetActiveQualityFixedDPIFactor(), 1.0f);
        EXPECT_EQ(GetActiveQualityAntiAliasing(), 0);

        SetManagerInContext(kQualitySettings, settings);
        settings->GetLevels()[1].resolutionScalingFixedDPIFactor = 0.5f;
        const struct
        {
            int32_t index;
            int32_t vSyncCount;
            float fixedDPIFactor;
            int32_t antiAliasing;
        } cases[] = {{0, 0, 1.0f, 0},
                     {1, 0, 0.5f, 0},
                     {3, 1, 1.0f, 0},
                     {5, 1, 1.0f, 2},
                     {9, 0, 1.0f, 0} /* not a level yet: defaults */};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.index);
            // The setter stores the index unchecked, so 9 stays in place with only six levels, and
            // the functions themselves have to notice that it is out of range.
            settings->SetCurrentIndexInternal(c.index);
            EXPECT_EQ(GetActiveQualityVSyncCount(), c.vSyncCount);
            EXPECT_EQ(GetActiveQualityFixedDPIFactor(), c.fixedDPIFactor);
            EXPECT_EQ(GetActiveQualityAntiAliasing(), c.antiAliasing);
        }
        SetManagerInContext(kQualitySettings, previous);
    }

} // namespace
