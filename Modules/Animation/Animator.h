#pragma once
// Animator: the component that animates its game object and the transforms and properties
// below it. With a runtime animator controller it owns one playable graph ("<name>.Animator")
// with one animation output ("AnimatorOuput") fed by its AnimatorControllerPlayable; other
// graphs may bind further animation outputs to it. It binds the animation set of what its
// outputs play to the objects of its hierarchy (AnimatorBindings), hands every bound output to
// the per-frame evaluation (AnimatorEvaluation.h), and answers the parameter, state and Play
// calls of managed code.
//
// Parameter calls answer codes: 64 no output bound, 0 no controller playable, else the OR of
// the controller playables' codes (1 done, 2 another kind, 4 no such parameter, 8 controller
// not valid). The managed-call layer passes every other code to ReportParameterError, which
// formats the text of a missing name, another kind or a curve-driven parameter and posts
// nothing.
//
// Culling: mode 0 is always visible; modes 1 and 2 follow the renderers of the hierarchy.
//
// Threading: main thread, except what the evaluation jobs read (bindings, avatar output, the
// controller playables' evaluation), which nothing here changes while they run.

#include "Modules/Animation/AvatarPlayback.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/Director/AnimationScriptPlayable.h"
#include "Modules/Animation/Director/AnimationStreamHandles.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimatorControllerPlayable;
class RuntimeAnimatorController;
struct AnimatorBindings;
struct AnimatorStateInfo;
class Renderer;
class Transform;
class Matrix4x4f;
class RuntimeBaseAllocator;
namespace ravelon
{
    struct ValueArray;
    struct ValueArrayMask;
    namespace animation
    {
        struct AnimationSetBindings;
        struct AvatarBindings;
        struct AvatarConstant;
        struct EvaluationOutput;
    } // namespace animation
    namespace skeleton
    {
        struct SkeletonPose;
    }

} // namespace ravelon

// "m_Avatar": the avatar asset (a humanoid's drives the bones through its human).
struct AvatarReference
{
    int32_t m_InstanceID = 0;
    static const char* GetTypeString() { return "PPtr<Avatar>"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }
};

// What the animator hands the components of its object before it applies root motion itself
// ("OnAnimatorMoveBuiltin", by pointer): a component that moves the object its own way (a
// physics body) sets `handled`, and the animator leaves the transform alone. The turn is the
// world turn (applied before the body's rotation).
struct RootMotionData
{
    Vector3f deltaPosition = Vector3f(0, 0, 0);
    Quaternionf deltaRotation = Quaternionf(0, 0, 0, 1);
    float gravityWeight = 0.0f;
    bool handled = false;
};

class Avatar;
struct AnimatorHumanState;

// The four IK goals scripts set in OnAnimatorIK.
enum AvatarIKGoal : int32_t
{
    kAvatarIKLeftFoot = 0,
    kAvatarIKRightFoot = 1,
    kAvatarIKLeftHand = 2,
    kAvatarIKRightHand = 3
};

// The four IK hints (the knees and elbows), each that of the goal of the same number.
enum AvatarIKHint : int32_t
{
    kAvatarIKHintLeftKnee = 0,
    kAvatarIKHintRightKnee = 1,
    kAvatarIKHintLeftElbow = 2,
    kAvatarIKHintRightElbow = 3
};

