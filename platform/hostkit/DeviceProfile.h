#pragma once
// Device profiles: what the host pretends to run on (model string, screen in points in
// portrait, scale, native scale, maximum frame rate, whether the screen senses a touch's
// force, system version). Chosen by name
// (--device) and optionally overridden by a screen spec (--screen WxH@SCALE).
// Thread: plain data; the table is constant.
#include <string>

namespace hk
{
    enum class DeviceIdiom
    {
        Phone = 0,
        Pad = 1,
    };

    struct DeviceProfile
    {
        std::string model;         // hardware model string, e.g. "iPhone10,1"
        std::string name;          // the device's user-visible name
        std::string systemName;    // "iOS"
        std::string systemVersion; // "13.3"
        DeviceIdiom idiom = DeviceIdiom::Phone;
        double widthPoints = 375; // portrait (fixed coordinate space)
        double heightPoints = 667;
        double scale = 2;
        double nativeScale = 2;
        int maximumFramesPerSecond = 60;
        int processorCount = 2;
        // Only the force-sensing screens report how hard a finger presses; touches on the
        // others carry no force.
        bool forceTouch = false;
    };

    // The default profile (the first of the table).
    const DeviceProfile& DefaultDeviceProfile();
    // A profile by model string; null when the table has none.
    const DeviceProfile* FindDeviceProfile(const std::string& model);
    // The table's model strings, in table order, separated by ", " (for usage texts).
    std::string DeviceProfileNames();

    // Which way round a screen spec gave its sides.
    enum class ScreenShape
    {
        Portrait = 0,  // W <= H
        Landscape = 1, // W > H
    };

    // Parses "WxH@SCALE" (W, H whole points 1..8192; SCALE 1..4, may have a fraction) into
    // the profile's screen: W x H is taken as portrait (swapped when W > H); native
    // scale = scale; `shape` (when given) says which way round W x H was written. False with
    // `error` set, profile and shape untouched, on anything else.
    bool ApplyScreenSpec(const std::string& spec, DeviceProfile& profile, std::string* error = nullptr,
                         ScreenShape* shape = nullptr);
} // namespace hk
