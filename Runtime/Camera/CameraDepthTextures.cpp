// Camera: the depth texture a render asks for, made from the temporary pool before the
// camera draws, published to shaders and returned at the end of the render.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraObjectLookup.h"

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace
{
    // The index under which the pass context's keyword set switches soft particles on and off.
    const int kCameraSoftParticlesKeyword = 22;

    // Orthographic cameras are turned down before any setting is read. The level count is checked
    // ahead of GetCurrent, since an empty list of quality levels has no current one.
    bool CameraSoftParticlesEnabled(const Camera& camera)
    {
        if (camera.GetOrthographic())
            return false;
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().softParticles;
    }

    // Read-write mode of the depth-normals texture: never sRGB.
    const int kReadWriteLinear = 1;

    ProfilerMarker g_UpdateDepthTextureMarker(kProfilerCategoryRender, "UpdateDepthTexture");
    ProfilerMarker g_UpdateDepthNormalsTextureMarker(kProfilerCategoryRender, "UpdateDepthNormalsTexture");

    // The headset a stereo camera draws for, or null.
    const IVRDevice* StereoDeviceOf(const Camera& camera)
    {
        // Both the camera's own stereo switch and an active device are required; callers take null
        // to mean the ordinary single-view path.
        if (!camera.GetStereoEnabled())
            return nullptr;
        const IVRDevice* device = XRService::Get().Device();
        return device != nullptr && device->GetActive() ? device : nullptr;
    }

    // One sample, one mip level, the camera's pixel size rounded half up; a stereo camera's
    // is its share of the headset's eye texture, two slices where both slices of an array of
    // eyes are drawn in one instanced pass (an array drawn a pass per eye takes one slice's
    // depth at a time). Scaled with the camera when it takes dynamic resolution.
    RenderTextureDesc CameraSizedDesc(const Camera& camera)
    {
        // Formats are left for the caller to fill in, since the depth and depth-normals textures
        // differ only there.
        RenderTextureDesc desc;
        desc.mipCount = 1;
        desc.flags = camera.GetUsesDynamicResolution() ? uint32_t(kRTFlagDynamicallyScalable) : 0u;
        if (const IVRDevice* device = StereoDeviceOf(camera))
        {
            const Rectf& viewport = camera.GetNormalizedViewportRect();
            // An eye texture 1001 wide with a viewport width of 0.5 gives 500.5, which becomes
            // floor(501.0) = 501. The lower limit of 1 keeps a tiny viewport from asking for a
            // texture of size zero.
            desc.width = std::max(1, int(std::floor(float(device->GetEyeTextureWidth()) * viewport.width + 0.5f)));
            desc.height = std::max(1, int(std::floor(float(device->GetEyeTextureHeight()) * viewport.height + 0.5f)));
            // HasGfxDevice is tested before GetGfxDevice is used; without a device the description
            // keeps its default dimension.
            if (device->GetEyeTextureDimension() == kTexDim2DArray && HasGfxDevice() &&
                GetGfxDevice().GetSinglePassStereo() == kStereoRenderingInstancing)
            {
                desc.dimension = kTexDim2DArray;
                desc.volumeDepth = 2;
            }
            return desc;
        }
        const Rectf rect = camera.GetPixelRect();
        // A width of 100.4 becomes 100 and 100.5 becomes 101; 0.3 would round to 0 and is raised
        // to 1.
        desc.width = std::max(1, int(std::floor(rect.width + 0.5f)));
        desc.height = std::max(1, int(std::floor(rect.height + 0.5f)));
        return desc;
    }

    // Both eyes' slices of an array texture are drawn at once.
    int ActiveSliceOf(const RenderTexture& texture)
    {
        // -1 selects all slices of the array; a plain texture has only slice 0.
        return texture.GetDimension() == kTexDim2DArray ? -1 : 0;
    }

    // Forward rendering collects the main light's cascaded shadows in screen space, which
    // reads the camera's depth texture.
    bool ScreenSpaceShadowsNeedDepth(CullResults& cullResults)
    {
        // The settings are checked first because they cost little; the wait for light culling
        // comes only when they leave the question open.
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || !settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps ||
            settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode == 0)
            return false;
        if (!GetBuildSettings().hasShadows || !ShadowsEnabled(true))
            return false;
        // The visible lights are filled by culling work that may still be running, so nothing
        // below may be read before this fence completes.
        cullResults.lightCullingFence.Complete();
        const VisibleLightSet& lights = cullResults.visibleLights;
        if (!lights.hasMainLight || lights.lights.empty())
            return false;
        // When the set has a main light it stands first in the list, so index 0 is enough.
        const VisibleLight& main = lights.lights[0];
        return main.light != nullptr && main.light->m_Shadows.m_Type != kShadowNone;
    }

    // A null texture binds id 0 as a 2D texture, so the property is overwritten and does not keep
    // pointing at an earlier texture.
    void SetCameraGlobalTexture(ShaderPassContext& passContext, const char* name, RenderTexture* texture)
    {
        FastPropertyName property(name);
        passContext.properties.SetTextureByID(property, texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0,
                                              texture != nullptr ? texture->GetDimension() : kTexDim2D, 0);
    }
} // namespace

