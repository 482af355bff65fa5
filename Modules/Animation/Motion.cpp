/*
 * Passes asset changes on to dependents in two ways: engine messages sent through user lists, and
 * direct callbacks to registered change listeners. An override controller sits in the middle of
 * this chain: it is a user of its base controller and of its override clips, and a message from
 * either clears its caches and is passed on to its own users. Its clip lists and animation-set
 * bindings are derived data, cleared together and built again on demand. Whoever edits its clip
 * entries directly must then sync the ID pairs and clear the caches, since neither follows by
 * itself.
 */
#include "Modules/Animation/Motion.h"

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

MessageIdentifier kDidModifyMotion("OnDidModifyMotion");
MessageIdentifier kDidDeleteMotion("OnDidDeleteMotion");
MessageIdentifier kDidChangeMotionEvents("OnDidChangeMotionEvents");
MessageIdentifier kDidModifyAnimatorController("OnDidModifyAnimatorController");
MessageIdentifier kDidModifyOverrideClip("OnDidModifyOverrideClip");

// --- Change listeners ---

void ChangeListenerHandle::Assign(ChangeListenerList* list, void* userData, Callback callback)
{
    // The callback is not compared: a call with the same list and user data keeps the old callback
    // even if another is passed.
    if (list == m_List && userData == m_UserData)
        return;
    // Must run before m_List is overwritten, because it searches the old list for this handle.
    Unregister();
    m_List = list;
    m_UserData = userData;
    m_Callback = callback;
    if (m_List != nullptr)
        m_List->m_Handles.push_back(this);
}

// Leaves the user data and callback set, so Invoke still works on a handle that is in no list.
// Calling it twice, or on a handle that never joined a list, does nothing.
void ChangeListenerHandle::Unregister()
{
    if (m_List != nullptr)
    {
        auto& handles = m_List->m_Handles;
        auto found = std::find(handles.begin(), handles.end(), this);
        if (found != handles.end())
            handles.erase(found);
    }
    m_List = nullptr;
}

// Forgets the list without erasing the handle from it. This suits Destroy, which has emptied the
// list beforehand; on a handle still listed it would leave a stale pointer behind.
void ChangeListenerHandle::Clear()
{
    m_List = nullptr;
    m_UserData = nullptr;
    m_Callback = nullptr;
}

void ChangeListenerList::Notify(int32_t reason)
{
    // With handles A, B, C, if A left during its call, B would move to index 0 and a loop over the
    // live array would go on at index 1, skipping B. The copy keeps its positions.
    const dynamic_array<ChangeListenerHandle*> copy(m_Handles);
    for (ChangeListenerHandle* handle : copy)
        handle->Invoke(reason);
}

void ChangeListenerList::Destroy()
{
    dynamic_array<ChangeListenerHandle*> copy(kMemAnimation);
    // The swap empties the member before the first callback, so a listener that unregisters during
    // its call finds nothing to erase and the loop is undisturbed.
    copy.swap(m_Handles);
    for (ChangeListenerHandle* handle : copy)
    {
        handle->Invoke(kChangeListenerChanged);
        // Cuts the handle's pointer to this list, so that its destructor does not reach into a
        // list that may be gone by then.
        handle->Clear();
    }
}

// --- Motion ---

