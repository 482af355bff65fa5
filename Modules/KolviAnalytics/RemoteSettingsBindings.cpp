/*
 * Answers the scripts' queries on remote settings. Each query finds a relay, takes a full copy of
 * its settings and reads from that copy, so one answer is consistent within itself while two calls
 * in a row may see different settings. Without a relay the copy is empty and the queries fall back
 * to defaults, zero counts or null. Typed getters share one template, while objects are created
 * and filled through the configuration-tree reader.
 */
#include "Modules/KolviAnalytics/RemoteSettingsBindings.h"

#include "Modules/KolviAnalytics/ConfigTreeRead.h"
#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"
#include "Modules/KolviAnalytics/CoreStats/KolviAnalyticsCore.h"
#include "Modules/KolviAnalytics/CoreStats/RemoteSettingsRelay.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        // Not owned. When set, it takes the place of the core's relay; null means that the core's
        // is used.
        const RemoteSettingsRelay* g_ScriptPrefsRelay = nullptr;

        const RemoteSettingsRelay* ScriptPrefsRelay()
        {
            if (g_ScriptPrefsRelay != nullptr)
                return g_ScriptPrefsRelay;
            KolviAnalytics* core = KolviAnalytics::Get();
            // The relay is part of the core, so the pointer is good only while the core lives. It
            // is fetched for each query and not kept.
            return core != nullptr ? &core->Relay() : nullptr;
        }

        // A null key is treated as the empty key, so callers need no test of their own.
        std::string RemotePrefsKeyText(ScriptingStringPtr key)
        {
            if (key == nullptr)
                return std::string();
            const core::string text = ScriptingStringToCoreString(key);
            return std::string(text.c_str(), text.size());
        }

        // The member under `key` read into a value that starts as the default.
        template <class T> T ReadPref(ScriptingStringPtr key, T defaultValue)
        {
            // The copy is a named local because the reader works on it and it must live as long as
            // the reader.
            const ConfigValueMembers prefs = CopyScriptRemoteSettings();
            ConfigTreeRead reader(prefs);
            reader.Transfer(defaultValue, RemotePrefsKeyText(key).c_str());
            // With a default of 5, a stored 12 gives 12 and a missing key gives 5, as the read
            // then leaves the value as it was.
            return defaultValue;
        }

        int32_t RemoteSettings_HasKey(ScriptingStringPtr key)
        {
            const ConfigValueMembers prefs = CopyScriptRemoteSettings();
            return prefs.count(RemotePrefsKeyText(key)) != 0 ? 1 : 0;
        }

        int32_t RemoteSettings_GetCount()
        {
            // Counts top-level members only: a nested object with ten members adds one.
            return int32_t(CopyScriptRemoteSettings().size());
        }

        ScriptingArrayPtr RemoteSettings_GetKeys()
        {
            std::vector<core::string> keys;
            for (const auto& member : CopyScriptRemoteSettings())
                keys.emplace_back(member.first.c_str(), member.first.size());
            // The names were copied into their own strings, because the settings copy is gone once
            // the loop ends.
            return Marshalling::VectorToStringArray(keys);
        }

        int32_t RemoteSettings_GetInt(ScriptingStringPtr key, int32_t defaultValue)
        {
            return ReadPref(key, defaultValue);
        }

        int64_t RemoteSettings_GetLong(ScriptingStringPtr key, int64_t defaultValue)
        {
            return ReadPref(key, defaultValue);
        }

        float RemoteSettings_GetFloat(ScriptingStringPtr key, float defaultValue)
        {
            return ReadPref(key, defaultValue);
        }

        int32_t RemoteSettings_GetBool(ScriptingStringPtr key, int32_t defaultValue)
        {
            // The comparison makes this a read of type bool rather than int32_t. Any non-zero
            // default counts as true, so a missing key with a default of 7 gives 1.
            return ReadPref(key, defaultValue != 0) ? 1 : 0;
        }

        ScriptingStringPtr RemoteSettings_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
        {
            const ConfigValueMembers prefs = CopyScriptRemoteSettings();
            ConfigTreeRead reader(prefs);
            core::string text;
            reader.Transfer(text, RemotePrefsKeyText(key).c_str());
            // The reader is asked whether it read something, so an empty text is not taken for a
            // missing member. The default goes back as the very object passed in, so a null
            // default returns null.
            if (!reader.DidReadLastProperty())
                return defaultValue;
            return ScriptingStringNewLength(text.c_str(), text.size());
        }

        ScriptingObjectPtr RemoteSettings_GetObjectInternal(ScriptingObjectPtr type, ScriptingStringPtr key)
        {
            // A null type becomes a null class, which the function below answers with null.
            return ReadRemoteSettingsObject(type != nullptr ? ScriptingClassFromSystemType(type) : nullptr,
                                            RemotePrefsKeyText(key));
        }
    } // namespace

    // The caller keeps ownership and has to pass null before the relay goes away, after which the
    // core's relay is used again.
    void SetScriptRemoteSettingsRelay(const RemoteSettingsRelay* relay)
    {
        g_ScriptPrefsRelay = relay;
    }

    ConfigValueMembers CopyScriptRemoteSettings()
    {
        ConfigValueMembers copy;
        if (const RemoteSettingsRelay* relay = ScriptPrefsRelay())
            relay->ReadSection(
                [&](const ConfigValueMembers* members)
                {
                    // The members are copied inside the callback, so nothing holds on to the
                    // relay's own data once ReadSection returns. A null pointer leaves the copy
                    // empty.
                    if (members != nullptr)
                        copy = *members;
                });
        return copy;
    }

    ScriptingObjectPtr ReadRemoteSettingsObject(ScriptingClassPtr klass, const std::string& key)
    {
        // An abstract class has no instances to create.
        if (klass == nullptr || ScriptingClassIsAbstract(klass))
            return nullptr;
        // The engine's object class and whatever derives from it are refused as well. The check is
        // passed over when that class is not loaded.
        if (ScriptingClassPtr engineObject = GetCoreScriptingClasses().object)
            if (klass == engineObject || ScriptingClassIsSubclassOf(klass, engineObject))
                return nullptr;
        const ConfigValueMembers prefs = CopyScriptRemoteSettings();
        const ConfigValueMembers* members = &prefs;
        // Static, so that the members pointer can refer to it beyond the block below.
        static const ConfigValueMembers s_NoMembers;
        if (!key.empty())
        {
            auto it = prefs.find(key);
            if (it == prefs.end())
                return nullptr;
            // With settings {"a": {"x": 1}, "b": 2}, key a reads from the members of a, key b
            // gives an object read from no members, and key c gives null. An empty key reads from
            // the whole settings.
            members = it->second.type == ConfigValueNode::Type::kObject ? &it->second.members : &s_NoMembers;
        }
        // The constructor runs before the members are read, so stored values are written over what
        // it set and not the other way round.
        ScriptingObjectPtr object = ManagedTransfer::CreateObjectWithDefaultConstructor(klass);
        ReadManagedObjectFromConfigTree(*members, object, klass);
        return object;
    }

    // Each text has to match the managed method's full name, and each function's parameters have
    // to match its declaration there. Yes or no answers are returned as int32_t 1 or 0.
    void RegisterRemoteSettingsInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.RemoteSettings::HasKeyInternal", &RemoteSettings_HasKey);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetCountInternal", &RemoteSettings_GetCount);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetKeysInternal", &RemoteSettings_GetKeys);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetIntInternal", &RemoteSettings_GetInt);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetLongInternal", &RemoteSettings_GetLong);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetFloatInternal", &RemoteSettings_GetFloat);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetBoolInternal", &RemoteSettings_GetBool);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetStringInternal", &RemoteSettings_GetString);
        RegisterInternalCall("KolviEngine.RemoteSettings::GetObjectInternal", &RemoteSettings_GetObjectInternal);
    }
} // namespace KolviEngine::Analytics
