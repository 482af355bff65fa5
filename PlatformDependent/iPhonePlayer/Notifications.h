#pragma once
// Small engine-side services of the platform layer: local notifications the application
// received, release of notification records managed code held, device-information
// getters over the shell's entry points, player-setting and screen queries for the view
// controllers, the display's target frame rate, deep links and URL opening, a blocking
// debug alert, and string and dictionary helpers.
// Thread: main thread.

#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>

namespace hk
{
    class Value;
}

namespace iphone
{
    // Owns a copy of one local notification (a property dictionary).
    struct LocalNotificationHolder
    {
        hk::Value* notification = nullptr;
    };
    // A remote notification as managed code receives it; filled elsewhere.
    struct RemoteNotification
    {
        core::string alertBody;
        core::string soundName;
        core::string category;
        hk::Value* userInfo = nullptr;
    };

    // Appends a holder with a copy of the notification; holders live for the process.
    void AddReceivedLocalNotification(const hk::Value& notification);
    size_t GetReceivedLocalNotificationCount();
    // The holder at `index` (load order), or null.
    LocalNotificationHolder* GetReceivedLocalNotification(size_t index);
    // Releases the held notification and clears the holder (the caller frees the block).
    void DestroyLocalNotification(LocalNotificationHolder* holder);
    // Releases the user info and empties the strings (the caller frees the block).
    void DestroyRemoteNotification(RemoteNotification* record);

    // The platform's calendar identifiers ("gregorian", "buddhist", ..., "iso8601") by
    // number 0 to 10 and back, built when the process starts. Null / -1 when unknown.
    const char* GetCalendarIdentifier(int number);
    int GetCalendarNumber(const char* identifier);

    // Device information through the shell's entry points.
    int GetProcessorCount();
    const char* GetDeviceModel();
    const char* GetDeviceUniqueIdentifier();
    const char* GetDeviceName();
    const char* GetOperatingSystemName();
    const char* GetOperatingSystemVersion();
    core::string GetDocumentsPath();
    core::string GetCachesPath();
    int GetPhysicalMemoryMB();

    // Player settings and screen-manager answers for the shell.
    bool UseOSAutorotation();
    int GetAccelerometerFrequency();
    bool UseCustomAppBackgroundBehavior();
    bool DeferSystemGesturesTopEdge();
    bool DeferSystemGesturesLeftEdge();
    bool DeferSystemGesturesBottomEdge();
    bool DeferSystemGesturesRightEdge();
    bool HideHomeIndicator();
    // The application's target frame rate; below 1 the VR display's refresh rate when a
    // VR device is present and not showing, and 30 when still below 1.
    int GetDisplayTargetFrameRate();

    // Stores the URL in the player settings, which tell managed code.
    void HandleDeepLink(const char* url);
    // Asks the system to open the URL.
    void OpenURL(const core::string& url);
    // Shows an alert titled "Debug" with an "Ok" button and runs the run loop (calling
    // `tick` when given, about every 0.1 s) until the button is pressed.
    void ShowDebuggerWaitAlert(const char* message, void (*tick)() = nullptr);

    // A mutable dictionary (web-request headers); the caller deletes it.
    hk::Value* CreateMutableDictionary(size_t capacity);
    void SetDictionaryString(hk::Value* dictionary, const core::string& key, const core::string& value);
    void OnPlayerPauseChanged(int state);
} // namespace iphone
