#pragma once
// RenderManager: the process-wide registry of enabled cameras: two lists sorted by depth
// (cameras drawing to the screen, cameras drawing into textures), the camera and camera
// stack rendering now, queues that defer changes requested while the lists are walked,
// and the per-frame loop that renders the lists stack by stack.
//
// Lists hold camera instance IDs; a destroyed camera resolves to null and is skipped. It
// also lists the projectors that camera passes draw.
// The OnRenderObject list links the behaviours' own nodes (a behaviour unlinks itself
// when it leaves its managers).
// Threading: main thread.

#include "Runtime/GameCode/BehaviourManager.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class Camera;
class CameraStackRenderingState;
class RenderNodeProjector;

class RenderManager
{
  public:
    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    // Applies queued removals, then queued additions.
    void ProcessPendingCameraChanges();
    void ApplyPendingChanges() { ProcessPendingCameraChanges(); }
    void SetIterating(bool iterating) { m_Iterating = iterating; }
    bool IsIterating() const { return m_Iterating; }

    int GetCameraCount() const { return int(m_OnScreen.size() + m_OffScreen.size()); }
    // On-screen cameras, then off-screen ones, one entry for each listed camera: a camera
    // destroyed while its removal waits for the walk's end is a null entry, so the entries
    // always number GetCameraCount.
    void GetAllCameras(std::vector<Camera*>& out) const;
    const std::list<int32_t>& GetOnScreenCameras() const { return m_OnScreen; }
    const std::list<int32_t>& GetOffScreenCameras() const { return m_OffScreen; }
    Camera* GetCurrentCamera() const;
    // The instance ID of the current camera (0 none); it may name a camera destroyed since.
    int32_t GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);
    CameraStackRenderingState* GetCurrentCameraStack() const { return m_CurrentStack; }
    void SetCurrentCameraAndStack(Camera* camera, CameraStackRenderingState* stack);

    // The frame's camera passes: off-screen cameras first, then the display's cameras.
    void RenderOffscreenCameras();
    void RenderCameras(int displayIndex);
    // Motion vectors: whether an enabled camera asks for them, and the once-per-frame
    // copy of every camera's view-projection into its previous one.
    bool HasMotionVectorCamera() const;
    void UpdateAllPreviousMatrices();
    // The frame step: when an enabled camera asks for motion vectors, the renderers' update
    // frame advances (what moves from here on keeps this frame's number, and its previous
    // matrix is where it stood in the last frame it moved) and every camera keeps its matrices
    // as the previous ones. Nothing happens without such a camera.
    void BeginMotionVectorFrame();
    // Recomputes the implicit aspect of every on-screen camera.
    void OnScreenSizeChanged();

    // The behaviours that receive OnRenderObject while cameras render.
    BehaviourList& GetOnRenderObjectList() { return m_OnRenderObjects; }
    // Calls OnRenderObject on every listed behaviour, in list order; a behaviour may
    // remove or destroy itself or others from its call.
    void CallOnRenderObjects();

    // The projectors camera passes draw (each at most once, in registration order) with
    // the key their node takes as its layer word. A projector removes itself before it goes.
    struct ProjectorEntry
    {
        RenderNodeProjector* projector;
        uint32_t key;
    };
    void AddProjector(RenderNodeProjector& projector, uint32_t key);
    void RemoveProjector(RenderNodeProjector& projector);
    const std::vector<ProjectorEntry>& GetProjectors() const { return m_Projectors; }

  private:
    // What a walk of a camera list fills for each frame (its stacks, each camera's cull
    // results), kept for each of the two lists so that the next walk of the list reuses the
    // storage; a walk started inside another walk of the same list makes its own.
    struct ListWalkStorage;

    void RemoveCameraID(int32_t id);
    void RenderList(const std::list<int32_t>& list, bool onScreen, int displayIndex);

    int32_t m_CurrentCamera = 0;
    CameraStackRenderingState* m_CurrentStack = nullptr;
    std::list<int32_t> m_OnScreen;
    std::list<int32_t> m_OffScreen;
    std::list<int32_t> m_ToAdd;
    std::list<int32_t> m_ToRemove;
    bool m_Iterating = false;
    BehaviourList m_OnRenderObjects;
    std::vector<ProjectorEntry> m_Projectors;
    // Off-screen cameras' walk, then on-screen cameras'.
    std::unique_ptr<ListWalkStorage> m_ListWalkStorage[2];
    bool m_ListWalkStorageInUse[2] = {false, false};
};

// The render manager, made on first use when the graphics settings' class initialisation
// has not made it yet; the class cleanup destroys it (the next use makes a new, empty one).
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerIfExists();
void CreateRenderManager();
void DestroyRenderManager();

// A scriptable pipeline's render of `cameras` (`execute`) between the renderer scene's begin
// and end hooks, as the built-in walk renders between them: what was queued while culls held
// the scene (a renderer a visibility callback made) is in before the pipeline culls, and what
// its own culls queued is in before the next call.
void RenderCamerasThroughPipeline(const std::vector<Camera*>& cameras,
                                  void (*execute)(const std::vector<Camera*>& cameras));

// The cameras' side of what the renderers' data asks of them (RendererCameraService): the
// camera module installs it. It reaches the render manager only when one exists.
class RendererCameraService;
RendererCameraService& GetRendererCameraService();
