#pragma once
// Lets animation clips drive the enabled state of script behaviours through the
// property "m_Enabled" (value > 0.001 or < -0.001 means enabled).
//
// The binding is registered with the animation interface (Modules/Animation/Public) whenever
// the animation module publishes it; without the module nothing is registered.
//
// Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Object;
namespace Kolvi
{
    class Type;
}

// Binding kind of script behaviours in the animation system.
inline constexpr int32_t kMonoBehaviourBindingKind = 24;

class MonoBehaviourPropertyBinding final : public IAnimationBinding
{
  public:
    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Only "m_Enabled", only on value curves.
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& binding) const override;
    // The bool value type.
    const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// Adds the registrar that registers the binding for the MonoBehaviour type. Idempotent.
void RegisterMonoBehaviourAnimationBinding();
// The binding (one for the program's life).
const MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding();
