// The XR display as the engine's VR device: while a display subsystem is initialised it
// answers part of IVRDevice through the device shim, from the frame description its
// plug-in filled in, its texture manager and the process-wide scales. Whatever it does not
// answer keeps forwarding to the device registered before it.

#include "Modules/XR/Stats/XRStats.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

namespace XRDisplayAsVRDevice
{
    // The eye being rendered, -1 between eyes.
    int g_CurrentEye = -1;

    // The pointer is the one given as self when the operations were installed. The cast is
    // unchecked, so it must have started as an XRDisplaySubsystem pointer, which
    // InstallVRDeviceOperations ensures by passing this.
    XRDisplaySubsystem& Display(void* userData)
    {
        return *static_cast<XRDisplaySubsystem*>(userData);
    }

    // An eye names a render pass and one of its render params: with some pass carrying both
    // eyes, eyes 0 and 1 are pass 0's params; otherwise eye k is pass k's first params.
    struct SelectedEye
    {
        // Both pointers are set together or stay null together, so testing one is enough. They
        // point into the display's read frame and own nothing, so use them at once rather than
        // keep them past that frame.
        const XRRenderPass* pass = nullptr;
        const XRRenderParams* params = nullptr;
    };

    // Example with two passes and no shared params: eye 1 yields pass 1 and its params 0. With
    // shared params it yields pass 0 and its params 1, so both eyes then report the same pass and
    // the same texture.
    SelectedEye SelectEye(const XRDisplaySubsystem& display, int eye)
    {
        const XRFrameDescription& frame = display.GetReadFrame().description;
        SelectedEye selected;
        if ((display.GetFrameLayout() & kXRFrameLayoutMultipleParams) != 0 && (eye == 0 || eye == 1))
        {
            // An eye past the params that pass 0 holds selects nothing. It does not fall through
            // to the branch below, because that branch belongs to the outer condition: with one
            // params record, eye 1 comes back empty rather than as pass 1.
            if (eye < frame.renderPasses[0].renderParamsCount)
            {
                selected.pass = &frame.renderPasses[0];
                selected.params = &frame.renderPasses[0].renderParams[eye];
            }
        }
        else if (eye >= 0 && eye < kXRMaxRenderPasses && eye < frame.renderPassCount)
        {
            // The eye was tested against both the array's size and the count the plug-in wrote, so
            // a count larger than the array cannot lead past its end.
            selected.pass = &frame.renderPasses[eye];
            selected.params = &frame.renderPasses[eye].renderParams[0];
        }
        return selected;
    }

    // Callers must expect null, both for an eye the frame does not describe and for a pass without
    // a texture.
    RenderTexture* EyeTexture(const XRDisplaySubsystem& display, int eye)
    {
        const SelectedEye selected = SelectEye(display, eye);
        // Ids are signed and start at 1. Testing the sign before the cast keeps -1 from turning
        // into the huge unsigned id 4294967295.
        if (selected.pass == nullptr || selected.pass->textureId <= 0)
            return nullptr;
        return display.GetTextureManager().GetRenderTexture(uint32_t(selected.pass->textureId));
    }

    // A viewport of no width or height counts as the whole texture.
    Rectf EyeViewport(const XRRenderParams* params)
    {
        // The four floats are x, y, width and height, in fractions of the texture. Missing params
        // and negative sizes take the same way out as a zero size, so callers can pass a
        // selection's params without testing them first.
        if (params == nullptr || params->viewport[2] <= 1e-5f || params->viewport[3] <= 1e-5f)
            return Rectf(0, 0, 1, 1);
        return Rectf(params->viewport[0], params->viewport[1], params->viewport[2], params->viewport[3]);
    }

    // The small tolerance lets a viewport that went through float arithmetic, such as a width of
    // 0.9999999, still count as full.
    bool IsFullViewport(const Rectf& r)
    {
        return std::fabs(r.x) <= 1e-6f && std::fabs(r.y) <= 1e-6f && std::fabs(r.width - 1.0f) <= 1e-6f &&
               std::fabs(r.height - 1.0f) <= 1e-6f;
    }

    // The type tells which of the record's two payloads is meaningful, and only that one is
    // copied. The type has to travel with it so that ProjectionToMatrix reads the same one.
    XRProjection ToProjection(const XRProjectionRecord& record)
    {
        XRProjection projection;
        projection.type = record.type;
        if (record.type == XRProjection::kMatrix)
            std::memcpy(projection.matrix.m_Data, record.matrix, sizeof(record.matrix));
        else
            std::memcpy(projection.halfAngles, record.halfAngles, sizeof(record.halfAngles));
        return projection;
    }

    // For example (0, 0, 0, 2) has a squared length of 4 and comes back as (0, 0, 0, 1). A
    // quaternion of no length, such as the rotation of a zeroed record, would divide by zero and
    // becomes the identity instead.
    Quaternionf NormalizedOrIdentity(const Quaternionf& q)
    {
        const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (squared <= 1e-30f)
            return Quaternionf::identity();
        const float length = std::sqrt(squared);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }

    struct Pose
    {
        Vector3f position;
        Quaternionf rotation;
    };

