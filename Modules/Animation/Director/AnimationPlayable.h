#pragma once
// The base of every playable that produces animation, and the output that connects a graph
// to its animation target. An animation playable adds to Playable an allocator for its
// evaluation memory, binding flags, and the passes its target applies to the root of a graph
// (motion, values, binding preparation, event and clip collection), which each class passes
// on to its animation inputs. Non-animation playables (script playables) between two
// animation playables are transparent: an input is followed through them at the recorded
// ports until an animation playable is found.
//
// The target (the animator) implements AnimationOutputTarget; the output tells it which
// playable to evaluate and registers its two evaluation passes with the director's stages
// (animation begin and end, or the two fixed-update stages when the target updates with
// physics).
//
// Threading: EvaluateMotion and EvaluateValues run in the target's evaluation jobs (each
// playable only touches its own evaluation memory and the output it is handed); everything
// else runs on the main thread.

#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/Director/Core/Playable.h"

#include <cstdint>

class AnimationClip;
class AnimationPlayable;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class AnimationStreamHandles;
class UserList;
namespace ravelon
{
    namespace animation
    {
        struct SkeletonValueIndex;
    }
} // namespace ravelon

// What a target's evaluation constant gives the playables.
struct AnimationEvaluationContext
{
    const ravelon::ValueArray* m_DefaultValues = nullptr;
    const ravelon::ValueArrayConstant* m_Values = nullptr;
    const ravelon::animation::AvatarConstant* m_Avatar = nullptr;
    // The clip binding entries: which curves of each clip feed which value.
    const ravelon::animation::AnimationSetClip* m_ClipBindings = nullptr;
    uint32_t m_ClipBindingCount = 0;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_RootPositionIndex = -1;
    int32_t m_RootRotationIndex = -1;
    int32_t m_RootScaleIndex = -1;
    bool m_HasRootTransform = false;
    bool m_UseEntryCounts = false;
    bool m_Human = false;
    bool m_SecondHumanPose = false;
    // What each float value of the layout animates (one binding per float value).
    const GenericBinding* m_FloatBindings = nullptr;
    uint32_t m_FloatBindingCount = 0;
    // The target's stream handles, resolved against these bindings (script playables' jobs
    // address values through them), and the bindings' version (1 while unbound: no binding
    // takes it).
    const AnimationStreamHandles* m_StreamHandles = nullptr;
    uint32_t m_BindingsVersion = 1;
    // A generic avatar whose root motion comes from a bone: m_Avatar is its constant, the root
    // indices are the bone's, and these give each avatar node's value indices (the clips
    // recompute the bone's chain under the moving root).
    const ravelon::animation::SkeletonValueIndex* m_NodeValueIndex = nullptr;
    uint32_t m_NodeCount = 0;
};

// The request of one pass (built by the target, copied with changes by mixers).
struct AnimationEvaluationRecord
{
    bool m_ValuesFlag = true;
    const ravelon::ValueArrayMask* m_ValueMask = nullptr;
    ravelon::animation::AvatarInput* m_AvatarInput = nullptr;
    bool m_Additive = false;
    const void* m_BodyMask = nullptr;
    bool m_ApplyRootMotion = false;
    bool m_BodyMaskFlag = false;
    const ravelon::ValueArray* m_DefaultsOverride = nullptr;
    const ravelon::ValueArray* m_UnderlyingValues = nullptr;
    // A value pass run inside the state-machine pass (for the curves that drive controller
    // parameters): the clips keep what that pass sampled for the pose pass to come.
    bool m_WithinMotionPass = false;
};

// Where a pass writes: an evaluation output and the two IK flags the playables OR into.
struct AnimationPassOutput
{
    ravelon::animation::EvaluationOutput* m_Output = nullptr;
    uint8_t m_IKOnFeet = 0;
    uint8_t m_SecondIK = 0;
};

// One clip's window of a frame, for the event pass.
struct AnimationEventRecord
{
    AnimationClip* clip = nullptr;
    float to = 0.0f;
    float from = 0.0f;
    uint32_t stateInfo[9] = {};
    int32_t clipID = 0;
    float weight = 0.0f;
    float speed = 1.0f;
    uint8_t fireAtEnd = 1;
};

class AnimationPlayable : public Playable
{
  public:
    explicit AnimationPlayable(int32_t kind);
    ~AnimationPlayable() override;

    void PrepareFrame(const DirectorVisitorInfo&) override {}
    bool PreparesFrame() const override { return false; }
    void OnDestroy() override;
    bool SetInput(Playable* child, int32_t index, int32_t sourceOutputPort) override;

