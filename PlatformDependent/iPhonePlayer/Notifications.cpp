/*
 * Keeps received local notifications in a process-wide list and answers the platform layer's
 * questions about the device, the player settings and the screen. Queries about deferred edges and
 * the home indicator ask the screen manager first and fall back to player settings, then to a
 * fixed default, so they also work before either exists. Destroy functions here release only what
 * a record holds; whoever allocated the block deletes it. The debug alert is the one call that
 * blocks, and it does so by turning the main run loop itself.
 */
#include "PlatformDependent/iPhonePlayer/Notifications.h"

#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Core/Services/XRService.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/HostClock.h"
#include "platform/hostkit/RunLoop.h"
#include "platform/hostkit/SystemServices.h"
#include "platform/hostkit/Value.h"

#include <map>
#include <string>
#include <vector>

namespace
{
    // Received notifications stay for the life of the process; the list owns them.
    struct ReceivedLocalNotificationList
    {
        std::vector<iphone::LocalNotificationHolder*> holders;
        // Runs at process exit. A holder already emptied through DestroyLocalNotification is still
        // in the list and passes through here without harm, since deleting a null value does
        // nothing.
        ~ReceivedLocalNotificationList()
        {
            for (iphone::LocalNotificationHolder* holder : holders)
            {
                iphone::DestroyLocalNotification(holder);
                KOLVI_DELETE(holder, kMemDefault);
            }
        }
    };

    std::vector<iphone::LocalNotificationHolder*>& ReceivedLocalNotifications()
    {
        // Built on first use, so the list is ready whenever the first notification is added.
        static ReceivedLocalNotificationList s_List;
        return s_List.holders;
    }

    // Both directions built at start-up, in the platform's numbering.
    struct CalendarTables
    {
        std::map<int, std::string> byNumber;
        std::map<std::string, int> byIdentifier;

        CalendarTables()
        {
            // The position in this array is the calendar's number, so reordering or inserting
            // entries changes the meaning of numbers callers hold. For example "islamic-civil" is
            // 5 and "roc" is 7.
            static const char* const kIdentifiers[] = {"gregorian", "buddhist",      "chinese",  "hebrew",
                                                       "islamic",   "islamic-civil", "japanese", "roc",
                                                       "persian",   "indian",        "iso8601"};
            int number = 0;
            for (const char* identifier : kIdentifiers)
            {
                byNumber[number] = identifier;
                byIdentifier[identifier] = number;
                ++number;
            }
        }
    };
    const CalendarTables s_Calendars;

    // Returns a bit set: 1 top, 2 left, 4 bottom, 8 right. A live screen manager overrides the
    // player setting, and only the setting is masked to these four bits. A setting of 5 defers the
    // top and bottom edges; with neither source, no edge is deferred.
    int DeferredEdges()
    {
        if (ScreenManagerIPhone* screen = ScreenManagerIPhone::Get())
            return screen->GetDeferSystemGesturesEdges();
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return settings != nullptr ? settings->deferSystemGesturesMode & 15 : 0;
    }

    core::string ToEngineString(const char* text)
    {
        return core::string(text != nullptr ? text : "");
    }
} // namespace

namespace iphone
{
    // The pointer refers to a string inside the constant table, so it stays valid until the table
    // is destroyed at exit and must not be freed.
    const char* GetCalendarIdentifier(int number)
    {
        auto it = s_Calendars.byNumber.find(number);
        return it == s_Calendars.byNumber.end() ? nullptr : it->second.c_str();
    }

    int GetCalendarNumber(const char* identifier)
    {
        // This check must come before the lookup, because building the std::string key from null
        // is undefined. The match is exact and case-sensitive.
        if (identifier == nullptr)
            return -1;
        auto it = s_Calendars.byIdentifier.find(identifier);
        return it == s_Calendars.byIdentifier.end() ? -1 : it->second;
    }

    void AddReceivedLocalNotification(const hk::Value& notification)
    {
        LocalNotificationHolder* holder = KOLVI_NEW(LocalNotificationHolder, kMemDefault)();
        // The value uses plain new because DestroyLocalNotification releases it with plain delete;
        // the holder block uses the engine's allocator and is freed separately.
        holder->notification = new hk::Value(notification);
        ReceivedLocalNotifications().push_back(holder);
    }

    size_t GetReceivedLocalNotificationCount()
    {
        return ReceivedLocalNotifications().size();
    }

    // Ownership stays with the list, so a caller may empty the holder but must not delete it.
    // Emptying does not remove the entry, so later indices do not shift.
    LocalNotificationHolder* GetReceivedLocalNotification(size_t index)
    {
        std::vector<LocalNotificationHolder*>& list = ReceivedLocalNotifications();
        return index < list.size() ? list[index] : nullptr;
    }

    void DestroyLocalNotification(LocalNotificationHolder* holder)
    {
        if (holder == nullptr)
            return;
        delete holder->notification;
        // Nulling the pointer makes a second call on the same holder a no-op instead of a double
        // delete.
        holder->notification = nullptr;
    }

