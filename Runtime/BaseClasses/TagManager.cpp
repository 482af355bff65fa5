/*
 * Maps between names and numbers for tags, layers and sorting layers. Tags combine a fixed table
 * with a user list whose IDs follow from position; layers are a table of kLayerCount names;
 * sorting layers are an ordered list, numbered relative to the entry with unique ID 0. After a
 * load, AwakeFromLoad restores the layer table's length and built-in names. GetTagManager reaches
 * the shared instance and creates it on first need, and TagNameToIDOrError is the tag lookup that
 * explains a failure.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstring>

IMPLEMENT_REGISTER_CLASS(TagManager, "TagManager", kPersistentTypeID_TagManager)
IMPLEMENT_OBJECT_SERIALIZE(TagManager)

namespace
{
    struct BuiltinTagName
    {
        int32_t id;
        const char* name;
    };

    const BuiltinTagName kBuiltinTags[] = {
        {kUntagged, "Untagged"},
        {kRespawnTag, "Respawn"},
        {kFinishTag, "Finish"},
        {kEditorOnlyTag, "EditorOnly"},
        {kMainCameraTag, "MainCamera"},
        {kPlayerTag, "Player"},
        {kGameControllerTag, "GameController"},
    };
} // namespace

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Layers.resize(kLayerCount);
    RegisterDefaultLayerNames();
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    m_SortingLayers.push_back(defaultLayer);
}

TagManager::~TagManager() = default;

// Overwrites these five slots on every call, so another name given to one of them by SetLayerName
// or stored data is lost at the next AwakeFromLoad or Reset. Slot 3 and those from 6 up are left
// as they are.
void TagManager::RegisterDefaultLayerNames()
{
    if (m_Layers.size() < static_cast<size_t>(kLayerCount))
        m_Layers.resize(kLayerCount);
    m_Layers[0] = "Default";
    m_Layers[1] = "TransparentFX";
    m_Layers[2] = "Ignore Raycast";
    m_Layers[4] = "Water";
    m_Layers[5] = "UI";
}

void TagManager::Reset()
{
    Super::Reset();
    m_Tags.clear();
    m_Layers.assign(kLayerCount, core::string());
    RegisterDefaultLayerNames();
    m_SortingLayers.clear();
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    m_SortingLayers.push_back(defaultLayer);
}

void TagManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A stored list of another length is brought back to 32 names.
    m_Layers.resize(kLayerCount);
    RegisterDefaultLayerNames();
}

// Built-in names are tried first, so they win over a user tag of the same name. User IDs are
// positions: with Enemy and Boss in m_Tags, Boss gives kFirstUserTag + 1.
int32_t TagManager::StringToTag(const char* name) const
{
    if (name == nullptr)
        return kUndefinedTag;
    for (const BuiltinTagName& tag : kBuiltinTags)
    {
        if (std::strcmp(tag.name, name) == 0)
            return tag.id;
    }
    for (size_t i = 0; i < m_Tags.size(); ++i)
    {
        if (m_Tags[i] == name)
            return kFirstUserTag + static_cast<int32_t>(i);
    }
    return kUndefinedTag;
}

const char* TagManager::TagToString(int32_t tag) const
{
    for (const BuiltinTagName& builtin : kBuiltinTags)
    {
        if (builtin.id == tag)
            return builtin.name;
    }
    // Testing the lower bound first keeps a negative difference from wrapping in the cast. The
    // returned pointer belongs to m_Tags and must not be kept across AddTag or Reset.
    if (tag >= kFirstUserTag && static_cast<size_t>(tag - kFirstUserTag) < m_Tags.size())
        return m_Tags[tag - kFirstUserTag].c_str();
    return "";
}

int32_t TagManager::AddTag(const char* name)
{
    int32_t existing = StringToTag(name);
    if (existing != kUndefinedTag)
        return existing;
    m_Tags.push_back(core::string(name));
    return kFirstUserTag + static_cast<int32_t>(m_Tags.size() - 1);
}

int32_t TagManager::StringToLayer(const char* name) const
{
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first unnamed
    // slot.
    if (name == nullptr || name[0] == 0)
        return -1;
    for (size_t i = 0; i < m_Layers.size(); ++i)
    {
        if (m_Layers[i] == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

const char* TagManager::LayerToString(int32_t layer) const
{
    if (layer < 0 || static_cast<size_t>(layer) >= m_Layers.size())
        return "";
    return m_Layers[layer].c_str();
}

void TagManager::SetLayerName(int32_t layer, const char* name)
{
    if (layer < 0 || layer >= kLayerCount)
        return;
    m_Layers[layer] = name != nullptr ? name : "";
}

int TagManager::GetDefaultSortingLayerIndex() const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
            return static_cast<int>(i);
    }
    return 0;
}

// Values count from the default layer. With unique IDs 7, 0, 9 in that order, 7 gives -1 and 9
// gives 1. An unknown ID gives 0, the same as the default.
int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i) - GetDefaultSortingLayerIndex();
    }
    return 0;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    // Widened to 64 bits so that a value near the int32_t limit cannot overflow.
    int64_t index = static_cast<int64_t>(value) + GetDefaultSortingLayerIndex();
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const char* name) const
{
    if (name == nullptr)
        return 0;
    for (const SortingLayerEntry& layer : m_SortingLayers)
    {
        if (layer.name == name)
            return layer.uniqueID;
    }
    return 0;
}

bool TagManager::IsValidSortingLayerID(uint32_t uniqueID) const
{
    // 0 is accepted even when no entry has it, so the 0 that GetSortingLayerUniqueIDFromName
    // returns for an unknown name passes here as well.
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& layer : m_SortingLayers)
    {
        if (layer.uniqueID == uniqueID)
            return true;
    }
    return false;
}

// The new layer goes last and so gets the highest value. Lookups stop at the first match, so
// uniqueID should differ from those present.
void TagManager::AddSortingLayer(const char* name, uint32_t uniqueID)
{
    SortingLayerEntry layer;
    layer.name = name != nullptr ? name : "";
    layer.uniqueID = uniqueID;
    m_SortingLayers.push_back(layer);
}

TagManager* GetTagManagerPtr()
{
    return static_cast<TagManager*>(GetManagerFromContextOfType(kTagManager, TypeOf<TagManager>()));
}

TagManager& GetTagManager()
{
    TagManager* manager = GetTagManagerPtr();
    if (manager == nullptr)
    {
        // The class has to be registered before an instance is produced; storing the result in the
        // context lets later calls find the same manager.
        RegisterObjectModelClasses();
        manager = Object::Produce<TagManager>();
        SetManagerInContext(kTagManager, manager);
    }
    return *manager;
}

// error is written on failure alone and may be null; on success the caller's string keeps its old
// text.
int32_t TagNameToIDOrError(const char* name, core::string* error)
{
    if (name == nullptr || name[0] == 0)
    {
        if (error != nullptr)
            *error = "Tag: tag name is null or empty.";
        return kUndefinedTag;
    }
    int32_t tag = GetTagManager().StringToTag(name);
    if (tag == kUndefinedTag && error != nullptr)
        *error = core::string("Tag: ") + name + " is not defined.";
    return tag;
}
