/*
 * Answers questions about the application, the device and the system, mostly as C strings whose
 * pointers callers may hold for good. A typical answer is fetched from the kit on first use,
 * copied into s_Kept and returned from there until ResetPlatformInfoCaches empties it. The device
 * model is turned into a generation number, which in turn decides the screen density and the
 * supported orientations. Separately, KolviApplyScreenSettings copies the player's orientation
 * settings into two statics that the last two functions read back.
 */
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/Graphics/ScreenOrientation.h"
#include "Runtime/Misc/PlayerSettings.h"

#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Sandbox.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/SystemServices.h"
#include "platform/hostkit/UserDefaults.h"
#include "platform/fontkit/FontCatalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    // These two hold their starting values until KolviApplyScreenSettings runs with player
    // settings present; ResetPlatformInfoCaches does not touch them.
    int s_RequestedOrientation = 0;
    int s_AllowedMask = 30;

    // Kept answers; strings are strdup copies that are never freed (callers keep the
    // pointers for the life of the process).
    struct Kept
    {
        const char* bundleDir = nullptr;
        const char* documentsDir = nullptr;
        const char* libraryDir = nullptr;
        const char* cachesDir = nullptr;
        const char* applicationIdentifier = nullptr;
        const char* vendorIdentifier = nullptr;
        const char* deviceName = nullptr;
        const char* systemName = nullptr;
        const char* systemVersion = nullptr;
        const char* deviceModel = nullptr;
        const char* systemLanguage = nullptr;
        // The one string that can be replaced without a reset, when the identifier changes.
        const char* advertisingIdentifier = nullptr;
        // Points into the per-language lists of FontFallbackListForLanguage rather than at a
        // strdup copy, so a reset just drops the pointer.
        const char** fontFallbackList = nullptr;
        int cpuCount = 0;
        // 0 means both "not asked yet" and "unknown model", so an unknown model that yields 0 is
        // looked up again on each call.
        int deviceGeneration = 0;
        // Negative means not asked yet, because 0 is a real answer for some generations.
        float dpi = -1.0f;
    };
    Kept s_Kept;

    // Copies replaced by ResetPlatformInfoCaches. Never destroyed, so they stay reachable
    // (and readable) until the process ends.
    std::vector<const char*>& RetiredCopies()
    {
        static std::vector<const char*>* s_Retired = new std::vector<const char*>();
        return *s_Retired;
    }

    // Fills the slot on the first call and ignores the value afterwards, so a later change in the
    // kit shows only after a reset. The caller has still fetched the value each time. An empty
    // string is kept as a non-null pointer to "".
    const char* KeepOnce(const char*& slot, const std::string& value)
    {
        if (slot == nullptr)
            slot = strdup(value.c_str());
        return slot;
    }

    // Model-string kinds.
    enum DeviceKind
    {
        kKindOther = 0,
        kKindPhone = 1,
        kKindPad = 2,
        kKindPod = 3,
        kKindTV = 4,
    };

    // A row matches on kind and major number exactly and on an inclusive range of minor numbers:
    // {kKindPhone, 3, 1, 3, 8} gives 8 for iPhone3,1 to iPhone3,3.
    struct GenerationRow
    {
        int kind, major, minorFirst, minorLast, generation;
    };

    // Searched in this order; the first matching row wins.
    const GenerationRow kGenerations[] = {
        {kKindPhone, 2, 1, 1, 3},   {kKindPhone, 3, 1, 3, 8},   {kKindPhone, 4, 1, 1, 11},  {kKindPhone, 5, 3, 4, 17},
        {kKindPhone, 5, 1, 2, 13},  {kKindPhone, 6, 1, 2, 18},  {kKindPhone, 7, 2, 2, 21},  {kKindPhone, 7, 1, 1, 22},
        {kKindPhone, 8, 1, 1, 25},  {kKindPhone, 8, 2, 2, 26},  {kKindPhone, 8, 4, 4, 29},  {kKindPhone, 9, 1, 1, 31},
        {kKindPhone, 9, 3, 3, 31},  {kKindPhone, 9, 2, 2, 32},  {kKindPhone, 9, 4, 4, 32},  {kKindPhone, 10, 1, 1, 37},
        {kKindPhone, 10, 4, 4, 37}, {kKindPhone, 10, 2, 2, 38}, {kKindPhone, 10, 5, 5, 38}, {kKindPhone, 10, 3, 3, 39},
        {kKindPhone, 10, 6, 6, 39}, {kKindPhone, 11, 8, 8, 42}, {kKindPhone, 11, 2, 2, 40}, {kKindPhone, 11, 4, 4, 41},
        {kKindPhone, 11, 6, 6, 41}, {kKindPhone, 12, 1, 1, 48}, {kKindPhone, 12, 3, 3, 49}, {kKindPhone, 12, 5, 5, 50},
        {kKindPod, 4, 1, 1, 9},     {kKindPod, 5, 1, 1, 14},    {kKindPod, 7, 1, 1, 33},    {kKindPad, 2, 5, 7, 15},
        {kKindPad, 4, 4, 6, 20},    {kKindPad, 4, 7, 9, 23},    {kKindPad, 5, 1, 2, 28},    {kKindPad, 2, 1, 4, 10},
        {kKindPad, 3, 1, 3, 12},    {kKindPad, 3, 4, 6, 16},    {kKindPad, 6, 11, 12, 34},  {kKindPad, 7, 5, 6, 45},
        {kKindPad, 4, 1, 3, 19},    {kKindPad, 5, 3, 4, 24},    {kKindPad, 6, 7, 8, 27},    {kKindPad, 7, 1, 2, 35},
        {kKindPad, 6, 3, 4, 30},    {kKindPad, 7, 3, 4, 36},    {kKindPad, 8, 1, 4, 43},    {kKindPad, 8, 5, 8, 44},
        {kKindTV, 5, 3, 3, 1001},   {kKindTV, 6, 2, 2, 1002},
    };

    // Reads a decimal number; false when there is no digit. Saturates instead of
    // overflowing on absurdly long digit runs.
    bool ReadNumber(const char*& p, int& out)
    {
        // On failure neither p nor out has been changed. On success p stands on the first
        // character after the digits.
        if (*p < '0' || *p > '9')
            return false;
        long value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // Below this limit one more digit gives at most 999999999, which fits an int. Further
            // digits are skipped but still consumed, so the caller finds the real end of the
            // number.
            if (value < 100000000)
                value = value * 10 + (*p - '0');
            ++p;
        }
        out = int(value);
        return true;
    }

    // A language's fallback families, null-terminated, kept for the life of the process
    // (callers hold the pointers).
    struct FallbackList
    {
        std::vector<std::string> families;
        std::vector<const char*> names;
    };
} // namespace

