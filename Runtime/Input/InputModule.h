#pragma once
// The input and time layer's registration with the engine.
//
// RegisterInputAndTimeManagers (idempotent, main thread, before the engine loads its
// global managers) registers the TimeManager and InputManager classes, refreshes the
// manager context's slot classes and gives the delayed-call manager and the input axes
// their clocks. When the loaded settings hold no TimeManager, one with default settings
// is created after the global managers are loaded.
void RegisterInputAndTimeManagers();
// Takes the clocks away again (tests, shutdown).
void UnregisterInputAndTimeManagers();

// The player's calls on the two managers (main thread). Each does nothing, or answers
// false, while its manager does not exist.
// Before and after each player-loop pass (the frame's start and end boundaries).
void TimeManagerFrameStart();
void TimeManagerFrameEnd();
// "Initialization/PlayerUpdateTime": OnFrameBoundary(4), then AdvanceFrameTime.
void TimeManagerUpdate();
// The FixedUpdate phase's loop condition: NextFixedStep.
bool TimeManagerFixedStepDue();
// A pause change restarts the frame timing (NotifyPauseChanged).
void TimeManagerPauseChanged();
// The first scene's time reset (ResetTime).
void TimeManagerResetClocks();
// "EarlyUpdate/UpdateInputManager", "PostLateUpdate/InputEndFrame", and the axis reset
// of "PostLateUpdate/ResetInputAxis" after a text field took the input.
void InputManagerNewFrame();
void InputManagerEndFrame();
void InputManagerResetAxes();
bool InputManagerTextFieldInput();
// The two quit-request bytes (first: quit, second: exit) of the quit path.
void InputManagerSetQuitRequests(bool quit, bool exit);
