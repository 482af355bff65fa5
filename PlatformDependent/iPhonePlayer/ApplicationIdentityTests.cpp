#include "PlatformDependent/iPhonePlayer/ApplicationIdentity.h"

#include "platform/hostkit/Value.h"

#include <gtest/gtest.h>

namespace
{
    std::string Profile(const std::string& body)
    {
        // Binary signature bytes around the property list, as a signed profile has them.
        return std::string("\x30\x82\x1f\x0a\x06\x09", 6) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n<dict>\n" +
               body + "</dict>\n</plist>" + std::string("\xa0\x82\x0d\x3f\x00\xff", 6);
    }
} // namespace

TEST(ApplicationIdentity, InstallModesFromProfiles)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        InstallMode mode;
    };
    const std::string devices = "<key>ProvisionedDevices</key><array><string>00008030-001A</string></array>\n";
    const Case cases[] = {
        {"no profile", "", InstallMode::Store},
        {"development",
         Profile("<key>Name</key><string>Dev</string>" + devices +
                 "<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>"
                 "<key>CreationDate</key><date>2026-01-01T00:00:00Z</date>"
                 "<key>DeveloperCertificates</key><array><data>\n  AAEC\n  AwQ=\n</data></array>"),
         InstallMode::DevelopmentRelease},
        {"ad hoc", Profile(devices + "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>"),
         InstallMode::Adhoc},
        {"ad hoc without entitlements", Profile(devices), InstallMode::Adhoc},
        {"enterprise", Profile("<key>ProvisionsAllDevices</key><true/>" + devices), InstallMode::Enterprise},
        {"no devices listed", Profile("<key>ProvisionedDevices</key><array/>"), InstallMode::Store},
        {"nothing provisioned", Profile("<key>TimeToLive</key><integer>365</integer>"), InstallMode::Store},
        {"not a property list", "signed bytes without a list", InstallMode::Store},
        {"an unterminated list", "<plist><dict><key>ProvisionsAllDevices</key><true/></dict>", InstallMode::Store},
        {"a damaged list", Profile("<key>ProvisionsAllDevices</key><true/><key>x</key>"), InstallMode::Store},
        {"a Latin-1 name", Profile("<key>Name</key><string>Caf\xe9</string><key>ProvisionsAllDevices</key><true/>"),
         InstallMode::Enterprise},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mode, InstallModeOfProfile(c.bytes));
    }
}

TEST(ApplicationIdentity, InstallModeNames)
{
    EXPECT_STREQ("store", InstallModeName(InstallMode::Store));
    EXPECT_STREQ("dev_release", InstallModeName(InstallMode::DevelopmentRelease));
    EXPECT_STREQ("adhoc", InstallModeName(InstallMode::Adhoc));
    EXPECT_STREQ("enterprise", InstallModeName(InstallMode::Enterprise));
    EXPECT_STREQ("editor", InstallModeName(InstallMode::Editor));
    EXPECT_STREQ("", InstallModeName(InstallMode::NotDetermined));
    EXPECT_STREQ("", InstallModeName(InstallMode(9)));
}

TEST(ApplicationIdentity, TheProfileIsReadOncePerProcess)
{
    const InstallMode first = GetInstallMode();
    const int reads = KolviProvisioningProfileReads();
    EXPECT_EQ(1, reads);
    EXPECT_EQ(first, GetInstallMode());
    EXPECT_EQ(reads, KolviProvisioningProfileReads());
    EXPECT_EQ(first == InstallMode::Store ? "Apple Store" : "", GetInstallerName());
}

TEST(ApplicationIdentity, VersionFromTheInfoDictionary)
{
    using Dict = hk::Value::DictionaryType;
    struct Case
    {
        const char* name;
        Dict info;
        bool found;
        const char* version;
    };
    const Case cases[] = {
        {"short version",
         {{"CFBundleShortVersionString", hk::Value::String("2.1")}, {"CFBundleVersion", hk::Value::String("217")}},
         true,
         "2.1"},
        {"bundle version only", {{"CFBundleVersion", hk::Value::String("217")}}, true, "217"},
        // A short version that is there but empty is the answer: only a missing key falls back.
        {"empty short version",
         {{"CFBundleShortVersionString", hk::Value::String("")}, {"CFBundleVersion", hk::Value::String("217")}},
         true,
         ""},
        {"not a text",
         {{"CFBundleShortVersionString", hk::Value::Integer(2)}, {"CFBundleVersion", hk::Value::String("217")}},
         true,
         "217"},
        {"neither", {{"CFBundleName", hk::Value::String("App")}}, false, ""},
    };
    for (const Case& c : cases)
    {
        std::string version = "unchanged";
        EXPECT_EQ(InfoDictionaryVersion(hk::Value::Dictionary(c.info), version), c.found) << c.name;
        EXPECT_EQ(version, c.found ? std::string(c.version) : std::string("unchanged")) << c.name;
    }
}