namespace iphone
{
    // Reads the leading number, so "13.4" gives 13; text that does not start with a number gives
    // 0. The result is not kept.
    int SystemMajorVersion()
    {
        int major = 0;
        std::sscanf(hk::Device::Current().systemVersion().c_str(), "%d", &major);
        return major;
    }

    // Splits the model into kind, major and minor, then searches kGenerations. "iPhone10,6"
    // becomes phone, 10 and 6, and gives 39. A model with a known prefix but no matching row gets
    // that prefix's fallback, so "iPhone99,1" gives 10001; an unmatched AppleTV gives 0, as does a
    // model with no known prefix.
    int DeviceGenerationFromModel(const char* model)
    {
        if (model == nullptr)
            return 0;
        struct Prefix
        {
            const char* text;
            int kind, fallback;
        };
        static const Prefix kPrefixes[] = {{"iPhone", kKindPhone, 10001},
                                           {"iPad", kKindPad, 10002},
                                           {"iPod", kKindPod, 10003},
                                           {"AppleTV", kKindTV, 0}};
        // Without a matching prefix the kind stays kKindOther, which no table row has, so the
        // result is 0 even if the text is a pair of numbers.
        int kind = kKindOther, fallback = 0;
        const char* p = model;
        for (const Prefix& prefix : kPrefixes)
        {
            size_t n = strlen(prefix.text);
            if (strncmp(model, prefix.text, n) == 0)
            {
                kind = prefix.kind;
                fallback = prefix.fallback;
                p = model + n;
                break;
            }
        }
        int major = 0, minor = 0;
        // The test for the terminator keeps the step over the separator from moving p past the end
        // of the string, as it would for "iPhone10".
        if (!ReadNumber(p, major) || *p == '\0')
            return fallback;
        ++p; // the comma
        // The minor number must end the string; "iPhone10,6x" gets the fallback.
        if (!ReadNumber(p, minor) || *p != '\0')
            return fallback;
        for (const GenerationRow& row : kGenerations)
        {
            if (row.kind == kind && row.major == major && minor >= row.minorFirst && minor <= row.minorLast)
                return row.generation;
        }
        return fallback;
    }

