#pragma once
// AnimatedPropertyEvaluator: float curves written straight into a script object's fields.
// Each added curve's attribute is resolved once into a bound field (ManagedFieldPath.h)
// against the object's class, and the curve copied; Evaluate writes every item's value at a
// time (a one-key curve's key value at any time). Curves whose attribute does not bind are
// skipped, so an evaluator may hold fewer items than it was given curves, or none.
//
// Threading: main thread.

#include "Modules/Animation/ManagedFieldPath.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Math/AnimationCurve.h"

#include <memory>
#include <vector>

struct FloatCurve;

class AnimatedPropertyEvaluator final : public IAnimatedPropertyEvaluator
{
  public:
    // False (nothing added) for a null object or an attribute that binds no supported field.
    bool AddCurve(const FloatCurve& curve, ScriptingObjectPtr object);
    void AddCurves(const std::vector<FloatCurve>* curves, ScriptingObjectPtr object);
    void Evaluate(ScriptingObjectPtr object, float time) override;
    size_t GetItemCount() const { return m_Items.size(); }

  private:
    struct AnimatedPropertyItem
    {
        BoundManagedField field;
        AnimationCurve curve;
    };
    std::vector<std::unique_ptr<AnimatedPropertyItem>> m_Items;
};
