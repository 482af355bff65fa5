/*
 * Exposes the PlayerPrefs store to managed code. A call arrives with managed strings, which are
 * converted to core strings and passed to the matching native function, and the result goes back
 * as a plain value or a new managed string. Truth values cross the boundary as int32_t 1 or 0. The
 * wrappers keep no state of their own, so the preferences themselves live behind the native
 * functions. RegisterPlayerPrefsBindings has to run before managed code makes its first call,
 * because it ties each managed name to its wrapper.
 */
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

// A null key is the empty key (the string conversion's rule).
namespace
{
    // A refused write comes back as 0 and raises nothing here, so the managed caller has to look
    // at the result to notice it.
    int32_t PlayerPrefs_TrySetInt(ScriptingStringPtr key, int32_t value)
    {
        return PlayerPrefsSetInt(ScriptingStringToCoreString(key), value) ? 1 : 0;
    }

    int32_t PlayerPrefs_TrySetFloat(ScriptingStringPtr key, float value)
    {
        return PlayerPrefsSetFloat(ScriptingStringToCoreString(key), value) ? 1 : 0;
    }

    int32_t PlayerPrefs_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
    {
        return PlayerPrefsSetString(ScriptingStringToCoreString(key), ScriptingStringToCoreString(value)) ? 1 : 0;
    }

    float PlayerPrefs_GetFloat(ScriptingStringPtr key, float defaultValue)
    {
        return PlayerPrefsGetFloat(ScriptingStringToCoreString(key), defaultValue);
    }

    // A null default is the empty text, so a missing key never reads as null.
    ScriptingStringPtr PlayerPrefs_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
    {
        // The local keeps the text alive while the managed string is built from its pointer.
        // Passing size() as the length carries over text that contains a zero character.
        const core::string value =
            PlayerPrefsGetString(ScriptingStringToCoreString(key), ScriptingStringToCoreString(defaultValue));
        return ScriptingStringNewLength(value.c_str(), value.size());
    }

    int32_t PlayerPrefs_GetInt(ScriptingStringPtr key, int32_t defaultValue)
    {
        return PlayerPrefsGetInt(ScriptingStringToCoreString(key), defaultValue);
    }

    int32_t PlayerPrefs_HasKey(ScriptingStringPtr key)
    {
        return PlayerPrefsHasKey(ScriptingStringToCoreString(key)) ? 1 : 0;
    }

    void PlayerPrefs_DeleteAll()
    {
        PlayerPrefsDeleteAllWithCallbacks();
    }

    void PlayerPrefs_Save()
    {
        PlayerPrefsSynchronize();
    }
} // namespace

void RegisterPlayerPrefsBindings()
{
    // The text is the key by which the managed method finds its function, so a managed rename or
    // signature change has to be matched here.
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::TrySetInt", &PlayerPrefs_TrySetInt);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::TrySetFloat", &PlayerPrefs_TrySetFloat);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::TrySetSetString", &PlayerPrefs_TrySetSetString);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::GetInt", &PlayerPrefs_GetInt);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::GetFloat", &PlayerPrefs_GetFloat);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::GetString", &PlayerPrefs_GetString);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::HasKey", &PlayerPrefs_HasKey);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::DeleteAll", &PlayerPrefs_DeleteAll);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::Save", &PlayerPrefs_Save);
}
