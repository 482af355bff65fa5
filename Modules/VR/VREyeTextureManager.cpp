#include "Modules/VR/VREyeTextureManager.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

VRBlitRects LetterboxFit(const Vector2f& eyeSize, const Rectf& source, const Vector2f& destinationSize,
                         const Rectf& destination, int fitMode)
{
    Vector2f sourceSize(source.width, source.height);
    Vector2f destinationRectSize(destination.width, destination.height);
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

int VREyeTextureDepthFormat(int setting)
{
    switch (setting)
    {
    case 0:
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 0;
    default:
        ErrorString("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer.");
        return 2;
    }
}

float ClampVREyeRenderScale(float scale)
{
    return std::clamp(scale, 0.01f, 10.0f);
}

void ScaleFrustumExtents(float& left, float& right, float& bottom, float& top, float nearClip, float factor)
{
    for (float* extent : {&left, &right, &top, &bottom})
        *extent = std::tan(std::atan2(*extent, nearClip) * factor) * nearClip;
}

namespace
{
    void BlitEye(RenderTexture* texture, int slice, const VRBlitRects& rects, RenderTexture* target)
    {
        const bool array = texture->GetDimension() == kTexDim2DArray;
        ImageFilters::BlitWithBuiltinMaterial(
            texture, rects.sourceMin, rects.sourceMax, target, rects.destinationMin, rects.destinationMax,
            array ? kBlitMaterialTexArraySlice : kBlitMaterialCopy, array ? slice : 0, 0);
    }
} // namespace

void VRMirrorBlit(const VRMirrorSource& eyes, int mode, int fitMode, const Rectf& leftRect, const Rectf& rightRect,
                  RenderTexture* target, const Vector2f& destinationSize)
{
    if (eyes.left == nullptr || eyes.layout == 0)
        return;
    RenderTexture* const left = eyes.left;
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
