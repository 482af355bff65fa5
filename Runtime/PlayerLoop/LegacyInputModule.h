#pragma once
// The legacy-input module's part in the player loop: its registration adds a
// module record ("InputLegacy") whose initialise hook fills the
// "PreUpdate/SendMouseEvents" cell and whose cleanup hook empties it again.
//
// The step, when LegacyInputSendsMouseEventsThisFrame, calls the managed
// SendMouseEvents.DoSendMouseEvents(1) (assembly "KolviEngine.InputLegacyModule.dll",
// namespace "KolviEngine"; ManagedSendMouseEvents).
//
// Thread safety: main thread, during start-up and shutdown.

// Appends the module record and its hooks to the ModuleRegistry (once).
void RegisterLegacyInputModule();

// The hooks themselves (exposed for the engine's module stages and tests). The
// initialise hook runs its work once until the cleanup hook resets the guard.
void LegacyInputModuleInitialize();
void LegacyInputModuleCleanup();
// Playing this frame and the build settings' mouse-events flag set.
bool LegacyInputSendsMouseEventsThisFrame();
