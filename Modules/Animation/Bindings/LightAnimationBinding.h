#pragma once
// The light's animatable properties (custom binding 25): its colour channels, cookie size,
// halo, intensity, range, shadow strength, biases and near plane, spot angle and colour
// temperature, each a float curve named as the stored field ("m_Color.r",
// "m_Shadows.m_Bias", ...). Every setter goes through the light's own setter, so the shared
// light data is made private first and the light manager hears of the change.
//
// Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"

inline constexpr int32_t kLightBindingNumber = 25;

// Idempotent; registers whenever the animation module publishes its interface.
void RegisterLightAnimationBinding();
IAnimationBinding& GetLightAnimationBinding();
