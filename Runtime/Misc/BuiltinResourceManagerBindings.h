#pragma once
// The internal call behind the managed Resources.GetBuiltinResource(type, path).
//
// An empty or null path raises the managed ArgumentException "Invalid path".
// Otherwise the built-in resource of the requested class's native type is
// looked up (missing or wrong-typed resources log the built-in manager's error)
// and its managed wrapper is returned only when the wrapper's class is the
// requested class or derives from it; else null. A class without a native type
// answers null.
//
// The built-in resource manager's unit adds RegisterBuiltinResourceBindings to the
// internal-call registrars when the program starts; calling it registers the call
// at once (tests).
// Thread: main thread, like every managed call into the object model.

void RegisterBuiltinResourceBindings();
