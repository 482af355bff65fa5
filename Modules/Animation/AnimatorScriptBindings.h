#pragma once
// The native side of KolviEngine.Animator's internal calls. Instance calls on a missing or
// destroyed animator raise NullReferenceException; parameter calls report a name that does
// not exist or has another kind as a warning, once per animator and name.
//
// Main thread.

// Adds the registrar of the calls (before the scripting runtime starts). Idempotent.
void RegisterAnimatorScriptBindings();
