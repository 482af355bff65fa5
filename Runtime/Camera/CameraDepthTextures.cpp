// Camera: the depth texture a render asks for, made from the temporary pool before the
// camera draws, published to shaders and returned at the end of the render.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraObjectLookup.h"

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace
{
    const int kCameraSoftParticlesKeyword = 22;

    bool CameraSoftParticlesEnabled(const Camera& camera)
    {
        if (camera.GetOrthographic())
            return false;
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().softParticles;
    }

    void SetCameraGlobalTexture(ShaderPassContext& passContext, const char* name, RenderTexture* texture)
    {
        FastPropertyName property(name);
        passContext.properties.SetTextureByID(property, texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0,
                                              kTexDim2D, 0);
    }
} // namespace

void Camera::UpdateDepthTextures(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags)
{
    passContext.keywords.Disable(kCameraSoftParticlesKeyword);
    const bool softParticles = CameraSoftParticlesEnabled(*this);
    const int path = GetResolvedRenderingPath();
    const bool deferred = path == 2 || path == 3;
    if (softParticles && deferred)
        passContext.keywords.Enable(kCameraSoftParticlesKeyword);

    uint32_t mode = m_DepthTextureMode;
    if (deferred)
        mode &= ~kDepthTexDepthNormalsBit;
    if ((mode & (kDepthTexDepthBit | kDepthTexDepthNormalsBit)) == 0)
        return;
    if (!GetGraphicsCaps().hasDepthTextures || !IsValidToRender())
        return;
    if ((mode & kDepthTexDepthBit) != 0 && softParticles)
        passContext.keywords.Enable(kCameraSoftParticlesKeyword);
    bool made = false;
    if ((mode & kDepthTexDepthBit) != 0)
    {
        RenderDepthTexture(cullResults, passContext, flags);
        made = m_DepthTexture != 0;
    }
    // The depth-normals texture needs the graphics settings' depth-normals shader, which
    // this build does not have: the request is skipped like a disabled shader.
    if (made && HasGfxDevice())
    {
        int renderer = GetGfxDevice().GetRenderer();
        if (renderer == 8 || renderer == 11 || renderer == 17)
            RenderTexture::SetActive(GetCurrentTargetTexture());
    }
}

void Camera::RenderDepthTexture(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags)
{
    ReleaseTemporaryTextureByID(m_DepthTexture);
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return;
    Rectf rect = GetPixelRect();
    int width = std::max(1, int(std::floor(rect.width + 0.5f)));
    int height = std::max(1, int(std::floor(rect.height + 0.5f)));
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.colorFormat = kFormatDepthAuto;
    desc.depthFormat = kDepthFormatMin24bits_Stencil;
    desc.mipCount = 1;
    desc.flags = 0;
    RenderTexture* texture = manager->GetTextures().GetTempBuffer(desc);
    if (texture == nullptr)
        return;
    m_DepthTexture = texture->GetInstanceID();
    texture->SetName("Camera DepthTexture");
    texture->SetFilterMode(kTexFilterNearest);
    RenderTexture::SetActive(texture, 0, -1, 0);
    GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    SetupRender(GetRenderingParams(), flags & ~uint32_t(kRenderFlagSetRenderTarget));
    RenderSceneDepthPass(*this, cullResults);
    if (HasGfxDevice())
        GetGfxDevice().SetFrontFaceFlip(false);
    SetCameraGlobalTexture(passContext, "_CameraDepthTexture", texture);
    SetCameraGlobalTexture(passContext, "_LastCameraDepthTexture", texture);
}

void Camera::CleanupDepthTextures()
{
    ReleaseTemporaryTextureByID(m_DepthTexture);
    ReleaseTemporaryTextureByID(m_DepthNormalsTexture);
}

RenderTexture* Camera::GetBuiltinRenderTexture(int type)
{
    switch (type)
    {
    case 2:
        return GetCurrentTargetTexture();
    case 3:
        return RenderTextureFromInstanceID(m_DepthTexture);
    case 4:
        return RenderTextureFromInstanceID(m_DepthNormalsTexture);
    default:
        break;
    }
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    return stack != nullptr ? stack->PeekBuiltinRenderTexture(type) : nullptr;
}
