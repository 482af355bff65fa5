/*
 * Creates the textures both eyes are rendered into and moves their images to the device, to a
 * mirror view and in from other targets. Configure and CreateTextures come first: the eyes render
 * either straight into the device's own sets or into one engine set that is copied over.
 * BeginFrame then picks the frame's sets, on which the getters, ResolveToDevice, MirrorBlit and
 * the copies work. ReleaseTextures ends the cycle and forgets the sets. The free functions near
 * the top hold the layout choice and the arithmetic for fitting, depth formats and frustums.
 */
#include "Modules/VR/VREyeTextureManager.h"

#include "Modules/VR/VRDevice.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

// Takes the ratio a of source to destination aspect and shrinks one rectangle about its centre.
// Fit mode 1 shrinks the destination and leaves bars; other modes shrink the source and crop it.
// With full rectangles, a square eye on a 2000 by 1000 target has a = 0.5: mode 1 fills x 0.25 to
// 0.75, the others read y 0.25 to 0.75 of the source.
VRBlitRects LetterboxFit(const Vector2f& eyeSize, const Rectf& source, const Vector2f& destinationSize,
                         const Rectf& destination, int fitMode)
{
    Vector2f sourceSize(source.width, source.height);
    Vector2f destinationRectSize(destination.width, destination.height);
    // The rectangles are fractions, so the sizes are needed for true aspects; the 1e-6 floors keep
    // an empty rectangle or size from dividing by zero.
    const float sourceAspect = (eyeSize.x * source.width) / std::max(eyeSize.y * source.height, 1e-6f);
    const float destinationAspect =
        (destinationSize.x * destination.width) / std::max(destinationSize.y * destination.height, 1e-6f);
    const float a = sourceAspect / std::max(destinationAspect, 1e-6f);
    if (a > 1.0f)
    {
        if (fitMode == 1)
            destinationRectSize.y /= a;
        else
            sourceSize.x /= a;
    }
    else
    {
        if (fitMode == 1)
            destinationRectSize.x *= a;
        else
            sourceSize.y *= a;
    }
    const Vector2f sourceCentre(source.x + source.width * 0.5f, source.y + source.height * 0.5f);
    const Vector2f destinationCentre(destination.x + destination.width * 0.5f,
                                     destination.y + destination.height * 0.5f);
    VRBlitRects rects;
    rects.sourceMin = sourceCentre - sourceSize * 0.5f;
    rects.sourceMax = rects.sourceMin + sourceSize;
    rects.destinationMin = destinationCentre - destinationRectSize * 0.5f;
    rects.destinationMax = rects.destinationMin + destinationRectSize;
    return rects;
}

// Returns the bits shared by request and support, failing that 1, failing that the whole support
// mask. Asking for 2 with support 5 gives 1; asking for 1 with support 6 gives 6, so the result
// may hold several bits.
int VREffectiveEyeLayout(int layout, uint32_t supportedLayouts)
{
    if (supportedLayouts == 0)
        return 0;
    if ((uint32_t(layout) & supportedLayouts) != 0)
        return int(uint32_t(layout) & supportedLayouts);
    if ((supportedLayouts & 1u) != 0)
        return 1;
    return int(supportedLayouts);
}

namespace
{
    // The context's depth-format setting to the eye textures' depth format, sorted by setting.
    constexpr std::pair<int, DepthBufferFormat> kDepthFormats[] = {
        {0, kDepthFormatMin24bits_Stencil},
        {1, kDepthFormatMin24bits_Stencil},
        {2, kDepthFormatMin16bits_NoStencil},
        {3, kDepthFormatNone},
    };
} // namespace

int VREyeTextureDepthFormat(int setting)
{
    // The binary search finds the first entry not below the setting, so the table must stay
    // sorted. A setting of 7 runs off its end and -1 stops at the entry for 0; both fall through
    // to the error below.
    const auto* found =
        std::lower_bound(std::begin(kDepthFormats), std::end(kDepthFormats), setting,
                         [](const std::pair<int, DepthBufferFormat>& entry, int key) { return entry.first < key; });
    if (found != std::end(kDepthFormats) && found->first == setting)
        return found->second;
    ErrorString("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer.");
    return kDepthFormatMin24bits_Stencil;
}