    void DestroyRemoteNotification(RemoteNotification* record)
    {
        if (record == nullptr)
            return;
        delete record->userInfo;
        record->userInfo = nullptr;
        // Assigning empty strings drops the contents while leaving the record a valid object, so
        // its destructor can still run when the caller deletes the block.
        record->alertBody = core::string();
        record->soundName = core::string();
        record->category = core::string();
    }

    int GetProcessorCount()
    {
        return KolviGetCPUCount();
    }

    const char* GetDeviceModel()
    {
        return KolviDeviceModel();
    }

    const char* GetDeviceUniqueIdentifier()
    {
        return KolviVendorIdentifier();
    }

    const char* GetDeviceName()
    {
        return KolviDeviceName();
    }

    const char* GetOperatingSystemName()
    {
        return KolviSystemName();
    }

    const char* GetOperatingSystemVersion()
    {
        return KolviSystemVersion();
    }

    core::string GetDocumentsPath()
    {
        // The path getters turn a null from the shell into an empty string, while the getters
        // returning const char* pass the shell's pointer on unchanged.
        return ToEngineString(KolviDocumentsDir());
    }

    core::string GetCachesPath()
    {
        return ToEngineString(KolviCachesDir());
    }

    int GetPhysicalMemoryMB()
    {
        return KolviGetPhysicalMemory();
    }

    bool UseOSAutorotation()
    {
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        // Without player settings the answer is true, unlike the other boolean settings here,
        // which default to false.
        return settings == nullptr || settings->useOSAutorotation;
    }

    int GetAccelerometerFrequency()
    {
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return settings != nullptr ? settings->accelerometerFrequency : 60;
    }

    bool UseCustomAppBackgroundBehavior()
    {
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return settings != nullptr && settings->iosUseCustomAppBackgroundBehavior;
    }

    bool DeferSystemGesturesTopEdge()
    {
        return (DeferredEdges() & 1) != 0;
    }

    bool DeferSystemGesturesLeftEdge()
    {
        return (DeferredEdges() & 2) != 0;
    }

    bool DeferSystemGesturesBottomEdge()
    {
        return (DeferredEdges() & 4) != 0;
    }

    bool DeferSystemGesturesRightEdge()
    {
        return (DeferredEdges() & 8) != 0;
    }

    bool HideHomeIndicator()
    {
        if (ScreenManagerIPhone* screen = ScreenManagerIPhone::Get())
            return screen->GetHideHomeIndicator();
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return settings != nullptr && settings->hideHomeButton;
    }

    int GetDisplayTargetFrameRate()
    {
        int rate = GetTargetFrameRate();
        XRService& xr = XRService::Get();
        // The application's own rate wins when it is at least 1. The refresh rate is truncated,
        // not rounded: 89.9 gives 89, and a value below 1 becomes 0 and ends up as 30.
        if (rate < 1 && xr.DevicePresent() && !xr.DisplayShowing())
            rate = int(xr.RefreshRate());
        return rate < 1 ? 30 : rate;
    }

    void HandleDeepLink(const char* url)
    {
        if (PlayerSettings* settings = GetPlayerSettingsOrNull())
            settings->SetDeepLinkURL(url != nullptr ? url : "");
    }

    void OpenURL(const core::string& url)
    {
        // Does nothing when there is no shared application object.
        if (hk::Application* app = hk::Application::Shared())
            app->openURL(std::string(url.c_str(), url.size()));
    }

    void ShowDebuggerWaitAlert(const char* message, void (*tick)())
    {
        static int s_Pressed = -1;
        // The flag is static and outlives the call, so without this reset a second alert would see
        // the earlier press and return at once.
        s_Pressed = -1;
        hk::Alert alert("Debug", message != nullptr ? message : "");
        alert.addAction({"Ok", 0, [] { s_Pressed = 0; }});
        hk::Alert::Present(std::move(alert));
        hk::RunLoop& loop = hk::RunLoop::Main();
        while (s_Pressed == -1)
        {
            // The tick comes before the wait, so it runs at least once, even if the button is
            // pressed in the first slice.
            if (tick != nullptr)
                tick();
            // The run loop, not a sleep: the alert's button arrives through it.
            int64_t until = loop.clock().nowNanoseconds() + 100000000;
            // Each slice lasts up to 100,000,000 ns, or 0.1 s. Testing the flag here as well ends
            // the slice on the press itself: a press at 0.35 s falls in the fourth slice, after
            // about four ticks.
            while (s_Pressed == -1 && loop.clock().nowNanoseconds() < until)
                loop.runTurn();
        }
    }

    // The capacity argument is ignored; the dictionary starts empty and grows as keys are set.
    hk::Value* CreateMutableDictionary(size_t)
    {
        return new hk::Value(hk::Value::Dictionary());
    }

    void SetDictionaryString(hk::Value* dictionary, const core::string& key, const core::string& value)
    {
        if (dictionary == nullptr || !dictionary->isDictionary())
            return;
        // An existing key is overwritten. Passing the sizes keeps any zero bytes inside the key or
        // value.
        dictionary->mutableDictionary()[std::string(key.c_str(), key.size())] =
            hk::Value::String(std::string(value.c_str(), value.size()));
    }

    void OnPlayerPauseChanged(int) {}
} // namespace iphone
