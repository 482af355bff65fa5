#pragma once
// The engine's side of the application's life: bringing the engine up in a fixed
// order (runtime, engine without graphics, graphics, first scene) and taking it down.
//
// Every function here is for the main thread. Start-up failures are printed once with
// LogPrintf and returned as false; the shell ends the process (nothing is rolled back).
//
// Files read from the data folder: "globalgamemanagers" (required; the manager of slot N
// at local file ID N + 1), "globalgamemanagers.assets" (object 1: the PreloadData),
// "data.kolvi3d" (optional archive), "level0" + "sharedassets0.assets" (build scene 0).
//
// Scenes go through the scene manager and the preload manager; the graphics device,
// the time, input and screen managers and managed code are called directly; XR and game
// controllers through their services, and so is audio (IAudio,
// Runtime/Core/Services/IAudio.h): without an audio module its steps do nothing.

#include "Runtime/Core/Containers/String.h"

#include <cstddef>

class Object;
class PreloadManagerOperation;

// Process-wide runtime: main thread, file system, static initialisers. Once.
void StartEngineRuntime();
void StopEngineRuntime();
bool IsEngineRuntimeStarted();
// The main thread's temporary allocations come from a stack of their own, as a worker
// thread's do, but larger: the main thread loads files and builds frames. The runtime's
// start gives the calling thread one unless it has one already; its stop releases only
// the one it gave (live blocks then are reported and kept, as any thread's are).
inline constexpr size_t kMainThreadTempAllocatorSize = 0x100000;
void InitializeMainThreadTempAllocator();
void ReleaseMainThreadTempAllocator();

// Registers every native class a player's data files may hold. Start-up and the
// bundle baker both call it so a baked file never names a class the player lacks.
void RegisterPlayerDataClasses();
// Registers modules (through the table the program handed in, Runtime/Core/Modules/ModuleTable.h;
// false without one), classes, managers and engine services; false on failure.
bool InitializeEngine();
// Module and manager teardown. First every scene is unloaded (list order, then the
// DontDestroyOnLoad scene's objects): each root game object is deactivated and then
// destroyed, so behaviours get OnDisable and then OnDestroy while scripting still runs.
// The scene unload happens even when the engine was never initialised. The built-in
// resource table is emptied (its loaded objects destroyed) before the modules go.
void StopEngineCore();

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
// The graphics-side initialisation (it names the built-in resources), the capability
// check, then the managers' assets load.
bool PlayerInitEngineGraphics();
// Makes an empty scene active, then loads build scene 0 ("level0" with
// "sharedassets0.assets") as the first scene. Synchronously, the scene's objects are
// loaded, awake and the scene active on return, and the result is null. Asynchronously,
// the result is the queued load operation with the caller's reference: the caller pumps
// the preload manager until IsDone, then releases it. Null when a VR device starts the
// first scene itself.
PreloadManagerOperation* PlayerStartFirstScene(bool async);
// The first scene's load alone (a VR splash screen loads it behind itself): the operation
// when async, else null after loading it.
PreloadManagerOperation* PlayerLoadFirstLevel(bool async);
// False when managed code cancelled the quit (only without forceQuit).
bool PlayerShutdown(bool forceQuit);
bool PlayerPrepareQuit(bool forceQuit);

// Empty on success; otherwise the text to print.
core::string LoadGlobalManagers(const char* managersFile);
core::string LoadGlobalManagerAssets(const char* managersFile, const char* assetsFile, uint32_t slotMask);

void RegisterBuiltinResourceFileRemaps(const core::string& applicationFolder);
