#pragma once
// Motion (what a state plays: animation clips), RuntimeAnimatorController (what an animator
// runs) and AnimatorOverrideController (a base controller with some clips replaced). All
// three keep the two kinds of back links through which changes propagate: a user list
// (objects that get engine messages when the asset changes) and a change-listener list
// (playables that must drop what they cached).
//
// Messages: "OnDidModifyMotion" and "OnDidDeleteMotion" (the clip as data) from motions,
// "OnDidModifyAnimatorController" from controllers, "OnDidModifyOverrideClip" when only the
// clips an override controller puts in its base's place changed (its users keep their states).
// Listener reasons: 1 the controller rebuilds its caches, 2 the asset (or what it depends on)
// changed or is going away.
//
// Main thread only.

#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

class AnimationClip;
class ChangeListenerList;

extern MessageIdentifier kDidModifyMotion;
extern MessageIdentifier kDidDeleteMotion;
extern MessageIdentifier kDidChangeMotionEvents;
extern MessageIdentifier kDidModifyAnimatorController;
extern MessageIdentifier kDidModifyOverrideClip;

enum ChangeListenerReason : int32_t
{
    kChangeListenerReleased = 0,
    kChangeListenerRebuildCaches = 1,
    kChangeListenerChanged = 2
};

// Held by a playable: registered in at most one list.
class ChangeListenerHandle
{
  public:
    typedef void (*Callback)(void* userData, int32_t reason);

    ChangeListenerHandle() = default;
    ~ChangeListenerHandle() { Unregister(); }
    ChangeListenerHandle(const ChangeListenerHandle&) = delete;
    ChangeListenerHandle& operator=(const ChangeListenerHandle&) = delete;

    // Nothing when already in this list with this user data; otherwise leaves the old list
    // and joins the new one.
    void Assign(ChangeListenerList* list, void* userData, Callback callback);
    void Unregister();
    void Clear();
    void Invoke(int32_t reason) const
    {
        if (m_Callback != nullptr)
            m_Callback(m_UserData, reason);
    }
    ChangeListenerList* GetList() const { return m_List; }

  private:
    friend class ChangeListenerList;
    ChangeListenerList* m_List = nullptr;
    void* m_UserData = nullptr;
    Callback m_Callback = nullptr;
};

class ChangeListenerList
{
  public:
    ChangeListenerList() = default;
    ~ChangeListenerList() { Destroy(); }
    ChangeListenerList(const ChangeListenerList&) = delete;
    ChangeListenerList& operator=(const ChangeListenerList&) = delete;

    // Every listener, from a copy of the list (a listener may leave during its call).
    void Notify(int32_t reason);
    // Frees the list; each former listener hears reason 2 and is cleared.
    void Destroy();
    size_t GetSize() const { return m_Handles.size(); }

  private:
    friend class ChangeListenerHandle;
    dynamic_array<ChangeListenerHandle*> m_Handles{kMemAnimation};
};

