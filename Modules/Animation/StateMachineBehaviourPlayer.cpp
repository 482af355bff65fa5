/*
 * Delivers state and state machine messages to the script behaviours attached to an animator
 * controller. Each script class has its message methods looked up by slot through
 * FindStateMachineBehaviourMethod, which RegisterStateMachineBehaviourMessages hooks into the
 * script cache. When a message is sent, the player builds the common arguments, and Send finds the
 * behaviours for the state and layer, takes each one's cached method and invokes it. Separately, a
 * callback marks newly created script caches as state machine behaviours and as shared between
 * animators. Registration has to come before sending, since Send finds methods only through the
 * cache.
 */
#include "Modules/Animation/StateMachineBehaviourPlayer.h"

#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/Word.h"

#include <vector>

namespace
{
    // By slot, from kOnStateEnterSlot on.
    const char* const kBehaviourMessageNames[] = {"OnStateEnter",      "OnStateExit", "OnStateUpdate",
                                                  "OnStateMove",       "OnStateIK",   "OnStateMachineEnter",
                                                  "OnStateMachineExit"};

    // The managed AnimatorControllerPlayable: one playable handle.
    struct ManagedPlayableHandle
    {
        void* node;
        uint32_t version;
        // Rounds the record up to 16 bytes where pointers take 8, and is set to zero so that no
        // indeterminate bytes reach the call.
        uint32_t padding;
    };

    // Message IDs are single bits, so exactly one can be translated at a time: 8 gives
    // kOnStateMoveSlot, while a combination such as 3 gives -1.
    int SlotOf(uint32_t messageID)
    {
        switch (messageID)
        {
        case 1:
            return kOnStateEnterSlot;
        case 2:
            return kOnStateExitSlot;
        case 4:
            return kOnStateUpdateSlot;
        case 8:
            return kOnStateMoveSlot;
        case 16:
            return kOnStateIKSlot;
        case 32:
            return kOnStateMachineEnterSlot;
        case 64:
            return kOnStateMachineExitSlot;
        default:
            return -1;
        }
    }