float ClampVREyeRenderScale(float scale)
{
    // A scale of 0 becomes 0.01 and one of 20 becomes 10, which bounds the texture sizes computed
    // from it.
    return std::clamp(scale, 0.01f, 10.0f);
}

// Scales the angle of each side, not its length: with the near plane at 0.1, an extent of 0.1 is
// 45 degrees, and factor 0.5 gives tan(22.5 degrees) * 0.1, about 0.041. Signs survive, so left
// and bottom can be negative. The scaled angle must stay below 90 degrees, where the tangent has
// no finite value.
void ScaleFrustumExtents(float& left, float& right, float& bottom, float& top, float nearClip, float factor)
{
    for (float* extent : {&left, &right, &top, &bottom})
        *extent = std::tan(std::atan2(*extent, nearClip) * factor) * nearClip;
}

namespace
{
    void BlitEye(RenderTexture* texture, int slice, const VRBlitRects& rects, RenderTexture* target)
    {
        // The slice counts only for an array; in the other layouts the eyes differ by texture or
        // by rectangle, and 0 is passed.
        const bool array = texture->GetDimension() == kTexDim2DArray;
        ImageFilters::BlitWithBuiltinMaterial(
            texture, rects.sourceMin, rects.sourceMax, target, rects.destinationMin, rects.destinationMax,
            array ? kBlitMaterialTexArraySlice : kBlitMaterialCopy, array ? slice : 0, 0);
    }
} // namespace

// Mode 1 shows the left eye, modes 3 and 4 show both eyes side by side, and every other value
// shows the right eye.
void VRMirrorBlit(const VRMirrorSource& eyes, int mode, int fitMode, const Rectf& leftRect, const Rectf& rightRect,
                  RenderTexture* target, const Vector2f& destinationSize)
{
    if (eyes.left == nullptr || eyes.layout == 0)
        return;
    RenderTexture* const left = eyes.left;
    // A null right texture falls back to the left one. That covers a double-wide set, where the
    // caller's rectangles have to tell the eyes apart.
    RenderTexture* const right = eyes.layout == 4 ? eyes.left : (eyes.right != nullptr ? eyes.right : eyes.left);
    const RenderTextureDesc& desc = left->GetRenderTextureDesc();
    // A double-wide texture holds both eyes: one eye is half of it.
    const Vector2f eyeSize(float(desc.width), float(desc.height));
    if (mode == 3 || mode == 4)
    {
        BlitEye(left, 0, LetterboxFit(eyeSize, leftRect, destinationSize, Rectf(0.0f, 0.0f, 0.5f, 1.0f), fitMode),
                target);
        RenderTexture* second = eyes.layout == 1 ? right : left;
        BlitEye(second, 1, LetterboxFit(eyeSize, rightRect, destinationSize, Rectf(0.5f, 0.0f, 0.5f, 1.0f), fitMode),
                target);
        return;
    }
    const bool leftEye = mode == 1;
    RenderTexture* texture = leftEye || eyes.layout != 1 ? left : right;
    const int slice = eyes.layout == 4 && !leftEye ? 1 : 0;
    BlitEye(
        texture, slice,
        LetterboxFit(eyeSize, leftEye ? leftRect : rightRect, destinationSize, Rectf(0.0f, 0.0f, 1.0f, 1.0f), fitMode),
        target);
}

// ---- The eye texture sets ----

namespace
{
    // The render-texture VR usages of eye textures.
    enum EyeTextureUsage : int
    {
        kEyeUsageOneEye = 1,
        kEyeUsageBothEyes = 2,
    };
    const char* const kEyeNames[2] = {"Left", "Right"};

    // Meant for sizes of zero and up: 800.8 gives 801 and 800.4 gives 800, where a plain cast
    // would cut both to 800.
    int RoundedHalfUp(float value)
    {
        return int(value + 0.5f);
    }

    // The read/write mode of the render-texture format mapping: linear or sRGB.
    int ReadWriteMode(bool sRGB)
    {
        return sRGB ? 2 : 1;
    }