    // Lists the exceptions; the remaining generations from 3 to 50 share 326. The fallback numbers
    // 10001 to 10003 need their own cases because they lie outside that range. 0 means that no
    // density is given, as for 0, 1001 and 1002.
    float DeviceDPIForGeneration(int g)
    {
        switch (g)
        {
        case 3:
        case 15:
            return 163.0f;
        case 10:
            return 132.0f;
        case 12:
        case 16:
        case 19:
        case 24:
        case 27:
        case 30:
        case 34:
        case 35:
        case 36:
        case 43:
        case 44:
        case 45:
        case 10002:
            return 264.0f;
        case 22:
        case 26:
        case 32:
        case 38:
            return 401.0f;
        case 39:
        case 40:
        case 41:
        case 49:
        case 50:
            return 458.0f;
        case 4:
        case 5:
        case 6:
        case 7:
        case 46:
        case 47:
            return 0.0f;
        case 10001:
        case 10003:
            return 326.0f;
        default:
            return g >= 3 && g <= 50 ? 326.0f : 0.0f;
        }
    }

    bool DeviceSupportsUpsideDownForGeneration(int g)
    {
        // Indexed by generation - 39, so 39 to 42 and 48 to 50 are false and 43 to 47 are true;
        // 43, for instance, reads index 4. The table and the range check below must change
        // together. Generations outside the range, including 0 and the fallbacks, count as
        // supporting upside down.
        static const bool kUpsideDown[12] = {false, false, false, false, true,  true,
                                             true,  true,  true,  false, false, false};
        return g >= 39 && g <= 50 ? kUpsideDown[g - 39] : true;
    }

    int DeviceOrientationMaskForGeneration(int g)
    {
        // Bits 1, 3 and 4 make 2 + 8 + 16 = 26; adding bit 2 for upside down makes 30.
        const int all = (1 << kPortrait) | (1 << kLandscapeLeft) | (1 << kLandscapeRight);
        return DeviceSupportsUpsideDownForGeneration(g) ? all | (1 << kPortraitUpsideDown) : all;
    }

    const char* const* FontFallbackListForLanguage(const char* language)
    {
        // The primary subtag ("zh" of "zh-Hans-CN") is what the font catalogue's languages
        // are keyed by.
        std::string primary = language != nullptr ? language : "";
        // Cuts at the first hyphen or underscore, so "zh_TW" also gives "zh". Text with neither is
        // kept whole, and a null language searches under the empty key.
        primary = primary.substr(0, primary.find_first_of("-_"));
        for (char& c : primary)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        // Never destroyed, and map nodes do not move when others are added, so pointers handed out
        // earlier stay valid as more languages are asked for.
        static std::map<std::string, FallbackList>* s_Lists = new std::map<std::string, FallbackList>();
        auto found = s_Lists->find(primary);
        if (found == s_Lists->end())
        {
            FallbackList list;
            // The families must be complete before their c_str pointers are taken, since a growing
            // vector moves its strings.
            list.families = fontkit::FontCatalog::System().FallbackFamilies(primary);
            for (const std::string& family : list.families)
                list.names.push_back(family.c_str());
            list.names.push_back(nullptr);
            // The list has to be moved, not copied. A moved vector hands over its buffer, so the
            // strings stay where names points; copied strings would live elsewhere and leave names
            // pointing at the destroyed originals.
            found = s_Lists->emplace(primary, std::move(list)).first;
        }
        return found->second.names.data();
    }

    void ResetPlatformInfoCaches()
    {
        // The old copies stay allocated and listed: callers may still hold them.
        for (const char* copy :
             {s_Kept.bundleDir, s_Kept.documentsDir, s_Kept.libraryDir, s_Kept.cachesDir, s_Kept.applicationIdentifier,
              s_Kept.vendorIdentifier, s_Kept.deviceName, s_Kept.systemName, s_Kept.systemVersion, s_Kept.deviceModel,
              s_Kept.systemLanguage, s_Kept.advertisingIdentifier})
            if (copy != nullptr)
                RetiredCopies().push_back(copy);
        // Runs after the copies are listed, since this drops the last pointers s_Kept has to them.
        // Each answer is then fetched afresh on its next request.
        s_Kept = Kept();
    }
} // namespace iphone