    // Calls the message on each matching behaviour and returns true if at least one call ended
    // without an exception. optionalAt is the number of arguments in base, and so also the
    // position of the optional controller playable.
    bool Send(const StateMachineBehaviourPlayer& player, uint32_t key, int32_t layer, const ScriptingArguments& base,
              uint32_t messageID, int optionalAt)
    {
        if (player.sender == nullptr)
            return false;
        const StateMachineBehaviourVectorDescription* table = player.sender->GetBehaviourTable();
        if (table == nullptr)
            return false;
        const std::pair<const uint32_t*, uint32_t> range = table->Find(key, layer);
        if (range.second == 0)
            return false;
        // The table can go with the controller's data during a call: keep the run.
        const std::vector<uint32_t> indices(range.first, range.first + range.second);
        bool result = false;
        for (uint32_t index : indices)
        {
            // Tested again before each behaviour, because the script just called may have torn the
            // controller down.
            if (!player.sender->IsValid())
                return result;
            // Fetched anew each time for the same reason; an index beyond the present list is
            // skipped.
            const dynamic_array<int32_t>& behaviours = player.sender->GetBehaviourInstances();
            if (index >= behaviours.size())
                continue;
            // Behaviours are held by instance ID, so each is resolved just before its call. One
            // that does not resolve, has no script instance or is disabled is passed over.
            MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(Object::IDToPointer(behaviours[index]));
            if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
                continue;
            const int slot = SlotOf(messageID);
            if (slot < 0)
            {
                DebugStringToFile(Format("Unknown Message ID: %x", messageID).c_str(),
                                  "Modules/Animation/StateMachineBehaviourPlayer", __LINE__,
                                  kLogMessageFlagScriptingWarning,
                                  player.animator != nullptr ? player.animator->GetInstanceID() : 0);
                continue;
            }
            const MonoScriptCache* cache = behaviour->GetScriptCache();
            ScriptingMethodPtr method = cache != nullptr ? cache->GetMethod(slot) : nullptr;
            // The script class has no usable method for this message, which is normal and gets no
            // warning.
            if (method == nullptr)
                continue;
            // A method of another shape is called as it is, but never handed arguments the
            // message does not have (it would read past them).
            const int parameters = ScriptingMethodGetParamCount(method);
            // A state message has 3 base arguments, so up to 4 parameters are accepted and 5 are
            // refused; a state machine message has 2 and accepts up to 3.
            if (parameters > optionalAt + 1)
            {
                DebugStringToFile(
                    Format("%s of %s takes %d parameters; the message has %d", ScriptingMethodGetName(method),
                           ScriptingClassGetName(ScriptingMethodGetClass(method)), parameters, optionalAt + 1)
                        .c_str(),
                    "Modules/Animation/StateMachineBehaviourPlayer", __LINE__, kLogMessageFlagScriptingWarning,
                    behaviour->GetInstanceID());
                continue;
            }
            ScriptingInvocation invocation(behaviour->GetInstance(), method);
            // Copied for each behaviour, so a playable added for one does not stay in the
            // arguments of the next.
            invocation.arguments = base;
            // Declared outside the branch because the arguments are given its address, which has
            // to stay valid until Invoke returns.
            ManagedPlayableHandle handle{};
            // Only a method in the long form receives the playable. One with fewer parameters is
            // invoked with the base arguments alone.
            if (parameters == optionalAt + 1)
            {
                // Without a controller playable the value holds the null handle.
                if (player.controllerPlayable != nullptr)
                {
                    const HPlayable h = player.controllerPlayable->GetHandle();
                    handle = ManagedPlayableHandle{h.m_Node, h.m_Version, 0};
                }
                invocation.arguments.AddStruct(&handle);
            }
            invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception, false);
            // An exception in one behaviour neither stops the others nor cancels an earlier
            // success.
            result = result || exception == nullptr;
        }
        return result;
    }

    ScriptingObjectPtr AnimatorWrapper(const StateMachineBehaviourPlayer& player)
    {
        return player.animator != nullptr ? Scripting::GetManagedWrapperForObject(player.animator) : nullptr;
    }

    ScriptingClassPtr StateMachineBehaviourClass()
    {
        return GetAnimationScriptingClasses().stateMachineBehaviour;
    }

    // Script message callbacks are not told their slot, so the template makes one function for
    // each slot with the number built in.
    template <int Slot> ScriptingMethodPtr ResolveBehaviourMessage(ScriptingMethodPtr, ScriptingClassPtr klass, Object*)
    {
        return FindStateMachineBehaviourMethod(klass, Slot);
    }

    // The engine-wide array carries its argument as an untyped pointer; it is always the record
    // being built.
    void FlagBehaviourClass(const void* createdRecord)
    {
        MonoScriptCache* record = static_cast<MonoScriptCache*>(const_cast<void*>(createdRecord));
        ScriptingClassPtr base = StateMachineBehaviourClass();
        ScriptingClassPtr klass = record != nullptr ? record->GetClass() : nullptr;
        // With either class unknown the record keeps the flags it has.
        if (base == nullptr || klass == nullptr)
            return;
        // Both flags are written whatever the outcome, so an unrelated class is explicitly marked
        // false.
        record->SetStateMachineBehaviour(ScriptingClassIsSubclassOf(klass, base));
        ScriptingClassPtr shared = GetAnimationScriptingClasses().sharedBetweenAnimatorsAttribute;
        record->SetSharedBetweenAnimators(shared != nullptr && ScriptingClassHasAttribute(klass, shared));
    }
} // namespace

// Searches from klass up to its state machine behaviour base and returns the first usable method,
// or null. The slot check comes first because the slot later indexes kBehaviourMessageNames.
ScriptingMethodPtr FindStateMachineBehaviourMethod(ScriptingClassPtr klass, int slot)
{
    ScriptingClassPtr base = StateMachineBehaviourClass();
    if (base == nullptr || klass == nullptr || !ScriptingClassIsSubclassOf(klass, base) || slot < kOnStateEnterSlot ||
        slot > kOnStateMachineExitSlot)
        return nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // Without all of these classes the expected parameter types cannot be stated, so no method is
    // resolved.
    if (classes.animator == nullptr || classes.animatorStateInfo == nullptr ||
        classes.animatorControllerPlayable == nullptr || GetCommonScriptingClasses() == nullptr ||
        GetCommonScriptingClasses()->int32 == nullptr)
        return nullptr;
    // The parameters a message's method must take: the short form, and the long one with the
    // controller playable.
    const bool state = slot <= kOnStateIKSlot;
    ScriptingTypePtr types[4];
    int count = 0;
    // For a state message the list is animator, state info, int, playable, with a short count of
    // 3. A state machine message leaves out the state info and has a short count of 2.
    types[count++] = ScriptingClassGetType(classes.animator);
    if (state)
        types[count++] = ScriptingClassGetType(classes.animatorStateInfo);
    types[count++] = ScriptingClassGetType(GetCommonScriptingClasses()->int32);
    // The count is not raised here: the playable belongs only to the long form, which is looked up
    // with shortCount + 1.
    types[count] = ScriptingClassGetType(classes.animatorControllerPlayable);
    const int shortCount = count;
    const char* name = kBehaviourMessageNames[slot - kOnStateEnterSlot];
    // Each step looks only at methods declared in that class, so an override in a derived class
    // wins. The walk stops before the base, whose own methods are not returned.
    for (ScriptingClassPtr current = klass; current != nullptr && current != base;
         current = ScriptingClassGetParent(current))
    {
        // The long form is tried first, so a class that declares both gets the playable.
        if (ScriptingMethodPtr method =
                ScriptingClassFindMethod(current, name, shortCount + 1, kScriptingMethodThisClassOnly, types))
            return method;
        if (ScriptingMethodPtr method =
                ScriptingClassFindMethod(current, name, shortCount, kScriptingMethodThisClassOnly, types))
            return method;
        // Another count is taken as it is; one of the two counts with other types is not used.
        if (ScriptingMethodPtr method =
                ScriptingClassFindMethod(current, name, -1, kScriptingMethodThisClassOnly, nullptr))
        {
            // For a state message, a method with 1 parameter is returned, while one with 3
            // parameters of other types is passed over and the search moves on to the parent
            // class. A method with 5 is returned too, but Send refuses to call it.
            const int parameters = ScriptingMethodGetParamCount(method);
            if (parameters != shortCount && parameters != shortCount + 1)
                return method;
        }
    }
    return nullptr;
}

