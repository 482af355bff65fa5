/*
 * Answers the engine's small questions about the system by turning raw facts from PlatformInfo,
 * hostkit and the C library into the numbers and strings the engine expects. Several answers come
 * in pairs: a pure function does the conversion from its arguments, and a second one feeds it this
 * device's value, in some cases keeping the result. The kept values are file-level or
 * function-level statics without a lock, so those calls belong on the main thread. The actions at
 * the end pass requests on to the application object, the backup attribute, the crash path and the
 * movie and keyboard services.
 */
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"

#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/KolviMain.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/SensorsAndJoysticks.h"
#include "Runtime/Core/Services/ShellServices.h"

#include "Runtime/Threads/Thread.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/SystemServices.h"

#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // Kept answers, each starting at a value that means "not known yet". The language starts at -1
    // because 0 is a real result ("af"), while a version of 0 can only mean that nothing was read.
    // No function here sets them back.
    int s_VersionNumber = 0;
    int s_LanguageValue = -1;
    int s_IsIPhone = -1;
    // Stands in for the application's own flag while there is no application object. It has the
    // same sense: true means the timer is off.
    bool s_IdleTimerDisabledWithoutApplication = false;

    // Callback for dl_iterate_phdr; data is the vector that ListLoadedImages passes in.
    int CollectImage(dl_phdr_info* info, size_t, void* data)
    {
        auto* names = static_cast<std::vector<core::string>*>(data);
        // The first entry is the executable itself (an empty name).
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
            names->push_back(core::string(info->dlpi_name));
        // A value other than 0 would end the walk at this image.
        return 0;
    }
} // namespace

namespace iphone
{
    core::string GetOperatingSystemString()
    {
        const char* name = KolviSystemName();
        const char* version = KolviSystemVersion();
        std::string text = std::string(name ? name : "") + " " + (version ? version : "");
        return core::string(text.c_str());
    }

    int ParseOperatingSystemVersionNumber(const char* version)
    {
        if (version == nullptr)
            return 0;
        // The zeros are the answer for parts that sscanf does not reach: "12.4" leaves patch at 0,
        // and text without a leading number leaves all three at 0.
        int major = 0, minor = 0, patch = 0;
        sscanf(version, "%d.%d.%d\n", &major, &minor, &patch);
        return major * 10000 + minor * 100 + patch;
    }

    int GetOperatingSystemVersionNumber()
    {
        // A result of 0 is not kept, so a version that could not be read is asked for again at the
        // next call.
        if (s_VersionNumber == 0)
            s_VersionNumber = ParseOperatingSystemVersionNumber(KolviSystemVersion());
        return s_VersionNumber;
    }

    const char* GetProcessorArchitectureName()
    {
        static std::string s_Name;
        if (s_Name.empty())
        {
            utsname info;
            // A failed or empty answer is replaced by a text that is not empty, so the name is
            // settled on the first call and the returned pointer stays valid.
            s_Name = uname(&info) == 0 && info.machine[0] != '\0' ? info.machine : "UNKNOWN";
        }
        return s_Name.c_str();
    }

    int EstimateGraphicsMemoryMBFor(int physicalMemoryMB)
    {
        if (physicalMemoryMB <= 0)
            return 0;
        // Doubles from 1 until the size is reached: 3000 stops at 4096 and gives 1024, while 2048
        // stops at itself and gives 512. 64 bits are needed because sizes above 2^30 take the
        // value to 2^31, beyond int; the quarter fits again.
        int64_t rounded = 1;
        while (rounded < physicalMemoryMB)
            rounded <<= 1;
        return int(rounded / 4);
    }

    int EstimateGraphicsMemoryMB()
    {
        return EstimateGraphicsMemoryMBFor(KolviGetPhysicalMemory());
    }

    std::vector<core::string> ListLoadedImages()
    {
        std::vector<core::string> names;
        dl_iterate_phdr(&CollectImage, &names);
        return names;
    }

    bool IsARKitLoaded()
    {
        for (const core::string& name : ListLoadedImages())
        {
            // Only the part after the last slash is searched, so a folder with "ARKit" in its name
            // does not count as the library.
            const char* base = strrchr(name.c_str(), '/');
            if (strstr(base != nullptr ? base + 1 : name.c_str(), "ARKit") != nullptr)
                return true;
        }
        return false;
    }

