#pragma once
// What scripts read of the remote settings: the members of the remote configuration's
// "prefs" section, through KolviEngine.RemoteSettings' getters (HasKey, GetKeys, GetCount,
// GetInt, GetLong, GetFloat, GetString, GetBool) and GetObject, which fills a new object of
// the script's class from the section (an empty key) or from one of its members through
// the configuration-tree reader.
//
// Values convert as the configuration-tree reader converts them: a missing key gives the
// caller's default, a member of another kind gives 0, false or the empty string. Before a
// configuration arrived (no analytics core, no "prefs" section) every key is missing.
//
// Threads: the internal calls run on the main thread; the section is copied under the
// configuration store's lock and read outside it, so a script's callback run by the read
// can call the getters again.
#include "Modules/KolviAnalytics/ConfigStore.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <string>

namespace KolviEngine::Analytics
{
    class RemoteSettingsRelay;

    // The relay whose section the scripts read; null (the default) reads the analytics
    // core's "prefs" relay. Main thread.
    void SetScriptRemoteSettingsRelay(const RemoteSettingsRelay* relay);

    // A copy of the section's members (empty when there is none).
    ConfigValueMembers CopyScriptRemoteSettings();

    // A new object of `klass` (parameterless constructor run) filled from the section's
    // members, or from the members of its member `key` when the key is not empty; null
    // when the class is null, abstract or an engine object's, or when the key is missing.
    ScriptingObjectPtr ReadRemoteSettingsObject(ScriptingClassPtr klass, const std::string& key);

    // Adds the internal calls of KolviEngine.RemoteSettings.
    void RegisterRemoteSettingsInternalCalls();
} // namespace KolviEngine::Analytics