// Works out which textures this render needs, draws them, and sets the soft particles keyword to
// match. The requested mode is only a starting point: a deferred path swaps depth-normals for
// depth, and a forward path adds depth when screen-space shadows read it. The camera's stored mode
// is never changed.
void Camera::UpdateDepthTextures(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags)
{
    // The keyword may still be on from earlier rendering in this context, and the early returns
    // below would otherwise leave it that way.
    passContext.keywords.Disable(kCameraSoftParticlesKeyword);
    const bool softParticles = CameraSoftParticlesEnabled(*this);
    const int path = GetResolvedRenderingPath();
    const bool deferred = path == 2 || path == 3;
    // On the deferred paths the keyword is settled here, ahead of the capability check below.
    if (softParticles && deferred)
        passContext.keywords.Enable(kCameraSoftParticlesKeyword);

    // Works on a copy. A forward camera asking only for depth-normals ends up with both bits if
    // its main light casts screen-space shadows; a deferred camera asking for both ends up with
    // depth alone.
    uint32_t mode = m_DepthTextureMode;
    if (deferred)
    {
        // The deferred buffers hold the normals; no device here reads their depth back
        // natively, so the depth texture is always made.
        mode &= ~kDepthTexDepthNormalsBit;
        mode |= kDepthTexDepthBit;
    }
    else if (ScreenSpaceShadowsNeedDepth(cullResults))
        mode |= kDepthTexDepthBit;
    if ((mode & (kDepthTexDepthBit | kDepthTexDepthNormalsBit)) == 0)
        return;
    if (!GetGraphicsCaps().hasDepthTextures || !IsValidToRender())
        return;
    // Forward soft particles need the depth bit, whoever set it: a request by the camera or the
    // shadow rule above. Soft particles do not ask for the texture themselves.
    if ((mode & kDepthTexDepthBit) != 0 && softParticles)
        passContext.keywords.Enable(kCameraSoftParticlesKeyword);
    bool made = false;
    if ((mode & kDepthTexDepthBit) != 0)
    {
        RenderDepthTexture(cullResults, passContext, flags);
        // The draw function returns nothing and can give up early, so a non-zero id is the sign
        // that a texture was made.
        made = m_DepthTexture != 0;
    }
    if ((mode & kDepthTexDepthNormalsBit) != 0)
    {
        RenderDepthNormalsTexture(cullResults, passContext, flags);
        made = made || m_DepthNormalsTexture != 0;
    }
    if (made && HasGfxDevice())
    {
        // The depth passes leave their own texture active. On these three OpenGL renderers the
        // camera's target is made active again here; on the others this function does not rebind
        // it.
        const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
        if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
            renderer == kGfxRendererOpenGLCore)
            RenderTexture::SetActive(GetCurrentTargetTexture());
    }
}

// Gives back the texture of an earlier render before taking a new one, so the camera holds at most
// one depth texture from the pool. The order that follows matters: activate, clear, set up the
// camera, draw, publish, and only then fire the after event.
void Camera::RenderDepthTexture(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags)
{
    ReleaseTemporaryTextureByID(m_DepthTexture);
    ProfilerMarkerScope marker(g_UpdateDepthTextureMarker);
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return;
    RenderTextureDesc desc = CameraSizedDesc(*this);
    desc.colorFormat = kFormatDepthAuto;
    desc.depthFormat = kDepthFormatMin24bits_Stencil;
    RenderTexture* texture = manager->GetTextures().GetTempBuffer(desc);
    if (texture == nullptr)
        return;
    // Keeps the instance id instead of a pointer; GetBuiltinRenderTexture and the clean-up find
    // the texture again through it.
    m_DepthTexture = texture->GetInstanceID();
    texture->SetName("Camera DepthTexture");
    // Filtering would mix depths across an edge: 0.2 beside 0.8 would read as 0.5, a depth that
    // belongs to neither surface.
    texture->SetFilterMode(kTexFilterNearest);
    RenderTexture::SetActive(texture, 0, -1, ActiveSliceOf(*texture));
    // A pooled texture may still hold what its last user drew. Pixels that no renderer covers keep
    // depth 1.
    GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    // The render target flag is masked out because SetupRender would otherwise switch to the
    // camera's target, and the depth pass would no longer draw into the texture activated above.
    SetupRender(GetRenderingParams(), flags & ~uint32_t(kRenderFlagSetRenderTarget));
    // Fired after the clear and the camera set-up, so commands attached to this event draw into
    // the new texture and are not wiped.
    FireRenderEvent(kCameraEventBeforeDepthTexture, passContext);
    CameraRenderLoopService::Get().RenderDepthPass(*this, cullResults);
    if (HasGfxDevice())
        GetGfxDevice().SetFrontFaceFlip(false);
    // Published once the pass has drawn it and before the after event, so commands attached to
    // that event can already sample it.
    SetCameraGlobalTexture(passContext, "_CameraDepthTexture", texture);
    SetCameraGlobalTexture(passContext, "_LastCameraDepthTexture", texture);
    FireRenderEvent(kCameraEventAfterDepthTexture, passContext);
}

