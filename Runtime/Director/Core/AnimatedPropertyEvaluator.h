#pragma once
// What a playable holds to animate its script object's fields from a clip's float curves
// without the animation stream: made by the animation module (IAnimation), owned and deleted
// by the playable, evaluated by it (its time, as a float) before its script's frame callback.
// Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class IAnimatedPropertyEvaluator
{
  public:
    virtual ~IAnimatedPropertyEvaluator() = default;
    // Writes every curve's value at `time` into the object's fields; nothing for null.
    virtual void Evaluate(ScriptingObjectPtr object, float time) = 0;
};