    // A pose of the plug-in's centre-eye space carried into tracking space by the centre-eye
    // node, unless the plug-in speaks the older interface whose poses are in tracking space.
    Pose TrackingSpacePose(const XRDisplaySubsystem& display, const float position[3], const float rotation[4])
    {
        Pose pose{Vector3f(position[0], position[1], position[2]),
                  Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3])};
        // On this path the rotation is handed back exactly as the plug-in wrote it, without being
        // normalised.
        if (display.legacyPoseSpace)
            return pose;
        float c[3];
        float q[4];
        XRInputTrackingFacade::Get().GetLocalPosition(int32_t(XRNode::kCenterEye), c);
        XRInputTrackingFacade::Get().GetLocalRotation(int32_t(XRNode::kCenterEye), q);
        const Quaternionf centre(q[0], q[1], q[2], q[3]);
        // The eye's offset is turned by the head before the head's position is added. With the
        // centre eye at (0, 1.6, 0) and no turn, an eye at (0.03, 0, 0) lands at (0.03, 1.6, 0);
        // with the head turned, the offset swings round with it.
        pose.position = Vector3f(c[0], c[1], c[2]) + RotateVectorByQuat(centre, pose.position);
        // The order of the product matters: the plug-in's rotation applies first, within the
        // head's frame, and the head's own rotation follows.
        pose.rotation = NormalizedOrIdentity(centre * pose.rotation);
        return pose;
    }

} // namespace XRDisplayAsVRDevice

// The pose is in the space of the camera's parent (tracking space); eye space looks down -z.
Matrix4x4f ViewMatrixFromPose(const Vector3f& position, const Quaternionf& rotation, Camera& camera)
{
    // A camera without a game object, a transform or a parent keeps these values, which means
    // tracking space is then taken as world space.
    Vector3f worldPosition = position;
    Quaternionf worldRotation = rotation;
    if (Transform* transform =
            camera.GetGameObjectPtr() != nullptr ? camera.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr)
        if (Transform* parent = transform->GetParent())
        {
            // The position goes through the parent's whole matrix, scale included, while the
            // rotation takes only the parent's rotation. A parent scaled by 2 therefore doubles
            // the distance between the eyes (0.06 becomes 0.12) without distorting the view's
            // axes.
            worldPosition = parent->GetLocalToWorldMatrix().MultiplyPoint3(position);
            worldRotation = XRDisplayAsVRDevice::NormalizedOrIdentity(parent->GetRotation() * rotation);
        }
    Matrix4x4f view;
    // This is the inverse of translation and rotation alone, so it takes world points into the
    // eye's frame, still with +z ahead. Scale is left out and the view matrix stays rigid.
    view.SetTRInverse(worldPosition, worldRotation);
    // Negating the third row flips the z axis of the result: a point 5 units ahead of the eye has
    // z = 5 before this loop and z = -5 after it.
    for (int column = 0; column < 4; ++column)
        view.Get(2, column) = -view.Get(2, column);
    return view;
}

namespace XRDisplayAsVRDevice
{
    // Eye views and culling views both come through here, so they share one chain of spaces:
    // plug-in pose, tracking space, then world through the camera's parent. Without a camera there
    // is no parent to go through and the result is the identity.
    Matrix4x4f EyeViewMatrix(const XRDisplaySubsystem& display, Camera* camera, const float position[3],
                             const float rotation[4])
    {
        const Pose pose = TrackingSpacePose(display, position, rotation);
        return camera != nullptr ? ViewMatrixFromPose(pose.position, pose.rotation, *camera) : Matrix4x4f::identity;
    }

    // ---- Identity and state ----
    std::string GetVRDeviceName(void* userData)
    {
        // A display without a descriptor answers with an empty name.
        const XRSubsystemDescriptor* descriptor = Display(userData).descriptor;
        return descriptor != nullptr ? std::string(descriptor->id.c_str()) : std::string();
    }
    // This follows the running state, while GetEnabled is answered by AnswerTrue. A display that
    // is initialised but stopped is therefore enabled and not active.
    bool GetActive(void* userData)
    {
        return Display(userData).IsRunning();
    }
    // Shared by the operations whose answer is fixed for a display: GetEnabled,
    // OverridesFramePacing and IsDisplaySubsystem.
    bool AnswerTrue(void*)
    {
        return true;
    }
    // The capability asked for is ignored. It is a separate function from AnswerTrue because the
    // operation passes an extra argument.
    bool IsCapabilitySupported(void*, int)
    {
        return true;
    }
    // Null is a real answer here: because the operation is installed, the question does not go on
    // to the wrapped device, whose handle would not belong to this display.
    void* GetNativeHandle(void*)
    {
        return nullptr;
    }
    bool SuppressMainScreenPresent(void* userData)
    {
        // Bit 0 of the frame's capability flags decides, so the plug-in can change the answer from
        // frame to frame.
        return (Display(userData).GetReadFrame().caps.flags & 1u) != 0;
    }

