#pragma once
// The persistent player-preferences store of the shell: the engine's PlayerPrefsStore
// over the host's user defaults (hk::UserDefaults), plus the settings-bundle defaults.
//
// RegisterSettingsBundleDefaults walks "Settings.bundle/Root.plist" of the bundle
// (property files; "PreferenceSpecifiers" entries with "Key" and "DefaultValue";
// "PSChildPaneSpecifier" entries walk the file named by "File" at once, to any depth;
// a pane already being walked is skipped) and registers the collected defaults when
// there is at least one. Missing or unreadable files are skipped silently.
//
// Threading: main thread.
#include "Runtime/Misc/PlayerPrefs.h"

namespace hk
{
    class Bundle;
    class UserDefaults;
} // namespace hk

class UserDefaultsPlayerPrefsStore : public PlayerPrefsStore
{
  public:
    explicit UserDefaultsPlayerPrefsStore(hk::UserDefaults& defaults) : m_Defaults(defaults) {}
    Value Get(const char* key) override;
    void SetInt(const char* key, int32_t value) override;
    void SetFloat(const char* key, float value) override;
    void SetString(const char* key, const char* value) override;
    void DeleteAll() override;
    void Synchronize() override;
    void SynchronizeInBackground() override;

  private:
    hk::UserDefaults& m_Defaults;
};

// Returns the number of defaults registered (0: nothing registered).
int RegisterSettingsBundleDefaults(const hk::Bundle& mainBundle, hk::UserDefaults& defaults);

// Installs the store over hk::UserDefaults::Standard() as the engine's preferences.
void InstallPlayerPrefsUserDefaults();
