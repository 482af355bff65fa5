#pragma once
// Managers: project-wide settings and services (GlobalGameManager) and
// per-scene settings (LevelGameManager). Both keep no serialized fields of
// their own; their transfers are the Object part.
//
// A global manager leaves the manager context when it is cleaned up, so a
// slot never points at a destroyed manager.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

class GameManager : public Object
{
    DECLARE_OBJECT_CLASS(GameManager, Object)

  public:
    GameManager(MemLabelId label, ObjectCreationMode mode);

    // --- Manager slots ---
    virtual bool ShouldIgnoreInGarbageDependencyTracking() { return true; }
    virtual void InitializeClass() {}
    virtual void CleanupClass() {}

  protected:
    ~GameManager() override;
};

class GlobalGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)

  public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode);
    // Clears the manager-context slots that point at this manager.
    void MainThreadCleanup() override;

  protected:
    ~GlobalGameManager() override;
};

class LevelGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)

  public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode);

  protected:
    ~LevelGameManager() override;
};
