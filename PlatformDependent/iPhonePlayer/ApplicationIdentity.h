#pragma once
// Who the application is and how it was installed, as the engine asks the shell: the bundle
// identifier, the version (the Info dictionary's "CFBundleShortVersionString", else its
// "CFBundleVersion", else the player settings' bundle version), the installer name and the
// install mode. The install mode comes from the bundle's "embedded.mobileprovision" profile:
// none is a store build; one that provisions all devices an enterprise build; one listing
// devices a development build when its entitlements allow task debugging, else an ad hoc
// build. A profile that cannot be read or parsed counts as none. Each answer is read once
// and kept for the process (the profile is read at most once).
// Thread: main thread.

#include <cstddef>
#include <string>

enum class InstallMode : int
{
    NotDetermined = 0,
    Store = 1,
    DevelopmentRelease = 2,
    Adhoc = 3,
    Enterprise = 4,
    Editor = 5,
};

// "store", "dev_release", "adhoc", "enterprise", "editor", or "" for anything else.
const char* InstallModeName(InstallMode mode);

// The largest profile read; a bigger file counts as unreadable.
constexpr size_t kMaxProvisioningProfileBytes = size_t(1) << 20;

// The install mode a profile's bytes give (ISO Latin-1 text around an XML property list):
// only the text from "<plist" up to "</plist>" is parsed. Empty bytes: a store build.
InstallMode InstallModeOfProfile(const std::string& bytes);

namespace hk
{
    class Value;
}
// The version an Info dictionary gives: its "CFBundleShortVersionString" when the key is
// there (its text, even an empty one), else its "CFBundleVersion"; false when neither key
// holds a text, and the player settings' version answers instead.
bool InfoDictionaryVersion(const hk::Value& info, std::string& out);
std::string GetApplicationVersion();
std::string GetInstallerName();
InstallMode GetInstallMode();
// How many times the profile has been read (0 or 1), for the tests.
int KolviProvisioningProfileReads();
