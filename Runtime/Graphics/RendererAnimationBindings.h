#pragma once
// The animation bindings the renderers own: 23 the sprite of a SpriteRenderer ("m_Sprite",
// object-reference curves), 26 the renderer flags "m_ReceiveShadows" and "m_SortingOrder",
// 29 and 30 the line and trail width multipliers ("m_Parameters.widthMultiplier"). Each is
// one object for the program's life, registered with the animation interface whenever the
// animation module publishes it (each renderer class's registration adds its registrar).
//
// Main thread (the setters are the renderers' own).

#include "Modules/Animation/Public/AnimationBinding.h"

inline constexpr int32_t kSpriteRendererBindingNumber = 23;
inline constexpr int32_t kRendererPropertyBindingNumber = 26;
inline constexpr int32_t kLineParametersBindingNumber = 29;
inline constexpr int32_t kTrailParametersBindingNumber = 30;

// Idempotent.
void RegisterRendererAnimationBinding();
void RegisterSpriteRendererAnimationBinding();
void RegisterLineRendererAnimationBinding();
void RegisterTrailRendererAnimationBinding();

IAnimationBinding& GetSpriteRendererAnimationBinding();
IAnimationBinding& GetRendererPropertyAnimationBinding();
IAnimationBinding& GetLineParametersAnimationBinding();
IAnimationBinding& GetTrailRendererParametersAnimationBinding();
