#pragma once
// Internal calls of the core module's application, screen, logging, time and preference
// classes, of the object, game object, component, behaviour, scene and
// asynchronous-operation classes, of the math and value types, and of the legacy input
// module's queries.
//
// RegisterExportBindings adds one registrar per class to the list that
// InitializeScriptingRuntime runs (call it before that; calling it again adds
// nothing). The Register*Bindings functions put their calls into the runtime's
// table at once; they may also run after the runtime started (tests do).
// Main thread.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ManagedApplicationEvents.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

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
void RegisterApplicationBindings();

// Game objects (but their component searches) and NoAllocHelpers.
void RegisterGameObjectBindings();
// Scenes and the scene manager.
void RegisterSceneManagerBindings();
// Resources (loading from the resource container) and the other platform's permissions.
void RegisterResourcesBindings();
// SystemInfo's device answers, SortingLayer values and the project's colour space.
void RegisterSystemInfoBindings();
// The Android bridge's 61 calls: stubs with neutral answers (no Android runtime here).
void RegisterAndroidJNIBindings();

// The first resource stored under `path` (already with '/' separators) whose wrapper is of
// the System.Type `systemType` or derives from it, or, for a stored game object, its first
// component of that type; null when none is (an exception of the component search goes
// to `exception`, and the result is null).
ScriptingObjectPtr LoadResource(const core::string& path, ScriptingObjectPtr systemType,
                                ScriptingExceptionPtr* exception);
