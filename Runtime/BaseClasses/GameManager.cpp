/*
 * Takes global and level managers out of the manager context when they go away. A global manager
 * leaves in MainThreadCleanup and again in its destructor, a level manager in its destructor.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"

IMPLEMENT_REGISTER_CLASS_ABSTRACT(GameManager, "GameManager", kPersistentTypeID_GameManager)
IMPLEMENT_REGISTER_CLASS_ABSTRACT(GlobalGameManager, "GlobalGameManager", kPersistentTypeID_GlobalGameManager)
IMPLEMENT_REGISTER_CLASS_ABSTRACT(LevelGameManager, "LevelGameManager", kPersistentTypeID_LevelGameManager)

GameManager::GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
GameManager::~GameManager() = default;

GlobalGameManager::GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}

GlobalGameManager::~GlobalGameManager()
{
    // Covers a manager destroyed without MainThreadCleanup; after a cleanup it repeats the call.
    RemoveManagerFromContext(this);
}

void GlobalGameManager::MainThreadCleanup()
{
    RemoveManagerFromContext(this);
    Super::MainThreadCleanup();
}

LevelGameManager::LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}

LevelGameManager::~LevelGameManager()
{
    RemoveManagerFromContext(this);
}
