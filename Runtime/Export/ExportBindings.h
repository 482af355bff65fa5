#pragma once
// Internal calls of the core module's logging, time and preference classes, of the
// object, component, behaviour and asynchronous-operation classes, of the math and
// value types, and of the legacy input module's touch queries.
//
// RegisterExportBindings adds one registrar per class to the list that
// InitializeScriptingRuntime runs (call it before that; calling it again adds
// nothing). The Register*Bindings functions put their calls into the runtime's
// table at once; they may also run after the runtime started (tests do).
// Main thread.

void RegisterExportBindings();

void RegisterDebugBindings();
void RegisterTimeBindings();
void RegisterPlayerPrefsBindings();
void RegisterInputBindings();
// Native peers of the animation curve, gradient and edge-offset wrappers.
void RegisterValueWrapperBindings();
// Mathf, Random, Vector3, Quaternion, Matrix4x4 and ColorUtility.
void RegisterMathBindings();
// LayerMask and Handheld.
void RegisterMiscValueBindings();
void RegisterObjectBindings();
