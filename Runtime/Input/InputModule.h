#pragma once
// The input and time layer's registration with the engine.
//
// RegisterInputAndTimeManagers (idempotent, main thread, before the engine loads its
// global managers) registers the TimeManager and InputManager classes, refreshes the
// manager context's slot classes and installs the player-loop and start-up seams:
//   "Initialization/PlayerUpdateTime"  -> TimeManager::OnFrameBoundary(4), AdvanceFrameTime
//   FixedUpdate loop condition         -> TimeManager::NextFixedStep
//   pause change                       -> TimeManager::NotifyPauseChanged
//   first-scene time reset             -> TimeManager::ResetTime
//   "EarlyUpdate/UpdateInputManager"   -> InputManager::NewInputFrame
//   "PreUpdate/CheckTexFieldInput", "PostLateUpdate/ResetInputAxis" -> text-field flag, ResetInputAxes
//   "PostLateUpdate/InputEndFrame"     -> InputManager::EndFrame
//   "PostLateUpdate/GUIClearEvents"    -> InputEventQueue::Clear
// and gives the delayed-call manager and the input axes their clocks. When the loaded
// settings hold no TimeManager, one with default settings is created after the global
// managers are loaded.
//
// The frame loop calls TimeManagerFrameStart before and TimeManagerFrameEnd after each
// player-loop pass (they do nothing without a time manager).
void RegisterInputAndTimeManagers();
// Removes the seams again (tests, shutdown).
void UnregisterInputAndTimeManagers();

void TimeManagerFrameStart();
void TimeManagerFrameEnd();