    // The source alone picks the material, by whether it is an array and whether it is
    // multisampled.
    void BlitDepth(RenderTexture* source, const Rectf& sourceRect, RenderTexture* destination,
                   const Rectf& destinationRect, int sourceSlice, int destinationSlice)
    {
        static ProfilerMarker s_Marker(kProfilerCategoryVR, "XR.BlitDepth");
        ProfilerMarkerScope scope(s_Marker);
        const bool array = source->GetDimension() == kTexDim2DArray;
        const bool multisampled = source->GetRenderTextureDesc().antiAliasing > 1;
        const BuiltinBlitMaterial material =
            array ? (multisampled ? kBlitMaterialTexArraySliceToDepthMSAA : kBlitMaterialTexArraySliceToDepth)
                  : (multisampled ? kBlitMaterialToDepthMSAA : kBlitMaterialToDepth);
        ImageFilters::BlitWithBuiltinMaterial(
            source, Vector2f(sourceRect.x, sourceRect.y), Vector2f(sourceRect.GetXMax(), sourceRect.GetYMax()),
            destination, Vector2f(destinationRect.x, destinationRect.y),
            Vector2f(destinationRect.GetXMax(), destinationRect.GetYMax()), material, sourceSlice, destinationSlice);
    }

    // Per eye: the rectangle, texture index and slice of a set of the layout.
    struct EyePlace
    {
        Rectf rect;
        int texture = 0;
        int slice = 0;
    };
    // For the right eye this gives all of texture 1 in a separate set, x 0.5 to 1 of texture 0 in
    // a double-wide set, and slice 1 of texture 0 in an array.
    EyePlace PlaceOfEye(int layout, int eye)
    {
        EyePlace place;
        switch (layout)
        {
        case kVREyeLayoutSeparate:
            place.rect = Rectf(0, 0, 1, 1);
            place.texture = eye;
            break;
        case kVREyeLayoutDoubleWide:
            place.rect = Rectf(eye == 0 ? 0.0f : 0.5f, 0.0f, 0.5f, 1.0f);
            break;
        case kVREyeLayoutTextureArray:
            place.rect = Rectf(0, 0, 1, 1);
            place.slice = eye;
            break;
        default:
            place.rect = Rectf(0, 0, 0, 0);
            break;
        }
        return place;
    }

    // The active target as it was, bound again when the scope ends.
    class ScopedActiveTarget
    {
      public:
        // Only the target at index 0 is remembered and put back.
        ScopedActiveTarget() : m_Target(RenderTexture::GetActive(0)) {}
        ~ScopedActiveTarget() { RenderTexture::SetActive(m_Target); }
        ScopedActiveTarget(const ScopedActiveTarget&) = delete;
        ScopedActiveTarget& operator=(const ScopedActiveTarget&) = delete;

      private:
        RenderTexture* m_Target;
    };
} // namespace

VREyeTextureManager::~VREyeTextureManager()
{
    ReleaseTextures();
}

// Only stores the choices: textures already made keep their layout and samples until they are
// created anew. Sample counts of 0 and 1 both become 1.
void VREyeTextureManager::Configure(int layout, bool linearColorSpace, int antiAliasing)
{
    m_Layout = layout;
    m_LinearColorSpace = linearColorSpace;
    m_AntiAliasing = antiAliasing < 2 ? 1 : antiAliasing;
}

// Hands over each pointer by reference, null ones too, so a callback can clear it and must test
// it. The engine's set is visited only while m_UseEngineSet is true, so the flag may be cleared
// only after that set's textures are gone.
template <class F> void VREyeTextureManager::ForEachTexture(F&& each)
{
    for (EyeTextureSet& set : m_Sets)
        for (RenderTexture*& texture : set.eyeTextures)
            each(texture);
    if (m_UseEngineSet)
        for (RenderTexture*& texture : m_EngineSet.eyeTextures)
            each(texture);
}

