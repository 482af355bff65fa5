#pragma once
// GameObject: a named, layered, tagged holder of components.
//
// Components are kept in order as {runtime type index, component} pairs; by
// convention the first is the Transform. Activation: the own flag
// ("m_IsActive") and the activity in the hierarchy (own flag, not a
// persistent asset, parent active), cached (0xFF until computed). Parents and
// children are reached through the hierarchy hooks that the transform module
// installs (GameObjectHierarchyService, Runtime/Core/Services/TransformServices.h);
// without it every game object is a root without children.
//
// Threading: main thread only.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ImmediatePtr.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <vector>

// One entry of a game object's component list.
class Transform;

struct ComponentPair
{
    uint32_t typeIndex = kUndefinedRuntimeTypeIndex;
    ImmediatePtr<Kolvi::Component> component;

    static const char* GetTypeString() { return "ComponentPair"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(component, "component");
    }
};

class GameObject : public Object
{
    DECLARE_OBJECT_CLASS(GameObject, Object)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // Bits of the state byte.
    enum : uint8_t
    {
        kActivatingFlag = 0x01,
        kDeactivatingFlag = 0x08,
        kActivatingOrDeactivatingMask = 0x0F,
        kDestroyingFlag = 0x10,
    };
    static constexpr uint8_t kActiveCacheUnknown = 0xFF;

    GameObject(MemLabelId label, ObjectCreationMode mode);

    // --- Object overrides ---
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Refreshes the component type indices, drops entries whose component is
    // missing, and activates the game object when it is active.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // --- Components ---
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Kolvi::Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    Kolvi::Component* GetComponentPtrAtIndex(int index) const;
    uint32_t GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    int GetComponentIndex(const Kolvi::Component* component) const;
    // First component of the type or derived; null when none (and for an
    // unregistered type).
    Kolvi::Component* QueryComponentByType(const Kolvi::Type* type) const;
    // First component of exactly the type.
    Kolvi::Component* QueryComponentByExactType(const Kolvi::Type* type) const;
    template <class T> T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(TypeOf<T>())); }
    template <class T> T& GetComponent() const { return *QueryComponent<T>(); }
    int CountComponentsOfType(const Kolvi::Type* type) const;
    void GetComponentsOfType(const Kolvi::Type* type, std::vector<Kolvi::Component*>& out) const;

    // Links a component (no awake, no messages); GameObjectUtility::AddComponent
    // does the rest.
    void AddComponentInternal(Kolvi::Component* component);
    // Unlinks a component (no messages); returns false when it is not here.
    bool RemoveComponentInternal(Kolvi::Component* component);
    void SwapComponents(int a, int b);

    // --- Activation ---
    // Active in the hierarchy (cached). Inline: every behaviour's per-frame call asks it.
    bool IsActive() const
    {
        return m_IsActiveCached != kActiveCacheUnknown ? m_IsActiveCached != 0 : ComputeIsActive();
    }
    bool IsSelfActive() const { return m_IsActive; }
    void SetActive(bool state);
    void SetActiveState(bool state) { SetActive(state); }
    // Sets the own flag and wakes the newly active subtree.
    void Activate();
    // Clears the own flag and deactivates the subtree that was active.
    void Deactivate(DeactivateOperation operation = kNormalDeactivate);
    // Re-evaluates the cached activity after the parent changed.
    void TransformParentHasChanged();
    bool IsActivating() const { return (m_ActivationState & kActivatingOrDeactivatingMask) != 0; }
    bool IsDestroying() const { return (m_ActivationState & kDestroyingFlag) != 0; }
    void SetDestroying(bool destroying);
    uint8_t GetActivationState() const { return m_ActivationState; }

    // --- Layer, tag, messages ---
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // Logs and refuses a layer outside 0..31.
    void SetLayer(int layer);
    uint32_t GetTag() const { return m_Tag; }
    void SetTag(uint32_t tag);
    bool CompareTag(uint32_t tag) const { return m_Tag == tag; }

    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    bool WillHandleMessage(const MessageIdentifier& message) const
    {
        return message.maskBit >= 0 && (m_SupportedMessages & (1u << message.maskBit)) != 0;
    }
    // Recomputes the OR of the components' masks; components are told when it changed.
    void SetSupportedMessagesDirty();

    // Delivers a message to every component that handles it (disabled
    // behaviours are skipped for kDontSendToDisabled messages).
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    template <class T> void SendMessage(const MessageIdentifier& message, T data, const Kolvi::Type* dataType)
    {
        MessageData messageData(data, dataType);
        SendMessageAny(message, messageData);
    }

    uint64_t GetSceneHandle() const;
    bool IsFlaggedForStaticBatching() const { return false; }

    // Hierarchy helpers over the hooks.
    GameObject* GetParent() const;
    void GetChildren(std::vector<GameObject*>& out) const;
    // As GetChildren, with null for a child not loaded yet.
    void GetChildSlots(std::vector<GameObject*>& out) const;

    // Active game objects by tag, in activation order.
    static GameObject* FindGameObjectWithTag(uint32_t tag);
    static void FindGameObjectsWithTag(uint32_t tag, std::vector<GameObject*>& out);
    // Every active game object: tagged ones first, then untagged.
    static void GetActiveGameObjects(std::vector<GameObject*>& out);
    // The transform of the first active game object (tagged first, then untagged) whose
    // name starts the path; a leading '/' considers roots only. Defined with the
    // transform's relative path search (Transform.cpp).
    static Transform* FindByPath(const char* path);

    // Type indices cached in component lists follow a registry renumbering.
    static void RefreshAllComponentTypeIndices();

    // Intrusive links of the active game object lists.
    GameObject* m_ActivePrev = nullptr;
    GameObject* m_ActiveNext = nullptr;
    int8_t m_ActiveList = -1;

  protected:
    ~GameObject() override;

  private:
    void RefreshComponentTypeIndices();
    void ActivateAwakeRecursively();
    void DeactivateRecursively(DeactivateOperation operation);
    void UpdateActiveListMembership();
    // Works the activity out from the own flag and the parent and caches it.
    bool ComputeIsActive() const;

    dynamic_array<ComponentPair> m_Component;
    uint32_t m_Layer = 0;
    core::string m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = true;
    uint8_t m_ActivationState = 0;
    mutable uint8_t m_IsActiveCached = kActiveCacheUnknown;
    uint32_t m_SupportedMessages = 0;

    friend struct GameObjectAccess;
};

// GameObject's Transfer is instantiated in GameObject.cpp for the five binary
// back ends; other back ends include this definition.
template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_Component, "m_Component");
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    transfer.Align();
}
