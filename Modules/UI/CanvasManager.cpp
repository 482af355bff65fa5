/*
 * A single manager instance drives the canvases through plain functions and a loop service that
 * are hooked into the player loop, the camera pre-cull callback and the exit from play mode. Each
 * hook looks the instance up and does nothing when there is none. Within UpdateCanvases the
 * managed event runs first, then the parent search with its sort, then the batch updates, so the
 * batches see what scripts changed in that event. Steps that call into canvases which may alter
 * the list walk a copy of it, while the emit steps walk the list itself.
 */
#include "Modules/UI/CanvasManager.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/UIProfilerMarkers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Scripting/Generated/GUIModulesScriptingClasses.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <string>
#include <cmath>

namespace UI
{
    Vector2f GetCanvasDisplaySize(int display);

    namespace
    {
        CanvasManager* g_CanvasManager = nullptr;

        // The value lives in the default pass context, which emission and overlay drawing share,
        // so each of them sets its own before it starts: 4 for emission, 8 for overlays.
        void SetGUIZTestMode(float mode)
        {
            static FastPropertyName name("kolvi_GUIZTestMode");
            GetDefaultPassContext().properties.SetFloat(name, mode);
        }

        void StepUpdateCanvasRectTransforms()
        {
            if (g_CanvasManager != nullptr)
                g_CanvasManager->UpdateCanvasRectTransforms();
        }
        // Adapts the loop service's virtual calls to the manager. The emit hooks ignore the
        // display they are given and ask for the cameras of any display; only the overlay hook
        // passes its display on.
        class CanvasManagerLoop : public CanvasLoopService
        {
          public:
            void PlaceCameraCanvases() override
            {
                if (g_CanvasManager != nullptr)
                    g_CanvasManager->PlaceScreenSpaceCameraCanvases();
            }
            void UpdateCanvases() override
            {
                if (g_CanvasManager != nullptr)
                    g_CanvasManager->UpdateCanvases();
            }
            void EmitOffScreen(int) override
            {
                if (g_CanvasManager != nullptr)
                    g_CanvasManager->EmitGeometryForCameras(true, kAnyDisplay);
            }
            void EmitOnScreen(int) override
            {
                if (g_CanvasManager != nullptr)
                    g_CanvasManager->EmitGeometryForCameras(false, kAnyDisplay);
            }
            void RenderOverlays(int display) override
            {
                if (g_CanvasManager != nullptr)
                    g_CanvasManager->RenderOverlays(display);
            }
        };
        CanvasManagerLoop s_CanvasManagerLoop;
        void EngineReset()
        {
            if (g_CanvasManager != nullptr)
                g_CanvasManager->ResetOverlayVRWarning();
        }
        // Runs before a camera culls, and emits geometry for that one camera, apart from the two
        // emit steps that go through the camera lists.
        void PrepareCanvasesForCamera(Camera* camera)
        {
            if (g_CanvasManager != nullptr)
                g_CanvasManager->EmitGeometryForCamera(camera);
        }

        // Calls f for each camera of the chosen list. IDs are resolved at the time of the walk,
        // and one that no longer leads to a camera is skipped. The list is walked by reference, so
        // f must not add cameras to it or remove them.
        template <class F> void ForEachCamera(bool offScreen, F f)
        {
            RenderManager& manager = GetRenderManager();
            const std::list<int32_t>& ids = offScreen ? manager.GetOffScreenCameras() : manager.GetOnScreenCameras();
            for (int32_t id : ids)
                if (Camera* camera = dynamic_kolvi_object_cast<Camera>(Object::IDToPointer(id)))
                    f(*camera);
        }
    } // namespace

    CanvasManager* GetCanvasManager()
    {
        return g_CanvasManager;
    }