IMPLEMENT_REGISTER_CLASS_FULL(Motion, "Motion", "", "Animation", 207, nullptr, nullptr, nullptr, nullptr, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(Motion)

Motion::Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Motion::~Motion() = default;

template <class TransferFunction> void Motion::Transfer(TransferFunction& transfer)
{
    // Neither the user list nor the change listeners are stored; they are runtime links that have
    // to be made again after a load.
    Super::Transfer(transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(Motion)

void Motion::MainThreadCleanup()
{
    m_UserList.Clear();
    m_ChangeListeners.Destroy();
    NamedObject::MainThreadCleanup();
}

void Motion::NotifyUsers(const MessageIdentifier& message)
{
    m_UserList.SendMessage(message);
}

void Motion::NotifyUsers(const MessageIdentifier& message, Object* data)
{
    // The data is labelled as an AnimationClip whatever object is passed, so callers must pass a
    // clip.
    MessageData messageData(data, TypeOf<AnimationClip>());
    m_UserList.SendMessageAny(message, messageData);
}

// --- RuntimeAnimatorController ---

IMPLEMENT_REGISTER_CLASS_FULL(RuntimeAnimatorController, "RuntimeAnimatorController", "", "Animation", 93, nullptr,
                              nullptr, nullptr, nullptr, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

template <class TransferFunction> void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(RuntimeAnimatorController)

void RuntimeAnimatorController::MainThreadCleanup()
{
    // The message has to go out while the user list is still linked; after the Clear below it
    // would reach nobody. An override controller built on this one drops its caches in response.
    NotifyUsers(kDidModifyAnimatorController);
    m_ClipDependencies.Clear();
    m_UserList.Clear();
    m_ChangeListeners.Destroy();
    NamedObject::MainThreadCleanup();
}

void RuntimeAnimatorController::RegisterClipDependencies()
{
    const std::vector<int32_t> clips = GetDependencyClips();
    // Old links go first, so a clip that is no longer a dependency stops sending its messages
    // here.
    m_ClipDependencies.Clear();
    // A clip listed twice is linked once: it tells this controller of its change or its going
    // once, and the controller tells its users once.
    for (int32_t id : clips)
        if (AnimationClip* clip = PPtr<AnimationClip>(id).Dereference())
            if (!m_ClipDependencies.HasUser(clip->GetUserList()))
                clip->RegisterUser(m_ClipDependencies);
}

// --- AnimatorOverrideController ---

template <class TransferFunction> void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_OriginalClip);
    TRANSFER(m_OverrideClip);
}
INSTANTIATE_TEMPLATE_TRANSFER(AnimationClipOverride)

namespace
{
    void OverrideControllerClassInit()
    {
        RegisterAnimatorOverrideControllerMessages();
    }
} // namespace

DEFINE_OBJECT_FACTORY(AnimatorOverrideController)
IMPLEMENT_REGISTER_CLASS_FULL(AnimatorOverrideController, "AnimatorOverrideController", "", "Animation", 221,
                              KOLVI_OBJECT_FACTORY_NAME(AnimatorOverrideController), &OverrideControllerClassInit,
                              nullptr, nullptr, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

void RegisterAnimatorOverrideControllerMessages()
{
    // One handler serves all three messages: the first comes from the base controller, the other
    // two from linked clips, and each makes the same derived data stale.
    MessageHandler& handler = GetMessageHandler();
    const Kolvi::Type* type = TypeOf<AnimatorOverrideController>();
    handler.RegisterMessageCallback(type, kDidModifyAnimatorController,
                                    &AnimatorOverrideController::OnBaseOrClipChanged);
    handler.RegisterMessageCallback(type, kDidModifyMotion, &AnimatorOverrideController::OnBaseOrClipChanged);
    handler.RegisterMessageCallback(type, kDidDeleteMotion, &AnimatorOverrideController::OnBaseOrClipChanged);
}

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_BindingsAllocator(label)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    m_InvalidatingFace = true; // no managed code from a destructor
    // The bindings must be freed in the destructor body, while m_BindingsAllocator still exists. A
    // virtual call made here runs this class's version, not one from a derived class.
    ClearCaches(kChangeListenerChanged);
}

template <class TransferFunction> void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Controller);
    TRANSFER(m_Clips);
    // The ID pairs are not stored, so they are derived again once the clip entries have been read.
    if (transfer.IsReading())
        UpdateOverrideIDs();
}

void AnimatorOverrideController::UpdateOverrideIDs()
{
    m_OverrideIDs.clear();
    for (const AnimationClipOverride& entry : m_Clips)
        m_OverrideIDs.emplace_back(entry.m_OriginalClip.GetInstanceID(), entry.m_OverrideClip.GetInstanceID());
}

void AnimatorOverrideController::OnBaseOrClipChanged(void* receiver, int32_t, MessageData&)
{
    AnimatorOverrideController* self = static_cast<AnimatorOverrideController*>(receiver);
    // Caches are cleared before users are told, so a user that queries this controller during the
    // message gets fresh data. If the user is itself an override controller on top of this one, it
    // repeats the same steps for its own users.
    self->ClearCaches(kChangeListenerChanged);
    self->NotifyUsers(kDidModifyAnimatorController);
}

void AnimatorOverrideController::MainThreadCleanup()
{
    // Unlinks from the base first, so no message from it arrives while this controller is being
    // taken down.
    m_BaseUserNode.SetTarget(nullptr);
    RuntimeAnimatorController::MainThreadCleanup();
}

RuntimeAnimatorController* AnimatorOverrideController::GetBase() const
{
    return m_Controller.Dereference();
}

void AnimatorOverrideController::SetBase(RuntimeAnimatorController* base)
{
    m_Controller = base;
    // Runs after m_Controller is replaced, so a listener that asks for the base during its
    // callback sees the new one.
    ClearCaches(kChangeListenerChanged);
    m_BaseUserNode.SetTarget(base != nullptr ? &base->GetUserList() : nullptr);
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    if (RuntimeAnimatorController* base = GetBase())
        m_BaseUserNode.SetTarget(&base->GetUserList());
    NotifyUsers(kDidModifyAnimatorController);
    // Checked after the message, since a user may already have caused the bindings to be built by
    // asking for them.
    if (m_AnimationSetBindings == nullptr)
        RebuildBindings();
}

const void* AnimatorOverrideController::GetControllerConstant(bool build)
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->GetControllerConstant(build) : nullptr;
}

const void* AnimatorOverrideController::GetAnimationSetBindings()
{
    // Without a usable base the rebuild leaves this null, so the result can be null and the next
    // call tries again.
    if (m_AnimationSetBindings == nullptr)
        RebuildBindings();
    return m_AnimationSetBindings;
}

