#pragma once
// BuildSettings: what the build contains (global manager, slot 10): the
// ordered scene paths ("scenes", one level file "level%d" each, by index),
// the graphics APIs, the development flag and build identity.
//
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"

#include <vector>

class BuildSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    // Rebuilds the level file names from the scene list.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    // Empty for an index out of range.
    core::string GetScenePathAt(int index) const;
    // "level%d" of a scene index; empty out of range.
    core::string GetLevelFileName(int index) const;
    // Index of a scene by name or -1: a name without '/' is compared,
    // ignoring ASCII case, with each entry's last path component without
    // extension; a name with '/' with each entry, then with each entry less a
    // leading "Assets/" and its extension. The first match wins.
    int GetSceneIndex(const char* name) const;
    // The stored path of a scene name (through GetSceneIndex); empty when none.
    core::string GetScenePathFromName(const char* name) const;
    // "Assets/" prefixed and ".kolvi" appended when missing.
    static core::string MakeFullScenePath(const char* name);

    // --- Stored fields ---
    std::vector<core::string> scenes;
    std::vector<int32_t> m_GraphicsAPIs;
    std::vector<core::string> m_BuildTags;
    std::vector<core::string> enabledVRDevices;
    core::string m_Version;
    core::string m_BuildGUID;
    bool isDebugBuild = false;
    bool usesOnMouseEvents = false;
    bool enableDynamicBatching = true;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;

  protected:
    ~BuildSettings() override;

  private:
    std::vector<core::string> m_LevelFileNames;
};

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    transfer.Transfer(m_BuildTags, "m_BuildTags");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_BuildGUID, "m_BuildGUID");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Align();
}

// The build settings of the manager context; GetBuildSettings makes an empty
// one there when none was loaded.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsOrNull();