    // A second call finds the instance and returns, so the callbacks are registered once. The
    // instance exists before the hooks are set.
    void CanvasManager::Create()
    {
        if (g_CanvasManager != nullptr)
            return;
        g_CanvasManager = KOLVI_NEW(CanvasManager, kMemRenderer)();
        PlayerLoop::SetStepFunction("EarlyUpdate/UpdateCanvasRectTransform", &StepUpdateCanvasRectTransforms);
        PlayerLoop::SetStepFunction("PostLateUpdate/UpdateCanvasRectTransform", &StepUpdateCanvasRectTransforms);
        CanvasLoopService::Set(&s_CanvasManagerLoop);
        GlobalCallbacks::Get().cameraPreCull.Register(&PrepareCanvasesForCamera);
        GlobalCallbacks::Get().exitPlayMode.Register(&EngineReset);
    }

    void CanvasManager::Destroy()
    {
        if (g_CanvasManager == nullptr)
            return;
        // The service is cleared only while it is still this one, so a service set by someone else
        // since Create stays in place.
        if (&CanvasLoopService::Get() == &s_CanvasManagerLoop)
            CanvasLoopService::Set(nullptr);
        for (const char* step : {"EarlyUpdate/UpdateCanvasRectTransform", "PostLateUpdate/UpdateCanvasRectTransform"})
        {
            const int index = PlayerLoop::FindStep(step);
            // The same care is taken for the player loop steps: a step that has been given another
            // function keeps it.
            if (PlayerLoop::GetStepFunction(index) == &StepUpdateCanvasRectTransforms)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        GlobalCallbacks::Get().cameraPreCull.Unregister(&PrepareCanvasesForCamera);
        GlobalCallbacks::Get().exitPlayMode.Unregister(&EngineReset);
        // Deleted after every hook is gone, and the pointer is cleared so that GetCanvasManager
        // gives null and Create can make a new instance.
        KOLVI_DELETE(g_CanvasManager, kMemRenderer);
        g_CanvasManager = nullptr;
    }

    // A strict order for sorting: render mode first, then a key that depends on the mode, then the
    // instance ID. World canvases have no key of their own and go straight to the ID.
    bool CanvasManager::CompareCanvases(Canvas* a, Canvas* b)
    {
        const int ma = a->GetRenderMode(), mb = b->GetRenderMode();
        if (ma != mb)
            return ma < mb;
        // Farther planes go first, so a canvas at distance 100 is drawn before one at 10 and lies
        // beneath it.
        if (ma == kRenderModeCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
            return a->GetPlaneDistance() > b->GetPlaneDistance();
        // Overlays run the other way: sorting order 1 comes before 5, so the higher order is drawn
        // on top.
        if (ma == kRenderModeOverlay && a->GetSortingOrder() != b->GetSortingOrder())
            return a->GetSortingOrder() < b->GetSortingOrder();
        // Instance IDs differ between canvases, so two canvases never compare as equal and the
        // order does not depend on when they were added.
        return a->GetInstanceID() < b->GetInstanceID();
    }

    // Null and canvases already listed are ignored, so an entry is never doubled. The position
    // given here is provisional; SortCanvases settles the full order.
    void CanvasManager::AddCanvas(Canvas* canvas)
    {
        if (canvas == nullptr || std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
            return;
        if (canvas->GetRenderMode() != kRenderModeOverlay)
        {
            m_Canvases.push_back(canvas);
            return;
        }
        const int16_t order = canvas->GetSortingOrder();
        // Inserts before the first canvas with a greater sorting order, so equal orders keep the
        // order in which they were added. Adding 2 to orders 1, 2, 5 gives 1, 2, 2, 5 with the new
        // one third.
        auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                               [&](Canvas* other) { return other->GetSortingOrder() > order; });
        m_Canvases.insert(at, canvas);
    }

    void CanvasManager::AddEnabled(Canvas* canvas)
    {
        if (canvas != nullptr && std::find(m_Enabled.begin(), m_Enabled.end(), canvas) == m_Enabled.end())
            m_Enabled.push_back(canvas);
    }

    void CanvasManager::RemoveEnabled(Canvas* canvas)
    {
        m_Enabled.erase(std::remove(m_Enabled.begin(), m_Enabled.end(), canvas), m_Enabled.end());
    }

    void CanvasManager::RemoveCanvas(Canvas* canvas)
    {
        m_Canvases.erase(std::remove(m_Canvases.begin(), m_Canvases.end(), canvas), m_Canvases.end());
    }

    void CanvasManager::SortCanvases()
    {
        std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &CanvasManager::CompareCanvases);
    }

    // The index in the sorted list. A canvas that is not in the list gets the list's size, one
    // past the last valid index, and no error.
    int CanvasManager::GetRenderOrder(Canvas* canvas) const
    {
        auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
        return int(found - m_Canvases.begin());
    }

    void CanvasManager::RefreshParents()
    {
        // A parent change moves canvases between lists; the walk works on a snapshot.
        if (m_RefreshingParents)
            return;
        m_RefreshingParents = true;
        bool changed = true;
        // One canvas finding a new parent can change the answer for another, so passes repeat
        // until none reports a change. The limit of 8 ends the loop even if the changes never
        // settle.
        for (int pass = 0; changed && pass < 8; ++pass)
        {
            changed = false;
            const std::vector<Canvas*> all = m_Enabled;
            // An earlier canvas in this pass may have caused this one to leave the enabled list,
            // so its pointer is looked up again before it is used.
            for (Canvas* c : all)
                if (std::find(m_Enabled.begin(), m_Enabled.end(), c) != m_Enabled.end())
                    changed |= c->UpdateParentCanvas();
        }
        // Sorted once after the last pass, when the list holds the sorting roots that the new
        // parents led to.
        SortCanvases();
        m_RefreshingParents = false;
    }

    void CanvasManager::UpdateCanvasRectTransforms()
    {
        // A copy, because an update may add or remove canvases and that would invalidate iterators
        // into the list.
        const std::vector<Canvas*> canvases = m_Canvases;
        for (Canvas* canvas : canvases)
            canvas->UpdateCanvasRectTransform(false);
    }

    void CanvasManager::PlaceScreenSpaceCameraCanvases()
    {
        const std::vector<Canvas*> canvases = m_Canvases;
        for (Canvas* canvas : canvases)
            if (canvas->GetRenderMode() == kRenderModeCamera)
                canvas->PlaceInFrontOfCamera();
    }

    void CanvasManager::UpdateCanvases()
    {
        // The widget library rebuilds its layouts and meshes in the managed event, and scripts
        // hear it every frame, canvases or not; without a managed runtime, or in a project
        // whose scripts leave out the UI module, nobody listens.
        if (GetMonoManagerPtr() != nullptr &&
            (!m_Canvases.empty() || GetUIScriptingClasses().canvas_SendWillRenderCanvases))
            InvokeCanvasSendWillRenderCanvases();
        // Comes after the managed event because scripts may have moved canvases there, and before
        // the copy below, so that the batch updates run over the new list in its new order.
        RefreshParents();
        const std::vector<Canvas*> canvases = m_Canvases;
        for (Canvas* canvas : canvases)
            canvas->UpdateBatches(false);
    }

    // Goes canvas by canvas and, within each, camera by camera, so list order holds for every
    // camera. It iterates the list itself, which means EmitBatches must not add, remove or sort
    // canvases.
    void CanvasManager::EmitGeometryForCameras(bool offScreen, int display)
    {
        SetGUIZTestMode(4);
        const auto onDisplay = [display](const Camera& camera)
        { return display == kAnyDisplay || camera.GetTargetDisplay() == display; };
        // One counter serves the whole call, shared by all canvases and cameras, and starts again
        // at 0 in the next call.
        uint16_t counter = 0;
        for (Canvas* canvas : m_Canvases)
        {
            const int mode = canvas->GetRenderMode();
            if (mode == kRenderModeOverlay)
                continue;
            ForEachCamera(offScreen,
                          [&](Camera& camera)
                          {
                              // Canvases in the scene are drawn by the primary display's cameras only.
                              if (!onDisplay(camera) || camera.GetTargetDisplay() != kPrimaryDisplay)
                                  return;
                              // A camera canvas goes only to its own camera; a world canvas goes
                              // to each camera that passed the display test.
                              if (mode == kRenderModeCamera && canvas->GetCamera() != &camera)
                                  return;
                              canvas->EmitBatches(&camera, counter, false);
                          });
        }
        // A separate walk, so a callback runs after all canvases have been emitted for its camera.
        // It checks only the requested display: for display 1 no canvas is emitted above, yet the
        // callbacks of that display's cameras still run.
        ForEachCamera(offScreen,
                      [&](Camera& camera)
                      {
                          if (onDisplay(camera))
                              cameraCallbacks.Invoke(&camera, &camera);
                      });
    }

    // The single-camera form. It applies no display test, skips overlays, and passes true as the
    // last argument of EmitBatches where the emit steps pass false.
    void CanvasManager::EmitGeometryForCamera(Camera* camera)
    {
        if (camera == nullptr)
            return;
        SetGUIZTestMode(4);
        uint16_t counter = 0;
        for (Canvas* canvas : m_Canvases)
        {
            const int mode = canvas->GetRenderMode();
            if (mode == kRenderModeWorld || (mode == kRenderModeCamera && canvas->GetCamera() == camera))
                canvas->EmitBatches(camera, counter, true);
        }
        cameraCallbacks.Invoke(camera, camera);
    }

    void CanvasManager::BeginOverlayRendering(int display)
    {
        // Without a graphics device there is nothing to set up; the caller still goes on to its
        // canvases.
        if (!HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        // Only the stencil is cleared, to 0, so the overlays are drawn over the colours the
        // cameras left.
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        const Vector2f size = GetCanvasDisplaySize(display);
        device.SetViewport(RectInt(0, 0, int(std::lround(size.x)), int(std::lround(size.y))));
        // The screen parameters divide by the size, so an empty display keeps the old ones. For
        // 1920 by 1080 they become 1920, 1080, 1 + 1/1920 and 1 + 1/1080.
        if (size.x > 0 && size.y > 0)
        {
            BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
            values.SetVectorParam(kShaderVecScreenParams,
                                  Vector4f(size.x, size.y, 1.0f + 1.0f / size.x, 1.0f + 1.0f / size.y));
            values.SetDirty();
        }
        SetGUIZTestMode(8);
    }

    void CanvasManager::RenderOverlays(int display)
    {
        RenderLoopProfileScope profile(g_RenderOverlaysMarker);
        bool begun = false;
        const std::vector<Canvas*> canvases = m_Canvases;
        for (Canvas* canvas : canvases)
        {
            if (canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeOverlay)
                continue;
            // Set up at the first matching overlay, so a display without overlays has neither its
            // stencil nor its viewport touched, and one with several is set up once.
            if (!begun)
            {
                BeginOverlayRendering(display);
                begun = true;
            }
            WarnOfOverlayInVR(*canvas);
            canvas->RenderOverlay();
        }
    }

    void CanvasManager::WarnOfOverlayInVR(Canvas& canvas)
    {
        // Once per run: an overlay costs a draw every frame yet cannot show inside a headset,
        // which is worth a word but not a flood.
        if (m_OverlayVRWarned)
            return;
        const IVRDevice* device = XRService::Get().Device();
        // Returns without setting the flag, so a headset that becomes active later still brings
        // the warning.
        if (device == nullptr || !device->GetActive())
            return;
        GameObject* gameObject = canvas.GetGameObjectPtr();
        const char* name = gameObject != nullptr ? gameObject->GetName() : "";
        const char* tail = "with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This "
                           "Canvas will continue to incur a rendering cost, but will not be visible while in VR. Is "
                           "this intentional?";
        // An object without a name, or a canvas without an object, gets the shorter text instead
        // of a pair of empty quotes.
        const std::string message = name != nullptr && name[0] != '\0'
                                        ? std::string("A Canvas named \"") + name + "\" " + tail
                                        : std::string("A Canvas ") + tail;
        DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__,
                          LogTypeToMode(kLogTypeWarning, kLogOptionNoStacktrace),
                          gameObject != nullptr ? gameObject->GetInstanceID() : 0);
        m_OverlayVRWarned = true;
    }
} // namespace UI
