#pragma once
// IntermediateRendererManager: the one-frame renderer lists of individual cameras. A draw
// meant for one camera goes into that camera's list (created on first request); lists are
// emptied after rendering and a camera's list is deleted when the camera goes away. Draws
// meant for every camera go into the renderer scene's own list instead.
//
// Storage: a hash map from camera instance ID to an owned IntermediateRenderers list; the
// map allocates its table (under Renderer) only when the first camera asks for a list.
// Ownership: the manager owns the lists, the lists own their renderers.
// Threading: main thread. Lifetime: created by the renderer module at start-up, destroyed
// at cleanup (GetIntermediateRendererManager is null outside that time).

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Graphics/IntermediateRenderer.h"

#include <cstdint>
#include <memory>

class IntermediateRendererManager
{
  public:
    IntermediateRendererManager() = default;
    ~IntermediateRendererManager();
    IntermediateRendererManager(const IntermediateRendererManager&) = delete;
    IntermediateRendererManager& operator=(const IntermediateRendererManager&) = delete;

    // The camera's list, created empty on first request.
    IntermediateRenderers& GetIntermediateRenderers(int32_t cameraID);
    // Destroys the camera's renderers from firstIndex on; nothing (and no list made) when the
    // camera has no list.
    void ClearIntermediateRenderers(int32_t cameraID, size_t firstIndex = 0);
    void ClearAllIntermediateRenderers();
    // Clears and deletes the camera's list.
    void RemoveIntermediateRenderers(int32_t cameraID);
    bool HasList(int32_t cameraID) const { return m_Lists.find(cameraID) != m_Lists.end(); }
    size_t GetListCount() const { return m_Lists.size(); }

  private:
    core::hash_map<int32_t, std::unique_ptr<IntermediateRenderers>> m_Lists{kMemRenderer};
};

IntermediateRendererManager* GetIntermediateRendererManager();
void CreateIntermediateRendererManager();
void DestroyIntermediateRendererManager();
