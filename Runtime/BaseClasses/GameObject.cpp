/*
 * Keeps a game object's component list, its cached active state and the links that thread active
 * objects into two global lists. UpdateActiveListMembership picks the list from the cached state,
 * so the cache has to be written before it is called. A change of state gathers the subtree, flags
 * it, calls its components and drops the flags. Component entries carry a copy of the class index,
 * which lets type queries and message sending pass over entries without resolving them. Parent,
 * children and scene come from the hierarchy service.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/TransformServices.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageReceivers.h"
#include "Runtime/BaseClasses/ObjectWakeScope.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <atomic>
#include <cstring>

IMPLEMENT_REGISTER_CLASS(GameObject, "GameObject", kPersistentTypeID_GameObject)
IMPLEMENT_OBJECT_SERIALIZE(GameObject)

namespace
{
    // Objects are read on the loading thread too.
    std::atomic<uint64_t> g_StructureVersion{1};

    // The active game objects: list 0 holds tagged ones, list 1 untagged ones.
    struct ActiveGameObjectLists
    {
        // Head and tail of an empty list are both null. An object is in at most one list, named by
        // its m_ActiveList, with -1 for none. The links live in the game objects, so unlinking
        // needs no search.
        GameObject* head[2] = {nullptr, nullptr};
        GameObject* tail[2] = {nullptr, nullptr};
    };

    ActiveGameObjectLists& GetActiveGameObjectLists()
    {
        static ActiveGameObjectLists s_Lists;
        return s_Lists;
    }

    void UnlinkActiveGameObject(GameObject* gameObject)
    {
        if (gameObject->m_ActiveList < 0)
            return;
        ActiveGameObjectLists& lists = GetActiveGameObjectLists();
        int list = gameObject->m_ActiveList;
        // In a list A, B, C, taking out B joins A and C, and taking out A makes B the head. The
        // object's own links are cleared last because the neighbours are patched through them.
        if (gameObject->m_ActivePrev != nullptr)
            gameObject->m_ActivePrev->m_ActiveNext = gameObject->m_ActiveNext;
        else
            lists.head[list] = gameObject->m_ActiveNext;
        if (gameObject->m_ActiveNext != nullptr)
            gameObject->m_ActiveNext->m_ActivePrev = gameObject->m_ActivePrev;
        else
            lists.tail[list] = gameObject->m_ActivePrev;
        gameObject->m_ActivePrev = gameObject->m_ActiveNext = nullptr;
        gameObject->m_ActiveList = -1;
    }

    // Appends at the tail, so a list runs in linking order. The object must be unlinked
    // beforehand, since its old links are overwritten.
    void LinkActiveGameObject(GameObject* gameObject, int list)
    {
        ActiveGameObjectLists& lists = GetActiveGameObjectLists();
        gameObject->m_ActiveList = static_cast<int8_t>(list);
        gameObject->m_ActivePrev = lists.tail[list];
        gameObject->m_ActiveNext = nullptr;
        if (lists.tail[list] != nullptr)
            lists.tail[list]->m_ActiveNext = gameObject;
        else
            lists.head[list] = gameObject;
        lists.tail[list] = gameObject;
    }

    // The game object and every descendant reached through children whose
    // own flag is set, in pre-order.
    void CollectSelfActiveSubtree(GameObject* root, std::vector<GameObject*>& out)
    {
        // The root goes in without a test of its own flag, because Deactivate has already cleared
        // that flag when this runs.
        out.push_back(root);
        std::vector<GameObject*> children;
        // The vector doubles as the work queue and must start empty. With A holding B and C, and B
        // holding D, it grows to A, B, C, D, so a parent stands before its children. The loop uses
        // an index because push_back may move the storage. A child switched off by its own flag is
        // left out with everything below it.
        for (size_t i = 0; i < out.size(); ++i)
        {
            children.clear();
            out[i]->GetChildren(children);
            for (GameObject* child : children)
            {
                if (child->IsSelfActive() && !child->IsPersistent())
                    out.push_back(child);
            }
        }
    }
} // namespace

KOLVI_SERVICE(GameObjectHierarchyService, NullGameObjectHierarchyService, Subsystem::kScenes)

GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : Object(label, mode), m_Component(kMemBaseObject), m_Name(label)
{
}

GameObject::~GameObject()
{
    UnlinkActiveGameObject(this);
    // Components that outlive their game object lose the owner link instead of
    // keeping a dangling one.
    for (ComponentPair& pair : m_Component)
    {
        if (Kolvi::Component* component = pair.component.FindLoaded())
            component->SetGameObjectInternal(nullptr);
    }
}

void GameObject::SetName(const char* name)
{
    m_Name = name != nullptr ? name : "";
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
    m_IsActive = true;
}

// Brings both sides into agreement, with the list winning over a component's own link. Entries
// that no longer resolve are dropped; an erase moves the next entry into slot i, so i advances
// only past entries that stay.
void GameObject::RefreshComponentTypeIndices()
{
    for (size_t i = 0; i < m_Component.size();)
    {
        Kolvi::Component* component = m_Component[i].component.Get();
        if (component == nullptr)
        {
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        m_Component[i].typeIndex = component->GetRuntimeTypeIndex();
        if (component->GetGameObjectPtr() != this)
            component->SetGameObjectInternal(this);
        ++i;
    }
}

// Entries store a copy of the class index. If classes are renumbered, type queries compare against
// the old numbers until this has run.
void GameObject::RefreshAllComponentTypeIndices()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(TypeOf<GameObject>(), gameObjects, false);
    for (Object* object : gameObjects)
        static_cast<GameObject*>(object)->RefreshComponentTypeIndices();
}

uint64_t GetHierarchyStructureVersion()
{
    return g_StructureVersion.load(std::memory_order_relaxed);
}

void NoteHierarchyStructureChange()
{
    g_StructureVersion.fetch_add(1, std::memory_order_relaxed);
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NoteHierarchyStructureChange();
    // The order matters. Entries need current class indices and owner links before the message
    // masks are collected, and the cached state must be known before list membership is derived
    // from it. IsActive is called here to fill the cache; its result is dropped.
    RefreshComponentTypeIndices();
    SetSupportedMessagesDirty();
    m_IsActiveCached = kActiveCacheUnknown;
    IsActive();
    UpdateActiveListMembership();
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    RefreshComponentTypeIndices();
    if (m_Layer > 31)
        m_Layer = 0;
}

Kolvi::Component* GameObject::GetComponentPtrAtIndex(int index) const
{
    if (index < 0 || index >= GetComponentCount())
        return nullptr;
    return m_Component[index].component.Get();
}

// Compares instance IDs, so no entry has to be resolved. The component must not be null.
int GameObject::GetComponentIndex(const Kolvi::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component.GetInstanceID() == component->GetInstanceID())
            return static_cast<int>(i);
    }
    return -1;
}

Kolvi::Component* GameObject::QueryComponentByType(const Kolvi::Type* type) const
{
    if (type == nullptr || !type->IsRegistered())
        return nullptr;
    uint32_t first = type->GetRuntimeTypeIndex();
    uint32_t count = type->GetDescendantCount();
    for (const ComponentPair& pair : m_Component)
    {
        // One unsigned comparison covers the type and its descendants, which must hold consecutive
        // indices. With first 40 and count 3, index 42 gives 2 and matches, 43 gives 3 and fails,
        // and 39 wraps to 4294967295 and fails. The first match in list order wins.
        if (pair.typeIndex - first < count)
            return pair.component.Get();
    }
    return nullptr;
}

Kolvi::Component* GameObject::QueryComponentByExactType(const Kolvi::Type* type) const
{
    if (type == nullptr || !type->IsRegistered())
        return nullptr;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.typeIndex == type->GetRuntimeTypeIndex())
            return pair.component.Get();
    }
    return nullptr;
}

int GameObject::CountComponentsOfType(const Kolvi::Type* type) const
{
    if (type == nullptr || !type->IsRegistered())
        return 0;
    int count = 0;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.typeIndex - type->GetRuntimeTypeIndex() < type->GetDescendantCount())
            ++count;
    }
    return count;
}

void GameObject::GetComponentsOfType(const Kolvi::Type* type, std::vector<Kolvi::Component*>& out) const
{
    if (type == nullptr || !type->IsRegistered())
        return;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.typeIndex - type->GetRuntimeTypeIndex() < type->GetDescendantCount())
            out.push_back(pair.component.Get());
    }
}

void GameObject::AddComponentInternal(Kolvi::Component* component)
{
    if (component == nullptr)
        return;
    ComponentPair pair;
    pair.typeIndex = component->GetRuntimeTypeIndex();
    pair.component = component;
    m_Component.push_back(pair);
    // The link is set before the message masks are collected, because that step calls into the
    // component, which may ask for its game object.
    component->SetGameObjectInternal(this);
    NoteHierarchyStructureChange();
    SetSupportedMessagesDirty();
}

bool GameObject::RemoveComponentInternal(Kolvi::Component* component)
{
    int index = component != nullptr ? GetComponentIndex(component) : -1;
    if (index < 0)
        return false;
    // The entry goes before the masks are rebuilt, so the departing component is neither asked nor
    // notified. This matters when the call comes from ~Component, where the subclass part is
    // already gone.
    m_Component.erase(m_Component.begin() + index);
    component->SetGameObjectInternal(nullptr);
    NoteHierarchyStructureChange();
    SetSupportedMessagesDirty();
    return true;
}

void GameObject::SwapComponents(int a, int b)
{
    if (a < 0 || b < 0 || a >= GetComponentCount() || b >= GetComponentCount())
        return;
    ComponentPair tmp = m_Component[a];
    m_Component[a] = m_Component[b];
    m_Component[b] = tmp;
    NoteHierarchyStructureChange();
}

GameObject* GameObject::GetParent() const
{
    return GameObjectHierarchyService::Get().Parent(*this);
}

void GameObject::GetChildren(std::vector<GameObject*>& out) const
{
    GameObjectHierarchyService::Get().Children(*this, out);
}

void GameObject::GetChildSlots(std::vector<GameObject*>& out) const
{
    GameObjectHierarchyService::Get().ChildSlots(*this, out);
}

uint64_t GameObject::GetSceneHandle() const
{
    return GameObjectHierarchyService::Get().SceneHandle(*this);
}

// An object is active when its own flag is set, it is not persistent and its parent, if any, is
// active. The result goes into the cache, but the active lists are not touched.
bool GameObject::ComputeIsActive() const
{
    GameObject* parent = GetParent();
    m_IsActiveCached = (m_IsActive && !IsPersistent() && (parent == nullptr || parent->IsActive())) ? 1 : 0;
    return m_IsActiveCached != 0;
}

void GameObject::SetActive(bool state)
{
    if (state)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::Activate()
{
    if (m_IsActive)
        return;
    if (IsActivating())
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    // The object's own flag is kept even under an inactive parent. In that case no component wakes
    // until the parent is activated or replaced by an active one.
    m_IsActive = true;
    GameObject* parent = GetParent();
    bool nowActive = !IsPersistent() && (parent == nullptr || parent->IsActive());
    if (nowActive)
        ActivateAwakeRecursively();
    else
        m_IsActiveCached = 0;
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    if (IsActivating())
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    // Read before the flag is cleared, since the answer may depend on it. An object already
    // inactive through its parent has no components to notify.
    bool wasActive = IsActive();
    m_IsActive = false;
    if (wasActive)
        DeactivateRecursively(operation);
    else
        m_IsActiveCached = 0;
}

void GameObject::TransformParentHasChanged()
{
    uint8_t old = m_IsActiveCached;
    GameObject* parent = GetParent();
    bool nowActive = m_IsActive && !IsPersistent() && (parent == nullptr || parent->IsActive());
    if (old == kActiveCacheUnknown)
    {
        m_IsActiveCached = nowActive ? 1 : 0;
        UpdateActiveListMembership();
        return;
    }
    // Components hear only of a real change. Moving from an active parent to an inactive one gives
    // old 1 and nowActive false, which deactivates the subtree; moving between two active parents
    // calls nothing.
    if (nowActive && old == 0)
        ActivateAwakeRecursively();
    else if (!nowActive && old == 1)
        DeactivateRecursively(kNormalDeactivate);
}

void GameObject::ActivateAwakeRecursively()
{
    std::vector<GameObject*> subtree;
    CollectSelfActiveSubtree(this, subtree);
    // The whole subtree reads as active before any component wakes.
    for (GameObject* gameObject : subtree)
    {
        gameObject->m_ActivationState |= kActivatingFlag;
        gameObject->m_IsActiveCached = 1;
        gameObject->UpdateActiveListMembership();
    }
    // The count is read again on each pass, so a component appended by a waking one is reached
    // too.
    for (GameObject* gameObject : subtree)
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(i))
            {
                const ObjectWakeScope waking(*component);
                component->AwakeFromLoad(kActivateAwakeFromLoad);
            }
        }
    }
    for (GameObject* gameObject : subtree)
        gameObject->m_ActivationState &= ~kActivatingFlag;
}

void GameObject::DeactivateRecursively(DeactivateOperation operation)
{
    std::vector<GameObject*> subtree;
    CollectSelfActiveSubtree(this, subtree);
    for (GameObject* gameObject : subtree)
        gameObject->m_ActivationState |= kDeactivatingFlag;
    for (GameObject* gameObject : subtree)
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(i))
            {
                const ObjectWakeScope waking(*component);
                component->Deactivate(operation);
            }
        }
        // Cleared after the object's own components have run, so the cached state is still 1
        // during their Deactivate calls.
        gameObject->m_IsActiveCached = 0;
        gameObject->UpdateActiveListMembership();
    }
    for (GameObject* gameObject : subtree)
        gameObject->m_ActivationState &= ~kDeactivatingFlag;
}

void GameObject::SetDestroying(bool destroying)
{
    if (destroying)
        m_ActivationState |= kDestroyingFlag;
    else
        m_ActivationState &= ~kDestroyingFlag;
}

void GameObject::UpdateActiveListMembership()
{
    bool active = m_IsActiveCached == 1;
    // An active object with tag 5 wants list 0, an active one with tag 0 wants list 1, and others,
    // the unknown state included, want -1.
    int wanted = active ? (m_Tag != 0 ? 0 : 1) : -1;
    if (wanted == m_ActiveList)
        return;
    NoteHierarchyStructureChange();
    UnlinkActiveGameObject(this);
    if (wanted >= 0)
        LinkActiveGameObject(this, wanted);
}

void GameObject::SetLayer(int layer)
{
    if (layer < 0 || layer > 31)
    {
        ErrorStringObject("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                          GetInstanceID());
        return;
    }
    if (m_Layer == static_cast<uint32_t>(layer))
        return;
    m_Layer = static_cast<uint32_t>(layer);
    // Sent after the new layer is stored, so handlers read the new value. Setting the same layer
    // again sends nothing.
    MessageData data;
    SendMessageAny(kLayerChanged, data);
}

void GameObject::SetTag(uint32_t tag)
{
    m_Tag = static_cast<uint16_t>(tag);
    if (m_ActiveList >= 0)
    {
        // Unlinking sets m_ActiveList to -1, which gets past the early return in
        // UpdateActiveListMembership. A change from tag 5 to 7 stays in list 0 but still moves the
        // object to the tail and raises the structure version.
        UnlinkActiveGameObject(this);
        UpdateActiveListMembership();
    }
}

// Rebuilds the mask at once by combining the components' bits: masks 1 and 4 give 5. Components
// are told only when the result differs, so losing a component whose bits another one also has
// causes no notification.
void GameObject::SetSupportedMessagesDirty()
{
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
    {
        if (Kolvi::Component* component = pair.component.Get())
            mask |= component->GetSupportedMessages();
    }
    if (mask == m_SupportedMessages)
        return;
    m_SupportedMessages = mask;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        if (Kolvi::Component* component = GetComponentPtrAtIndex(i))
            component->SupportedMessagesDidChange(mask);
    }
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if ((GetObjectOperationRestrictions() & kDisallowSendMessage) != 0)
    {
        ErrorStringFormat("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate (%s: %s)",
                          GetName(), message.GetName());
        return;
    }
    MessageHandler& handler = GetMessageHandler();
    // Handlers may add or remove components; walk by instance ID snapshot, held on the stack
    // for the usual few components (messages go out every frame). Each component's class is
    // asked whether it takes the message in any way before the component is looked up: most of
    // an object's components, for most messages, do not.
    constexpr size_t kInlineIDs = 16;
    int32_t inlineIDs[kInlineIDs];
    uint32_t inlineTypes[kInlineIDs];
    std::vector<int32_t> heapIDs;
    std::vector<uint32_t> heapTypes;
    const size_t count = m_Component.size();
    int32_t* ids = inlineIDs;
    uint32_t* types = inlineTypes;
    if (count > kInlineIDs)
    {
        heapIDs.resize(count);
        heapTypes.resize(count);
        ids = heapIDs.data();
        types = heapTypes.data();
    }
    for (size_t i = 0; i < count; ++i)
    {
        ids[i] = m_Component[i].component.GetInstanceID();
        types[i] = m_Component[i].typeIndex;
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (types[i] != kUndefinedRuntimeTypeIndex && !ClassMayTakeMessage(types[i], message.messageID))
            continue;
        const int32_t id = ids[i];
        // A component destroyed by an earlier handler is no longer found, and one removed or moved
        // fails the owner test below. One added meanwhile is not in the snapshot and misses this
        // message.
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr)
            continue;
        Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(object);
        if (component == nullptr || component->GetGameObjectPtr() != this)
            continue;
        if (message.HasOption(MessageIdentifier::kDontSendToDisabled) && component->SupportsEnabled() &&
            !component->GetEnabled())
            continue;
        handler.HandleMessage(component, message.messageID, data);
    }
}

// Sees active objects only. The tag picks the list, so a search for a nonzero tag does not walk
// the untagged objects. Among several matches the one linked earliest is returned.
GameObject* GameObject::FindGameObjectWithTag(uint32_t tag)
{
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    for (GameObject* it = lists.head[tag != 0 ? 0 : 1]; it != nullptr; it = it->m_ActiveNext)
    {
        if (it->m_Tag == tag)
            return it;
    }
    return nullptr;
}

void GameObject::FindGameObjectsWithTag(uint32_t tag, std::vector<GameObject*>& out)
{
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    for (GameObject* it = lists.head[tag != 0 ? 0 : 1]; it != nullptr; it = it->m_ActiveNext)
    {
        if (it->m_Tag == tag)
            out.push_back(it);
    }
}

// Appends the tagged objects first, then the untagged ones, each group in linking order.
void GameObject::GetActiveGameObjects(std::vector<GameObject*>& out)
{
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    for (int list = 0; list < 2; ++list)
    {
        for (GameObject* it = lists.head[list]; it != nullptr; it = it->m_ActiveNext)
            out.push_back(it);
    }
}
