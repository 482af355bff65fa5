#pragma once
// TagManager: the project's tags, layer names and sorting layers (a global
// manager, slot 2).
//
// Tags: the built-in tags have fixed IDs ("Untagged" 0, "Respawn" 1,
// "Finish" 2, "EditorOnly" 3, "MainCamera" 5, "Player" 6, "GameController"
// 7); the project's own tags ("tags") get 20000 + their index when the
// manager wakes. Layers: 32 names ("layers"); the built-in names "Default"
// (0), "TransparentFX" (1), "Ignore Raycast" (2), "Water" (4) and "UI" (5)
// are registered when the manager is created. Sorting layers
// ("m_SortingLayers"): {name, unique ID}; the layer with unique ID 0 is the
// default one.
//
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"

#include <vector>

enum BuiltinTag : int32_t
{
    kUntagged = 0,
    kRespawnTag = 1,
    kFinishTag = 2,
    kEditorOnlyTag = 3,
    kMainCameraTag = 5,
    kPlayerTag = 6,
    kGameControllerTag = 7,
    kFirstUserTag = 20000,
    kUndefinedTag = -1,
};

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 0;
    bool locked = false;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Transfer(locked, "locked");
        transfer.Align();
    }
};

class TagManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    static constexpr int kLayerCount = 32;

    TagManager(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    // Registers the project's tags and layer names.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Tag ID of a name, kUndefinedTag when none.
    int32_t StringToTag(const char* name) const;
    // Name of a tag ID, empty when none.
    const char* TagToString(int32_t tag) const;
    // Adds a project tag (or returns the ID it has).
    int32_t AddTag(const char* name);

    // Layer number of a name, -1 when none.
    int32_t StringToLayer(const char* name) const;
    const char* LayerToString(int32_t layer) const;
    void SetLayerName(int32_t layer, const char* name);

    int GetSortingLayerCount() const { return static_cast<int>(m_SortingLayers.size()); }
    // Index in the list minus the default layer's index; 0 for 0 or an unknown ID.
    int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    // Unique ID of the layer at value + the default layer's index; 0 when out of range.
    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    // 0 when no layer has that name.
    uint32_t GetSortingLayerUniqueIDFromName(const char* name) const;
    // True for 0 or an ID of a defined sorting layer.
    bool IsValidSortingLayerID(uint32_t uniqueID) const;
    void AddSortingLayer(const char* name, uint32_t uniqueID);

  protected:
    ~TagManager() override;

  private:
    int GetDefaultSortingLayerIndex() const;
    void RegisterDefaultLayerNames();

    std::vector<core::string> m_Tags;
    std::vector<core::string> m_Layers;
    std::vector<SortingLayerEntry> m_SortingLayers;
};

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Tags, "tags");
    transfer.Transfer(m_Layers, "layers");
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

// The tag manager of the manager context (made there on first use).
TagManager& GetTagManager();
TagManager* GetTagManagerPtr();

// Tag ID of a tag name; -1 with "Tag: tag name is null or empty." or
// "Tag: %s is not defined." in `error`.
int32_t TagNameToIDOrError(const char* name, core::string* error);
