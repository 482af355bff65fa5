#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/Misc/PlayerSettings.h"

#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Sandbox.h"

#include <string>
#include <thread>

namespace
{
    int s_PendingRequests = 0;
    int s_RequestedOrientation = 0;
    int s_AllowedMask = 30;

    const char* Keep(std::string& slot, const std::string& value)
    {
        if (slot.empty())
            slot = value;
        return slot.c_str();
    }
} // namespace

const char* KolviBundleDir()
{
    static std::string s;
    return Keep(s, hk::Bundle::Main().path());
}

const char* KolviDataBundleDir()
{
    return KolviBundleDir();
}

const char* KolviDocumentsDir()
{
    static std::string s;
    return Keep(s, hk::Sandbox::Current().documents());
}

const char* KolviLibraryDir()
{
    static std::string s;
    return Keep(s, hk::Sandbox::Current().library());
}

const char* KolviCachesDir()
{
    static std::string s;
    return Keep(s, hk::Sandbox::Current().caches());
}

const char* KolviApplicationIdentifier()
{
    static std::string s;
    return Keep(s, hk::Bundle::Main().bundleIdentifier());
}

const char* KolviDeviceModel()
{
    static std::string s;
    return Keep(s, hk::Device::Current().model());
}

const char* KolviSystemVersion()
{
    static std::string s;
    return Keep(s, hk::Device::Current().systemVersion());
}

int KolviProcessorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

void KolviRequestPlatformAction(int request)
{
    s_PendingRequests |= request;
}

int KolviPendingPlatformRequests()
{
    return s_PendingRequests;
}

void KolviRunPendingPlatformRequests()
{
    // Keyboard, home indicator and gesture edges have no visible effect on this host;
    // the requests are consumed so each is carried out once.
    s_PendingRequests = 0;
}

void KolviApplyScreenSettings()
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (settings == nullptr)
        return;
    int mask = 0;
    if (settings->allowedAutorotateToPortrait)
        mask |= 1 << 1;
    if (settings->allowedAutorotateToPortraitUpsideDown)
        mask |= 1 << 2;
    if (settings->allowedAutorotateToLandscapeLeft)
        mask |= 1 << 3;
    if (settings->allowedAutorotateToLandscapeRight)
        mask |= 1 << 4;
    s_AllowedMask = mask;
    static const int kFromSetting[] = {1, 2, 4, 3};
    int setting = settings->defaultScreenOrientation;
    s_RequestedOrientation = setting == 4 ? 5 : (setting >= 0 && setting < 4 ? kFromSetting[setting] : 5);
}

int KolviRequestedOrientation()
{
    return s_RequestedOrientation;
}

int KolviAllowedOrientationMask()
{
    return s_AllowedMask;
}