class Animator final : public Behaviour, public AnimationOutputTarget
{
    DECLARE_OBJECT_CLASS(Animator, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum UpdateMode : int32_t
    {
        kUpdateNormal = 0,
        kUpdateWithPhysics = 1,
        kUpdateUnscaledTime = 2
    };
    enum CullingMode : int32_t
    {
        kCullNone = 0,
        kCullPoseWhenInvisible = 1,
        kCullAllWhenInvisible = 2
    };

    Animator(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // Rebinds every live animator (after the scripting domain reloads).
    static void RebindAllAnimators();
    // Counts every change, of any animator, to what the evaluation's collection of an animator
    // reads (enabled or added, bound, its outputs and their sources, visibility and culling,
    // update and recorder modes, root motion, controller and avatar) and every animator's going:
    // what was collected of animators holds while the count stays.
    static uint64_t GetCollectionVersion();
    static void NoteCollectionChange();
    bool IsInGlobalRebind() const { return m_GlobalRebind; }

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Stored settings ---
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // Drops the controller playable and bindings and builds them again for the new controller.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    int32_t GetUpdateMode() const override { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode);
    // Without a transform hierarchy the animator binds through its avatar: the transform curves
    // pose the avatar skeleton, and only the exposed transforms (the root's children that name an
    // avatar node) are written, following their nodes. Takes effect at the next binding.
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    // Constant transform curves equal to their targets' values are cut from the bindings (and,
    // when all of them are, from the evaluated values): they are never written. Takes effect at
    // the next binding.
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply)
    {
        m_ApplyRootMotion = apply;
        NoteCollectionChange();
    }

    // --- Avatar ---
    Avatar* GetAvatar() const;
    // The avatar constant the bindings were made with: the asset's, or the animator's own.
    const ravelon::animation::AvatarConstant* GetBoundAvatarConstant() const { return m_BoundAvatarConstant; }
    // Rebinds with the new avatar.
    void SetAvatar(Avatar* avatar);
    // A humanoid avatar drives the bones (once bound).
    bool IsHuman() const { return m_HumanState != nullptr; }
    AnimatorHumanState* GetHumanState() const { return m_HumanState; }
    float GetHumanScale() const;
    // The transform playing a body bone (0..24), or null.
    Transform* GetBoneTransform(int32_t bone) const;
    // IK requests, valid in OnAnimatorIK (world space; weights clamped to 0..1).
    void SetIKPosition(AvatarIKGoal goal, const Vector3f& position);
    void SetIKRotation(AvatarIKGoal goal, const Quaternionf& rotation);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    Vector3f GetIKPosition(AvatarIKGoal goal) const;
    // Where a knee or elbow turns towards (world space; weight clamped to 0..1): its limb
    // turns about its top-to-end line while its goal pulls it.
    void SetIKHintPosition(AvatarIKHint hint, const Vector3f& position);
    void SetIKHintPositionWeight(AvatarIKHint hint, float weight);
    Vector3f GetIKHintPosition(AvatarIKHint hint) const;
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);