    virtual void EvaluateMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                                AnimationPassOutput& output);
    virtual void EvaluateValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                                AnimationPassOutput& output);
    virtual void CollectClips(dynamic_array<AnimationClip*>& clips);
    virtual void PrepareBindings(const AnimationEvaluationContext& context, AnimationPassOutput& output);
    virtual void CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    // The controller playables of this subtree, in input order (a controller appends itself).
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    // Links the target's listener list to what this subtree plays from (a controller playable
    // to its controller), so the target hears of their changes.
    virtual void AttachAnimatorRecord(UserList& record);
    virtual void AllocateEvaluationMemory(const AnimationEvaluationContext& context);
    virtual void ReleaseEvaluationMemory();
    virtual void SetPreviousEventWeight(float) {}
    // Hints from a blend over many inputs, a few inputs ahead: fetch this playable's own
    // fields a pass reads (kPrefetchOwnFields), or, next in line for the value pass, the
    // memory they point to (kPrefetchValueMemory). They change nothing.
    enum PrefetchStep
    {
        kPrefetchOwnFields,
        kPrefetchValueMemory
    };
    virtual void Prefetch(PrefetchStep) const {}
    // The managed value type scripts wrap this playable in (the animation module's class
    // table); kinds without one answer as plain playables.
    virtual ScriptingClassPtr GetManagedAnimationType() const { return nullptr; }
    ScriptingClassPtr GetPlayableType() const override;
    // Its own managed type; any other class goes to the base playable's test.
    bool IsPlayableOfType(ScriptingClassPtr klass) const override;

    // Input `index` followed through non-animation playables; null when none is reached.
    AnimationPlayable* GetAnimationInput(int32_t index) const
    {
        // Inside an animation graph the input is almost always an animation playable itself.
        Playable* child = index >= 0 && index < GetInputCount() ? GetInput(index).child : nullptr;
        if (child != nullptr && child->GetKind() == kAnimationOutputKind)
            return static_cast<AnimationPlayable*>(child);
        return child != nullptr ? GetAnimationInputThrough(index) : nullptr;
    }

    bool IsMemoryAllocated() const { return m_MemoryAllocated != 0; }
    bool AreBindingsDirty() const { return m_BindingsDirty != 0; }
    bool NeedsRebinding() const { return m_NeedsRebinding != 0; }
    void ClearNeedsRebinding() { m_NeedsRebinding = 0; }
    void SetNeedsRebinding() { m_NeedsRebinding = 1; }
    bool HaveInputsChanged() const { return m_InputsChanged != 0; }
    // Something below wants PrepareBindings before the next evaluation (a pose to capture);
    // only the controller's PrepareBindings clears it (its own state step sets it anew).
    bool IsPrepareBindingsRequested() const { return m_PrepareBindingsRequest != 0; }
    void RequestPrepareBindings() { m_PrepareBindingsRequest = 1; }

    // Marks this playable's bindings dirty and asks the top animation playable above it
    // for a rebinding.
    void RequestRebinding();

  protected:
    friend AnimationPlayable* GetTopAnimationPlayable(Playable* playable);
    // GetAnimationInput's walk through non-animation playables.
    AnimationPlayable* GetAnimationInputThrough(int32_t index) const;

    ravelon::memory::HeapAllocator m_EvaluationAllocator{kMemAnimation};
    uint8_t m_InputsChanged = 0;
    uint8_t m_PrepareBindingsRequest = 0;
    uint8_t m_BindingsDirty = 0;
    uint8_t m_NeedsRebinding = 0;
    uint8_t m_MemoryAllocated = 0;
};

inline AnimationPlayable* AsAnimationPlayable(Playable* playable)
{
    return playable != nullptr && playable->GetKind() == kAnimationOutputKind
               ? static_cast<AnimationPlayable*>(playable)
               : nullptr;
}

// Following single outputs upwards: the highest animation playable above (or this one).
AnimationPlayable* GetTopAnimationPlayable(Playable* playable);

// The animator side of an animation output.
class AnimationOutputTarget
{
  public:
    virtual void AddBoundOutput(class AnimationPlayableOutput& output) = 0;
    virtual void RemoveBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void OnOutputSourceChanged(AnimationPlayableOutput& output, int32_t sourceOutputPort) = 0;
    // 1: the target updates with physics (its passes run at the fixed-update stages).
    virtual int32_t GetUpdateMode() const = 0;
    virtual void EvaluateStateMachinePass(AnimationPlayableOutput& output) = 0;
    virtual void EvaluatePosePass(AnimationPlayableOutput& output) = 0;
    virtual Object* GetTargetObject() = 0;
    // Animators are evaluated together, one record each, instead of one output at a time.
    virtual bool EvaluatesAsAnimator() const { return false; }

  protected:
    ~AnimationOutputTarget() = default;
};

class AnimationPlayableOutput final : public PlayableOutput
{
  public:
    // `name` must outlive the output (a string literal); null for none.
    explicit AnimationPlayableOutput(PlayableGraph* graph, const char* name = nullptr);
    ~AnimationPlayableOutput() override;

    void RegisterStageCallbacks(dynamic_array<StageCallbackRequest>& requests) override;
    bool SetSourcePlayable(Playable* source) override;
    void OnTargetDestroyed(Object* object) override;
    void SetSourceOutputPort(int32_t port) override;
    void OnSourceChanged() override;
    void Detach() override;
    // The managed AnimationPlayableOutput (the animation module's class table).
    ScriptingClassPtr GetOutputType() const override;

    AnimationOutputTarget* GetTarget() const { return m_Target; }
    void SetTarget(AnimationOutputTarget* target);
    AnimationPlayable* GetEvaluatedPlayable() const { return m_EvaluatedPlayable; }
    int32_t GetEntryValue() const { return m_EntryValue; }
    // The name it was created with, "" for none.
    const char* GetName() const { return m_Name; }

  private:
    void UpdateEvaluatedPlayable();

    AnimationOutputTarget* m_Target = nullptr;
    AnimationPlayable* m_EvaluatedPlayable = nullptr;
    int32_t m_EntryValue = 0;
    const char* m_Name = "";
};

AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name = "");