    // ---- Eye textures ----
    bool RendersToEyeTextures(void* userData)
    {
        // True only once the read frame gives eye 0 a texture that the manager can resolve, so a
        // display may be active and still answer false here.
        return EyeTexture(Display(userData), 0) != nullptr;
    }
    // Installed for both GetEyeTexture and GetEyeTextureAt. When one pass carries both eyes, eyes
    // 0 and 1 get the same texture, and a caller tells them apart by slice or viewport.
    RenderTexture* GetEyeTexture(void* userData, int eye)
    {
        return EyeTexture(Display(userData), eye);
    }
    // The size queries have no eye argument and read eye 0's texture. They give its full size, not
    // the part its viewport covers, so a double-wide texture counts both halves.
    int GetEyeTextureWidth(void* userData)
    {
        const RenderTexture* texture = EyeTexture(Display(userData), 0);
        return texture != nullptr ? texture->GetRenderTextureDesc().width : 0;
    }
    int GetEyeTextureHeight(void* userData)
    {
        const RenderTexture* texture = EyeTexture(Display(userData), 0);
        return texture != nullptr ? texture->GetRenderTextureDesc().height : 0;
    }
    float GetEyeTextureAspect(void* userData)
    {
        const RenderTexture* texture = EyeTexture(Display(userData), 0);
        // A height of zero is caught here because the division below would give infinity or NaN. A
        // 2000 by 1000 texture gives 2.0.
        if (texture == nullptr || texture->GetRenderTextureDesc().height == 0)
            return 0.0f;
        return float(texture->GetRenderTextureDesc().width) / float(texture->GetRenderTextureDesc().height);
    }
    int GetEyeTextureDimension(void* userData)
    {
        const RenderTexture* texture = EyeTexture(Display(userData), 0);
        return texture != nullptr ? int(texture->GetDimension()) : 0;
    }
    // The eye is ignored: eye 0's texture answers for every eye.
    int GetEyeTextureDimensionFor(void* userData, int)
    {
        return GetEyeTextureDimension(userData);
    }
    RenderTextureDesc GetEyeTextureDesc(void* userData)
    {
        const RenderTexture* texture = EyeTexture(Display(userData), 0);
        return texture != nullptr ? texture->GetRenderTextureDesc() : RenderTextureDesc();
    }
    bool EyeTextureHasDepth(void* userData)
    {
        const XRDisplaySubsystem& display = Display(userData);
        // The id is read straight from pass 0 instead of through SelectEye, so the answer does not
        // depend on how many params the pass holds. Ids of 0 or less mean no texture, and so no
        // depth.
        const int32_t id = display.GetReadFrame().description.renderPasses[0].textureId;
        return id > 0 && display.GetTextureManager().HasDepth(uint32_t(id));
    }

    // ---- Stereo configuration ----
    bool CanUseSinglePass(void* userData)
    {
        const XRDisplayFrameRecord& frame = Display(userData).GetReadFrame();
        const XRFrameDescription& d = frame.description;
        // Single pass needs both eyes to be culled together: either there is one pass, or passes 0
        // and 1 name the same culling pass. Indices 0 and 0 allow it, 0 and 1 do not. Bit 0 of
        // disableSinglePass overrules both cases.
        return (frame.caps.disableSinglePass & 1) == 0 &&
               (d.renderPassCount == 1 || d.renderPasses[0].cullingPassIndex == d.renderPasses[1].cullingPassIndex);
    }
    // This is the exact opposite of the culling half of CanUseSinglePass and leaves out the
    // disable bit. Keep the two in step. When the plug-in disables single pass but shares one
    // culling pass, both functions answer false: the eyes are drawn apart yet culled once.
    bool NeedsPerEyeCulling(void* userData)
    {
        const XRFrameDescription& d = Display(userData).GetReadFrame().description;
        return d.renderPassCount != 1 && d.renderPasses[0].cullingPassIndex != d.renderPasses[1].cullingPassIndex;
    }
    int GetStereoRenderingPath(void* userData, const Camera*)
    {
        const uint32_t layout = Display(userData).GetFrameLayout();
        // The shared-params bit is tested first because array slices alone are not enough: an
        // array texture whose eyes come as separate passes is still rendered in several passes.
        // With shared params, slices select instancing and a plain texture selects single pass.
        if ((layout & kXRFrameLayoutMultipleParams) == 0)
            return kStereoRenderingMultiPass;
        return (layout & kXRFrameLayoutArraySlices) != 0 ? kStereoRenderingInstancing : kStereoRenderingSinglePass;
    }

