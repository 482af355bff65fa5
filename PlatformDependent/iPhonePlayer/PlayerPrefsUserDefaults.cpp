/*
 * Keeps player preferences in the host's user defaults, translating between the engine's typed
 * values and the host's, and seeds that storage with the defaults of a settings bundle. The store
 * holds no values itself: reads and writes go straight to the hk::UserDefaults it was built over,
 * which must outlive it. The settings walk gathers its entries into one dictionary first and
 * registers them in a single call.
 */
#include "PlatformDependent/iPhonePlayer/PlayerPrefsUserDefaults.h"

#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/PropertyFile.h"
#include "platform/hostkit/UserDefaults.h"
#include "platform/hostkit/Value.h"

#include <set>
#include <string>

PlayerPrefsStore::Value UserDefaultsPlayerPrefsStore::Get(const char* key)
{
    // The host value's type picks the kind. A null value matches no branch and returns the Value
    // as constructed, while a type outside these three is marked kOther, which keeps it distinct
    // from null.
    hk::Value v = m_Defaults.valueForKey(key);
    Value out;
    if (v.isInteger())
    {
        out.kind = kInteger;
        out.integer = v.asInteger();
    }
    else if (v.isReal())
    {
        out.kind = kFloat;
        out.real = v.asReal();
    }
    else if (v.isString())
    {
        out.kind = kString;
        out.text = v.asString().c_str();
    }
    else if (!v.isNull())
    {
        out.kind = kOther;
    }
    return out;
}

void UserDefaultsPlayerPrefsStore::SetInt(const char* key, int32_t value)
{
    m_Defaults.setInteger(key, value);
}

void UserDefaultsPlayerPrefsStore::SetFloat(const char* key, float value)
{
    m_Defaults.setFloat(key, value);
}

void UserDefaultsPlayerPrefsStore::SetString(const char* key, const char* value)
{
    // A null string is stored as an empty one, so the host is not handed a null pointer.
    m_Defaults.setString(key, value != nullptr ? value : "");
}

void UserDefaultsPlayerPrefsStore::DeleteAll()
{
    // The loop runs over a local copy, so removing keys cannot disturb the iteration.
    const hk::Value::DictionaryType all = m_Defaults.dictionaryRepresentation();
    for (const auto& entry : all)
        m_Defaults.removeObjectForKey(entry.first);
}

void UserDefaultsPlayerPrefsStore::Synchronize()
{
    m_Defaults.synchronize();
}

void UserDefaultsPlayerPrefsStore::SynchronizeInBackground()
{
    m_Defaults.synchronizeInBackground();
}

namespace
{
    void CollectPreferenceDefaults(const std::string& path, hk::Value::DictionaryType& out, const hk::Bundle& settings,
                                   std::set<std::string>& walking)
    {
        // The set holds the panes open on the current recursion path, so a pane that names itself
        // or an ancestor stops here instead of recursing without end.
        if (path.empty() || walking.count(path) != 0)
            return;
        hk::Value root;
        if (!hk::ReadPropertyFileAtPath(path, root) || !root.isDictionary())
            return;
        const hk::Value* specifiers = root.find("PreferenceSpecifiers");
        if (specifiers == nullptr || !specifiers->isArray())
            return;
        walking.insert(path);
        for (const hk::Value& entry : specifiers->array())
        {
            const hk::Value* key = entry.find("Key");
            const hk::Value* value = entry.find("DefaultValue");
            // Assignment lets a later entry replace an earlier one with the same key.
            if (key != nullptr && value != nullptr && key->isString())
                out[key->asString()] = *value;
            const hk::Value* type = entry.find("Type");
            if (type != nullptr && type->isString() && type->asString() == "PSChildPaneSpecifier")
            {
                const hk::Value* file = entry.find("File");
                if (file != nullptr && file->isString())
                    CollectPreferenceDefaults(settings.pathForResource(file->asString(), "plist"), out, settings,
                                              walking);
            }
        }
        // Once left, a pane may be walked again: one linked from two places is read both times.
        walking.erase(path);
    }

    UserDefaultsPlayerPrefsStore* g_Store = nullptr;
} // namespace

int RegisterSettingsBundleDefaults(const hk::Bundle& mainBundle, hk::UserDefaults& defaults)
{
    const std::string settingsPath = mainBundle.pathForResource("Settings", "bundle");
    if (settingsPath.empty())
        return 0;
    hk::Bundle settings;
    if (!settings.open(settingsPath))
        return 0;
    hk::Value::DictionaryType collected;
    std::set<std::string> walking;
    CollectPreferenceDefaults(settings.pathForResource("Root", "plist"), collected, settings, walking);
    if (collected.empty())
        return 0;
    defaults.registerDefaults(collected);
    // Counts distinct keys, so a key found in two panes adds one.
    return int(collected.size());
}

void InstallPlayerPrefsUserDefaults()
{
    // Created on the first call and not deleted here, so the installed pointer stays valid; later
    // calls install the same object again.
    if (g_Store == nullptr)
        g_Store = new UserDefaultsPlayerPrefsStore(hk::UserDefaults::Standard());
    SetPlayerPrefsStore(g_Store);
}