bool VREyeTextureManager::ReleaseTextures()
{
    bool destroyed = false;
    ForEachTexture(
        [&](RenderTexture*& texture)
        {
            if (texture == nullptr)
                return;
            // Never destroyed while bound.
            RenderTexture::SetActive(nullptr, 0, -1, 0, kActivatePassThrough);
            GameObjectUtility::DestroyObjectHighLevel(texture);
            texture = nullptr;
            destroyed = true;
        });
    // The sets go with their textures: a frame after this renders into none, and the next
    // CreateTextures decides afresh whether the engine needs a set of its own.
    m_Sets.clear();
    m_EngineSet = EyeTextureSet();
    // These point into m_Sets or at m_EngineSet, so they must not outlive what the sets held.
    m_CurrentSet = nullptr;
    m_CurrentDeviceSet = nullptr;
    m_UseEngineSet = false;
    return destroyed;
}

// Both axes must fit: with a limit of 4096, an eye 3000 wide at scale 1.5 needs 4500 and is
// refused.
bool VREyeTextureManager::CanAllocate(float scale) const
{
    const int maximum = GetGraphicsCaps().maxTextureSize;
    return maximum >= int(float(m_Parameters.eyeWidth) * scale) &&
           maximum >= int(float(m_Parameters.eyeHeight) * scale);
}

// After a failure the textures made so far stay in their sets until ReleaseTextures.
// ReleaseTextures also has to come before a repeated call, since CreateEyeTexture overwrites a
// slot without destroying what it holds.
bool VREyeTextureManager::CreateTextures(bool shareWithDevice, bool adoptDepth, float scale)
{
    m_RenderScale = ClampVREyeRenderScale(scale);
    m_ShareWithDevice = shareWithDevice;
    m_AdoptDepth = adoptDepth;
    // Surfaces taken from earlier textures must not be handed to the new ones in CreateEyeTexture.
    for (int eye = 0; eye < 2; ++eye)
    {
        m_AdoptedColor[eye].Reset();
        m_AdoptedDepth[eye].Reset();
    }
    const int effective = GetEffectiveLayout();
    const uint32_t flags = m_Parameters.deviceFlags;
    // Rendering straight into the device's textures needs the same layout, a device that permits
    // it and a matching size. A scale of 0.8 with unscaled device textures fails the last test, so
    // the eyes go through the engine's set and are stretched to full size when copied.
    const bool direct = m_Layout == effective && (flags & kVREyeDeviceNeverDirect) == 0 &&
                        (std::fabs(m_RenderScale - 1.0f) <= 1e-6f || (flags & kVREyeDeviceUnscaledTextures) == 0);
    bool result;
    if (direct)
        result = CreateDeviceSets(effective, m_AntiAliasing);
    else
    {
        // Set before the device sets are made, because CreateEyeTexture reads it to choose their
        // depth format. The device's textures then take one sample, as the antialiasing belongs to
        // the engine's set.
        m_UseEngineSet = true;
        result = CreateDeviceSets(effective, 1) &&
                 CreateSet(m_EngineSet, m_Layout, false, m_AntiAliasing, 0, m_LinearColorSpace);
    }
    ClearAll(kGfxClearAll);
    return result;
}

bool VREyeTextureManager::CreateDeviceSets(int mask, int samples)
{
    // A negative count gives no sets, which still counts as success; BeginFrame then leaves the
    // current sets alone.
    m_Sets.resize(size_t(std::max(m_Parameters.setCount, 0)));
    const bool sRGB = m_LinearColorSpace && (m_Parameters.deviceFlags & kVREyeDeviceLinearTextures) == 0;
    bool succeeded = true;
    for (size_t i = 0; i < m_Sets.size() && succeeded; ++i)
        succeeded = CreateSet(m_Sets[i], mask, true, samples, int(i), sRGB);
    return succeeded;
}