    // --- Root motion ---
    // The root's move of the last evaluation (what a script's OnAnimatorMove reads): the move
    // in world space, the turn in the root's own frame as the clip turned it, so that
    // `rotation *= deltaRotation` turns the root as the clip does; zero and the identity before
    // any.
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    // The same turn as the world turn that gives it (W * R = R * q).
    Quaternionf GetWorldDeltaRotation(Transform& root) const;
    // The root's speed over the last evaluation's step, in world space: its move over the step
    // and its turn's axis times its angle over the step (radians a second); zero with a step of
    // 0, without root motion asked for and before any.
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    // Takes the evaluation's local delta and speeds (in the root's frame, as the clip moved it):
    // the move and the speeds go into world space, the turn is kept normalised as it is.
    void SetRootMotion(Transform& root, const Vector3f& localPosition, const Quaternionf& localRotation,
                       const Vector3f& localVelocity = Vector3f(0, 0, 0),
                       const Vector3f& localAngularVelocity = Vector3f(0, 0, 0));
    // Moves the transform by the kept delta; whether it changed.
    bool ApplyRootMotion(Transform& root) const;
    // A humanoid's feet pivot in world space as its last root-motion evaluation left it (the
    // point between the feet that the standing foot holds); zero for others and before any.
    Vector3f GetPivotPosition() const;
    // A humanoid's body (its centre of mass) in world space where its last root-motion
    // evaluation puts it, the root's move included; zero and the identity for others and before
    // any.
    Vector3f GetBodyPosition() const;
    Quaternionf GetBodyRotation() const;
    bool GetKeepAnimatorControllerStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable; }
    void SetKeepAnimatorControllerStateOnDisable(bool keep) { m_KeepAnimatorControllerStateOnDisable = keep; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }

    // --- Recorder ---
    enum RecorderMode : int32_t
    {
        kRecorderOffline = 0,
        kRecorderPlayback = 1,
        // Records every evaluated step; a negative speed plays the frames back instead.
        kRecorderRecord = 2
    };
    // Records the following steps into a ring of `frameCount` frames (dropping what was
    // recorded); outside 1..AvatarPlayback::kMaxFrames it is refused with an error and nothing
    // changes. Whether recording started.
    bool StartRecording(int32_t frameCount);
    void StopRecording();
    // Shows the recorded frames, starting at the oldest; SetPlaybackTime moves through them.
    void StartPlayback();
    // The controller goes on from the frame shown.
    void StopPlayback();
    // In playback: shows the frame for `time` (the recorder's times, the first frame at 0).
    void SetPlaybackTime(float time);
    // The time played back, -1 when not in playback.
    float GetPlaybackTime() const;
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    const AvatarPlayback& GetRecorder() const { return m_Recorder; }
    // The evaluation's steps (main thread): before the state-machine jobs (the frame played
    // back goes over what the graph moved since), and after the pose pass's writes.
    void StepRecorder(float step);
    void RecordFrame(float step);

    // --- Stream handles (what script playables' jobs read and write) ---
    // The position, rotation and scale of a transform below the animator. A transform outside
    // its hierarchy gives a warning and a handle that never resolves. The animator binds again
    // at its next evaluation, and its value layout then holds the transform's values.
    TransformStreamHandle BindStreamTransform(Transform& transform);
    // A property of the component of `type` on `transform` (below the animator): `property` as
    // a curve names it ("m_Intensity", "material._Color.a", a script's field).
    PropertyStreamHandle BindStreamProperty(Transform& transform, const Kolvi::Type* type, const core::string& property,
                                            bool isObjectReference = false);
    const AnimationStreamHandles& GetStreamHandles() const { return m_StreamHandles; }

    // --- Managed operations ---
    static int32_t StringToHash(const char* name);
    int32_t SetFloat(uint32_t id, float value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t GetBool(uint32_t id, bool& value) const;
    // Layer -1 finds the state's layer; normalized time negative infinity keeps a state that is
    // already playing.
    void Play(uint32_t stateHash, int32_t layer, float normalizedTime);
    bool GetCurrentStateInfo(int32_t layer, AnimatorStateInfo& info) const;
    bool GetNextStateInfo(int32_t layer, AnimatorStateInfo& info) const;
    bool IsInTransition(int32_t layer) const;
    int32_t GetLayerCount() const;
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }
    // The text of codes 2, 4 and 16 (empty for any other code, combinations among them).
    // Nothing is posted: a parameter call that fails is silent to scripts and to the log.
    core::string ReportParameterError(int32_t result, const char* name) const;

    // --- Animation output side ---
    void AddBoundOutput(AnimationPlayableOutput& output) override;
    void RemoveBoundOutput(AnimationPlayableOutput& output) override;
    void OnOutputSourceChanged(AnimationPlayableOutput& output, int32_t sourceOutputPort) override;
    void EvaluateStateMachinePass(AnimationPlayableOutput& output) override;
    void EvaluatePosePass(AnimationPlayableOutput& output) override;
    Object* GetTargetObject() override { return this; }
    bool EvaluatesAsAnimator() const override { return true; }

    // --- Evaluation side (AnimatorEvaluation.cpp) ---
    struct BoundOutput
    {
        AnimationPlayableOutput* output = nullptr;
        HPlayableOutput handle;
        HPlayable source;
        int32_t sourcePort = 0;
    };
    const std::vector<BoundOutput>& GetBoundOutputs() const { return m_BoundOutputs; }
    const std::vector<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    PlayableGraph* GetGraph() const;
    // Rebinds when not initialised and passes the speed on (unless the caller does so itself
    // later, before anything reads it); whether the animator is bound.
    bool Prepare(bool passSpeedOn = true);
    // The animator's speed to its controller playable. Also from an evaluation job, for the
    // animator of its record.
    void PassSpeedOn();
    bool IsInitialized() const { return m_Initialized; }
    UserList& GetUserList() { return m_UserList; }
    // The object's transform the bindings were made below, while bound (else null).
    Transform* GetBoundRoot() const { return m_BoundRoot; }
    // The transform the avatar's skeleton is matched from: the object's own, unless the
    // avatar's skeleton is found deeper in its hierarchy. Found once and kept until the
    // bindings are cleared (null without a game object).
    Transform* GetAvatarRoot();
    bool IsVisible() const { return m_Visible; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }
    bool HasEvents() const { return m_HasEvents; }
    bool GetFireEvents() const { return m_FireEvents; }
    const AnimatorBindings* GetBindings() const { return m_Bindings; }
    const ravelon::animation::AvatarBindings* GetAvatarBindings() const { return m_AvatarBindings; }
    // Without a transform hierarchy: the evaluated values into the exposed transforms (main
    // thread or a job owning the root's hierarchy); whether one changed.
    bool WriteExposedTransforms(const ravelon::ValueArray& values, uint64_t extraSystems) const;

    // --- Skinning from the skeleton (an animator without its transform hierarchy) ---
    // The avatar skeleton's node of each bone path hash; false (and `out` untouched past the
    // first miss) when the animator keeps its hierarchy, has no skeleton or lacks a hash.
    bool MapSkeletonHashes(const uint32_t* hashes, size_t count, uint16_t* out) const;
    // Whether skinned bones can follow the skeleton's pose: no hierarchy kept, a bound skeleton.
    bool CanSkinFromSkeleton() const;
    // One world matrix per node index: the animator's transform times the node's pose of the
    // last evaluation (the default pose before the first). An index outside the skeleton gives
    // identity and one error per call; false (all identity) without a skeleton.
    bool CalculateSkinMatrices(const uint16_t* nodes, int32_t count, const Matrix4x4f& animatorToWorld,
                               Matrix4x4f* out) const;
    // The same, and when `poseSpace` is off each matrix made relative to the root node's
    // rotation and position (its scale stays), after the bone's bind pose when given.
    struct SkinMatrixRequest
    {
        const uint16_t* nodes = nullptr;
        int32_t count = 0;
        const Matrix4x4f* animatorToWorld = nullptr; // identity when null
        Quaternionf animatorRotation = Quaternionf(0, 0, 0, 1);
        uint32_t rootNode = 0;
        bool poseSpace = true;
        const Matrix4x4f* bindPoses = nullptr; // one per bone, or null
        Matrix4x4f* out = nullptr;
    };
    bool CalculateSkinMatrices(const SkinMatrixRequest& request) const;
    const AnimationEvaluationContext& GetEvaluationContext() const { return m_Context; }
    ravelon::animation::EvaluationOutput* GetAvatarOutput() const { return m_Output; }
    // What a pass asks the playables for: every value, or only the root's transform (the
    // state-machine pass, a culled animator's pose). Filled when the animator binds.
    const ravelon::ValueArrayMask* GetEvaluationMask(bool rootOnly) const
    {
        return rootOnly ? m_RootRecordMask : m_RecordMask;
    }
    JobFence& GetPendingJobFence() { return m_PendingJobFence; }
    bool IsWaitingForFirstEvaluation() const { return m_WaitingForFirstEvaluation; }
    void SetWaitingForFirstEvaluation(bool waiting) { m_WaitingForFirstEvaluation = waiting; }
    // Set while values are written back: Rebind and ClearBindings return at once.
    void SetWritingBack(bool writing) { m_WritingBack = writing; }
    bool IsDispatchingEvents() const { return m_DispatchingEvents; }
    void SetDispatchingEvents(bool dispatching) { m_DispatchingEvents = dispatching; }
    // Set by a state pass that walked the graph, cleared by the pose pass that followed it:
    // until then a clip may hold the walk's sample request, and the next state pass must walk
    // again to replace it. Written by the evaluation job of the animator's record.
    bool IsStateWalkAwaitingPose() const { return m_StateWalkAwaitsPose; }
    void SetStateWalkAwaitingPose(bool awaits) { m_StateWalkAwaitsPose = awaits; }

    // --- Binding and culling ---
    void Rebind(bool withCulling = true);
    void ClearBindings();
    void CollectAnimatedRenderers();
    void WriteBackDefaults();
    const std::vector<int32_t>& GetAnimatedRenderers() const { return m_AnimatedRenderers; }
    // Visibility from the renderers (mode 1 and 2); a change to visible evaluates at once.
    void SetVisible(bool visible);
    const std::vector<int32_t>& GetCullingRenderers() const { return m_Renderers; }

  protected:
    ~Animator() override;

  private:
    const ravelon::skeleton::SkeletonPose* GetSkinningPose(RuntimeBaseAllocator& allocator,
                                                           ravelon::skeleton::SkeletonPose*& standing) const;
    bool AcceptIKPoint(const char* what, const Vector3f& position) const;
    bool PositionRecorder(float time);
    void ResumeControllerFromRecording();
    void CreateAnimatorGraph();
    void CreateControllerPlayable();
    void DestroyControllerPlayable();
    void DestroyAnimatorGraph();
    bool BindAnimationData();
    void BindPlayables();
    void Unbind();
    void RefreshControllerPlayables();
    void RefreshEvaluationContext();
    void ResolveStreamHandles(const ravelon::animation::AvatarConstant* avatar);
    void ApplyControllerDefaults();
    void SetupCulling();
    void RemoveCullingCallbacks();
    void RecomputeVisibility();
    void UpdatePauseState();
    static void OnRendererEvent(void* userData, Object* sender, int kind);
    static void OnDidModifyController(void* receiver, int32_t messageID, MessageData& data);
    static void OnDidModifyAvatar(void* receiver, int32_t messageID, MessageData& data);
    static void OnDidAddComponent(void* receiver, int32_t messageID, MessageData& data);
    static void OnDidModifyMotion(void* receiver, int32_t messageID, MessageData& data);
    static void OnDidModifyOverrideClip(void* receiver, int32_t messageID, MessageData& data);
    static void OnDidChangeMotionEvents(void* receiver, int32_t messageID, MessageData& data);
    template <class Op> int32_t ForEachControllerPlayable(Op op) const;

    // Stored.
    AvatarReference m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullNone;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_KeepAnimatorControllerStateOnDisable = false;

    // Run time.
    float m_Speed = 1.0f;
    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Quaternionf m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);
    bool m_FireEvents = true;
    bool m_HasEvents = false;
    bool m_HasStateMachineBehaviours = false;
    bool m_Initialized = false;
    bool m_WritingBack = false;
    bool m_GlobalRebind = false;
    bool m_DispatchingEvents = false;
    bool m_StateWalkAwaitsPose = false;
    bool m_Visible = true;
    bool m_WaitingForFirstEvaluation = true;
    int32_t m_BindingVersion = 2;
    AvatarPlayback m_Recorder{kMemAnimation};
    int32_t m_RecorderMode = kRecorderOffline;
    // In playback: the played time, and how far past its frame it lies.
    float m_RecorderTime = 0.0f;
    float m_PlaybackStep = 0.0f;
    HPlayableGraph m_Graph;
    HPlayableOutput m_OwnOutput;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    // What every frame's passes read of each animator, together (the animation set and the
    // rest further down are read only when binding).
    AnimatorBindings* m_Bindings = nullptr;
    ravelon::animation::AvatarBindings* m_AvatarBindings = nullptr;
    // Without a transform hierarchy: the avatar skeleton's local and global pose of a write.
    ravelon::skeleton::SkeletonPose* m_ExposedLocal = nullptr;
    ravelon::skeleton::SkeletonPose* m_ExposedGlobal = nullptr;
    // Set once an evaluation has posed m_ExposedGlobal.
    mutable bool m_ExposedPoseReady = false;
    // The avatar's constant the bindings were made with (the avatar rebinds when it changes).
    const ravelon::animation::AvatarConstant* m_BoundAvatarConstant = nullptr;
    // The avatar asset's constant when bound (a human rebinds when it changes), and the
    // animator's own avatar, built from its hierarchy when its stream handles bind transforms
    // the asset's avatar lacks.
    const ravelon::animation::AvatarConstant* m_BoundAssetConstant = nullptr;
    ravelon::animation::AvatarConstant* m_GeneratedAvatar = nullptr;
    Transform* m_BoundRoot = nullptr;
    // Instance ID of the avatar root while it is known (0: look again).
    int32_t m_AvatarRootID = 0;
    ravelon::animation::EvaluationOutput* m_Output = nullptr;
    ravelon::ValueArrayMask* m_RecordMask = nullptr;
    ravelon::ValueArrayMask* m_RootRecordMask = nullptr;
    AnimatorHumanState* m_HumanState = nullptr;
    JobFence m_PendingJobFence;
    std::vector<BoundOutput> m_BoundOutputs;
    std::vector<AnimatorControllerPlayable*> m_ControllerPlayables;
    int32_t m_LargestLayerCount = 0;
    std::vector<AnimationClip*> m_Clips;
    ravelon::memory::HeapAllocator m_Allocator{kMemAnimation};
    // The animation set: the controller's own with a single output, else built here.
    ravelon::animation::AnimationSetBindings* m_OwnSet = nullptr;
    const ravelon::animation::AnimationSetBindings* m_Set = nullptr;
    ravelon::ValueArray* m_SavedControllerValues = nullptr;
    // Instance IDs of the renderers whose shader properties this animator's curves write (the
    // renderer-wide sheet the values go to is dropped when the animator deactivates).
    std::vector<int32_t> m_AnimatedRenderers;
    AnimationEvaluationContext m_Context;
    std::vector<int32_t> m_Renderers;
    AnimationStreamHandles m_StreamHandles;
    // Linked to the controller's users while the controller playable plays it: a controller
    // that changes or goes tells the animator ("OnDidModifyAnimatorController").
    UserListNode m_ControllerUser{this};
    // Linked to the avatar's users while bound: an avatar whose constant is built anew tells the
    // animator ("OnDidModifyAvatar"), which binds again.
    UserListNode m_AvatarUser{this};
    // Linked to the users of every clip the bound playables play while bound: a clip that
    // changes, goes or gets other events tells the animator.
    UserList m_ClipUsers{this};
    // Objects that use this animator: a clip it plays that changes or goes is passed on to them
    // ("OnDidModifyMotion", "OnDidDeleteMotion").
    UserList m_UserList{this};
};

void RegisterClass_Animator();