    // ---- Eye rendering ----
    void BeginEyeRendering(void* userData, Camera* camera, int eye)
    {
        // From here until EndEyeRendering this global is what IsRenderingEye, IsEyeViewportFull
        // and GetXRDisplayCurrentEye report, so the two calls must come in pairs.
        g_CurrentEye = eye;
        // The stereo index goes to the graphics device only if one exists; the rest of the call
        // works without it.
        if (HasGfxDevice())
            SetStereoActiveEyeIndex(GetGfxDevice(), eye);
        // Only a partial viewport is written to the camera. When the eye covers its whole texture,
        // the camera keeps the viewport rect it already has.
        const Rectf viewport = EyeViewport(SelectEye(Display(userData), eye).params);
        if (camera != nullptr && !IsFullViewport(viewport))
            camera->SetNormalizedViewportRect(viewport);
    }
    // Only the eye marker is cleared; the viewport rect that BeginEyeRendering may have given the
    // camera stays as it is.
    void EndEyeRendering(void*)
    {
        g_CurrentEye = -1;
    }
    bool IsRenderingEye(void*)
    {
        return g_CurrentEye >= 0;
    }
    // Between eyes there is no viewport to judge, so the answer is false, not the default full
    // rect that EyeViewport gives for a missing eye.
    bool IsEyeViewportFull(void* userData)
    {
        if (g_CurrentEye < 0)
            return false;
        return IsFullViewport(EyeViewport(SelectEye(Display(userData), g_CurrentEye).params));
    }
    // The call reports success for any eye, and an eye the frame does not describe gets the whole
    // texture, (0, 0, 1, 1).
    bool GetEyeViewportRect(void* userData, int eye, Rectf& rect)
    {
        rect = EyeViewport(SelectEye(Display(userData), eye).params);
        return true;
    }
    // Reads pass 0's first params directly, which is what eye 0 selects in either layout as long
    // as the frame describes it.
    Rectf GetMainEyeViewportRect(void* userData)
    {
        return EyeViewport(&Display(userData).GetReadFrame().description.renderPasses[0].renderParams[0]);
    }
    Matrix4x4f GetEyeViewMatrix(void* userData, Camera* camera, int eye)
    {
        const XRDisplaySubsystem& display = Display(userData);
        const SelectedEye selected = SelectEye(display, eye);
        // An eye the frame does not describe reads zeroed params, so the code below needs no
        // separate path. It is static because it is constant and shared between calls.
        static const XRRenderParams kNone = {};
        const XRRenderParams& params = selected.params != nullptr ? *selected.params : kNone;
        return EyeViewMatrix(display, camera, params.position, params.rotation);
    }
    Matrix4x4f GetEyeProjectionMatrix(void* userData, Camera* camera, int eye)
    {
        const SelectedEye selected = SelectEye(Display(userData), eye);
        static const XRRenderParams kNone = {};
        const XRRenderParams& params = selected.params != nullptr ? *selected.params : kNone;
        // The planes belong to the camera, not to the plug-in's record, so they are supplied when
        // the matrix is made. The fallback values apply only when there is no camera.
        const float nearPlane = camera != nullptr ? camera->GetNear() : 0.3f;
        const float farPlane = camera != nullptr ? camera->GetFar() : 1000.0f;
        return ProjectionToMatrix(ToProjection(params.projection), nearPlane, farPlane);
    }
    void GetCullingParameters(void* userData, Camera* camera, Matrix4x4f& view, Matrix4x4f& projection,
                              float& separation)
    {
        const XRDisplaySubsystem& display = Display(userData);
        const XRFrameDescription& d = display.GetReadFrame().description;
        const int32_t index = d.renderPasses[0].cullingPassIndex;
        static const XRCullingPass kNone = {};
        // The index comes from the plug-in and may be negative or too large, so it is tested
        // against the array before use. A bad index gives zeroed parameters. Only pass 0's culling
        // pass is answered here, with no argument to ask for another eye's.
        const XRCullingPass& pass = index >= 0 && index < kXRMaxCullingPasses ? d.cullingPasses[index] : kNone;
        view = EyeViewMatrix(display, camera, pass.position, pass.rotation);
        const float nearPlane = camera != nullptr ? camera->GetNear() : 0.3f;
        const float farPlane = camera != nullptr ? camera->GetFar() : 1000.0f;
        projection = ProjectionToMatrix(ToProjection(pass.projection), nearPlane, farPlane);
        separation = pass.separation;
    }

    // Positions and rotations as the frame gives them (no centre-eye or parent composition).
    Vector3f EyePosition(const XRDisplaySubsystem& display, int eye)
    {
        const SelectedEye selected = SelectEye(display, eye);
        // A missing eye sits at the origin of the frame's space.
        if (selected.params == nullptr)
            return Vector3f(0, 0, 0);
        const float* p = selected.params->position;
        return Vector3f(p[0], p[1], p[2]);
    }
    Quaternionf EyeRotation(const XRDisplaySubsystem& display, int eye)
    {
        const SelectedEye selected = SelectEye(display, eye);
        // A missing eye answers with a quaternion of no length, not with the identity.
        // GetNodeRotation depends on this: in its blend a zero quaternion adds no direction,
        // whereas an identity would pull the result towards no rotation.
        if (selected.params == nullptr)
            return Quaternionf(0, 0, 0, 0);
        const float* r = selected.params->rotation;
        return Quaternionf(r[0], r[1], r[2], r[3]);
    }
    Vector3f GetNodePosition(void* userData, int node)
    {
        const XRDisplaySubsystem& display = Display(userData);
        if (node == 0 || node == 1)
            return EyePosition(display, node);
        // Node 2 is the midpoint of the eyes: eyes at x = -0.032 and x = 0.032 give 0. Nodes other
        // than 0, 1 and 2 are not known here and give the origin.
        if (node == 2)
            return (EyePosition(display, 0) + EyePosition(display, 1)) * 0.5f;
        return Vector3f(0, 0, 0);
    }
    Quaternionf GetNodeRotation(void* userData, int node)
    {
        const XRDisplaySubsystem& display = Display(userData);
        if (node == 0 || node == 1)
            return NormalizedOrIdentity(EyeRotation(display, node));
        if (node != 2)
            return Quaternionf::identity();
        // Halfway along the short arc: q and -q are one rotation. Only a blend of no length at
        // all falls back to the identity; a short one still names its rotation.
        const Quaternionf first = EyeRotation(display, 0);
        Quaternionf second = EyeRotation(display, 1);
        // Take a half turn about y written as (0, 1, 0, 0) for one eye and (0, -1, 0, 0) for the
        // other. Their dot product is -1, so the second is flipped and the blend keeps the half
        // turn. Without the flip they would cancel and the result would be the identity.
        if (Dot(first, second) < 0.0f)
            second = -second;
        // If only the first eye exists, the second is zero and the blend is half of the first.
        // Normalising restores its length, so the result is the first eye's rotation.
        return NormalizedOrIdentity(first + (second - first) * 0.5f);
    }