    int SystemLanguageValueFor(const char* code)
    {
        if (code == nullptr)
            return 42;
        // Must be searched before the two-letter table, where "zh-Hant" would already match "zh"
        // and give 6 instead of 41.
        static const struct
        {
            const char* prefix;
            int value;
        } kScripts[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};
        for (const auto& entry : kScripts)
        {
            if (strncmp(code, entry.prefix, strlen(entry.prefix)) == 0)
                return entry.value;
        }
        static const struct
        {
            char code[3];
            int value;
        } kLanguages[] = {
            {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
            {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
            {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
            {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
            {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
        for (const auto& entry : kLanguages)
        {
            // Two characters are compared, so whatever follows them is ignored: "pt-BR" gives 28.
            // A shorter code fails at its terminator. The comparison is case-sensitive.
            if (strncmp(code, entry.code, 2) == 0)
                return entry.value;
        }
        return 42;
    }

    int GetSystemLanguageValue()
    {
        // Unlike the version number, a "none" result (42) is kept too: a language that appears
        // after the first call does not change the answer.
        if (s_LanguageValue < 0)
            s_LanguageValue = SystemLanguageValueFor(KolviSystemLanguage());
        return s_LanguageValue;
    }

    bool IsIPhone()
    {
        if (s_IsIPhone < 0)
        {
            const char* model = KolviDeviceModel();
            s_IsIPhone = model != nullptr && strncmp(model, "iPhone", 6) == 0 ? 1 : 0;
        }
        return s_IsIPhone == 1;
    }

    int InternetReachabilityFromFlags(bool haveFlags, uint32_t flags)
    {
        if (!haveFlags)
            return 0;
        bool reachable = (flags & hk::kReachabilityReachable) != 0;
        bool carrier = (flags & hk::kReachabilityIsWWAN) != 0;
        bool needsConnection = (flags & hk::kReachabilityConnectionRequired) != 0;
        // A connection that still has to be made rules out a local network only. Reachable with
        // connection required gives 0; with the carrier bit added it gives 1.
        if (reachable && !(needsConnection && !carrier))
            return carrier ? 1 : 2;
        return 0;
    }

    int GetInternetReachability()
    {
        uint32_t flags = 0;
        bool have = hk::SystemServices::Current().reachabilityFlags(&flags);
        return InternetReachabilityFromFlags(have, flags);
    }

    bool GetAdvertisingInfo(AdvertisingInfo& out)
    {
        const char* identifier = KolviAdvertisingIdentifier();
        out.identifier = core::string(identifier != nullptr ? identifier : "");
        out.trackingEnabled = KolviAdvertisingTrackingEnabled();
        // True even without an identifier, so a caller has to look at the string, which is then
        // empty.
        return true;
    }

    const char* GetLaunchStoryboardName()
    {
        static const char* s_Name = nullptr;
        static bool s_Read = false;
        if (!s_Read)
        {
            const hk::Value* value = hk::Bundle::Main().objectForInfoDictionaryKey("UILaunchStoryboardName");
            if (value != nullptr && value->isString())
            {
                s_Name = strdup(value->asString().c_str());
                // Set only once a string was found; while the entry is missing or of another type,
                // each call looks it up again and returns null.
                s_Read = true;
            }
        }
        return s_Name;
    }

    const char** GetFontFallbackList()
    {
        return KolviFontFallbackList();
    }

    core::string GetPluginBundlePath(const char* name)
    {
        if (name == nullptr)
            return core::string();
        // The names come from the player's own library list, never from outside bytes.
        std::string path = std::string(KolviBundleDir()) + "/Frameworks/" + name + ".bundle";
        struct stat info;
        // Existence is all that is tested. The bare name returned otherwise leaves the choice to
        // the caller.
        if (stat(path.c_str(), &info) == 0)
            return core::string(path.c_str());
        return core::string(name);
    }

    core::string GetExecutablePath()
    {
        char buffer[4096];
        // readlink does not end the text with a zero, so one byte is held back for it. A path
        // longer than the buffer is cut, not reported.
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n <= 0)
            return core::string();
        buffer[n] = '\0';
        return core::string(buffer);
    }

    void SetIdleTimerEnabled(bool enabled)
    {
        if (hk::Application* app = hk::Application::Shared())
            app->idleTimerDisabled = !enabled;
        else
            s_IdleTimerDisabledWithoutApplication = !enabled;
    }

    bool IsIdleTimerEnabled()
    {
        if (hk::Application* app = hk::Application::Shared())
            return !app->idleTimerDisabled;
        return !s_IdleTimerDisabledWithoutApplication;
    }

    bool ApplyBackupExclusionFlags(const char* path, uint32_t mask, uint32_t flags)
    {
        const uint32_t kExclude = 0x1 | 0x8;
        // Two cases need work: an exclusion bit is set in flags, or bit 8 is in the mask and may
        // have been cleared. Mask 0x1 with flags 0 therefore changes nothing, while mask 0x8 with
        // flags 0 removes the attribute.
        if ((mask & kExclude) == 0 || !((flags & kExclude) != 0 || (mask & 0x8) != 0))
            return true;
        return KolviSetExcludeFromBackup(path, (flags & kExclude) != 0);
    }

    void HandleNativeUnhandledException(const char* a, const char* b, const char* c)
    {
        if (!Thread::CurrentThreadIsMainThread())
            return;
        // Must come first, because the next call ends the process and the texts would be lost to
        // the crash report.
        StoreManagedExceptionInfo(a, b, c);
        KolviForceCrash();
    }

    bool PlayFullScreenMovieFromEngine(const core::string& path, const uint8_t color[4], int controlMode,
                                       int scalingMode)
    {
        FullScreenMovieService& movies = FullScreenMovieService::Get();
        // Tested before the keyboard is hidden, so a request that starts nothing leaves the
        // keyboard as it is.
        if (path.size() == 0 || movies.IsPlaying())
            return true;
        OnScreenKeyboardService::Get().Hide();
        float rgba[4];
        for (int i = 0; i < 4; ++i)
            rgba[i] = color[i] / 255.0f;
        // rgba lives only until this function returns; a player that needs the colour later has to
        // copy it.
        movies.Play(path.c_str(), rgba, controlMode, scalingMode);
        return true;
    }

    int GetSelectedRenderingAPI()
    {
        return KolviSelectedRenderingAPI();
    }

    int GetSelectedRenderingAPIForFactory()
    {
        return KolviSelectedRenderingAPI();
    }

    bool IsGyroscopeAvailable()
    {
        return KolviIsGyroAvailable();
    }

    // Either pointer may be null when the caller wants just one coordinate.
    int GetRelativeMousePosition(int* x, int* y)
    {
        if (x != nullptr)
            *x = 0;
        if (y != nullptr)
            *y = 0;
        return 0;
    }

    int PlatformFlagTrue()
    {
        return 1;
    }
} // namespace iphone

KOLVI_SERVICE(FullScreenMovieService, NullFullScreenMovieService, Subsystem::kVideo)