const char* KolviBundleDir()
{
    return KeepOnce(s_Kept.bundleDir, hk::Bundle::Main().path());
}

const char* KolviDataBundleDir()
{
    return KolviBundleDir();
}

const char* KolviDocumentsDir()
{
    return KeepOnce(s_Kept.documentsDir, hk::Sandbox::Current().documents());
}

const char* KolviLibraryDir()
{
    return KeepOnce(s_Kept.libraryDir, hk::Sandbox::Current().library());
}

const char* KolviCachesDir()
{
    return KeepOnce(s_Kept.cachesDir, hk::Sandbox::Current().caches());
}

const char* GetApplicationIdentifier()
{
    return KeepOnce(s_Kept.applicationIdentifier, hk::Bundle::Main().bundleIdentifier());
}

// A null path gives false without a call to the system service.
bool KolviSetExcludeFromBackup(const char* path, bool flag)
{
    return path != nullptr && hk::SystemServices::SetExcludeFromBackup(path, flag);
}

const char** KolviFontFallbackList()
{
    // A null system language still yields a list, the one for the empty key, and that list is kept
    // even if a language becomes known later. The array is shared with the per-language map, so
    // callers must only read it.
    if (s_Kept.fontFallbackList == nullptr)
        s_Kept.fontFallbackList = const_cast<const char**>(iphone::FontFallbackListForLanguage(KolviSystemLanguage()));
    return s_Kept.fontFallbackList;
}

// Asks the service on each call instead of keeping the first answer. While the manager is
// unavailable the last known identifier is returned, or null if there has been none.
const char* KolviAdvertisingIdentifier()
{
    hk::SystemServices& services = hk::SystemServices::Current();
    if (!services.advertisingManagerAvailable())
        return s_Kept.advertisingIdentifier;
    const std::string& current = services.advertisingIdentifier();
    // Compares the text, not the pointers, so callers keep getting the same pointer while the
    // identifier stays the same.
    if (s_Kept.advertisingIdentifier == nullptr || current != s_Kept.advertisingIdentifier)
    {
        // A caller may still hold the old copy.
        if (s_Kept.advertisingIdentifier != nullptr)
            RetiredCopies().push_back(s_Kept.advertisingIdentifier);
        s_Kept.advertisingIdentifier = strdup(current.c_str());
    }
    return s_Kept.advertisingIdentifier;
}

bool KolviAdvertisingTrackingEnabled()
{
    hk::SystemServices& services = hk::SystemServices::Current();
    return services.advertisingManagerAvailable() && services.advertisingTrackingEnabled();
}

const char* KolviVendorIdentifier()
{
    return KeepOnce(s_Kept.vendorIdentifier, hk::Device::Current().identifierForVendor());
}

const char* KolviDeviceName()
{
    return KeepOnce(s_Kept.deviceName, hk::Device::Current().name());
}

const char* KolviSystemName()
{
    return KeepOnce(s_Kept.systemName, hk::Device::Current().systemName());
}

const char* KolviSystemVersion()
{
    return KeepOnce(s_Kept.systemVersion, hk::Device::Current().systemVersion());
}

const char* KolviDeviceModel()
{
    return KeepOnce(s_Kept.deviceModel, hk::Device::Current().model());
}

int KolviGetCPUCount()
{
    if (s_Kept.cpuCount <= 0)
        s_Kept.cpuCount = hk::Device::Current().profile().processorCount;
    return s_Kept.cpuCount;
}

int KolviProcessorCount()
{
    return KolviGetCPUCount();
}

int KolviGetPhysicalMemory()
{
    // Shifting by 20 divides by 1048576, so 3221225472 becomes 3072. Doing it before the cast
    // keeps such sizes within an int.
    return int(hk::SystemServices::Current().physicalMemory() >> 20);
}

// Keeps only an answer that was found; a null result is not remembered, so the next call looks
// again.
const char* KolviSystemLanguage()
{
    if (s_Kept.systemLanguage != nullptr)
        return s_Kept.systemLanguage;
    // The application's own list wins; without one the system's preferred languages answer.
    hk::Value languages = hk::UserDefaults::Standard().valueForKey("AppleLanguages");
    if (languages.isNull())
    {
        const std::vector<std::string>& preferred = hk::SystemServices::Current().preferredLanguages();
        if (preferred.empty() || preferred[0].empty())
            return nullptr;
        s_Kept.systemLanguage = strdup(preferred[0].c_str());
        return s_Kept.systemLanguage;
    }
    // A stored value of the wrong shape gives null; the preferred languages are consulted only
    // when there is no value at all.
    if (!languages.isArray() || languages.array().empty() || !languages.array()[0].isString())
        return nullptr;
    s_Kept.systemLanguage = strdup(languages.array()[0].asString().c_str());
    return s_Kept.systemLanguage;
}