    // A multisampled target's depth is a multisampled texture, which only the "_MSAA" blits read.
    BuiltinBlitMaterial DepthBlitFor(const RenderTexture& source)
    {
        // The source alone decides, since the shader has to match the texture it reads.
        // CopyCameraTargetsToEyeTextures asks this same function whether a shader exists, so its
        // test and the later blit agree on the material.
        const bool array = source.GetDimension() == kTexDim2DArray;
        if (source.GetRenderTextureDesc().antiAliasing > 1)
            return array ? kBlitMaterialTexArraySliceToDepthMSAA : kBlitMaterialToDepthMSAA;
        return array ? kBlitMaterialTexArraySliceToDepth : kBlitMaterialToDepth;
    }

    // The slice names the eye within an array source; sources that are not arrays pass 0. Neither
    // texture may be null, because both are read without a test.
    void BlitDepthToEyeTexture(RenderTexture* source, RenderTexture* destination, int slice)
    {
        const BuiltinBlitMaterial material = DepthBlitFor(*source);
        // An array eye takes each slice into its own slice.
        const int destinationSlice = destination->GetDimension() == kTexDim2DArray ? slice : 0;
        ImageFilters::BlitWithBuiltinMaterial(source, Vector2f(0, 0), Vector2f(1, 1), destination, Vector2f(0, 0),
                                              Vector2f(1, 1), material, slice, destinationSlice);
    }

    void CopyCameraTargetsToEyeTextures(void* userData, RenderTexture* first, RenderTexture* second, bool copyColor)
    {
        const XRDisplaySubsystem& display = Display(userData);
        // No second target means the first holds both eyes. Making the two equal lets the tests of
        // second against first further down skip the separate copy for eye 1.
        if (second == nullptr)
            second = first;
        // The colour surfaces are resolved whole (every slice of an array, both halves of a
        // double-wide texture), as the render targets were drawn.
        if (copyColor && first != nullptr)
        {
            if (RenderTexture* eye0 = EyeTexture(display, 0))
            {
                // The camera's eye viewport stays for what the frame draws next.
                RenderTexture::SetActive(first, 0, -1, -1, kActivateKeepViewport);
                first->ResolveAntiAliasedSurfaceInto(*eye0);
            }
            // With separate targets, eye 1 gets its own resolve. With a shared target this is
            // skipped, because the resolve above has already carried both eyes.
            if (second != first)
                if (RenderTexture* eye1 = EyeTexture(display, 1))
                {
                    RenderTexture::SetActive(second, 0, -1, -1, kActivateKeepViewport);
                    second->ResolveAntiAliasedSurfaceInto(*eye1);
                }
        }
        // Depth does not depend on copyColor: a call with copyColor false still copies depth when
        // the eye texture has any.
        if (!EyeTextureHasDepth(userData) || first == nullptr)
            return;
        RenderTexture* eye0 = EyeTexture(display, 0);
        if (eye0 == nullptr)
            return;
        // The engine's resources hold no depth blit shaders: the eyes keep their own depth, and
        // that is said once rather than as an error per eye and frame.
        if (!ImageFilters::HasBuiltinBlitShader(DepthBlitFor(*first)))
        {
            // A function static, so the warning comes once per process, whichever display or
            // camera meets it first.
            static bool s_Warned = false;
            if (!s_Warned)
                WarningString("XR: the eye textures keep their own depth: the camera targets' depth needs a built-in "
                              "depth blit shader, which the engine's resources do not hold.");
            s_Warned = true;
            return;
        }
        // An array holds the eyes as slices 0 and 1, and both go into eye 0's texture. The second
        // target plays no part on this path.
        if (first->GetDimension() == kTexDim2DArray)
        {
            BlitDepthToEyeTexture(first, eye0, 0);
            BlitDepthToEyeTexture(first, eye0, 1);
            return;
        }
        // One blit over the full rect moves everything a plain target holds, so a double-wide
        // target needs no second blit. Eye 1 is blitted only when it came in a target of its own.
        BlitDepthToEyeTexture(first, eye0, 0);
        if (second != first)
            if (RenderTexture* eye1 = EyeTexture(display, 1))
                BlitDepthToEyeTexture(second, eye1, 0);
    }

