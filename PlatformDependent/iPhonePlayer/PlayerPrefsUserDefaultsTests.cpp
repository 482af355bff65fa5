/*
 * Checks the preferences store through the engine's PlayerPrefs functions, over real files in a
 * temporary folder. One test writes values, drops all objects and reads them back from disk; the
 * others build small app bundles and check which settings defaults get registered. Each store is a
 * local of its test, so the fixture uninstalls it afterwards.
 */
#include "PlatformDependent/iPhonePlayer/PlayerPrefsUserDefaults.h"

#include "platform/hostkit/Bundle.h"
#include "tests/support/TemporaryFolder.h"
#include "platform/hostkit/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
    // Creates the parent folders first, since an output stream does not. The stream is a temporary
    // that closes at the end of its statement, so the text is on disk before the caller goes on.
    // An existing file is replaced.
    void WriteFile(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }

    class PrefsStoreFixture : public ::testing::Test
    {
      protected:
        // The engine would otherwise keep a pointer to a store that died with the test body.
        void TearDown() override { SetPlayerPrefsStore(nullptr); }
        testsupport::TemporaryFolder m_Dir;
    };

    TEST_F(PrefsStoreFixture, ValuesSurviveAReloadFromTheFile)
    {
        const std::string file = m_Dir.Path() + "/Library/Preferences/app.json";
        std::filesystem::create_directories(m_Dir.Path() + "/Library/Preferences");
        {
            // This scope destroys the first defaults object, so the values checked below can only
            // come from the file.
            hk::UserDefaults defaults(file);
            UserDefaultsPlayerPrefsStore store(defaults);
            SetPlayerPrefsStore(&store);
            PlayerPrefsSetInt("projects", 2);
            PlayerPrefsSetFloat("volume", 0.75f);
            // Written with '@' and read back below with '_': both spellings must reach the same
            // entry.
            PlayerPrefsSetString("last@saved", "2026-12-17");
            PlayerPrefsSynchronize();
            SetPlayerPrefsStore(nullptr);
        }
        hk::UserDefaults reloaded(file);
        ASSERT_TRUE(reloaded.load());
        UserDefaultsPlayerPrefsStore store(reloaded);
        SetPlayerPrefsStore(&store);
        EXPECT_EQ(PlayerPrefsGetInt("projects", 0), 2);
        // 0.75 has an exact binary form, so plain equality is enough.
        EXPECT_EQ(PlayerPrefsGetFloat("volume", 0), 0.75f);
        EXPECT_EQ(PlayerPrefsGetString("last_saved", ""), "2026-12-17");
        EXPECT_EQ(PlayerPrefsGetInt("volume", -1), -1); // a float read as int gives the default
        EXPECT_EQ(PlayerPrefsGetFloat("projects", -1), -1);
    }

    TEST_F(PrefsStoreFixture, SettingsBundleDefaults)
    {
        const std::string app = m_Dir.Path() + "/App.app";
        WriteFile(app + "/Settings.bundle/Root.plist", R"({"PreferenceSpecifiers": [
        {"Type": "PSGroupSpecifier", "Title": "Sound"},
        {"Type": "PSToggleSwitchSpecifier", "Key": "sound_on", "DefaultValue": true},
        {"Type": "PSChildPaneSpecifier", "File": "Missing"},
        {"Type": "PSChildPaneSpecifier", "File": "Advanced"},
        {"Type": "PSTextFieldSpecifier", "Key": "nick", "DefaultValue": "first"},
        {"Type": "PSTextFieldSpecifier", "Key": "no_default"}
    ]})");
        // This pane names itself, which must not loop, and repeats the key "nick" to test which
        // value is kept.
        WriteFile(app + "/Settings.bundle/Advanced.plist", R"({"PreferenceSpecifiers": [
        {"Type": "PSToggleSwitchSpecifier", "Key": "haptics", "DefaultValue": false},
        {"Type": "PSChildPaneSpecifier", "File": "Advanced"},
        {"Type": "PSTextFieldSpecifier", "Key": "nick", "DefaultValue": "from child"}
    ]})");
        hk::Bundle bundle;
        ASSERT_TRUE(bundle.open(app));
        hk::UserDefaults defaults;
        // The three are sound_on, haptics and nick. The walk sets nick to "from child" inside
        // Advanced, then Root's own later entry replaces it with "first"; no_default has no value
        // to register.
        EXPECT_EQ(RegisterSettingsBundleDefaults(bundle, defaults), 3);
        UserDefaultsPlayerPrefsStore store(defaults);
        SetPlayerPrefsStore(&store);
        EXPECT_TRUE(PlayerPrefsHasKey("sound_on"));
        // The fallback 7 differs from both 1 and 0, so a missing default would show.
        EXPECT_EQ(PlayerPrefsGetInt("sound_on", 7), 1);
        EXPECT_EQ(PlayerPrefsGetInt("haptics", 7), 0);
        // The later entry (the child pane, walked before the next entry) wins.
        EXPECT_EQ(PlayerPrefsGetString("nick", ""), "first");
        EXPECT_FALSE(PlayerPrefsHasKey("no_default"));

        // Delete-all: stored values go, the settings default reads again.
        PlayerPrefsSetInt("sound_on", 5);
        // This key has no settings default behind it, so it must be gone after the delete.
        PlayerPrefsSetInt("other", 1);
        PlayerPrefsDeleteAll();
        EXPECT_EQ(PlayerPrefsGetInt("sound_on", 7), 1);
        EXPECT_FALSE(PlayerPrefsHasKey("other"));
    }

    TEST_F(PrefsStoreFixture, GroupsOnlyOrNoSettingsBundleRegisterNothing)
    {
        const std::string app = m_Dir.Path() + "/App.app";
        std::filesystem::create_directories(app);
        hk::Bundle bundle;
        ASSERT_TRUE(bundle.open(app));
        hk::UserDefaults defaults;
        EXPECT_EQ(RegisterSettingsBundleDefaults(bundle, defaults), 0);
        // A group entry has neither key nor default, so the file is read but nothing is collected.
        WriteFile(app + "/Settings.bundle/Root.plist",
                  R"({"PreferenceSpecifiers": [{"Type": "PSGroupSpecifier", "Title": "About"}]})");
        EXPECT_EQ(RegisterSettingsBundleDefaults(bundle, defaults), 0);
        WriteFile(app + "/Settings.bundle/Root.plist", "not a property file");
        EXPECT_EQ(RegisterSettingsBundleDefaults(bundle, defaults), 0);
        // None of the three attempts may leave anything behind.
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    }

} // namespace
