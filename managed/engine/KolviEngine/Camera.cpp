/*
 * Forwards camera properties, coordinate conversions, rendering and command-buffer requests to the
 * engine, and raises the static render callbacks. The registration block ties each XK_CALL name
 * used below to an engine entry and a C++ signature, so a name or signature has to be changed in
 * both places. Floats, ints and references cross directly, structs cross by pointer through the
 * _Injected entries, and bools cross as int32_t. Shorter overloads fill in a default and call a
 * fuller one. The methods here cache no camera state; what they share is the three static
 * callbacks.
 */
#include "KolviEngine/Camera.h"

#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::Camera;
using KolviEngine::Vector2;
using KolviEngine::Vector3;
using Eye = KolviEngine::Camera::MonoOrStereoscopicEye;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Camera::MonoOrStereoscopicEye, "KolviEngine.CoreModule.dll", "", "MonoOrStereoscopicEye", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::Camera)
    XK_ENUM_VALUE(Left) XK_ENUM_VALUE(Right) XK_ENUM_VALUE(Mono)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CameraCallback, "KolviEngine.CoreModule.dll", "", "CameraCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Camera)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Camera, "KolviEngine.CoreModule.dll", "KolviEngine", "Camera", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(onPreCull, xk::FA_Public)
    XK_STATIC_FIELD(onPreRender, xk::FA_Public)
    XK_STATIC_FIELD(onPostRender, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(get_nearClipPlane, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_nearClipPlane, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_farClipPlane, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_farClipPlane, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fieldOfView, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fieldOfView, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_orthographicSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_orthographicSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_depth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_aspect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_aspect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cullingMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cullingMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_eventMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_backgroundColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_backgroundColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_clearFlags, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_depthTextureMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_depthTextureMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pixelRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pixelRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_targetTexture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_targetTexture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_targetDisplay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_worldToCameraMatrix, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_projectionMatrix, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_main, Ref<KolviEngine::Camera>(), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stereoEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_allCamerasCount, int32_t(), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(WorldToScreenPoint, Vector3(Vector3, Eye), xk::MA_Public)
    XK_METHOD_SIG(WorldToScreenPoint, Vector3(Vector3), xk::MA_Public)
    XK_METHOD_SIG(ScreenToWorldPoint, Vector3(Vector3, Eye), xk::MA_Public)
    XK_METHOD_SIG(ScreenToWorldPoint, Vector3(Vector3), xk::MA_Public)
    XK_METHOD(ScreenToViewportPoint, xk::MA_Public)
    XK_METHOD_SIG(ScreenPointToRay, KolviEngine::Ray(Vector2, Eye), xk::MA_Public)
    XK_METHOD_SIG(ScreenPointToRay, KolviEngine::Ray(Vector3, Eye), xk::MA_Public)
    XK_METHOD_SIG(ScreenPointToRay, KolviEngine::Ray(Vector3), xk::MA_Public)
    XK_METHOD(Render, xk::MA_Public)
    XK_METHOD_SIG(RenderToCubemap, bool(Ref<KolviEngine::Cubemap>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(RenderToCubemap, bool(Ref<KolviEngine::Cubemap>), xk::MA_Public)
    XK_METHOD_SIG(RenderToCubemap, bool(Ref<KolviEngine::RenderTexture>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(RenderToCubemap, bool(Ref<KolviEngine::RenderTexture>), xk::MA_Public)
    XK_METHOD(AddCommandBuffer, xk::MA_Public)
    XK_METHOD(RemoveCommandBuffer, xk::MA_Public)
    XK_METHOD(RemoveCommandBuffers, xk::MA_Public)
    XK_METHOD(RemoveAllCommandBuffers, xk::MA_Public)
    XK_METHOD(get_commandBufferCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(TryGetCullingParameters, bool(KolviEngine::Rendering::ScriptableCullingParameters&), xk::MA_Public)
    XK_METHOD_SIG(TryGetCullingParameters, bool(bool, KolviEngine::Rendering::ScriptableCullingParameters&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetAllCameras, int32_t(Ref<xk::Array<Ref<KolviEngine::Camera>>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(FireOnPreCull, void(Ref<KolviEngine::Camera>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(FireOnPreRender, void(Ref<KolviEngine::Camera>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(FireOnPostRender, void(Ref<KolviEngine::Camera>), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_nearClipPlane, "KolviEngine.Camera::get_nearClipPlane()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_nearClipPlane, "KolviEngine.Camera::set_nearClipPlane(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_farClipPlane, "KolviEngine.Camera::get_farClipPlane()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_farClipPlane, "KolviEngine.Camera::set_farClipPlane(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_fieldOfView, "KolviEngine.Camera::get_fieldOfView()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_fieldOfView, "KolviEngine.Camera::set_fieldOfView(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_orthographicSize, "KolviEngine.Camera::get_orthographicSize()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_orthographicSize, "KolviEngine.Camera::set_orthographicSize(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_depth, "KolviEngine.Camera::get_depth()", float(Ref<Self>))
    XK_INTERNAL_CALL(get_aspect, "KolviEngine.Camera::get_aspect()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_aspect, "KolviEngine.Camera::set_aspect(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_cullingMask, "KolviEngine.Camera::get_cullingMask()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_cullingMask, "KolviEngine.Camera::set_cullingMask(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_eventMask, "KolviEngine.Camera::get_eventMask()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_backgroundColor_Injected, "KolviEngine.Camera::get_backgroundColor_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(set_backgroundColor_Injected, "KolviEngine.Camera::set_backgroundColor_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(get_clearFlags, "KolviEngine.Camera::get_clearFlags()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_depthTextureMode, "KolviEngine.Camera::get_depthTextureMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_depthTextureMode, "KolviEngine.Camera::set_depthTextureMode(KolviEngine.DepthTextureMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_rect_Injected, "KolviEngine.Camera::get_rect_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(set_rect_Injected, "KolviEngine.Camera::set_rect_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(get_pixelRect_Injected, "KolviEngine.Camera::get_pixelRect_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(set_pixelRect_Injected, "KolviEngine.Camera::set_pixelRect_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(get_targetTexture, "KolviEngine.Camera::get_targetTexture()", Ref<KolviEngine::RenderTexture>(Ref<Self>))
    XK_INTERNAL_CALL(set_targetTexture, "KolviEngine.Camera::set_targetTexture(KolviEngine.RenderTexture)", void(Ref<Self>, Ref<KolviEngine::RenderTexture>))
    XK_INTERNAL_CALL(get_targetDisplay, "KolviEngine.Camera::get_targetDisplay()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_worldToCameraMatrix_Injected, "KolviEngine.Camera::get_worldToCameraMatrix_Injected(KolviEngine.Matrix4x4&)", void(Ref<Self>, KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(get_projectionMatrix_Injected, "KolviEngine.Camera::get_projectionMatrix_Injected(KolviEngine.Matrix4x4&)", void(Ref<Self>, KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(WorldToScreenPoint_Injected, "KolviEngine.Camera::WorldToScreenPoint_Injected(KolviEngine.Vector3&,KolviEngine.Camera/MonoOrStereoscopicEye,KolviEngine.Vector3&)", void(Ref<Self>, Vector3*, int32_t, Vector3*))
    XK_INTERNAL_CALL(ScreenToWorldPoint_Injected, "KolviEngine.Camera::ScreenToWorldPoint_Injected(KolviEngine.Vector3&,KolviEngine.Camera/MonoOrStereoscopicEye,KolviEngine.Vector3&)", void(Ref<Self>, Vector3*, int32_t, Vector3*))
    XK_INTERNAL_CALL(ScreenToViewportPoint_Injected, "KolviEngine.Camera::ScreenToViewportPoint_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&)", void(Ref<Self>, Vector3*, Vector3*))
    XK_INTERNAL_CALL(ScreenPointToRay_Injected, "KolviEngine.Camera::ScreenPointToRay_Injected(KolviEngine.Vector2&,KolviEngine.Camera/MonoOrStereoscopicEye,KolviEngine.Ray&)", void(Ref<Self>, Vector2*, int32_t, KolviEngine::Ray*))
    XK_INTERNAL_CALL(get_main, "KolviEngine.Camera::get_main()", Ref<KolviEngine::Camera>())
    XK_INTERNAL_CALL(get_stereoEnabled, "KolviEngine.Camera::get_stereoEnabled()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetAllCamerasCount, "KolviEngine.Camera::GetAllCamerasCount()", int32_t())
    XK_INTERNAL_CALL(GetAllCamerasImpl, "KolviEngine.Camera::GetAllCamerasImpl(KolviEngine.Camera[])", int32_t(Ref<xk::Array<Ref<KolviEngine::Camera>>>))
    XK_INTERNAL_CALL(Render, "KolviEngine.Camera::Render()", void(Ref<Self>))
    XK_INTERNAL_CALL(RenderToCubemapImpl, "KolviEngine.Camera::RenderToCubemapImpl(KolviEngine.Texture,System.Int32)", int32_t(Ref<Self>, Ref<KolviEngine::Texture>, int32_t))
    XK_INTERNAL_CALL(AddCommandBufferImpl, "KolviEngine.Camera::AddCommandBufferImpl(KolviEngine.Rendering.CameraEvent,System.IntPtr)", void(Ref<Self>, int32_t, void*))
    XK_INTERNAL_CALL(RemoveCommandBufferImpl, "KolviEngine.Camera::RemoveCommandBufferImpl(KolviEngine.Rendering.CameraEvent,System.IntPtr)", void(Ref<Self>, int32_t, void*))
    XK_INTERNAL_CALL(RemoveCommandBuffersImpl, "KolviEngine.Camera::RemoveCommandBuffersImpl(KolviEngine.Rendering.CameraEvent)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(RemoveAllCommandBuffers, "KolviEngine.Camera::RemoveAllCommandBuffers()", void(Ref<Self>))
    XK_INTERNAL_CALL(GetCullingParameters_Internal, "KolviEngine.Camera::GetCullingParameters_Internal(System.Boolean,KolviEngine.Rendering.ScriptableCullingParameters&)", int32_t(Ref<Self>, int32_t, KolviEngine::Rendering::ScriptableCullingParameters*))
    XK_INTERNAL_CALL(get_commandBufferCount, "KolviEngine.Camera::get_commandBufferCount()", int32_t(Ref<Self>))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    using namespace xk::literals;

    // The value is read from the engine on each call and not kept in the managed object, so a loop
    // that needs it often can hold it in a local.
    float Camera::get_nearClipPlane()
    {
        return XK_CALL(get_nearClipPlane)(this);
    }
    // The value goes to the engine as given: no clamping and no comparison with the far plane
    // happens here.
    void Camera::set_nearClipPlane(float value)
    {
        XK_CALL(set_nearClipPlane)(this, value);
    }
    float Camera::get_farClipPlane()
    {
        return XK_CALL(get_farClipPlane)(this);
    }
    // The order of the two planes is not checked here either, and this method makes no call that
    // would move the near plane along.
    void Camera::set_farClipPlane(float value)
    {
        XK_CALL(set_farClipPlane)(this, value);
    }
    float Camera::get_fieldOfView()
    {
        return XK_CALL(get_fieldOfView)(this);
    }
    // No unit conversion is applied in either direction, so this setter and its getter both speak
    // the engine's own unit.
    void Camera::set_fieldOfView(float value)
    {
        XK_CALL(set_fieldOfView)(this, value);
    }
    float Camera::get_orthographicSize()
    {
        return XK_CALL(get_orthographicSize)(this);
    }
    // The projection mode is not consulted; the size is handed over whether or not the camera is
    // orthographic.
    void Camera::set_orthographicSize(float value)
    {
        XK_CALL(set_orthographicSize)(this, value);
    }
    float Camera::get_depth()
    {
        return XK_CALL(get_depth)(this);
    }
    float Camera::get_aspect()
    {
        return XK_CALL(get_aspect)(this);
    }
    void Camera::set_aspect(float value)
    {
        XK_CALL(set_aspect)(this, value);
    }
    int32_t Camera::get_cullingMask()
    {
        return XK_CALL(get_cullingMask)(this);
    }
    // All 32 bits are usable although the type is signed: -1 has every bit set, 0 has none, and 1
    // << 3 (8) has bit 3 alone.
    void Camera::set_cullingMask(int32_t value)
    {
        XK_CALL(set_cullingMask)(this, value);
    }
    // Independent of cullingMask on this side: the two masks are read through their own engine
    // entries.
    int32_t Camera::get_eventMask()
    {
        return XK_CALL(get_eventMask)(this);
    }
    Color Camera::get_backgroundColor()
    {
        // The engine writes the colour through a pointer, so it needs a local that lives through
        // the call; the local is then returned by value.
        Color color;
        XK_CALL(get_backgroundColor_Injected)(this, &color);
        return color;
    }
    void Camera::set_backgroundColor(Color value)
    {
        // The address is that of this method's own by-value copy, so the caller's colour cannot be
        // changed, and the pointer is valid only until this method returns.
        XK_CALL(set_backgroundColor_Injected)(this, &value);
    }
    // Returned as the raw integer; code that wants an enum has to cast it itself.
    int32_t Camera::get_clearFlags()
    {
        return XK_CALL(get_clearFlags)(this);
    }
    int32_t Camera::get_depthTextureMode()
    {
        return XK_CALL(get_depthTextureMode)(this);
    }
    // The engine entry is registered with the managed enum DepthTextureMode, while the C++ side
    // passes its int32_t value. The value is passed whole, so to add a bit a caller first combines
    // it with get_depthTextureMode: 1 | 2 passes 3.
    void Camera::set_depthTextureMode(int32_t value)
    {
        XK_CALL(set_depthTextureMode)(this, value);
    }
    Rect Camera::get_rect()
    {
        Rect rect;
        XK_CALL(get_rect_Injected)(this, &rect);
        return rect;
    }
    void Camera::set_rect(Rect value)
    {
        XK_CALL(set_rect_Injected)(this, &value);
    }
    // Fetched through its own engine entry instead of being computed from rect, so this class
    // needs no screen or target size.
    Rect Camera::get_pixelRect()
    {
        Rect rect;
        XK_CALL(get_pixelRect_Injected)(this, &rect);
        return rect;
    }
    // Not translated into a call to set_rect; the engine receives the pixel rectangle through a
    // separate entry.
    void Camera::set_pixelRect(Rect value)
    {
        XK_CALL(set_pixelRect_Injected)(this, &value);
    }
    Ref<RenderTexture> Camera::get_targetTexture()
    {
        return XK_CALL(get_targetTexture)(this);
    }
    // A null reference is not rejected here but passed on to the engine.
    void Camera::set_targetTexture(Ref<RenderTexture> value)
    {
        XK_CALL(set_targetTexture)(this, value);
    }
    int32_t Camera::get_targetDisplay()
    {
        return XK_CALL(get_targetDisplay)(this);
    }
    // The matrix is written into a local and copied out, so changing the returned value has no
    // effect on the camera.
    Matrix4x4 Camera::get_worldToCameraMatrix()
    {
        Matrix4x4 matrix;
        XK_CALL(get_worldToCameraMatrix_Injected)(this, &matrix);
        return matrix;
    }
    // Also a copy: one held by the caller does not follow later changes to the clip planes or the
    // field of view.
    Matrix4x4 Camera::get_projectionMatrix()
    {
        Matrix4x4 matrix;
        XK_CALL(get_projectionMatrix_Injected)(this, &matrix);
        return matrix;
    }
    // Static, so no camera is passed; each call asks the engine again rather than keeping the
    // reference in a static field.
    Ref<Camera> Camera::get_main()
    {
        return XK_CALL(get_main)();
    }
    bool Camera::get_stereoEnabled()
    {
        // The engine answers with an int32_t; comparing with 0 makes any nonzero answer true, so 1
        // and 4 would both count as enabled.
        return XK_CALL(get_stereoEnabled)(this) != 0;
    }
    // The property and its engine entry are spelled differently: the entry is GetAllCamerasCount.
    // GetAllCameras relies on this count for its size check.
    int32_t Camera::get_allCamerasCount()
    {
        return XK_CALL(GetAllCamerasCount)();
    }

    Vector3 Camera::WorldToScreenPoint(Vector3 position, MonoOrStereoscopicEye eye)
    {
        // The result has its own variable, so the engine can write its answer without overwriting
        // the input it reads from position.
        Vector3 result;
        // The enum is cast because the registered signature takes an int32_t for the eye.
        XK_CALL(WorldToScreenPoint_Injected)(this, &position, int32_t(eye), &result);
        return result;
    }
    // Without an eye argument the conversion is made for Mono by way of the fuller overload, so
    // both take the same path into the engine.
    Vector3 Camera::WorldToScreenPoint(Vector3 position)
    {
        return WorldToScreenPoint(position, MonoOrStereoscopicEye::Mono);
    }
    // All three components of position go to the engine, unlike in ScreenPointToRay, which drops
    // z.
    Vector3 Camera::ScreenToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye)
    {
        Vector3 result;
        XK_CALL(ScreenToWorldPoint_Injected)(this, &position, int32_t(eye), &result);
        return result;
    }
    Vector3 Camera::ScreenToWorldPoint(Vector3 position)
    {
        return ScreenToWorldPoint(position, MonoOrStereoscopicEye::Mono);
    }
    // There is no eye argument: the engine entry for this conversion takes only the two vectors.
    Vector3 Camera::ScreenToViewportPoint(Vector3 position)
    {
        Vector3 result;
        XK_CALL(ScreenToViewportPoint_Injected)(this, &position, &result);
        return result;
    }
    // The overload that reaches the engine; the Vector3 ones end here. Its entry takes a Vector2,
    // so a ray is asked for without any depth.
    Ray Camera::ScreenPointToRay(Vector2 position, MonoOrStereoscopicEye eye)
    {
        Ray ray;
        XK_CALL(ScreenPointToRay_Injected)(this, &position, int32_t(eye), &ray);
        return ray;
    }
    Ray Camera::ScreenPointToRay(Vector3 position, MonoOrStereoscopicEye eye)
    {
        // z is dropped: (100, 50, 7) and (100, 50, 0) both become (100, 50) and ask for the same
        // ray.
        return ScreenPointToRay(Vector2(position.x, position.y), eye);
    }
    Ray Camera::ScreenPointToRay(Vector3 position)
    {
        // position is a Vector3, so this picks the Vector3 overload, which strips z and then calls
        // the Vector2 one.
        return ScreenPointToRay(position, MonoOrStereoscopicEye::Mono);
    }
    void Camera::Render()
    {
        XK_CALL(Render)(this);
    }
    bool Camera::RenderToCubemap(Ref<Cubemap> cubemap, int32_t faceMask)
    {
        // The Cubemap is passed as a Texture, because this one entry serves both cubemaps and
        // render textures. A zero answer becomes false.
        return XK_CALL(RenderToCubemapImpl)(this, cubemap, faceMask) != 0;
    }
    bool Camera::RenderToCubemap(Ref<Cubemap> cubemap)
    {
        // 63 is binary 111111: six set bits in the face mask, as many as a cube has faces.
        return RenderToCubemap(cubemap, 63);
    }
    bool Camera::RenderToCubemap(Ref<RenderTexture> cubemap, int32_t faceMask)
    {
        // The engine entry would accept any Texture reference; the two typed overloads are what
        // limits callers to a Cubemap or a RenderTexture.
        return XK_CALL(RenderToCubemapImpl)(this, cubemap, faceMask) != 0;
    }
    bool Camera::RenderToCubemap(Ref<RenderTexture> cubemap)
    {
        // The same full mask as in the Cubemap shortcut; the two defaults need to stay alike for
        // both texture kinds to behave the same.
        return RenderToCubemap(cubemap, 63);
    }

    namespace
    {
        // Shared by adding and removing, so both reject an unusable buffer in the same way. It
        // runs while the call's arguments are evaluated, so a throw here means the engine is not
        // entered.
        void* CommandBufferPointer(const Ref<Rendering::CommandBuffer>& buffer)
        {
            // A missing buffer is reported as a bad argument. This test has to come first because
            // the next one reads a field of buffer.
            if (!buffer.raw())
                xk::Throw(xk::New<System::ArgumentNullException>(u"buffer"_s));
            // The managed object exists but has no native pointer, and without this test the
            // engine would be handed null.
            if (buffer->m_Ptr == nullptr)
                xk::Throw(xk::New<System::NullReferenceException>());
            return buffer->m_Ptr;
        }
    } // namespace

    // The engine receives the raw m_Ptr and not the managed reference, so nothing in this method
    // keeps the buffer object alive afterwards.
    void Camera::AddCommandBuffer(Rendering::CameraEvent evt, Ref<Rendering::CommandBuffer> buffer)
    {
        XK_CALL(AddCommandBufferImpl)(this, int32_t(evt), CommandBufferPointer(buffer));
    }
    void Camera::RemoveCommandBuffer(Rendering::CameraEvent evt, Ref<Rendering::CommandBuffer> buffer)
    {
        // Sends the same pair as AddCommandBuffer, event value and native pointer, so the buffer
        // must still have a non-null m_Ptr when it is removed.
        XK_CALL(RemoveCommandBufferImpl)(this, int32_t(evt), CommandBufferPointer(buffer));
    }
    // Takes no buffer, so no pointer check applies and the caller need not still hold the buffers
    // it added.
    void Camera::RemoveCommandBuffers(Rendering::CameraEvent evt)
    {
        XK_CALL(RemoveCommandBuffersImpl)(this, int32_t(evt));
    }
    void Camera::RemoveAllCommandBuffers()
    {
        XK_CALL(RemoveAllCommandBuffers)(this);
    }
    int32_t Camera::get_commandBufferCount()
    {
        return XK_CALL(get_commandBufferCount)(this);
    }

    bool Camera::TryGetCullingParameters(Rendering::ScriptableCullingParameters & cullingParameters)
    {
        // The leading false selects the two-argument overload, so this does not call itself.
        return TryGetCullingParameters(false, cullingParameters);
    }

    // The engine is given the address of the caller's struct. Nothing here resets it first, so its
    // content should be relied on only when the result is true.
    bool Camera::TryGetCullingParameters(bool stereoAware, Rendering::ScriptableCullingParameters& cullingParameters)
    {
        // The flag is turned into 1 or 0 for the int32_t parameter, and the int32_t answer back
        // into a bool.
        return XK_CALL(GetCullingParameters_Internal)(this, stereoAware ? 1 : 0, &cullingParameters) != 0;
    }

    // The array belongs to the caller and is not replaced or resized here, so one array can be
    // reused for many calls.
    int32_t Camera::GetAllCameras(Ref<xk::Array<Ref<Camera>>> cameras)
    {
        // Tested before the length is read, since that needs an array object.
        if (!cameras.raw())
            xk::Throw(xk::New<System::NullReferenceException>());
        // An array longer than needed is accepted: with 3 cameras, length 2 throws while 3 and 5
        // pass.
        if (cameras->get_Length() < get_allCamerasCount())
            xk::Throw(xk::New<System::ArgumentException>(
                u"Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                u"Camera.allCamerasCount to get the needed size."_s));
        // Reached only with a non-null array that has at least as many slots as the count just
        // read; the engine's result is returned unchanged.
        return XK_CALL(GetAllCamerasImpl)(cameras);
    }

    void Camera::FireOnPreCull(Ref<Camera> cam)
    {
        // The static is copied to a local so that the test and the call use the same delegate,
        // even if onPreCull is changed in between or by a handler while it runs.
        if (Ref<CameraCallback> handler = onPreCull; handler.raw())
            handler->Invoke(cam);
    }
    void Camera::FireOnPreRender(Ref<Camera> cam)
    {
        // With no handler set the reference is null and the call does nothing.
        if (Ref<CameraCallback> handler = onPreRender; handler.raw())
            handler->Invoke(cam);
    }
    void Camera::FireOnPostRender(Ref<Camera> cam)
    {
        // cam is handed on as received, without a null test, so handlers see exactly what the
        // caller of this method passed.
        if (Ref<CameraCallback> handler = onPostRender; handler.raw())
            handler->Invoke(cam);
    }
} // namespace KolviEngine