    // The centre of render pass 0's viewport, cut to the screen's aspect, fills the screen.
    // Asked for both eyes, the display leaves the screen to the VR device's own mirror,
    // which puts its eyes (these, through the shim) side by side.
    void MirrorToGameView(void* userData, int mode)
    {
        const IVRDevice* engineDevice = GetRegisteredVRDevice();
        // The view mode is read from the registered device; with none registered, the left eye is
        // shown.
        const int viewMode = engineDevice != nullptr ? engineDevice->GetMirrorViewMode() : kVRMirrorViewLeftEye;
        // If no device is wrapped, a side-by-side request falls through to the single-eye picture
        // below rather than leaving the screen undrawn.
        if (viewMode == kVRMirrorViewSideBySide || viewMode == kVRMirrorViewSideBySideFullEyes)
            if (IVRDevice* wrapped = IVRDeviceShim::Get().GetWrappedDevice())
            {
                wrapped->MirrorToGameView(mode);
                return;
            }
        const XRDisplaySubsystem& display = Display(userData);
        RenderTexture* texture = EyeTexture(display, 0);
        if (texture == nullptr)
            return;
        const Rectf r = GetMainEyeViewportRect(userData);
        const ScreenManager* screen = GetScreenManagerPtr();
        // Without a screen, or with a screen of no height, the aspect is taken as 1, which avoids
        // a division by zero.
        const float screenAspect = screen != nullptr && screen->GetHeight() > 0
                                       ? float(screen->GetWidth()) / float(screen->GetHeight())
                                       : 1.0f;
        const float textureHeight = float(texture->GetRenderTextureDesc().height) * r.height;
        float a = textureHeight > 0.0f ? float(texture->GetRenderTextureDesc().width) * r.width / textureHeight : 1.0f;
        // The value is now the viewport's aspect relative to the screen's. A square 2000 by 2000
        // view on a 1920 by 1080 screen gives 1 / 1.778 = 0.5625.
        a /= screenAspect;
        // Above 1 the view is too wide and loses width; otherwise it loses height. For 0.5625 and
        // a full viewport the size is (1, 0.5625), so around the centre the blit reads y from
        // 0.21875 to 0.78125 and nothing is stretched.
        const Vector2f size = a > 1.0f ? Vector2f(r.width / a, r.height) : Vector2f(r.width, r.height * a);
        const Vector2f centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
        const bool array = texture->GetDimension() == kTexDim2DArray;
        // The null destination is the screen. An array texture needs the slice-reading material,
        // and slice 0 is the first eye.
        ImageFilters::BlitWithBuiltinMaterial(texture, centre - size * 0.5f, centre + size * 0.5f, nullptr,
                                              Vector2f(0, 0), Vector2f(1, 1),
                                              array ? kBlitMaterialTexArraySlice : kBlitMaterialCopy, 0, 0);
    }

    // ---- Scales ----
    float GetRenderViewportScale(void*)
    {
        // The display pointer goes unused in these four scale functions: they read and write
        // values shared by the whole process, not by one display.
        return GetXRRenderViewportScale();
    }
    void SetRenderViewportScale(void*, float scale)
    {
        SetXRRenderViewportScale(scale);
    }
    float GetRenderScale(void*)
    {
        return GetXRRenderScale();
    }
    void SetRenderScale(void*, float scale)
    {
        SetXRRenderScale(scale);
    }

    // ---- Statistics ----
    bool GetGpuLastFrameTime(void* userData, float& seconds)
    {
        // The display's address says whose statistics are meant, and the name picks one of them.
        // The names here must match exactly those under which the values are stored.
        return XRStats::GetStatValue(userData, "gpuLastFrameTime", seconds);
    }
    bool StatAsCount(void* userData, const char* name, int& count)
    {
        float value = 0.0f;
        const bool found = XRStats::GetStatValue(userData, name, value);
        // Statistics are stored as floats, so the count is cut to a whole number, and counts above
        // 16777216 may be off because a float no longer holds every integer there. A missing
        // statistic sets the count to 0 and returns false.
        count = found ? int(value) : 0;
        return found;
    }
    bool GetDroppedFrameCount(void* userData, int& count)
    {
        return StatAsCount(userData, "droppedFrameCount", count);
    }
    bool GetFramePresentCount(void* userData, int& count)
    {
        return StatAsCount(userData, "framePresentCount", count);
    }

    // ---- The start-up splash ----
    bool ShouldShowSplashScreen(void*)
    {
        const PlayerSettings* settings = GetPlayerSettingsOrNull();
        if (settings == nullptr)
            return false;
        // Either the built-in logo is enabled or the project names a splash texture of its own.
        // The reference is resolved only when the flag is off, and one that leads to no object, or
        // to something other than a texture, counts as none.
        return settings->m_ShowKolviSplashScreen ||
               dynamic_cast<Texture*>(
                   DereferenceObjectByInstanceID(settings->m_VirtualRealitySplashScreen.GetInstanceID())) != nullptr;
    }
    void CreateSplashScreen(void* userData)
    {
        Display(userData).CreateSplashScreen();
    }
    void UpdateSplashScreen(void* userData)
    {
        Display(userData).UpdateSplashScreen();
    }
    // While the headset's splash exists the screen's own splash neither draws nor releases
    // the built-in logo that the headset's quad samples.
    bool GetShowsOwnSplashScreen(void* userData)
    {
        // This turns false again as soon as UpdateSplashScreen drops the finished splash.
        return Display(userData).GetSplashScreen() != nullptr;
    }

