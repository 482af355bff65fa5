#pragma once
// The manager context: 24 slots of global managers (0..19) and the active
// scene's level managers (20..23; scenes bring them), each with the type record of the class
// that belongs there (null when that class is not registered).
//
// Threading: main thread (loading sets slots on the main thread during
// integration).

#include "Runtime/BaseClasses/ObjectFwd.h"

enum ManagerContextSlot : int
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kMonoManager = 5,
    kGraphicsSettings = 6,
    kTimeManager = 7,
    kDelayedCallManager = 8,
    kPhysicsManager = 9,
    kBuildSettings = 10,
    kQualitySettings = 11,
    kResourceManager = 12,
    kNavMeshProjectSettings = 13,
    kPhysics2DSettings = 14,
    kClusterInputManager = 15,
    kRuntimeInitializeOnLoadManager = 16,
    kKolviConnectSettings = 17,
    kStreamingManager = 18,
    kVFXManager = 19,
    kGlobalManagerCount = 20,
    kOcclusionCullingSettings = 20,
    kRenderSettings = 21,
    kLightmapSettings = 22,
    kNavMeshSettings = 23,
    kManagerCount = 24,
};

// The manager of slot N is stored in "globalgamemanagers" at local file ID N + 1.
struct ManagerContext
{
    Object* m_Managers[kManagerCount] = {};
    const Kolvi::Type* m_ManagerTypes[kManagerCount] = {};
    const char* m_ManagerNames[kManagerCount] = {};

    // Looks the slot classes up by name (call after class registration).
    void InitializeClasses();
    // The slot whose registered class is the object's class or a base of it; -1 when none.
    int FindSlotForObject(const Object& object) const;
};

ManagerContext& GetManagerContext();

// Null when the slot is out of range or empty.
Object* GetManagerFromContext(int slot);
// As above; logs an error when the slot is empty.
Object* GetManagerFromContextChecked(int slot);
// The slot's manager when its class is `type` or derives from it, else null. The manager's
// class is recorded at the first look-up and kept until the slot changes, so later look-ups
// ask the object nothing: the accessors that run many times a frame use it.
Object* GetManagerFromContextOfType(int slot, const Kolvi::Type* type);
void SetManagerInContext(int slot, Object* manager);
// Puts a manager into the slot its class belongs to; false when none.
bool RegisterManagerInContext(Object* manager);
// Clears every slot that points at the manager.
void RemoveManagerFromContext(const Object* manager);
// Whether managed scripting is available (the scripting manager's slot is set).
bool IsManagedScriptingAvailable();
