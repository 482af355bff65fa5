#pragma once
// What a playable holds to animate its script object's fields from a clip's float curves
// without the animation stream: made and destroyed through IAnimation, evaluated by the
// playable (its time, as a float) before its script's frame callback. Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class IAnimatedPropertyEvaluator
{
  public:
    virtual ~IAnimatedPropertyEvaluator() = default;
    // Writes every curve's value at `time` into the object's fields; nothing for null.
    virtual void Evaluate(ScriptingObjectPtr object, float time) = 0;
};
