/*
 * Resolves scene names to indices, paths and level file names over the ordered scenes list.
 * GetSceneIndex does the matching and GetScenePathFromName builds on it, passing even a -1 on to
 * GetScenePathAt, whose range check turns it into an empty path. Level file names come from
 * positions, so after a change to scenes AwakeFromLoad must run again to rebuild the stored ones.
 * GetBuildSettings creates and registers an instance when the manager context has none.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_REGISTER_CLASS(BuildSettings, "BuildSettings", kPersistentTypeID_BuildSettings)
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

namespace
{
    // Lengths are explicit because a may be a slice inside a longer path, with no terminator at
    // its end. Only A to Z are folded; other bytes must be equal.
    bool SceneNameEqualsIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength)
    {
        if (aLength != bLength)
            return false;
        for (size_t i = 0; i < aLength; ++i)
        {
            char ca = a[i], cb = b[i];
            if (ca >= 'A' && ca <= 'Z')
                ca = static_cast<char>(ca - 'A' + 'a');
            if (cb >= 'A' && cb <= 'Z')
                cb = static_cast<char>(cb - 'A' + 'a');
            if (ca != cb)
                return false;
        }
        return true;
    }

    // [begin, end) of the last path component without its extension.
    void SceneLastComponentWithoutExtension(const core::string& path, size_t& begin, size_t& end)
    {
        const char* text = path.c_str();
        size_t length = path.size();
        const char* slash = std::strrchr(text, '/');
        begin = slash != nullptr ? static_cast<size_t>(slash - text) + 1 : 0;
        end = length;
        // Searches back to begin only, so a dot in a folder name is never taken for the extension,
        // and stops at the last dot: "Editor.scene.kolvi" gives "Editor.scene".
        for (size_t i = length; i > begin; --i)
        {
            if (text[i - 1] == '.')
            {
                end = i - 1;
                break;
            }
        }
    }

    // The path less a leading "Assets/" and less its extension.
    core::string SceneStripAssetsAndExtension(const core::string& path)
    {
        size_t start = std::strncmp(path.c_str(), "Assets/", 7) == 0 ? 7 : 0;
        size_t begin, end;
        SceneLastComponentWithoutExtension(path, begin, end);
        if (end < start)
            end = start;
        // For "Assets/Scenes/Editor.kolvi" start is 7 and end is 20, which leaves the 13
        // characters of "Scenes/Editor".
        return core::string(path.c_str() + start, end - start);
    }
} // namespace

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

BuildSettings::~BuildSettings() = default;

void BuildSettings::Reset()
{
    Super::Reset();
    scenes.clear();
    m_LevelFileNames.clear();
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Cleared first, so a second load does not add the names twice.
    m_LevelFileNames.clear();
    for (size_t i = 0; i < scenes.size(); ++i)
        m_LevelFileNames.push_back(GetLevelFileName(static_cast<int>(i)));
}

core::string BuildSettings::GetScenePathAt(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return core::string();
    return scenes[index];
}

core::string BuildSettings::GetLevelFileName(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return core::string();
    // Enough for "level", the ten digits of the largest 32-bit int and the terminator: 16 bytes.
    char name[32];
    std::snprintf(name, sizeof(name), "level%d", index);
    return core::string(name);
}

int BuildSettings::GetSceneIndex(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return -1;
    size_t nameLength = std::strlen(name);
    if (std::strchr(name, '/') == nullptr)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            size_t begin, end;
            SceneLastComponentWithoutExtension(scenes[i], begin, end);
            if (SceneNameEqualsIgnoringCase(scenes[i].c_str() + begin, end - begin, name, nameLength))
                return static_cast<int>(i);
        }
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        if (scenes[i] == name)
            return static_cast<int>(i);
    }
    // A separate pass, so an exact entry wins over an earlier stripped one: with
    // "Assets/Other/home.kolvi" before "Other/home", the name "Other/home" gives index 1, not 0.
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        if (SceneStripAssetsAndExtension(scenes[i]) == name)
            return static_cast<int>(i);
    }
    return -1;
}

core::string BuildSettings::GetScenePathFromName(const char* name) const
{
    return GetScenePathAt(GetSceneIndex(name));
}

core::string BuildSettings::MakeFullScenePath(const char* name)
{
    // Null counts as empty and ends up as "Assets/.kolvi".
    core::string path = name != nullptr ? name : "";
    if (std::strncmp(path.c_str(), "Assets/", 7) != 0)
        path = core::string("Assets/") + path;
    static const char kExtension[] = ".kolvi";
    size_t extensionLength = sizeof(kExtension) - 1;
    if (path.size() < extensionLength || std::strcmp(path.c_str() + path.size() - extensionLength, kExtension) != 0)
        path += kExtension;
    return path;
}

BuildSettings* GetBuildSettingsOrNull()
{
    return static_cast<BuildSettings*>(GetManagerFromContextOfType(kBuildSettings, TypeOf<BuildSettings>()));
}

BuildSettings& GetBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsOrNull();
    if (settings == nullptr)
    {
        RegisterObjectModelClasses();
        settings = Object::Produce<BuildSettings>();
        // Stored in the context so that the next call returns this same object.
        SetManagerInContext(kBuildSettings, settings);
    }
    return *settings;
}
