/*
 * Hashes a device identity and decides whether the device event has to be filled again. Update()
 * compares the identity with the fields kept from the previous call and then its hash with the
 * caller's stored one; both must differ before `fill` runs.
 */
#include "Modules/KolviAnalytics/CoreStats/DeviceInfoState.h"

#include <xxhash.h>

namespace KolviEngine::Analytics
{
    uint32_t DeviceInfoHash(const DeviceIdentity& identity)
    {
        const std::string text = identity.osVersion + identity.appVersion + identity.engineVersion +
                                 (identity.debugBuild ? "1" : "0") + identity.vrDeviceName + identity.vrDeviceModel;
        return XXH32(text.data(), text.size(), kDeviceInfoHashSeed);
    }

    uint32_t DeviceInfoState::Update(const DeviceIdentity& identity, uint32_t storedHash, bool tracksAppVersion,
                                     const std::function<void()>& fill)
    {
        const bool osChanged = identity.osVersion != m_OsVersion;
        // Kept even when nothing is sent, so the next call compares with this identity. An
        // application version that changed while untracked is therefore no change once tracking
        // starts.
        m_OsVersion = identity.osVersion;
        const bool appChanged = tracksAppVersion && identity.appVersion != m_AppVersion;
        m_AppVersion = identity.appVersion;
        const bool engineChanged = identity.engineVersion != m_EngineVersion;
        m_EngineVersion = identity.engineVersion;
        const bool flagChanged = identity.debugBuild != m_DebugBuild;
        m_DebugBuild = identity.debugBuild;
        const uint32_t hash = DeviceInfoHash(identity);
        if (!(osChanged || appChanged || engineChanged || flagChanged) || hash == storedHash)
            return storedHash;
        if (fill)
            fill();
        return hash;
    }
} // namespace KolviEngine::Analytics
