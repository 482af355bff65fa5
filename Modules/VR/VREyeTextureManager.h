#pragma once
// What the VR device does with eye textures beside rendering into them: the layout the
// device accepts, the eye textures' depth format, and the mirror blit that shows one or
// both eyes on the screen or in a texture (a screen capture), fitted to the destination.
//
// Contract:
// - LetterboxFit keeps both rectangles' centres; with fit mode 1 it shrinks the destination
//   (bars), otherwise it cuts the source, so the eye image keeps its aspect.
// - VRMirrorBlit draws nothing without a left texture or for layout 0; mode 3 and 4 put the
//   eyes side by side, mode 1 the left eye, any other mode the right eye.
// Threading: main thread (the blits go through the graphics device).

#include "Modules/VR/VRDistortion.h"
#include "Modules/VR/VRPluginBlitNotices.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

struct VRBlitRects
{
    Vector2f sourceMin, sourceMax;
    Vector2f destinationMin, destinationMax;
};

VRBlitRects LetterboxFit(const Vector2f& eyeSize, const Rectf& source, const Vector2f& destinationSize,
                         const Rectf& destination, int fitMode);

// The layout the device accepts of the one the engine chose: none when it accepts none;
// the chosen one when accepted; else separate textures when it takes those; else what it
// takes.
int VREffectiveEyeLayout(int layout, uint32_t supportedLayouts);

// Depth formats of the eye textures (2 = 24-bit, 1 = 16-bit, 0 = none) by the device's
// setting; an unknown setting logs and gives 24-bit depth.
int VREyeTextureDepthFormat(int setting);

// Render scales of the eye textures stay within [0.01, 10].
float ClampVREyeRenderScale(float scale);

// A frustum's edges at the near plane, each edge's angle multiplied by factor (below 1 narrows
// the view): e becomes tan(atan2(e, nearClip) * factor) * nearClip.
void ScaleFrustumExtents(float& left, float& right, float& bottom, float& top, float nearClip, float factor);

// The eyes as they are mirrored: L, R and their layout (1 separate, 2 double wide, 4 array).
struct VRMirrorSource
{
    RenderTexture* left = nullptr;
    RenderTexture* right = nullptr;
    int layout = 0;
};

// Blits the eyes into target (null: the screen) as the mode says.
void VRMirrorBlit(const VRMirrorSource& eyes, int mode, int fitMode, const Rectf& leftRect, const Rectf& rightRect,
                  RenderTexture* target, const Vector2f& destinationSize);

// One frame's eye textures: two for separate eyes, else one (double wide or a two-slice
// array) in the first slot. The surfaces are the device's render targets matched to the
// textures (AssignSurface), not owned.
struct EyeTextureSet
{
    RenderTexture* eyeTextures[2] = {nullptr, nullptr};
    RenderSurfaceHandle colorSurfaces[2];
    RenderSurfaceHandle depthSurfaces[2];
    int layout = 0;
};

// What the device's context says of its eye textures.
struct VREyeTextureParameters
{
    uint32_t supportedLayouts = 0;
    uint32_t eyeWidth = 0;
    uint32_t eyeHeight = 0;
    int32_t setCount = 0;
    int32_t colorFormat = 0;
    int32_t depthFormatSetting = 0;
    uint32_t deviceFlags = 0;
};

// Bits of the context's render flags the eye textures follow.
enum VREyeTextureDeviceFlags : uint32_t
{
    kVREyeDeviceNeverDirect = 1u << 0,      // the engine always renders into textures of its own
    kVREyeDeviceLinearTextures = 1u << 2,   // the device's textures are never sRGB
    kVREyeDeviceUnscaledTextures = 1u << 3, // the device's textures keep the eye size whatever the scale
    kVREyeDeviceAdoptDepth = 1u << 5,       // a device texture's depth serves its eye's later textures
};
// The player settings' active colour space that makes eye textures sRGB.
inline constexpr int32_t kVRLinearColorSpace = 1;

// The VR device's eye textures: sets in the layout the device accepts (one per swap-chain
// entry of the device), named and sized from its context and the render scale, and, when the
// device's textures cannot be rendered into directly, one set of the engine's own that is
// copied into the frame's device set at submit. Frames rotate through the device sets.
//
// Contract:
// - CreateTextures stops at the first texture it cannot make and answers false; what it made
//   stays until ReleaseTextures. The destructor releases whatever is left.
// - Without sets (no textures asked for) there is no frame rotation and the getters answer null.
// Threading: main thread (textures, surfaces and blits go through the graphics device).
class VREyeTextureManager
{
  public:
    VREyeTextureManager() = default;
    ~VREyeTextureManager();
    VREyeTextureManager(const VREyeTextureManager&) = delete;
    VREyeTextureManager& operator=(const VREyeTextureManager&) = delete;

