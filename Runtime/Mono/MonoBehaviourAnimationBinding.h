#pragma once
// Lets animation clips drive the enabled state of script behaviours through the
// property "m_Enabled" (value > 0.001 or < -0.001 means enabled).
//
// The binding interface is the animation module's (Modules/Animation/Public). IAnimation
// below is the side of its module slot that registration uses: the animation module
// implements it, publishes it (SetIAnimation, ModuleInterfaces.h), and then calls the
// bindings registered with it. Without a module, registration does nothing.
//
// Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <cstdint>

class Object;
namespace Kolvi
{
    class Type;
}

// The animation module's entry, published in its module slot.
class IAnimation
{
  public:
    virtual void RegisterIAnimationBinding(const Kolvi::Type* type, int32_t bindingKind,
                                           const IAnimationBinding* binding) = 0;

  protected:
    ~IAnimation() = default;
};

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

// With an animation module: creates the binding and registers it for the
// MonoBehaviour type. Idempotent.
void RegisterMonoBehaviourAnimationBinding();
void ReleaseMonoBehaviourAnimationBinding();
// The registered binding, or null.
const MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding();
