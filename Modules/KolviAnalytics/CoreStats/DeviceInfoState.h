#pragma once
// Whether the device information is sent again: its identity (system, application and
// engine versions, the development flag, the active VR device) is hashed, and a process
// sends it when the hash differs from the stored one and, after its first check, only when
// one of the four versions or the flag changed too.
// Thread: the main thread.
#include <cstdint>
#include <functional>
#include <string>

namespace KolviEngine::Analytics
{
    constexpr uint32_t kDeviceInfoHashSeed = 0x8F37154B;

    struct DeviceIdentity
    {
        std::string osVersion;
        std::string appVersion;
        std::string engineVersion;
        bool debugBuild = false;
        std::string vrDeviceName;
        std::string vrDeviceModel;
    };

    // XXH32 of the fields joined without separators, the flag as "0" or "1".
    uint32_t DeviceInfoHash(const DeviceIdentity& identity);

    class DeviceInfoState
    {
      public:
        // The hash to store: the stored one when nothing changed (and `fill` is not called),
        // else the identity's hash after `fill` completed the event to send.
        uint32_t Update(const DeviceIdentity& identity, uint32_t storedHash, bool tracksAppVersion,
                        const std::function<void()>& fill);

      private:
        std::string m_OsVersion;
        std::string m_AppVersion;
        std::string m_EngineVersion;
        bool m_DebugBuild = false;
    };
} // namespace KolviEngine::Analytics
