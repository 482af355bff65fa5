/*
 * Keeps the enabled lights in a circular intrusive list around m_Head and passes their changes on
 * to registered listeners. Adding or removing a light first edits the links, then switches the
 * change bit on its transform, then calls the listeners, so a callback already sees the new list.
 * Moved lights are found through the system index obtained in the constructor:
 * HandleTransformChanges collects the changed transforms and calls OnTransformChanged on their
 * lights. Without a valid system index the list and listeners still work, but no movement is
 * tracked.
 */
#include "Runtime/Lighting/LightManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>

namespace
{
    RuntimeStatic<LightManager> s_LightManager(kMemRenderer);

    constexpr uint32_t kTransformInterest = TransformChangeKindBit(kChangePosition) |
                                            TransformChangeKindBit(kChangeRotation) |
                                            TransformChangeKindBit(kChangeScale);
} // namespace

LightManager::LightManager(MemLabelId label) : m_Listeners(kMemDynamicArray)
{
    // An empty list is the head pointing at itself, so inserting and unlinking never have to test
    // for a null neighbour.
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
    TransformChangeDispatch::CreateInstance();
    m_TransformSystem = TransformChangeDispatch::Get()->RegisterSystem("LightManager::kSystemTRS", kTransformInterest);
}

LightManager::~LightManager()
{
    // Lights still listed (the runtime went down first) are let go unlinked.
    while (m_Head.next != &m_Head)
    {
        // Clearing both links makes IsLinked() false, so a light that outlives the manager holds
        // no pointer to the head.
        LightListNode* node = m_Head.next;
        m_Head.next = node->next;
        node->previous = node->next = nullptr;
    }
    // The dispatcher may already be gone at this point, in which case there is nothing to
    // unregister from.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->UnregisterSystem(m_TransformSystem);
}

void LightManager::SetTransformInterest(Light& light, bool interested)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    // The game object is tested first, so the component query is made only on a light that is
    // attached to one.
    Transform* transform = light.GetGameObjectPtr() != nullptr ? light.QueryComponent<Transform>() : nullptr;
    if (dispatch == nullptr || transform == nullptr || m_TransformSystem < 0)
        return;
    TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    dispatch->SetSystemInterested(*access.hierarchy, uint32_t(access.index), m_TransformSystem, interested);
}

void LightManager::AddLight(Light& light)
{
    LightListNode& node = light.GetLightListNode();
    // A listed light is cut out first, which is how adding it again moves it to the front.
    // Listeners then get OnLightAdded for it once more, so they must accept repeats.
    if (node.IsLinked())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
    }
    node.owner = &light;
    node.previous = &m_Head;
    node.next = m_Head.next;
    // The old first node has to be patched before m_Head.next is overwritten, or the new node
    // would become its own predecessor. With A listed, adding B gives head, B, A.
    m_Head.next->previous = &node;
    m_Head.next = &node;
    SetTransformInterest(light, true);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnLightAdded(light);
}

void LightManager::RemoveLight(Light& light)
{
    LightListNode& node = light.GetLightListNode();
    if (node.IsLinked())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = node.next = nullptr;
    }
    // This and the callbacks run even for a light that was not listed, so listeners can be told of
    // the removal of a light they do not hold.
    SetTransformInterest(light, false);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnLightRemoved(light);
}

bool LightManager::IsTransformUpToDate(Light& light) const
{
    // An unlisted light reports false, as does every light when there is no system index.
    if (!light.GetLightListNode().IsLinked() || m_TransformSystem < 0)
        return false;
    Transform* transform = light.QueryComponent<Transform>();
    if (transform == nullptr)
        return true;
    TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return true;
    // Each system owns one bit of the transform's mask: system 3 tests 0x8, and bits of other
    // systems are ignored.
    return (access.hierarchy->changedMasks[access.index] & (uint64_t(1) << m_TransformSystem)) == 0;
}

void LightManager::HandleTransformChanges()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (dispatch == nullptr || m_TransformSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(m_TransformSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        // The dispatcher reports transforms, not lights, so the light is looked up from each one
        // and a transform without a light is passed over.
        if (Light* light = transform->QueryComponent<Light>())
            light->OnTransformChanged();
    }
}

void LightManager::AddListener(LightListener& listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), &listener) != m_Listeners.end())
        return;
    m_Listeners.push_back(&listener);
    // The next link is read after the callback returns, so a listener must not unlink the light it
    // is being told about.
    for (LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        listener.OnLightAdded(*node->owner);
}

void LightManager::RemoveListener(LightListener& listener)
{
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), &listener);
    if (it == m_Listeners.end())
        return;
    // The listener stays registered until the whole list has been reported to it.
    for (LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        listener.OnLightRemoved(*node->owner);
    m_Listeners.erase(it);
}

void LightManager::NotifyLightChanged(Light& light)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnLightChanged(light);
}

void LightManager::GetLights(dynamic_array<Light*>& out) const
{
    out.clear();
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        out.push_back(node->owner);
}

size_t LightManager::GetLightCount() const
{
    // No count is stored; each call walks the whole list, so its cost grows with the number of
    // lights.
    size_t count = 0;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

LightManager& GetLightManager()
{
    return *s_LightManager.Get();
}

LightManager* GetLightManagerIfExists()
{
    return s_LightManager.GetIfExists();
}