bool VREyeTextureManager::CreateSet(EyeTextureSet& set, int mask, bool device, int samples, int index, bool sRGB)
{
    int width, height;
    // Device textures under this flag keep the reported size. All others follow the render scale:
    // at 0.8 an eye 1001 wide becomes 801.
    if (device && (m_Parameters.deviceFlags & kVREyeDeviceUnscaledTextures) != 0)
    {
        width = int(m_Parameters.eyeWidth);
        height = int(m_Parameters.eyeHeight);
    }
    else
    {
        width = RoundedHalfUp(m_RenderScale * float(m_Parameters.eyeWidth));
        height = RoundedHalfUp(m_RenderScale * float(m_Parameters.eyeHeight));
    }
    const char* const prefix = device ? "Device" : "Kolvi";
    // The mask may carry several layouts, and the order of these tests decides: separate first,
    // then double-wide, then array.
    if ((mask & kVREyeLayoutSeparate) != 0)
    {
        set.layout = kVREyeLayoutSeparate;
        for (int eye = 0; eye < 2; ++eye)
            if (!CreateEyeTexture(set.eyeTextures[eye], device, kEyeUsageOneEye, width, height, samples, sRGB, eye,
                                  false, Format("RT%sEyeTexture%s%d", prefix, kEyeNames[eye], index)))
                return false;
        return true;
    }
    if ((mask & kVREyeLayoutDoubleWide) != 0)
    {
        set.layout = kVREyeLayoutDoubleWide;
        return CreateEyeTexture(set.eyeTextures[0], device, kEyeUsageBothEyes, width * 2, height, samples, sRGB, 0,
                                false, Format("RT%sEyeTextureDoubleWide%d", prefix, index));
    }
    if ((mask & kVREyeLayoutTextureArray) != 0)
    {
        set.layout = kVREyeLayoutTextureArray;
        return CreateEyeTexture(set.eyeTextures[0], device, kEyeUsageBothEyes, width, height, samples, sRGB, 0, true,
                                Format("RT%sEyeTextureArray%d", prefix, index));
    }
    set.layout = kVREyeLayoutFrameBuffer;
    return true;
}

bool VREyeTextureManager::CreateEyeTexture(RenderTexture*& slot, bool device, int usage, int width, int height,
                                           int samples, bool sRGB, int eye, bool isArray, const core::string& name)
{
    RenderTexture* texture = CreateObjectFromCode<RenderTexture>(kMemBaseObject);
    if (texture == nullptr)
        return false;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetGraphicsFormat(
        GraphicsFormat(GetGraphicsFormat_RenderTextureFormat(m_Parameters.colorFormat, ReadWriteMode(sRGB))));
    // The device's textures get the engine's depth only when the engine renders into them or
    // the device shares its depth.
    texture->SetDepthFormat(device && m_UseEngineSet && !m_ShareWithDevice ? int(kDepthFormatNone) : GetDepthFormat());
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(samples);
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetVRUsage(usage);
    texture->SetEyeTexture(true);
    texture->SetAllocateWithVRDevice(device, device && m_ShareWithDevice);
    RenderTextureDesc desc = texture->GetRenderTextureDesc();
    desc.SetFlag(kRTFlagAllowVerticalFlip, false);
    desc.SetFlag(kRTFlagAutoGenerateMips, false);
    desc.SetFlag(kRTFlagMipMap, false);
    if (isArray)
    {
        desc.dimension = kTexDim2DArray;
        desc.volumeDepth = 2;
    }
    texture->SetRenderTextureDesc(desc);
    texture->SetName(name.c_str());
    // Stored before the steps that can fail, so the set owns the texture and ReleaseTextures
    // destroys it even if its creation failed.
    slot = texture;
    if (!CanAllocate(m_RenderScale))
        return false;
    if (!device)
        return texture->Create();
    // The handles start out reset; a later set gets what an earlier one left for the same eye, so
    // the sets can share surfaces instead of each having its own.
    if (!texture->CreateWithSurfaces(m_AdoptedColor[eye], m_AdoptedDepth[eye], false))
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool multisampledEyes = isArray ? caps.hasMultisampledTextureArrays : caps.hasMultisampledRenderToTexture;
    if (!multisampledEyes && samples > 1 && !m_AdoptedColor[eye].IsValid())
        m_AdoptedColor[eye] = texture->GetColorSurface();
    if (!m_AdoptedDepth[eye].IsValid() && m_AdoptDepth)
        m_AdoptedDepth[eye] = texture->GetDepthSurface();
    return true;
}