    // The operations the display answers, in the order they are installed and reset.
    template <class F> void ForEachDisplayOperation(void* self, F&& each)
    {
        using Op = VRDeviceOperation;
        // Installing and resetting both walk this one list, so an operation added here is also
        // taken down again. In each line the operation appears twice, as the argument and as the
        // template parameter, and the two must be the same or the entry would land in another
        // operation's slot.
        each(Op::GetDeviceName, VRDeviceShimEntry<Op::GetDeviceName>(&GetVRDeviceName, self));
        each(Op::BeginEyeRendering, VRDeviceShimEntry<Op::BeginEyeRendering>(&BeginEyeRendering, self));
        each(Op::GetEyeTexture, VRDeviceShimEntry<Op::GetEyeTexture>(&GetEyeTexture, self));
        each(Op::GetEyeTextureAt, VRDeviceShimEntry<Op::GetEyeTextureAt>(&GetEyeTexture, self));
        each(Op::GetEyeTextureDimensionFor,
             VRDeviceShimEntry<Op::GetEyeTextureDimensionFor>(&GetEyeTextureDimensionFor, self));
        each(Op::GetEyeTextureDimension, VRDeviceShimEntry<Op::GetEyeTextureDimension>(&GetEyeTextureDimension, self));
        each(Op::CanUseSinglePass, VRDeviceShimEntry<Op::CanUseSinglePass>(&CanUseSinglePass, self));
        each(Op::GetEnabled, VRDeviceShimEntry<Op::GetEnabled>(&AnswerTrue, self));
        each(Op::GetActive, VRDeviceShimEntry<Op::GetActive>(&GetActive, self));
        each(Op::RendersToEyeTextures, VRDeviceShimEntry<Op::RendersToEyeTextures>(&RendersToEyeTextures, self));
        each(Op::GetEyeViewMatrix, VRDeviceShimEntry<Op::GetEyeViewMatrix>(&GetEyeViewMatrix, self));
        each(Op::GetEyeProjectionMatrix, VRDeviceShimEntry<Op::GetEyeProjectionMatrix>(&GetEyeProjectionMatrix, self));
        each(Op::GetEyeTextureAspect, VRDeviceShimEntry<Op::GetEyeTextureAspect>(&GetEyeTextureAspect, self));
        each(Op::GetCullingParameters, VRDeviceShimEntry<Op::GetCullingParameters>(&GetCullingParameters, self));
        each(Op::GetEyeTextureWidth, VRDeviceShimEntry<Op::GetEyeTextureWidth>(&GetEyeTextureWidth, self));
        each(Op::GetEyeTextureHeight, VRDeviceShimEntry<Op::GetEyeTextureHeight>(&GetEyeTextureHeight, self));
        each(Op::MirrorToGameView, VRDeviceShimEntry<Op::MirrorToGameView>(&MirrorToGameView, self));
        each(Op::GetEyeTextureDesc, VRDeviceShimEntry<Op::GetEyeTextureDesc>(&GetEyeTextureDesc, self));
        each(Op::GetNodePosition, VRDeviceShimEntry<Op::GetNodePosition>(&GetNodePosition, self));
        each(Op::GetNodeRotation, VRDeviceShimEntry<Op::GetNodeRotation>(&GetNodeRotation, self));
        each(Op::OverridesFramePacing, VRDeviceShimEntry<Op::OverridesFramePacing>(&AnswerTrue, self));
        each(Op::GetEyeViewportRect, VRDeviceShimEntry<Op::GetEyeViewportRect>(&GetEyeViewportRect, self));
        each(Op::EyeTextureHasDepth, VRDeviceShimEntry<Op::EyeTextureHasDepth>(&EyeTextureHasDepth, self));
        each(Op::CopyCameraTargetsToEyeTextures,
             VRDeviceShimEntry<Op::CopyCameraTargetsToEyeTextures>(&CopyCameraTargetsToEyeTextures, self));
        each(Op::IsEyeViewportFull, VRDeviceShimEntry<Op::IsEyeViewportFull>(&IsEyeViewportFull, self));
        each(Op::IsRenderingEye, VRDeviceShimEntry<Op::IsRenderingEye>(&IsRenderingEye, self));
        each(Op::EndEyeRendering, VRDeviceShimEntry<Op::EndEyeRendering>(&EndEyeRendering, self));
        each(Op::IsCapabilitySupported, VRDeviceShimEntry<Op::IsCapabilitySupported>(&IsCapabilitySupported, self));
        each(Op::IsDisplaySubsystem, VRDeviceShimEntry<Op::IsDisplaySubsystem>(&AnswerTrue, self));
        each(Op::NeedsPerEyeCulling, VRDeviceShimEntry<Op::NeedsPerEyeCulling>(&NeedsPerEyeCulling, self));
        each(Op::GetStereoRenderingPath, VRDeviceShimEntry<Op::GetStereoRenderingPath>(&GetStereoRenderingPath, self));
        each(Op::ShouldShowSplashScreen, VRDeviceShimEntry<Op::ShouldShowSplashScreen>(&ShouldShowSplashScreen, self));
        each(Op::CreateSplashScreen, VRDeviceShimEntry<Op::CreateSplashScreen>(&CreateSplashScreen, self));
        each(Op::UpdateSplashScreen, VRDeviceShimEntry<Op::UpdateSplashScreen>(&UpdateSplashScreen, self));
        each(Op::GetShowsOwnSplashScreen,
             VRDeviceShimEntry<Op::GetShowsOwnSplashScreen>(&GetShowsOwnSplashScreen, self));
        each(Op::GetGpuLastFrameTime, VRDeviceShimEntry<Op::GetGpuLastFrameTime>(&GetGpuLastFrameTime, self));
        each(Op::GetDroppedFrameCount, VRDeviceShimEntry<Op::GetDroppedFrameCount>(&GetDroppedFrameCount, self));
        each(Op::GetFramePresentCount, VRDeviceShimEntry<Op::GetFramePresentCount>(&GetFramePresentCount, self));
        each(Op::SuppressMainScreenPresent,
             VRDeviceShimEntry<Op::SuppressMainScreenPresent>(&SuppressMainScreenPresent, self));
        each(Op::GetRenderViewportScale, VRDeviceShimEntry<Op::GetRenderViewportScale>(&GetRenderViewportScale, self));
        each(Op::SetRenderViewportScale, VRDeviceShimEntry<Op::SetRenderViewportScale>(&SetRenderViewportScale, self));
        each(Op::GetRenderScale, VRDeviceShimEntry<Op::GetRenderScale>(&GetRenderScale, self));
        each(Op::SetRenderScale, VRDeviceShimEntry<Op::SetRenderScale>(&SetRenderScale, self));
        each(Op::GetMainEyeViewportRect, VRDeviceShimEntry<Op::GetMainEyeViewportRect>(&GetMainEyeViewportRect, self));
        each(Op::GetNativeHandle, VRDeviceShimEntry<Op::GetNativeHandle>(&GetNativeHandle, self));
    }
} // namespace XRDisplayAsVRDevice

