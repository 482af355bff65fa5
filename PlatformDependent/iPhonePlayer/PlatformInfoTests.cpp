/*
 * Checks the shell's platform answers against a simulated device: the tests change the hostkit
 * device profile, system services, user defaults and main bundle, then read the results through
 * the Kolvi* functions and the iphone namespace. Table tests pass plain inputs to pure functions,
 * while the others depend on process-wide state. Because many answers are kept after first use, a
 * test that changes their source has to call ResetPlatformInfoCaches before it can see a new
 * value. Tests that replace global state save it first and put it back at the end, so that later
 * tests in the same process start from the same device.
 */
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"

#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"

#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/SystemServices.h"
#include "tests/support/TemporaryFolder.h"
#include "platform/hostkit/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
    // Fixture for the tests that read kept answers. It forgets them before and after each test, so
    // neither a value kept by an earlier test nor one kept here can decide a result.
    class PlatformInfoTest : public ::testing::Test
    {
      protected:
        void SetUp() override { iphone::ResetPlatformInfoCaches(); }
        void TearDown() override
        {
            // The sources are put back before the caches are cleared; the next question then
            // computes its answer from the restored state.
            hk::UserDefaults::Standard().removeObjectForKey("AppleLanguages");
            hk::SystemServices::Current().setAdvertising(false, "", false);
            iphone::ResetPlatformInfoCaches();
        }
        // Stores a one-entry application language list. It does not clear the caches, so a test
        // can use it to show that an answer already kept stays as it is.
        void SetLanguage(const char* code)
        {
            hk::UserDefaults::Standard().setValue("AppleLanguages", hk::Value::Array({hk::Value::String(code)}));
        }
    };

    // Matching covers the whole model string, not a prefix: "iPhone10,3" is 39, but one more
    // character at the end makes it an unlisted iPhone, 10001. Unlisted iPads give 10002 and
    // unlisted iPods 10003, while an unlisted AppleTV, an unrelated family or an empty string
    // gives 0. The number after the comma counts too, since "iPhone5,1" is 13 and "iPhone5,3" is
    // 17. The model with the very long number checks that digits too large for an integer still
    // end in the unlisted iPhone value.
    TEST(DeviceTables, ModelStringsMapToGenerations)
    {
        const struct
        {
            const char* model;
            int generation;
        } kCases[] = {
            {"iPhone10,3", 39},
            {"iPhone10,7", 10001},
            {"iPhone10,3x", 10001},
            {"iPad8,6", 44},
            {"iPad99,1", 10002},
            {"AppleTV5,3", 1001},
            {"Watch3,1", 0},
            {"iPhone5,3", 17},
            {"iPhone5,1", 13},
            {"iPod7,1", 33},
            {"iPod9,1", 10003},
            {"AppleTV9,9", 0},
            {"iPhone", 10001},
            {"iPhone10", 10001},
            {"iPhone10,", 10001},
            {"", 0},
            {"iPhone99999999999999999,1", 10001},
        };
        for (const auto& c : kCases)
            EXPECT_EQ(c.generation, iphone::DeviceGenerationFromModel(c.model)) << c.model;
    }

    // The last two columns must agree. Mask 30 is 2 + 4 + 8 + 16, bits 1 to 4, and mask 26 is 2 +
    // 8 + 16, the same without bit 2; in these rows 26 stands exactly where upside-down support is
    // false. A DPI of 0 is a valid answer, as for generations 5, 1001 and 0.
    TEST(DeviceTables, DPIUpsideDownAndMaskByGeneration)
    {
        const struct
        {
            int generation;
            float dpi;
            bool upsideDown;
            int mask;
        } kCases[] = {
            {39, 458, false, 26},   {44, 264, true, 30},  {1001, 0, true, 30}, {3, 163, true, 30},
            {10, 132, true, 30},    {5, 0, true, 30},     {37, 326, true, 30}, {10001, 326, true, 30},
            {10002, 264, true, 30}, {48, 326, false, 26}, {0, 0, true, 30},
        };
        for (const auto& c : kCases)
        {
            EXPECT_EQ(c.dpi, iphone::DeviceDPIForGeneration(c.generation)) << c.generation;
            EXPECT_EQ(c.upsideDown, iphone::DeviceSupportsUpsideDownForGeneration(c.generation)) << c.generation;
            EXPECT_EQ(c.mask, iphone::DeviceOrientationMaskForGeneration(c.generation)) << c.generation;
        }
    }

    TEST_F(PlatformInfoTest, FontFallbackListFollowsTheFirstPreferredLanguage)
    {
        // The null entry is a real case and not an end mark, because the range loop visits it too;
        // it asks for the list for any language.
        const char* const kLanguages[] = {"zh-Hans-CN", "ko-KR", "en", nullptr};
        for (const char* language : kLanguages)
        {
            SCOPED_TRACE(language != nullptr ? language : "none");
            const char* const* list = iphone::FontFallbackListForLanguage(language);
            std::vector<std::string> names;
            for (; *list != nullptr; ++list)
                names.push_back(*list);
            EXPECT_EQ(1, std::count(names.begin(), names.end(), "DejaVu Sans"));
            // After sorting, equal names stand next to each other, so adjacent_find reaches the
            // end only when no family is repeated. The sort works on a copy and leaves the list's
            // own order alone.
            std::vector<std::string> sorted = names;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end())) << "a family twice";
        }
        // The same language, however it is written, gives the same list.
        EXPECT_EQ(iphone::FontFallbackListForLanguage("ko"), iphone::FontFallbackListForLanguage("KO-kr"));
        SetLanguage("ko-KR");
        const char* const* first = KolviFontFallbackList();
        // Compares addresses, not names: the function for this device must hand out the very list
        // kept for the language "ko", although the preference says "ko-KR".
        EXPECT_EQ(iphone::FontFallbackListForLanguage("ko"), first);
        // Built once: a later language change does not rebuild it.
        SetLanguage("zh-Hant");
        EXPECT_EQ(first, KolviFontFallbackList());
    }

    TEST_F(PlatformInfoTest, SystemLanguageIsNullWhileThereIsNoPreferredLanguage)
    {
        // The key is present but its list is empty, which gives null. That null is not kept: the
        // next call, after a language is set, answers "pt-BR" without a cache reset in between.
        hk::UserDefaults::Standard().setValue("AppleLanguages", hk::Value::Array());
        EXPECT_EQ(nullptr, KolviSystemLanguage());
        SetLanguage("pt-BR");
        const char* first = KolviSystemLanguage();
        ASSERT_NE(nullptr, first);
        EXPECT_STREQ("pt-BR", first);
        SetLanguage("de");
        // Once there is an answer it is kept, so the later change to "de" gives back the same
        // pointer.
        EXPECT_EQ(first, KolviSystemLanguage());
    }

    TEST_F(PlatformInfoTest, WithoutTheApplicationsListTheSystemsPreferredLanguageAnswers)
    {
        hk::SystemServices& services = hk::SystemServices::Current();
        // The system's list is global and the fixture does not restore it, so the test saves it
        // here and writes it back in its last statement. The checks between are EXPECT ones, which
        // go on after a failure and so still reach that statement.
        const std::vector<std::string> saved = services.preferredLanguages();
        hk::UserDefaults::Standard().removeObjectForKey("AppleLanguages");
        services.setPreferredLanguages({"fr-CA", "en"});
        EXPECT_STREQ("fr-CA", KolviSystemLanguage());
        // The region plays no part in the value: "fr-CA" is matched by its first two letters,
        // "fr", which stand for 14.
        EXPECT_EQ(14, iphone::SystemLanguageValueFor(KolviSystemLanguage()));
        // The application's own list wins over the system's.
        iphone::ResetPlatformInfoCaches();
        SetLanguage("ja");
        EXPECT_STREQ("ja", KolviSystemLanguage());
        // "ja" is now the kept answer, so without this reset the null expected below could not be
        // seen.
        iphone::ResetPlatformInfoCaches();
        hk::UserDefaults::Standard().removeObjectForKey("AppleLanguages");
        services.setPreferredLanguages({});
        EXPECT_EQ(nullptr, KolviSystemLanguage());
        EXPECT_EQ(42, iphone::SystemLanguageValueFor(KolviSystemLanguage()));
        services.setPreferredLanguages(saved);
    }

    // Wide colour is the main screen's P3 gamut, from system version 10 on.
    TEST(PlatformInfo, WideColourIsTheMainScreensP3GamutFromSystemVersion10)
    {
        // No cache is cleared between the cases, so they pass only if the answer follows the
        // current profile and screen on every call. Versions "9.3" and "10.0" also show that the
        // major number is compared as a number; as text, "9.3" would sort after "10.0".
        const hk::DeviceProfile saved = hk::Device::Current().profile();
        const bool hadScreen = hk::Screen::Main() != nullptr;
        const struct
        {
            const char* version;
            int gamut;
            bool wide;
        } cases[] = {{"13.3", 1, true}, {"10.0", 1, true}, {"9.3", 1, false}, {"13.3", 0, false}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.version << " gamut " << c.gamut);
            hk::DeviceProfile profile = saved;
            profile.systemVersion = c.version;
            hk::Device::Current().setProfile(profile);
            // The main screen is made anew from the profile first and given its gamut afterwards,
            // so the value under test is the one set here.
            hk::Screen::ResetMain(profile)->displayGamut = c.gamut;
            EXPECT_EQ(KolviDeviceSupportsWideColorGamut(), c.wide);
        }
        hk::Screen::RemoveAll();
        EXPECT_FALSE(KolviDeviceSupportsWideColorGamut()) << "no screen";
        hk::Device::Current().setProfile(saved);
        // The screen comes back only if there was one before the test; otherwise later tests would
        // find a main screen that they did not start with.
        if (hadScreen)
            hk::Screen::ResetMain(saved);
    }

    // An unknown count (0) is asked again; the first count above 0 is kept.
    TEST_F(PlatformInfoTest, ProcessorCountIsKeptOnceKnown)
    {
        const hk::DeviceProfile saved = hk::Device::Current().profile();
        hk::DeviceProfile profile = saved;
        // The third count shows the keeping: the device reports 8, but the answer stays 4 because
        // 4 was the first count above 0.
        const int counts[] = {0, 4, 8};
        const int answers[] = {0, 4, 4};
        for (int i = 0; i < 3; ++i)
        {
            profile.processorCount = counts[i];
            hk::Device::Current().setProfile(profile);
            EXPECT_EQ(KolviGetCPUCount(), answers[i]) << counts[i];
        }
        hk::Device::Current().setProfile(saved);
    }

    TEST_F(PlatformInfoTest, PhysicalMemoryIsInMebibytes)
    {
        hk::SystemServices& services = hk::SystemServices::Current();
        uint64_t saved = services.physicalMemory();
        // The cast comes before the shift because 2 << 30 does not fit a 32-bit int. The value is
        // 2147483648 bytes, or 2048 mebibytes; that is already a power of two, so the graphics
        // estimate is a quarter of it, 512.
        services.setPhysicalMemory(uint64_t(2) << 30);
        EXPECT_EQ(2048, KolviGetPhysicalMemory());
        EXPECT_EQ(512, iphone::EstimateGraphicsMemoryMB());
        services.setPhysicalMemory(saved);
    }

    TEST_F(PlatformInfoTest, AdvertisingIdentifierPointerChangesOnlyWithTheIdentifier)
    {
        EXPECT_EQ(nullptr, KolviAdvertisingIdentifier());
        EXPECT_FALSE(KolviAdvertisingTrackingEnabled());
        hk::SystemServices::Current().setAdvertising(true, "8A1F2C4E-0000-4000-8000-000000000001", true);
        const char* first = KolviAdvertisingIdentifier();
        ASSERT_NE(nullptr, first);
        // Asking twice with the same identifier must give the same pointer, so a caller can
        // compare pointers to notice a change.
        EXPECT_EQ(first, KolviAdvertisingIdentifier());
        EXPECT_TRUE(KolviAdvertisingTrackingEnabled());
        hk::SystemServices::Current().setAdvertising(true, "8A1F2C4E-0000-4000-8000-000000000002", true);
        const char* second = KolviAdvertisingIdentifier();
        EXPECT_STREQ("8A1F2C4E-0000-4000-8000-000000000002", second);
        EXPECT_STREQ("8A1F2C4E-0000-4000-8000-000000000001", first) << "a caller's earlier copy stays readable";

        iphone::AdvertisingInfo info;
        EXPECT_TRUE(iphone::GetAdvertisingInfo(info));
        EXPECT_STREQ(second, info.identifier.c_str());
        EXPECT_TRUE(info.trackingEnabled);
    }

    TEST_F(PlatformInfoTest, SystemCopyBufferRoundTrips)
    {
        // The two escaped bytes are the UTF-8 form of one accented letter, so the round trip also
        // covers text outside ASCII.
        KolviSetSystemCopyBuffer(core::string("stroke \xC3\xA9"));
        EXPECT_STREQ("stroke \xC3\xA9", KolviGetSystemCopyBuffer().c_str());
    }

    // Script and region forms of Chinese are told apart before the plain language: "zh-Hant-TW" is
    // 41, while "zh-CN" fits none of those prefixes and falls back to "zh", 6. Other regions are
    // ignored, as in "pt-BR". The one-letter "e" must give 42, since half a code is not a match
    // for "en", "el" or "es".
    TEST(PlatformQueries, SystemLanguageValues)
    {
        const struct
        {
            const char* code;
            int value;
        } kCases[] = {{"zh-Hant-TW", 41}, {"zh-Hans", 40}, {"zh-HK", 41}, {"zh-CN", 6}, {"pt-BR", 28},
                      {"xx-YY", 42},      {nullptr, 42},   {"nb-NO", 26}, {"iw", 17},   {"e", 42}};
        for (const auto& c : kCases)
            EXPECT_EQ(c.value, iphone::SystemLanguageValueFor(c.code)) << (c.code ? c.code : "null");
    }

    // "12.4" is 12 * 10000 + 4 * 100 = 120400, with the missing third part counted as 0. For
    // memory, 3000 is rounded up to 4096 and divided by 4, which gives 1024.
    TEST(PlatformQueries, VersionNumberAndGraphicsMemory)
    {
        EXPECT_EQ(120400, iphone::ParseOperatingSystemVersionNumber("12.4"));
        EXPECT_EQ(130301, iphone::ParseOperatingSystemVersionNumber("13.3.1"));
        EXPECT_EQ(0, iphone::ParseOperatingSystemVersionNumber("beta"));
        EXPECT_EQ(1024, iphone::EstimateGraphicsMemoryMBFor(3000));
        EXPECT_EQ(512, iphone::EstimateGraphicsMemoryMBFor(2048));
        EXPECT_EQ(0, iphone::EstimateGraphicsMemoryMBFor(0));
    }

    TEST(PlatformQueries, ReachabilityFromFlags)
    {
        using namespace hk;
        // The last two rows differ only in the carrier bit: a connection that must still be made
        // counts as unreachable on a local network but as reachable, 1, on the carrier network.
        const struct
        {
            bool have;
            uint32_t flags;
            int result;
        } kCases[] = {
            {false, kReachabilityReachable, 0},
            {true, 0, 0},
            {true, kReachabilityReachable, 2},
            {true, kReachabilityReachable | kReachabilityIsWWAN, 1},
            {true, kReachabilityReachable | kReachabilityConnectionRequired, 0},
            {true, kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityIsWWAN, 1},
        };
        for (const auto& c : kCases)
            EXPECT_EQ(c.result, iphone::InternetReachabilityFromFlags(c.have, c.flags)) << c.flags;
    }

    TEST(PlatformQueries, BackupExclusionFollowsTheFlagRule)
    {
        testsupport::TemporaryFolder dir;
        std::string path = dir.Path() + "/project.kvp";
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fclose(f);
        // This first call is also the probe for extended attributes. Where the file system has
        // none, the test is skipped, because none of the later checks could hold.
        if (!hk::SystemServices::SetExcludeFromBackup(path, true))
            GTEST_SKIP() << "no user extended attributes on this file system";
        EXPECT_TRUE(hk::SystemServices::SetExcludeFromBackup(path, false));
        // Clearing a flag that is not set leaves the file as asked: a success, not a failure
        // the file system's flag call would pass on.
        EXPECT_TRUE(hk::SystemServices::SetExcludeFromBackup(path, false));
        EXPECT_FALSE(hk::SystemServices::IsExcludedFromBackup(path));

        // Mask without the backup bits: no change, success.
        EXPECT_TRUE(iphone::ApplyBackupExclusionFlags(path.c_str(), 0x2, 0x2));
        EXPECT_FALSE(hk::SystemServices::IsExcludedFromBackup(path));
        EXPECT_TRUE(iphone::ApplyBackupExclusionFlags(path.c_str(), 0x1, 0x1));
        EXPECT_TRUE(hk::SystemServices::IsExcludedFromBackup(path));
        // Mask bit 1 with the flag clear: nothing to do (the rule only clears through bit 8).
        EXPECT_TRUE(iphone::ApplyBackupExclusionFlags(path.c_str(), 0x1, 0x0));
        EXPECT_TRUE(hk::SystemServices::IsExcludedFromBackup(path));
        // The attribute was set through bit 1 and is cleared through bit 8: both bits act on one
        // attribute of the file, not on one each.
        EXPECT_TRUE(iphone::ApplyBackupExclusionFlags(path.c_str(), 0x8, 0x0));
        EXPECT_FALSE(hk::SystemServices::IsExcludedFromBackup(path));
        // A missing file is a failure, not a crash.
        EXPECT_FALSE(iphone::ApplyBackupExclusionFlags((dir.Path() + "/missing").c_str(), 0x8, 0x8));
    }

    TEST(PlatformQueries, FullScreenMovieIsNotRestartedWhileOnePlays)
    {
        // Static because the member functions of a local class cannot use the automatic variables
        // of the function around it. Statics outlive the test body, so they are set again below in
        // case the test runs more than once in a process.
        static int s_Plays, s_Hides;
        static bool s_Playing;
        static float s_Color[4];
        s_Plays = s_Hides = 0;
        s_Playing = false;
        struct RecordingMovies : FullScreenMovieService
        {
            bool IsPlaying() override { return s_Playing; }
            void Play(const char*, const float color[4], int, int) override
            {
                ++s_Plays;
                memcpy(s_Color, color, sizeof(s_Color));
                // From here the fake reports a running movie, which is what makes the second
                // request for "intro.mp4" a refused one.
                s_Playing = true;
            }
        } movies;
        struct CountingKeyboard : NullOnScreenKeyboardService
        {
            void Hide() override { ++s_Hides; }
        } keyboard;
        // Declared after the two fakes and so destroyed before them, which means the installed
        // pointers do not outlast the objects they point to.
        ScopedService<FullScreenMovieService> installedMovies(&movies);
        ScopedService<OnScreenKeyboardService> installedKeyboard(&keyboard);
        const uint8_t color[4] = {255, 0, 51, 255};
        // An empty path still answers true, so only the play count tells that nothing was started.
        EXPECT_TRUE(iphone::PlayFullScreenMovieFromEngine(core::string(""), color, 0, 0));
        EXPECT_EQ(0, s_Plays);
        EXPECT_TRUE(iphone::PlayFullScreenMovieFromEngine(core::string("intro.mp4"), color, 1, 2));
        EXPECT_EQ(1, s_Plays);
        EXPECT_EQ(1, s_Hides);
        // Bytes become fractions of 255: the third one, 51, is 51 / 255 = 0.2.
        EXPECT_FLOAT_EQ(0.2f, s_Color[2]);
        EXPECT_TRUE(iphone::PlayFullScreenMovieFromEngine(core::string("intro.mp4"), color, 1, 2));
        EXPECT_EQ(1, s_Plays);
    }

    TEST(PlatformRequests, EachRequestRunsOnceAtItsUpdateAndNeverInsideTheCallback)
    {
        static std::vector<std::string> s_Runs;
        s_Runs.clear();
        struct Displays : DisplayListChangeService
        {
            void DisplayListChanged() override { s_Runs.push_back("displays"); }
        } displays;
        struct Camera : CameraAuthorizationService
        {
            void AuthorizationFinished() override { s_Runs.push_back("camera"); }
        } camera;
        struct Keyboard : NullOnScreenKeyboardService
        {
            void ShowRequested() override { s_Runs.push_back("keyboard"); }
        } keyboard;
        ScopedService<DisplayListChangeService> installedDisplays(&displays);
        ScopedService<CameraAuthorizationService> installedCamera(&camera);
        ScopedService<OnScreenKeyboardService> installedKeyboard(&keyboard);

        // The requests are made in another order than the one expected below, and the display one
        // twice. The engine's run must give "displays" before "camera", each once, so pending
        // requests act as a set with a fixed running order and not as a queue.
        KolviRequestPlatformAction(kKolviRequestCameraAuthorizationFinished);
        KolviRequestPlatformAction(kKolviRequestDisplayListChanged);
        KolviRequestPlatformAction(kKolviRequestDisplayListChanged);
        KolviRequestPlatformAction(kKolviRequestShowKeyboard);
        EXPECT_TRUE(s_Runs.empty());

        KolviRunEnginePlatformRequests();
        EXPECT_EQ((std::vector<std::string>{"displays", "camera"}), s_Runs);
        // The engine's run leaves the keyboard request alone; KolviRunPendingPlatformRequests is
        // the call that serves it. The extra runs after that must add nothing, as a request is
        // gone once it has run.
        EXPECT_EQ(kKolviRequestShowKeyboard, KolviPendingPlatformRequests());
        KolviRunPendingPlatformRequests();
        KolviRunEnginePlatformRequests();
        KolviRunPendingPlatformRequests();
        EXPECT_EQ((std::vector<std::string>{"displays", "camera", "keyboard"}), s_Runs);
        EXPECT_EQ(0, KolviPendingPlatformRequests());
    }

    // A plug-in is found as <app>/Frameworks/<name>.bundle for every name the player's library
    // list gives, a sub-folder's included; one that is not there answers its own name.
    TEST(PlatformQueries, PluginBundlesAreLookedUpUnderFrameworks)
    {
        testsupport::TemporaryFolder folder("plugins");
        const std::string bundle = folder.PathOf("Test.app");
        // Parents come before children because mkdir makes one level at a time; the empty entry
        // makes the application folder itself.
        for (const char* dir :
             {"", "/Frameworks", "/Frameworks/Plug.bundle", "/Frameworks/Sub", "/Frameworks/Sub/Plug.bundle"})
            ASSERT_EQ(mkdir((bundle + dir).c_str(), 0755), 0) << dir;
        const std::string saved = hk::Bundle::Main().path();
        hk::Bundle::SetMain(bundle);
        // Needed after each change of the main bundle, here and at the end of the test, so that no
        // path kept from the previous bundle is used.
        iphone::ResetPlatformInfoCaches();
        struct
        {
            const char* name;
            std::string expected;
        } cases[] = {
            {"Plug", bundle + "/Frameworks/Plug.bundle"},
            {"Sub/Plug", bundle + "/Frameworks/Sub/Plug.bundle"},
            {"Missing", "Missing"},
            {"Sub/Missing", "Sub/Missing"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(std::string(iphone::GetPluginBundlePath(c.name).c_str()), c.expected) << c.name;
        EXPECT_EQ(std::string(iphone::GetPluginBundlePath(nullptr).c_str()), "");
        hk::Bundle::SetMain(saved);
        iphone::ResetPlatformInfoCaches();
    }
} // namespace