void VREyeTextureManager::ClearAll(GfxClearFlags flags)
{
    if (!HasGfxDevice())
        return;
    ScopedActiveTarget restore;
    ForEachTexture(
        [&](RenderTexture*& texture)
        {
            // After a failed CreateTextures a slot may be null or hold a texture that was never
            // created, and such a texture is not to be bound.
            if (texture == nullptr || !texture->IsCreated())
                return;
            const int slice = texture->GetDimension() == kTexDim2DArray ? -1 : 0;
            RenderTexture::SetActive(texture, 0, -1, slice);
            GetGfxDevice().Clear(flags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        });
}

void VREyeTextureManager::BeginFrame(uint32_t frameIndex)
{
    if (m_Sets.empty())
        return;
    // The device's sets are taken in turn: with three sets, frame 7 uses set 1.
    EyeTextureSet* frameSet = &m_Sets[frameIndex % uint32_t(m_Sets.size())];
    // With an engine set, the same textures are rendered into each frame and only the device's set
    // rotates. Without one m_CurrentDeviceSet stays null, as ReleaseTextures leaves it, and
    // ResolveToDevice returns at once.
    if (m_UseEngineSet)
    {
        m_CurrentSet = &m_EngineSet;
        m_CurrentDeviceSet = frameSet;
    }
    else
        m_CurrentSet = frameSet;
}

RenderTexture* VREyeTextureManager::SetTexture(const EyeTextureSet* set, int layout, int eye) const
{
    if (set == nullptr || eye < 0 || eye > 1)
        return nullptr;
    // In a double-wide or array set both eyes get texture 0; picking the half or the slice is left
    // to the caller.
    const bool oneTexture = (layout & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0;
    return set->eyeTextures[oneTexture ? 0 : eye];
}

RenderTexture* VREyeTextureManager::GetEyeTexture(int eye) const
{
    return SetTexture(m_CurrentSet, m_CurrentSet != nullptr ? m_CurrentSet->layout : 0, eye);
}

RenderTexture* VREyeTextureManager::GetDeviceEyeTexture(int eye) const
{
    // Null while the eyes render straight into the device's textures, as BeginFrame then sets no
    // separate device set.
    return SetTexture(m_CurrentDeviceSet, GetEffectiveLayout(), eye);
}

RenderTextureDesc VREyeTextureManager::GetEyeTextureDesc() const
{
    RenderTextureDesc desc = GetEyeTextureDescForSize(RoundedHalfUp(m_RenderScale * float(m_Parameters.eyeWidth)),
                                                      RoundedHalfUp(m_RenderScale * float(m_Parameters.eyeHeight)));
    if (m_Layout == kVREyeLayoutDoubleWide)
        desc.width *= 2;
    // Replaces the flags from GetEyeTextureDescForSize instead of adding to them, so automatic
    // mips are dropped and the vertical flip comes back only under a scriptable render pipeline.
    desc.flags = m_LinearColorSpace ? (kRTFlagSRGB | kRTFlagEyeTexture) : kRTFlagEyeTexture;
    if (IsScriptableRenderPipelineActive())
        desc.flags |= kRTFlagAllowVerticalFlip;
    return desc;
}

RenderTextureDesc VREyeTextureManager::GetEyeTextureDescForSize(int width, int height) const
{
    RenderTextureDesc desc;
    const int eyeWidth = RoundedHalfUp(m_RenderScale * float(m_Parameters.eyeWidth));
    // A width of zero or less means the width of two eyes, in every layout: 2000 for an eye of
    // 1000 at scale 1. The height falls back to that of one eye.
    desc.width = width > 0 ? width : eyeWidth * 2;
    desc.height = height > 0 ? height : RoundedHalfUp(m_RenderScale * float(m_Parameters.eyeHeight));
    desc.antiAliasing = 1;
    desc.volumeDepth = 1;
    desc.mipCount = -1;
    desc.colorFormat =
        int32_t(GetGraphicsFormat_RenderTextureFormat(m_Parameters.colorFormat, ReadWriteMode(m_LinearColorSpace)));
    desc.depthFormat = GetDepthFormat();
    desc.dimension = kTexDim2D;
    desc.vrUsage = m_Layout == kVREyeLayoutSeparate                                        ? kEyeUsageOneEye
                   : (m_Layout & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0 ? kEyeUsageBothEyes
                                                                                           : 0;
    if (m_Layout == kVREyeLayoutTextureArray)
    {
        desc.volumeDepth = 2;
        desc.dimension = kTexDim2DArray;
    }
    desc.flags = m_LinearColorSpace ? (kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagAllowVerticalFlip)
                                    : (kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip);
    return desc;
}

// Records a surface with the set and slot whose texture it belongs to, matched by either of the
// texture's IDs. The outputs are written only when it returns true. A double-wide or array set has
// its texture in slot 0, so eye comes back as 0 there.
bool VREyeTextureManager::AssignSurface(RenderSurfaceHandle surface, bool isColor, int& eye, int& setIndex,
                                        bool& deviceNeverDirect)
{
    if (!surface.IsValid())
        return false;
    for (size_t i = 0; i < m_Sets.size(); ++i)
        for (int e = 0; e < 2; ++e)
        {
            const RenderTexture* texture = m_Sets[i].eyeTextures[e];
            if (texture == nullptr)
                continue;
            const TextureID id = surface.object->textureID;
            if (texture->GetTextureID() != id && texture->GetSecondaryTextureID() != id)
                continue;
            (isColor ? m_Sets[i].colorSurfaces : m_Sets[i].depthSurfaces)[e] = surface;
            eye = e;
            setIndex = int(i);
            deviceNeverDirect = (m_Parameters.deviceFlags & kVREyeDeviceNeverDirect) != 0;
            return true;
        }
    return false;
}

// Finds only what AssignSurface recorded. An invalid handle is turned away first, before it can be
// compared with entries that were never assigned.
bool VREyeTextureManager::FindSurface(RenderSurfaceHandle surface, int& eye, int& setIndex) const
{
    if (!surface.IsValid())
        return false;
    for (size_t i = 0; i < m_Sets.size(); ++i)
        for (int e = 0; e < 2; ++e)
            if (m_Sets[i].colorSurfaces[e] == surface || m_Sets[i].depthSurfaces[e] == surface)
            {
                eye = e;
                setIndex = int(i);
                return true;
            }
    return false;
}

void VREyeTextureManager::NotifyPlugins(const EyeTextureSet& set, VRPluginBlitFlags flags)
{
    // The one texture of a double-wide or array set; of separate eyes the right one's.
    const bool oneTexture = (set.layout & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0;
    const RenderTexture* texture = set.eyeTextures[oneTexture ? 0 : 1];
    m_PluginNotices.Send(texture != nullptr ? texture->GetTextureID().m_ID : 0, set.layout, flags);
}

void VREyeTextureManager::ResolveToDevice(bool copyDepth)
{
    if (m_CurrentDeviceSet == nullptr)
        return;
    // The plugins are told before the checks below, so they get the notice even when nothing is
    // copied.
    NotifyPlugins(*m_CurrentDeviceSet, kVRPluginBlitPlain);
    if (m_CurrentSet == nullptr || m_CurrentDeviceSet->layout == 0 || !m_UseEngineSet || !HasGfxDevice())
        return;
    ScopedActiveTarget restore;
    for (int eye = 0; eye < 2; ++eye)
    {
        // Source and destination may differ in layout. From separate engine textures to a
        // double-wide device texture, the right eye goes from all of texture 1 to x 0.5 to 1 of
        // texture 0.
        const EyePlace to = PlaceOfEye(m_CurrentDeviceSet->layout, eye);
        const EyePlace from = PlaceOfEye(m_CurrentSet->layout, eye);
        RenderTexture* source = m_CurrentSet->eyeTextures[from.texture];
        RenderTexture* destination = m_CurrentDeviceSet->eyeTextures[to.texture];
        if (source == nullptr || destination == nullptr)
            continue;
        const bool array = source->GetDimension() == kTexDim2DArray;
        ImageFilters::BlitWithBuiltinMaterial(
            source, Vector2f(from.rect.x, from.rect.y), Vector2f(from.rect.GetXMax(), from.rect.GetYMax()), destination,
            Vector2f(to.rect.x, to.rect.y), Vector2f(to.rect.GetXMax(), to.rect.GetYMax()),
            array ? kBlitMaterialTexArraySlice : kBlitMaterialCopy, from.slice, to.slice);
        if (copyDepth)
            BlitDepth(source, from.rect, destination, to.rect, from.slice, to.slice);
    }
}

void VREyeTextureManager::MirrorBlit(const VRDeviceContext& context, int mode, int fitMode, const Rectf& leftRect,
                                     const Rectf& rightRect, RenderTexture* target)
{
    if (m_CurrentSet == nullptr || m_CurrentSet->layout == 0 || !HasGfxDevice())
        return;
    NotifyPlugins(*m_CurrentSet, mode == kVRMirrorViewRightEye ? kVRPluginBlitMirrorsRightEye : kVRPluginBlitPlain);
    RenderTexture* const left = m_CurrentSet->eyeTextures[0];
    // An array holds the right eye in the same texture. In a double-wide set this is the unused
    // second slot, and VRMirrorBlit puts the left texture in place of a null one.
    RenderTexture* const right = m_CurrentSet->layout == kVREyeLayoutTextureArray ? left : m_CurrentSet->eyeTextures[1];
    // This mode draws to the screen and returns before the fit, so target, fitMode and both
    // rectangles play no part in it.
    if (mode == kVRMirrorViewDistortion)
    {
        RenderTexture::SetActive(nullptr);
        GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        if (m_CurrentSet->layout == kVREyeLayoutDoubleWide)
        {
            m_Distortion.PrepareCombinedMesh(context);
            m_Distortion.DrawCombinedMesh(left);
        }
        else
        {
            m_Distortion.PrepareEyeMeshes(context);
            m_Distortion.DrawEyeMeshes(left, right, nullptr);
        }
        return;
    }
    // The fit needs the pixel size of what is drawn to: the target's own, or the screen's when
    // there is no target.
    Vector2f destination(0, 0);
    if (target != nullptr)
        destination =
            Vector2f(float(target->GetRenderTextureDesc().width), float(target->GetRenderTextureDesc().height));
    else if (const ScreenManager* screen = GetScreenManagerPtr())
        destination = Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
    VRMirrorSource eyes;
    eyes.left = left;
    eyes.right = right;
    eyes.layout = m_CurrentSet->layout;
    VRMirrorBlit(eyes, mode, fitMode, leftRect, rightRect, target, destination);
}

// Does nothing without a left target. The active target is not put back afterwards, unlike in
// ResolveToDevice, so the caller has to bind what it needs next.
void VREyeTextureManager::CopyFromTargets(RenderTexture* left, RenderTexture* right)
{
    if (m_CurrentSet == nullptr || left == nullptr)
        return;
    const bool oneTexture = (m_CurrentSet->layout & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0;
    if (RenderTexture* eye0 = m_CurrentSet->eyeTextures[0])
    {
        RenderTexture::SetActive(left, 0, -1, -1);
        left->ResolveAntiAliasedSurfaceInto(*eye0);
    }
    if (right != nullptr && right != left)
        if (RenderTexture* eye1 = m_CurrentSet->eyeTextures[oneTexture ? 0 : 1])
        {
            RenderTexture::SetActive(right, 0, -1, -1);
            right->ResolveAntiAliasedSurfaceInto(*eye1);
        }
}

void VREyeTextureManager::CopyDepthFromTargets(RenderTexture* left, RenderTexture* right)
{
    if (m_CurrentSet == nullptr || left == nullptr || right == nullptr)
        return;
    RenderTexture* eye0 = m_CurrentSet->eyeTextures[0];
    if (eye0 == nullptr)
        return;
    const Rectf full(0, 0, 1, 1);
    // An array carries both eyes, so each slice goes to the same slice of the eye texture. The
    // right target is not read then, though it must not be null.
    if (left->GetDimension() == kTexDim2DArray)
    {
        BlitDepth(left, full, eye0, full, 0, 0);
        BlitDepth(left, full, eye0, full, 1, 1);
        return;
    }
    BlitDepth(left, full, eye0, full, 0, 0);
    const bool oneTexture = (m_CurrentSet->layout & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0;
    if (right != left)
        if (RenderTexture* eye1 = m_CurrentSet->eyeTextures[oneTexture ? 0 : 1])
            BlitDepth(right, full, eye1, full, 0, 0);
}
