#pragma once
// How other modules take part in animation beside the engine's IAnimation
// (Runtime/Core/Services/IAnimation.h), which the animation module installs while it runs.
//
// Owners of custom bindings (IAnimationBinding, numbered 21 to 40) register them through
// IAnimation::RegisterIAnimationBinding. Since an owner's class may be set up before or after
// the module starts, the owner adds a registrar once (AddAnimationBindingRegistrar): it runs
// with the module's IAnimation whenever the module installs it, at once when it already has.
// The binding objects stay the owner's and must outlive the module's run.
//
// Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Core/Services/IAnimation.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

typedef void (*AnimationBindingRegistrar)(IAnimation& animation);
// Idempotent per registrar.
void AddAnimationBindingRegistrar(AnimationBindingRegistrar registrar);