// Draws the scene with one built-in shader in place of the renderers' own. The shader is looked up
// first, so no pool texture is taken when there is nothing to draw it with.
void Camera::RenderDepthNormalsTexture(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    // Mode 0 counts as no shader, even if one is assigned.
    Shader* shader = builtin.m_Mode != 0 ? static_cast<Shader*>(builtin.m_Shader) : nullptr;
    if (shader == nullptr)
        return;
    ProfilerMarkerScope marker(g_UpdateDepthNormalsTextureMarker);
    ReleaseTemporaryTextureByID(m_DepthNormalsTexture);
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return;
    RenderTextureDesc desc = CameraSizedDesc(*this);
    // The channels carry encoded data and not colours, so an sRGB conversion on write or read
    // would alter the values.
    desc.colorFormat = GetGraphicsFormat_RenderTextureFormat(kRTFormatARGB32, kReadWriteLinear);
    const IVRDevice* device = StereoDeviceOf(*this);
    // A stereo camera takes the depth format of the headset's eye texture; any other uses the same
    // one as the depth texture.
    desc.depthFormat = device != nullptr ? device->GetEyeTextureDesc().depthFormat : kDepthFormatMin24bits_Stencil;
    RenderTexture* texture = manager->GetTextures().GetTempBuffer(desc);
    if (texture == nullptr)
        return;
    m_DepthNormalsTexture = texture->GetInstanceID();
    texture->SetName("Camera DepthNormalsTexture");
    texture->SetFilterMode(kTexFilterNearest);
    RenderTexture::SetActive(texture, 0, -1, ActiveSliceOf(*texture));
    // The clear colour is what shaders will read wherever no renderer was drawn.
    RenderWithReplacementForTexture(cullResults, passContext, flags, shader, texture, "_CameraDepthNormalsTexture",
                                    ColorRGBAf(0.5f, 0.5f, 1, 1), "_LastCameraDepthNormalsTexture",
                                    kCameraEventBeforeDepthNormalsTexture);
}

// The caller must have made the texture active already: the clear and the draws go to whatever
// target is current, and the texture argument is used only to publish the result under both
// property names.
void Camera::RenderWithReplacementForTexture(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags,
                                             Shader* shader, RenderTexture* texture, const char* textureProperty,
                                             const ColorRGBAf& clearColour, const char* lastTextureProperty,
                                             int beforeEvent)
{
    GraphicsHelper::Clear(7, clearColour, 1.0f, 0);
    SetupRender(GetRenderingParams(), flags & ~uint32_t(kRenderFlagSetRenderTarget));
    FireRenderEvent(beforeEvent, passContext);
    // The tag name decides which subshader of the replacement shader stands in for each renderer's
    // own.
    CameraRenderLoopService::Get().RenderReplacementPass(*this, cullResults, shader, "RenderType");
    if (HasGfxDevice())
        GetGfxDevice().SetFrontFaceFlip(false);
    SetCameraGlobalTexture(passContext, textureProperty, texture);
    SetCameraGlobalTexture(passContext, lastTextureProperty, texture);
    // The after event is taken as the number right behind the before event, so any event passed in
    // needs its counterpart directly after it.
    FireRenderEvent(beforeEvent + 1, passContext);
}

// Hands over both ids whichever textures this render made, so it does not depend on the mode
// chosen earlier.
void Camera::CleanupDepthTextures()
{
    ReleaseTemporaryTextureByID(m_DepthTexture);
    ReleaseTemporaryTextureByID(m_DepthNormalsTexture);
}

// The camera answers for its own target and depth textures; other types go to the camera stack
// being rendered.
RenderTexture* Camera::GetBuiltinRenderTexture(int type)
{
    switch (type)
    {
    case 2:
        return GetCurrentTargetTexture();
    case 3:
        // Returned as it is: without a depth texture the answer is null, and the stack is not
        // asked.
        return RenderTextureFromInstanceID(m_DepthTexture);
    case 4:
        // The deferred paths combine theirs into the stack's texture of this type.
        if (RenderTexture* texture = RenderTextureFromInstanceID(m_DepthNormalsTexture))
            return texture;
        break;
    default:
        break;
    }
    // No stack is current outside a stack's rendering, and the answer is then null, so callers
    // have to expect that.
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    return stack != nullptr ? stack->PeekBuiltinRenderTexture(type) : nullptr;
}
