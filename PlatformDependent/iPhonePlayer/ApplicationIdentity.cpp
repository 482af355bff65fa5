#include "PlatformDependent/iPhonePlayer/ApplicationIdentity.h"

#include "Runtime/Misc/PlayerSettings.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/PropertyList.h"
#include "platform/hostkit/RegularFile.h"
#include "platform/hostkit/Value.h"

#include <mutex>

namespace
{
    std::string LatinToUtf8(const std::string& latin)
    {
        std::string out;
        out.reserve(latin.size());
        for (unsigned char c : latin)
        {
            if (c < 0x80)
                out += char(c);
            else
            {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    bool ParseProfile(const std::string& bytes, hk::Value& out)
    {
        const size_t begin = bytes.find("<plist");
        if (begin == std::string::npos)
            return false;
        const size_t end = bytes.find("</plist>", begin);
        if (end == std::string::npos)
            return false;
        const std::string text = LatinToUtf8(bytes.substr(begin, end - begin) + "</plist>");
        return hk::ReadPropertyList(text.data(), text.size(), out);
    }

    bool TrueEntry(const hk::Value* v)
    {
        return v != nullptr && v->kind() == hk::Value::Kind::Bool && v->asBool();
    }

    int s_ProfileReads = 0;

    std::string ReadEmbeddedProvisioningProfile()
    {
        ++s_ProfileReads;
        const std::string path = hk::Bundle::Main().pathForResource("embedded", "mobileprovision");
        if (path.empty())
            return std::string();
        // Only a regular file, opened without blocking: a FIFO in the profile's place waits
        // for no writer (the start read it for ever).
        std::string bytes;
        if (hk::ReadRegularFile(path, kMaxProvisioningProfileBytes, bytes) != hk::FileReadResult::Read)
            return std::string();
        return bytes;
    }
} // namespace

const char* InstallModeName(InstallMode mode)
{
    switch (mode)
    {
    case InstallMode::Store:
        return "store";
    case InstallMode::DevelopmentRelease:
        return "dev_release";
    case InstallMode::Adhoc:
        return "adhoc";
    case InstallMode::Enterprise:
        return "enterprise";
    case InstallMode::Editor:
        return "editor";
    case InstallMode::NotDetermined:
        break;
    }
    return "";
}

InstallMode InstallModeOfProfile(const std::string& bytes)
{
    hk::Value profile;
    if (bytes.empty() || !ParseProfile(bytes, profile) || !profile.isDictionary())
        return InstallMode::Store;
    if (TrueEntry(profile.find("ProvisionsAllDevices")))
        return InstallMode::Enterprise;
    const hk::Value* devices = profile.find("ProvisionedDevices");
    if (devices != nullptr && devices->isArray() && !devices->array().empty())
    {
        const hk::Value* entitlements = profile.find("Entitlements");
        const bool debuggable = entitlements != nullptr && TrueEntry(entitlements->find("get-task-allow"));
        return debuggable ? InstallMode::DevelopmentRelease : InstallMode::Adhoc;
    }
    return InstallMode::Store;
}

InstallMode GetInstallMode()
{
    static std::once_flag once;
    static InstallMode mode = InstallMode::NotDetermined;
    std::call_once(once, [] { mode = InstallModeOfProfile(ReadEmbeddedProvisioningProfile()); });
    return mode;
}

int KolviProvisioningProfileReads()
{
    return s_ProfileReads;
}

std::string GetInstallerName()
{
    static const std::string name = GetInstallMode() == InstallMode::Store ? "Apple Store" : "";
    return name;
}

bool InfoDictionaryVersion(const hk::Value& info, std::string& out)
{
    // A key that is there answers, even with an empty text: only a missing one falls back.
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"})
        if (const hk::Value* v = info.find(key); v != nullptr && v->isString())
        {
            out = v->asString();
            return true;
        }
    return false;
}

std::string GetApplicationVersion()
{
    static std::string version;
    if (!version.empty())
        return version;
    if (InfoDictionaryVersion(hk::Bundle::Main().infoDictionary(), version))
        return version;
    if (const PlayerSettings* settings = GetPlayerSettingsOrNull())
        version = settings->GetBundleVersion().c_str();
    return version;
}
