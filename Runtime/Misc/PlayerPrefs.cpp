/*
 * Gives typed access to preferences through whichever store is installed, with an in-memory store
 * as the fallback. Each access maps its key first and looks the store up afresh, so a newly
 * installed store serves the very next call. Getters compare the stored kind with the one asked
 * for and otherwise return the caller's default.
 */
#include "Runtime/Misc/PlayerPrefs.h"

#include <limits>
#include <map>
#include <string>

namespace
{
    // Memory-only store: what runs before the platform installs its own, and in tests.
    class MemoryPlayerPrefsStore : public PlayerPrefsStore
    {
      public:
        Value Get(const char* key) override
        {
            auto it = m_Values.find(key);
            return it == m_Values.end() ? Value() : it->second;
        }
        void SetInt(const char* key, int32_t value) override
        {
            Value v;
            v.kind = kInteger;
            v.integer = value;
            // Overwrites the whole entry, kind included, so a key holds one value of one kind at a
            // time.
            m_Values[key] = v;
        }
        void SetFloat(const char* key, float value) override
        {
            Value v;
            v.kind = kFloat;
            // Widening float to double is exact, so the getter's cast back returns the same float.
            v.real = value;
            m_Values[key] = v;
        }
        void SetString(const char* key, const char* value) override
        {
            Value v;
            v.kind = kString;
            v.text = value;
            m_Values[key] = v;
        }
        void DeleteAll() override { m_Values.clear(); }
        void Synchronize() override {}

      private:
        std::map<std::string, Value> m_Values;
    };

    // One instance for the whole process. Its values are not copied into a store installed later,
    // and they answer again once null is installed.
    MemoryPlayerPrefsStore& MemoryStore()
    {
        static MemoryPlayerPrefsStore s_Store;
        return s_Store;
    }

    PlayerPrefsStore* g_Store = nullptr;
} // namespace

void SetPlayerPrefsStore(PlayerPrefsStore* store)
{
    g_Store = store;
}

PlayerPrefsStore& GetPlayerPrefsStore()
{
    return g_Store != nullptr ? *g_Store : MemoryStore();
}

// A null key becomes the empty key. Replacing byte by byte cannot damage UTF-8 text, since '@'
// never occurs inside a multi-byte character.
core::string PlayerPrefsKey(const char* key)
{
    core::string mapped(key != nullptr ? key : "");
    for (size_t i = 0; i < mapped.size(); ++i)
    {
        if (mapped[i] == '@')
            mapped[i] = '_';
    }
    return mapped;
}

bool PlayerPrefsSetInt(const core::string& key, int32_t value)
{
    // The mapped key is a temporary that dies at the end of this statement, so a store must copy
    // the text to keep it.
    GetPlayerPrefsStore().SetInt(PlayerPrefsKey(key.c_str()).c_str(), value);
    return true;
}

bool PlayerPrefsSetFloat(const core::string& key, float value)
{
    GetPlayerPrefsStore().SetFloat(PlayerPrefsKey(key.c_str()).c_str(), value);
    return true;
}

bool PlayerPrefsSetString(const core::string& key, const core::string& value)
{
    GetPlayerPrefsStore().SetString(PlayerPrefsKey(key.c_str()).c_str(), value.c_str());
    return true;
}

int32_t PlayerPrefsGetInt(const core::string& key, int32_t defaultValue)
{
    // A stored 4294967303 (2^32 + 7) reads as 7, because only the low 32 bits survive.
    PlayerPrefsStore::Value v = GetPlayerPrefsStore().Get(PlayerPrefsKey(key.c_str()).c_str());
    if (v.kind != PlayerPrefsStore::kInteger)
        return defaultValue;
    // Cut to 32 bits as the platform's intValue does.
    return int32_t(uint32_t(uint64_t(v.integer)));
}

float PlayerPrefsGetFloat(const core::string& key, float defaultValue)
{
    PlayerPrefsStore::Value v = GetPlayerPrefsStore().Get(PlayerPrefsKey(key.c_str()).c_str());
    return v.kind == PlayerPrefsStore::kFloat ? float(v.real) : defaultValue;
}

core::string PlayerPrefsGetString(const core::string& key, const core::string& defaultValue)
{
    PlayerPrefsStore::Value v = GetPlayerPrefsStore().Get(PlayerPrefsKey(key.c_str()).c_str());
    return v.kind == PlayerPrefsStore::kString ? v.text : defaultValue;
}

bool PlayerPrefsHasKey(const core::string& key)
{
    // Any kind but kNone counts, so a kOther value exists here although all three typed getters
    // answer their default for it.
    return GetPlayerPrefsStore().Get(PlayerPrefsKey(key.c_str()).c_str()).kind != PlayerPrefsStore::kNone;
}

void PlayerPrefsDeleteAll()
{
    GetPlayerPrefsStore().DeleteAll();
}

void PlayerPrefsSynchronize()
{
    GetPlayerPrefsStore().Synchronize();
}

void PlayerPrefsSynchronizeInBackground()
{
    GetPlayerPrefsStore().SynchronizeInBackground();
}

CallbackArrayWithArg<bool>& PlayerPrefsDeleteAllCallbacks()
{
    // Built on first use, so registering from another file's static initializer works.
    static CallbackArrayWithArg<bool> s_Callbacks;
    return s_Callbacks;
}

void PlayerPrefsDeleteAllWithCallbacks()
{
    PlayerPrefsDeleteAllCallbacks().Invoke(false);
    PlayerPrefsDeleteAll();
    PlayerPrefsDeleteAllCallbacks().Invoke(true);
    // Saving comes last so that values put back by the second round of callbacks are part of the
    // same write.
    PlayerPrefsSynchronize();
}
