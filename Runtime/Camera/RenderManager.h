#pragma once
// RenderManager: the process-wide registry of enabled cameras: two lists sorted by depth
// (cameras drawing to the screen, cameras drawing into textures), the camera rendering
// now, and queues that defer changes requested while the lists are walked.
//
// Lists hold camera instance IDs; a destroyed camera resolves to null and is skipped.
// Threading: main thread.

#include <cstdint>
#include <list>
#include <vector>

class Camera;

class RenderManager
{
  public:
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void ApplyPendingChanges();
    void SetIterating(bool iterating) { m_Iterating = iterating; }
    bool IsIterating() const { return m_Iterating; }

    int GetCameraCount() const { return int(m_OnScreen.size() + m_OffScreen.size()); }
    // On-screen cameras, then off-screen ones.
    void GetAllCameras(std::vector<Camera*>& out) const;
    const std::list<int32_t>& GetOnScreenCameras() const { return m_OnScreen; }
    const std::list<int32_t>& GetOffScreenCameras() const { return m_OffScreen; }
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

  private:
    void RemoveCameraID(int32_t id);

    int32_t m_CurrentCamera = 0;
    std::list<int32_t> m_OnScreen;
    std::list<int32_t> m_OffScreen;
    std::list<int32_t> m_ToAdd;
    std::list<int32_t> m_ToRemove;
    bool m_Iterating = false;
};

RenderManager& GetRenderManager();
