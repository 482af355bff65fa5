#pragma once
// Player preferences: persistent integers, floats and strings under string keys.
//
// Keys are UTF-8; every '@' is stored as '_' (so "a@b" and "a_b" name one value).
// Reads never convert between kinds: a missing key or a value of another kind gives
// the caller's default. Integers read from any stored integer (booleans read 0/1) and
// are cut to 32 bits; floats read from stored floats and doubles.
//
// The values live in a PlayerPrefsStore. The platform installs its persistent store
// at start-up (SetPlayerPrefsStore); until then, and in tests, a memory-only store
// with the same rules is used. Nothing is written to disk except by
// PlayerPrefsSynchronize and PlayerPrefsSynchronizeInBackground.
//
// Threading: main thread only.

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class PlayerPrefsStore
{
  public:
    enum Kind
    {
        kNone,
        kInteger,
        kFloat,
        kString,
        kOther,
    };
    struct Value
    {
        Kind kind = kNone;
        int64_t integer = 0;
        double real = 0;
        core::string text;
    };

    virtual ~PlayerPrefsStore() {}
    // The key's value, its registered default, or kind kNone. Keys arrive mapped.
    virtual Value Get(const char* key) = 0;
    virtual void SetInt(const char* key, int32_t value) = 0;
    virtual void SetFloat(const char* key, float value) = 0;
    virtual void SetString(const char* key, const char* value) = 0;
    // Removes every stored key (registered defaults answer again).
    virtual void DeleteAll() = 0;
    virtual void Synchronize() = 0;
    // The same write, where the store can make it without the caller waiting for the disk;
    // the next Synchronize waits for it. Stores that cannot write as Synchronize does.
    virtual void SynchronizeInBackground() { Synchronize(); }
};

// Null restores the memory-only store. Not owned; must outlive its installation.
void SetPlayerPrefsStore(PlayerPrefsStore* store);
PlayerPrefsStore& GetPlayerPrefsStore();

// The stored form of a key ('@' replaced by '_').
core::string PlayerPrefsKey(const char* key);

bool PlayerPrefsSetInt(const core::string& key, int32_t value);
bool PlayerPrefsSetFloat(const core::string& key, float value);
bool PlayerPrefsSetString(const core::string& key, const core::string& value);
int32_t PlayerPrefsGetInt(const core::string& key, int32_t defaultValue = 0);
float PlayerPrefsGetFloat(const core::string& key, float defaultValue = 0.0f);
core::string PlayerPrefsGetString(const core::string& key, const core::string& defaultValue = core::string());
bool PlayerPrefsHasKey(const core::string& key);
void PlayerPrefsDeleteAll();
void PlayerPrefsSynchronize();
// For bookkeeping writes nobody waits on (the analytics session state): the store writes
// without holding up the caller, and the next PlayerPrefsSynchronize finds it written.
void PlayerPrefsSynchronizeInBackground();

// Callbacks around the managed DeleteAll: invoked with false before the store is
// cleared and with true after it (so their owners can keep their values).
CallbackArrayWithArg<bool>& PlayerPrefsDeleteAllCallbacks();
// The managed PlayerPrefs.DeleteAll: callbacks(false), delete all, callbacks(true), save.
void PlayerPrefsDeleteAllWithCallbacks();
