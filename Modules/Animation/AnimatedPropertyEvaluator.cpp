/*
 * Binds float curves to script fields as they are added and later writes their sampled values into
 * an object, which must have the same field layout as the one passed to AddCurve, because the
 * items keep offsets found there.
 */
#include "Modules/Animation/AnimatedPropertyEvaluator.h"

#include "Modules/Animation/AnimationClip.h"

bool AnimatedPropertyEvaluator::AddCurve(const FloatCurve& curve, ScriptingObjectPtr object)
{
    BoundManagedField field;
    if (object == nullptr || !BindFieldPath(curve.attribute.c_str(), object, field))
        return false;
    std::unique_ptr<AnimatedPropertyItem> item(new AnimatedPropertyItem{field, curve.curve});
    m_Items.push_back(std::move(item));
    return true;
}

void AnimatedPropertyEvaluator::AddCurves(const std::vector<FloatCurve>* curves, ScriptingObjectPtr object)
{
    if (curves == nullptr)
        return;
    // The result of AddCurve is dropped, so a curve that cannot bind does not stop the ones after
    // it.
    for (const FloatCurve& curve : *curves)
        AddCurve(curve, object);
}

void AnimatedPropertyEvaluator::Evaluate(ScriptingObjectPtr object, float time)
{
    if (object == nullptr)
        return;
    for (const std::unique_ptr<AnimatedPropertyItem>& item : m_Items)
    {
        const AnimationCurve& curve = item->curve;
        // One key is that key's value at any time: nothing to evaluate.
        const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(time);
        WriteBoundField(item->field, object, value);
    }
}
