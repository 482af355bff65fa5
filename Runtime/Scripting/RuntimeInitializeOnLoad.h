#pragma once
// The managed methods marked to run once the player's first scene has loaded
// (RuntimeInitializeOnLoadMethodAttribute): static, without parameters, in any
// assembly of the script manager; run in assembly order, then in the order of the
// classes and methods of each assembly. A method of another shape is skipped with an
// error naming it; an exception thrown by one is logged and the next one still runs.
//
// Main thread; the scene loader calls it through its hook after the first scene is
// activated.

// Runs the marked methods; nothing without a script manager whose core module has the
// attribute class. When there are any, `beforeRunning`(context) runs first (when given).
void RunAfterSceneLoadInitializeMethods(void (*beforeRunning)(void* context) = nullptr, void* context = nullptr);
// Installs RunAfterSceneLoadInitializeMethods as the scene loader's AfterFirstSceneLoadService.
void InstallRuntimeInitializeOnLoadMethods();