class Motion : public NamedObject
{
    DECLARE_OBJECT_CLASS(Motion, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Motion(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;

    virtual float MotionDuration() const = 0;
    virtual float MotionAngularSpeed() const = 0;
    virtual Vector3f MotionVelocity() const = 0;
    virtual float MotionApparentSpeed() const = 0;
    virtual bool AnimatesHuman() const = 0;
    virtual bool LoopsInTime() const = 0;
    virtual void CollectClipIDs(dynamic_array<int32_t>& ids) const = 0;
    virtual bool IsLegacyClip() const = 0;
    // The other object's list becomes a user of this motion (it hears its messages).
    virtual void RegisterUser(UserList& list) { m_UserList.AddUser(list); }

    void NotifyUsers(const MessageIdentifier& message);
    void NotifyUsers(const MessageIdentifier& message, Object* data);
    ChangeListenerList& GetChangeListeners() { return m_ChangeListeners; }
    UserList& GetUserList() { return m_UserList; }

  protected:
    ~Motion() override;

    ChangeListenerList m_ChangeListeners;
    UserList m_UserList{this};
};

struct StateMachineBehaviourVectorDescription;

class RuntimeAnimatorController : public NamedObject
{
    DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;

    // The roles of the concrete controllers. The controller constant and the
    // animation-set bindings are the animation runtime's records (opaque here).
    virtual const void* GetControllerConstant(bool build) = 0;
    virtual const void* GetAnimationSetBindings() = 0;
    // The clips' instance IDs, in the controller's clip-list order.
    virtual std::vector<int32_t> GetAnimationClips() = 0;
    virtual const char* GetStringFromID(uint32_t id) const = 0;
    virtual bool CanRunMultiThreaded() const = 0;
    virtual std::vector<int32_t> GetDependencyClips() = 0;
    // Pairs of {original clip, override clip} instance IDs; null without overrides.
    virtual const std::vector<std::pair<int32_t, int32_t>>* GetClipOverrides() const { return nullptr; }
    // Links the dependency list to the user list of every clip that GetDependencyClips names.
    virtual void RegisterClipDependencies();
    // The state-machine behaviours (instance IDs) and the table of which states they belong
    // to; none by default.
    virtual std::vector<int32_t> GetBehaviourList() const { return {}; }
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourTable() const { return nullptr; }

    void NotifyUsers(const MessageIdentifier& message) { m_UserList.SendMessage(message); }
    UserList& GetUserList() { return m_UserList; }
    UserList& GetDependencyList() { return m_ClipDependencies; }
    ChangeListenerList& GetChangeListeners() { return m_ChangeListeners; }

  protected:
    ~RuntimeAnimatorController() override;

    UserList m_UserList{this};
    UserList m_ClipDependencies{this};
    ChangeListenerList m_ChangeListeners;
};

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}

    const void* GetControllerConstant(bool build) override;
    const void* GetAnimationSetBindings() override;
    // For each clip of the base's list (duplicates kept): the override clip of the first
    // entry for it when that resolves, else the base's clip.
    std::vector<int32_t> GetAnimationClips() override;
    const char* GetStringFromID(uint32_t id) const override;
    bool CanRunMultiThreaded() const override;
    // Per clip of the base's sorted, unique list: the override's instance ID or 0.
    std::vector<int32_t> GetDependencyClips() override;
    const std::vector<std::pair<int32_t, int32_t>>* GetClipOverrides() const override { return &m_OverrideIDs; }
    std::vector<int32_t> GetBehaviourList() const override;
    const StateMachineBehaviourVectorDescription* GetBehaviourTable() const override;

    virtual void RebuildBindings();
    virtual void ClearCaches(int32_t reason);

    RuntimeAnimatorController* GetBase() const;
    void SetBase(RuntimeAnimatorController* base);
    std::vector<AnimationClipOverride>& GetClipsField() { return m_Clips; }
    // Syncs the {original, override} ID pairs with m_Clips (after edits and loads).
    void UpdateOverrideIDs();

  protected:
    ~AnimatorOverrideController() override;

  private:
    static void OnBaseOrClipChanged(void* receiver, int32_t messageID, MessageData& data);
    const std::vector<int32_t>& BaseClipCache();
    // Calls the managed OnInvalidateOverrideController with this controller's managed face.
    void InvalidateManagedFace();
    bool m_InvalidatingFace = false;

    PPtr<RuntimeAnimatorController> m_Controller;
    std::vector<AnimationClipOverride> m_Clips;
    std::vector<std::pair<int32_t, int32_t>> m_OverrideIDs;
    void* m_AnimationSetBindings = nullptr;
    // The bindings' parts, kept reachable while they live (they link by offsets).
    ravelon::memory::TrackingHeapAllocator m_BindingsAllocator;
    UserListNode m_BaseUserNode{this};
    std::vector<int32_t> m_BaseClips;
    bool m_BaseClipsBuilt = false;
    std::vector<int32_t> m_FinalClips;
    bool m_FinalClipsBuilt = false;

    friend void RegisterAnimatorOverrideControllerMessages();
};

void RegisterClass_Motion();
void RegisterClass_RuntimeAnimatorController();
void RegisterClass_AnimatorOverrideController();
void RegisterAnimatorOverrideControllerMessages();
