/*
 * Loads, checks and releases a controller constant that lives in the controller's own allocator,
 * together with the clip, name and behaviour tables stored beside it. Transfer fills the fields;
 * AwakeFromLoad then validates the constant, registers the clip dependencies and builds the
 * animation set in the same allocator. Because m_Controller and m_AnimationSet are raw pointers
 * into m_Allocator, both have to be null before it is reset. Clip messages reach the controller
 * through static callbacks, which empty the entries of a deleted clip and pass the change on to
 * the users.
 */
#include "Modules/Animation/AnimatorController.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <type_traits>

namespace
{
    // True for the two reading transfers alone. Under if constexpr it discards the code that calls
    // GetCachedReader, so the other transfer types need not have that function.
    template <class TransferFunction>
    constexpr bool kIsControllerReader =
        std::is_same_v<TransferFunction, BinaryStreamRead> || std::is_same_v<TransferFunction, SafeBinaryRead>;

    void AnimatorControllerClassInit()
    {
        RegisterAnimatorControllerMessages();
    }
} // namespace

template <class TransferFunction> void StateKey::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateID);
    TRANSFER(m_LayerIndex);
}

template <class TransferFunction> void StateRange::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StartIndex);
    TRANSFER(m_Count);
}

template <class TransferFunction> void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    // Stored under the type name "map", although the member is a vector that Find searches by
    // halving.
    transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
    TRANSFER(m_StateMachineBehaviourIndices);
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(StateKey)
INSTANTIATE_TEMPLATE_TRANSFER(StateRange)
INSTANTIATE_TEMPLATE_TRANSFER(StateMachineBehaviourVectorDescription)

std::pair<const uint32_t*, uint32_t> StateMachineBehaviourVectorDescription::Find(uint32_t stateID, int32_t layer) const
{
    const StateKey key{stateID, layer};
    auto found = std::lower_bound(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(), key,
                                  [](const std::pair<StateKey, StateRange>& entry, const StateKey& k)
                                  { return entry.first < k; });
    // lower_bound stops at the first entry not below the key, which may be a neighbour. If state 5
    // is stored for layer 0 alone, layer 1 of state 5 lands on the next state or on end.
    if (found == m_StateMachineBehaviourRanges.end() || !(found->first == key))
        return {nullptr, 0};
    // Summed in 64 bits: a start of 0xFFFFFFFF with a count of 2 would wrap to 1 in 32 bits and
    // pass the size test.
    const uint64_t end = uint64_t(found->second.m_StartIndex) + found->second.m_Count;
    if (found->second.m_Count == 0 || end > m_StateMachineBehaviourIndices.size())
        return {nullptr, 0};
    // The pointer goes straight into the index vector, so it holds only until that vector is
    // changed or cleared.
    return {m_StateMachineBehaviourIndices.data() + found->second.m_StartIndex, found->second.m_Count};
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
    m_StateMachineBehaviourIndices.shrink_to_fit();
}

DEFINE_OBJECT_FACTORY(AnimatorController)
IMPLEMENT_REGISTER_CLASS_FULL(AnimatorController, "AnimatorController", "", "Animation", 91,
                              KOLVI_OBJECT_FACTORY_NAME(AnimatorController), &AnimatorControllerClassInit, nullptr,
                              nullptr, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

void RegisterAnimatorControllerMessages()
{
    // Both callbacks are private statics; the friend declaration in the class lets this free
    // function take their addresses.
    MessageHandler& handler = GetMessageHandler();
    const Kolvi::Type* type = TypeOf<AnimatorController>();
    handler.RegisterMessageCallback(type, kDidModifyMotion, &AnimatorController::OnDidModifyMotion);
    handler.RegisterMessageCallback(type, kDidDeleteMotion, &AnimatorController::OnDidDeleteMotion);
}

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(4096, label)
{
}

AnimatorController::~AnimatorController()
{
    // Nothing is deleted here: m_Allocator is a member, and its destructor runs after this body.
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
}

template <class TransferFunction> void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    // The order of these calls is the order of the stored bytes, so moving one changes what the
    // plain stream reader takes for the fields after it.
    TRANSFER(m_ControllerSize);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        // The type tree describes the layout, not this controller's data, so a default-built
        // constant serves even while m_Controller is null.
        ravelon::ControllerConstant described;
        transfer.Transfer(described, "m_Controller");
    }
    else if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // The transfer has one user data slot. Its former value is kept here and put back once the
        // constant is done.
        void* previousAllocator = transfer.GetUserData();
        ravelon::SetTransferAllocator(transfer, &m_Allocator);
        // A constant that already exists is transferred in place; only a reader that finds none
        // allocates one.
        if (m_Controller == nullptr)
        {
            if constexpr (kIsControllerReader<TransferFunction>)
            {
                // The stored size only sizes one reservation, and never beyond what the rest of
                // the object could describe.
                const uint64_t cap = uint64_t(transfer.GetCachedReader().GetRemainingBytes()) * 4 + 65536;
                // With 1000 bytes left the cap is 1000 * 4 + 65536 = 69536. A larger stored size
                // skips the reservation, and reading goes on without it.
                if (m_ControllerSize != 0 && m_ControllerSize <= cap)
                    m_Allocator.Reserve(m_ControllerSize);
                m_Controller = ravelon::New<ravelon::ControllerConstant>(m_Allocator, 16);
                if (m_Controller == nullptr)
                    transfer.GetCachedReader().MarkCorrupted();
            }
        }
        if (m_Controller != nullptr)
            transfer.Transfer(*m_Controller, "m_Controller");
        else if constexpr (std::is_same_v<TransferFunction, BinaryStreamWrite>)
        {
            // A writer without a constant still writes an empty one, so the fields that follow
            // keep their place in the stream.
            ravelon::ControllerConstant empty;
            transfer.Transfer(empty, "m_Controller");
        }
        transfer.SetUserData(previousAllocator);
    }
    TRANSFER(m_TOS);
    transfer.Transfer(m_AnimationClips, "m_AnimationClips", kAlignBytesFlag);
    transfer.Transfer(m_BehaviourDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours", kAlignBytesFlag);
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", TransferMetaFlags(1));
    transfer.Align();
    if constexpr (kIsControllerReader<TransferFunction>)
        if (transfer.GetCachedReader().IsOutOfBounds())
            CheckLoadedConstant(true);
}