    void Configure(int layout, bool linearColorSpace, int antiAliasing);
    void SetTextureParameters(const VREyeTextureParameters& parameters) { m_Parameters = parameters; }
    // shareWithDevice: the device allocates the depth of its textures too; adoptDepth: a
    // multisampled device texture's depth serves the later textures of its eye.
    bool CreateTextures(bool shareWithDevice, bool adoptDepth, float scale);
    bool ReleaseTextures();
    void ClearAll(GfxClearFlags flags);
    void BeginFrame(uint32_t frameIndex);

    RenderTexture* GetEyeTexture(int eye) const;
    RenderTexture* GetDeviceEyeTexture(int eye) const;
    int GetCurrentLayout() const { return m_CurrentSet != nullptr ? m_CurrentSet->layout : 0; }
    int GetEffectiveLayout() const { return VREffectiveEyeLayout(m_Layout, m_Parameters.supportedLayouts); }
    RenderTextureDesc GetEyeTextureDesc() const;
    RenderTextureDesc GetEyeTextureDescForSize(int width, int height) const;
    int GetDepthFormat() const { return VREyeTextureDepthFormat(m_Parameters.depthFormatSetting); }
    bool CanAllocate(float scale) const;
    float GetRenderScale() const { return m_RenderScale; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    bool UsesEngineSet() const { return m_UseEngineSet; }
    const std::vector<EyeTextureSet>& GetDeviceSets() const { return m_Sets; }

    // The set and eye whose texture the surface belongs to; the surface is remembered as
    // that eye's colour or depth target. deviceNeverDirect: the context's bit 0.
    bool AssignSurface(RenderSurfaceHandle surface, bool isColor, int& eye, int& setIndex, bool& deviceNeverDirect);
    bool FindSurface(RenderSurfaceHandle surface, int& eye, int& setIndex) const;

    // The engine's eyes into the frame's device set (only while the engine renders its own);
    // plug-ins that ask are told of that device texture first.
    void ResolveToDevice(bool copyDepth);
    // Mode 5 draws the eyes onto the screen through the context's distortion meshes (target
    // and rectangles unused); the others blit as VRMirrorBlit does. Plug-ins that ask are
    // told of the mirrored texture first.
    void MirrorBlit(const VRDeviceContext& context, int mode, int fitMode, const Rectf& leftRect,
                    const Rectf& rightRect, RenderTexture* target);
    const VRDistortion& GetDistortion() const { return m_Distortion; }
    // A camera's own targets into the frame's engine eyes: colour, or depth.
    void CopyFromTargets(RenderTexture* left, RenderTexture* right);
    void CopyDepthFromTargets(RenderTexture* left, RenderTexture* right);

  private:
    bool CreateDeviceSets(int mask, int samples);
    bool CreateSet(EyeTextureSet& set, int mask, bool device, int samples, int index, bool sRGB);
    bool CreateEyeTexture(RenderTexture*& slot, bool device, int usage, int width, int height, int samples, bool sRGB,
                          int eye, bool isArray, const core::string& name);
    // Each eye texture of the device sets, and of the engine set while it is used.
    template <class F> void ForEachTexture(F&& each);
    RenderTexture* SetTexture(const EyeTextureSet* set, int layout, int eye) const;
    void NotifyPlugins(const EyeTextureSet& set, VRPluginBlitFlags flags);

    std::vector<EyeTextureSet> m_Sets;
    EyeTextureSet m_EngineSet;
    EyeTextureSet* m_CurrentSet = nullptr;
    EyeTextureSet* m_CurrentDeviceSet = nullptr;
    int m_Layout = 0;
    VREyeTextureParameters m_Parameters;
    RenderSurfaceHandle m_AdoptedColor[2];
    RenderSurfaceHandle m_AdoptedDepth[2];
    float m_RenderScale = 1.0f;
    int m_AntiAliasing = 1;
    bool m_UseEngineSet = false;
    bool m_LinearColorSpace = false;
    // Of the CreateTextures under way.
    bool m_ShareWithDevice = false;
    bool m_AdoptDepth = false;
    VRDistortion m_Distortion;
    VRPluginBlitNotices m_PluginNotices;
};
