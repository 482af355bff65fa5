#pragma once
// KolviEngine.Camera: the managed face of the engine's camera component: its projection
// (clip planes, field of view, orthographic size, aspect), clearing and culling settings,
// viewport and render target, conversions between world, screen and viewport space, the
// main camera, the list of enabled cameras, and rendering on demand. The engine's camera
// owns every setting; this class holds only its native pointer. Cameras are made by adding
// the component, never with new.
//
// The three static callback slots are plain fields the engine reads through FireOnPreCull,
// FireOnPreRender and FireOnPostRender while it renders. Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Cubemap.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Ray.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Rendering/CommandBuffer.h"
#include "KolviEngine/Rendering/ScriptableCullingParameters.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "xk/array.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    class Camera;

    class CameraCallback : public xk::DelegateOf<void(Ref<Camera>)>
    {
        XK_CLASS(CameraCallback, xk::DelegateOf<void(Ref<Camera>)>)
    };

    class Camera : public Behaviour
    {
        XK_CLASS(Camera, Behaviour)
      public:
        // Which eye's matrices a conversion uses; Mono is the camera's own.
        enum class MonoOrStereoscopicEye : int32_t
        {
            Left = 0,
            Right = 1,
            Mono = 2,
        };

        static inline constinit Ref<CameraCallback> onPreCull;
        static inline constinit Ref<CameraCallback> onPreRender;
        static inline constinit Ref<CameraCallback> onPostRender;

        float get_nearClipPlane();
        void set_nearClipPlane(float value);
        float get_farClipPlane();
        void set_farClipPlane(float value);
        // Degrees, vertical; the engine clamps to 0.00001 .. 179.
        float get_fieldOfView();
        void set_fieldOfView(float value);
        // Half the view height in world units.
        float get_orthographicSize();
        void set_orthographicSize(float value);
        float get_depth();
        // Setting makes the aspect explicit: viewport changes no longer recompute it.
        float get_aspect();
        void set_aspect(float value);
        int32_t get_cullingMask();
        // Bit i: the camera draws renderers on layer i.
        void set_cullingMask(int32_t value);
        int32_t get_eventMask();
        Color get_backgroundColor();
        void set_backgroundColor(Color value);
        int32_t get_clearFlags();
        // Bit 0 depth, bit 2 motion vectors (which brings depth along, with a warning).
        int32_t get_depthTextureMode();
        void set_depthTextureMode(int32_t value);
        // Normalized to the render target.
        Rect get_rect();
        void set_rect(Rect value);
        // Pixels of the current render target.
        Rect get_pixelRect();
        void set_pixelRect(Rect value);
        // Null renders to the screen.
        Ref<RenderTexture> get_targetTexture();
        void set_targetTexture(Ref<RenderTexture> value);
        int32_t get_targetDisplay();
        Matrix4x4 get_worldToCameraMatrix();
        Matrix4x4 get_projectionMatrix();
        static Ref<Camera> get_main();
        bool get_stereoEnabled();
        static int32_t get_allCamerasCount();

        // x, y in pixels of the viewport (origin bottom left), z the distance in front of
        // the camera along its viewing direction.
        Vector3 WorldToScreenPoint(Vector3 position, MonoOrStereoscopicEye eye);
        Vector3 WorldToScreenPoint(Vector3 position);
        // The point under the pixel at distance z; (0, 0, 0) with an error when it cannot.
        Vector3 ScreenToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye);
        Vector3 ScreenToWorldPoint(Vector3 position);
        Vector3 ScreenToViewportPoint(Vector3 position);
        Ray ScreenPointToRay(Vector2 position, MonoOrStereoscopicEye eye);
        // z is ignored.
        Ray ScreenPointToRay(Vector3 position, MonoOrStereoscopicEye eye);
        Ray ScreenPointToRay(Vector3 position);
        // Renders now into the target; a camera with an empty viewport or a degenerate
        // projection draws nothing.
        void Render();
        // Renders the scene around the camera into the faces of faceMask (bit i: face i): a
        // readable cubemap takes each face read back, a cube render texture each face
        // copied. False, with the engine's error, for a cubemap that is not readable, a
        // render texture that is not a cube, or anything else.
        bool RenderToCubemap(Ref<Cubemap> cubemap, int32_t faceMask);
        bool RenderToCubemap(Ref<Cubemap> cubemap);
        bool RenderToCubemap(Ref<RenderTexture> cubemap, int32_t faceMask);
        bool RenderToCubemap(Ref<RenderTexture> cubemap);
        // Command buffers run at the event every time the camera renders; a buffer added
        // twice runs twice. Null buffers raise ArgumentNullException.
        void AddCommandBuffer(Rendering::CameraEvent evt, Ref<Rendering::CommandBuffer> buffer);
        void RemoveCommandBuffer(Rendering::CameraEvent evt, Ref<Rendering::CommandBuffer> buffer);
        void RemoveCommandBuffers(Rendering::CameraEvent evt);
        void RemoveAllCommandBuffers();
        int32_t get_commandBufferCount();
        // What a render pipeline culls this camera with; false (the parameters untouched) for a
        // camera that cannot render. stereoAware: the combined eyes' matrices for a stereo camera.
        bool TryGetCullingParameters(Rendering::ScriptableCullingParameters& cullingParameters);
        bool TryGetCullingParameters(bool stereoAware, Rendering::ScriptableCullingParameters& cullingParameters);
        // The enabled cameras from index 0 (screen cameras, then those with a target
        // texture, each by depth); the array must hold allCamerasCount of them.
        static int32_t GetAllCameras(Ref<xk::Array<Ref<Camera>>> cameras);

        // Called by the engine around each camera's culling and rendering.
        static void FireOnPreCull(Ref<Camera> cam);
        static void FireOnPreRender(Ref<Camera> cam);
        static void FireOnPostRender(Ref<Camera> cam);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::Camera::MonoOrStereoscopicEye)
