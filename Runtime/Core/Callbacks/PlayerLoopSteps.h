#pragma once
// The player loop's steps: 110 named steps in seven phases, one function cell per step.
// Steps are named "Phase/Step" (for example "Update/ScriptRunBehaviourUpdate") and kept in
// the default order; an empty cell does nothing. Any area fills the cell of a step it runs
// (SetStepFunction) without knowing the loop that runs the cells, which sits at the top of
// the engine (Runtime/PlayerLoop/PlayerLoopCallbacks.h).
//
// Thread safety: main thread only.

enum PlayerLoopPhase : int
{
    kPlayerLoopInitialization = 0,
    kPlayerLoopEarlyUpdate,
    kPlayerLoopFixedUpdate,
    kPlayerLoopPreUpdate,
    kPlayerLoopUpdate,
    kPlayerLoopPreLateUpdate,
    kPlayerLoopPostLateUpdate,
    kPlayerLoopPhaseCount
};

typedef void (*PlayerLoopStepFunction)();

namespace PlayerLoop
{
    enum
    {
        kStepCount = 110
    };

    int GetStepCount();
    // "Phase/Step"; null out of range.
    const char* GetStepName(int index);
    PlayerLoopPhase GetStepPhase(int index);
    const char* GetPhaseName(PlayerLoopPhase phase);
    // Index of the first step of that name, -1 when none. Steps that occur in two
    // phases are told apart by their phase prefix ("Update/ScriptRunDelayedDynamicFrameRate").
    int FindStep(const char* name);

    PlayerLoopStepFunction GetStepFunction(int index);
    void SetStepFunction(int index, PlayerLoopStepFunction function);
    // False (with an error) when no step has that name.
    bool SetStepFunction(const char* name, PlayerLoopStepFunction function);
    // Empties every cell.
    void ClearStepFunctions();
} // namespace PlayerLoop
