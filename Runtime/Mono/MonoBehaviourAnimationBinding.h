#pragma once
// Lets animation clips drive the enabled state of script behaviours through the
// property "m_Enabled" (value > 0.001 or < -0.001 means enabled).
//
// The animation system is not part of this build yet. IAnimation and
// IAnimationBinding below are its side of the seam: the animation module
// implements IAnimation, publishes it in the module slot (SetIAnimation,
// ModuleInterfaces.h), and then calls the bindings registered with it.
// Without a module, registration does nothing.
//
// Main thread.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <cstdint>

class Object;
namespace Kolvi
{
    class Type;
}

// What a binding acts on: the object the curve is bound to.
struct BoundCurve
{
    Object* targetObject = nullptr;
};

// Value types a binding reports (the animation system's codes).
enum AnimationBindingValueType : int32_t
{
    kAnimationBindFloat = 0,
    kAnimationBindBool = 1,
};

// A property binding of the animation system; slot order is the contract.
class IAnimationBinding
{
  public:
    virtual float GetFloatValue(const BoundCurve& bind) const = 0;
    virtual void SetFloatValue(const BoundCurve& bind, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bind, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bind) const = 0;
    // True when the binding can animate the attribute (on a value curve unless
    // `pptrCurve`).
    virtual bool GenerateBinding(const core::string& attribute, bool pptrCurve) const = 0;
    virtual AnimationBindingValueType BindValueType() const = 0;
    // The two string conversions every binding inherits.
    virtual core::string SerializedPropertyPathToCurveAttribute(const core::string& path) const { return path; }
    virtual core::string CurveAttributeToSerializedPath(const core::string& attribute) const { return attribute; }

  protected:
    ~IAnimationBinding() = default;
};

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
    bool GenerateBinding(const core::string& attribute, bool pptrCurve) const override;
    AnimationBindingValueType BindValueType() const override { return kAnimationBindBool; }
};

// With an animation module: creates the binding and registers it for the
// MonoBehaviour type. Idempotent.
void RegisterMonoBehaviourAnimationBinding();
void ReleaseMonoBehaviourAnimationBinding();
// The registered binding, or null.
const MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding();
