#pragma once
// The managed methods marked to run once the player's first scene has loaded
// (RuntimeInitializeOnLoadMethodAttribute): static, without parameters, in any
// assembly of the script manager; run in assembly order, then in the order of the
// classes and methods of each assembly. A method of another shape is skipped with an
// error naming it; an exception thrown by one is logged and the next one still runs.
//
// They are run by the global manager of slot 16, which "globalgamemanagers" stores like
// every other: a player whose file lacks it does not start. It stores no fields of its own.
//
// Main thread; the scene loader calls the manager through its hook after the first scene
// is activated.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // The points of a player's life at which marked methods run.
    enum class Stage
    {
        kAfterSceneLoad = 0,
    };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode);

    // Runs the marked methods of the stage; nothing without a script manager whose core
    // module has the attribute class. When there are any, `beforeRunning`(context) runs
    // first (when given): the loader readies what the methods may touch.
    void ExecuteInitializeOnLoad(Stage stage, void (*beforeRunning)(void* context) = nullptr, void* context = nullptr);

  protected:
    ~RuntimeInitializeOnLoadManager() override;
};

// The manager of slot 16, or null before "globalgamemanagers" brought it.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();

// Installs the manager's after-scene-load stage as the scene loader's
// AfterFirstSceneLoadService: the loader's first scene runs it through the manager in its
// slot, and without one nothing runs.
void InstallRuntimeInitializeOnLoadMethods();
