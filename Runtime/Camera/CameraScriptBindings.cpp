/*
 * Exposes native cameras and culling groups to managed scripts as internal calls, and sends three
 * camera callbacks in the other direction. RegisterCameraInternalCalls binds native functions to
 * managed method names, so it has to run before scripts use those methods. A call on an instance
 * first turns the managed wrapper into a native reference through SelfCamera or SelfGroup, which
 * raise a managed exception when there is none, and then forwards to the engine object. Lasting
 * state sits in those engine objects and in the wrapper's cached pointer, not in this layer. Going
 * outward, SendCameraScriptCallback finds the managed method for an event and invokes it with the
 * camera's wrapper.
 */
#include "Runtime/Camera/CameraScriptBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferModule.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace
{
    // Resolves the wrapper anew on every call, so no binding holds a camera pointer between calls.
    // A null result covers both a wrapper without a native object and one whose object is not a
    // Camera.
    Camera& SelfCamera(ScriptingObjectPtr self)
    {
        Camera* camera = dynamic_kolvi_object_cast<Camera>(Scripting::GetEngineObjectFromWrapper(self));
        // The dereference below relies on this raise not returning.
        if (camera == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *camera;
    }

    // Takes the base Object, so it serves render textures as well as cameras. A null object
    // becomes a managed null instead of reaching the wrapper lookup.
    ScriptingObjectPtr CameraWrapperOf(Object* object)
    {
        return object != nullptr ? Scripting::GetManagedWrapperForObject(object) : nullptr;
    }

    float Camera_get_nearClipPlane(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetNear();
    }
    // The value is passed on as it came: this layer does no range check, here or in the other
    // float setters.
    void Camera_set_nearClipPlane(ScriptingObjectPtr self, float value)
    {
        SelfCamera(self).SetNear(value);
    }
    float Camera_get_farClipPlane(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetFar();
    }
    void Camera_set_farClipPlane(ScriptingObjectPtr self, float value)
    {
        SelfCamera(self).SetFar(value);
    }
    float Camera_get_fieldOfView(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetFieldOfView();
    }
    void Camera_set_fieldOfView(ScriptingObjectPtr self, float value)
    {
        SelfCamera(self).SetFieldOfView(value);
    }
    float Camera_get_orthographicSize(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetOrthographicSize();
    }
    void Camera_set_orthographicSize(ScriptingObjectPtr self, float value)
    {
        SelfCamera(self).SetOrthographicSize(value);
    }
    float Camera_get_depth(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetDepth();
    }
    float Camera_get_aspect(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetAspect();
    }
    void Camera_set_aspect(ScriptingObjectPtr self, float value)
    {
        SelfCamera(self).SetAspect(value);
    }
    // Managed code sees the mask as a signed int while the camera keeps it unsigned. Only the bit
    // pattern matters: a mask with all 32 bits set reads as -1 in a script.
    int32_t Camera_get_cullingMask(ScriptingObjectPtr self)
    {
        return int32_t(SelfCamera(self).GetCullingMask());
    }
    void Camera_set_cullingMask(ScriptingObjectPtr self, int32_t value)
    {
        // The cast back keeps the bits, so -1 from a script becomes 0xFFFFFFFF and a mask survives
        // a get followed by a set.
        SelfCamera(self).SetCullingMask(uint32_t(value));
    }
    int32_t Camera_get_eventMask(ScriptingObjectPtr self)
    {
        return int32_t(SelfCamera(self).GetEventMask());
    }
    // Structs cross the boundary by pointer in the _Injected functions: the caller supplies the
    // storage and the result is written into it. When SelfCamera raises, nothing is written.
    void Camera_get_backgroundColor_Injected(ScriptingObjectPtr self, ColorRGBAf* result)
    {
        *result = SelfCamera(self).GetBackgroundColor();
    }
    void Camera_set_backgroundColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        SelfCamera(self).SetBackgroundColor(*value);
    }
    // The native value crosses as a plain int, so its numbers have to agree with the enum on the
    // managed side.
    int32_t Camera_get_clearFlags(ScriptingObjectPtr self)
    {
        return int32_t(SelfCamera(self).GetClearFlags());
    }
    int32_t Camera_get_depthTextureMode(ScriptingObjectPtr self)
    {
        return int32_t(SelfCamera(self).GetDepthTextureMode());
    }
    void Camera_set_depthTextureMode(ScriptingObjectPtr self, int32_t mode)
    {
        SelfCamera(self).SetDepthTextureMode(uint32_t(mode));
    }
    void Camera_get_rect_Injected(ScriptingObjectPtr self, Rectf* result)
    {
        *result = SelfCamera(self).GetNormalizedViewportRect();
    }
    void Camera_set_rect_Injected(ScriptingObjectPtr self, const Rectf* value)
    {
        SelfCamera(self).SetNormalizedViewportRect(*value);
    }
    void Camera_get_pixelRect_Injected(ScriptingObjectPtr self, Rectf* result)
    {
        *result = SelfCamera(self).GetPixelRect();
    }
    void Camera_set_pixelRect_Injected(ScriptingObjectPtr self, const Rectf* value)
    {
        SelfCamera(self).SetPixelRect(*value);
    }
    // Returns managed null when the camera has no target texture, which mirrors what the setter
    // accepts.
    ScriptingObjectPtr Camera_get_targetTexture(ScriptingObjectPtr self)
    {
        return CameraWrapperOf(SelfCamera(self).GetTargetTexture());
    }
    // The texture is optional: null (or a destroyed texture) sends the camera to the screen.
    void Camera_set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        // Resolved before the texture is looked at, so a bad camera raises even when the texture
        // is null.
        Camera& camera = SelfCamera(self);
        // The cast also yields null for an object of another type, which then acts like no texture
        // at all.
        camera.SetTargetTexture(
            dynamic_kolvi_object_cast<RenderTexture>(Scripting::GetEngineObjectFromWrapper(texture)));
    }
    int32_t Camera_get_targetDisplay(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetTargetDisplay();
    }
    void Camera_get_worldToCameraMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* result)
    {
        *result = SelfCamera(self).GetWorldToCameraMatrix();
    }
    void Camera_get_projectionMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* result)
    {
        *result = SelfCamera(self).GetProjectionMatrix();
    }
    // The eye index goes to the camera unchecked. Input and output are separate pointers, and the
    // input is read before the result is stored.
    void Camera_WorldToScreenPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye,
                                            Vector3f* result)
    {
        *result = SelfCamera(self).WorldToScreenPoint(*position, eye);
    }
    void Camera_ScreenToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye,
                                            Vector3f* result)
    {
        *result = SelfCamera(self).ScreenToWorldPoint(*position, eye);
    }
    void Camera_ScreenToViewportPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result)
    {
        *result = SelfCamera(self).ScreenToViewportPoint(*position);
    }
    // Takes a two-component screen position, unlike the point conversions above, which take three
    // components.
    void Camera_ScreenPointToRay_Injected(ScriptingObjectPtr self, const Vector2f* position, int32_t eye, Ray* result)
    {
        *result = SelfCamera(self).ScreenPointToRay(*position, eye);
    }

    // Static on the managed side, so there is no self to resolve, and having no main camera gives
    // null instead of an exception.
    ScriptingObjectPtr Camera_get_main()
    {
        Camera* camera = FindMainCamera();
        return camera != nullptr ? CameraWrapperOf(camera) : nullptr;
    }
    // Booleans are returned as a 32-bit 1 or 0, which gives the result a fixed width whatever size
    // a C++ bool has.
    int32_t Camera_get_stereoEnabled(ScriptingObjectPtr self)
    {
        return SelfCamera(self).GetStereoEnabled() ? 1 : 0;
    }
    int32_t Camera_GetAllCamerasCount()
    {
        return GetRenderManager().GetCameraCount();
    }

    // The managed array is a temporary out-array: the engine's list is written from index 0
    // and later elements keep their values. Never more than the array holds, whatever the
    // caller checked before.
    int32_t Camera_GetAllCamerasImpl(ScriptingArrayPtr cameras)
    {
        // Has to come before the length is read below; an empty array is fine and simply gives 0.
        if (cameras == nullptr)
            Scripting::RaiseArgumentNullException("cam");
        // The list is gathered into a local vector first, so the engine's full count is known
        // before anything is written to the managed array.
        std::vector<Camera*> all;
        GetRenderManager().GetAllCameras(all);
        // The smaller of the two sizes wins. With 5 cameras and an array of 3, the first 3 are
        // written and 3 is returned; with 2 cameras and an array of 4, slots 0 and 1 are written
        // and slots 2 and 3 stay as they were.
        const int32_t count = std::min<int32_t>(int32_t(all.size()), ScriptingArrayLength(cameras));
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetRef(cameras, i, CameraWrapperOf(all[size_t(i)]));
        // Tells the caller how many leading elements are valid, since the rest of the array may
        // hold old values.
        return count;
    }

    // Renders this one camera on request, by one of two exclusive paths depending on whether a
    // scriptable pipeline is active.
    void Camera_Render(ScriptingObjectPtr self)
    {
        Camera& camera = SelfCamera(self);
        if (IsScriptableRenderPipelineActive())
        {
            // The context lives on the stack for this one request, and the pipeline gets a list
            // holding just this camera, so other cameras are not drawn by the call.
            ScriptableRenderContext context;
            ScriptableRenderContext::ExecuteScriptableRenderLoop(context, std::vector<Camera*>{&camera});
            return;
        }
        // Built-in path: the flag asks for the render target to be set, and the null and empty
        // arguments leave the optional inputs out.
        Camera::CustomRender(&camera, Camera::kRenderFlagSetRenderTarget, nullptr, std::string(), nullptr);
    }

    // Returns the camera's own success result as 1 or 0; a failed render is reported by value and
    // not by an exception raised here.
    int32_t Camera_RenderToCubemapImpl(ScriptingObjectPtr self, ScriptingObjectPtr texture, int32_t faceMask)
    {
        Camera& camera = SelfCamera(self);
        // Cast to the base Texture, so different kinds of texture can pass. If the cast fails, the
        // null goes on to RenderToCubemap, which decides the result.
        Texture* target = dynamic_kolvi_object_cast<Texture>(Marshalling::GetNativeObject(texture));
        return camera.RenderToCubemap(target, faceMask) ? 1 : 0;
    }

    // Declared apart from its definition because GCC does not accept this attribute placement on a
    // definition. It lets the compiler check arguments against the format: the format is parameter
    // 1 and the values start at parameter 2.
    [[noreturn]] void RaiseArgumentOutOfRange(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseArgumentOutOfRange(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        // The arguments travel as a va_list, so the message is formatted by the callee. Being
        // declared noreturn, this function must end in a raise; callers have no code to handle a
        // return.
        Scripting::RaiseSystemException("ArgumentOutOfRangeException", format, args);
    }

    // The native group behind a managed CullingGroup; a disposed one raises
    // ArgumentNullException ("_kolvi_self").
    CullingGroup& SelfGroup(ScriptingObjectPtr self)
    {
        // Lookup and raise are two steps: a failed lookup only fills the slot, and RaiseIfSet
        // turns it into a managed exception before the pointer is dereferenced.
        Marshalling::ExceptionSlot exception;
        void* group = Marshalling::GetPeerOrSetException(self, "_kolvi_self", exception);
        exception.RaiseIfSet();
        // The pointer comes back untyped, so this cast holds only as long as the wrapper's cached
        // pointer is one that CullingGroup_Init returned.
        return *static_cast<CullingGroup*>(group);
    }

    // The managed object is held weakly: a group nobody disposed goes when its wrapper is
    // collected (FinalizerFailure).
    void* CullingGroup_Init(ScriptingObjectPtr self)
    {
        CullingGroup* group = CullingGroup::Create();
        group->SetWrapper(self, false);
        return group;
    }
    // Destroys the group at once, on the calling thread, in contrast to the finalizer route below.
    void CullingGroup_DisposeInternal(ScriptingObjectPtr self)
    {
        CullingGroup::Destroy(&SelfGroup(self));
        // Leaves the wrapper without a group, so later calls, a second dispose among them, raise
        // in SelfGroup instead of reaching freed memory.
        ScriptingObjectSetCachedPtr(self, nullptr);
    }
    // Runs on the collector's finalizer thread: the group is destroyed on the main thread,
    // where the culls that read it run.
    void CullingGroup_FinalizerFailure(ScriptingObjectPtr self)
    {
        // Taken before the cached pointer is cleared, because afterwards the wrapper no longer
        // leads to the group.
        CullingGroup& group = SelfGroup(self);
        ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                    "This will likely result in a crash.");
        // Cleared before the group is handed over, so the wrapper cannot reach a group that is
        // already waiting to be destroyed.
        ScriptingObjectSetCachedPtr(self, nullptr);
        CullingGroupManager::Get().DestroyOnMainThread(&group);
    }
    // The group stores an instance ID, not a pointer, so the camera is looked up on each read. If
    // the ID leads to no object, the script gets null.
    ScriptingObjectPtr CullingGroup_get_targetCamera(ScriptingObjectPtr self)
    {
        return CameraWrapperOf(Object::IDToPointer(SelfGroup(self).GetTargetCamera()));
    }
    void CullingGroup_set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
    {
        CullingGroup& group = SelfGroup(self);
        Object* native = camera != nullptr ? Scripting::GetEngineObjectFromWrapper(camera) : nullptr;
        // ID 0 stands for no camera. It is stored both for a null argument and for a wrapper whose
        // native object is gone.
        group.SetTargetCamera(native != nullptr ? native->GetInstanceID() : 0);
    }
    // Replaces the sphere array. Each element is read as one Vector4f, so the managed element type
    // must have exactly that size and layout.
    void CullingGroup_SetBoundingSpheres(ScriptingObjectPtr self, ScriptingArrayPtr spheres)
    {
        CullingGroup& group = SelfGroup(self);
        const int32_t length = spheres != nullptr ? ScriptingArrayLength(spheres) : 0;
        // A null array and an empty one end up the same, as a null pointer with length 0; the
        // address of element 0 is taken only when that element exists.
        const Vector4f* first =
            length > 0 ? static_cast<const Vector4f*>(ScriptingArrayElementPtr(spheres, 0, int32_t(sizeof(Vector4f))))
                       : nullptr;
        group.SetBoundingSpheres(first, length, length);
    }
    // Changes how many spheres count without passing the array again. The group itself judges the
    // range, and a refusal becomes an ArgumentOutOfRangeException naming the count.
    void CullingGroup_SetBoundingSphereCount(ScriptingObjectPtr self, int32_t count)
    {
        if (SelfGroup(self).SetBoundingSphereCount(count) != kCullingGroupOK)
            RaiseArgumentOutOfRange("Sphere count %d is outside the bounding sphere array.", count);
    }
    void CullingGroup_SetBoundingDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
    {
        CullingGroup& group = SelfGroup(self);
        dynamic_array<float> values = Marshalling::ArrayView<float>(distances);
        // The limit is enforced by the group; this code only translates its refusal. Any result
        // other than OK gives the same message, so a new error code would need its own text here.
        if (group.SetBoundingDistances(values.data(), int(values.size())) != kCullingGroupOK)
            RaiseArgumentOutOfRange("Culling groups take at most 127 bounding distances, not %d.", int(values.size()));
    }
    // Switches the group to measuring from a fixed point.
    void CullingGroup_SetDistanceReferencePoint_InternalVector3_Injected(ScriptingObjectPtr self, const Vector3f* point)
    {
        CullingGroup& group = SelfGroup(self);
        // Drops any transform set earlier, so the group is not left with both a transform and a
        // point as its reference.
        group.SetReferenceTransform(nullptr);
        group.SetReferencePoint(*point);
    }
    // Switches to a transform as the reference. Null, or an object that is not a Transform,
    // removes the current one; the stored point is not touched here.
    void CullingGroup_SetDistanceReferencePoint_InternalTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
    {
        CullingGroup& group = SelfGroup(self);
        group.SetReferenceTransform(transform != nullptr ? dynamic_kolvi_object_cast<Transform>(
                                                               Scripting::GetEngineObjectFromWrapper(transform))
                                                         : nullptr);
    }
    // Shared guard for the per-sphere queries: it checks the index before GetState uses it. With 3
    // spheres, indices 0 to 2 pass, while -1 and 3 raise an IndexOutOfRangeException.
    const CullingGroup& GroupWithSphere(ScriptingObjectPtr self, int32_t index)
    {
        const CullingGroup& group = SelfGroup(self);
        if (index < 0 || index >= group.GetSphereCount())
            Scripting::RaiseManagedException(
                Scripting::CreateIndexOutOfRangeException("Sphere %d is not in the culling group.", index));
        return group;
    }
    int32_t CullingGroup_IsVisible(ScriptingObjectPtr self, int32_t index)
    {
        // A sphere's state packs the visibility flag and the distance band into one value; this
        // tests the flag and ignores the band.
        return (GroupWithSphere(self, index).GetState(index) & kCullingGroupVisible) != 0 ? 1 : 0;
    }
    int32_t CullingGroup_GetDistance(ScriptingObjectPtr self, int32_t index)
    {
        // Keeps only the band bits. The result is therefore a band index, not a length in world
        // units.
        return GroupWithSphere(self, index).GetState(index) & kCullingGroupBandMask;
    }

    // The Core table's slots, rebuilt with every loaded domain (null without a core module).
    ScriptingMethodPtr CameraCallbackMethod(CameraScriptCallback callback)
    {
        // Holds pointers to members, not the methods themselves, so the static table stays right
        // when a domain reload refills the slots. Its order must follow the CameraScriptCallback
        // values: 0 is pre-cull, 1 pre-render and 2 post-render.
        static ScriptingMethodPtr CoreScriptingClasses::*const kSlots[3] = {
            &CoreScriptingClasses::camera_FireOnPreCull, &CoreScriptingClasses::camera_FireOnPreRender,
            &CoreScriptingClasses::camera_FireOnPostRender};
        const int index = int(callback);
        // A value outside the table gives null, which SendCameraScriptCallback treats as nothing
        // to call.
        if (index < 0 || index > 2)
            return nullptr;
        // Reads the slot from the current table on every call, so a method from an unloaded domain
        // is not kept.
        return GetCoreScriptingClasses().*kSlots[index];
    }

    // Command buffers the camera runs at its events.
    void CheckCameraEvent(int32_t event)
    {
        // Valid events run from 0 to kCameraEventCount - 1. The value comes from a script as a
        // plain int, where an enum can hold any number, so both ends are tested.
        if (event < 0 || event >= kCameraEventCount)
            Scripting::RaiseArgumentException("invalid CameraEvent value \"%d\".", event);
    }
    void Camera_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, void* buffer)
    {
        Camera& camera = SelfCamera(self);
        // Checked before the buffer is resolved and before the camera's event list changes, so a
        // bad event leaves the list as it was.
        CheckCameraEvent(event);
        camera.GetRenderEvents().AddCommandBuffer(event, &ScriptCommandBuffer(buffer), 0xFFFFFFFFu);
    }
    void Camera_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, void* buffer)
    {
        Camera& camera = SelfCamera(self);
        CheckCameraEvent(event);
        camera.GetRenderEvents().RemoveCommandBuffer(event, &ScriptCommandBuffer(buffer));
    }
    void Camera_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
    {
        Camera& camera = SelfCamera(self);
        CheckCameraEvent(event);
        // Clears a single event; the function below clears all of them and so needs no event
        // check.
        camera.GetRenderEvents().RemoveCommandBuffers(event);
    }
    void Camera_RemoveAllCommandBuffers(ScriptingObjectPtr self)
    {
        SelfCamera(self).GetRenderEvents().RemoveAllCommandBuffers();
    }
    int32_t Camera_get_commandBufferCount(ScriptingObjectPtr self)
    {
        // A total for the camera, as no event is passed in.
        return int32_t(SelfCamera(self).GetRenderEvents().GetCommandBufferCount());
    }

} // namespace

