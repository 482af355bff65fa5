#pragma once
// The camera's animatable properties (custom binding 37): "field of view" and
// "m_FocalLength", float curves. A physical camera's view angle follows its focal length, so
// there an animated field of view changes nothing and the focal length is what moves it.
//
// Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"

inline constexpr int32_t kCameraBindingNumber = 37;

// Idempotent; registers whenever the animation module publishes its interface.
void RegisterCameraAnimationBinding();
IAnimationBinding& GetCameraAnimationBinding();