// Gives code outside the namespace the eye between BeginEyeRendering and EndEyeRendering, or -1
// when none is being rendered.
int GetXRDisplayCurrentEye()
{
    return XRDisplayAsVRDevice::g_CurrentEye;
}

void XRDisplaySubsystem::InstallVRDeviceOperations()
{
    using namespace XRDisplayAsVRDevice;
    // The entries carry this as a plain pointer, so they must be uninstalled before the subsystem
    // is destroyed; a later call through the shim would otherwise reach a dead object.
    ForEachDisplayOperation(this, [](VRDeviceOperation op, VRDeviceShimCallback entry)
                            { IVRDeviceShim::Get().SetCallback(op, entry); });
    UpdateHints();
}

void XRDisplaySubsystem::UninstallVRDeviceOperations()
{
    using namespace XRDisplayAsVRDevice;
    // The walk builds the entries again, but only the operation is used. Resetting works by slot
    // and does not check which display filled it.
    ForEachDisplayOperation(this,
                            [](VRDeviceOperation op, VRDeviceShimCallback) { IVRDeviceShim::Get().ResetCallback(op); });
    // If the display goes away between the begin and the end of an eye, the matching
    // EndEyeRendering no longer reaches this code, and the eye would go on being reported as
    // current.
    g_CurrentEye = -1;
    // Once the operations are gone, no UpdateSplashScreen call arrives through the shim to advance
    // or finish the splash, so it is released here.
    m_Splash.reset();
}

void XRDisplaySubsystem::CreateSplashScreen()
{
    // Repeated calls keep the splash that is already showing. After it has finished and been
    // dropped, another call starts a new one.
    if (m_Splash)
        return;
    // The cast gives null both for a missing descriptor and for one that is not a display
    // descriptor; either way the splash is head-locked.
    const auto* kind = dynamic_cast<const XRDisplaySubsystemDescriptor*>(descriptor);
    const bool worldLocked = kind != nullptr && kind->splashScreenIsWorldLocked;
    m_Splash = std::make_unique<XRSplashScreen>(worldLocked ? XRSplashMode::kWorldLocked : XRSplashMode::kHeadLocked);
}

void XRDisplaySubsystem::UpdateSplashScreen()
{
    if (!m_Splash)
        return;
    float position[3] = {0, 0, 0}, rotation[4] = {0, 0, 0, 1};
    if (XRInputTracking* tracking = GetXRInputTracking())
    {
        const bool hasPosition = tracking->GetNodeLocalPosition(XRNode::kCenterEye, position);
        const bool hasRotation = tracking->GetNodeLocalRotation(XRNode::kCenterEye, rotation);
        // One of the two answers is enough to pass a pose on. When tracking gives neither, the
        // splash is not told anything and keeps the head pose it had.
        if (hasPosition || hasRotation)
            m_Splash->SetHeadPose(Vector3f(position[0], position[1], position[2]),
                                  Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]));
    }
    // The pose is set first so that this step already works with the current head. A false result
    // means the splash has finished, and dropping it makes later updates return at once until a
    // new one is created.
    if (!m_Splash->Advance())
        m_Splash.reset();
}