// Calls the script method for one camera event. It does nothing when the method is not available
// or the camera has no wrapper, so native code can call it without checking for scripts first.
void SendCameraScriptCallback(Camera& camera, CameraScriptCallback callback)
{
    ScriptingMethodPtr method = CameraCallbackMethod(callback);
    if (method == nullptr)
        return;
    ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(&camera);
    if (wrapper == nullptr)
        return;
    // The invocation logs an exception, with the camera as the entry's object.
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(wrapper);
    // Stored as an ID, and set before Invoke so that it is in place if the call throws.
    invocation.objectInstanceIDContextForException = camera.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    // The exception is received in a local and not passed on, so the caller gets no sign that a
    // script callback failed.
    invocation.Invoke(&exception);
}

// Binds by name: each string must match the managed method exactly, and the compiler cannot check
// that. The function's parameters must match the managed declaration too. A new binding needs both
// its function above and a line here, and some managed names differ from the native ones, as with
// the Impl suffix on the command buffer calls.
void RegisterCameraInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Camera::AddCommandBufferImpl", &Camera_AddCommandBuffer);
    RegisterInternalCall("KolviEngine.Camera::RemoveCommandBufferImpl", &Camera_RemoveCommandBuffer);
    RegisterInternalCall("KolviEngine.Camera::RemoveCommandBuffersImpl", &Camera_RemoveCommandBuffers);
    RegisterInternalCall("KolviEngine.Camera::RemoveAllCommandBuffers", &Camera_RemoveAllCommandBuffers);
    RegisterInternalCall("KolviEngine.Camera::get_commandBufferCount", &Camera_get_commandBufferCount);
    RegisterInternalCall("KolviEngine.Camera::get_nearClipPlane", &Camera_get_nearClipPlane);
    RegisterInternalCall("KolviEngine.Camera::set_nearClipPlane", &Camera_set_nearClipPlane);
    RegisterInternalCall("KolviEngine.Camera::get_farClipPlane", &Camera_get_farClipPlane);
    RegisterInternalCall("KolviEngine.Camera::set_farClipPlane", &Camera_set_farClipPlane);
    RegisterInternalCall("KolviEngine.Camera::get_fieldOfView", &Camera_get_fieldOfView);
    RegisterInternalCall("KolviEngine.Camera::set_fieldOfView", &Camera_set_fieldOfView);
    RegisterInternalCall("KolviEngine.Camera::get_orthographicSize", &Camera_get_orthographicSize);
    RegisterInternalCall("KolviEngine.Camera::set_orthographicSize", &Camera_set_orthographicSize);
    RegisterInternalCall("KolviEngine.Camera::get_depth", &Camera_get_depth);
    RegisterInternalCall("KolviEngine.Camera::get_aspect", &Camera_get_aspect);
    RegisterInternalCall("KolviEngine.Camera::set_aspect", &Camera_set_aspect);
    RegisterInternalCall("KolviEngine.Camera::get_cullingMask", &Camera_get_cullingMask);
    RegisterInternalCall("KolviEngine.Camera::set_cullingMask", &Camera_set_cullingMask);
    RegisterInternalCall("KolviEngine.Camera::get_eventMask", &Camera_get_eventMask);
    RegisterInternalCall("KolviEngine.Camera::get_backgroundColor_Injected", &Camera_get_backgroundColor_Injected);
    RegisterInternalCall("KolviEngine.Camera::set_backgroundColor_Injected", &Camera_set_backgroundColor_Injected);
    RegisterInternalCall("KolviEngine.Camera::get_clearFlags", &Camera_get_clearFlags);
    RegisterInternalCall("KolviEngine.Camera::get_depthTextureMode", &Camera_get_depthTextureMode);
    RegisterInternalCall("KolviEngine.Camera::set_depthTextureMode", &Camera_set_depthTextureMode);
    RegisterInternalCall("KolviEngine.Camera::get_rect_Injected", &Camera_get_rect_Injected);
    RegisterInternalCall("KolviEngine.Camera::set_rect_Injected", &Camera_set_rect_Injected);
    RegisterInternalCall("KolviEngine.Camera::get_pixelRect_Injected", &Camera_get_pixelRect_Injected);
    RegisterInternalCall("KolviEngine.Camera::set_pixelRect_Injected", &Camera_set_pixelRect_Injected);
    RegisterInternalCall("KolviEngine.Camera::get_targetTexture", &Camera_get_targetTexture);
    RegisterInternalCall("KolviEngine.Camera::set_targetTexture", &Camera_set_targetTexture);
    RegisterInternalCall("KolviEngine.Camera::get_targetDisplay", &Camera_get_targetDisplay);
    RegisterInternalCall("KolviEngine.Camera::get_worldToCameraMatrix_Injected",
                         &Camera_get_worldToCameraMatrix_Injected);
    RegisterInternalCall("KolviEngine.Camera::get_projectionMatrix_Injected", &Camera_get_projectionMatrix_Injected);
    RegisterInternalCall("KolviEngine.Camera::WorldToScreenPoint_Injected", &Camera_WorldToScreenPoint_Injected);
    RegisterInternalCall("KolviEngine.Camera::ScreenToWorldPoint_Injected", &Camera_ScreenToWorldPoint_Injected);
    RegisterInternalCall("KolviEngine.Camera::ScreenToViewportPoint_Injected", &Camera_ScreenToViewportPoint_Injected);
    RegisterInternalCall("KolviEngine.Camera::ScreenPointToRay_Injected", &Camera_ScreenPointToRay_Injected);
    RegisterInternalCall("KolviEngine.Camera::get_main", &Camera_get_main);
    RegisterInternalCall("KolviEngine.Camera::get_stereoEnabled", &Camera_get_stereoEnabled);
    RegisterInternalCall("KolviEngine.Camera::GetAllCamerasCount", &Camera_GetAllCamerasCount);
    RegisterInternalCall("KolviEngine.Camera::GetAllCamerasImpl", &Camera_GetAllCamerasImpl);
    RegisterInternalCall("KolviEngine.Camera::Render", &Camera_Render);
    RegisterInternalCall("KolviEngine.Camera::RenderToCubemapImpl", &Camera_RenderToCubemapImpl);
    RegisterInternalCall("KolviEngine.CullingGroup::Init", &CullingGroup_Init);
    RegisterInternalCall("KolviEngine.CullingGroup::DisposeInternal", &CullingGroup_DisposeInternal);
    RegisterInternalCall("KolviEngine.CullingGroup::FinalizerFailure", &CullingGroup_FinalizerFailure);
    RegisterInternalCall("KolviEngine.CullingGroup::get_targetCamera", &CullingGroup_get_targetCamera);
    RegisterInternalCall("KolviEngine.CullingGroup::set_targetCamera", &CullingGroup_set_targetCamera);
    RegisterInternalCall("KolviEngine.CullingGroup::SetBoundingSpheres", &CullingGroup_SetBoundingSpheres);
    RegisterInternalCall("KolviEngine.CullingGroup::SetBoundingSphereCount", &CullingGroup_SetBoundingSphereCount);
    RegisterInternalCall("KolviEngine.CullingGroup::SetBoundingDistances", &CullingGroup_SetBoundingDistances);
    RegisterInternalCall("KolviEngine.CullingGroup::SetDistanceReferencePoint_InternalVector3_Injected",
                         &CullingGroup_SetDistanceReferencePoint_InternalVector3_Injected);
    RegisterInternalCall("KolviEngine.CullingGroup::SetDistanceReferencePoint_InternalTransform",
                         &CullingGroup_SetDistanceReferencePoint_InternalTransform);
    RegisterInternalCall("KolviEngine.CullingGroup::IsVisible", &CullingGroup_IsVisible);
    RegisterInternalCall("KolviEngine.CullingGroup::GetDistance", &CullingGroup_GetDistance);
}