// Returns true only for a constant that may be used. A null constant gives false without logging,
// so a refusal is reported once however often the controller is awakened.
bool AnimatorController::CheckLoadedConstant(bool readerCorrupted)
{
    const char* reason = readerCorrupted ? "its stored data is damaged" : nullptr;
    if (m_Controller == nullptr)
        return false;
    // Leaf clip IDs are checked against the length of m_AnimationClips, so the clip list must be
    // filled by now. With two clips, a leaf that holds ID 2 is refused.
    if (reason == nullptr &&
        ravelon::animation::IsControllerConstantWellFormed(*m_Controller, uint32_t(m_AnimationClips.size()), &reason))
        return true;
    const core::string message =
        Format("The Animator Controller (%s) you have used is not valid. Animations will not play", GetName());
    DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagScriptingWarning, GetInstanceID());
    // The blocks go with the constant: nothing may keep reading what failed the checks.
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_Allocator.Reset();
    return false;
}

// Dropping the animation set makes the next AwakeFromLoad check the new constant and build a set
// for it. The allocator is not reset, since the new constant may already live in it.
void AnimatorController::SetControllerConstant(ravelon::ControllerConstant* constant, uint32_t size)
{
    m_AnimationSet = nullptr;
    m_Controller = constant;
    m_ControllerSize = size;
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    // An existing set means an earlier call got through, so a repeated call neither checks nor
    // registers dependencies again.
    if (m_AnimationSet != nullptr || m_Controller == nullptr)
        return;
    if (!CheckLoadedConstant(false))
        return;
    RegisterClipDependencies();
    const std::vector<int32_t> clips = GetAnimationClips();
    m_AnimationSet = ravelon::animation::CreateAnimationSetBindingsFromClipRefs(clips, m_Allocator);
}

void AnimatorController::ClearRuntimeData()
{
    // Listeners are told first, while the constant can still be read in place.
    m_ChangeListeners.Notify(kChangeListenerReleased);
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Reset();
    m_AnimationClips.clear();
    m_AnimationClips.shrink_to_fit();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviours.shrink_to_fit();
    m_BehaviourDescription.m_StateMachineBehaviourRanges.clear();
    m_BehaviourDescription.m_StateMachineBehaviourIndices.clear();
    m_BehaviourDescription.m_StateMachineBehaviourIndices.shrink_to_fit();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::MainThreadCleanup()
{
    // Runs ahead of the base class cleanup, so whatever that calls already finds a null constant
    // and empty tables.
    ClearRuntimeData();
    RuntimeAnimatorController::MainThreadCleanup();
}

const void* AnimatorController::GetControllerConstant(bool)
{
    return m_Controller;
}

const void* AnimatorController::GetAnimationSetBindings()
{
    return m_AnimationSet;
}

std::vector<int32_t> AnimatorController::GetAnimationClips()
{
    // Gives one ID for each list entry, repeats and unresolved references included, so that
    // positions still match the clip IDs in the leaves.
    std::vector<int32_t> ids;
    ids.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

const char* AnimatorController::GetStringFromID(uint32_t id) const
{
    // Uses find because operator[] would insert an empty name for an unknown ID. The returned
    // pointer belongs to the map entry.
    auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second.c_str() : "";
}

void AnimatorController::OnDidModifyMotion(void* receiver, int32_t, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->NotifyUsers(kDidModifyAnimatorController);
}

void AnimatorController::OnDidDeleteMotion(void* receiver, int32_t, MessageData& data)
{
    AnimatorController* self = static_cast<AnimatorController*>(receiver);
    const Object* clip = data.GetData<Object*>();
    if (clip != nullptr && self->m_AnimationSet != nullptr && self->m_AnimationSet->animationSet != nullptr)
    {
        ravelon::animation::AnimationSet& set = *self->m_AnimationSet->animationSet;
        // The loop does not stop at the first match, as a clip may be listed twice. Entries are
        // emptied rather than removed, which keeps the indices of the others valid.
        for (uint32_t i = 0; i < set.clipCount; ++i)
            if (static_cast<const Object*>(set.clips[i].clip) == clip)
                set.clips[i] = ravelon::animation::AnimationSetClip{};
    }
    // Outside the condition, so users are told even when there was no entry to empty.
    self->NotifyUsers(kDidModifyAnimatorController);
}

std::vector<int32_t> AnimatorController::GetBehaviourList() const
{
    std::vector<int32_t> ids;
    ids.reserve(m_StateMachineBehaviours.size());
    for (const PPtr<MonoBehaviour>& behaviour : m_StateMachineBehaviours)
        ids.push_back(behaviour.GetInstanceID());
    return ids;
}
