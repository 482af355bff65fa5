#pragma once
// The animation binding of UI::RectTransform (custom binding number 28): the float properties
// animation can drive ("m_LocalPosition.z", the x and y of "m_AnchoredPosition", "m_AnchorMin",
// "m_AnchorMax", "m_SizeDelta" and "m_Pivot"); a curve's attribute is the CRC-32 of the
// property's name. Setters go through the rect transform's setters, so an unchanged value does
// nothing and a changed one re-applies the driven properties once.
//
// The binding is one object for the program's life; the animation module adds its registrar at
// its start (AnimationModule::Initialize), which registers it with the interface it publishes.
//
// Threading: main thread only (it calls rect-transform setters).

#include "Modules/Animation/Public/AnimationBinding.h"

namespace UI
{
    inline constexpr int kRectTransformBindingNumber = 28;
    inline constexpr int kRectTransformAnimatedProperties = 11;

    IAnimationBinding& GetRectTransformAnimationBinding();
    // Called by the animation module at its start. Idempotent.
    void RegisterRectTransformAnimationBinding();
} // namespace UI
