/*
 * Takes one or two temporary textures from the render buffer manager for a stereo pair and hands
 * them back. AllocateTemp and ReleaseTemp must alternate, which a flag tracks separately from the
 * pointers; a call out of turn logs an error and changes nothing.
 */
#include "Runtime/Graphics/StereoRenderTexture.h"

#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    bool NeedsTwoTextures(const RenderTextureDesc& desc)
    {
        if (desc.vrUsage == kVRUsagePerEyeTextures)
            return true;
        if (desc.vrUsage != kVRUsageDeviceDefined)
            return false;
        const IVRDevice* device = XRService::Get().Device();
        return device != nullptr && !device->UsesSingleTextureForBothEyes(desc);
    }
} // namespace

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        ReleaseTemp();
}

void StereoRenderTexture::AllocateTemp(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    // Set before the manager check: without a manager the pair is allocated but empty, and the
    // matching ReleaseTemp still passes without an error.
    m_Allocated = true;
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return;
    m_EyeTextures[0] = manager->GetTextures().GetTempBuffer(desc);
    m_EyeTextures[1] = NeedsTwoTextures(desc) ? manager->GetTextures().GetTempBuffer(desc) : nullptr;
}

void StereoRenderTexture::ReleaseTemp()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    if (RenderBufferManager* manager = GetRenderBufferManager())
        for (RenderTexture*& texture : m_EyeTextures)
            if (texture != nullptr)
                manager->GetTextures().ReleaseTempBuffer(texture);
    m_EyeTextures[0] = m_EyeTextures[1] = nullptr;
    m_Allocated = false;
}

RenderTexture* StereoRenderTexture::GetEyeTexture(int eye) const
{
    // Without a second texture, eye 1 falls through to the shared one.
    if (m_EyeTextures[1] != nullptr && eye == 1)
        return m_EyeTextures[1];
    return m_EyeTextures[0];
}