// The hashes keep their bits and only change sign type: 0xFFFFFFFF becomes -1. The values are
// listed in the member order of the managed record, so the two have to change together.
ManagedAnimatorStateInfo ToManagedStateInfo(const AnimatorStateInfo& info)
{
    return ManagedAnimatorStateInfo{int32_t(info.nameHash),
                                    int32_t(info.pathHash),
                                    int32_t(info.fullPathHash),
                                    info.normalizedTime,
                                    info.length,
                                    info.speed,
                                    info.speedMultiplier,
                                    int32_t(info.tagHash),
                                    info.loop ? 1 : 0};
}

bool StateMachineBehaviourPlayer::SendStateMessage(const AnimatorStateInfo& info, int32_t layer,
                                                   uint32_t messageID) const
{
    // The arguments are given this local's address, so it has to outlive the Send call below.
    ManagedAnimatorStateInfo managed = ToManagedStateInfo(info);
    ScriptingArguments arguments;
    arguments.AddObject(AnimatorWrapper(*this));
    arguments.AddStruct(&managed);
    arguments.AddInt(layer);
    // Behaviours are looked up by the full path hash. The 3 matches the arguments added above and
    // has to change with them.
    return Send(*this, info.fullPathHash, layer, arguments, messageID, 3);
}

bool StateMachineBehaviourPlayer::SendStateMachineMessage(uint32_t pathHash, int32_t layer, uint32_t messageID) const
{
    ScriptingArguments arguments;
    arguments.AddObject(AnimatorWrapper(*this));
    // The path hash serves both as the argument the script receives and as the key for finding
    // behaviours.
    arguments.AddInt(int32_t(pathHash));
    return Send(*this, pathHash, layer, arguments, messageID, 2);
}

void RegisterStateMachineBehaviourMessages()
{
    // Registration is done once per process; later calls return without effect.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // In each of these calls the slot, the template argument and the name index have to name the
    // same message, since FindStateMachineBehaviourMethod derives the name from the slot.
    MonoScriptCache::RegisterScriptMessage(kOnStateEnterSlot, &ResolveBehaviourMessage<kOnStateEnterSlot>,
                                           kBehaviourMessageNames[0]);
    MonoScriptCache::RegisterScriptMessage(kOnStateExitSlot, &ResolveBehaviourMessage<kOnStateExitSlot>,
                                           kBehaviourMessageNames[1]);
    MonoScriptCache::RegisterScriptMessage(kOnStateUpdateSlot, &ResolveBehaviourMessage<kOnStateUpdateSlot>,
                                           kBehaviourMessageNames[2]);
    MonoScriptCache::RegisterScriptMessage(kOnStateMoveSlot, &ResolveBehaviourMessage<kOnStateMoveSlot>,
                                           kBehaviourMessageNames[3]);
    MonoScriptCache::RegisterScriptMessage(kOnStateIKSlot, &ResolveBehaviourMessage<kOnStateIKSlot>,
                                           kBehaviourMessageNames[4]);
    MonoScriptCache::RegisterScriptMessage(kOnStateMachineEnterSlot, &ResolveBehaviourMessage<kOnStateMachineEnterSlot>,
                                           kBehaviourMessageNames[5]);
    MonoScriptCache::RegisterScriptMessage(kOnStateMachineExitSlot, &ResolveBehaviourMessage<kOnStateMachineExitSlot>,
                                           kBehaviourMessageNames[6]);
}

void AddStateMachineBehaviourCacheFlags()
{
    GlobalCallbacks::Get().scriptCacheCreated.Register(&FlagBehaviourClass);
}

void RemoveStateMachineBehaviourCacheFlags()
{
    // Has to name the same function as the Register call, as that pointer identifies the entry to
    // remove. Flags already written to existing records stay.
    GlobalCallbacks::Get().scriptCacheCreated.Unregister(&FlagBehaviourClass);
}
