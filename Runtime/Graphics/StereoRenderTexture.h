#pragma once
// StereoRenderTexture: the pair of temporary render textures a camera takes when it renders
// for a VR device — one texture both eyes share, or one per eye, as the description's XR
// usage and the device say. The textures belong to the temporary pool; the pair only holds
// them and gives them back (ReleaseTemp or destruction).
// Threading: main thread.

#include "Runtime/Graphics/RenderTexture.h"

// The description's XR usages that decide the pair: one texture per eye, or as the VR device
// says (one per eye when a device is present and does not use a single texture for both eyes).
// The other usages share one texture.
constexpr int32_t kVRUsagePerEyeTextures = 1;
constexpr int32_t kVRUsageDeviceDefined = 3;

class StereoRenderTexture
{
  public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    // Takes temporaries for the description; an error when already allocated.
    void AllocateTemp(const RenderTextureDesc& desc);
    // Gives them back; an error when not allocated.
    void ReleaseTemp();
    bool IsEmpty() const { return m_EyeTextures[0] == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // Eye 0 or 1 when there are two textures, else the shared one for either eye.
    RenderTexture* GetEyeTexture(int eye) const;

  private:
    RenderTexture* m_EyeTextures[2] = {nullptr, nullptr};
    bool m_Allocated = false;
};
