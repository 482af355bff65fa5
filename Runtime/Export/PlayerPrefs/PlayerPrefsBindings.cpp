#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

// A null key is the empty key (the string conversion's rule).
namespace
{
    int32_t PlayerPrefs_TrySetInt(ScriptingStringPtr key, int32_t value)
    {
        return PlayerPrefsSetInt(ScriptingStringToCoreString(key), value) ? 1 : 0;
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
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::TrySetInt", &PlayerPrefs_TrySetInt);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::GetInt", &PlayerPrefs_GetInt);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::HasKey", &PlayerPrefs_HasKey);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::DeleteAll", &PlayerPrefs_DeleteAll);
    Scripting::RegisterInternalCall("KolviEngine.PlayerPrefs::Save", &PlayerPrefs_Save);
}