// Goes through KolviDeviceModel, so the generation is based on the kept copy of the model string.
int KolviDeviceGeneration()
{
    if (s_Kept.deviceGeneration == 0)
        s_Kept.deviceGeneration = iphone::DeviceGenerationFromModel(KolviDeviceModel());
    return s_Kept.deviceGeneration;
}

bool KolviDeviceSupportsUpsideDown()
{
    return iphone::DeviceSupportsUpsideDownForGeneration(KolviDeviceGeneration());
}

int KolviDeviceSupportedOrientationMask()
{
    return iphone::DeviceOrientationMaskForGeneration(KolviDeviceGeneration());
}

bool KolviDeviceGenerationFlag()
{
    int g = KolviDeviceGeneration();
    // In kGenerations these are iPad6,7 and 6,8 (27), iPad6,3 and 6,4 (30), iPad7,1 and 7,2 (35),
    // and iPad7,3 and 7,4 (36).
    return g == 27 || g == 30 || g == 35 || g == 36;
}

bool KolviDeviceSupportsWideColorGamut()
{
    // Screens tell their gamut from system version 10 on; before it there is no wide colour.
    hk::Screen* screen = hk::Screen::Main();
    // The version is tested first, so displayGamut is not read on older systems; a missing main
    // screen gives false.
    return iphone::SystemMajorVersion() >= 10 && screen != nullptr && screen->displayGamut == 1;
}

float KolviDeviceDPI()
{
    // An answer of 0 is kept like any other, as only a negative value triggers the lookup.
    if (s_Kept.dpi < 0.0f)
        s_Kept.dpi = iphone::DeviceDPIForGeneration(KolviDeviceGeneration());
    return s_Kept.dpi;
}

bool KolviRethrowManagedExceptionsFlag()
{
    return false;
}

core::string KolviGetSystemCopyBuffer()
{
    hk::SystemServices& services = hk::SystemServices::Current();
    if (!services.pasteboardHasString())
        return core::string();
    return core::string(services.pasteboardString().c_str());
}

void KolviSetSystemCopyBuffer(const core::string& text)
{
    // Passes the length along, so text with a zero character inside is handed over whole.
    hk::SystemServices::Current().setPasteboardString(std::string(text.c_str(), text.size()));
}

// Without player settings it returns early and both statics keep their earlier values.
void KolviApplyScreenSettings()
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (settings == nullptr)
        return;
    int mask = 0;
    // The shell's masks have bit n for orientation n.
    if (settings->allowedAutorotateToPortrait)
        mask |= 1 << kPortrait;
    if (settings->allowedAutorotateToPortraitUpsideDown)
        mask |= 1 << kPortraitUpsideDown;
    if (settings->allowedAutorotateToLandscapeLeft)
        mask |= 1 << kLandscapeLeft;
    if (settings->allowedAutorotateToLandscapeRight)
        mask |= 1 << kLandscapeRight;
    // With only portrait and landscape left allowed this is 2 + 8 = 10; with nothing allowed it is
    // 0.
    s_AllowedMask = mask;
    // The setting's numbering: 0 portrait, 1 upside down, 2 landscape right, 3 landscape
    // left, 4 (and anything else) automatic rotation.
    static const ScreenOrientation kFromSetting[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    // The setting orders the landscapes the other way round from the engine: 2 becomes orientation
    // 4 and 3 becomes 3. The range check also sends negative numbers to automatic rotation.
    int setting = settings->defaultScreenOrientation;
    s_RequestedOrientation = setting >= 0 && setting < 4 ? kFromSetting[setting] : kAutoRotation;
}

int KolviRequestedOrientation()
{
    return s_RequestedOrientation;
}

// Reflects the player settings alone; what the device supports is a separate answer from
// KolviDeviceSupportedOrientationMask.
int KolviAllowedOrientationMask()
{
    return s_AllowedMask;
}
