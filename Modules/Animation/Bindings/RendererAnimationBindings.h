#pragma once
// The animation bindings the renderers own: 21 the material in a slot
// ("m_Materials.Array.data[N]", object-reference curves), 22 shader properties animated on the
// renderer ("material.NAME" or "material.NAME.C" with one component letter, float curves,
// written into the renderer-wide property sheet so the material assets stay as they are),
// 23 the sprite of a SpriteRenderer ("m_Sprite",
// object-reference curves), 26 the renderer flags "m_ReceiveShadows" and "m_SortingOrder",
// 29 and 30 the line and trail width multipliers ("m_Parameters.widthMultiplier"). Each is
// one object for the program's life, registered with the animation interface whenever the
// animation module publishes it (the module adds their registrars at its start).
//
// Main thread (the setters are the renderers' own).

#include "Modules/Animation/Public/AnimationBinding.h"

inline constexpr int32_t kRendererMaterialSlotBindingNumber = 21;
inline constexpr int32_t kRendererMaterialPropertyBindingNumber = 22;
inline constexpr int32_t kSpriteRendererBindingNumber = 23;
inline constexpr int32_t kRendererPropertyBindingNumber = 26;
inline constexpr int32_t kLineParametersBindingNumber = 29;
inline constexpr int32_t kTrailParametersBindingNumber = 30;

// Idempotent.
void RegisterRendererAnimationBinding();
void RegisterSpriteRendererAnimationBinding();
void RegisterLineRendererAnimationBinding();
void RegisterTrailRendererAnimationBinding();

IAnimationBinding& GetRendererMaterialSlotAnimationBinding();
IAnimationBinding& GetRendererMaterialPropertyAnimationBinding();
IAnimationBinding& GetSpriteRendererAnimationBinding();

// The attribute of a material property curve: bits 0-27 the property name's hash while
// generic (its shader property ID once bound), bits 28-29 the component, bits 30-31 the kind.
enum class MaterialCurveKind : uint32_t
{
    kVectorComponent = 0,
    kColorComponent = 1,
    kFloat = 2,
};
// False when the attribute is not one of "material.NAME" or "material.NAME.C" (C one of
// x, y, z, w, r, g, b, a).
bool EncodeMaterialCurveAttribute(const core::string& attribute, uint32_t& encoded);
IAnimationBinding& GetRendererPropertyAnimationBinding();
IAnimationBinding& GetLineParametersAnimationBinding();
IAnimationBinding& GetTrailRendererParametersAnimationBinding();
