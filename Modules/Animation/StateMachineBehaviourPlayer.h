#pragma once
// Calls the state-machine behaviours of a controller playable: for a state (entered, updated,
// left, moved, IK-solved) or a sub-state machine (entered, left) it finds the behaviours
// attached there in the controller's behaviour table, takes each enabled one's method for the
// message from its script cache and invokes it with the animator, the state info (or the
// state-machine path hash) and the layer, plus the controller playable when the method takes
// one more parameter.
//
// Messages: 1 OnStateEnter, 2 OnStateExit, 4 OnStateUpdate, 8 OnStateMove, 16 OnStateIK,
// 32 OnStateMachineEnter, 64 OnStateMachineExit; any other ID logs "Unknown Message ID: %x"
// once per candidate behaviour. A behaviour that throws is logged by the scripting bridge and
// the next one runs; one that makes the sender invalid (it released the controller's data)
// stops the loop.
//
// Main thread (runs managed code). Holds no state between calls.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
class AnimatorControllerPlayable;
struct AnimatorStateInfo;
struct StateMachineBehaviourVectorDescription;

// The managed AnimatorStateInfo, field for field (what behaviours and scripts receive).
struct ManagedAnimatorStateInfo
{
    int32_t name, path, fullPath;
    float normalizedTime, length, speed, speedMultiplier;
    int32_t tag, loop;
};
static_assert(sizeof(ManagedAnimatorStateInfo) == 36, "the managed AnimatorStateInfo is 36 bytes");
ManagedAnimatorStateInfo ToManagedStateInfo(const AnimatorStateInfo& info);

class IStateMachineBehaviourSender
{
  public:
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviourInstances() const = 0;
    // Instance IDs of the behaviours the table's indices point into.
    virtual const dynamic_array<int32_t>& GetBehaviourInstances() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourTable() const = 0;

  protected:
    ~IStateMachineBehaviourSender() = default;
};

// The script-cache method slots of the seven messages (21 to 27).
enum StateMachineBehaviourMessageSlot : int
{
    kOnStateEnterSlot = 21,
    kOnStateExitSlot,
    kOnStateUpdateSlot,
    kOnStateMoveSlot,
    kOnStateIKSlot,
    kOnStateMachineEnterSlot,
    kOnStateMachineExitSlot
};

struct StateMachineBehaviourPlayer
{
    Object* animator = nullptr;
    AnimatorControllerPlayable* controllerPlayable = nullptr;
    IStateMachineBehaviourSender* sender = nullptr;

    bool IsValid() const { return sender != nullptr && sender->IsValid(); }
    // True when at least one behaviour method ran to completion.
    bool SendStateMessage(const AnimatorStateInfo& info, int32_t layer, uint32_t messageID) const;
    bool SendStateMachineMessage(uint32_t pathHash, int32_t layer, uint32_t messageID) const;
};

// Names the seven messages in the script cache (before any script record is built).
void RegisterStateMachineBehaviourMessages();
// While added, every script cache made records whether its class is a state-machine
// behaviour and whether it is shared between animators (the module's start and stop).
void AddStateMachineBehaviourCacheFlags();
void RemoveStateMachineBehaviourCacheFlags();

// The method a behaviour class has for the message of `slot`, searched in the class and its
// bases below StateMachineBehaviour (whose empty bodies are never called). A state message
// taking (Animator, AnimatorStateInfo, int) or those and an AnimatorControllerPlayable, a
// state-machine message taking (Animator, int) or those and an AnimatorControllerPlayable, is
// used; one of those parameter counts with other types is not; a method of any other count is
// used as it is. Null outside StateMachineBehaviour classes and while the module's image is not
// loaded.
ScriptingMethodPtr FindStateMachineBehaviourMethod(ScriptingClassPtr klass, int slot);
