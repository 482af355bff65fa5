#include "Modules/KolviAnalytics/CoreStats/DeviceInfoEvent.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        // The shell's answers the sources read, as a test sets them; unset, as without a shell.
        struct AnswersShell : NullShellServices
        {
            // -1 has no language code, so PlatformInfo::Language() gives an empty text until a
            // test sets a number.
            int32_t language = -1;
            InstallerKind mode = InstallerKind::kUnknown;
            std::string installer;
            std::vector<std::string> plugins;
            // Answered from the second ask on (the first answer is empty).
            std::string identifier;
            // Counts the calls to ApplicationIdentifier(). A test that wants the identifier on the
            // first call presets it to 1.
            int identifierAsks = 0;
            std::string version;
            bool gyroscope = false, multipleTouch = false, forceTouch = false;

            int32_t SystemLanguage() override { return language; }
            int32_t InstallMode() override { return int32_t(mode); }
            std::string InstallerName() override { return installer; }
            std::vector<std::string> PluginNames() override { return plugins; }
            // The increment comes before the comparison: from 0 the first call sees 1 and answers
            // empty, the second sees 2 and answers the identifier.
            std::string ApplicationIdentifier() override { return ++identifierAsks == 1 ? "" : identifier; }
            bool ApplicationVersion(std::string& out) override
            {
                // The text is written even when it is empty; the returned flag tells the caller
                // whether there is a version.
                out = version;
                return !version.empty();
            }
            bool GyroscopeAvailable() override { return gyroscope; }
            bool MultipleTouchEnabled() override { return multipleTouch; }
            bool ForceTouchAvailable() override { return forceTouch; }
        };

        class AnalyticsPlatformSourcesTest : public ::testing::Test
        {
          protected:
            // Has to stay above m_Scoped, which takes its address: members are built in this order
            // and destroyed in reverse, so the shell exists for as long as m_Scoped does.
            AnswersShell m_Shell;
            ScopedService<ShellServices> m_Scoped{&m_Shell};
        };

        // The caller owns the result. The fields the flag queries are tested on start from a known
        // state, so the bits that remain set are the ones a query reports without them.
        GraphicsCaps* NewPlainCapsForSources()
        {
            auto* caps = new GraphicsCaps();
            // With every usage mask at zero no format can be sampled or rendered until a test sets
            // its entry.
            std::memset(caps->formatUsage, 0, sizeof(caps->formatUsage));
            caps->shaderCaps = 0;
            caps->activeTier = 0;
            caps->usesReverseZ = true; // bit 21 is the inverted one
            return caps;
        }

        // The fixture's shell is still in place here. Its untouched fields give the neutral
        // answers: language -1, an unknown install mode, empty texts and an empty plug-in list.
        TEST_F(AnalyticsPlatformSourcesTest, WithoutAShellTheSourcesAnswerNeutrally)
        {
            EXPECT_EQ("", PlatformInfo::Language());
            EXPECT_EQ("", PlatformInfo::InstallMode());
            EXPECT_EQ("", PlatformInfo::InstallStore());
            EXPECT_EQ("", PlatformInfo::ApplicationIdentifier());
            EXPECT_FALSE(PlatformInfo::ArPluginLoaded());
            // Bits 1, 2 and 7 always; no gyroscope, touch or force; a model of another kind.
            EXPECT_EQ((1u << 1) | (1u << 2) | (1u << 7), PlatformInfo::GetSensorFlags("Linux host"));
        }

        TEST_F(AnalyticsPlatformSourcesTest, TheShellsAnswersReachTheSources)
        {
            // Each row pairs a language number with an install mode only to share the loop; the
            // two lookups do not depend on each other. The last two rows hold values without a
            // text, for which both lookups answer an empty string and not a failure.
            struct Case
            {
                int32_t language;
                InstallerKind mode;
                const char* code;
                const char* modeText;
            } cases[] = {
                {15, InstallerKind::kStore, "de", "store"},
                {41, InstallerKind::kDevelopmentRelease, "zh-hant", "dev_release"},
                {0, InstallerKind::kAdhoc, "af", "adhoc"},
                {10, InstallerKind::kEnterprise, "en", "enterprise"},
                {40, InstallerKind::kEditor, "zh-hans", "editor"},
                {42, InstallerKind(6), "", ""},
                {-1, InstallerKind::kUnknown, "", ""},
            };
            // Set once, since the store's name is passed on as it is and does not depend on the
            // mode.
            m_Shell.installer = "The Shop";
            for (const Case& c : cases)
            {
                m_Shell.language = c.language;
                m_Shell.mode = c.mode;
                EXPECT_EQ(c.code, PlatformInfo::Language()) << c.language;
                EXPECT_EQ(c.modeText, PlatformInfo::InstallMode()) << int(c.mode);
            }
            EXPECT_EQ("The Shop", PlatformInfo::InstallStore());

            // The matching name stands second, so a search that stopped at the first plug-in would
            // fail here.
            m_Shell.plugins = {"libaudio.so", "ARKitBridge.framework"};
            EXPECT_TRUE(PlatformInfo::ArPluginLoaded());
            m_Shell.plugins = {"libarkit.so"}; // the case counts
            EXPECT_FALSE(PlatformInfo::ArPluginLoaded());

            // An empty identifier is asked for once more.
            m_Shell.identifier = "com.example.app";
            EXPECT_EQ("com.example.app", PlatformInfo::ApplicationIdentifier());
            // Exactly two calls: the empty first answer causes the second, and the second answer
            // is taken.
            EXPECT_EQ(2, m_Shell.identifierAsks);
            m_Shell.version = "2.5";
            EXPECT_EQ("2.5", PlatformInfo::ApplicationVersion());
        }

        TEST_F(AnalyticsPlatformSourcesTest, SensorBitsFollowTheShellAndTheModel)
        {
            // The bits set whatever the shell and the model say: 2 + 4 + 128 = 134. The gyroscope
            // adds bit 0, which makes 135.
            const uint32_t always = (1u << 1) | (1u << 2) | (1u << 7);
            m_Shell.gyroscope = true;
            EXPECT_EQ(always | 1u, PlatformInfo::GetSensorFlags("iPad8,1"));
            m_Shell.multipleTouch = true;
            m_Shell.forceTouch = true;
            // Multiple touch, force touch and an iPhone model come together here and add bits 4, 5
            // and 6: 135 + 16 + 32 + 64 = 247.
            EXPECT_EQ(always | 1u | (1u << 4) | (1u << 5) | (1u << 6), PlatformInfo::GetSensorFlags("iPhone12,1"));
            // Bit 3 is never set.
            EXPECT_EQ(0u, PlatformInfo::GetSensorFlags("iPhone12,1") & (1u << 3));
        }

        TEST_F(AnalyticsPlatformSourcesTest, GraphicsBitsComeFromTheCapabilities)
        {
            // Takes over the raw pointer from the helper, so the capabilities are released even
            // when an assertion fails.
            std::unique_ptr<GraphicsCaps> caps(NewPlainCapsForSources());
            // No format is usable yet, so bits 0 and 4 do not depend on the usage table. The later
            // expectations have to repeat them.
            EXPECT_EQ((1u << 0) | (1u << 4), PlatformInfo::GetTextureFormatFlags(*caps));
            EXPECT_EQ(1u, PlatformInfo::GetRenderTextureFormatFlags(*caps));
            // The bits expected with no shader capability, reverse Z on, and false and 0 as the
            // other arguments. Later expectations are built on this mask, so only the additions
            // are spelled out there.
            const uint32_t gfxAlways = (1u << 0) | (1u << 4) | (1u << 11) | (1u << 14) | (1u << 18);
            EXPECT_EQ(gfxAlways, PlatformInfo::GetGfxFlags(*caps, false, 0));
            EXPECT_EQ((1u << 6) | (1u << 11) | (1u << 30) | (1u << 31), PlatformInfo::GetPlatformFlags(*caps));

            // Sampling: DXT5 (101) is bit 1, ASTC 8x8 (136) bit 6, 49 bit 9; rendering a
            // sampling-only format sets nothing.
            caps->formatUsage[101] = 1u << kUsageSample;
            // Each entry is a mask in which the usage constants are bit positions, hence the
            // shifts. Format 49 gets both uses and so counts for the texture flags and for the
            // render texture flags.
            caps->formatUsage[136] = 1u << kUsageSample;
            caps->formatUsage[49] = (1u << kUsageSample) | (1u << kUsageRender);
            // Rendered but not sampled: format 75 adds nothing to the texture flags and matters
            // only for the render texture flags.
            caps->formatUsage[75] = 1u << kUsageRender;
            // A field of its own, outside the usage table. With formats 49 and 75 it accounts for
            // the render texture bits 5, 6 and 8 expected below.
            caps->renderFormat29Allowed = true;
            EXPECT_EQ((1u << 0) | (1u << 1) | (1u << 4) | (1u << 6) | (1u << 9),
                      PlatformInfo::GetTextureFormatFlags(*caps));
            EXPECT_EQ(1u | (1u << 5) | (1u << 6) | (1u << 8), PlatformInfo::GetRenderTextureFormatFlags(*caps));

            caps->npotSupport = 2;
            caps->shaderCaps = (1u << 14) | (1u << 10) | (1u << 13);
            // Turning reverse Z off switches bit 21 on. The other five new bits come from
            // npotSupport, the three shader capabilities and the true argument.
            caps->usesReverseZ = false;
            EXPECT_EQ(gfxAlways | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 16) | (1u << 17) | (1u << 21),
                      PlatformInfo::GetGfxFlags(*caps, true, 0));
            // Bit 22 needs both the capability and the device's single-pass stereo.
            caps->supportsInstancedStereo = true;
            // The capability is on in both calls, so the last argument decides: 0 leaves bit 22
            // clear and 2 sets it.
            EXPECT_EQ(0u, PlatformInfo::GetGfxFlags(*caps, false, 0) & (1u << 22));
            EXPECT_NE(0u, PlatformInfo::GetGfxFlags(*caps, false, 2) & (1u << 22));

            // Together these two add bits 24 and 25. Bits 6, 11, 30 and 31 are the same as at the
            // start, although formats, shader capabilities and reverse Z have changed in between.
            caps->isTileBased = true;
            caps->hasHiddenSurfaceRemoval = true;
            EXPECT_EQ((1u << 6) | (1u << 11) | (1u << 24) | (1u << 25) | (1u << 30) | (1u << 31),
                      PlatformInfo::GetPlatformFlags(*caps));
        }

        TEST_F(AnalyticsPlatformSourcesTest, TheEventWritesTheShellsAnswers)
        {
            // Number 28 has to come out as "pt" in the written event, which takes the answer from
            // the shell through the lookup to the JSON.
            m_Shell.language = 28;
            m_Shell.mode = InstallerKind::kAdhoc;
            m_Shell.identifierAsks = 1; // the first ask already answers
            m_Shell.identifier = "com.example.kolvi";
            DeviceInfoEvent e;
            e.Fill();
            JSONWrite writer;
            e.WriteFields(writer);
            core::string text;
            writer.OutputToString(text);
            const std::string json(text.c_str());
            EXPECT_NE(json.find("\"lang\":\"pt\""), std::string::npos) << json;
            // Searching for the three members as one text also fixes their order and that nothing
            // stands between them. The empty store is written, while an empty VR device name is
            // left out.
            EXPECT_NE(
                json.find(
                    "\"app_name\":\"com.example.kolvi\",\"app_install_mode\":\"adhoc\",\"app_install_store\":\"\""),
                std::string::npos)
                << json;
        }

        TEST(AnalyticsPlatformInfo, GfxVersionLosesTheDriverTextAfterItsSpace)
        {
            // The cut needs at least one character and a space before the driver. In the first row
            // the driver starts at 14, so the 13 characters before the space remain; found at 0 or
            // 1, or not at all, it leaves the version whole.
            struct Case
            {
                const char* version;
                const char* driver;
                const char* expected;
            } cases[] = {
                {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
                {"Mesa 22.3.6", "Mesa 22.3.6", "Mesa 22.3.6"}, // found at 0
                {"x Mesa", "Mesa", "x"},                       // found at 2
                {"xMesa", "Mesa", "xMesa"},                    // found at 1
                {"OpenGL ES 3.2", "Metal", "OpenGL ES 3.2"},   // not found
                {"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
            };
            for (const Case& c : cases)
                EXPECT_EQ(PlatformInfo::GetGfxVersion(c.version, c.driver), c.expected)
                    << c.version << " / " << c.driver;
        }

        // 0 and 41 are the first and last numbers with a code. Outside them the result is an empty
        // string and not null, which EXPECT_STREQ would tell apart.
        TEST(AnalyticsPlatformInfo, LanguageCodesByNumber)
        {
            EXPECT_STREQ(PlatformInfo::LanguageCode(0), "af");
            EXPECT_STREQ(PlatformInfo::LanguageCode(10), "en");
            EXPECT_STREQ(PlatformInfo::LanguageCode(40), "zh-hans");
            EXPECT_STREQ(PlatformInfo::LanguageCode(41), "zh-hant");
            EXPECT_STREQ(PlatformInfo::LanguageCode(42), "");
            EXPECT_STREQ(PlatformInfo::LanguageCode(-1), "");
        }

        TEST(AnalyticsDeviceInfoEvent, TheAdvertisingFormCarriesOnlyTheIdentifier)
        {
            // Building the event with an identifier and a tracking flag selects the short form.
            // The whole text is compared below, so any further member would fail the test.
            DeviceInfoEvent e("ads-1", true);
            e.ts = 5;
            JSONWrite writer;
            e.WriteFields(writer);
            core::string text;
            writer.OutputToString(text);
            EXPECT_EQ(std::string(text.c_str()), "{\"ts\":5,\"adsid\":\"ads-1\",\"ads_tracking\":true}");
        }

        TEST(AnalyticsDeviceInfoEvent, TheFullFormWritesTheIdentityAndTheHash)
        {
            DeviceInfoEvent e;
            e.osVersion = "Linux 6";
            e.appVersion = "1.0";
            // Has to follow the two versions above, because the hash is taken from the identity as
            // it stands at this moment.
            e.deviceInfoHash = DeviceInfoHash(e.Identity());
            // Fill() must leave the versions set above alone: the search below expects them
            // unchanged.
            e.Fill();
            JSONWrite writer;
            e.WriteFields(writer);
            core::string text;
            writer.OutputToString(text);
            const std::string json(text.c_str());
            // The search ends at the hash's key, since the number after it also depends on the
            // engine version.
            EXPECT_NE(
                json.find("\"os_ver\":\"Linux 6\",\"app_ver\":\"1.0\",\"debug_build\":false,\"device_info_hash\":"),
                std::string::npos)
                << json;
            EXPECT_NE(json.find("\"render_target_count\":"), std::string::npos);
            EXPECT_EQ(json.find("adsid"), std::string::npos);
            EXPECT_EQ(json.find("vr_device_name"), std::string::npos); // empty: left out
        }

        TEST(AnalyticsXRDeviceInfoEvent, WithoutADeviceOnlyTheCommonMembersAreWritten)
        {
            // Built with no device scoped in this test. The values then stay at defaults that
            // WriteFields leaves out, so the time stamp stands alone.
            XRDeviceInfoEvent e;
            e.ts = 7;
            JSONWrite writer;
            e.WriteFields(writer);
            core::string text;
            writer.OutputToString(text);
            EXPECT_EQ(std::string(text.c_str()), "{\"ts\":7}");

            e.aspectRatio = 0; // 0 or more is written
            e.mirrorMode = 1;
            e.playAreaDimension = {1, 2, 3};
            JSONWrite second;
            e.WriteFields(second);
            second.OutputToString(text);
            const std::string json(text.c_str());
            // Stops after the first digit of x, so the test does not depend on how many decimals
            // the writer prints.
            EXPECT_NE(json.find("\"vr_play_area_dimension\":{\"x\":1"), std::string::npos) << json;
            EXPECT_NE(json.find("\"vr_aspectratio\":0"), std::string::npos) << json;
            EXPECT_NE(json.find("\"vr_device_mirror_mode\":1"), std::string::npos) << json;
        }

        // A device whose numeric answers differ from one another, so that two sources mixed up in
        // the event would show as a wrong value.
        struct ReportingVRDevice : IVRDevice
        {
            // The one answer a test changes, to see what an inactive device still gives away.
            bool active = true;
            bool GetActive() const override { return active; }
            bool GetShowsOwnSplashScreen() const override { return false; }
            std::string GetDeviceName() const override { return "headset"; }
            std::string GetDeviceModel() const override { return "model-2"; }
            float GetRefreshRate() const override { return 90.0f; }
            float GetFieldOfView() const override { return 100.0f; }
            float GetAspectRatio() const override { return 0.9f; }
            float GetUserDeviceIPD() const override { return 0.063f; }
            int GetStereoRenderingMode() const override { return 1; }
            int GetMirrorMode() const override { return 2; }
            float GetRenderScale() const override { return 1.5f; }
            Vector3f GetPlayAreaDimensions() const override { return Vector3f(2, 0, 3); }
            bool GetPlayAreaGeometry(std::vector<Vector3f>& out) const override
            {
                // Replaces whatever the vector held; the second point's negative x lets the test
                // check that the order is kept.
                out = {Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
                return true;
            }
        };

        TEST(AnalyticsXRDeviceInfoEvent, TheVRDevicesAnswersFillTheXRSources)
        {
            ReportingVRDevice device;
            // Declared after the device it points to, so it is gone before the device is.
            ScopedXRDevice scoped(&device);
            {
                XRDeviceInfoEvent e;
                EXPECT_EQ("headset", e.xrDeviceName);
                EXPECT_EQ("model-2", e.xrDeviceModel);
                EXPECT_FLOAT_EQ(90.0f, e.refreshRate);
                EXPECT_FLOAT_EQ(0.063f, e.userDeviceIpd);
                EXPECT_EQ(1, e.stereoRenderingMode);
                EXPECT_FLOAT_EQ(100.0f, e.fieldOfView);
                EXPECT_FLOAT_EQ(0.9f, e.aspectRatio);
                EXPECT_EQ(2, e.mirrorMode);
                EXPECT_FLOAT_EQ(1.5f, e.renderScale);
                EXPECT_FLOAT_EQ(3.0f, e.playAreaDimension.z);
                // An assertion that ends the test, because the element at index 1 is read next.
                ASSERT_EQ(2u, e.playAreaGeometry.size());
                EXPECT_FLOAT_EQ(-1.0f, e.playAreaGeometry[1].x);
                EXPECT_TRUE(e.trackedAreaGeometry.empty()); // the device has no outline: untouched
                DeviceInfoEvent info;
                EXPECT_EQ("headset", info.vrDeviceName);
                EXPECT_EQ("model-2", info.vrDeviceModel);
            }
            // An inactive device keeps its name, model, rate, eye distance and stereo mode to itself.
            device.active = false;
            // A new event is needed, since the values were taken from the device at construction
            // and do not follow it afterwards.
            XRDeviceInfoEvent e;
            EXPECT_EQ("", e.xrDeviceName);
            EXPECT_FLOAT_EQ(0.0f, e.refreshRate);
            EXPECT_FLOAT_EQ(0.0f, e.userDeviceIpd);
            EXPECT_EQ(-1, e.stereoRenderingMode);
            // Field of view and mirror mode are still reported by an inactive device, unlike the
            // values checked above.
            EXPECT_FLOAT_EQ(100.0f, e.fieldOfView);
            EXPECT_EQ(2, e.mirrorMode);
            EXPECT_EQ("", DeviceInfoEvent().vrDeviceName);
        }

        TEST(AnalyticsXRDeviceInfoEvent, WithoutAVRDeviceEverySourceIsNeutral)
        {
            // Scoping null states the absence of a device explicitly instead of relying on what
            // was in place before.
            ScopedXRDevice scoped(nullptr);
            XRDeviceInfoEvent e;
            EXPECT_EQ("", e.xrDeviceName);
            // The neutral value is -1 where 0 would be a real answer, as for the aspect ratio,
            // which is written from 0 upwards. The render scale uses 0.
            EXPECT_FLOAT_EQ(-1.0f, e.aspectRatio);
            EXPECT_EQ(-1, e.mirrorMode);
            EXPECT_EQ(-1, e.stereoRenderingMode);
            EXPECT_FLOAT_EQ(0.0f, e.renderScale);
            EXPECT_TRUE(e.playAreaGeometry.empty());
        }
    } // namespace
} // namespace KolviEngine::Analytics
