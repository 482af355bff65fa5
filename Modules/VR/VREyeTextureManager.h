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

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class RenderTexture;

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
