/*
 * Holds the single manager instance and maps each camera ID to its own heap-allocated list.
 * Requests create lists on demand, clearing empties them but keeps them, and removal deletes them.
 */
#include "Runtime/Graphics/IntermediateRendererManager.h"

namespace
{
    IntermediateRendererManager* s_Manager = nullptr;
}

IntermediateRendererManager* GetIntermediateRendererManager()
{
    return s_Manager;
}

void CreateIntermediateRendererManager()
{
    if (s_Manager == nullptr)
        s_Manager = KOLVI_NEW(IntermediateRendererManager, kMemRenderer)();
}

void DestroyIntermediateRendererManager()
{
    KOLVI_DELETE(s_Manager, kMemRenderer);
}

IntermediateRendererManager::~IntermediateRendererManager()
{
    // Each list destroys its renderers as it goes.
    m_Lists.clear();
}

IntermediateRenderers& IntermediateRendererManager::GetIntermediateRenderers(int32_t cameraID)
{
    // Indexing inserts a null pointer for a new camera, which is filled at once, so the clearing
    // methods never meet a null list.
    std::unique_ptr<IntermediateRenderers>& list = m_Lists[cameraID];
    if (list == nullptr)
        list = std::make_unique<IntermediateRenderers>();
    return *list;
}

void IntermediateRendererManager::ClearIntermediateRenderers(int32_t cameraID, size_t firstIndex)
{
    // A lookup with find, unlike indexing, adds no entry.
    auto it = m_Lists.find(cameraID);
    if (it != m_Lists.end())
        it->second->Resize(firstIndex);
}

void IntermediateRendererManager::ClearAllIntermediateRenderers()
{
    for (auto& entry : m_Lists)
        entry.second->Resize(0);
}

void IntermediateRendererManager::RemoveIntermediateRenderers(int32_t cameraID)
{
    // Erasing destroys the list and its renderers, so references handed out earlier become
    // invalid.
    m_Lists.erase(cameraID);
}