const std::vector<int32_t>& AnimatorOverrideController::BaseClipCache()
{
    // A flag marks the cache as built because an empty list is a valid result, for instance when
    // there is no base.
    if (!m_BaseClipsBuilt)
    {
        m_BaseClips.clear();
        if (RuntimeAnimatorController* base = GetBase())
            m_BaseClips = base->GetAnimationClips();
        // std::unique removes only adjacent duplicates, so the sort must come first: 9, 7, 9
        // becomes 7, 9, 9 and then 7, 9.
        std::sort(m_BaseClips.begin(), m_BaseClips.end());
        m_BaseClips.erase(std::unique(m_BaseClips.begin(), m_BaseClips.end()), m_BaseClips.end());
        m_BaseClipsBuilt = true;
    }
    return m_BaseClips;
}

std::vector<int32_t> AnimatorOverrideController::GetAnimationClips()
{
    if (!m_FinalClipsBuilt)
    {
        m_FinalClips.clear();
        if (RuntimeAnimatorController* base = GetBase())
        {
            for (int32_t clip : base->GetAnimationClips())
            {
                int32_t chosen = clip;
                for (const AnimationClipOverride& entry : m_Clips)
                    if (entry.m_OriginalClip.GetInstanceID() == clip)
                    {
                        // With base clips 7, 9, 7 and entries 7 to 12 and 9 to a clip that does
                        // not resolve, the result is 12, 9, 12. The first entry for a clip
                        // decides, even when its override does not resolve.
                        chosen =
                            entry.m_OverrideClip.Dereference() != nullptr ? entry.m_OverrideClip.GetInstanceID() : clip;
                        break;
                    }
                m_FinalClips.push_back(chosen);
            }
        }
        m_FinalClipsBuilt = true;
    }
    return m_FinalClips;
}

const char* AnimatorOverrideController::GetStringFromID(uint32_t id) const
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->GetStringFromID(id) : "";
}

bool AnimatorOverrideController::CanRunMultiThreaded() const
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr && base->CanRunMultiThreaded();
}

// Unlike GetAnimationClips, this does not check that an override resolves. Base clips 9, 7, 7 with
// one entry 7 to 12 give 12, 0, and RegisterClipDependencies skips IDs that yield no clip.
std::vector<int32_t> AnimatorOverrideController::GetDependencyClips()
{
    std::vector<int32_t> result;
    for (int32_t clip : BaseClipCache())
    {
        int32_t overrideID = 0;
        for (const AnimationClipOverride& entry : m_Clips)
            if (entry.m_OriginalClip.GetInstanceID() == clip)
            {
                overrideID = entry.m_OverrideClip.GetInstanceID();
                break;
            }
        result.push_back(overrideID);
    }
    return result;
}

void AnimatorOverrideController::ClearCaches(int32_t reason)
{
    // Listeners are told before anything is freed, so they can let go of the bindings while that
    // memory is still valid.
    m_ChangeListeners.Notify(reason);
    // A script that keeps derived data (the override list it shows) hears that it is stale;
    // only an override controller a script has seen has a managed face to tell.
    if (reason == kChangeListenerChanged)
        InvalidateManagedFace();
    m_BaseClips.clear();
    m_BaseClipsBuilt = false;
    m_FinalClips.clear();
    m_FinalClipsBuilt = false;
    if (m_AnimationSetBindings != nullptr)
    {
        // Must be given the same allocator that RebuildBindings created them with.
        ravelon::animation::FreeAnimationSetBindings(
            static_cast<ravelon::animation::AnimationSetBindings*>(m_AnimationSetBindings), m_BindingsAllocator);
        m_AnimationSetBindings = nullptr;
    }
}

void AnimatorOverrideController::InvalidateManagedFace()
{
    ScriptingObjectPtr face = GetCachedScriptingObject();
    ScriptingMethodPtr method =
        GetAnimationScriptingClasses().animatorOverrideController_OnInvalidateOverrideController;
    if (face == nullptr || method == nullptr || m_InvalidatingFace)
        return;
    // Stops recursion: if the managed method does something that clears the caches again, the
    // nested call returns early.
    m_InvalidatingFace = true;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(face);
    invocation.objectInstanceIDContextForException = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    m_InvalidatingFace = false;
}

void AnimatorOverrideController::RebuildBindings()
{
    // Uses the rebuild reason, which does not call into managed code. Clearing first also means
    // the dependency and final clip lists below are computed from the current base.
    ClearCaches(kChangeListenerRebuildCaches);
    RuntimeAnimatorController* base = GetBase();
    if (base == nullptr || base->GetControllerConstant(true) == nullptr)
    {
        // Without a base constant the override entries themselves are dropped, so the ID pairs
        // must be synced to become empty as well.
        m_Clips.clear();
        m_Clips.shrink_to_fit();
        UpdateOverrideIDs();
        return;
    }
    RegisterClipDependencies();
    m_AnimationSetBindings =
        ravelon::animation::CreateAnimationSetBindingsFromClipRefs(GetAnimationClips(), m_BindingsAllocator);
}

std::vector<int32_t> AnimatorOverrideController::GetBehaviourList() const
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->GetBehaviourList() : std::vector<int32_t>();
}

const StateMachineBehaviourVectorDescription* AnimatorOverrideController::GetBehaviourTable() const
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->GetBehaviourTable() : nullptr;
}
